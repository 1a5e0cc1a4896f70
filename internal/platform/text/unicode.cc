#include "internal/platform/text/unicode.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace text {
namespace {

// An inclusive range of code points that share one general category.
struct CategoryRange {
  char32_t first;
  char32_t last;
  GeneralCategory category;
};

// An inclusive range of code points.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

}  // namespace

// Defines kUnicodeVersion, kLatin1Categories, kCategoryRanges and kWhiteSpaceRanges.
#include "internal/platform/text/unicode_tables.inc"

namespace {

// The range of `ranges` (sorted, disjoint) that holds cp, or nullptr.
template <typename Range, std::size_t kSize>
const Range* FindRange(const Range (&ranges)[kSize], char32_t cp) {
  // The first range that starts after cp; the one before it is the only
  // candidate.
  const Range* after =
      std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                       [](char32_t value, const Range& range) { return value < range.first; });
  if (after == std::begin(ranges)) return nullptr;
  const Range* candidate = std::prev(after);
  return cp <= candidate->last ? candidate : nullptr;
}

}  // namespace

GeneralCategory GeneralCategoryOf(char32_t cp) {
  // Most text is ASCII or Latin-1: answer it without a search.
  if (cp < std::size(kLatin1Categories)) return kLatin1Categories[cp];
  const CategoryRange* range = FindRange(kCategoryRanges, cp);
  // The tables leave out unassigned code points, and no range reaches past
  // U+10FFFF.
  return range != nullptr ? range->category : GeneralCategory::kCn;
}

bool IsWhiteSpace(char32_t cp) { return FindRange(kWhiteSpaceRanges, cp) != nullptr; }

bool IsPrintable(char32_t cp) {
  // Letters, marks, numbers, punctuation and symbols are the enum's first
  // values, kLu through kSo; separators and others follow.
  static_assert(GeneralCategory::kLu < GeneralCategory::kSo &&
                GeneralCategory::kSo < GeneralCategory::kZs);
  return cp == U' ' || GeneralCategoryOf(cp) <= GeneralCategory::kSo;
}

}  // namespace text
