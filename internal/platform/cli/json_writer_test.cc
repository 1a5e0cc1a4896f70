#include "internal/platform/cli/json_writer.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace cli::json {
namespace {

// One row of the escaping table: name labels a failure through SCOPED_TRACE, and quoted is the
// whole expected text, surrounding quotes included.
struct EscapeCase {
  const char* name;
  std::string input;
  std::string quoted;
};

TEST(JsonWriterTest, QuotesAndEscapesStrings) {
  const EscapeCase cases[] = {
      {"empty", "", R"("")"},
      {"printable ASCII as is", "a b~/'?", R"("a b~/'?")"},
      {"quote", "\"", R"("\"")"},
      {"backslash", "\\", R"("\\")"},
      {"backspace", "\b", R"("\b")"},
      {"tab", "\t", R"("\t")"},
      {"line feed", "\n", R"("\n")"},
      {"form feed", "\f", R"("\f")"},
      {"carriage return", "\r", R"("\r")"},
      {"NUL", std::string(1, '\0'), R"("\u0000")"},
      {"vertical tab", "\v", R"("\u000b")"},
      {"escape", "\x1b", R"("\u001b")"},
      {"unit separator", "\x1f", R"("\u001f")"},
      {"DEL as is", "\x7f", "\"\x7f\""},
      {"less than", "<", R"("\u003c")"},
      {"greater than", ">", R"("\u003e")"},
      {"ampersand", "&", R"("\u0026")"},
      {"markup", "</script>&amp;", R"("\u003c/script\u003e\u0026amp;")"},
      {"U+2028", "\xE2\x80\xA8", R"("\u2028")"},
      {"U+2029", "a\xE2\x80\xA9z", R"("a\u2029z")"},
      {"U+2027 as is", "\xE2\x80\xA7", "\"\xE2\x80\xA7\""},
      {"e acute as is", "\xC3\xA9", "\"\xC3\xA9\""},
      {"U+FFFD as is", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"four-byte sequence as is", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"U+10FFFF as is", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"lone continuation byte", "\x80", R"("\ufffd")"},
      {"byte 0xFF",
       "a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"overlong two bytes", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"overlong three bytes", "\xE0\x80\x80", R"("\ufffd\ufffd\ufffd")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"cut short before ASCII", "\xE2\x82x", R"("\ufffd\ufffdx")"},
      {"cut short at the end", "ok\xE2\x82", R"("ok\ufffd\ufffd")"},
      {"cut short before a valid sequence", "\xE2\xC3\xA9", "\"\\ufffd\xC3\xA9\""},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quoted(c.input), c.quoted);
    // Starting from text that is not empty shows that AppendQuoted adds after what is there and
    // leaves it untouched.
    std::string appended = "prefix";
    AppendQuoted(c.input, &appended);
    EXPECT_EQ(appended, "prefix" + c.quoted);
  }
}

TEST(JsonWriterTest, LaysOutNestedValuesTwoBlanksPerLevel) {
  Writer w;
  w.BeginObject();
  w.Key("name");
  w.String("plan");
  w.Key("count");
  w.Number(0);
  w.Key("limits");
  w.BeginArray();
  w.Number(-1);
  // Both int64 extremes must print with every digit, as the expected text shows.
  w.Number(std::numeric_limits<std::int64_t>::max());
  w.Number(std::numeric_limits<std::int64_t>::min());
  w.EndArray();
  w.Key("entries");
  w.BeginArray();
  w.BeginObject();
  w.Key("ok");
  w.Bool(true);
  w.Key("inner");
  w.BeginObject();
  w.Key("off");
  w.Bool(false);
  w.EndObject();
  w.EndObject();
  // An array that is an element of an array puts its bracket at the element indent, four blanks
  // here.
  w.BeginArray();
  w.String("x");
  w.EndArray();
  w.EndArray();
  w.Key("none");
  // An empty array or object is written as [] or {} on the key's own line, with no line break
  // inside.
  w.BeginArray();
  w.EndArray();
  w.Key("nothing");
  w.BeginObject();
  w.EndObject();
  w.Key("a<b");
  w.String("last");
  w.EndObject();

  // Finish returns the whole document followed by one newline.
  EXPECT_EQ(w.Finish(),
            "{\n"
            "  \"name\": \"plan\",\n"
            "  \"count\": 0,\n"
            "  \"limits\": [\n"
            "    -1,\n"
            "    9223372036854775807,\n"
            "    -9223372036854775808\n"
            "  ],\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"ok\": true,\n"
            "      \"inner\": {\n"
            "        \"off\": false\n"
            "      }\n"
            "    },\n"
            "    [\n"
            "      \"x\"\n"
            "    ]\n"
            "  ],\n"
            "  \"none\": [],\n"
            "  \"nothing\": {},\n"
            "  \"a\\u003cb\": \"last\"\n"
            "}\n");
}

// A part laid out apart, at the depth where it goes, and written with Raw
// reads as the part written in place: as a member's value and as an
// element.
TEST(JsonWriterTest, RawWritesAPartLaidOutAtItsDepth) {
  auto part = [](Writer& w) {
    w.BeginObject();
    w.Key("ok");
    w.Bool(true);
    w.Key("list");
    w.BeginArray();
    w.String("x");
    w.EndArray();
    w.EndObject();
  };
  auto document = [&part](bool raw) {
    Writer w;
    w.BeginObject();
    w.Key("n");
    w.Number(1);
    w.Key("runs");
    w.BeginArray();
    for (int i = 0; i < 2; ++i) {
      if (!raw) {
        part(w);
        continue;
      }
      // Here w is inside the top object and the runs array, so apart gives the part's lines the
      // indent they would get in place.
      Writer apart(w.Depth());
      part(apart);
      w.Raw(apart.Text());
    }
    w.EndArray();
    w.Key("last");
    if (raw) {
      Writer apart(w.Depth());
      part(apart);
      w.Raw(apart.Text());
    } else {
      part(w);
    }
    w.EndObject();
    return w.Finish();
  };
  EXPECT_EQ(document(true), document(false));
  // Pins the indent of the first run, beside the equality above: the part's members sit at six
  // blanks (top object, array, part) and the list's element at eight.
  EXPECT_NE(document(false).find("\n      \"list\": [\n        \"x\"\n      ]\n"),
            std::string::npos)
      << document(false);
}

TEST(JsonWriterTest, WritesTopLevelValuesOfEveryKind) {
  struct Case {
    const char* name;
    std::function<void(Writer&)> build;
    std::string document;
  };
  // A bare scalar is a whole document too: the tab is escaped, and Finish still adds the newline.
  const Case cases[] = {
      {"empty object",
       [](Writer& w) {
         w.BeginObject();
         w.EndObject();
       },
       "{}\n"},
      {"array of scalars",
       [](Writer& w) {
         w.BeginArray();
         w.Bool(false);
         w.String("");
         w.EndArray();
       },
       "[\n  false,\n  \"\"\n]\n"},
      {"bare string", [](Writer& w) { w.String("\t"); }, "\"\\t\"\n"},
      {"bare number", [](Writer& w) { w.Number(42); }, "42\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    c.build(w);
    EXPECT_EQ(w.Finish(), c.document);
  }
}

}  // namespace
}  // namespace cli::json
