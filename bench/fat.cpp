// The FAT image backend on a 256 MiB FAT32 volume with 20,000 files in 500 folders, a third of
// them fragmented (made once with mkfs.fat and mtools, kept beside the program in bench-data/).
//   (a) the whole-volume count and analysis (E_fun_QZ_Open_Volume .. E_fun_QZ_Close_Volume, map
//       hooks installed, pauses off) against fsck.fat -n on the same image; the mount, which reads
//       the FAT and every folder, is printed too;
//   (b) a depth pass (the programs' own, through the harness; timed from E_fun_MOXA_Start_Defrag
//       to the volume's close) on a fresh copy with barriers off against dd
//       copying the bytes the pass moved (the floor: every moved byte read and written once),
//       each pass followed by its copy;
//   (c) the same pass with barriers on (the safe pass) against dd copying the same bytes followed
//       by one fdatasync, each pass followed by its copy; and barriers per move request;
//   (d) what one barrier costs on this machine now: a one-sector write and fdatasync on a file
//       beside the image, timed between the safe passes. With the safe pass's barrier count and
//       its batches by cause this shows how much of the safe pass the barriers are: a move into
//       clusters a pending move frees must wait until that move's switch is durable, and its own
//       switch for its copy, so each such wait costs two barriers whatever else shares them.
// Medians of 5 (the figures of a loaded machine wander; medians keep one slow run out). The last
// line gives the four figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/ImageBench.h"
#include "bench/support/PassHarness.h"
#include "platform/DriveTable.h"
#include "platform/fatimage/FatVolume.h"

namespace {

namespace fs = std::filesystem;
using vornel::bench::Clock;
using vornel::bench::Median;
using vornel::bench::Seconds;

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;
constexpr int kRepeats = 5;
constexpr int kFillers = 46;  // 23 holes of 4 KiB per folder for its fragmented files
constexpr std::uint32_t kMapCells = 2000;

// Builds the image with a generated shell script: one mcopy per folder for the plain files; the
// fragmented third is written into 4 KiB holes left between filler files.
bool BuildImage(const fs::path& image) {
  const fs::path work = image.parent_path() / "build-work";
  fs::remove_all(work);
  fs::create_directories(work);
  std::ofstream script(work / "make.sh");
  script << "set -e\nexport MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8\nimg='" << image.string() << ".tmp'\nrm -f \"$img\"\n"
         << "mkfs.fat -C -F 32 -S 512 -s 4 -n BENCH --invariant -i 42454e43 \"$img\" 262144 >/dev/null\n"
         << "fsinfo=$(od -An -tu2 -j48 -N2 \"$img\" | tr -d ' ')\n"
         << "hint() { printf '\\377\\377\\377\\377' | dd of=\"$img\" bs=1 seek=$((fsinfo * 512 + 492)) conv=notrunc "
            "status=none; }\n";
  for (int d = 0; d < kFolders; ++d) {
    const fs::path stage = work / std::to_string(d);
    fs::create_directories(stage / "plain");
    fs::create_directories(stage / "frag");
    fs::create_directories(stage / "fill");
    for (int i = 0; i < kFilesPerFolder; ++i) {
      const bool fragmented = i % 3 == 0;
      const std::size_t size = fragmented ? 5000 + (i * 7919 + d * 104729) % 4000 : 100 + (i * 7919 + d * 131) % 4000;
      std::string content(size, static_cast<char>('a' + (i + d) % 26));
      std::ofstream(stage / (fragmented ? "frag" : "plain") / ("file " + std::to_string(i) + ".dat")) << content;
    }
    for (int i = 0; i < kFillers; ++i)
      std::ofstream(stage / "fill" / ("f" + std::to_string(i))) << std::string(4096, 'z');
    const std::string dir = "::/folder " + std::to_string(d);
    script << "mmd -i \"$img\" '" << dir << "'\n"
           << "hint; mcopy -i \"$img\" " << (stage / "plain").string() << "/* '" << dir << "/'\n"
           << "hint; mcopy -i \"$img\" " << (stage / "fill").string() << "/* '" << dir << "/'\n"
           << "mdel -i \"$img\"";
    for (int i = 0; i < kFillers; i += 2) script << " '" << dir << "/f" << i << "'";
    script << "\nhint; mcopy -i \"$img\" " << (stage / "frag").string() << "/* '" << dir << "/'\n";
  }
  for (int d = 0; d < kFolders; ++d) {
    script << "mdel -i \"$img\"";
    for (int i = 1; i < kFillers; i += 2) script << " '::/folder " << d << "/f" << i << "'";
    script << "\n";
  }
  script << "mv \"$img\" '" << image.string() << "'\n";
  script.close();
  const bool ok = vornel::bench::RunCommand("bash '" + (work / "make.sh").string() + "'") == 0;
  fs::remove_all(work);
  return ok;
}

std::shared_ptr<vornel::fat::FatVolume> Mount(const std::string& path) {
  std::string why;
  auto volume = vornel::fat::FatVolume::Open(path, &why);
  if (!volume || !vornel::Drives().Mount("F:", volume, &why)) {
    std::cerr << "fat: cannot mount " << path << ": " << why << "\n";
    std::exit(1);
  }
  return volume;
}

struct Figures {
  std::vector<double> analysis, mount, open, fsck, pass, copy, safePass, syncedCopy, barriersPerMove, barrier;
  std::uint64_t movedBytes = 0;
  std::uint64_t moveRequests = 0;
  std::uint64_t barriers = 0;  // of the last safe pass
  std::uint64_t batches = 0;
  vornel::fat::ChainMover::Waits waits;
};

// One barrier as the safe pass makes it: a sector written, then fdatasync. Appends the time of
// each of `count` barriers.
void TimeBarriers(const std::string& path, int count, std::vector<double>* seconds) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::vector<char> sector(512, 'b');
  for (int i = 0; i < 64; ++i) (void)!::pwrite(fd, sector.data(), sector.size(), i * 512);
  ::fsync(fd);
  for (int i = 0; i < count; ++i) {
    sector[0] = static_cast<char>(i);
    (void)!::pwrite(fd, sector.data(), sector.size(), (i % 64) * 512);
    const auto start = Clock::now();
    ::fdatasync(fd);
    seconds->push_back(Seconds(start));
  }
  ::close(fd);
  fs::remove(path);
}

