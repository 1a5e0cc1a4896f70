// The drizzle layout, drizzle-orm's migrator: DIR/meta/_journal.json lists
// the migrations in the order they run, each entry naming its script
// DIR/TAG.sql and stamped with "when", the time it was generated. The
// migrator applies an entry only when its "when" is later than that of
// the last migration the database recorded, so an entry stamped no later
// than one before it is skipped for good on every database that has the
// earlier one; an entry without its script stops the run; a script that
// no entry names never runs. No rollbacks.
#include "internal/layouts/drizzle.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/check/json_input.h"
#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/utf8.h"

namespace layouts {

namespace {

using Json = nlohmann::json;
using check::LineAndColumn;
using check::SyntaxReason;
using check::TrackedByte;

constexpr std::string_view kScriptSuffix = ".sql";
constexpr std::string_view kMetaDir = "meta";
constexpr std::string_view kJournalName = "_journal.json";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reads the journal as the parser goes, keeping the entries' tags, stamps
// and indexes. Of a member given twice the last counts, as for
// JSON.parse, so a problem of the journal's shape is held until the
// object it belongs to ends (the root object for the entries) and only
// then fails, the first of the entries that count; a syntax error ends
// the parse where it is.
class JournalReader final : public nlohmann::json_sax<Json> {
 public:
  JournalReader(std::vector<JournalEntry>* entries, const char* begin, const char* const* position)
      : entries_(entries), begin_(begin), position_(position) {}

