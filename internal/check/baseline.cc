#include "internal/check/baseline.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/check/json_input.h"
#include "internal/platform/text/quote.h"

namespace check {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kReadBufferSize = 64 * 1024;

bool IsChecksum(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Reads a plan document as the parser goes, keeping only what the
// comparison needs: a 100,000-entry baseline never becomes a tree of
// 100,000 objects. Every event returns true after a problem of the plan's
// shape has been found, so the parser goes on to the end and a syntax
// error, if there is one, still wins.
class PlanReader final : public nlohmann::json_sax<Json> {
 public:
  // position is where the parser has read to, which key() turns into the
  // line of each entry's "version" member.
  PlanReader(Baseline* baseline, const char* begin, const char* const* position)
      : baseline_(baseline), counted_(begin), position_(position) {}

  bool null() override { return Scalar(Type::kOther); }
  bool boolean(bool value) override {
    rollback_value_ = value;
    return Scalar(Type::kBoolean);
  }
  bool number_integer(number_integer_t) override { return Scalar(Type::kOther); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(Type::kOther); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(Type::kOther); }
  bool binary(binary_t&) override { return Scalar(Type::kOther); }
  bool string(string_t& value) override {
    string_value_ = &value;
    const bool result = Scalar(Type::kString);
    string_value_ = nullptr;
    return result;
  }

  bool start_object(std::size_t) override { return Open(Type::kObject); }
  bool start_array(std::size_t) override { return Open(Type::kArray); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    if (skip_depth_ > 0 || failed()) return true;
    if (stack_.back() == Place::kRoot) {
      member_ = name == "migrations_dir"       ? Member::kMigrationsDir
                : name == "migration_sequence" ? Member::kSequence
                : name == "layout"             ? Member::kLayout
                                               : Member::kOther;
    } else {
      member_ = name == "version"              ? Member::kVersion
                : name == "checksum"           ? Member::kChecksum
                : name == "rollback_available" ? Member::kRollback
                                               : Member::kOther;
    }
    if (member_ == Member::kOther) return true;
    if (member_ == Member::kVersion) version_line_ = LineNow();
    unsigned& seen = stack_.back() == Place::kRoot ? root_seen_ : entry_seen_;
    const unsigned bit = 1u << static_cast<unsigned>(member_);
    if (seen & bit) return Fail(MemberPath(name) + ": given twice");
    seen |= bit;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    syntax_position_ = position;
    syntax_reason_ = SyntaxReason(ex, last_token);
    return false;
  }

  const std::string& problem() const { return problem_; }
  bool syntax_failed() const { return !syntax_reason_.empty(); }
  std::size_t syntax_position() const { return syntax_position_; }
  const std::string& syntax_reason() const { return syntax_reason_; }

 private:
  enum class Type { kOther, kBoolean, kString, kObject, kArray };
  // Where the parser is: the containers this reader looks into.
  enum class Place { kRoot, kSequence, kEntry };
  // The member whose value comes next.
  enum class Member : unsigned {
    kMigrationsDir,
    kSequence,
    kVersion,
    kChecksum,
    kRollback,
    kLayout,
    kOther,
  };

  bool failed() const { return !problem_.empty(); }

  bool Fail(std::string problem) {
    if (!failed()) problem_ = std::move(problem);
    return true;
  }

  std::string EntryPath() const {
    return "migration_sequence[" + std::to_string(baseline_->Entries.size() - 1) + "]";
  }

  std::string MemberPath(std::string_view name) const {
    if (stack_.back() == Place::kRoot) return std::string(name);
    return EntryPath() + "." + std::string(name);
  }

  // Checks a value of type against the place it stands in. Returns false
  // when the value is to be skipped (it is not read, or it is wrong).
  bool Accept(Type type) {
    if (stack_.empty()) {
      if (type == Type::kObject) return true;
      Fail("not a JSON object");
      return false;
    }
    switch (stack_.back()) {
      case Place::kRoot:
        switch (member_) {
          case Member::kMigrationsDir:
            if (type == Type::kString) return true;
            Fail("migrations_dir: not a string");
            return false;
          case Member::kSequence:
            if (type == Type::kArray) return true;
            Fail("migration_sequence: not an array");
            return false;
          case Member::kLayout:
            if (type == Type::kString) return true;
            Fail("layout: not a string");
            return false;
          default:
            return false;
        }
      case Place::kSequence:
        baseline_->Entries.emplace_back();
        entry_seen_ = 0;
        if (type == Type::kObject) return true;
        Fail(EntryPath() + ": not an object");
        return false;
      case Place::kEntry:
        switch (member_) {
          case Member::kVersion:
          case Member::kChecksum:
            if (type == Type::kString) return true;
            Fail(MemberPath(member_ == Member::kVersion ? "version" : "checksum") +
                 ": not a string");
            return false;
          case Member::kRollback:
            if (type == Type::kBoolean) return true;
            Fail(MemberPath("rollback_available") + ": not true or false");
            return false;
          default:
            return false;
        }
    }
    return false;
  }

  bool Scalar(Type type) {
    if (skip_depth_ > 0 || failed() || !Accept(type)) return true;
    if (stack_.back() == Place::kRoot) {
      (member_ == Member::kLayout ? baseline_->Layout : baseline_->MigrationsDir) =
          std::move(*string_value_);
      return true;
    }
    BaselineEntry& entry = baseline_->Entries.back();
    switch (member_) {
      case Member::kVersion: {
        entry.Version = std::move(*string_value_);
        entry.VersionLine = version_line_;
        const std::size_t index = baseline_->Entries.size() - 1;
        auto [it, inserted] = index_of_version_.emplace(entry.Version, index);
        if (!inserted) {
          return Fail(MemberPath("version") + ": " + text::Quote(entry.Version) +
                      " twice, first at migration_sequence[" + std::to_string(it->second) + "]");
        }
        return true;
      }
      case Member::kChecksum:
        if (!IsChecksum(*string_value_)) {
          return Fail(MemberPath("checksum") + ": not 64 lower-case hexadecimal digits");
        }
        entry.Checksum = std::move(*string_value_);
        return true;
      case Member::kRollback:
        entry.RollbackAvailable = rollback_value_;
        return true;
      default:
        return true;
    }
  }

  bool Open(Type type) {
    if (skip_depth_ > 0 || failed() || !Accept(type)) {
      ++skip_depth_;
      return true;
    }
    if (stack_.empty()) {
      stack_.push_back(Place::kRoot);
    } else if (stack_.back() == Place::kRoot) {
      stack_.push_back(Place::kSequence);
    } else {
      stack_.push_back(Place::kEntry);
    }
    return true;
  }

  bool Close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (failed()) return true;
    const Place place = stack_.back();
    stack_.pop_back();
    switch (place) {
      case Place::kRoot:
        if (!(root_seen_ & Bit(Member::kMigrationsDir))) return Fail("migrations_dir: missing");
        if (!(root_seen_ & Bit(Member::kSequence))) return Fail("migration_sequence: missing");
        return true;
      case Place::kSequence:
        if (baseline_->Entries.empty()) return Fail("migration_sequence: empty");
        return true;
      case Place::kEntry:
        for (auto [member, name] :
             {std::pair{Member::kVersion, "version"}, std::pair{Member::kChecksum, "checksum"},
              std::pair{Member::kRollback, "rollback_available"}}) {
          if (!(entry_seen_ & Bit(member))) return Fail(EntryPath() + "." + name + ": missing");
        }
        return true;
    }
    return true;
  }

  static unsigned Bit(Member member) { return 1u << static_cast<unsigned>(member); }

  // The line the parser is on: it has just read the closing quote of a
  // key. Positions only grow, so each byte is counted once.
  std::size_t LineNow() {
    for (const char* end = *position_; counted_ < end; ++counted_) {
      if (*counted_ == '\n') ++line_;
    }
    return line_;
  }

  Baseline* baseline_;
  std::vector<Place> stack_;
  std::size_t skip_depth_ = 0;  // nesting inside a value that is not read
  Member member_ = Member::kOther;
  unsigned root_seen_ = 0;   // members of the top-level object read so far
  unsigned entry_seen_ = 0;  // members of the current entry read so far
  std::unordered_map<std::string, std::size_t> index_of_version_;
  string_t* string_value_ = nullptr;
  bool rollback_value_ = false;
  const char* counted_;          // the bytes before it are counted in line_
  const char* const* position_;  // the parser's position
  std::size_t line_ = 1;
  std::size_t version_line_ = 0;
  std::string problem_;
  std::size_t syntax_position_ = 0;
  std::string syntax_reason_;
};

}  // namespace

