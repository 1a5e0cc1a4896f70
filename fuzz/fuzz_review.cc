// The pull-request renderings (review_reports.h) on any name: the input,
// split at its first byte 0x00, gives the name of a script and the
// directory it is in. Every kind of finding is made of it, under the POSIX
// and the Windows path rules, and each document must read back: SARIF and
// Code Quality parse as JSON and give the path back (SARIF's URI
// percent-decoded, byte for byte; Code Quality's as JSON can hold it, each
// invalid byte as U+FFFD), the workflow commands are one line each and give
// the path and the message back once unescaped, and the Markdown table has
// one row a finding with five cells.
#include <cstdint>
#include <string>
#include <string_view>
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

void Check(host::PathStyle style, const std::string& dir, const std::string& name) {
  const std::string sep = style == host::PathStyle::kWindows ? "\\" : "/";
  const std::string path = dir.empty() ? name : dir + sep + name;
  const std::string version = text::ReplaceInvalidUtf8(name);
  std::vector<Finding> findings;
  for (std::size_t i = 0; i < reports::kKindCount; ++i) {
    Finding finding{reports::KindAt(i), version, kSum, kSum};
    if (check::IsEntryKind(finding.Kind)) {
      finding.Name = version;
      finding.Version.clear();
    }
    finding.Path = path;
    finding.With = {version};
    finding.Number = "1";
    findings.push_back(std::move(finding));
  }
  // From standard input, so every finding is at its script.
  Report report = check::BuildReport("-", dir, std::move(findings));
  report.Style = style;
  const std::string slashed = reports::SlashPath(style, path);

  const nlohmann::json sarif =
      nlohmann::json::parse(Rendered(&reports::WriteSarifReport, report), nullptr,
                            /*allow_exceptions=*/false);
  FUZZ_CHECK(!sarif.is_discarded(), path);
  const nlohmann::json& results = sarif["runs"][0]["results"];
  FUZZ_CHECK(results.size() == report.Findings.size(), path);
  for (const nlohmann::json& result : results) {
    const nlohmann::json& location = result["locations"][0]["physicalLocation"]["artifactLocation"];
    const std::string uri = location["uri"];
    if (location.contains("uriBaseId")) {
      FUZZ_CHECK(UriPath(uri) == slashed, uri);
    } else {
      // file: then "//" and an absolute path ("///C:/a" for a drive), or
      // "//server/share/a".
      FUZZ_CHECK(uri.starts_with("file://"), uri);
      const std::string rest = UriPath(std::string_view(uri).substr(5));
      FUZZ_CHECK(rest == "//" + slashed || rest == "///" + slashed || rest == slashed, uri);
    }
  }

  const nlohmann::json quality =
      nlohmann::json::parse(Rendered(&reports::WriteCodeQualityReport, report),
                            nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(!quality.is_discarded() && quality.size() == report.Findings.size(), path);
  for (const nlohmann::json& issue : quality) {
    FUZZ_CHECK(issue["location"]["path"] == text::ReplaceInvalidUtf8(slashed), path);
  }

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
  std::size_t rows = 0;
  start = 0;
  for (std::size_t end; (end = markdown.find('\n', start)) != std::string::npos;
       start = end + 1, ++rows) {
    const std::string_view line = std::string_view(markdown).substr(start, end - start);
    if (rows < 4) continue;  // the verdict, a blank line and the table's head
    std::size_t bars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\') {
        ++i;
      } else if (line[i] == '|') {
        ++bars;
      } else {
        FUZZ_CHECK(line[i] != '\r', line);
        FUZZ_CHECK(line[i] != '<' || line.substr(i).starts_with("<br>"), line);
        FUZZ_CHECK(line[i] != '>' || line.substr(0, i).ends_with("<br"), line);
      }
    }
    FUZZ_CHECK(bars == 6, line);
  }
  FUZZ_CHECK(rows == 4 + report.Findings.size() && start == markdown.size(), markdown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::size_t split = input.find('\0');
  const std::string name(input.substr(0, split));
  const std::string dir(split == std::string_view::npos ? "" : input.substr(split + 1));
  for (const host::PathStyle style : {host::PathStyle::kPosix, host::PathStyle::kWindows}) {
    Check(style, dir, name);
  }
  return 0;
}
