#include <algorithm>
#include <vector>

#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"
#include "internal/platform/text/utf8.h"

namespace reports {

namespace {

constexpr std::string_view kLineSeparator = "\u2028";
constexpr std::string_view kParagraphSeparator = "\u2029";

std::string Checksum(std::string_view checksum) {
  return checksum.empty() ? std::string() : "`" + std::string(checksum) + "`";
}

}  // namespace

std::string MarkdownCell(std::string_view text) {
  const std::string valid = text::ReplaceInvalidUtf8(text);
  std::string_view rest = valid;
  std::string out;
  out.reserve(rest.size());
  while (!rest.empty()) {
    if (rest.starts_with(kLineSeparator) || rest.starts_with(kParagraphSeparator)) {
      out += "<br>";
      rest.remove_prefix(kLineSeparator.size());
      continue;
    }
    const char c = rest.front();
    rest.remove_prefix(1);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        // CRLF is one break.
        if (rest.starts_with('\n')) rest.remove_prefix(1);
        out += "<br>";
        break;
      case '\n':
        out += "<br>";
        break;
      case '\\':
      case '|':
      case '`':
      case '*':
      case '_':
      case '[':
      case ']':
      case '~':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

errors::Error WriteMarkdownReport(const Report& report, host::OutputStream& out) {
  std::vector<const Finding*> rows;
  rows.reserve(report.Findings.size());
  for (const Finding& finding : report.Findings) rows.push_back(&finding);
  std::stable_partition(rows.begin(), rows.end(),
                        [](const Finding* finding) { return check::FailsCheck(*finding); });
  const auto failing = static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const Finding* finding) { return check::FailsCheck(*finding); }));

  std::string dirs;
  if (report.Dirs.empty()) {
    dirs = MarkdownCell(report.MigrationsDir);
  } else {
    for (const std::string& dir : report.Dirs) {
      if (!dirs.empty()) dirs += ", ";
      dirs += MarkdownCell(dir);
    }
  }
  std::string text = "**migration-plan-verify: the check ";
  text.append(report.Drift ? "fails" : "passes").append(".** ");
  if (rows.empty()) {
    text.append("No findings in ").append(dirs).append(".\n");
    return host::WriteAll(out, text);
  }
  text.append(std::to_string(rows.size()))
      .append(rows.size() == 1 ? " finding in " : " findings in ")
      .append(dirs)
      .append(", ")
      .append(std::to_string(failing))
      .append(" failing.\n");
  text.append("\n| kind | version | script | checksum | baseline checksum |\n");
  text.append("| --- | --- | --- | --- | --- |\n");
  for (const Finding* finding : rows) {
    text.append("| ").append(KindName(finding->Kind));
    if (finding->Known) text.append(" (known)");
    text.append(" | ").append(MarkdownCell(Subject(*finding)));
    text.append(" | ").append(MarkdownCell(SlashPath(report.Style, finding->Path)));
    text.append(" | ").append(Checksum(finding->Checksum));
    text.append(" | ").append(Checksum(finding->BaselineChecksum));
    text.append(" |\n");
  }
  return host::WriteAll(out, text);
}

}  // namespace reports
