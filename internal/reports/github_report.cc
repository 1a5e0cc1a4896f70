/*
 * Writes a report as GitHub Actions workflow commands: one line per finding in report order, then
 * a summary line. Everything is built into one string and sent with a single WriteAll. Each
 * command takes its level from LevelOf, its place from PlaceOf, and its title and message from the
 * finding notes, escaped by Escape.
 */
#include "internal/reports/finding_notes.h"
#include "internal/reports/reports.h"

namespace reports {

namespace {

// Workflow commands have no "note" level, so the note level is sent as "notice".
std::string_view Command(Level level) {
  switch (level) {
    case Level::kError:
      return "error";
    case Level::kWarning:
      return "warning";
    case Level::kNote:
      return "notice";
  }
  return "notice";
}

// "%" is always escaped, which lets the escapes be undone without ambiguity, and CR and LF would
// end the command line. Property values also escape ":" and ",", which end and separate the
// properties.
std::string Escape(std::string_view s, bool property) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string EscapeCommandData(std::string_view s) { return Escape(s, false); }

std::string EscapeCommandProperty(std::string_view s) { return Escape(s, true); }

errors::Error WriteGithubReport(const Report& report, host::OutputStream& out) {
  std::string text;
  std::size_t failing = 0;
  for (const Finding& finding : report.Findings) {
    const KindRule& rule = RuleOf(finding.Kind);
    const Place place = PlaceOf(report, finding);
    // The summary's failing count comes from FailsCheck per finding, not from the level written on
    // each line.
    if (check::FailsCheck(finding)) ++failing;
    text.append("::").append(Command(LevelOf(finding)));
    // The file property holds the "/" form of the path, escaped as a property value, so "db/1_a:b"
    // becomes "db/1_a%3Ab".
    text.append(" file=").append(EscapeCommandProperty(SlashPath(report.Style, place.Path)));
    text.append(",line=").append(std::to_string(place.Line));
    const std::string title =
        std::string(KindName(finding.Kind)) + ": " + std::string(rule.Description);
    text.append(",title=").append(EscapeCommandProperty(title));
    text.append("::").append(EscapeCommandData(Message(finding))).append("\n");
  }
  text.append("migration-plan-verify: ");
  if (report.Findings.empty()) {
    text.append("no findings\n");
  } else {
    text.append(std::to_string(report.Findings.size()))
        .append(report.Findings.size() == 1 ? " finding, " : " findings, ")
        .append(std::to_string(failing))
        .append(failing == 1 ? " fails the check\n" : " fail the check\n");
  }
  return host::WriteAll(out, text);
}

}  // namespace reports
