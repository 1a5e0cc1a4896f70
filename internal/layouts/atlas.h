// The sum file of an Atlas migration directory, atlas.sum: how Atlas
// makes it and reads it, shared by the atlas layout and its fuzz target.
//
// Atlas hashes the directory's *.sql files in the byte order of their
// names with one running SHA-256: for each file its name, then (unless
// its first line holds "atlas:sum ignore") its bytes, the line of that
// file being the digest of all written so far. atlas.sum is
//   h1:SUM
//   NAME h1:HASH        (one line per hashed file)
// with HASH and SUM in standard base64 with padding, SUM the SHA-256 of
// every line's NAME then HASH.
#ifndef MIGRATION_PLAN_INTERNAL_LAYOUTS_ATLAS_H_
#define MIGRATION_PLAN_INTERNAL_LAYOUTS_ATLAS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/errors/error.h"
#include "internal/platform/host/sha256.h"

namespace layouts {

struct AtlasSumLine {
  std::string Name;
  std::string Hash;      // without "h1:"
  std::size_t Line = 0;  // in the sum file, from 1 (0 for a line made here)
};

struct AtlasSum {
  std::string Header;  // the first line without "h1:"
  std::vector<AtlasSumLine> Lines;
};

// Reads the text of atlas.sum as Atlas reads it: lines end in "\n" or
// "\r\n", the last one may have no end; the first line is the sum, with or
// without "h1:"; each further line is split at its first "h1:" into the
// name (trimmed of white space) and the hash (as it is). Fails with
// "LINE: REASON" for a line without "h1:", a blank one included, and for
// a line longer than Atlas reads; *sum is then empty.
[[nodiscard]] errors::Error ParseAtlasSum(std::string_view text, AtlasSum* sum);

// The header Atlas makes of lines: base64 of the SHA-256 of each line's
// Name then Hash, made with digest (started over first).
std::string AtlasSumHeader(const std::vector<AtlasSumLine>& lines, host::Sha256& digest);

// Whether Atlas leaves the file of contents out of the sum (its name still
// goes into the running digest): its first line matches Atlas's directive
// pattern with the directive "sum" and the argument "ignore".
bool AtlasSumIgnored(std::string_view contents);

// A running digest over a directory's files, as Atlas makes the lines,
// with digest (started over first; SHA-256 unless a test says otherwise),
// room made for as many lines as files.
class AtlasSumWriter {
 public:
  explicit AtlasSumWriter(std::unique_ptr<host::Sha256> digest, std::size_t files = 0);

  // Adds the next file in name order; returns whether it has a line.
  bool Add(std::string_view name, std::string_view contents);
  const std::vector<AtlasSumLine>& lines() const { return lines_; }

 private:
  std::unique_ptr<host::Sha256> digest_;
  std::vector<AtlasSumLine> lines_;
};

// The text of atlas.sum for lines, as Atlas writes it.
std::string AtlasSumText(const std::vector<AtlasSumLine>& lines, host::Sha256& digest);

}  // namespace layouts

#endif  // MIGRATION_PLAN_INTERNAL_LAYOUTS_ATLAS_H_