// A depth pass on a fresh copy; returns its time, and the bytes moved and barriers per move.
double TimePass(const std::string& image, const std::string& copy, bool barriers, std::uint64_t* moved, double* perMove,
                std::uint64_t* requests, Figures* figures = nullptr) {
  vornel::bench::FreshCopyForPass(image, copy);
  auto volume = Mount(copy);
  volume->Device().SetBarriersEnabled(barriers);
  const double seconds = vornel::bench::TimeDepthPass("F:\\", kMapCells);
  *moved = volume->MovedClusters() * volume->Shape().clusterBytes;
  *requests = volume->MoveRequests();
  *perMove = volume->MoveRequests() ? static_cast<double>(volume->Device().Barriers()) / volume->MoveRequests() : 0;
  if (figures) {
    figures->barriers = volume->Device().Barriers();
    figures->batches = volume->Mover().CommitEnds().size();
    figures->waits = volume->Mover().CommitWaits();
  }
  volume.reset();
  vornel::Drives().Unmount("F:");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vornel::Drives().SetSleepFunction([](std::uint32_t) {});
  const fs::path data = vornel::bench::BenchDataFolder(argv[0]);
  const fs::path image = vornel::bench::CachedImage(
      data, "fat32-256.img", BuildImage, "fat: cannot make the image (are dosfstools and mtools installed?)");
  if (image.empty()) return 1;
  const std::string copy = (data / "pass-copy.img").string();
  Figures f;
  vornel::bench::RegisterTimed("Fat/Analysis", kRepeats, [&] {
    const auto times = vornel::bench::TimeMountedAnalysis(image.string(), "F:", kMapCells, Mount);
    f.analysis.push_back(times.seconds);
    f.mount.push_back(times.mountSeconds);
    f.open.push_back(times.openSeconds);
    return times.seconds;
  });
  vornel::bench::RegisterTimed("Fat/FsckReference", kRepeats, [&] {
    const double s = vornel::bench::TimeCommand("fsck.fat -n '" + image.string() + "' >/dev/null 2>&1");
    f.fsck.push_back(s);
    return s;
  });
  // The pass and its reference copy take turns, so that whatever else the machine is doing at
  // the time weighs on both alike.
  benchmark::RegisterBenchmark(
      "Fat/PassWithoutBarriers",
      [&](benchmark::State& state) {
        for (auto _ : state) {
          double perMove = 0;
          const double s = TimePass(image.string(), copy, false, &f.movedBytes, &perMove, &f.moveRequests);
          f.pass.push_back(s);
          state.SetIterationTime(s);
          f.copy.push_back(vornel::bench::TimeDdCopy(image.string(), (data / "dd-copy.bin").string(), 0, f.movedBytes));
        }
        state.counters["pass_median_ms"] = Median(f.pass) * 1000;
        state.counters["copy_median_ms"] = Median(f.copy) * 1000;
      })
      ->Iterations(kRepeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Fat/PassWithBarriers",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   std::uint64_t moved = 0, requests = 0;
                                   double perMove = 0;
                                   const double s =
                                       TimePass(image.string(), copy, true, &moved, &perMove, &requests, &f);
                                   f.barriersPerMove.push_back(perMove);
                                   f.safePass.push_back(s);
                                   state.SetIterationTime(s);
                                   f.syncedCopy.push_back(vornel::bench::TimeDdCopy(
                                       image.string(), (data / "dd-copy.bin").string(), 0, moved, true));
                                   TimeBarriers((data / "barrier-probe.bin").string(), 40, &f.barrier);
                                   state.counters["barriers"] = perMove * static_cast<double>(requests);
                                 }
                               })
      ->Iterations(kRepeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(copy);
  fs::remove(data / "dd-copy.bin");
  // With --benchmark_filter some figures are missing; the lines of those that ran are printed.
  if (!f.analysis.empty()) {
    // The analysis opens the volume, which compares the FAT and the folders with the disk.
    std::printf(
        "mounting (reads the FAT and every folder) %.1f ms; opening the volume (proves nothing changed on disk) "
        "%.1f ms\n",
        Median(f.mount) * 1000, Median(f.open) * 1000);
  }
  if (!f.analysis.empty() && !f.fsck.empty()) {
    std::printf("analysis %.2fx of fsck time, with the mount %.2fx\n", Median(f.analysis) / Median(f.fsck),
                (Median(f.analysis) + Median(f.mount)) / Median(f.fsck));
  }
  if (!f.pass.empty() && !f.copy.empty()) {
    std::printf("moved %llu bytes in %llu move requests per pass; pass %.2fx of copy time\n",
                static_cast<unsigned long long>(f.movedBytes), static_cast<unsigned long long>(f.moveRequests),
                Median(f.pass) / Median(f.copy));
  }
  if (!f.safePass.empty()) {
    std::printf("safe pass %.1f ms, copy and one fdatasync %.1f ms (medians)\n", Median(f.safePass) * 1000,
                Median(f.syncedCopy) * 1000);
    std::printf(
        "safe pass: %llu barriers in %llu batches; a batch was committed early %llu times for a move into clusters a "
        "pending move frees, %llu for a move of clusters a pending move fills, %llu at the batch limit\n",
        static_cast<unsigned long long>(f.barriers), static_cast<unsigned long long>(f.batches),
        static_cast<unsigned long long>(f.waits.freedTarget), static_cast<unsigned long long>(f.waits.filledSource),
        static_cast<unsigned long long>(f.waits.fullBatch));
  }
  if (!f.barrier.empty() && !f.syncedCopy.empty()) {
    std::vector<double> sorted = f.barrier;
    std::sort(sorted.begin(), sorted.end());
    const double barrier = Median(f.barrier);
    std::printf(
        "one barrier (a sector and fdatasync) %.3f ms (median of %zu; tenth %.3f, ninetieth percentile %.3f); the safe "
        "pass's barriers at that cost: %.1f ms = %.2fx of copy+sync\n",
        barrier * 1000, sorted.size(), sorted[sorted.size() / 10] * 1000, sorted[sorted.size() * 9 / 10] * 1000,
        barrier * static_cast<double>(f.barriers) * 1000,
        barrier * static_cast<double>(f.barriers) / Median(f.syncedCopy));
  }
  if (f.analysis.empty() || f.fsck.empty() || f.pass.empty() || f.copy.empty() || f.safePass.empty() ||
      f.barriersPerMove.empty())
    return 1;
  std::printf(
      "fat: analysis %.2fx of fsck time, pass %.2fx of copy time, safe pass %.2fx of copy+sync time, %.2f barriers per "
      "move\n",
      Median(f.analysis) / Median(f.fsck), Median(f.pass) / Median(f.copy), Median(f.safePass) / Median(f.syncedCopy),
      Median(f.barriersPerMove));
  return 0;
}
