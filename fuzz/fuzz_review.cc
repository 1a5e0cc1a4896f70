// The pull-request renderings (reports.h) on any name. The input's first
// byte chooses the finding: its kind is the byte modulo the number of
// kinds, and the path rules are Windows' when the byte divided by that
// number is odd, POSIX's otherwise; the rest, split at its first byte 0x00,
// gives the name of a script and the directory it is in. Each document
// must read back: SARIF and Code Quality parse as JSON and give the path
// back (SARIF's URI percent-decoded, byte for byte; Code Quality's as JSON
// can hold it, each invalid byte as U+FFFD), the workflow commands are one
// line each and give the path and the message back once unescaped, and
// the Markdown table has one row a finding (up to its budget) with five
// cells, the version and the path read back from their code spans.
//
// One finding an input keeps each input cheap; the fuzzer reaches every
// kind under both path rules through the first byte. The SARIF log of one
// finding is the same around its one result whatever the name: that part
// is parsed and checked once, and each input's log must match it byte for
// byte, so only the result is parsed again.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"
#include "fuzz/fuzz_support.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/text/utf8.h"

namespace {

using reports::Finding;
using reports::FindingKind;
using reports::Report;

const std::string kSum(64, 'a');

std::string Rendered(errors::Error (*write)(const Report&, host::OutputStream&),
                     const Report& report) {
  fakes::FakeStream out;
  FUZZ_CHECK(write(report, out).ok(), "write");
  FUZZ_CHECK(out.writes.size() == 1, out.text);
  return out.text;
}

// The scalars of a JSON document, each under the keys that lead to it
// joined by "/" (array indices left out), and the number of objects in a
// top-level array: read by nlohmann's SAX parser, with no tree built.
class Flat : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::pair<std::string, std::string>> values;
  std::size_t objects = 0;

  // The value under key; missing when there is none.
  const std::string* Find(std::string_view key) const {
    for (const auto& [k, v] : values) {
      if (k == key) return &v;
    }
    return nullptr;
  }

  bool null() override { return Value("null"); }
  bool boolean(bool b) override { return Value(b ? "true" : "false"); }
  bool number_integer(number_integer_t n) override { return Value(std::to_string(n)); }
  bool number_unsigned(number_unsigned_t n) override { return Value(std::to_string(n)); }
  bool number_float(number_float_t, const string_t& s) override { return Value(s); }
  bool string(string_t& s) override { return Value(s); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (path_.empty()) ++objects;
    path_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    path_.back() = k;
    return true;
  }
  bool end_object() override {
    path_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool Value(std::string value) {
    std::string key;
    for (const std::string& segment : path_) key += (key.empty() ? "" : "/") + segment;
    values.emplace_back(std::move(key), std::move(value));
    return true;
  }

  std::vector<std::string> path_;
};

// text read into a Flat; false when it is not one JSON document.
bool ReadFlat(std::string_view text, Flat* flat) {
  return nlohmann::json::sax_parse(text, flat);
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a URI reference, percent-decoded, after a check that
// nothing in it needed escaping.
std::string UriPath(std::string_view uri) {
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const char c = uri[i];
    FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F &&
                   c != '|' && c != '<' && c != '>' && c != '"' && c != '\\' && c != '#' &&
                   c != '?' && c != '[' && c != ']',
               uri);
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    FUZZ_CHECK(i + 2 < uri.size() && Hex(uri[i + 1]) >= 0 && Hex(uri[i + 2]) >= 0, uri);
    out.push_back(static_cast<char>(Hex(uri[i + 1]) * 16 + Hex(uri[i + 2])));
    i += 2;
  }
  return out;
}

std::string CommandDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    const std::string_view code = s.substr(i + 1, 2);
    FUZZ_CHECK(code == "25" || code == "0D" || code == "0A" || code == "3A" || code == "2C", s);
    out.push_back(code == "25"   ? '%'
                  : code == "0D" ? '\r'
                  : code == "0A" ? '\n'
                  : code == "3A" ? ':'
                                 : ',');
    i += 2;
  }
  return out;
}

// A report of one finding of kind about the script path, as though the
// baseline came from standard input, so the finding is at its script.
Report OneFinding(FindingKind kind, host::PathStyle style, const std::string& dir,
                  const std::string& path, const std::string& version) {
  Finding finding{kind, version, kSum, kSum};
  if (check::IsEntryKind(finding.Kind)) {
    finding.Name = version;
    finding.Version.clear();
  }
  finding.Path = path;
  finding.With = {version};
  finding.Number = "1";
  Report report = check::BuildReport("-", dir, {std::move(finding)});
  report.Style = style;
  return report;
}

