// The atlas layout, Atlas's versioned migrations: the *.sql files at the
// top of one directory, run in the byte order of their names, and
// atlas.sum beside them, which Atlas checks before it runs anything: a
// script edited or added without hashing the directory again, a line whose
// script is gone, or a sum file that does not add up makes it refuse the
// whole directory. No rollbacks.
#include "internal/layouts/atlas.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"
#include "internal/platform/text/utf8.h"

namespace layouts {

namespace {

constexpr std::string_view kScriptSuffix = ".sql";
constexpr std::string_view kUpSuffix = ".up.sql";
constexpr std::string_view kDownSuffix = ".down.sql";
constexpr std::string_view kSumName = "atlas.sum";
// Precedes every hash in atlas.sum, the header's included.
constexpr std::string_view kHashPrefix = "h1:";
// The longest line Atlas's line scanner takes (bufio.MaxScanTokenSize).
constexpr std::size_t kMaxLine = 64 * 1024;

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Standard base64 with "=" padding.
std::string Base64(const host::Sha256Digest& digest) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(44);
  for (std::size_t i = 0; i < digest.size(); i += 3) {
    const std::size_t left = digest.size() - i;
    // Packs up to three bytes into 24 bits, highest first, with absent bytes as zero.
    const std::uint32_t n = (std::uint32_t{digest[i]} << 16) |
                            (left > 1 ? std::uint32_t{digest[i + 1]} << 8 : 0) |
                            (left > 2 ? std::uint32_t{digest[i + 2]} : 0);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(left > 1 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(left > 2 ? kAlphabet[n & 63] : '=');
  }
  return out;
}

// White space as Go's unicode.IsSpace has it.
bool IsGoSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range U+2000 to U+200A.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// s without leading and trailing white space, as Go's strings.TrimSpace.
std::string_view TrimGoSpace(std::string_view s) {
  char32_t c = 0;
  while (!s.empty()) {
    // A result of 0 from the decoder stops the trim and leaves those bytes in place.
    const std::size_t n = text::DecodeUtf8(s, &c);
    if (n == 0 || !IsGoSpace(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    const std::size_t n = text::DecodeLastUtf8(s, &c);
    if (n == 0 || !IsGoSpace(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

// The ASCII bytes of a regular-expression word: digits, letters and underscore.
bool IsWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Drops only a final .sql, so the golang-migrate name 1.up.sql gives 1.up.
std::string Stem(std::string_view name) {
  return std::string(EndsWith(name, kScriptSuffix) ? name.substr(0, name.size() - 4) : name);
}

}  // namespace

// *sum is cleared first and assigned only once every line has parsed, so a failure leaves it
// empty.
errors::Error ParseAtlasSum(std::string_view text, AtlasSum* sum) {
  *sum = AtlasSum();
  AtlasSum parsed;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Removes the line and its "\n". Since the loop ends on empty text, a final "\n" adds no blank
    // line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // Checked before any "\r" is removed, so a line of exactly 65536 bytes, or one that long
    // counting its "\r", is refused.
    if (line.size() >= kMaxLine) {
      return errors::Error::New(std::to_string(number) + ": longer than the " +
                                std::to_string(kMaxLine) + " bytes Atlas reads of a line");
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The first line is the header. Its h1: is dropped when present, and the rest is kept as is,
    // so a wrong header shows up later as a mismatch rather than a parse error.
    if (number == 1) {
      if (line.starts_with(kHashPrefix)) line.remove_prefix(kHashPrefix.size());
      parsed.Header = std::string(line);
      continue;
    }
    // The name is everything before the first h1:, trimmed. The hash is everything after it,
    // untrimmed. For "1.sql h1:abc=", Name is 1.sql and Hash is abc=.
    const std::size_t split = line.find(kHashPrefix);
    if (split == std::string_view::npos) {
      return errors::Error::New(std::to_string(number) + ": " +
                                (line.empty() ? "a blank line" : "no h1: hash in the line") +
                                ", which Atlas refuses as a format error");
    }
    AtlasSumLine entry;
    entry.Name = std::string(TrimGoSpace(line.substr(0, split)));
    entry.Hash = std::string(line.substr(split + kHashPrefix.size()));
    // Line numbers start at 1 with the header, so the first script line is 2.
    entry.Line = number;
    parsed.Lines.push_back(std::move(entry));
  }
  *sum = std::move(parsed);
  return errors::Error();
}

std::string AtlasSumHeader(const std::vector<AtlasSumLine>& lines, host::Sha256& digest) {
  // The leading Finish, whose result is dropped, starts the digest over. The header is then the
  // digest of each line's name followed by its hash, in the order given.
  digest.Finish();
  for (const AtlasSumLine& line : lines) {
    digest.Update(line.Name.data(), line.Name.size());
    digest.Update(line.Hash.data(), line.Hash.size());
  }
  return Base64(digest.Finish());
}

bool AtlasSumIgnored(std::string_view contents) {
  // The pattern ^([ -~]*)atlas:(\w+)(?: +(.+))* against the whole file:
  // its greedy prefix of printable ASCII picks the last "atlas:WORD" of the
  // first line, and the argument is the rest of that line after the
  // spaces that follow the word (a line end "\r" included).
  std::size_t printable = 0;
  // The printable-ASCII run at the start of the file ends at the first "\n", "\r" or other byte,
  // so only the first line is searched.
  while (printable < contents.size() && contents[printable] >= ' ' && contents[printable] <= '~') {
    ++printable;
  }
  constexpr std::string_view kMarker = "atlas:";
  const std::string_view run = contents.substr(0, printable);
  std::size_t at = run.rfind(kMarker);
  // Steps back over markers that no word byte follows. In "x atlas:sum atlas:", the final marker
  // is passed over and atlas:sum is picked.
  while (at != std::string_view::npos &&
         !(at + kMarker.size() < run.size() && IsWordByte(run[at + kMarker.size()]))) {
    // Stops at offset 0, because at - 1 would wrap around.
    at = at == 0 ? std::string_view::npos : run.rfind(kMarker, at - 1);
  }
  if (at == std::string_view::npos) return false;
  std::size_t word_end = at + kMarker.size();
  while (word_end < run.size() && IsWordByte(run[word_end])) ++word_end;
  // The word must be exactly sum, so atlas:summary does not count.
  if (run.substr(at + kMarker.size(), word_end - at - kMarker.size()) != "sum") return false;
  std::size_t arg = word_end;
  while (arg < contents.size() && contents[arg] == ' ') ++arg;
  if (arg == word_end) return false;
  std::string_view rest = contents.substr(arg);
  rest = rest.substr(0, rest.find('\n'));
  // "-- atlas:sum ignore\n" is ignored. With "\r\n" the argument keeps its "\r" and no longer
  // equals ignore.
  return rest == "ignore";
}

AtlasSumWriter::AtlasSumWriter(std::unique_ptr<host::Sha256> digest, std::size_t files)
    : digest_(std::move(digest)) {
  // Starts the running digest from nothing. One line at most per listed entry is reserved.
  digest_->Finish();
  lines_.reserve(files);
}

// One digest runs over all files in call order. Each name is fed, and then the contents unless the
// file is ignored. The line's hash is the digest so far, taken with Sum so that feeding can go on,
// so each hash depends on every earlier file. An ignored file still feeds its name but gets no
// line, and Add returns false.
bool AtlasSumWriter::Add(std::string_view name, std::string_view contents) {
  digest_->Update(name.data(), name.size());
  if (AtlasSumIgnored(contents)) return false;
  digest_->Update(contents.data(), contents.size());
  // Line is 0, because computed lines come from no file line.
  lines_.push_back({std::string(name), Base64(digest_->Sum()), 0});
  return true;
}

std::string AtlasSumText(const std::vector<AtlasSumLine>& lines, host::Sha256& digest) {
  // Writes "h1:HEADER", then "NAME h1:HASH" for each line, each ending in "\n": the form
  // ParseAtlasSum reads back.
  std::string text = std::string(kHashPrefix) + AtlasSumHeader(lines, digest) + "\n";
  for (const AtlasSumLine& line : lines) {
    text.append(line.Name).append(" ").append(kHashPrefix).append(line.Hash).append("\n");
  }
  return text;
}

namespace {

class AtlasLayout final : public Layout {
 public:
  std::string_view Name() const override { return "atlas"; }
  std::string_view DefaultDir() const override { return "migrations"; }
  bool HasRollbacks() const override { return false; }
  // Atlas runs the files in the byte order of their names.
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = std::string(version) + std::string(kScriptSuffix);
    return key;
  }
  bool Numbered() const override { return false; }

  // Clears *scan on failure, so no partial entries or findings get out.
  errors::Error Read(Tree& tree, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    errors::Error err = ReadInto(tree, dir, scan);
    if (err) *scan = Scan();
    return err;
  }

  errors::Error ReadInto(Tree& tree, std::string_view dir, Scan* scan) const {
    const std::string planned = PlannedDir(dir, DefaultDir());
    std::vector<TreeEntry> listed;
    if (errors::Error err = ListDirectory(tree, planned, &listed)) return err;
    const std::string sum_path = host::Join(tree.Style(), planned, kSumName);
    bool has_sum = false;
    bool has_down = false;
    for (const TreeEntry& entry : listed) {
      // Directories count neither as the sum file nor as a rollback script.
      if (entry.Type == host::EntryType::kDirectory) continue;
      if (entry.Name == kSumName) has_sum = true;
      if (EndsWith(entry.Name, kDownSuffix)) has_down = true;
    }
    AtlasSum sum;
    if (has_sum) {
      std::string text;
      if (errors::Error err = tree.Read(sum_path, &text)) {
        return errors::Error::Wrap("read sum file " + sum_path, std::move(err));
      }
      if (errors::Error err = ParseAtlasSum(text, &sum)) {
        // The parse message follows the colon directly, giving for example "invalid sum file
        // migrations/atlas.sum:3: a blank line, ...".
        return errors::Error::New("invalid sum file " + sum_path + ":" + err.message());
      }
    }
    // Atlas reads a directory of golang-migrate's VERSION.up.sql and
    // VERSION.down.sql (format=golang-migrate, set in atlas.hcl or the
    // directory's URL) by its up scripts alone. The check cannot see that
    // setting; a directory with rollback scripts whose sum lists up scripts
    // only is taken to be one.
    const bool golang_migrate =
        has_down && !sum.Lines.empty() &&
        std::all_of(sum.Lines.begin(), sum.Lines.end(),
                    [](const AtlasSumLine& line) { return EndsWith(line.Name, kUpSuffix); });
    // Decides which files are hashed. In golang-migrate mode, .down.sql files are left out.
    // Otherwise every .sql file counts, .up.sql and .down.sql alike.
    const std::string_view suffix = golang_migrate ? kUpSuffix : kScriptSuffix;

    // The files Atlas hashes: every name with the suffix, in byte order.
    struct File {
      std::string_view name;
      std::string path;
      bool ignored = false;
      // The index is taken before Add appends, so it points at the line Add makes. It is unused
      // when the file is ignored.
      std::size_t line = 0;  // into the writer's lines, when not ignored
    };
    std::vector<File> files;
    files.reserve(listed.size());
    scan->Entries.reserve(listed.size());
    AtlasSumWriter writer(tree.NewSha256(), listed.size());
    for (const TreeEntry& entry : listed) {
      if (!EndsWith(entry.Name, suffix)) continue;
      const std::string path = host::Join(tree.Style(), planned, entry.Name);
      // A directory with the suffix gets a malformed finding and is neither hashed nor planned.
      if (entry.Type == host::EntryType::kDirectory) {
        check::Finding malformed{check::FindingKind::kMalformed, "", "", ""};
        malformed.Name = text::ReplaceInvalidUtf8(entry.Name);
        malformed.Detail = "a directory named like a script, which Atlas fails to read";
        malformed.Path = path;
        scan->Findings.push_back(std::move(malformed));
        continue;
      }
      std::string bytes;
      if (errors::Error err = tree.Read(path, &bytes)) {
        return errors::Error::Wrap("read migration " + path, std::move(err));
      }
      File file{entry.Name, path};
      // Recorded before Add, which appends the line this index names.
      file.line = writer.lines().size();
      file.ignored = !writer.Add(entry.Name, bytes);
      files.push_back(std::move(file));
      migrations::PlanEntry plan;
      // The version is the name without .sql, so Key and PathOf rebuild the file name from it.
      plan.Version = Stem(entry.Name);
      plan.UpFile = path;
      plan.Checksum = tree.Sha256(bytes);
      scan->Entries.push_back(std::move(plan));
    }
    // Without atlas.sum there is nothing to compare. It is an error when no file was hashed, and
    // otherwise a single sum-missing finding about the directory.
    if (!has_sum) {
      if (files.empty()) return errors::Error::New("no atlas migrations found in " + planned);
      check::Finding missing{check::FindingKind::kSumMissing, "", "", ""};
      missing.Name = text::ReplaceInvalidUtf8(planned);
      missing.Detail = "Atlas refuses scripts without atlas.sum: run atlas migrate hash to write it";
      missing.Path = planned;
      scan->Findings.push_back(std::move(missing));
      return errors::Error();
    }
    // With a sum but no script, an error is returned as well, even when a misnamed directory
    // produced a finding; Read then discards that finding.
    if (scan->Entries.empty()) {
      return errors::Error::New("no atlas migrations found in " + planned);
    }
    // A separate hasher for the header check, so the writer's running digest plays no part.
    std::unique_ptr<host::Sha256> digest = tree.NewSha256();
    Compare(planned, sum_path, files, writer.lines(), sum, *digest, &scan->Findings);
    return errors::Error();
  }

  // The last argument is not used. A golang-migrate version such as 1.up gives back 1.up.sql.
  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool) const override {
    return host::Join(style, PlannedDir(dir, DefaultDir()),
                      std::string(version) + std::string(kScriptSuffix));
  }

 private:
  template <typename File>
  static void Compare(const std::string& planned,
                      const std::string& sum_path, const std::vector<File>& files,
                      const std::vector<AtlasSumLine>& computed, const AtlasSum& sum,
                      host::Sha256& digest, std::vector<check::Finding>* findings) {
    // The count before this call, used at the end to tell whether anything was found here.
    const std::size_t before = findings->size();
    const auto entry_finding = [](check::FindingKind kind, std::string_view name,
                                  std::string path, std::string detail) {
      check::Finding found{kind, "", "", ""};
      found.Name = text::ReplaceInvalidUtf8(name);
      found.Detail = std::move(detail);
      found.Path = std::move(path);
      return found;
    };
    const auto line_text = [](std::size_t line) { return "line " + std::to_string(line); };

    if (sum.Header != AtlasSumHeader(sum.Lines, digest)) {
      findings->push_back(entry_finding(check::FindingKind::kSumMismatch, kSumName, sum_path,
                                        "its first line is not the sum of the lines below it"));
    }

    // The recorded lines by name, the first of a name given twice.
    std::vector<const AtlasSumLine*> recorded;
    recorded.reserve(sum.Lines.size());
    for (const AtlasSumLine& line : sum.Lines) recorded.push_back(&line);
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const AtlasSumLine* a, const AtlasSumLine* b) { return a->Name < b->Name; });
    // After the stable sort, unique keeps the first line of any name given twice. Only the final
    // check can notice the duplicate.
    recorded.erase(std::unique(recorded.begin(), recorded.end(),
                               [](const AtlasSumLine* a, const AtlasSumLine* b) {
                                 return a->Name == b->Name;
                               }),
                   recorded.end());

    // Files and lines in name order, the order of the running digest. Once
    // a file or a line is out of step, every later line differs too, so
    // only the first difference of hash is a script of its own.
    bool disturbed = false;
    std::size_t i = 0;
    std::size_t j = 0;
    // A merge of two name-sorted lists. A name on one side only is unlisted or a missing script,
    // and a name on both sides compares hashes.
    while (i < files.size() || j < recorded.size()) {
      const bool file_first =
          j == recorded.size() || (i < files.size() && files[i].name < recorded[j]->Name);
      const bool line_first =
          i == files.size() || (j < recorded.size() && recorded[j]->Name < files[i].name);
      if (file_first) {
        const File& file = files[i++];
        // An ignored file with no line is as Atlas wants it, so there is no finding.
        if (file.ignored) continue;
        findings->push_back(entry_finding(check::FindingKind::kUnlisted, file.name, file.path,
                                          "atlas.sum has no line for it: hash the directory "
                                          "again with atlas migrate hash"));
        // Once one file is missing from the sum, every later running hash differs, so later
        // mismatches are not reported.
        disturbed = true;
        continue;
      }
      if (line_first) {
        const AtlasSumLine& line = *recorded[j++];
        check::Finding missing{check::FindingKind::kMissingScript,
                               text::ReplaceInvalidUtf8(Stem(line.Name)), "", ""};
        missing.Detail = line_text(line.Line) + " of atlas.sum names " + line.Name +
                         ", which is not in " + planned;
        missing.Path = sum_path;
        findings->push_back(std::move(missing));
        disturbed = true;
        continue;
      }
      const File& file = files[i++];
      const AtlasSumLine& line = *recorded[j++];
      if (file.ignored) {
        findings->push_back(entry_finding(
            check::FindingKind::kSumMismatch, file.name, file.path,
            "atlas.sum has " + line_text(line.Line) +
                " for it, but its first line tells Atlas to leave it out of the sum"));
        disturbed = true;
        continue;
      }
      // Compares the computed line for this file with the recorded one. If 2.sql is edited among
      // 1.sql, 2.sql and 3.sql, both 2.sql and 3.sql differ, but only 2.sql is reported.
      if (computed[file.line].Hash == line.Hash || disturbed) continue;
      findings->push_back(entry_finding(
          check::FindingKind::kSumMismatch, file.name, file.path,
          "its " + line_text(line.Line) + " in atlas.sum was hashed from other contents, so it "
          "was edited after it was hashed"));
      disturbed = true;
    }

    // Every line right on its own, yet not the lines Atlas makes: the
    // lines are out of order or one is given twice.
    if (findings->size() == before) {
      // Compared with sum.Lines as written, duplicates and order included, not with the
      // deduplicated lines.
      const bool same = computed.size() == sum.Lines.size() &&
                        std::equal(computed.begin(), computed.end(), sum.Lines.begin(),
                                   [](const AtlasSumLine& a, const AtlasSumLine& b) {
                                     return a.Name == b.Name && a.Hash == b.Hash;
                                   });
      if (!same) {
        findings->push_back(entry_finding(check::FindingKind::kSumMismatch, kSumName, sum_path,
                                          "its lines are not one for each script in name order"));
      }
    }
  }
};

}  // namespace

const Layout& Atlas() {
  // A single instance, built on first use and shared by every caller.
  static const AtlasLayout layout;
  return layout;
}

}  // namespace layouts
