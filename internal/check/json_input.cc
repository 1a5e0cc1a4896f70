/*
 * Turns a parse failure into a position and a reason: LineAndColumn counts lines up to a byte
 * offset, and SyntaxReason strips the library's tag, location prefix and echoed token from its
 * message.
 */
#include "internal/check/json_input.h"

namespace check {

std::string LineAndColumn(std::string_view document, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  // Counts newlines before offset and measures the column from the byte after the last one, e.g.
  // in "ab\ncd" offset 4 gives 2:2.
  for (std::size_t i = 0; i < offset && i < document.size(); ++i) {
    if (document[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

std::string SyntaxReason(const nlohmann::detail::exception& ex, const std::string& token) {
  // Exception id 406 gets a fixed reason rather than the library's text.
  if (ex.id == 406) return "number out of range";
  std::string_view what = ex.what();
  // Drops a leading "[json.exception." tag through its closing "] ".
  if (std::size_t tag_end = what.find("] ");
      what.starts_with("[json.exception.") && tag_end != std::string_view::npos) {
    what.remove_prefix(tag_end + 2);
  }
  if (what.starts_with("parse error")) {
    // Parse error messages carry their location before the first ": ", which is cut because
    // LineAndColumn reports it instead.
    if (std::size_t colon = what.find(": "); colon != std::string_view::npos) {
      what.remove_prefix(colon + 2);
    }
  }
  std::string reason(what);
  const std::string last_read = "; last read: '" + token + "'";
  // The echoed token is removed, as it can be any length and hold any bytes.
  if (std::size_t at = reason.find(last_read); at != std::string::npos) {
    reason.erase(at, last_read.size());
  }
  return reason;
}

}  // namespace check
