// A small JSON writer: string escaping and a builder that lays a document
// out the way the plan report shows it, one member or element a line,
// indented two blanks per level, with no prefix.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_JSON_WRITER_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli::json {

// Appends s to *out as a JSON string literal, quotes included.
//
// Escaped: '"' and '\' with a backslash; backspace, tab, line feed, form
// feed and carriage return as \b \t \n \f \r; every other byte below 0x20
// as \u00XX; '<', '>' and '&' as \u003c, \u003e and \u0026, so the text is
// safe inside HTML; U+2028 and U+2029 as \u2028 and \u2029, which
// JavaScript reads as line ends. Each byte that does not start a valid
// UTF-8 sequence (see text::DecodeUtf8) becomes \ufffd, and the scan goes
// on at the next byte. Hex digits are lower case. Everything else,
// including '/', 0x7F and every valid non-ASCII sequence, is copied as is.
void AppendQuoted(std::string_view s, std::string* out);

// AppendQuoted into a new string.
std::string Quoted(std::string_view s);

// Builds one document in memory. Calls must form a well-formed document:
// exactly one top-level value; inside an object, Key before each value;
// inside an array, values only; every Begin matched by its End. The
// builder does not check this.
//
// Layout: each member or element on its own line, indented two blanks per
// enclosing level; "key": value with one blank after the colon; objects
// and arrays open on the line of their member and close on a line of their
// own at that line's indentation; a comma right after each member or
// element that has a following sibling. An empty object or array is
// written "{}" or "[]".
class Writer {
 public:
  Writer() = default;
  // A writer of a value that goes into another document at depth (see
  // Depth): its lines are indented as they would be there. Its Text goes
  // to that document's Raw.
  explicit Writer(std::size_t depth) : base_(depth) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();

  // The name of the next member of the innermost object.
  void Key(std::string_view name);

  void String(std::string_view value);
  void Number(std::int64_t value);
  void Bool(bool value);

  // The next value: one a writer of this one's Depth laid out (its Text),
  // written as it is. Lets a part that never changes be laid out once.
  void Raw(std::string_view value);

  // How deep the next value's container lines are indented: the open
  // containers, plus the depth the writer was made with.
  std::size_t Depth() const { return base_ + levels_.size(); }

  // What has been written, without the line feed Finish adds.
  const std::string& Text() const { return out_; }

  // The document followed by one line feed, handed over without a copy;
  // the writer is empty afterwards. Called once the top-level value is
  // complete.
  std::string Finish();

 private:
  struct Level {
    char close;         // '}' or ']'
    bool empty = true;  // nothing written inside yet
  };

  // Starts a value: a new indented line inside an array, nothing after a
  // key.
  void BeforeValue();
  // Starts a member or element of the innermost container: the comma after
  // its previous sibling, then a new indented line.
  void NextItem();
  void NewLine(std::size_t depth);
  void Open(char open, char close);
  void Close();

  std::string out_;
  std::vector<Level> levels_;
  std::size_t base_ = 0;
  bool after_key_ = false;
};

}  // namespace cli::json

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_CLI_JSON_WRITER_H_