// The SARIF log of one finding around its result: up to and including the
// "[" of the results, and from their "]" on.
struct SarifFrame {
  std::string head, tail;
};

const SarifFrame& Frame() {
  static const SarifFrame frame = [] {
    const std::string log = Rendered(
        &reports::WriteSarifReport,
        OneFinding(FindingKind::kChanged, host::PathStyle::kPosix, "db", "db/1_a.up.sql", "1_a"));
    const nlohmann::json doc = nlohmann::json::parse(log, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(!doc.is_discarded() && doc["version"] == "2.1.0", log);
    const nlohmann::json& run = doc["runs"][0];
    FUZZ_CHECK(run["tool"]["driver"]["rules"].size() == reports::kKindCount, log);
    FUZZ_CHECK(run["results"].size() == 1 && run["originalUriBaseIds"].contains("%SRCROOT%"), log);
    constexpr std::string_view kResults = "\"results\": [";
    const std::size_t open = log.find(kResults);
    const std::size_t close = log.rfind(']', log.rfind("\"properties\""));
    FUZZ_CHECK(open != std::string::npos && log.find(kResults, open + 1) == std::string::npos &&
                   close != std::string::npos && close > open,
               log);
    return SarifFrame{log.substr(0, open + kResults.size()), log.substr(close)};
  }();
  return frame;
}

// The cells of a row of the Markdown table, each code span read back to its
// text: split at each "|" without a backslash before it, "\\|" taken as
// "|", the fence and its padding taken off, a quoted word unquoted; the
// kind stays as it is. Checks that nothing but the code spans holds markup.
std::vector<std::string> MarkdownCells(std::string_view line) {
  FUZZ_CHECK(line.starts_with("| ") && line.ends_with(" |"), line);
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == '|' && line[i - 1] != '\\') {
      cells.push_back(cell);
      cell.clear();
    } else if (line[i] == '\\' && line[i + 1] == '|') {
      // the escape of the "|" that follows
    } else {
      cell.push_back(line[i]);
    }
  }
  cells.push_back(cell);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::string_view c = cells[i];
    FUZZ_CHECK(c.starts_with(' ') && c.ends_with(' '), line);
    c = c.substr(1, c.size() - 2);
    if (i == 0) {
      FUZZ_CHECK(!c.empty() &&
                     c.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string_view::npos,
                 line);
      cells[i] = std::string(c);
      continue;
    }
    if (c.empty()) {
      cells[i].clear();
      continue;
    }
    const std::size_t fence = c.find_first_not_of('`');
    FUZZ_CHECK(fence != 0 && fence != std::string_view::npos && c.size() > 2 * fence, line);
    const std::string_view ticks = c.substr(0, fence);
    FUZZ_CHECK(c.ends_with(ticks) && c[c.size() - fence - 1] != '`', line);
    std::string_view body = c.substr(fence, c.size() - 2 * fence);
    FUZZ_CHECK(body.find(ticks) == std::string_view::npos, line);
    if (body.size() >= 2 && body.front() == ' ' && body.back() == ' ' &&
        body.find_first_not_of(' ') != std::string_view::npos) {
      body = body.substr(1, body.size() - 2);
    }
    for (const char b : body) {
      const auto byte = static_cast<unsigned char>(b);
      FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, line);
    }
    std::string decoded;
    if (body.starts_with('"')) {
      FUZZ_CHECK(fuzz::ReadQuoted(body, &decoded) == body.size(), line);
    } else {
      FUZZ_CHECK(fuzz::IsValidUtf8(body), line);
      decoded = body;
    }
    cells[i] = decoded;
  }
  return cells;
}


