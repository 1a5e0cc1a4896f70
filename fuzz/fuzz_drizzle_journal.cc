// layouts::ParseDrizzleJournal and the drizzle layout on any journal.
//
// A journal is refused with one reason at a place inside it ("LINE:COLUMN:
// " with both from 1), or read into entries that agree member for member
// with the document the library parses into a tree of its own: the last
// "entries" array of the root object, each entry's last "tag" and "when".
// The layout then reads a directory with that journal and the scripts of
// some of its tags without failing (but where no entry has its script),
// each finding naming a valid UTF-8 entry with a reason.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "internal/layouts/drizzle.h"
#include "internal/layouts/layout.h"
#include "internal/platform/fakes/fake_host.h"
#include "internal/platform/fakes/memory_tree.h"

namespace {

// "LINE:COLUMN: " at the start of s, the line at most lines.
bool StartsWithLocation(std::string_view s, std::size_t lines) {
  std::size_t numbers[2] = {0, 0};
  for (std::size_t& n : numbers) {
    std::size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
      n = n * 10 + static_cast<std::size_t>(s[digits] - '0');
      if (++digits > 9) return false;
    }
    if (digits == 0 || s[0] == '0' || digits == s.size() || s[digits] != ':') return false;
    s.remove_prefix(digits + 1);
  }
  return numbers[0] <= lines && s.starts_with(' ') && s.size() > 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  std::vector<layouts::JournalEntry> entries;
  const errors::Error err = layouts::ParseDrizzleJournal(input, &entries);
  const nlohmann::json document = nlohmann::json::parse(input.begin(), input.end(), nullptr,
                                                        /*allow_exceptions=*/false);
  // The shape the reader asks for, judged on the library's own tree.
  bool shaped = !document.is_discarded() && document.is_object() && document.contains("entries") &&
                document.at("entries").is_array();
  if (shaped) {
    for (const nlohmann::json& entry : document.at("entries")) {
      shaped = shaped && entry.is_object() && entry.contains("tag") && entry.at("tag").is_string() &&
               entry.contains("when") && entry.at("when").is_number();
    }
  }
  FUZZ_CHECK(err.ok() == shaped, err.message());
  if (err) {
    const std::string& message = err.message();
    FUZZ_CHECK(entries.empty(), message);
    std::size_t lines = 1;
    for (char c : input) lines += c == '\n';
    FUZZ_CHECK(StartsWithLocation(message, lines), message);
    FUZZ_CHECK(fuzz::IsValidUtf8(message), message);
    for (char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, message);
    return 0;
  }
  FUZZ_CHECK(!document.is_discarded() && document.is_object(), std::string(input));
  const auto found = document.find("entries");
  FUZZ_CHECK(found != document.end() && found->is_array(), std::string(input));
  FUZZ_CHECK(found->size() == entries.size(), std::string(input));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const nlohmann::json& entry = (*found)[i];
    FUZZ_CHECK(entry.is_object(), std::string(input));
    FUZZ_CHECK(entry.at("tag").is_string() && entry.at("tag").get<std::string>() == entries[i].Tag,
               entries[i].Tag);
    FUZZ_CHECK(entry.at("when").is_number(), std::string(input));
    FUZZ_CHECK(entry.at("when").get<double>() == entries[i].WhenValue ||
                   entries[i].WhenValue != entries[i].WhenValue,
               entries[i].When);
    const auto idx = entry.find("idx");
    if (entries[i].HasIdx) {
      FUZZ_CHECK(idx != entry.end() && idx->is_number_integer() &&
                     idx->get<std::int64_t>() == entries[i].Idx,
                 std::string(input));
    }
  }

  // The directory: the journal, the scripts of the even entries, one
  // script no entry names.
  std::map<std::string, std::string> files{{"d/meta/_journal.json", std::string(input)},
                                           {"d/zz_unlisted.sql", ""}};
  for (std::size_t i = 0; i < entries.size(); i += 2) {
    const std::string& tag = entries[i].Tag;
    if (tag.empty() || tag.find('/') != std::string::npos || tag.find('\0') != std::string::npos)
      continue;
    files["d/" + tag + ".sql"] = tag;
  }
  fakes::MemoryTree tree(std::move(files), &fakes::NewFakeSha256);
  layouts::Scan scan;
  const errors::Error read = layouts::Drizzle().Read(tree, "d", &scan);
  if (read) {
    FUZZ_CHECK(scan.Entries.empty() && scan.Findings.empty(), read.message());
    // Only a journal none of whose entries has its script is no directory.
    FUZZ_CHECK(read.message() == "no drizzle migrations found in d", read.message());
    return 0;
  }
  FUZZ_CHECK(scan.Entries.size() <= entries.size(), std::string(input));
  for (const check::Finding& finding : scan.Findings) {
    const std::string& subject = check::IsEntryKind(finding.Kind) ? finding.Name : finding.Version;
    FUZZ_CHECK(fuzz::IsValidUtf8(subject), subject);
    FUZZ_CHECK(!finding.Detail.empty() && !finding.Path.empty(), subject);
  }
  return 0;
}
