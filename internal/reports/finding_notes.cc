/*
 * Turns one check finding into what the pull-request renderings show: its rule, level, subject,
 * message, place, stable hash, and a path as a URI reference. RuleOf looks a rule up by kind in a
 * table kept in FindingKind order, and LevelOf starts from that rule's severity. Message,
 * Fingerprint and the Markdown rows all name the finding by Subject, which picks Name or Version
 * by kind. PlaceOf, SlashPath and UriReference turn a host path into a location, and AppendEscaped
 * is the percent-encoder behind UriReference. Nothing here keeps state between calls.
 */
#include "internal/reports/finding_notes.h"

#include <array>
#include <cstdint>

namespace reports {

namespace {

// In FindingKind order.
constexpr std::array<KindRule, kKindCount> kRules = {{
    {"MPV001", "ChangedScript", "A script that shipped has been edited.",
     "The forward script's checksum differs from the one in the baseline: databases that already "
     "ran the script will not run the new text.",
     "Revert the edit and add a new migration that makes the change.", Level::kError},
    {"MPV002", "RemovedScript", "A script that shipped is gone.",
     "The baseline lists a forward script the directory no longer holds: databases that ran it "
     "keep its effect, new ones never get it.",
     "Restore the script; to undo what it did, add a new migration.", Level::kError},
    {"MPV003", "InsertedScript", "A new script runs before scripts that shipped.",
     "The script is not in the baseline and sorts before the baseline's last script, so "
     "databases that are up to date skip it or run it out of order.",
     "Renumber the script so that it runs after the last script that shipped.", Level::kError},
    {"MPV004", "RollbackRemoved", "A rollback script that shipped is gone.",
     "The baseline has a rollback script for this version and the directory has none.",
     "Restore the rollback script, or make the baseline again if it was removed on purpose.",
     Level::kError},
    {"MPV005", "AddedScript", "A new script runs after the scripts that shipped.",
     "The script is not in the baseline and runs after its last script: the expected way to "
     "change the schema.",
     "Nothing to fix; make the baseline again with migration-plan -format json once it ships.",
     Level::kNote},
    {"MPV006", "RollbackAdded", "A script has a rollback script it shipped without.",
     "The directory has a rollback script for this version and the baseline has none.",
     "Nothing to fix; make the baseline again once it ships.", Level::kNote},
    {"MPV007", "LineEndings", "A script differs from the baseline only in its line endings.",
     "With every CRLF made LF, or every LF made CRLF, the script has the baseline's checksum: "
     "the checkout changed its line endings, not its text.",
     "Keep the scripts' bytes in the checkout (a .gitattributes line such as \"*.sql -text\"), "
     "or make the baseline again if the new endings are meant.",
     Level::kWarning},
    {"MPV008", "DuplicateVersion", "Two scripts share one version number.",
     "With the numeric order the runner tells scripts apart by the number before the first _, "
     "and another script has this number.",
     "Renumber one of the scripts.", Level::kError},
    {"MPV009", "UnnumberedScript", "A script has no version number.",
     "With the numeric order the runner takes only scripts whose version starts with a number, "
     "so it never runs this one.",
     "Rename the script so that its version starts with a number.", Level::kError},
    {"MPV010", "RollbackMissing", "A script has no rollback script.",
     "With -require-rollback each forward script VERSION.up.sql needs a VERSION.down.sql beside "
     "it.",
     "Add the rollback script VERSION.down.sql.", Level::kError},
    {"MPV011", "MisnamedScript", "An entry is named almost like a script.",
     "The entry looks like a forward or rollback script but is not named VERSION.up.sql or "
     "VERSION.down.sql, so no runner takes it.",
     "Rename it VERSION.up.sql or VERSION.down.sql, or move it out of the directory.",
     Level::kWarning},
    {"MPV012", "OrphanRollback", "A rollback script has no forward script.",
     "The directory holds VERSION.down.sql without its VERSION.up.sql.",
     "Rename it after its forward script, or delete it.", Level::kWarning},
    {"MPV013", "RepeatableChanged", "A repeatable script has been edited.",
     "The runner runs a repeatable script again whenever its checksum changes: the edit takes "
     "effect on every database at the next run, after the versioned scripts.",
     "Nothing to fix if running it again is meant; make sure it can run more than once.",
     Level::kNote},
    {"MPV014", "MalformedScript", "The runner refuses or skips this file as it is.",
     "The file is where the runner looks for scripts and is named as one, but its content or "
     "its place is not what the runner takes, so the runner stops or never runs it.",
     "Mend the file as the detail says, or move it out of the directory.", Level::kError},
    {"MPV015", "RenamedScript", "A script that shipped has been renamed.",
     "A version of the baseline is gone and a new version has exactly its script: a runner "
     "that records versions takes the new name for a migration it has not run.",
     "Keep the name the script shipped with.", Level::kError},
    {"MPV016", "OutOfOrderEntry", "The runner skips or refuses an entry for its place.",
     "The entry's place in the runner's order does not follow from the one before it, so "
     "databases that already ran later entries never run it, or the runner stops.",
     "Give the entry a place after the last one that shipped.", Level::kError},
    {"MPV017", "MissingScript", "An entry names a script that is not there.",
     "The journal or sum file lists a script the directory does not hold: the runner fails "
     "when it reaches it.",
     "Restore the script, or remove its entry with the runner's own tool.", Level::kError},
    {"MPV018", "UnlistedScript", "A script is listed nowhere.",
     "The directory holds a script that the journal or sum file does not list, so the runner "
     "never runs it or refuses the directory.",
     "Make the entry with the runner's own tool, or remove the script.", Level::kError},
    {"MPV019", "SumMismatch", "A recorded sum no longer matches.",
     "The sum file records a hash for this script, or for the whole directory, that the bytes "
     "no longer give: the script was edited after it was hashed, and the runner refuses to run.",
     "Revert the edit, or hash the directory again with the runner's own tool if it is meant.",
     Level::kError},
    {"MPV020", "SumMissing", "The directory has no sum file.",
     "The runner checks every run against the directory's sum file, and there is none.",
     "Make it with the runner's own tool.", Level::kError},
}};

// Wraps s in single quotes byte for byte, with no escaping, so a subject holding a quote or a line
// feed reaches the message unchanged, as the test's '0003_new\nline' finding shows.
std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The end of a sentence: ": DETAIL." when the layout said why, else ".".
std::string Detailed(const Finding& finding) {
  // An empty Detail closes the sentence at once with "."; otherwise the detail follows a colon, so
  // Detail "bad header" gives ": bad header.".
  return finding.Detail.empty() ? std::string(".") : ": " + finding.Detail + ".";
}

// The RFC 3986 unreserved set: ASCII letters, digits and "-._~". Comparing ranges on the unsigned
// byte keeps every byte of 0x80 and above out of it, so non-ASCII bytes are always escaped.
bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The RFC 3986 sub-delimiters; together with "/", "@" and ":" they are the characters a path
// segment may hold without escaping.
bool SubDelimiter(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// Appends path, with "/" separators, escaped; colon_escaped: a ":" before
// the first "/" is escaped as well.
void AppendEscaped(std::string_view path, bool colon_escaped, std::string* out) {
  // Upper-case hex digits, so a space becomes %20 and "|" becomes %7C, as the UriReferences test
  // expects.
  constexpr std::string_view kHex = "0123456789ABCDEF";
  // first_segment stays true only while colon_escaped holds and no "/" has been seen, so "a:b/c:d"
  // gives "a%3Ab/c:d": a leading "a:" would otherwise read as a scheme.
  bool first_segment = colon_escaped;
  for (const char ch : path) {
    // The cast comes first because a plain char may be negative, and c >> 4 must index kHex with 0
    // to 15; byte 0xFF gives "%FF".
    const auto c = static_cast<unsigned char>(ch);
    // Cleared before the test below, so a ":" that comes after the first "/" is already copied
    // raw.
    if (c == '/') first_segment = false;
    // Copied as they are: unreserved bytes, sub-delimiters, "/", "@", and ":" outside a protected
    // first segment. Everything else is escaped, "%" included, so a "%" in a file name never reads
    // as an escape.
    if (Unreserved(c) || SubDelimiter(c) || c == '/' || c == '@' || (c == ':' && !first_segment)) {
      out->push_back(ch);
    } else {
      // Each byte is escaped on its own, so the two UTF-8 bytes C3 A9 become %C3%A9 and an invalid
      // byte keeps its single escape.
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0xF]);
    }
  }
}

}  // namespace

