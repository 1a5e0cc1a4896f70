/*
 * Writes the Markdown summary: a headline saying whether the check passes, with counts of findings
 * and of each kind, then a table with the failing kinds first. The whole document is built in one
 * string and written with one WriteAll. It is kept within kMarkdownBudget by dropping the table
 * rows that do not fit and saying how many were left out. MarkdownCode turns each name and path
 * into a code span that no renderer reads as markup.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"
#include "internal/platform/text/quote.h"

namespace reports {

namespace {

// Room kept for the line that says what the table leaves out.
constexpr std::size_t kTailRoom = 256;

// An empty checksum leaves its table cell empty rather than holding an empty code span.
std::string Checksum(std::string_view checksum) {
  return checksum.empty() ? std::string() : "`" + std::string(checksum) + "`";
}

std::string Findings(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " finding" : " findings");
}

}  // namespace

std::string MarkdownCode(std::string_view text, bool in_table) {
  const std::string shown = text::QuoteWhenUnclear(text);  // never empty
  std::string body;
  body.reserve(shown.size() + 2);
  // run counts the current streak of backticks and longest the longest streak seen, so the fence
  // can be one longer: "`a``b" has a longest run of 2 and gets a fence of three.
  std::size_t run = 0;
  std::size_t longest = 0;
  for (const char c : shown) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
    // The backslash goes into body only; longest is counted on shown, so the added bytes never
    // change the fence.
    if (in_table && c == '|') body.push_back('\\');
    body.push_back(c);
  }
  // A renderer takes one space off each end of a code span that starts and
  // ends with one, unless it is all spaces; a backtick at an end would join
  // the fence.
  const bool pad =
      shown.find_first_not_of(' ') != std::string::npos &&
      (shown.front() == ' ' || shown.back() == ' ' || shown.front() == '`' || shown.back() == '`');
  const std::string fence(longest + 1, '`');
  std::string out = fence;
  if (pad) out.push_back(' ');
  out += body;
  if (pad) out.push_back(' ');
  out += fence;
  return out;
}

errors::Error WriteMarkdownReport(const Report& report, host::OutputStream& out) {
  std::vector<const Finding*> rows;
  rows.reserve(report.Findings.size());
  std::array<std::size_t, kKindCount> counts{};
  for (const Finding& finding : report.Findings) {
    rows.push_back(&finding);
    ++counts[KindIndex(finding.Kind)];
  }
  // stable_partition keeps report order both within the failing group and within the rest.
  std::stable_partition(rows.begin(), rows.end(),
                        [](const Finding* finding) { return Fails(finding->Kind); });
  // Counted after partitioning, so the failing rows are exactly the first failing entries of rows;
  // the tail's arithmetic below relies on that.
  const auto failing = static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const Finding* finding) { return Fails(finding->Kind); }));

  std::string text = "**migration-plan-verify: the check ";
  // Passing or failing follows report.Drift, not the number of failing rows.
  text.append(report.Drift ? "fails" : "passes").append(".** ");
  if (rows.empty()) {
    text.append("No findings in ").append(MarkdownCode(report.MigrationsDir, false)).append(".\n");
    return host::WriteAll(out, text);
  }
  text.append(Findings(rows.size()))
      .append(" in ")
      .append(MarkdownCode(report.MigrationsDir, false))
      .append(", ")
      .append(std::to_string(failing))
      .append(" failing:");
  const char* separator = " ";
  for (std::size_t i = 0; i < kKindCount; ++i) {
    if (counts[i] == 0) continue;
    text.append(separator).append(std::to_string(counts[i])).append(" ").append(KindName(KindAt(i)));
    separator = ", ";
  }
  text.append(".\n");
  text.append("\n| kind | version | script | checksum | baseline checksum |\n");
  text.append("| --- | --- | --- | --- | --- |\n");
  std::size_t shown = 0;
  std::string row;
  for (const Finding* finding : rows) {
    row.assign("| ").append(KindName(finding->Kind));
    row.append(" | ").append(MarkdownCode(Subject(*finding), true));
    row.append(" | ").append(MarkdownCode(SlashPath(report.Style, finding->Path), true));
    row.append(" | ").append(Checksum(finding->Checksum));
    row.append(" | ").append(Checksum(finding->BaselineChecksum));
    row.append(" |\n");
    // Stops at the first row that would leave less than kTailRoom bytes under the budget. Later
    // rows are dropped even when short, so the table is always a prefix of rows.
    if (text.size() + row.size() + kTailRoom > kMarkdownBudget) break;
    text += row;
    ++shown;
  }
  if (shown < rows.size()) {
    const std::size_t left = rows.size() - shown;
    // Because failing rows come first, min(failing, shown) of the shown rows are failing: with 1
    // failing finding and 1500 rows shown, 0 of the left-out rows fail.
    const std::size_t left_failing = failing - std::min(failing, shown);
    text.append("\n**")
        .append(Findings(left))
        .append(" more, ")
        .append(std::to_string(left_failing))
        .append(" of them failing, are not shown here.** The job log and the JSON report "
                "(`-format json`) list every finding.\n");
  }
  return host::WriteAll(out, text);
}

}  // namespace reports
