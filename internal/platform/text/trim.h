// Trimming of Unicode white space.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_TRIM_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_TRIM_H_

#include <string_view>

namespace text {

// s without the White_Space characters at either end. s is read as UTF-8;
// a byte outside a valid sequence is not white space and stops the
// trimming on its side. The result is a view into s.
std::string_view TrimWhiteSpace(std::string_view s);

}  // namespace text

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_TEXT_TRIM_H_
