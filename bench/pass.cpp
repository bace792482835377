// The depth pass (all four stages) with the engine's free-run search against the plain linear scan.
//
// A memory volume of 2^22 clusters holds 20,000 files in 100 folders, 30% of them fragmented into
// 2 to 16 extents, laid out from a fixed seed with their extents in random order and about 35% of
// the volume free in scattered runs (mostly a few clusters, one in ten a few hundred). Each run
// builds the same volume afresh, analyses it through the exports with the pacing pauses off, then
// times E_fun_MOXA_Start_Defrag in depth mode: once with the engine's searches, once with the
// reference scan swapped in through VolumeContext::SearchMode. Both runs must move the same files
// to the same places. Printed: both pass times (CPU time of the one thread that runs them), and
// last the ratio and the number of moved files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/PassHarness.h"
#include "engine/interface/EngineState.h"
#include "engine/interface/Vornel.h"
#include "platform/DriveTable.h"
#include "platform/memory/MemoryVolume.h"

namespace {

using namespace vornel;

constexpr std::uint64_t kClusters = 1ull << 22;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 200;  // 20,000 files
constexpr std::uint64_t kSeed = 20240617;
constexpr std::uint32_t kMapCells = 1606;

struct Layout {
  std::vector<std::string> names;            // folder\file, volume-relative
  std::vector<std::vector<Extent>> extents;  // per file, in file order
};

// Fragmented files are small pieces (1 to 8 clusters each); contiguous files are either small or
// a few hundred clusters, which carries the volume to about 65% in use.
Layout MakeLayout() {
  std::mt19937_64 rng(kSeed);
  std::uniform_int_distribution<int> percent(0, 99), pieces(2, 16);
  std::uniform_int_distribution<std::uint64_t> small(1, 8), large(100, 740), smallGap(0, 15), largeGap(50, 250);
  Layout layout;
  struct Piece {
    std::size_t file;
    std::size_t index;
  };
  std::vector<Piece> pieces_;
  char name[64];
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file) {
      std::snprintf(name, sizeof name, "Folder_%03d\\file_%05d.dat", folder, folder * kFilesPerFolder + file);
      const std::size_t id = layout.names.size();
      layout.names.emplace_back(name);
      const bool fragmented = percent(rng) < 30;
      std::vector<Extent> runs(fragmented ? static_cast<std::size_t>(pieces(rng)) : 1);
      for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].Length = fragmented || percent(rng) < 60 ? small(rng) : large(rng);
        pieces_.push_back({id, i});
      }
      layout.extents.push_back(std::move(runs));
    }
  }
  // Extents in random order across the volume, each followed by a free gap.
  std::shuffle(pieces_.begin(), pieces_.end(), rng);
  std::uint64_t next = 0;
  for (const Piece& piece : pieces_) {
    Extent& extent = layout.extents[piece.file][piece.index];
    extent.Lcn = next;
    next += extent.Length + (percent(rng) < 10 ? largeGap(rng) : smallGap(rng));
  }
  if (next > kClusters) {
    std::cerr << "pass: layout needs " << next << " clusters\n";
    std::exit(1);
  }
  return layout;
}

std::shared_ptr<MemoryVolume> MakeVolume(const Layout& layout) {
  auto volume = std::make_shared<MemoryVolume>(kClusters);
  volume->RecordCalls(false);
  volume->Reserve(layout.names.size() + kFolders + 1);
  std::vector<MemoryVolume::EntryId> folders;
  char name[32];
  for (int folder = 0; folder < kFolders; ++folder) {
    std::snprintf(name, sizeof name, "Folder_%03d", folder);
    folders.push_back(volume->AddFolderIn(MemoryVolume::kRootFolder, name));
  }
  for (std::size_t i = 0; i < layout.names.size(); ++i) {
    const std::string& full = layout.names[i];
    volume->AddFileIn(folders[i / kFilesPerFolder], full.substr(full.find('\\') + 1), layout.extents[i]);
  }
  return volume;
}