void Check(FindingKind kind, host::PathStyle style, const std::string& dir,
           const std::string& name) {
  const std::string sep = style == host::PathStyle::kWindows ? "\\" : "/";
  const std::string path = dir.empty() ? name : dir + sep + name;
  const std::string version = text::ReplaceInvalidUtf8(name);
  const Report report = OneFinding(kind, style, dir, path, version);
  const std::string slashed = reports::SlashPath(style, path);

  const std::string log = Rendered(&reports::WriteSarifReport, report);
  const SarifFrame& frame = Frame();
  FUZZ_CHECK(log.size() > frame.head.size() + frame.tail.size() && log.starts_with(frame.head) &&
                 log.ends_with(frame.tail),
             log);
  Flat results;
  FUZZ_CHECK(ReadFlat(std::string_view(log).substr(
                          frame.head.size() - 1,
                          log.size() - frame.head.size() - frame.tail.size() + 2),
                      &results),
             log);
  FUZZ_CHECK(results.objects == report.Findings.size(), path);
  const std::string fingerprint = reports::Fingerprint(report.Findings[0]);
  const std::string* rule = results.Find("ruleIndex");
  const std::string* print = results.Find("partialFingerprints/migrationPlanVerify/v1");
  const std::string* line_hash = results.Find("partialFingerprints/primaryLocationLineHash");
  FUZZ_CHECK(rule && *rule == std::to_string(reports::KindIndex(kind)), log);
  FUZZ_CHECK(print && *print == fingerprint && line_hash && *line_hash == fingerprint + ":1", log);
  const std::string* uri = results.Find("locations/physicalLocation/artifactLocation/uri");
  FUZZ_CHECK(uri != nullptr, log);
  if (results.Find("locations/physicalLocation/artifactLocation/uriBaseId")) {
    FUZZ_CHECK(UriPath(*uri) == slashed, *uri);
  } else {
    // file: then "//" and an absolute path ("///C:/a" for a drive), or
    // "//server/share/a".
    FUZZ_CHECK(uri->starts_with("file://"), *uri);
    const std::string rest = UriPath(std::string_view(*uri).substr(5));
    FUZZ_CHECK(rest == "//" + slashed || rest == "///" + slashed || rest == slashed, *uri);
  }

  Flat quality;
  FUZZ_CHECK(ReadFlat(Rendered(&reports::WriteCodeQualityReport, report), &quality), path);
  FUZZ_CHECK(quality.objects == report.Findings.size(), path);
  const std::string* quality_path = quality.Find("location/path");
  FUZZ_CHECK(quality_path && *quality_path == text::ReplaceInvalidUtf8(slashed), path);

  const std::string commands = Rendered(&reports::WriteGithubReport, report);
  std::size_t start = 0;
  std::size_t lines = 0;
  for (std::size_t end; (end = commands.find('\n', start)) != std::string::npos;
       start = end + 1, ++lines) {
    const std::string_view line = std::string_view(commands).substr(start, end - start);
    FUZZ_CHECK(line.find('\r') == std::string_view::npos, line);
    if (lines == report.Findings.size()) break;
    const std::size_t file = line.find(" file=");
    const std::size_t comma = line.find(",line=");
    const std::size_t data = line.find("::", 2);
    FUZZ_CHECK(line.starts_with("::") && file != std::string_view::npos &&
                   comma != std::string_view::npos && data != std::string_view::npos &&
                   file < comma && comma < data,
               line);
    FUZZ_CHECK(CommandDecoded(line.substr(file + 6, comma - file - 6)) == slashed, line);
    FUZZ_CHECK(CommandDecoded(line.substr(data + 2)) ==
                   reports::Message(report.Findings[lines]),
               line);
  }
  FUZZ_CHECK(lines == report.Findings.size() && start < commands.size(), commands);

  const std::string markdown = Rendered(&reports::WriteMarkdownReport, report);
  FUZZ_CHECK(markdown.size() <= reports::kMarkdownBudget, path);
  std::vector<const Finding*> table;  // the failing kinds first
  for (const bool failing : {true, false}) {
    for (const Finding& finding : report.Findings) {
      if (check::Fails(finding.Kind) == failing) table.push_back(&finding);
    }
  }
  std::size_t rows = 0;
  start = 0;
  for (std::size_t end; (end = markdown.find('\n', start)) != std::string::npos;
       start = end + 1, ++rows) {
    const std::string_view line = std::string_view(markdown).substr(start, end - start);
    FUZZ_CHECK(line.find('\r') == std::string_view::npos, line);
    if (rows < 4) continue;   // the verdict, a blank line and the table's head
    if (line.empty()) break;  // the table was cut: the paragraph that says so
    const std::vector<std::string> cells = MarkdownCells(line);
    FUZZ_CHECK(cells.size() == 5, line);
    FUZZ_CHECK(rows - 4 < table.size(), line);
    const Finding& finding = *table[rows - 4];
    FUZZ_CHECK(cells[0] == check::KindName(finding.Kind), line);
    FUZZ_CHECK(cells[1] == reports::Subject(finding), line);
    FUZZ_CHECK(cells[2] == slashed, line);
  }
  FUZZ_CHECK(start < markdown.size() || rows == 4 + report.Findings.size(), markdown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t choice = data[0];
  const FindingKind kind = reports::KindAt(choice % reports::kKindCount);
  const host::PathStyle style = (choice / reports::kKindCount) % 2 == 1
                                    ? host::PathStyle::kWindows
                                    : host::PathStyle::kPosix;
  const std::string_view input = fuzz::AsText(data + 1, size - 1);
  const std::size_t split = input.find('\0');
  const std::string name(input.substr(0, split));
  const std::string dir(split == std::string_view::npos ? "" : input.substr(split + 1));
  Check(kind, style, dir, name);
  return 0;
}
