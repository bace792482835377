// First-fit free-run search: the engine's indexed search against the plain reference scan.
//
// A bitmap of 2^24 clusters, fragmented like a well-used volume (runs of 1 to 64 used and free
// clusters alternating, about half used, with a free area at the end), takes 1,000 placement
// requests of 1 to 4,096 clusters; every run found is marked used, as a move would. Both searches
// work on identical fresh copies; their answers must be identical. The last line is the speedup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

#include "engine/volume/VolumeBitmap.h"

namespace {

using vornel::FreeRunSearch;
using vornel::VolumeBitmap;

constexpr std::uint64_t kClusters = 1ull << 24;
constexpr std::uint64_t kFreeTail = kClusters / 16;  // the unfragmented end of the volume
constexpr std::uint64_t kMaxRun = 64;
constexpr int kQueries = 1000;
constexpr std::uint64_t kMaxQuery = 4096;
constexpr std::uint64_t kSeed = 20240611;

struct Workload {
  std::vector<std::uint8_t> bits;      // as the file system delivers them, 1 = used
  std::vector<std::uint64_t> queries;  // cluster counts, in order
};

Workload MakeWorkload() {
  std::mt19937_64 rng(kSeed);
  std::uniform_int_distribution<std::uint64_t> runLength(1, kMaxRun);
  std::uniform_int_distribution<std::uint64_t> queryLength(1, kMaxQuery);
  Workload w;
  w.bits.assign(kClusters / 8 + 1, 0);
  bool used = true;
  for (std::uint64_t c = 0; c < kClusters - kFreeTail;) {
    const std::uint64_t end = std::min(c + runLength(rng), kClusters - kFreeTail);
    if (used)
      for (; c < end; ++c) w.bits[c / 8] = static_cast<std::uint8_t>(w.bits[c / 8] | (1u << (c % 8)));
    c = end;
    used = !used;
  }
  for (int i = 0; i < kQueries; ++i) w.queries.push_back(queryLength(rng));
  return w;
}

struct Answer {
  bool found = false;
  std::uint64_t start = 0;
  bool operator==(const Answer&) const = default;
};

// One pass of the workload on a fresh copy; only the searches and marks are timed.
struct Run {
  std::vector<Answer> answers;
  double seconds = 0;
};

Run RunWorkload(const Workload& w, FreeRunSearch search, benchmark::State& state) {
  state.PauseTiming();
  VolumeBitmap bitmap;
  bitmap.Assign(w.bits.data(), kClusters);
  bitmap.SetSearch(search);
  Run run;
  run.answers.resize(w.queries.size());
  state.ResumeTiming();
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < w.queries.size(); ++i) {
    Answer& a = run.answers[i];
    a.found = bitmap.FindFreeRun(w.queries[i], &a.start);
    if (a.found) bitmap.MarkUsed(a.start, w.queries[i]);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return run;
}

// What both benchmarks leave behind for the comparison: the answers and the mean time per workload.
struct Outcome {
  std::vector<Answer> answers;
  double totalSeconds = 0;
  int runs = 0;
  double MeanSeconds() const { return runs == 0 ? 0 : totalSeconds / runs; }
};

void Register(const char* name, const Workload& w, FreeRunSearch search, int iterations, Outcome& outcome) {
  benchmark::RegisterBenchmark(name,
                               [&w, search, &outcome](benchmark::State& state) {
                                 for (auto _ : state) {
                                   Run run = RunWorkload(w, search, state);
                                   outcome.totalSeconds += run.seconds;
                                   ++outcome.runs;
                                   outcome.answers = std::move(run.answers);
                                 }
                                 state.counters["queries"] = static_cast<double>(w.queries.size());
                               })
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

std::size_t FirstMismatch(const Outcome& a, const Outcome& b) {
  std::size_t i = 0;
  while (i < a.answers.size() && i < b.answers.size() && a.answers[i] == b.answers[i]) ++i;
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  const Workload workload = MakeWorkload();
  Outcome indexed;
  Outcome reference;
  Register("FreeRuns/Indexed", workload, FreeRunSearch::Indexed, 50, indexed);
  Register("FreeRuns/LinearReference", workload, FreeRunSearch::LinearReference, 2, reference);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (indexed.runs == 0 || reference.runs == 0) {
    std::cerr << "free_runs: both benchmarks must run to compare them\n";
    return 1;
  }
  const std::size_t mismatch = FirstMismatch(indexed, reference);
  if (mismatch != workload.queries.size() || indexed.answers.size() != reference.answers.size()) {
    std::cerr << "free_runs: the searches disagree at query " << mismatch << "\n";
    std::abort();
  }
  std::size_t found = 0;
  for (const Answer& a : indexed.answers) found += a.found ? 1 : 0;
  std::cout << "identical answers: " << workload.queries.size() << " queries, " << found << " runs found\n";
  std::cout << "indexed search: " << indexed.MeanSeconds() * 1e3 << " ms per workload\n";
  std::cout << "reference scan: " << reference.MeanSeconds() * 1e3 << " ms per workload\n";
  std::cout << "free_runs speedup: " << reference.MeanSeconds() / indexed.MeanSeconds() << "x\n";
  return 0;
}
