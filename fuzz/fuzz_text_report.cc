// The text report on any names: the input, split at its bytes 0x00, gives
// a version (or an entry's name), another version for with=, a detail and
// the directory (also the baseline's file). A finding of every kind is made
// of them, and the report must hold one line a finding and no raw control
// character, line or paragraph separator anywhere; each word of a line is
// either the value as it is, when nothing in it would break or hide in the
// line, or a literal between double quotes whose escapes, read back by
// fuzz::ReadQuoted (not the program's reader), give the value byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/text/unicode.h"
#include "internal/reports/reports.h"

namespace {

using reports::Finding;
using reports::Report;

const std::string kSum(64, 'a');

// Whether a word may stand as it is: not empty, no leading '"', and valid
// UTF-8 of characters that print (the ASCII space among them).
bool Clear(std::string_view s) {
  if (s.empty() || s.front() == '"') return false;
  while (!s.empty()) {
    char32_t cp;
    const std::size_t n = fuzz::ReferenceDecode(s, &cp);
    if (n == 0 || !text::IsPrintable(cp)) return false;
    s.remove_prefix(n);
  }
  return true;
}

// Reads the word at *pos of line, which must be want: as it is when want is
// clear, else quoted. Moves *pos past it.
void ExpectWord(std::string_view line, std::size_t* pos, std::string_view want) {
  const std::string_view rest = line.substr(*pos);
  if (Clear(want)) {
    FUZZ_CHECK(rest.starts_with(want), line);
    *pos += want.size();
    return;
  }
  std::string decoded;
  const std::size_t length = fuzz::ReadQuoted(rest, &decoded);
  FUZZ_CHECK(length != 0 && decoded == want, line);
  *pos += length;
}

void Expect(std::string_view line, std::size_t* pos, std::string_view literal) {
  FUZZ_CHECK(line.substr(*pos).starts_with(literal), line);
  *pos += literal.size();
}

// No byte below 0x20 but the line feed, no DEL, no C1 control, no U+2028
// or U+2029, and nothing that is not UTF-8.
void CheckNothingRaw(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    char32_t cp;
    const std::size_t n = fuzz::ReferenceDecode(rest, &cp);
    FUZZ_CHECK(n != 0, text);
    FUZZ_CHECK(
        (cp >= 0x20 || cp == '\n') && !(cp >= 0x7F && cp <= 0x9F) && cp != 0x2028 && cp != 0x2029,
        text);
    rest.remove_prefix(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  std::vector<std::string> parts;
  while (parts.size() < 3) {
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, split));
    input.remove_prefix(split + 1);
  }
  parts.emplace_back(input);
  parts.resize(4);
  const std::string& subject = parts[0];
  const std::string& other = parts[1];
  const std::string& detail = parts[2];
  const std::string& dir = parts[3];

  std::vector<Finding> findings;
  for (std::size_t i = 0; i < check::kKindCount; ++i) {
    Finding finding{check::KindAt(i), subject, kSum, kSum};
    if (check::IsEntryKind(finding.Kind)) {
      finding.Name = subject;
      finding.Version.clear();
    }
    finding.Number = "1";
    finding.With = {other};
    finding.Detail = detail;
    findings.push_back(std::move(finding));
  }
  const Report report = check::BuildReport(dir, dir, std::move(findings));
  fakes::FakeStream out;
  FUZZ_CHECK(reports::WriteTextReport(report, out).ok(), "write");
  FUZZ_CHECK(out.writes.size() == 1, out.text);
  const std::string_view text = out.text;
  CheckNothingRaw(text);

  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  FUZZ_CHECK(start == text.size(), text);
  const std::size_t head = dir.empty() ? 2 : 3;
  FUZZ_CHECK(lines.size() == head + check::kKindCount, text);

  std::size_t pos = 0;
  if (!dir.empty()) {
    Expect(lines[0], &pos, "Baseline: ");
    ExpectWord(lines[0], &pos, dir);
    FUZZ_CHECK(pos == lines[0].size(), lines[0]);
    pos = 0;
    Expect(lines[1], &pos, "Migration directory: ");
    ExpectWord(lines[1], &pos, dir);
    FUZZ_CHECK(pos == lines[1].size(), lines[1]);
  } else {
    FUZZ_CHECK(lines[0] == "Migration directory: ", lines[0]);
  }
  FUZZ_CHECK(lines[head - 1] == "Findings: " + std::to_string(check::kKindCount), text);
  for (std::size_t i = 0; i < check::kKindCount; ++i) {
    const std::string_view line = lines[head + i];
    pos = 0;
    Expect(line, &pos, "- ");
    Expect(line, &pos, check::KindName(check::KindAt(i)));
    Expect(line, &pos, " ");
    ExpectWord(line, &pos, subject);
    Expect(line, &pos, " number=1 with=");
    ExpectWord(line, &pos, other);
    if (!detail.empty()) {
      Expect(line, &pos, " detail=");
      ExpectWord(line, &pos, detail);
    }
    Expect(line, &pos, " checksum=" + kSum + " baseline=" + kSum);
    FUZZ_CHECK(pos == line.size(), line);
  }
  return 0;
}