  bool null() override { return Value(Type::kOther); }
  bool boolean(bool) override { return Value(Type::kOther); }
  bool number_integer(number_integer_t value) override {
    return Number(static_cast<double>(value), std::to_string(value), true, value);
  }
  bool number_unsigned(number_unsigned_t value) override {
    const bool fits =
        value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
    return Number(static_cast<double>(value), std::to_string(value), fits,
                  fits ? static_cast<std::int64_t>(value) : 0);
  }
  bool number_float(number_float_t value, const string_t& text) override {
    return Number(value, text, false, 0);
  }
  bool string(string_t& value) override {
    if (!Value(Type::kString)) return false;
    if (Top() == Frame::kEntry && member_ == Member::kTag) entries_->back().Tag = std::move(value);
    return true;
  }
  bool binary(binary_t&) override { return Value(Type::kOther); }
  bool start_object(std::size_t) override { return Open(Type::kObject); }
  bool start_array(std::size_t) override { return Open(Type::kArray); }
  bool key(string_t& name) override {
    key_at_ = Taken();
    if (Top() == Frame::kRoot) {
      member_ = name == "entries" ? Member::kEntries : Member::kOther;
    } else if (Top() == Frame::kEntry) {
      member_ = name == "tag"    ? Member::kTag
                : name == "when" ? Member::kWhen
                : name == "idx"  ? Member::kIdx
                                 : Member::kOther;
    } else {
      member_ = Member::kOther;
    }
    return true;
  }
  bool end_object() override {
    const Frame frame = Top();
    stack_.pop_back();
    member_ = Member::kOther;
    if (frame == Frame::kEntry) {
      const std::string name = EntryName();
      if (tag_.at == kAbsent) {
        Problem(Taken(), name + ": no tag member");
      } else if (!tag_.right) {
        Problem(tag_.at, name + ".tag: not a string");
      } else if (when_.at == kAbsent) {
        Problem(Taken(), name + ": no when member");
      } else if (!when_.right) {
        Problem(when_.at, name + ".when: not a number");
      }
    } else if (frame == Frame::kRoot) {
      if (!has_entries_) return Fail(Taken(), "no entries member");
      if (!pending_reason_.empty()) return Fail(pending_at_, pending_reason_);
    }
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    member_ = Member::kOther;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override {
    // The parser reports how many bytes it had taken when it gave up: the
    // byte it could not accept is the last of them.
    syntax_ = true;
    return Fail(position > 0 ? position - 1 : 0, SyntaxReason(ex, last_token));
  }

  bool failed() const { return !reason_.empty(); }
  // Whether the failure is the parser's, whose place is known untracked.
  bool syntax() const { return syntax_; }
  std::size_t fault_at() const { return fault_at_; }
  const std::string& reason() const { return reason_; }

 private:
  enum class Frame { kRoot, kEntries, kEntry, kOther };
  enum class Member { kEntries, kTag, kWhen, kIdx, kOther };
  enum class Type { kObject, kArray, kString, kNumber, kOther };
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // The last of a member of an entry: where its key is, and whether its
  // value is of the right type.
  struct Seen {
    std::size_t at = kAbsent;
    bool right = false;
  };

  Frame Top() const { return stack_.empty() ? Frame::kOther : stack_.back(); }

  // The offset of the last byte the parser has taken (0 untracked).
  std::size_t Taken() const {
    if (position_ == nullptr) return 0;
    const std::size_t taken = static_cast<std::size_t>(*position_ - begin_);
    return taken > 0 ? taken - 1 : 0;
  }

  std::string EntryName() const { return "entries[" + std::to_string(entries_->size() - 1) + "]"; }

  bool Fail(std::size_t at, std::string reason) {
    if (reason_.empty()) {
      fault_at_ = at;
      reason_ = std::move(reason);
    }
    return false;
  }

  // A problem of the entries being read, the first one of them.
  void Problem(std::size_t at, std::string reason) {
    if (!pending_reason_.empty()) return;
    pending_at_ = at;
    pending_reason_ = std::move(reason);
  }

  // Takes a value of type where the parser is; false ends the parse.
  bool Value(Type type) {
    if (stack_.empty() && !seen_root_) {
      seen_root_ = true;
      return type == Type::kObject || Fail(Taken(), "not a JSON object");
    }
    switch (Top()) {
      case Frame::kRoot:
        if (member_ == Member::kEntries) {
          // Of "entries" given twice, the last counts.
          entries_->clear();
          pending_reason_.clear();
          has_entries_ = true;
          if (type != Type::kArray) Problem(key_at_, "entries: not an array");
        }
        return true;
      case Frame::kEntries:
        entries_->emplace_back();
        tag_ = Seen();
        when_ = Seen();
        if (type != Type::kObject) Problem(Taken(), EntryName() + ": not an object");
        return true;
      case Frame::kEntry:
        switch (member_) {
          case Member::kTag:
            tag_ = {key_at_, type == Type::kString};
            return true;
          case Member::kWhen:
            when_ = {key_at_, type == Type::kNumber};
            return true;
          case Member::kIdx:
            entries_->back().HasIdx = false;
            return true;
          default:
            return true;
        }
      case Frame::kOther:
        return true;
    }
    return true;
  }

  bool Number(double value, std::string text, bool whole, std::int64_t integer) {
    if (!Value(Type::kNumber)) return false;
    if (Top() != Frame::kEntry) return true;
    JournalEntry& entry = entries_->back();
    if (member_ == Member::kWhen) {
      entry.WhenValue = value;
      entry.When = std::move(text);
    } else if (member_ == Member::kIdx) {
      entry.HasIdx = whole;
      entry.Idx = integer;
    }
    return true;
  }

  bool Open(Type type) {
    const bool root = stack_.empty() && !seen_root_;
    const bool entries = Top() == Frame::kRoot && member_ == Member::kEntries;
    const bool entry = Top() == Frame::kEntries;
    if (!Value(type)) return false;
    Frame frame = Frame::kOther;
    if (root) {
      frame = Frame::kRoot;
    } else if (entries && type == Type::kArray) {
      frame = Frame::kEntries;
    } else if (entry && type == Type::kObject) {
      frame = Frame::kEntry;
    }
    stack_.push_back(frame);
    member_ = Member::kOther;
    return true;
  }

  std::vector<JournalEntry>* entries_;
  const char* begin_;
  const char* const* position_;
  std::vector<Frame> stack_;
  Member member_ = Member::kOther;
  std::size_t key_at_ = 0;
  bool seen_root_ = false;
  bool has_entries_ = false;
  Seen tag_;
  Seen when_;
  bool syntax_ = false;
  std::size_t pending_at_ = 0;
  std::string pending_reason_;
  std::size_t fault_at_ = 0;
  std::string reason_;
};

// A quick reader of the JSON that drizzle-kit writes: objects, arrays,
// strings of printable ASCII without escapes, numbers of at most 18
// digits, literals. It hands the parser's events to handler as the
// library's parser would, and gives up (false) on anything else, valid or
// not, which the library then reads, and words the error of.
class PlainJson {
 public:
  PlainJson(std::string_view text, nlohmann::json_sax<Json>* handler)
      : at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

  // Whether the text is one plain value and handler took every event.
  bool Read() {
    if (!Value(0)) return false;
    Space();
    return at_ == end_;
  }