// Indexes kRules directly, so the table must hold one entry per kind in FindingKind order;
// otherwise a finding would get another kind's id, text and severity.
const KindRule& RuleOf(FindingKind kind) { return kRules[KindIndex(kind)]; }

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kError:
      return "error";
    case Level::kWarning:
      return "warning";
    case Level::kNote:
      return "note";
  }
  // Reached only for a value outside the three enumerators, each of which the switch returns for.
  return "";
}

// Returns a reference into finding, so the result lives only as long as the finding does. Entry
// kinds are named by Name and all others by Version; the test's Make moves the text into Name for
// exactly those kinds.
const std::string& Subject(const Finding& finding) {
  const bool entry =
      check::IsEntryKind(finding.Kind);
  return entry ? finding.Name : finding.Version;
}

std::string Message(const Finding& finding) {
  // Quoted once and reused by every branch. now and then are the current and baseline checksums,
  // and they are empty for kinds that carry none.
  const std::string subject = Quoted(Subject(finding));
  const std::string now = finding.Checksum;
  const std::string then = finding.BaselineChecksum;
  switch (finding.Kind) {
    case FindingKind::kChanged:
      return "Script " + subject + " changed after it shipped: its checksum is " + now +
             ", the baseline's " + then + ".";
    case FindingKind::kRemoved:
      return "Script " + subject + " is in the baseline (checksum " + then +
             ") but no longer in the directory.";
    case FindingKind::kInserted:
      return "Script " + subject + " is new (checksum " + now +
             ") and runs before the baseline's last script.";
    case FindingKind::kRollbackRemoved:
      return "The rollback script of " + subject + " is gone; the baseline has one.";
    case FindingKind::kAdded:
      return "Script " + subject + " is new (checksum " + now +
             ") and runs after the baseline's last script.";
    case FindingKind::kRollbackAdded:
      return "Script " + subject + " has a rollback script now; the baseline has none.";
    case FindingKind::kLineEndings:
      return "Script " + subject + " differs from the baseline only in its line endings: its " +
             "checksum is " + now + ", the baseline's " + then + ".";
    case FindingKind::kDuplicateVersion: {
      // Lists With in English: With {"0007_b", "07_c"} gives "as '0007_b' and '07_c' have.", a
      // single entry gives "as 'X' has.", and three give "'A', 'B' and 'C' have.".
      std::string message = "Version " + subject + " has the number " + finding.Number + ", as ";
      for (std::size_t i = 0; i < finding.With.size(); ++i) {
        // The separator goes before each entry but the first: " and " before the last entry, ", "
        // before the others.
        if (i > 0) message += i + 1 == finding.With.size() ? " and " : ", ";
        message += Quoted(finding.With[i]);
      }
      return message + (finding.With.size() == 1 ? " has." : " have.");
    }
    case FindingKind::kUnnumbered:
      return "Version " + subject + " has no number, so a runner that orders by number skips it.";
    case FindingKind::kRollbackMissing:
      return "Script " + subject + " has no rollback script.";
    case FindingKind::kMisnamed:
      return "Entry " + subject + " is named almost like a script, and no runner takes it as one.";
    case FindingKind::kOrphanRollback:
      return "Rollback script " + subject + " has no forward script.";
    case FindingKind::kRepeatableChanged:
      return "Repeatable script " + subject + " changed: its checksum is " + now +
             ", the baseline's " + then + "; it runs again.";
    case FindingKind::kMalformed:
      // The kinds that carry a detail end through Detailed, so each of these sentences closes with
      // ": DETAIL." or just ".".
      return "File " + subject + " is not taken by the runner as it is" + Detailed(finding);
    case FindingKind::kRenamed:
      return "Script " + subject + " is the script of " +
             Quoted(finding.With.empty() ? std::string() : finding.With.front()) +
             ", renamed after it shipped.";
    case FindingKind::kOutOfOrder:
      return "Entry " + subject + " is out of order" + Detailed(finding);
    case FindingKind::kMissingScript:
      return "Entry " + subject + " names a script that is not there" + Detailed(finding);
    case FindingKind::kUnlisted:
      return "Script " + subject + " is not listed, so the runner does not take it" +
             Detailed(finding);
    case FindingKind::kSumMismatch:
      return "The recorded sum of " + subject + " does not match" + Detailed(finding);
    case FindingKind::kSumMissing:
      return "Directory " + subject + " has no sum file" + Detailed(finding);
  }
  // Reached only for a kind value the switch does not name; the message is then the quoted subject
  // alone.
  return subject;
}

