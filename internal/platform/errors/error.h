// Error values. An operation that can fail returns an Error; the default one
// means success and costs nothing. A failing Error carries its whole message
// and, when it wraps another error, that cause, so a caller can inspect the
// host's own failure beneath the context that was added on the way up.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_ERRORS_ERROR_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_ERRORS_ERROR_H_

#include <memory>
#include <string>
#include <string_view>

namespace errors {

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  // A failure with a message of its own and no cause.
  static Error New(std::string message);

  // A failure reported by the host: the message is "OP PATH: DESCRIPTION"
  // (for example "open db: no such file or directory"); code is the host's
  // own error number, kept for callers that need to tell failures apart.
  static Error Host(std::string_view op, std::string_view path, std::string_view description,
                    int code);

  // A failure that adds context to cause: the message is
  // context + ": " + cause.message(), and cause() returns the cause.
  static Error Wrap(std::string_view context, Error cause);

  bool ok() const { return rep_ == nullptr; }
  explicit operator bool() const { return !ok(); }  // true on failure

  // The whole message; empty on success.
  const std::string& message() const;

  // The wrapped error, or nullptr when there is none (or on success).
  const Error* cause() const;

  // The host error number of this error or, failing that, of the innermost
  // cause that has one; 0 when none does.
  int code() const;

 private:
  struct Rep;
  std::shared_ptr<const Rep> rep_;
};

}  // namespace errors

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_ERRORS_ERROR_H_
