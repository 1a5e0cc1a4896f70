// What the JSON readers of the check share (the baseline, and layouts'
// journals): the parser's input as a pointer that also tells how far the
// parser has read, the position of a byte as LINE:COLUMN, and the
// library's syntax message without its decorations.
#ifndef MIGRATION_PLAN_INTERNAL_CHECK_JSON_INPUT_H_
#define MIGRATION_PLAN_INTERNAL_CHECK_JSON_INPUT_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace check {

// A pointer into a document that also stores how far the parser has read
// in *position: nlohmann's input adapter takes one byte at a time through
// a copy of it.
class TrackedByte {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedByte(const char* at, const char** position) : at_(at), position_(position) {}
  reference operator*() const { return *at_; }
  TrackedByte& operator++() {
    ++at_;
    *position_ = at_;
    return *this;
  }
  TrackedByte operator++(int) {
    TrackedByte before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const TrackedByte& a, const TrackedByte& b) { return a.at_ == b.at_; }

 private:
  const char* at_;
  const char** position_;
};

// "LINE:COLUMN" of the byte at offset in document, both from 1 (the
// column counts bytes).
std::string LineAndColumn(std::string_view document, std::size_t offset);

// The library's message without its decorations: the exception's tag, the
// location (reported as LINE:COLUMN instead) and the token it had read,
// which can be any length and hold any bytes.
std::string SyntaxReason(const nlohmann::detail::exception& ex, const std::string& token);

}  // namespace check

#endif  // MIGRATION_PLAN_INTERNAL_CHECK_JSON_INPUT_H_