struct MeasuredPass {
  double seconds = 0;
  std::uint32_t moved = 0;
  std::vector<std::string> defragmented, optimized;
  std::vector<std::vector<Extent>> placement;  // every file's extents after the pass
  bool ran = false;
};

// Everything but the pass itself runs untimed: building the volume, and the program's sequence up
// to the analysis.
MeasuredPass MeasurePass(benchmark::State& state, const Layout& layout, FreeRunSearch search) {
  state.PauseTiming();
  ResetEngineForTests();
  Drives().UnmountAll();
  std::shared_ptr<MemoryVolume> volume = MakeVolume(layout);
  std::string why;
  if (!Drives().Mount("E:", volume, &why)) {
    std::cerr << "pass: cannot mount the memory volume: " << why << "\n";
    std::exit(1);
  }
  // The programs' pass up to the defragmentation, which alone is timed; it stops before the log,
  // so the volume's context is still there to compare.
  bench::PassPlan plan;
  plan.target = "E:\\";
  plan.mapCells = kMapCells;
  plan.timed = {common::PassStep::Defragment};
  plan.stopBefore = common::PassStep::DefragLog;
  plan.clock = bench::PassClock::Thread;
  plan.beforeStep = [&](common::PassStep step) {
    if (step != common::PassStep::Defragment) return;
    Engine().Volume.SearchMode = search;
    state.ResumeTiming();
  };
  MeasuredPass outcome;
  outcome.seconds = bench::RunTimedPass(plan);

  state.PauseTiming();
  const VolumeContext& context = Engine().Volume;
  outcome.defragmented = context.DefragmentedPaths;
  outcome.optimized = context.OptimizedPaths;
  outcome.moved = static_cast<std::uint32_t>(outcome.defragmented.size() + outcome.optimized.size());
  for (const std::string& name : layout.names) outcome.placement.push_back(volume->ExtentsOf(name));
  const std::string consistency = volume->CheckConsistency();
  if (!consistency.empty()) {
    std::cerr << "pass: the volume is inconsistent after the pass: " << consistency << "\n";
    std::exit(1);
  }
  outcome.ran = true;
  state.ResumeTiming();
  return outcome;
}

bool SamePlacement(const MeasuredPass& a, const MeasuredPass& b) {
  if (a.defragmented != b.defragmented || a.optimized != b.optimized) return false;
  if (a.placement.size() != b.placement.size()) return false;
  for (std::size_t i = 0; i < a.placement.size(); ++i) {
    if (a.placement[i].size() != b.placement[i].size()) return false;
    for (std::size_t k = 0; k < a.placement[i].size(); ++k)
      if (a.placement[i][k].Lcn != b.placement[i][k].Lcn || a.placement[i][k].Length != b.placement[i][k].Length)
        return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Layout layout = MakeLayout();
  Drives().SetSleepFunction([](std::uint32_t) {});

  MeasuredPass engine, reference;
  benchmark::RegisterBenchmark("Pass/DepthPassEngineSearch",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) engine = MeasurePass(state, layout, FreeRunSearch::Indexed);
                                 state.counters["moved"] = engine.moved;
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Pass/DepthPassLinearReference",
                               [&](benchmark::State& state) {
                                 for (auto _ : state)
                                   reference = MeasurePass(state, layout, FreeRunSearch::LinearReference);
                                 state.counters["moved"] = reference.moved;
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ResetEngineForTests();
  Drives().UnmountAll();

  if (!engine.ran || !reference.ran) {
    std::cerr << "pass: both benchmarks must run to compare them\n";
    return 1;
  }
  if (!SamePlacement(engine, reference)) {
    std::cerr << "pass: the two searches moved files differently\n";
    return 1;
  }
  std::printf("pass with the engine's search: %.0f ms (thread CPU time)\n", engine.seconds * 1e3);
  std::printf("pass with the linear reference: %.0f ms (thread CPU time)\n", reference.seconds * 1e3);
  std::printf("pass speedup: %.1fx, moved %u files\n", reference.seconds / engine.seconds, engine.moved);
  return 0;
}