 private:
  static constexpr int kMaxDepth = 256;

  void Space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  bool String(std::string* out) {
    if (at_ == end_ || *at_ != '"') return false;
    const char* start = ++at_;
    while (at_ != end_ && *at_ != '"') {
      const auto c = static_cast<unsigned char>(*at_);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++at_;
    }
    if (at_ == end_) return false;
    out->assign(start, at_);
    ++at_;
    return true;
  }

  bool Number() {
    const char* start = at_;
    if (at_ != end_ && *at_ == '-') ++at_;
    const char* digits = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    const std::size_t count = static_cast<std::size_t>(at_ - digits);
    if (count == 0 || count > 18 || (count > 1 && *digits == '0')) return false;
    bool whole = true;
    if (at_ != end_ && *at_ == '.') {
      whole = false;
      const char* fraction = ++at_;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      if (at_ == fraction) return false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      whole = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      const char* exponent = at_;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      if (at_ == exponent) return false;
    }
    if (whole) {
      std::int64_t value = 0;
      if (std::from_chars(start, at_, value).ptr != at_) return false;
      return value < 0 ? handler_->number_integer(value)
                       : handler_->number_unsigned(static_cast<std::uint64_t>(value));
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(start, at_, value);
    if (ptr != at_ || ec != std::errc()) return false;
    std::string text(start, at_);
    return handler_->number_float(value, text);
  }

  bool Value(int depth) {
    Space();
    if (at_ == end_ || depth > kMaxDepth) return false;
    switch (*at_) {
      case '{': {
        ++at_;
        if (!handler_->start_object(static_cast<std::size_t>(-1))) return false;
        Space();
        if (at_ != end_ && *at_ == '}') {
          ++at_;
          return handler_->end_object();
        }
        while (true) {
          Space();
          if (!String(&text_) || !handler_->key(text_)) return false;
          Space();
          if (at_ == end_ || *at_ != ':') return false;
          ++at_;
          if (!Value(depth + 1)) return false;
          Space();
          if (at_ == end_) return false;
          if (*at_ == '}') {
            ++at_;
            return handler_->end_object();
          }
          if (*at_ != ',') return false;
          ++at_;
        }
      }
      case '[': {
        ++at_;
        if (!handler_->start_array(static_cast<std::size_t>(-1))) return false;
        Space();
        if (at_ != end_ && *at_ == ']') {
          ++at_;
          return handler_->end_array();
        }
        while (true) {
          if (!Value(depth + 1)) return false;
          Space();
          if (at_ == end_) return false;
          if (*at_ == ']') {
            ++at_;
            return handler_->end_array();
          }
          if (*at_ != ',') return false;
          ++at_;
        }
      }
      case '"':
        return String(&text_) && handler_->string(text_);
      case 't':
        return Literal("true") && handler_->boolean(true);
      case 'f':
        return Literal("false") && handler_->boolean(false);
      case 'n':
        return Literal("null") && handler_->null();
      default:
        return Number();
    }
  }

  const char* at_;
  const char* end_;
  nlohmann::json_sax<Json>* handler_;
  std::string text_;
};

class DrizzleLayout final : public Layout {
 public:
  std::string_view Name() const override { return "drizzle"; }
  std::string_view DefaultDir() const override { return "drizzle"; }
  bool HasRollbacks() const override { return false; }
  // drizzle-kit names a script NNNN_name by the entry's index (or by the
  // time it was made, with another prefix), so the number a tag starts
  // with orders tags as the journal does: the key's Script is the number
  // (its length first, so that 10 follows 9), then the tag, which keeps
  // tags apart. A tag without a number (prefix "none") sorts first, by its
  // text. The migrator tells entries apart by tag alone and never by
  // number, so two tags of one number are not one version (a regenerated
  // migration keeps the number of the one it replaces).
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    const std::string number = check::VersionNumber(version);
    if (number.empty()) {
      key.Script.push_back('\0');
    } else {
      std::string length = std::to_string(number.size());
      key.Script.push_back('\1');
      key.Script.append(8 - std::min<std::size_t>(8, length.size()), '0').append(length);
      key.Script.append(number);
    }
    key.Script.append(version);
    return key;
  }
  bool Numbered() const override { return false; }

  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    errors::Error err = ReadInto(tree, dir, scan);
    if (err) *scan = Scan();
    return err;
  }

