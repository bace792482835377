// The NTFS backend on a 256 MiB NTFS volume with 20,000 files in 500 folders, a third of them
// fragmented (made once with mkntfs and the project's own maker on libntfs-3g, kept beside the
// program in bench-data/):
//   (a) the whole-volume count and analysis (E_fun_QZ_Open_Volume .. E_fun_QZ_Close_Volume, map
//       hooks installed, pauses off) against ntfsls -R listing the same image, the two alternated;
//   (b) a depth pass (the programs' own, through the harness; timed from E_fun_MOXA_Start_Defrag
//       to the volume's close) on a fresh copy with barriers off against dd
//       copying the bytes the pass moved, each pass followed by its copy;
//   (c) barriers per move request, from the same pass with barriers on.
// Medians of 15 for (a), of 5 for (b). The last line gives the figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/NtfsBench.h"
#include "bench/support/PassHarness.h"
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"
#include "platform/ntfs/NtfsVolume.h"

namespace {

namespace fs = std::filesystem;
using vornel::bench::Clock;
using vornel::bench::Median;
using vornel::bench::Seconds;

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;
constexpr int kRepeats = 5;
constexpr int kAnalysisRepeats = 15;
constexpr std::uint32_t kMapCells = 2000;

struct Figures {
  std::vector<double> analysis, open, mount, ntfsls, pass, copy, barriersPerMove;
  std::uint64_t movedBytes = 0;
  std::uint64_t moveRequests = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vornel::Drives().SetSleepFunction([](std::uint32_t) {});
  const fs::path data = vornel::bench::BenchDataFolder(argv[0]);
  const fs::path image = vornel::bench::CachedImage(
      data, "ntfs-256.img",
      [](const fs::path& path) {
        return vornel::bench::MakeNtfsImage(path.string(), {256ull << 20, kFolders, kFilesPerFolder, 3});
      },
      "ntfs: cannot make the image (is ntfs-3g installed?)");
  if (image.empty()) return 1;
  const std::string copy = (data / "ntfs-pass-copy.img").string();
  Figures f;
  // The analysis and its reference alternate, each repeat one of both, so that whatever else the
  // machine does at a moment weighs on both sides of the ratio alike; a run of each takes milliseconds,
  // so more repeats steady the medians at little cost.
  vornel::bench::RegisterTimed("Ntfs/AnalysisThenNtfsls", kAnalysisRepeats, [&] {
    const auto times =
        vornel::bench::TimeMountedAnalysis(image.string(), "N:", kMapCells, vornel::bench::MountNtfsImage);
    f.open.push_back(times.openSeconds);
    f.analysis.push_back(times.seconds);
    f.mount.push_back(times.mountSeconds);
    f.ntfsls.push_back(vornel::bench::TimeCommand("ntfsls -R '" + image.string() + "' >/dev/null 2>&1"));
    return times.seconds;
  });
  vornel::bench::RegisterTimed("Ntfs/PassWithoutBarriers", kRepeats, [&] {
    const auto pass = vornel::bench::TimeNtfsPass(image.string(), copy, false, kMapCells);
    f.movedBytes = pass.movedBytes;
    f.moveRequests = pass.moveRequests;
    f.pass.push_back(pass.seconds);
    const double seconds = pass.seconds;
    f.copy.push_back(vornel::bench::TimeDdCopy(image.string(), (data / "ntfs-dd-copy.bin").string(), 0, f.movedBytes));
    return seconds;
  });
  vornel::bench::RegisterTimed("Ntfs/BarriersPerMove", 1, [&] {
    const auto pass = vornel::bench::TimeNtfsPass(image.string(), copy, true, kMapCells);
    f.barriersPerMove.push_back(pass.barriersPerMove);
    return pass.seconds;
  });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(copy);
  fs::remove(data / "ntfs-dd-copy.bin");
  if (!f.pass.empty()) {
    std::printf("moved %llu bytes in %llu move requests per pass; pass %.1f ms, dd of those bytes %.1f ms (medians)\n",
                static_cast<unsigned long long>(f.movedBytes), static_cast<unsigned long long>(f.moveRequests),
                Median(f.pass) * 1000, f.copy.empty() ? 0.0 : Median(f.copy) * 1000);
  }
  if (!f.analysis.empty() && !f.ntfsls.empty()) {
    std::printf(
        "mounting (reads every folder and file record) %.1f ms, analysis %.1f ms (of which the volume's open "
        "%.2f ms), ntfsls -R %.1f ms; "
        "analysis with the mount %.2fx of ntfsls time\n",
        Median(f.mount) * 1000, Median(f.analysis) * 1000, Median(f.open) * 1000, Median(f.ntfsls) * 1000,
        (Median(f.mount) + Median(f.analysis)) / Median(f.ntfsls));
  }
  if (f.analysis.empty() || f.ntfsls.empty() || f.pass.empty() || f.copy.empty() || f.barriersPerMove.empty()) return 1;
  std::printf("ntfs: analysis %.2fx of ntfsls time, pass %.2fx of copy time, %.2f barriers per move\n",
              Median(f.analysis) / Median(f.ntfsls), Median(f.pass) / Median(f.copy), Median(f.barriersPerMove));
  return 0;
}
