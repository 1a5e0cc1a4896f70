// The renderings of a verify report for a pull or merge request: a SARIF
// log for code scanning, GitHub Actions workflow commands, a Markdown
// summary and a GitLab Code Quality report. Each writes one document in
// one write and returns the stream's error, or "short write". What they
// say about each finding is in finding_notes.h.
#ifndef MIGRATION_PLAN_INTERNAL_REPORTS_REPORTS_H_
#define MIGRATION_PLAN_INTERNAL_REPORTS_REPORTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/check/report.h"
#include "internal/platform/errors/error.h"
#include "internal/platform/host/host.h"

namespace reports {

using check::Finding;
using check::FindingKind;
using check::Report;

// Writes the text report to out, in one write:
//   Baseline: FILE             (only with a baseline)
//   Migration directory: DIR
//   Findings: N
// then one line per finding, by kind:
//   - changed VERSION checksum=NOW baseline=THEN
//   - removed VERSION baseline=THEN
//   - inserted VERSION checksum=NOW
//   - added VERSION checksum=NOW
//   - rollback-removed VERSION
//   - rollback-added VERSION
//   - line-endings VERSION checksum=NOW baseline=THEN
//   - duplicate-version VERSION number=N with=OTHER [with=OTHER]...
//   - unnumbered VERSION
//   - rollback-missing VERSION
//   - misnamed NAME
//   - orphan-rollback NAME
// N is the number without leading zeros, one with=OTHER for each other
// version of that number; the kinds with a detail add detail=DETAIL. The
// file, the directory, each version, name, OTHER and DETAIL is written as
// text::QuoteWhenUnclear shows it: as it is, or quoted as diagnostics
// quote when it holds a control character, a line or paragraph separator
// or another character that would not show (or is empty, or starts with
// '"'; an empty directory is left empty), so a finding is always one line
// (the JSON report is the exact form). Returns the error of the write.
[[nodiscard]] errors::Error WriteTextReport(const Report& report, host::OutputStream& out);

// Writes the report to out as one JSON document in one write, laid out
// and escaped as the plan report is (docs/verify.schema.json describes
// it): baseline (only with a baseline), migrations_dir, drift, and
// findings, an array of objects with kind, then version or name, number
// and with (an array) for duplicate-version, and checksum and
// baseline_checksum where the kind has them. Returns the stream's error, or "short write".
[[nodiscard]] errors::Error WriteJsonReport(const Report& report, host::OutputStream& out);


// The program's version, CMake's project version: SARIF's version and
// semanticVersion.
std::string_view ProgramVersion();

// A SARIF 2.1.0 log of one run (sarif_report.cc): the tool with one rule
// per finding kind, in FindingKind order; one invocation; run.properties
// with the number of findings and of those left out ("findings",
// "resultsLeftOut"); run.originalUriBaseIds defining %SRCROOT%, the
// directory the command ran in, by its description alone; and one result
// per finding (SarifResults) with its rule, level, message, one location
// (PlaceOf; relative paths against %SRCROOT%, absolute ones as file: URIs)
// and two partial fingerprints: "migrationPlanVerify/v1", Fingerprint of
// the finding, and "primaryLocationLineHash", the same followed by ":" and
// the how-many-th result of that fingerprint it is (":1" but for a second
// finding of one kind and subject). A finding is identified by its kind
// and its version, or its name for the entry kinds, never by its path or
// line: code scanning keeps the alert when the directory is renamed or
// the entry moves in the baseline.
//
// Code scanning refuses a run of more than kSarifMaxResults results: above
// that the log holds the first kSarifMaxResults of the failing findings,
// then the others, each in report order, and the invocation's warning
// notification says how many were left out and that the JSON report has
// them all.
inline constexpr std::size_t kSarifMaxResults = 25000;
[[nodiscard]] errors::Error WriteSarifReport(const Report& report, host::OutputStream& out);

// WriteSarifReport with at most max_results results.
[[nodiscard]] errors::Error WriteSarifReportUpTo(const Report& report, std::size_t max_results,
                                                 host::OutputStream& out);

// The findings a log of at most max_results results shows, in its order:
// all of them in report order when they fit; otherwise the failing ones
// in report order, then the others, cut at max_results.
std::vector<const Finding*> SarifResults(const Report& report, std::size_t max_results);

// One workflow command a finding (github_report.cc),
//   ::error file=PATH,line=N,title=TITLE::MESSAGE
// ::warning or ::notice by the kind's level, PATH with "/" separators; then
// one line "migration-plan-verify: N findings, M fail the check" (or "no
// findings"). In MESSAGE "%", CR and LF become %25, %0D and %0A; in the
// property values ":" and "," also become %3A and %2C.
[[nodiscard]] errors::Error WriteGithubReport(const Report& report, host::OutputStream& out);

// The escapes of the workflow commands: of a message, and of a property
// value.
std::string EscapeCommandData(std::string_view s);
std::string EscapeCommandProperty(std::string_view s);

// A Markdown summary (markdown_report.cc), for GitHub's job summary and a
// GitLab merge-request note: one line that says whether the check passes,
// with, when there are findings, their number, how many fail and a count
// of each kind found (in FindingKind order); then a table of kind,
// version, script, checksum and baseline checksum, the failing kinds first
// and otherwise in report order. The table stops before a row that would
// take the document past kMarkdownBudget bytes, less room for one more
// paragraph, which then says how many findings (and how many failing) are
// left out and that the job log and the JSON report list them all.
// Versions, scripts and the directory are MarkdownCode spans.
[[nodiscard]] errors::Error WriteMarkdownReport(const Report& report, host::OutputStream& out);

// The most the Markdown summary writes, in bytes: half of the 1 MiB GitHub
// takes in one step's summary, below GitLab's limit of a note too.
inline constexpr std::size_t kMarkdownBudget = 512 * 1024;

// text as a Markdown code span, so that no renderer reads markup, HTML or
// a link in it: text::QuoteWhenUnclear(text) (so control characters,
// separators and invalid bytes show as escapes and no two texts look the
// same) between a fence of one backtick more than its longest run of
// backticks, with a space inside each end when the text starts or ends
// with a backtick or a space. In a table cell (in_table) each "|" is "\|",
// which a GFM table reads as a "|" of the cell, code span or not.
std::string MarkdownCode(std::string_view text, bool in_table);

// GitLab's Code Quality report (codequality_report.cc): a JSON array with
// one object a finding, each with description, check_name (the kind's
// name), fingerprint (as SARIF's), severity (major for the failing kinds,
// info for the others) and location {path, lines {begin}}.
[[nodiscard]] errors::Error WriteCodeQualityReport(const Report& report, host::OutputStream& out);

}  // namespace reports

#endif  // MIGRATION_PLAN_INTERNAL_REPORTS_REPORTS_H_