  errors::Error ReadInto(Tree& tree, std::string_view dir, Scan* scan) const {
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = tree.List(planned, &listed)) {
      return errors::Error::Wrap("read migrations directory " + planned, std::move(err));
    }
    const auto none = [&planned]() {
      return errors::Error::New("no drizzle migrations found in " + planned);
    };
    const bool has_meta = std::any_of(listed.begin(), listed.end(), [](const TreeEntry& entry) {
      return entry.Name == kMetaDir && entry.Type == host::EntryType::kDirectory;
    });
    if (!has_meta) return none();
    const std::string meta = host::Join(tree.Style(), planned, kMetaDir);
    const std::string journal_path = host::Join(tree.Style(), meta, kJournalName);
    std::string journal;
    if (errors::Error err = tree.Read(journal_path, &journal)) {
      // Only a journal that is there and unreadable is an error of its own.
      std::vector<TreeEntry> in_meta;
      if (!tree.List(meta, &in_meta) &&
          std::none_of(in_meta.begin(), in_meta.end(),
                       [](const TreeEntry& entry) { return entry.Name == kJournalName; })) {
        return none();
      }
      return errors::Error::Wrap("read journal " + journal_path, std::move(err));
    }
    std::vector<JournalEntry> entries;
    if (errors::Error err = ParseDrizzleJournal(journal, &entries)) {
      return errors::Error::New("invalid journal " + journal_path + ":" + err.message());
    }

    std::sort(listed.begin(), listed.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.Name < b.Name; });
    const auto find = [&listed](std::string_view name) -> const TreeEntry* {
      auto it = std::lower_bound(listed.begin(), listed.end(), name,
                                 [](const TreeEntry& e, std::string_view n) { return e.Name < n; });
      return it != listed.end() && it->Name == name ? &*it : nullptr;
    };
    const auto finding = [&journal_path](check::FindingKind kind, const std::string& tag,
                                         std::string detail) {
      check::Finding found{kind, text::ReplaceInvalidUtf8(tag), "", ""};
      found.Detail = std::move(detail);
      found.Path = journal_path;
      return found;
    };

    std::vector<std::string_view> named;  // scripts of the directory that an entry names
    // The entries whose tag an entry before them has.
    std::vector<std::size_t> by_tag(entries.size());
    for (std::size_t i = 0; i < by_tag.size(); ++i) by_tag[i] = i;
    std::stable_sort(by_tag.begin(), by_tag.end(), [&entries](std::size_t a, std::size_t b) {
      return entries[a].Tag < entries[b].Tag;
    });
    std::vector<bool> repeated(entries.size());
    for (std::size_t k = 1; k < by_tag.size(); ++k) {
      if (entries[by_tag[k]].Tag == entries[by_tag[k - 1]].Tag) repeated[by_tag[k]] = true;
    }
    scan->Entries.reserve(entries.size());
    const JournalEntry* latest = nullptr;  // the latest stamp so far
    const JournalEntry* previous = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const JournalEntry& entry = entries[i];
      std::string detail;
      if (latest != nullptr && !(latest->WhenValue < entry.WhenValue)) {
        detail = "its when " + entry.When + " is not later than " + latest->When + " of " +
                 latest->Tag + " before it, so a database that has " + latest->Tag +
                 " skips it";
      }
      const std::int64_t expected =
          previous == nullptr ? 0 : previous->HasIdx ? previous->Idx + 1 : static_cast<std::int64_t>(i);
      if (!entry.HasIdx || entry.Idx != expected) {
        if (!detail.empty()) detail += "; ";
        detail += entry.HasIdx ? "its idx is " + std::to_string(entry.Idx) + ", not " +
                                     std::to_string(expected)
                               : "its idx is not a whole number, " + std::to_string(expected) +
                                     " expected";
      }
      if (!detail.empty()) {
        scan->Findings.push_back(finding(check::FindingKind::kOutOfOrder, entry.Tag, detail));
      }
      previous = &entry;
      if (latest == nullptr || latest->WhenValue < entry.WhenValue) latest = &entry;

      if (repeated[i]) {
        check::Finding twice = finding(check::FindingKind::kDuplicateVersion, entry.Tag,
                                       "the journal lists it at idx " + IdxText(entry, i) +
                                           " again, and the migrator runs it twice");
        twice.Number = check::VersionNumber(twice.Version);
        if (twice.Number.empty()) twice.Number = twice.Version;
        twice.With.push_back(twice.Version);
        scan->Findings.push_back(std::move(twice));
        continue;
      }