Place PlaceOf(const Report& report, const Finding& finding) {
  // Only removed and rollback-removed findings may point into the baseline, since their script is
  // no longer in the directory.
  const bool old =
      finding.Kind == FindingKind::kRemoved || finding.Kind == FindingKind::kRollbackRemoved;
  if (old && report.Baseline != "-" && !report.Baseline.empty() && finding.BaselineLine > 0) {
    return {report.Baseline, finding.BaselineLine};
  }
  return {finding.Path, 1};
}

std::string SlashPath(host::PathStyle style, std::string_view path) {
  std::string out(path);
  // Only the Windows rules treat "\" as a separator. Under POSIX a backslash is part of a name and
  // is kept here; UriReference later escapes it as %5C.
  if (style == host::PathStyle::kWindows) {
    for (char& c : out) {
      if (c == '\\') c = '/';
    }
  }
  return out;
}

// Converts separators first and then picks one of four forms: drive path, UNC path, slash-rooted
// path, or relative reference. *relative is set on every way out.
std::string UriReference(host::PathStyle style, std::string_view path, bool* relative) {
  const std::string slashed = SlashPath(style, path);
  std::string out;
  if (style == host::PathStyle::kWindows) {
    // VolumeNameLength reads the original path, and its result indexes slashed. That works because
    // SlashPath swaps bytes one for one and keeps the length.
    const std::size_t volume = host::VolumeNameLength(style, path);
    if (volume == 2 && slashed.size() > 2 && slashed[2] == '/') {
      // C:/a: the drive letter is the path's first segment.
      *relative = false;
      out = "file:///";
      out.append(slashed, 0, 2);
      AppendEscaped(std::string_view(slashed).substr(2), false, &out);
      return out;
    }
    // A longer volume starting with "//" is a server and share. "\\srv\share\x" becomes "file:"
    // followed by "//srv/share/x", whose leading "//" supplies the authority.
    if (volume > 2 && slashed.starts_with("//")) {
      // //server/share/a: the server is the authority.
      *relative = false;
      out = "file:";
      AppendEscaped(slashed, false, &out);
      return out;
    }
  }
  if (!slashed.empty() && slashed[0] == '/') {
    *relative = false;
    out = "file://";
    AppendEscaped(slashed, false, &out);
    return out;
  }
  *relative = true;
  // Everything else is a relative reference, escaped with a ":" in its first segment protected;
  // "./db/x" stays "./db/x".
  AppendEscaped(slashed, true, &out);
  return out;
}

