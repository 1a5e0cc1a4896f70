/*
 * Error keeps its message, host number and cause in one immutable Rep behind a shared_ptr, so
 * copies share it and a null pointer means success. Wrap builds its message from the cause's at
 * once and keeps the cause, so code() can walk down the chain.
 */
#include "internal/platform/errors/error.h"

#include <utility>

namespace errors {

struct Error::Rep {
  std::string message;
  int code = 0;
  Error cause;
};

namespace {
// message() returns a reference, so success needs a string that outlives every call.
const std::string kEmpty;
}  // namespace

Error Error::New(std::string message) {
  Error e;
  e.rep_ = std::make_shared<const Rep>(Rep{std::move(message), 0, Error()});
  return e;
}

Error Error::Host(std::string_view op, std::string_view path, std::string_view description,
                  int code) {
  std::string message;
  // The 3 covers the blank after op and the ": " after path.
  message.reserve(op.size() + path.size() + description.size() + 3);
  message.append(op).append(" ").append(path).append(": ").append(description);
  Error e;
  e.rep_ = std::make_shared<const Rep>(Rep{std::move(message), code, Error()});
  return e;
}

Error Error::Wrap(std::string_view context, Error cause) {
  std::string message(context);
  message.append(": ").append(cause.message());
  Error e;
  e.rep_ = std::make_shared<const Rep>(Rep{std::move(message), 0, std::move(cause)});
  return e;
}

const std::string& Error::message() const { return rep_ ? rep_->message : kEmpty; }

const Error* Error::cause() const {
  if (rep_ == nullptr || rep_->cause.ok()) return nullptr;
  return &rep_->cause;
}

int Error::code() const {
  // Outermost first: the first nonzero code met wins, so a Wrap over Host with code 2 reports 2.
  for (const Error* e = this; e != nullptr && !e->ok(); e = e->cause()) {
    if (e->rep_->code != 0) return e->rep_->code;
  }
  return 0;
}

}  // namespace errors