      const std::string file = entry.Tag + std::string(kScriptSuffix);
      const std::string path = host::Join(tree.Style(), planned, file);
      const bool nested = file.find('/') != std::string::npos ||
                          (tree.Style() == host::PathStyle::kWindows &&
                           file.find('\\') != std::string::npos);
      const TreeEntry* listed_entry = nested ? nullptr : find(file);
      if (!nested && (listed_entry == nullptr || listed_entry->Type == host::EntryType::kDirectory)) {
        scan->Findings.push_back(finding(check::FindingKind::kMissingScript, entry.Tag,
                                         "there is no file " + path + ", so the migrator stops"));
        continue;
      }
      std::string bytes;
      if (errors::Error err = tree.Read(path, &bytes)) {
        if (nested) {
          scan->Findings.push_back(finding(check::FindingKind::kMissingScript, entry.Tag,
                                           "there is no file " + path + ", so the migrator stops"));
          continue;
        }
        return errors::Error::Wrap("read migration " + path, std::move(err));
      }
      if (!nested) named.push_back(listed_entry->Name);
      migrations::PlanEntry plan;
      plan.Version = entry.Tag;
      plan.UpFile = path;
      plan.Checksum = tree.Sha256(bytes);
      scan->Entries.push_back(std::move(plan));
    }

    std::sort(named.begin(), named.end());
    for (const TreeEntry& entry : listed) {
      if (entry.Type == host::EntryType::kDirectory || !EndsWith(entry.Name, kScriptSuffix)) continue;
      if (std::binary_search(named.begin(), named.end(), std::string_view(entry.Name))) continue;
      check::Finding unlisted{check::FindingKind::kUnlisted, "", "", ""};
      unlisted.Name = text::ReplaceInvalidUtf8(entry.Name);
      unlisted.Detail = "no entry of " + journal_path + " names it";
      unlisted.Path = host::Join(tree.Style(), planned, entry.Name);
      scan->Findings.push_back(std::move(unlisted));
    }
    // Entries without their scripts, or scripts without entries, are no
    // migrations of the layout either.
    if (scan->Entries.empty()) return none();
    return errors::Error();
  }

  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool) const override {
    return host::Join(style, PlannedDir(dir, DefaultDir()),
                      std::string(version) + std::string(kScriptSuffix));
  }

 private:
  static std::string IdxText(const JournalEntry& entry, std::size_t position) {
    return entry.HasIdx ? std::to_string(entry.Idx) : "(position " + std::to_string(position) + ")";
  }
};

}  // namespace

errors::Error ParseDrizzleJournal(std::string_view journal, std::vector<JournalEntry>* entries) {
  entries->clear();
  std::vector<JournalEntry> parsed;
  const char* begin = journal.data();
  const char* end = begin + journal.size();
  // The plain reader first; then the library, untracked: it gives the
  // place of a syntax error itself, and only a journal of the wrong shape
  // is read again, tracked, to find its place.
  {
    JournalReader plain(&parsed, nullptr, nullptr);
    if (PlainJson(journal, &plain).Read() && !plain.failed()) {
      *entries = std::move(parsed);
      return errors::Error();
    }
    parsed.clear();
  }
  JournalReader reader(&parsed, nullptr, nullptr);
  bool ok = Json::sax_parse(begin, end, &reader, nlohmann::json::input_format_t::json,
                            /*strict=*/true);
  if (reader.failed() && !reader.syntax()) {
    parsed.clear();
    const char* position = begin;
    JournalReader tracked(&parsed, begin, &position);
    ok = Json::sax_parse(TrackedByte(begin, &position), TrackedByte(end, &position), &tracked,
                         nlohmann::json::input_format_t::json, /*strict=*/true);
    return errors::Error::New(LineAndColumn(journal, tracked.fault_at()) + ": " +
                              tracked.reason());
  }
  if (reader.failed()) {
    return errors::Error::New(LineAndColumn(journal, reader.fault_at()) + ": " + reader.reason());
  }
  if (!ok) return errors::Error::New(LineAndColumn(journal, journal.size()) + ": not JSON");
  *entries = std::move(parsed);
  return errors::Error();
}

const Layout& Drizzle() {
  static const DrizzleLayout layout;
  return layout;
}

}  // namespace layouts
