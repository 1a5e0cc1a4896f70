// check::ParseBaseline on any bytes.
//
// Every input ends in exactly one outcome: a plan, or one refusal of one
// line. A plan has at least one entry, no version twice, versions and the
// directory in valid UTF-8, and checksums of 64 lower-case hexadecimal
// digits, and it agrees member for member with the document the library
// parses into a tree of its own. A refusal names the file, then either a
// line and column (and the input is then not JSON) or the member at fault
// (and the input is JSON).
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/check/baseline.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kContext = "invalid baseline fuzz.json";

bool IsChecksum(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// ":LINE:COLUMN: " with both numbers from 1, at the start of s.
bool StartsWithLocation(std::string_view s) {
  auto number = [&s]() {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    const bool ok = n > 0 && s[0] != '0';
    s.remove_prefix(n);
    return ok;
  };
  if (!s.starts_with(':')) return false;
  s.remove_prefix(1);
  if (!number() || !s.starts_with(':')) return false;
  s.remove_prefix(1);
  return number() && s.starts_with(": ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  check::Baseline baseline;
  const errors::Error err = check::ParseBaseline("fuzz.json", input, &baseline);
  const bool is_json = nlohmann::json::accept(input.begin(), input.end());

  if (!err.ok()) {
    const std::string& message = err.message();
    FUZZ_CHECK(baseline.Entries.empty() && baseline.MigrationsDir.empty(), message);
    FUZZ_CHECK(fuzz::IsValidUtf8(message), message);
    for (char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, message);
    FUZZ_CHECK(std::string_view(message).starts_with(kContext), message);
    const std::string_view rest = std::string_view(message).substr(kContext.size());
    if (StartsWithLocation(rest)) {
      FUZZ_CHECK(!is_json, message);
    } else {
      FUZZ_CHECK(rest.starts_with(": ") && rest.size() > 2, message);
      FUZZ_CHECK(is_json, message);
    }
    return 0;
  }

  FUZZ_CHECK(is_json, std::string(input));
  FUZZ_CHECK(!baseline.Entries.empty(), std::string(input));
  FUZZ_CHECK(fuzz::IsValidUtf8(baseline.MigrationsDir), baseline.MigrationsDir);
  std::set<std::string> versions;
  for (const check::BaselineEntry& entry : baseline.Entries) {
    FUZZ_CHECK(fuzz::IsValidUtf8(entry.Version), entry.Version);
    FUZZ_CHECK(versions.insert(entry.Version).second, entry.Version);
    FUZZ_CHECK(IsChecksum(entry.Checksum), entry.Checksum);
  }

  // The same document as a tree: the reader kept exactly its values. Each
  // member it reads is there once (else it would have refused), so the
  // tree's choice among repeated keys does not matter.
  const nlohmann::json tree = nlohmann::json::parse(input.begin(), input.end(), nullptr,
                                                    /*allow_exceptions=*/false);
  FUZZ_CHECK(tree.is_object(), std::string(input));
  FUZZ_CHECK(tree.at("migrations_dir").get_ref<const std::string&>() == baseline.MigrationsDir,
             std::string(input));
  const nlohmann::json& sequence = tree.at("migration_sequence");
  FUZZ_CHECK(sequence.is_array() && sequence.size() == baseline.Entries.size(), std::string(input));
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const nlohmann::json& entry = sequence.at(i);
    FUZZ_CHECK(entry.at("version").get_ref<const std::string&>() == baseline.Entries[i].Version,
               std::string(input));
    FUZZ_CHECK(entry.at("checksum").get_ref<const std::string&>() == baseline.Entries[i].Checksum,
               std::string(input));
    FUZZ_CHECK(entry.at("rollback_available").get<bool>() == baseline.Entries[i].RollbackAvailable,
               std::string(input));
  }
  return 0;
}