Level LevelOf(const Finding& finding) {
  // Warnings and notes pass through unchanged; only an error can be lowered below.
  const Level level = RuleOf(finding.Kind).Severity;
  // An error-level kind is shown as a note when FailsCheck says this finding does not fail the
  // check.
  return level == Level::kError && !check::FailsCheck(finding) ? Level::kNote : level;
}

std::string Fingerprint(const Finding& finding) {
  // The 64-bit FNV-1a offset basis. Each byte is XORed in and then multiplied by the FNV prime,
  // wrapping modulo 2^64.
  std::uint64_t hash = 0xcbf29ce484222325u;
  auto feed = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3u;
    }
  };
  // Only the kind's name, the subject and the directory are hashed, never paths, lines or
  // checksums. That is why the test's two changed findings, at different paths with swapped
  // checksums, hash alike.
  feed(KindName(finding.Kind));
  // The line feed keeps the fields apart, so kind "ab" with subject "c" and kind "a" with subject
  // "bc" feed different bytes.
  feed("\n");
  feed(Subject(finding));
  // With several directories one subject may be in two of them.
  if (!finding.Dir.empty()) {
    feed("\n");
    feed(finding.Dir);
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  // Pre-filled with '0' and written from the last digit back, four bits at a time, so the result
  // is always 16 lower-case digits with the most significant first.
  std::string out(16, '0');
  for (std::size_t i = 16; i-- > 0;) {
    out[i] = kHex[hash & 0xF];
    hash >>= 4;
  }
  return out;
}

}  // namespace reports
