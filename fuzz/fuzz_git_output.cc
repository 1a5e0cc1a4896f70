// The parsing of git's output, and a GitTree reading whatever git says.
//
// The first byte picks the piece. For ls-tree: every record parsed refers
// to the input, its path is not empty and its object is hexadecimal; the
// records written back in git's form parse to the same records. For
// cat-file (the first line names the objects asked for, the rest is the
// output): the spans lie in the output, in order, without overlap. For the
// tree: a layout reading a directory that git lists and reads as the input
// says never crashes, and a failure is git's or its output's, or absence.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "internal/layouts/git_tree.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"

namespace {

bool Inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void LsTree(std::string_view input) {
  const std::string shown(input);
  std::vector<layouts::git::LsTreeRecord> records;
  if (layouts::git::ParseLsTree(input, &records)) {
    FUZZ_CHECK(records.empty(), shown);
    return;
  }
  std::string again;
  for (const auto& r : records) {
    FUZZ_CHECK(Inside(r.Path, input) && Inside(r.Object, input) && !r.Path.empty(), shown);
    FUZZ_CHECK(r.Object.find_first_not_of("0123456789abcdef") == std::string_view::npos, shown);
    again.append(r.Mode).append(" ").append(r.Type).append(" ").append(r.Object);
    if (r.HasSize) again.append(" ").append(r.Type == "blob" ? std::to_string(r.Size) : "-");
    again.append("\t").append(r.Path);
    again.push_back('\0');
  }
  std::vector<layouts::git::LsTreeRecord> reparsed;
  FUZZ_CHECK(!layouts::git::ParseLsTree(again, &reparsed), shown);
  FUZZ_CHECK(reparsed.size() == records.size(), shown);
  for (std::size_t i = 0; i < records.size(); ++i) {
    FUZZ_CHECK(reparsed[i].Path == records[i].Path && reparsed[i].Size == records[i].Size &&
                   reparsed[i].HasSize == records[i].HasSize &&
                   reparsed[i].Object == records[i].Object && reparsed[i].Type == records[i].Type,
               shown);
  }
}

void CatFile(std::string_view input) {
  const std::string shown(input);
  const std::size_t end = input.find('\n');
  if (end == std::string_view::npos) return;
  std::vector<std::string> objects;
  std::string_view names = input.substr(0, end);
  while (!names.empty()) {
    const std::size_t space = names.find(' ');
    if (space != 0) objects.emplace_back(names.substr(0, space));
    names.remove_prefix(space == std::string_view::npos ? names.size() : space + 1);
  }
  const std::string_view out = input.substr(end + 1);
  std::vector<layouts::git::Span> spans;
  if (layouts::git::ParseCatFileBatch(out, objects, &spans)) {
    FUZZ_CHECK(spans.empty(), shown);
    return;
  }
  FUZZ_CHECK(spans.size() == objects.size(), shown);
  std::size_t at = 0;
  for (const auto& span : spans) {
    FUZZ_CHECK(span.Offset >= at && span.Offset + span.Size <= out.size(), shown);
    at = span.Offset + span.Size;
  }
}

void Tree(std::string_view input) {
  // The listing and the batch, split at the first "\n\n".
  const std::size_t split = input.find("\n\n");
  const std::string listing(input.substr(0, split));
  const std::string batch(split == std::string_view::npos ? "" : input.substr(split + 2));
  fakes::FakeHost fake(host::PathStyle::kPosix, {}, &fakes::NewFakeSha256);
  const std::string commit(40, 'c');
  fake.processes.Answer(
      "git --literal-pathspecs ls-tree -r -t -z --full-tree " + commit + " -- db/",
      {0, listing});
  fake.processes.Answer("git cat-file --batch --buffer", {0, batch});
  layouts::GitTree tree(fake.host, commit, "", "/repo", "the base");
  layouts::Scan scan;
  const errors::Error err = layouts::GolangMigrate().Read(tree, "db", &scan);
  FUZZ_CHECK(err || !scan.Entries.empty(), listing);
  FUZZ_CHECK(fake.processes.runs().size() <= 2, listing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input = fuzz::AsText(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      LsTree(input);
      break;
    case 1:
      CatFile(input);
      break;
    default:
      Tree(input);
  }
  return 0;
}