errors::Error ParseBaseline(std::string_view name, std::string_view document, Baseline* baseline) {
  *baseline = Baseline();
  Baseline parsed;
  // The input adapter of a pair of iterators reads the bytes as they are,
  // NUL bytes included; strict parsing refuses anything after the value.
  const char* begin = document.data();
  const char* end = begin + document.size();
  const char* position = begin;
  PlanReader reader(&parsed, begin, &position);
  const bool ok = Json::sax_parse(TrackedByte(begin, &position), TrackedByte(end, &position),
                                  &reader, nlohmann::json::input_format_t::json,
                                  /*strict=*/true);
  const std::string context = "invalid baseline " + std::string(name);
  if (reader.syntax_failed() || !ok) {
    // The parser reports how many bytes it had taken when it gave up: the
    // byte it could not accept is the last of them.
    const std::size_t taken = reader.syntax_position();
    const std::size_t offset = taken > 0 ? taken - 1 : 0;
    return errors::Error::New(context + ":" + LineAndColumn(document, offset) + ": " +
                              reader.syntax_reason());
  }
  if (!reader.problem().empty()) return errors::Error::New(context + ": " + reader.problem());
  *baseline = std::move(parsed);
  return errors::Error();
}

errors::Error ReadBaselineFile(std::string_view name, host::ReadableFile& file,
                               std::string* document) {
  document->clear();
  std::string bytes;
  auto buffer = std::make_unique<char[]>(kReadBufferSize);
  for (;;) {
    std::size_t got = 0;
    if (errors::Error err = file.Read(buffer.get(), kReadBufferSize, &got)) {
      return errors::Error::Wrap("read baseline " + std::string(name), std::move(err));
    }
    if (got == 0) break;
    bytes.append(buffer.get(), got);
  }
  *document = std::move(bytes);
  return errors::Error();
}

}  // namespace check
