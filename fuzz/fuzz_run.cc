// migration_plan::Run, the whole command, on a decoded case: a command line, a
// directory tree in the fake file system, a clock value and a schedule of
// failures. Each case runs twice, with -format text and with -format json
// put in front of the decoded options (a -format among them still wins),
// and once more without output failures whenever a run had some.
//
// The runs must agree with each other and with a model of the tree:
// - the exit status is 0, 1 or 2; the text and JSON runs agree on it and
//   on their diagnostics, except where the JSON report could not be made
//   (a year outside 0..9999) or written;
// - the JSON document parses, is valid UTF-8, has its members in order,
//   counts its entries, and its rollback flags, down_file members,
//   rollback_ready and missing_rollbacks say the same thing;
// - the entries are the tree's forward scripts in the byte order of their
//   paths, each with the digest of its own bytes and its rollback script
//   exactly when the tree has one; planning fails exactly when the model
//   says, with the first failure in plan order;
// - the text report is the JSON document's content line for line (the
//   text's invalid UTF-8 read as U+FFFD, as the JSON writer writes it);
// - the gate's line lists missing_rollbacks;
// - a refused or short write of the text report changes nothing but what
//   reached standard output; one of the JSON report ends the run with
//   status 1 and its own diagnostic, before the gate;
// - help, a malformed command line and a failed plan leave standard
//   output empty and the clock unread;
// - the fake file system is the same after each run as before.
//
// The digest is the test double's stand-in for SHA-256, so this target
// needs no cryptographic library; the real digest has tests of its own.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/migration-plan/options.h"
#include "cmd/migration-plan/run.h"
#include "fuzz/fuzz_support.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/quote.h"
#include "internal/platform/text/trim.h"

