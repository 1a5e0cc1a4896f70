// Micro-benchmarks of the command's hot parts, run by hand (see
// bench/run_bench.sh and docs/performance.md); never part of the tests.
//
//   build-bench/migration_plan_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmd/migration-plan/json_report.h"
#include "cmd/migration-plan/report.h"
#include "internal/platform/cli/json_writer.h"
#include "internal/platform/host/host.h"
#include "internal/platform/migrations/plan.h"
#include "internal/platform/text/quote.h"
#include "internal/reports/reports.h"

namespace {

// A typical forward-script path of a large project.
std::string ScriptPath(std::size_t i) {
  // Zero-pads the number to six digits and never truncates a longer one: ScriptPath(42) is
  // "db/migrations/000042_create_table_number_42.up.sql", and for 1234567 min(6, 7) is 6, so no
  // zeros are added. The 14-byte "db/migrations/" prefix and 7-byte ".up.sql" suffix are what
  // substr(14, size - 14 - 7) cuts off below to get the version.
  std::string number = std::to_string(i);
  return "db/migrations/" + std::string(6 - std::min<std::size_t>(6, number.size()), '0') + number +
         "_create_table_number_" + number + ".up.sql";
}

// --- SHA-256 ------------------------------------------------------------------

// The digest of bytes in hexadecimal, as the catalogue makes it.
std::string Sha256Hex(std::string_view bytes) {
  // A fresh hasher per call, so each benchmark pass pays for setup and hex encoding as well as the
  // hashing.
  std::unique_ptr<host::Sha256> sha = host::NewSha256();
  sha->Update(bytes.data(), bytes.size());
  return host::HexDigest(sha->Finish());
}

void BM_Sha256Hex(benchmark::State& state) {
  // state.range(0) bytes of 'x', run at 64 bytes, 4 KiB and 1 MiB, to separate the per-call cost
  // from the per-byte rate.
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::string hex = Sha256Hex(bytes);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256Hex)->Arg(64)->Arg(4 << 10)->Arg(1 << 20);

// --- JSON -----------------------------------------------------------------------

void BM_JsonAppendQuoted(benchmark::State& state, std::string input) {
  std::string out;
  for (auto _ : state) {
    // out is reused across passes rather than built anew; DoNotOptimize on its data keeps the
    // quoted result from being dropped.
    out.clear();
    cli::json::AppendQuoted(input, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}
// The three inputs are a typical script path, a 64-character checksum-like string, and a mix of
// tabs, quotes, HTML characters, control bytes, bytes outside valid UTF-8 and multibyte sequences.
BENCHMARK_CAPTURE(BM_JsonAppendQuoted, path, ScriptPath(123456));
BENCHMARK_CAPTURE(BM_JsonAppendQuoted, checksum, std::string(64, 'a'));
BENCHMARK_CAPTURE(BM_JsonAppendQuoted, escapes,
                  std::string("tab\there \"quoted\" <b>&amp;</b> \x01\x1f line\nend \xff\xfe "
                              "caf\xc3\xa9 \xe2\x80\xa8"));

// An output stream that takes everything and keeps nothing.
class DiscardStream final : public host::OutputStream {
 public:
  // Reports every byte as written in one call, so writers never loop on short writes; bytes_ grows
  // over the whole run, not per pass.
  errors::Error WriteSome(const char* data, std::size_t size, std::size_t* written) override {
    benchmark::DoNotOptimize(data);
    *written = size;
    bytes_ += size;
    return errors::Error();
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// Each version is the path with its 14-byte prefix and 7-byte suffix removed, the checksum is the
// digest of the path text, and every tenth entry (i = 0, 10, 20, ...) has no rollback script, so
// both rollback forms appear. The instant is fixed, so each run builds the same report.
migration_plan::output Report(std::size_t count) {
  std::vector<migrations::PlanEntry> plan;
  plan.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    migrations::PlanEntry entry;
    entry.UpFile = ScriptPath(i);
    entry.Version = entry.UpFile.substr(14, entry.UpFile.size() - 14 - 7);
    entry.Checksum = Sha256Hex(entry.UpFile);
    entry.RollbackAvailable = i % 10 != 0;
    if (entry.RollbackAvailable) {
      entry.DownFile = "db/migrations/" + entry.Version + ".down.sql";
    }
    plan.push_back(std::move(entry));
  }
  return migration_plan::BuildReport("db/migrations", std::move(plan),
                                     host::Instant{1'700'000'000, 123'456'789});
}

void BM_JsonReport(benchmark::State& state) {
  // The report is built once, outside the timed loop, so only writing it is measured.
  const migration_plan::output report = Report(static_cast<std::size_t>(state.range(0)));
  DiscardStream out;
  for (auto _ : state) {
    if (migration_plan::WriteJsonReport(report, out)) state.SkipWithError("WriteJsonReport failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  // out.bytes() is the total over all passes, so the rate is bytes written per second over the
  // run.
  state.SetBytesProcessed(static_cast<std::int64_t>(out.bytes()));
}
BENCHMARK(BM_JsonReport)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_TextReport(benchmark::State& state) {
  const migration_plan::output report = Report(static_cast<std::size_t>(state.range(0)));
  DiscardStream out;
  for (auto _ : state) migration_plan::WriteTextReport(report, out);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(out.bytes()));
}
BENCHMARK(BM_TextReport)->Arg(10'000)->Unit(benchmark::kMillisecond);

// --- the verify report in each format ---------------------------------------

// A verify report of n findings, the kinds in turn (FindingKind order),
// each about a script named as ScriptPath names it, with checksums where
// the kind has them, as a baseline file's report.
check::Report VerifyReport(std::size_t n) {
  // Two fixed digests serve as the now and then checksums of every finding, so findings differ
  // only in kind, path and version.
  const std::string now = Sha256Hex("now");
  const std::string then = Sha256Hex("then");
  std::vector<check::Finding> findings;
  findings.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    check::Finding finding;
    // Kinds cycle by index, finding i taking kind i % kKindCount, so 100,000 findings spread
    // nearly evenly over all kinds.
    finding.Kind = check::KindAt(i % check::kKindCount);
    finding.Path = ScriptPath(i);
    std::string version = finding.Path.substr(14, finding.Path.size() - 14 - 7);
    if (check::IsEntryKind(finding.Kind)) {
      finding.Name = std::move(version);
    } else {
      finding.Version = std::move(version);
    }
    finding.Checksum = now;
    finding.BaselineChecksum = then;
    if (finding.Kind == check::FindingKind::kDuplicateVersion) {
      finding.Number = std::to_string(i);
      finding.With = {"other"};
    }
    if (finding.Kind == check::FindingKind::kRemoved) finding.BaselineLine = 7 * i + 3;
    findings.push_back(std::move(finding));
  }
  return check::BuildReport("db/plan.json", "db/migrations", std::move(findings));
}

// One document of the report of state.range(0) findings a pass; the
// counter "document" is its size in bytes.
void BM_VerifyFormat(benchmark::State& state,
                     errors::Error (*write)(const check::Report&, host::OutputStream&)) {
  const check::Report report = VerifyReport(static_cast<std::size_t>(state.range(0)));
  DiscardStream out;
  for (auto _ : state) {
    // write is one of the six report writers registered below; a failure stops the benchmark with
    // an error instead of a time.
    if (write(report, out)) state.SkipWithError("the write failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(out.bytes()));
  // Every pass writes the same report, so total bytes over passes is the size of one document.
  state.counters["document"] =
      static_cast<double>(out.bytes()) / static_cast<double>(state.iterations());
}
// Each format writes the same 100,000-finding report, so their times and document sizes compare
// directly.
BENCHMARK_CAPTURE(BM_VerifyFormat, text, &reports::WriteTextReport)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyFormat, json, &reports::WriteJsonReport)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyFormat, sarif, &reports::WriteSarifReport)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyFormat, github, &reports::WriteGithubReport)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyFormat, markdown, &reports::WriteMarkdownReport)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VerifyFormat, codequality, &reports::WriteCodeQualityReport)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);

// --- text::Quote ----------------------------------------------------------------

void BM_TextQuote(benchmark::State& state, std::string input) {
  for (auto _ : state) {
    // A new string is built each pass, unlike the reused buffer of the JSON quoting above.
    std::string quoted = text::Quote(input);
    benchmark::DoNotOptimize(quoted);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}
BENCHMARK_CAPTURE(BM_TextQuote, word, std::string("yaml"));
BENCHMARK_CAPTURE(BM_TextQuote, path, ScriptPath(123456));
BENCHMARK_CAPTURE(BM_TextQuote, mixed,
                  std::string("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \x01\x7f\xff "
                              "\"q\" \\ \t\n\xe2\x80\x8b"));

// --- the catalogue's ordering -------------------------------------------------

// Sorts 100,000 forward-script paths as whole std::string values, i.e. by
// unsigned bytes: what the catalogue did before it sorted the bare names by
// their leading bytes, kept as the yardstick for the ordering's cost. The input is shuffled, as a
// directory listing is in no useful order.
void BM_SortPaths(benchmark::State& state) {
  std::vector<std::string> shuffled;
  shuffled.reserve(static_cast<std::size_t>(state.range(0)));
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    shuffled.push_back(ScriptPath(static_cast<std::size_t>(i)));
  }
  // A fixed seed gives the same shuffled order on every run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(42));
  for (auto _ : state) {
    // The copy is made with timing paused, so each pass sorts a fresh unsorted vector and only
    // std::sort is timed.
    state.PauseTiming();
    std::vector<std::string> paths = shuffled;
    state.ResumeTiming();
    std::sort(paths.begin(), paths.end());
    benchmark::DoNotOptimize(paths.data());
    state.PauseTiming();
    paths = {};  // the release is not part of the sort
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SortPaths)->Arg(100'000)->Unit(benchmark::kMillisecond);

// --- the whole catalogue, without the kernel ----------------------------------

// A directory held in memory with no bookkeeping, so what is measured is
// Plan itself: filtering, ordering, hashing, pairing and the entries.
class MemoryFileSystem final : public host::FileSystem {
 public:
  // Each script gives two listing names, VERSION.up.sql and VERSION.down.sql, plus the joined path
  // dir/VERSION.down.sql in existing_; every script's content is script_size bytes of 's'.
  MemoryFileSystem(std::string dir, std::size_t scripts, std::size_t script_size)
      : dir_(std::move(dir)), contents_(script_size, 's') {
    for (std::size_t i = 0; i < scripts; ++i) {
      std::string base = ScriptPath(i).substr(14);  // NNNNNN_..._N.up.sql
      std::string version = base.substr(0, base.size() - 7);
      listing_.push_back(base);
      listing_.push_back(version + ".down.sql");
      existing_.insert(dir_ + "/" + version + ".down.sql");
    }
    // Shuffled with a fixed seed, so Plan must do its own filtering and ordering on the same input
    // each run.
    std::shuffle(listing_.begin(), listing_.end(), std::mt19937_64(7));
  }

  // Ignores the directory name, reports each listed name as a regular file and returns a Directory
  // that refers back to this object, which must outlive it.
  errors::Error VisitDirectory(const std::string&,
                               const std::function<void(const host::ListedEntry& entry)>& visit,
                               std::unique_ptr<host::Directory>* directory) override {
    for (const std::string& name : listing_) {
      visit(host::ListedEntry{name, host::EntryType::kRegular});
    }
    *directory = std::make_unique<Directory>(*this);
    return errors::Error();
  }
  errors::Error OpenFile(const std::string& path, std::unique_ptr<host::ReadableFile>*) override {
    return errors::Error::New("open " + path + ": not in this benchmark");
  }

 private:
  class Directory final : public host::Directory {
   public:
    explicit Directory(MemoryFileSystem& fs) : fs_(fs) {}
    errors::Error ReadAll(
        const std::string&, const std::string&, host::EntryType, char* buffer, std::size_t capacity,
        const std::function<void(const char* data, std::size_t size)>& take) override {
      // Ignores the names and type and serves the same contents_ for every script, in chunks of at
      // most capacity bytes: 200 bytes with a capacity of 128 gives take calls of 128 and then 72.
      std::string_view rest = fs_.contents_;
      while (!rest.empty()) {
        const std::size_t n = std::min(capacity, rest.size());
        std::memcpy(buffer, rest.data(), n);
        take(buffer, n);
        rest.remove_prefix(n);
      }
      return errors::Error();
    }
    bool Exists(const std::string&, const std::string& path) override {
      // Matches the second argument against the full paths stored by the constructor, so only
      // "db/migrations/VERSION.down.sql" joined the same way is found.
      return fs_.existing_.count(path) != 0;
    }

   private:
    MemoryFileSystem& fs_;
  };

  std::string dir_;
  std::string contents_;
  std::vector<std::string> listing_;
  std::unordered_set<std::string> existing_;
};

void BM_PlanInMemory(benchmark::State& state) {
  // 10,000 scripts of 200 bytes each; the listing holds 20,000 names.
  MemoryFileSystem fs("db/migrations", static_cast<std::size_t>(state.range(0)), 200);
  // Only the file system, the path rules and the digest are used.
  host::Host& native = host::Native();
  // Clock and standard streams come from the native host; only the file system, path style and
  // digest factory are set here.
  host::Host on_memory{fs,         native.clock,    native.out,
                       native.err, native.in,       host::PathStyle::kPosix,
                       nullptr,    &host::NewSha256};
  for (auto _ : state) {
    std::vector<migrations::PlanEntry> plan;
    if (migrations::Plan(on_memory, "db/migrations", &plan)) {
      state.SkipWithError("Plan failed");
    }
    benchmark::DoNotOptimize(plan.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlanInMemory)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
