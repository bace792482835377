// The target-list analysis of a large volume against a bare walk of the same volume.
//
// A memory volume holds 1,000,000 files in 20,000 folders (200 folders of 100), paths of about 60
// characters, one file in five fragmented into 2 to 4 runs, laid out from a fixed seed. The
// analysis runs through the exports in the desktop program's order, with cheap callbacks and the
// pacing pauses switched off. The reference is a bare walk through the operations interface: the
// same listings, the same opens and extent reads, nothing recorded. Printed: files per second,
// the ratio of the analysis time to the bare walk's (CPU time of the one thread that runs both), and the heap the
// analysis keeps per record.
#include <benchmark/benchmark.h>
#include <malloc.h>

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
#include "engine/volume/IoctlLayouts.h"
#include "platform/DriveTable.h"
#include "platform/memory/MemoryVolume.h"

namespace {

using namespace vornel;

constexpr int kTopFolders = 200;
constexpr int kFoldersEach = 100;  // 20,000 folders holding the files
constexpr int kFilesEach = 50;     // 1,000,000 files
constexpr std::uint64_t kClusters = 1ull << 24;
constexpr std::uint64_t kSeed = 20240617;
constexpr std::uint32_t kMapCells = 1606;

std::shared_ptr<MemoryVolume> MakeVolume() {
  auto volume = std::make_shared<MemoryVolume>(kClusters);
  volume->RecordCalls(false);
  volume->Reserve(kTopFolders * (1 + kFoldersEach * (1 + kFilesEach)));
  std::mt19937_64 rng(kSeed);
  std::uniform_int_distribution<std::uint64_t> length(1, 8), gap(1, 16), pieces(2, 4), fifth(0, 4);
  std::uint64_t next = 64;
  char name[64];
  for (int top = 0; top < kTopFolders; ++top) {
    std::snprintf(name, sizeof name, "Department_%03d", top);
    const auto department = volume->AddFolderIn(MemoryVolume::kRootFolder, name);
    for (int folder = 0; folder < kFoldersEach; ++folder) {
      std::snprintf(name, sizeof name, "Collection_%05d", top * kFoldersEach + folder);
      const auto collection = volume->AddFolderIn(department, name);
      for (int file = 0; file < kFilesEach; ++file) {
        std::snprintf(name, sizeof name, "document_%07d_%04x.dat", (top * kFoldersEach + folder) * kFilesEach + file,
                      static_cast<unsigned>(rng() & 0xFFFF));
        std::vector<Extent> runs(fifth(rng) == 0 ? pieces(rng) : 1);
        for (Extent& run : runs) {
          run = Extent{next, length(rng)};
          next += run.Length + gap(rng);
        }
        volume->AddFileIn(collection, name, std::move(runs));
      }
    }
  }
  return volume;
}

// The reference: every listing and every extent read the analysis makes, nothing kept.
std::uint64_t BareWalk(VolumeOps& ops, const std::string& root) {
  std::vector<std::string> folders{root};
  std::vector<std::uint8_t> buffer;
  FindData entry;
  std::uint64_t entries = 0;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    const FindHandle find = ops.FindFirstFile(folder + "*.*", &entry);
    if (find == kInvalidFindHandle) continue;
    do {
      if (entry.name == "." || entry.name == "..") continue;
      ++entries;
      const bool isFolder = (entry.attributes & kAttrDirectory) != 0;
      const std::string path = folder + entry.name;
      const Handle file =
          ops.CreateFile(path, 0, kFileShareRead, kOpenExisting, isFolder ? kFileFlagBackupSemantics : 0);
      if (file != kInvalidHandle) {
        ops.GetFileInformationByHandle(file);
        const StartingVcnInput input{0};
        std::uint32_t returned = 0;
        for (std::uint64_t slots = 21; slots < (1u << 24); slots = 2 * slots + 1) {
          buffer.resize(slots * 16);
          if (ops.DeviceIoControl(file, kFsctlGetRetrievalPointers, &input, sizeof input, buffer.data(),
                                  static_cast<std::uint32_t>(buffer.size()), &returned) ||
              ops.LastError() != kErrorMoreData)
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        ops.CloseHandle(file);
      }
      if (isFolder) folders.push_back(path + "\\");
    } while (ops.FindNextFile(find, &entry));
    ops.FindClose(find);
  }
  return entries;
}

// Heap in use, small blocks and mapped ones together.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct Outcome {
  double seconds = 0;
  int runs = 0;
  std::uint64_t items = 0;
  double Mean() const { return runs == 0 ? 0 : seconds / runs; }
};