namespace {

using Json = nlohmann::ordered_json;

// --- decoding -------------------------------------------------------------

// Hands out the input's bytes in order; zeros once they run out, so every
// input decodes to some case.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Bytes(std::size_t n) {
    std::string s;
    while (n-- > 0 && pos_ < size_) s.push_back(static_cast<char>(data_[pos_++]));
    return s;
  }
  std::uint64_t Word(std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t{Byte()} << (8 * i);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

template <typename T, std::size_t N>
const T& Pick(const T (&table)[N], std::uint8_t b) {
  return table[b % N];
}

// Directory texts: for -dir values and for where the tree is put.
constexpr std::string_view kDirs[] = {
    "migrations",
    "db",
    " db ",
    "db/",
    "./db",
    "",
    "a b",
    "\tdb\n",
    "C:\\m",
    "C:/m",
    "d\xff",
    "m/sub",
    "\xe2\x80\x83"
    "db",
    "..",
    "\\\\srv\\share\\m",
};

// The options' own spellings and values, and arguments that end the scan.
constexpr std::string_view kArgs[] = {
    "-dir",
    "--dir",
    "-dir=",
    "-format",
    "--format=",
    "-format=json",
    "-format=text",
    "-format=JSON",
    "-format=",
    "text",
    "json",
    "-require-rollback",
    "--require-rollback",
    "-require-rollback=false",
    "-require-rollback=true",
    "-require-rollback=1",
    "-require-rollback=x",
    "-h",
    "--help",
    "--",
    "-",
    "-x",
    "positional",
    "---dir",
};

// What file names are made of.
constexpr std::string_view kNameTokens[] = {
    "0001",
    "2",
    "10",
    "a",
    "_",
    "-",
    ".",
    ".up.sql",
    ".sql",
    ".down",
    ".down.sql",
    ".up",
    "/",
    "\\",
    " ",
    "\t",
    "\n",
    "\xff",
    "\xc3\xa9",
    "\xe2\x80\xa8",
    "<",
    "&",
    "\"",
    "..",
    "C:",
    "\xc3",
    "\xed\xa0\x80",
    "\xef\xbf\xbd",
    "UP",
    "%",
    "\r",
    "\xe2\x80\x83",
};

constexpr std::int64_t kYearZero = -62'167'219'200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t kYearTenK = 253'402'300'800;  // 10000-01-01T00:00:00Z
constexpr std::int64_t kSomeDay = 1'900'000'000;     // 2030-03-17
constexpr std::int64_t kSeconds[] = {
    kYearZero - 1, kYearZero, kYearTenK - 1, kYearTenK, INT64_MIN, INT64_MAX, -1, 0};
constexpr std::int32_t kNanos[] = {0, 1, 250'000'000, 999'999'999};

enum class Kind {
  kFile,         // a readable file (or a link to one)
  kDirectory,    // a directory: listed as one, exists, never read
  kLinkToDir,    // a link to a directory: not listed as one; reading it fails
  kDangling,     // a link to nothing: neither opens nor exists
  kUnreadable,   // exists, opening it is refused
  kReadFailure,  // opens, then a read fails after `after` bytes
};

struct Entry {
  std::string name;
  Kind kind = Kind::kFile;
  std::string contents;
  std::size_t after = 0;
};

// How one run's standard output or standard error misbehaves.
struct StreamFault {
  bool active = false;
  long fail_after_writes = -1;
  std::size_t max_per_write = 0;
  bool take_nothing = false;
  bool broken_pipe = false;
};

struct Case {
  host::PathStyle style = host::PathStyle::kPosix;
  std::string program;
  std::vector<std::string> options;  // the decoded command line, program left out
  bool tree_at_named_dir = true;     // else at tree_dir
  std::string tree_dir;
  host::Instant now;
  std::size_t read_chunk = 0;
  int listing_failure = 0;  // 0 none, 1 opening fails, 2 reading fails
  StreamFault text_out, json_out, err;
  std::vector<Entry> entries;
};

StreamFault DecodeFault(Reader& in) {
  StreamFault f;
  const std::uint8_t how = in.Byte();
  f.active = true;
  f.fail_after_writes = (how & 3) == 3 ? -1 : how & 3;
  f.take_nothing = (how & 4) != 0;
  f.broken_pipe = (how & 8) != 0;
  f.max_per_write = in.Byte() % 16;
  return f;
}

Case Decode(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Case c;
  const std::uint8_t flags = in.Byte();
  c.style = (flags & 1) ? host::PathStyle::kWindows : host::PathStyle::kPosix;
  c.tree_at_named_dir = (flags & 2) == 0;
  c.program = (flags & 0x0c) == 0 ? "migration-plan" : (flags & 0x0c) == 4 ? "" : "mp";
  c.tree_dir = std::string(Pick(kDirs, in.Byte()));

  switch (in.Byte() % 4) {
    case 0:
      c.now.seconds = kSomeDay + std::int64_t{in.Byte()} * 86'399;
      break;
    case 1:
      c.now.seconds = Pick(kSeconds, in.Byte());
      break;
    case 2:
      c.now.seconds = static_cast<std::int64_t>(in.Word(8));
      break;
    default:
      c.now.seconds = 0;
      break;
  }
  const std::uint8_t nanos = in.Byte();
  c.now.nanos =
      nanos < 0xf0 ? Pick(kNanos, nanos) : static_cast<std::int32_t>(in.Word(4) % 1'000'000'000);

  c.read_chunk = in.Byte() % 8;
  c.listing_failure = in.Byte() % 8;
  if (c.listing_failure > 2) c.listing_failure = 0;
  switch (in.Byte() % 8) {
    case 1:
      c.text_out = DecodeFault(in);
      break;
    case 2:
      c.json_out = DecodeFault(in);
      break;
    case 3:
      c.text_out = c.json_out = DecodeFault(in);
      break;
    case 4:
      c.err = DecodeFault(in);
      break;
    default:
      break;
  }

  const std::size_t argc = in.Byte() % 9;
  for (std::size_t i = 0; i < argc; ++i) {
    const std::uint8_t pick = in.Byte();
    constexpr std::size_t kArgCount = std::size(kArgs), kDirCount = std::size(kDirs);
    if (pick < kArgCount) {
      c.options.emplace_back(kArgs[pick]);
    } else if (pick < kArgCount + kDirCount) {
      c.options.emplace_back(kDirs[pick - kArgCount]);
    } else if (pick < kArgCount + 2 * kDirCount) {
      c.options.push_back("-dir=" + std::string(kDirs[pick - kArgCount - kDirCount]));
    } else {
      c.options.push_back(in.Bytes(in.Byte() % 16));
    }
  }

  const std::size_t count = in.Byte() % 13;
  for (std::size_t i = 0; i < count; ++i) {
    Entry e;
    const std::uint8_t kind = in.Byte();
    e.kind = kind < 0x80 ? Kind::kFile : static_cast<Kind>(1 + (kind - 0x80) % 5);
    const std::size_t tokens = in.Byte() % 7;
    for (std::size_t t = 0; t < tokens; ++t) {
      const std::uint8_t token = in.Byte();
      if (token < 0xe0) {
        e.name.append(Pick(kNameTokens, token));
      } else {
        e.name.push_back(static_cast<char>(in.Byte()));
      }
    }
    e.contents = in.Bytes(in.Byte() % 9);
    if (e.kind == Kind::kReadFailure) e.after = in.Byte() % (e.contents.size() + 2);
    c.entries.push_back(std::move(e));
  }
  return c;
}

// --- the tree and its model -------------------------------------------------

// What the tree should make of a planning run, worked out from the decoded
// entries alone.
struct Model {
  std::string listed;                      // the directory the tree is listed at
  std::map<std::string, Entry> by_path;    // what each joined path holds, the last entry winning
  std::set<std::string> existing;          // paths a status query finds
  std::vector<std::string> forward_paths;  // in plan order, repeats kept
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

errors::Error HostError(std::string_view op, const std::string& path, std::string_view what) {
  return errors::Error::Host(op, path, what, 5);
}

// Whether a host with the rules of style could list name: a listing never
// holds "", "." or "..", nor a name with a separator or a NUL in it.
bool Listable(host::PathStyle style, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  return style != host::PathStyle::kWindows || name.find('\\') == std::string_view::npos;
}

// The file system of c, and its model, for the normalised directory dir.
// Entries no listing could hold are left out of both.
Model BuildTree(const Case& c, const std::string& dir, fakes::FakeFileSystem& fs) {
  Model m;
  m.listed = c.tree_at_named_dir ? dir : c.tree_dir;
  std::vector<Entry> entries;
  for (const Entry& e : c.entries) {
    if (Listable(c.style, e.name)) entries.push_back(e);
  }
  std::vector<fakes::DirEntry> listing;
  for (const Entry& e : entries) {
    // A link is listed as one, whatever it leads to.
    const bool link = e.kind == Kind::kLinkToDir || e.kind == Kind::kDangling;
    listing.push_back({e.name, e.kind == Kind::kDirectory,
                       link ? host::EntryType::kOther : host::EntryType::kRegular});
    const std::string path = host::Join(c.style, m.listed, e.name);
    m.by_path[path] = e;
  }
  fs.AddListing(m.listed, listing);
  m.existing.insert(m.listed);
  if (c.listing_failure == 1)
    fs.FailListing(m.listed, HostError("open", m.listed, "input/output error"));
  if (c.listing_failure == 2)
    fs.FailListing(m.listed, HostError("read", m.listed, "input/output error"));
  fs.SetReadChunk(c.read_chunk);

  for (const auto& [path, e] : m.by_path) {
    switch (e.kind) {
      case Kind::kFile:
        fs.AddFile(path, e.contents);
        break;
      case Kind::kDirectory:
        fs.AddExisting(path);
        break;
      case Kind::kLinkToDir:
        fs.AddFile(path, "");
        fs.FailRead(path, HostError("read", path, "is a directory"));
        break;
      case Kind::kDangling:
        break;
      case Kind::kUnreadable:
        fs.AddFile(path, e.contents);
        fs.FailOpen(path, HostError("open", path, "permission denied"));
        break;
      case Kind::kReadFailure:
        fs.AddFile(path, e.contents);
        fs.FailRead(path, HostError("read", path, "input/output error"), e.after);
        break;
    }
    if (e.kind != Kind::kDangling) m.existing.insert(path);
  }
  for (const Entry& e : entries) {
    if (e.kind != Kind::kDirectory && EndsWith(e.name, ".up.sql"))
      m.forward_paths.push_back(host::Join(c.style, m.listed, e.name));
  }
  std::sort(m.forward_paths.begin(), m.forward_paths.end(),
            [](const std::string& a, const std::string& b) {
              return std::lexicographical_compare(
                  a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                  });
            });
  return m;
}

// The error reading path gives, or none.
std::string ReadFailure(const Model& m, const std::string& path) {
  auto it = m.by_path.find(path);
  if (it == m.by_path.end()) return "open " + path + ": no such file or directory";
  const Entry& e = it->second;
  switch (e.kind) {
    case Kind::kFile:
      return "";
    case Kind::kLinkToDir:
      return "read " + path + ": is a directory";
    case Kind::kDirectory:  // another entry's name, joined, gave the same path
    case Kind::kDangling:
      return "open " + path + ": no such file or directory";
    case Kind::kUnreadable:
      return "open " + path + ": permission denied";
    case Kind::kReadFailure:
      return e.after <= e.contents.size() ? "read " + path + ": input/output error" : "";
  }
  return "";
}

std::string Digest(const std::string& contents) {
  std::unique_ptr<host::Sha256> sha = fakes::NewFakeSha256();
  sha->Update(contents.data(), contents.size());
  return host::HexDigest(sha->Finish());
}

// --- running ----------------------------------------------------------------

struct Outcome {
  int status = -1;
  std::string out, err;
  int clock_reads = 0;
  bool listed = false;
  std::string fault_message;  // what a failing write of standard output says
};

void Apply(const StreamFault& f, bool is_out, fakes::FakeStream& s, std::string* message) {
  if (!f.active) return;
  s.fail_after_writes = f.fail_after_writes;
  s.max_per_write = f.max_per_write;
  s.take_nothing = f.take_nothing;
  const std::string name = is_out ? "/dev/stdout" : "/dev/stderr";
  s.failure = errors::Error::New("write " + name + ": " +
                                 (f.broken_pipe ? "broken pipe" : "no space left on device"));
  if (message != nullptr) {
    *message = f.fail_after_writes < 0 ? "short write" : s.failure.message();
    // Writes that fail only after some succeed: the first failure is
    // whichever comes first, a take of nothing or the refusal.
    if (f.fail_after_writes > 0 && f.take_nothing) *message = "short write";
  }
}

Outcome RunOnce(const Case& c, const std::string& dir, std::string_view format,
                const StreamFault& out_fault, const StreamFault& err_fault) {
  fakes::FakeHost fake(c.style, c.now, &fakes::NewFakeSha256);
  BuildTree(c, dir, fake.fs);
  const std::string before = fake.fs.Snapshot();

  std::vector<std::string> args{c.program, "-format", std::string(format)};
  args.insert(args.end(), c.options.begin(), c.options.end());
  Outcome o;
  Apply(out_fault, true, fake.out, &o.fault_message);
  Apply(err_fault, false, fake.err, nullptr);
  o.status = migration_plan::Run(args, fake.host);
  o.out = fake.out.text;
  o.err = fake.err.text;
  o.clock_reads = fake.clock.reads();
  o.listed = !fake.fs.listed().empty();
  FUZZ_CHECK(fake.fs.Snapshot() == before, "the run changed the file system");
  return o;
}

// --- checking ---------------------------------------------------------------

// s as a JSON reader gets it back from the writer: U+FFFD for every byte
// that starts no valid UTF-8 sequence.
std::string Replaced(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    char32_t cp;
    std::size_t n = fuzz::ReferenceDecode(s, &cp);
    if (n == 0) {
      fuzz::AppendUtf8(0xFFFD, &out);
      n = 1;
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

const std::string* Str(const Json& v) {
  return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

// Checks the document on its own and against the model, and returns the
// text report and the gate's line it implies, and whether every rollback
// script is there.
bool CheckDocument(const std::string& text, const Case& c, const Model& m,
                   const std::string& normalised, std::string* text_report,
                   std::string* gate_line) {
  FUZZ_CHECK(fuzz::IsValidUtf8(text), text);
  FUZZ_CHECK(!text.empty() && text.back() == '\n', text);
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(!doc.is_discarded() && doc.is_object(), text);

  std::vector<std::string> keys;
  for (const auto& item : doc.items()) keys.push_back(item.key());
  const bool has_missing = doc.contains("missing_rollbacks");
  std::vector<std::string> want{"generated_at", "migrations_dir", "migration_count",
                                "rollback_ready"};
  if (has_missing) want.emplace_back("missing_rollbacks");
  want.emplace_back("migration_sequence");
  FUZZ_CHECK(keys == want, text);

  const std::string* dir = Str(doc["migrations_dir"]);
  FUZZ_CHECK(Str(doc["generated_at"]) != nullptr && dir != nullptr, text);
  const Json& count = doc["migration_count"];
  const Json& ready = doc["rollback_ready"];
  const Json& sequence = doc["migration_sequence"];
  FUZZ_CHECK(count.is_number_unsigned() && ready.is_boolean() && sequence.is_array(), text);
  FUZZ_CHECK(count.get<std::uint64_t>() == sequence.size(), text);
  FUZZ_CHECK(sequence.size() == m.forward_paths.size(), text);

  *text_report = "Migration directory: " + *dir +
                 "\nMigration count: " + std::to_string(sequence.size()) +
                 "\nRollback ready: " + (ready.get<bool>() ? "true" : "false") + "\n";
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const Json& e = sequence[i];
    FUZZ_CHECK(e.is_object(), text);
    std::vector<std::string> entry_keys;
    for (const auto& item : e.items()) entry_keys.push_back(item.key());
    const Json& available = e["rollback_available"];
    FUZZ_CHECK(available.is_boolean(), text);
    const bool has_down = available.get<bool>();
    std::vector<std::string> entry_want{"version", "up_file"};
    if (has_down) entry_want.emplace_back("down_file");
    entry_want.emplace_back("checksum");
    entry_want.emplace_back("rollback_available");
    FUZZ_CHECK(entry_keys == entry_want, text);
    const std::string* version = Str(e["version"]);
    const std::string* up = Str(e["up_file"]);
    const std::string* checksum = Str(e["checksum"]);
    FUZZ_CHECK(version != nullptr && up != nullptr && checksum != nullptr, text);

    // The model: the i-th forward path, its own bytes, its own rollback.
    const std::string& path = m.forward_paths[i];
    FUZZ_CHECK(*up == Replaced(path), *up + '\0' + path);
    FUZZ_CHECK(*checksum == Digest(m.by_path.at(path).contents), *checksum);
    // The version is the listed name's, whatever the path's last element
    // reads as (a directory like "\\server" makes the joined path a share).
    std::string model_version = m.by_path.at(path).name;
    model_version.resize(model_version.size() - 7);  // ".up.sql"
    FUZZ_CHECK(*version == Replaced(model_version), *version);
    const std::string down = host::Join(c.style, normalised, model_version + ".down.sql");
    FUZZ_CHECK(has_down == (m.existing.count(down) != 0), down);

    text_report->append("- " + *version + " checksum=" + *checksum + " up=" + *up + " rollback=");
    if (has_down) {
      const std::string* down_file = Str(e["down_file"]);
      FUZZ_CHECK(down_file != nullptr && *down_file == Replaced(down), text);
      text_report->append(*down_file);
    } else {
      text_report->append("missing");
      missing.push_back(*version);
    }
    text_report->push_back('\n');
  }

  FUZZ_CHECK(ready.get<bool>() == missing.empty(), text);
  FUZZ_CHECK(has_missing == !missing.empty(), text);
  std::string listed = "missing rollback files for: [";
  if (has_missing) {
    const Json& list = doc["missing_rollbacks"];
    FUZZ_CHECK(list.is_array() && list.size() == missing.size(), text);
    for (std::size_t i = 0; i < list.size(); ++i) {
      FUZZ_CHECK(Str(list[i]) != nullptr && *Str(list[i]) == missing[i], text);
      if (i > 0) listed.push_back(' ');
      listed.append(missing[i]);
    }
  }
  *gate_line = listed + "]\n";
  return missing.empty();
}

// A run with output failures against the same run without them.
void CheckAgainstClean(const Outcome& faulty, const Outcome& clean, bool json) {
  FUZZ_CHECK(StartsWith(clean.out, faulty.out), faulty.out);
  if (json && faulty.out.size() < clean.out.size()) {
    // The document did not get through: status 1, the write's own error,
    // and no gate.
    FUZZ_CHECK(faulty.status == 1, faulty.err);
    FUZZ_CHECK(StartsWith("encode migration plan: " + faulty.fault_message + "\n", faulty.err),
               faulty.err);
    return;
  }
  FUZZ_CHECK(faulty.status == clean.status, faulty.err);
  FUZZ_CHECK(StartsWith(clean.err, faulty.err), faulty.err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Case c = Decode(data, size);
  const migration_plan::ParseResult parsed = migration_plan::ParseOptions(c.options);
  const std::string normalised = [&] {
    std::string d(text::TrimWhiteSpace(parsed.options.dir));
    return d.empty() ? std::string("migrations") : d;
  }();

  const StreamFault none;
  const Outcome text = RunOnce(c, normalised, "text", c.text_out, c.err);
  const Outcome json = RunOnce(c, normalised, "json", c.json_out, c.err);
  const Outcome text_clean =
      c.text_out.active || c.err.active ? RunOnce(c, normalised, "text", none, none) : text;
  const Outcome json_clean =
      c.json_out.active || c.err.active ? RunOnce(c, normalised, "json", none, none) : json;
  // A -format among the decoded options overrides the one put in front.
  auto effective = [&](std::string_view forced) {
    std::vector<std::string> args{"-format", std::string(forced)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    return migration_plan::ParseOptions(args).options.format;
  };
  const std::string formats[] = {effective("text"), effective("json")};
  CheckAgainstClean(text, text_clean, formats[0] == "json");
  CheckAgainstClean(json, json_clean, formats[1] == "json");

  for (const Outcome* o : {&text, &json, &text_clean, &json_clean}) {
    FUZZ_CHECK(o->status >= 0 && o->status <= 2, o->err);
  }

  // Help and malformed command lines end before anything is planned.
  if (parsed.status != cli::ParseStatus::kOk) {
    const int want = parsed.status == cli::ParseStatus::kHelp ? 0 : 2;
    for (const Outcome* o : {&text_clean, &json_clean}) {
      FUZZ_CHECK(o->status == want && o->out.empty() && !o->listed && o->clock_reads == 0, o->err);
      // With no program name the usage names the executable's path.
      const std::string program = c.program.empty() ? "C:\\tools\\migration-plan.exe" : c.program;
      FUZZ_CHECK(o->err.find("Usage of " + program + ":\n") != std::string::npos, o->err);
    }
    FUZZ_CHECK(text_clean.err == json_clean.err, json_clean.err);
    return 0;
  }

  const Model model = [&] {
    fakes::FakeFileSystem scratch;
    return BuildTree(c, normalised, scratch);
  }();

  // Planning fails exactly when the model says, with the same words, in
  // both runs.
  std::string plan_error;
  if (model.listed != normalised) {
    plan_error = "read migrations directory " + normalised + ": open " + normalised +
                 ": no such file or directory";
  } else if (c.listing_failure != 0) {
    plan_error = "read migrations directory " + normalised + ": " +
                 (c.listing_failure == 1 ? "open " : "read ") + normalised + ": input/output error";
  } else if (model.forward_paths.empty()) {
    plan_error = "no .up.sql migrations found in " + normalised;
  } else {
    for (const std::string& path : model.forward_paths) {
      const std::string failure = ReadFailure(model, path);
      if (failure.empty()) continue;
      plan_error = "read migration " + path + ": " + failure;
      break;
    }
  }
  if (!plan_error.empty()) {
    for (const Outcome* o : {&text_clean, &json_clean}) {
      FUZZ_CHECK(o->status == 1 && o->out.empty() && o->clock_reads == 0, o->err);
      FUZZ_CHECK(o->err == "migration plan error: " + plan_error + "\n", o->err);
    }
    return 0;
  }
  for (const Outcome* o : {&text_clean, &json_clean}) {
    FUZZ_CHECK(o->clock_reads == 1, o->err);
  }

  const Outcome* as_text = nullptr;
  const Outcome* as_json = nullptr;
  const Outcome* runs[] = {&text_clean, &json_clean};
  for (int i = 0; i < 2; ++i) {
    if (formats[i] == "text") {
      as_text = runs[i];
    } else if (formats[i] == "json") {
      as_json = runs[i];
    } else {
      FUZZ_CHECK(runs[i]->status == 1 && runs[i]->out.empty() &&
                     runs[i]->err == "unsupported format " + text::Quote(formats[i]) + "\n",
                 runs[i]->err);
    }
  }
  if (formats[0] == formats[1]) {
    FUZZ_CHECK(text_clean.status == json_clean.status && text_clean.out == json_clean.out &&
                   text_clean.err == json_clean.err,
               text_clean.err + '\0' + json_clean.err);
  }
  if (as_json == nullptr) return 0;

  const bool year_in_range = c.now.seconds >= kYearZero && c.now.seconds < kYearTenK;
  if (!year_in_range) {
    FUZZ_CHECK(as_json->status == 1 && as_json->out.empty(), as_json->err);
    FUZZ_CHECK(StartsWith(as_json->err, "encode migration plan: ") &&
                   as_json->err.find("year outside of range [0,9999]\n") != std::string::npos,
               as_json->err);
    return 0;
  }

  std::string text_report, gate_line;
  const bool ready = CheckDocument(as_json->out, c, model, normalised, &text_report, &gate_line);
  const bool gate_fails = parsed.options.require_rollback && !ready;
  for (const Outcome* o : {as_text, as_json}) {
    if (o == nullptr) continue;
    FUZZ_CHECK(o->status == (gate_fails ? 2 : 0), o->err);
    FUZZ_CHECK(gate_fails ? Replaced(o->err) == gate_line : o->err.empty(), o->err);
  }
  if (as_text != nullptr) {
    FUZZ_CHECK(Replaced(as_text->out) == text_report, as_text->out + '\0' + text_report);
  }
  return 0;
}
