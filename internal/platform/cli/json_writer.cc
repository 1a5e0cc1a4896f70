#include "internal/platform/cli/json_writer.h"

#include <array>
#include <utility>

#include "internal/platform/text/utf8.h"

namespace cli::json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(char32_t unit, std::string* out) {
  out->append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) {
    out->push_back(kHexDigits[(unit >> shift) & 0xFu]);
  }
}

// The bytes copied as they are, without a look at what follows: printable
// ASCII but '"', '\\', '<', '>' and '&', and DEL.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (std::size_t c = 0x20; c <= 0x7F; ++c) plain[c] = true;
  for (const char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

}  // namespace

void AppendQuoted(std::string_view s, std::string* out) {
  out->push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    // A run of plain bytes in one append.
    std::size_t end = i;
    while (end < s.size() && kPlain[static_cast<unsigned char>(s[end])]) ++end;
    if (end > i) {
      out->append(s.data() + i, end - i);
      i = end;
      continue;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte >= 0x80) {
      char32_t cp = 0;
      const std::size_t length = text::DecodeUtf8(s.substr(i), &cp);
      if (length == 0) {
        // One replacement per offending byte, not per broken sequence: the
        // scan resumes right after it, so a continuation byte that follows
        // gets a replacement of its own.
        out->append("\\ufffd");
        ++i;
      } else if (cp == 0x2028 || cp == 0x2029) {
        AppendUnicodeEscape(cp, out);
        i += length;
      } else {
        out->append(s.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\t':
        out->append("\\t");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\f':
        out->append("\\f");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '<':
      case '>':
      case '&':
        // Kept out of the raw text so the document can sit inside an HTML
        // page without ending a script element.
        AppendUnicodeEscape(byte, out);
        break;
      default:
        if (byte < 0x20) {
          AppendUnicodeEscape(byte, out);
        } else {
          out->push_back(static_cast<char>(byte));
        }
    }
    ++i;
  }
  out->push_back('"');
}

std::string Quoted(std::string_view s) {
  std::string out;
  AppendQuoted(s, &out);
  return out;
}

void Writer::BeginObject() { Open('{', '}'); }
void Writer::EndObject() { Close(); }
void Writer::BeginArray() { Open('[', ']'); }
void Writer::EndArray() { Close(); }

void Writer::Key(std::string_view name) {
  NextItem();
  AppendQuoted(name, &out_);
  out_.append(": ");
  after_key_ = true;
}

void Writer::String(std::string_view value) {
  BeforeValue();
  AppendQuoted(value, &out_);
}

void Writer::Number(std::int64_t value) {
  BeforeValue();
  out_.append(std::to_string(value));
}

void Writer::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
}

void Writer::Raw(std::string_view value) {
  BeforeValue();
  out_.append(value);
}

std::string Writer::Finish() {
  out_.push_back('\n');
  return std::move(out_);
}

void Writer::BeforeValue() {
  if (after_key_) {
    // The value shares the line of its key.
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;  // the top-level value starts the document
  NextItem();
}

void Writer::NextItem() {
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  NewLine(Depth());
}

void Writer::NewLine(std::size_t depth) {
  out_.push_back('\n');
  out_.append(2 * depth, ' ');
}

void Writer::Open(char open, char close) {
  BeforeValue();
  out_.push_back(open);
  levels_.push_back(Level{close});
}

void Writer::Close() {
  const Level level = levels_.back();
  levels_.pop_back();
  // An empty container closes on its opening line: "[]".
  if (!level.empty) NewLine(Depth());
  out_.push_back(level.close);
}

}  // namespace cli::json
