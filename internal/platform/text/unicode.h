// Unicode character properties, compiled in from range tables that
// tools/gen_unicode_tables.py generates from the Unicode Character Database,
// so every build gives the same answers whatever the host provides.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_UNICODE_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_UNICODE_H_

namespace text {

// The Unicode general categories, one line per class. unicode.cc relies on
// letters, marks, numbers, punctuation and symbols coming first.
// clang-format off
enum class GeneralCategory : unsigned char {
  kLu, kLl, kLt, kLm, kLo,                  // letters
  kMn, kMc, kMe,                            // marks
  kNd, kNl, kNo,                            // numbers
  kPc, kPd, kPs, kPe, kPi, kPf, kPo,        // punctuation
  kSm, kSc, kSk, kSo,                       // symbols
  kZs, kZl, kZp,                            // separators
  kCc, kCf, kCs, kCo, kCn,                  // other
};
// clang-format on

// The version of the Unicode Character Database the tables come from.
extern const char kUnicodeVersion[];

// The general category of cp; kCn for unassigned code points and for
// values above U+10FFFF.
GeneralCategory GeneralCategoryOf(char32_t cp);

// Whether cp has the White_Space property.
bool IsWhiteSpace(char32_t cp);

// Whether cp is a letter, mark, number, punctuation or symbol, or U+0020.
bool IsPrintable(char32_t cp);

}  // namespace text

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_UNICODE_H_
