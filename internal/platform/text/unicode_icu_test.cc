// The compiled tables against the ICU the build machine provides, for every
// code point: a mistake in the generator, or a table generated from another
// Unicode version than ICU's, shows up here.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "internal/platform/text/unicode.h"

namespace text {
namespace {

// The highest code point; both scans run to it inclusive, 0x110000 values in all.
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Reports at most this many differences per property.
constexpr int kMaxReported = 20;

// Maps u_charType's result onto GeneralCategory name by name, so the check holds whatever
// numbering either enumeration uses.
GeneralCategory FromIcu(int8_t icu) {
  switch (static_cast<UCharCategory>(icu)) {
    case U_UPPERCASE_LETTER:
      return GeneralCategory::kLu;
    case U_LOWERCASE_LETTER:
      return GeneralCategory::kLl;
    case U_TITLECASE_LETTER:
      return GeneralCategory::kLt;
    case U_MODIFIER_LETTER:
      return GeneralCategory::kLm;
    case U_OTHER_LETTER:
      return GeneralCategory::kLo;
    case U_NON_SPACING_MARK:
      return GeneralCategory::kMn;
    case U_COMBINING_SPACING_MARK:
      return GeneralCategory::kMc;
    case U_ENCLOSING_MARK:
      return GeneralCategory::kMe;
    case U_DECIMAL_DIGIT_NUMBER:
      return GeneralCategory::kNd;
    case U_LETTER_NUMBER:
      return GeneralCategory::kNl;
    case U_OTHER_NUMBER:
      return GeneralCategory::kNo;
    case U_CONNECTOR_PUNCTUATION:
      return GeneralCategory::kPc;
    case U_DASH_PUNCTUATION:
      return GeneralCategory::kPd;
    case U_START_PUNCTUATION:
      return GeneralCategory::kPs;
    case U_END_PUNCTUATION:
      return GeneralCategory::kPe;
    case U_INITIAL_PUNCTUATION:
      return GeneralCategory::kPi;
    case U_FINAL_PUNCTUATION:
      return GeneralCategory::kPf;
    case U_OTHER_PUNCTUATION:
      return GeneralCategory::kPo;
    case U_MATH_SYMBOL:
      return GeneralCategory::kSm;
    case U_CURRENCY_SYMBOL:
      return GeneralCategory::kSc;
    case U_MODIFIER_SYMBOL:
      return GeneralCategory::kSk;
    case U_OTHER_SYMBOL:
      return GeneralCategory::kSo;
    case U_SPACE_SEPARATOR:
      return GeneralCategory::kZs;
    case U_LINE_SEPARATOR:
      return GeneralCategory::kZl;
    case U_PARAGRAPH_SEPARATOR:
      return GeneralCategory::kZp;
    case U_CONTROL_CHAR:
      return GeneralCategory::kCc;
    case U_FORMAT_CHAR:
      return GeneralCategory::kCf;
    case U_SURROGATE:
      return GeneralCategory::kCs;
    case U_PRIVATE_USE_CHAR:
      return GeneralCategory::kCo;
    case U_UNASSIGNED:
      return GeneralCategory::kCn;
    // U_CHAR_CATEGORY_COUNT counts the categories and is none of them, so it falls through to the
    // failure below.
    case U_CHAR_CATEGORY_COUNT:
      break;
  }
  // An unexpected value fails the test but still yields kCn, so the scan over every code point
  // goes on.
  ADD_FAILURE() << "unknown ICU category " << static_cast<int>(icu);
  return GeneralCategory::kCn;
}

// Formats cp with at least four upper-case hex digits after "U+", the form the failure messages
// use; six digits and the prefix fit easily in the buffer.
std::string Hex(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04lX", static_cast<unsigned long>(cp));
  return buffer;
}

// Joins the first three fields of ICU's version with dots and compares them with the version the
// tables come from; the fourth field is not used.
TEST(UnicodeIcuTest, VersionMatchesIcu) {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  const std::string icu = std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                          std::to_string(version[2]);
  EXPECT_EQ(kUnicodeVersion, icu);
}

TEST(UnicodeIcuTest, GeneralCategoryMatchesIcuForEveryCodePoint) {
  // Every mismatch is counted, but the ++ in the condition runs only once the categories differ,
  // so at most kMaxReported failures carry a message and the final check reports the total.
  int differences = 0;
  for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
    const auto c = static_cast<UChar32>(cp);
    const GeneralCategory expected = FromIcu(u_charType(c));
    if (GeneralCategoryOf(cp) != expected && ++differences <= kMaxReported) {
      ADD_FAILURE() << Hex(cp) << ": " << static_cast<int>(GeneralCategoryOf(cp)) << ", ICU says "
                    << static_cast<int>(expected);
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(UnicodeIcuTest, WhiteSpaceAndPrintableMatchIcuForEveryCodePoint) {
  // Each U_GC_*_MASK holds bit 1 << category for its categories, so shifting 1 by u_charType and
  // masking tells whether ICU puts cp among letters, marks, numbers, punctuation or symbols;
  // U+0020 is added apart, as IsPrintable does.
  constexpr uint32_t kPrintableMask =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  // One counter serves both properties, so together they report at most kMaxReported differences.
  int differences = 0;
  for (char32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
    const auto c = static_cast<UChar32>(cp);
    const bool white_space = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
    const bool printable = cp == U' ' || ((uint32_t{1} << u_charType(c)) & kPrintableMask) != 0;
    if (IsWhiteSpace(cp) != white_space && ++differences <= kMaxReported) {
      // On a mismatch the table's answer is the opposite of ICU's, so !white_space is what
      // IsWhiteSpace returned.
      ADD_FAILURE() << Hex(cp) << ": IsWhiteSpace " << !white_space << ", ICU says " << white_space;
    }
    if (IsPrintable(cp) != printable && ++differences <= kMaxReported) {
      ADD_FAILURE() << Hex(cp) << ": IsPrintable " << !printable << ", ICU says " << printable;
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace text
