// layouts::ParseAtlasSum, the atlas:sum directive and the atlas layout on
// any bytes.
//
// As a sum file, the bytes are refused at one line that has no "h1:" or is
// too long, or read into one line each after the first, each name trimmed
// of white space at both ends; written again, the lines read back the same.
// As a script, the bytes and the sum the layout writes for them check
// clean; without a sum they are sum-missing; edited after hashing they are
// a sum-mismatch (unless left out of the sum by its directive). The
// layout never fails on a sum file it can read.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internal/layouts/atlas.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

layouts::Scan ReadDir(std::map<std::string, std::string> files, errors::Error* err) {
  fakes::MemoryTree tree(std::move(files), &fakes::NewFakeSha256);
  layouts::Scan scan;
  *err = layouts::Atlas().Read(tree, "m", &scan);
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::vector<std::string_view> lines = Lines(input);
  // The trees below hash with the same stand-in.
  const std::unique_ptr<host::Sha256> digest = fakes::NewFakeSha256();

  layouts::AtlasSum sum;
  const errors::Error err = layouts::ParseAtlasSum(input, &sum);
  if (err) {
    const std::string& message = err.message();
    FUZZ_CHECK(sum.Header.empty() && sum.Lines.empty(), message);
    const std::size_t colon = message.find(": ");
    FUZZ_CHECK(colon != std::string::npos && colon > 0, message);
    const std::size_t number = std::stoul(message.substr(0, colon));
    FUZZ_CHECK(number >= 1 && number <= lines.size(), message);
    const std::string_view line = lines[number - 1];
    FUZZ_CHECK(line.size() >= 64 * 1024 || (number > 1 && line.find("h1:") == line.npos), message);
  } else {
    FUZZ_CHECK(sum.Lines.size() + (lines.empty() ? 0 : 1) == lines.size(), std::string(input));
    bool round_trip = true;
    for (const layouts::AtlasSumLine& line : sum.Lines) {
      FUZZ_CHECK(line.Name.find("h1:") == std::string::npos, line.Name);
      if (!line.Name.empty()) {
        FUZZ_CHECK(!IsAsciiSpace(line.Name.front()) && !IsAsciiSpace(line.Name.back()), line.Name);
      }
      if (line.Hash.ends_with('\r')) round_trip = false;
    }
    if (round_trip) {
      layouts::AtlasSum again;
      FUZZ_CHECK(!layouts::ParseAtlasSum(layouts::AtlasSumText(sum.Lines, *digest), &again),
                 std::string(input));
      FUZZ_CHECK(again.Header == layouts::AtlasSumHeader(sum.Lines, *digest), std::string(input));
      FUZZ_CHECK(again.Lines.size() == sum.Lines.size(), std::string(input));
      for (std::size_t i = 0; i < again.Lines.size(); ++i) {
        FUZZ_CHECK(again.Lines[i].Name == sum.Lines[i].Name, sum.Lines[i].Name);
        FUZZ_CHECK(again.Lines[i].Hash == sum.Lines[i].Hash, sum.Lines[i].Hash);
      }
    }
  }

  // The bytes as the sum file of two scripts.
  const std::map<std::string, std::string> scripts{{"m/1_a.sql", "CREATE TABLE a;\n"},
                                                   {"m/2_b.sql", "-- atlas:sum ignore\n"}};
  std::map<std::string, std::string> files = scripts;
  files["m/atlas.sum"] = std::string(input);
  errors::Error read;
  layouts::Scan scan = ReadDir(files, &read);
  FUZZ_CHECK(read.ok() == err.ok(), read.message());
  for (const check::Finding& finding : scan.Findings) {
    const std::string& subject = check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version;
    FUZZ_CHECK(fuzz::IsValidUtf8(subject), subject);
    FUZZ_CHECK(!finding.Detail.empty() && !finding.Path.empty(), subject);
  }

  // The bytes as a script, hashed.
  layouts::AtlasSumWriter writer(fakes::NewFakeSha256());
  writer.Add("1_a.sql", scripts.at("m/1_a.sql"));
  writer.Add("2_b.sql", scripts.at("m/2_b.sql"));
  const bool listed = writer.Add("5_x.sql", input);
  FUZZ_CHECK(listed == !layouts::AtlasSumIgnored(input), std::string(input));
  files = scripts;
  files["m/5_x.sql"] = std::string(input);
  files["m/atlas.sum"] = layouts::AtlasSumText(writer.lines(), *digest);
  scan = ReadDir(files, &read);
  FUZZ_CHECK(read.ok() && scan.Findings.empty(), read.message());
  FUZZ_CHECK(scan.Entries.size() == 3, std::string(input));
  files["m/5_x.sql"] = std::string(input) + ";";
  scan = ReadDir(files, &read);
  const bool still_listed = !layouts::AtlasSumIgnored(files["m/5_x.sql"]);
  FUZZ_CHECK(read.ok(), read.message());
  FUZZ_CHECK(scan.Findings.empty() == (!listed && !still_listed), std::string(input));
  files.erase("m/atlas.sum");
  scan = ReadDir(files, &read);
  FUZZ_CHECK(read.ok() && scan.Findings.size() == 1 &&
                 scan.Findings[0].Kind == check::FindingKind::kSumMissing,
             std::string(input));
  return 0;
}