// The programs' pass up to the analysis; only E_fun_MOXA_Start_Analyze is timed. The records of
// the run before are freed untimed, so each timed run builds them from nothing.
double AnalyzeOnce(benchmark::State& state, std::size_t* heapGrowth) {
  state.PauseTiming();
  ResetEngineForTests();
  std::size_t heapBefore = 0;
  bench::PassPlan plan;
  plan.target = "E:\\";
  plan.mapCells = kMapCells;
  plan.mode = common::ProgramMode::AnalyzeOnly;
  plan.moveCallbacks = false;
  plan.timed = {common::PassStep::Analyze};
  plan.stopBefore = common::PassStep::CloseVolume;
  plan.clock = bench::PassClock::Thread;
  plan.beforeStep = [&](common::PassStep step) {
    if (step != common::PassStep::Analyze) return;
    heapBefore = HeapInUse();
    state.ResumeTiming();
  };
  const double seconds = bench::RunTimedPass(plan);
  *heapGrowth = HeapInUse() - heapBefore;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::shared_ptr<MemoryVolume> volume = MakeVolume();
  std::string why;
  if (!Drives().Mount("E:", volume, &why)) {
    std::cerr << "analysis: cannot mount the memory volume: " << why << "\n";
    return 1;
  }
  Drives().SetSleepFunction([](std::uint32_t) {});

  Outcome bare, analysis;
  std::size_t heapGrowth = 0;
  std::size_t records = 0;
  benchmark::RegisterBenchmark("Analysis/BareWalkReference",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   const double begin = bench::ThreadSeconds();
                                   bare.items = BareWalk(Drives(), "E:\\");
                                   bare.seconds += bench::ThreadSeconds() - begin;
                                   ++bare.runs;
                                 }
                                 state.counters["entries"] = static_cast<double>(bare.items);
                               })
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Analysis/TargetListAnalysis",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   std::size_t growth = 0;
                                   analysis.seconds += AnalyzeOnce(state, &growth);
                                   ++analysis.runs;
                                   records = Engine().Volume.ScannedList.size();
                                   heapGrowth = growth;
                                 }
                                 state.counters["records"] = static_cast<double>(records);
                               })
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (bare.runs == 0 || analysis.runs == 0 || records == 0) {
    std::cerr << "analysis: both benchmarks must run to compare them\n";
    return 1;
  }
  if (records != bare.items) {
    std::cerr << "analysis: recorded " << records << " entries, the bare walk saw " << bare.items << "\n";
    return 1;
  }
  const double filesPerSecond = static_cast<double>(records) / analysis.Mean();
  const double ratio = analysis.Mean() / bare.Mean();
  const double bytesPerRecord = static_cast<double>(heapGrowth) / static_cast<double>(records);
  std::printf("records: %zu (files and folders)\n", records);
  std::printf("bare walk: %.0f ms, analysis: %.0f ms (thread CPU time)\n", bare.Mean() * 1e3, analysis.Mean() * 1e3);
  std::printf("analysis: %.0f files/s, %.2fx of bare walk, %.0f B/record\n", filesPerSecond, ratio, bytesPerRecord);
  ResetEngineForTests();
  Drives().UnmountAll();
  return 0;
}
