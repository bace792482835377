// The exFAT backend on a 256 MiB exFAT volume with 20,000 files in 500 folders, a third of them
// fragmented (made once with mkfs.exfat and written through exfat-fuse, checked by fsck.exfat,
// kept beside the program in bench-data/):
//   (a) the whole-volume count and analysis (E_fun_QZ_Open_Volume .. E_fun_QZ_Close_Volume, map
//       hooks installed, pauses off) against fsck.exfat -n reading the same image;
//   (b) a depth pass (the programs' own, through the harness; timed from E_fun_MOXA_Start_Defrag
//       to the volume's close) on a fresh copy with barriers off against dd copying the bytes the
//       pass moved, each pass followed by its copy;
//   (c) barriers per move request, from the same pass with barriers on.
// Medians of 5. The last line gives the figures.
#include <benchmark/benchmark.h>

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
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"
#include "platform/exfat/ExfatVolume.h"

namespace {

namespace fs = std::filesystem;
using vornel::bench::Clock;
using vornel::bench::Median;
using vornel::bench::RunCommand;
using vornel::bench::Seconds;

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;
constexpr int kRepeats = 5;
constexpr std::uint32_t kMapCells = 2000;

// mkfs.exfat, then every folder and file written through exfat-fuse over a loop device of its own
// (root and /dev/fuse needed). A fragmented file is written in two halves, the second after every
// other file of its folder got its first: the driver's allocator places it after them.
bool BuildImage(const fs::path& image) {
  const std::string tmp = image.string() + ".tmp";
  const std::string mnt = image.string() + ".mnt";
  fs::remove(tmp);
  fs::create_directories(mnt);
  if (RunCommand("truncate -s 256M '" + tmp + "' && PATH=$PATH:/usr/sbin mkfs.exfat -L BENCH -c 4096 '" + tmp +
                 "' >/dev/null 2>&1") != 0)
    return false;
  // A fuseblk mount: its unmount returns once the driver has written everything back.
  if (RunCommand("set -e; loop=$(losetup -f --show '" + tmp + "'); echo $loop > '" + tmp +
                 ".loop'; PATH=$PATH:/usr/sbin "
                 "mount.exfat-fuse $loop '" +
                 mnt + "'") != 0)
    return false;
  bool ok = true;
  for (int d = 0; d < kFolders && ok; ++d) {
    const std::string folder = mnt + "/folder " + std::to_string(d);
    ok = fs::create_directory(folder);
    std::vector<std::pair<std::string, std::string>> secondHalves;
    for (int i = 0; i < kFilesPerFolder && ok; ++i) {
      const bool split = i % 3 == 0;
      const std::size_t size = split ? 9000 + (i * 7919 + d * 104729) % 8000 : 1500 + (i * 7919 + d * 131) % 4000;
      const std::string content(size, static_cast<char>('a' + (i + d) % 26));
      const std::string file = folder + "/file " + std::to_string(i) + ".dat";
      std::ofstream(file, std::ios::binary) << (split ? content.substr(0, size / 2) : content);
      if (split) secondHalves.emplace_back(file, content.substr(size / 2));
    }
    for (const auto& [file, rest] : secondHalves) std::ofstream(file, std::ios::binary | std::ios::app) << rest;
  }
  ok = RunCommand("umount '" + mnt + "' && losetup -d $(cat '" + tmp + ".loop')") == 0 && ok;
  fs::remove(tmp + ".loop");
  fs::remove(mnt);
  ok = ok && RunCommand("PATH=$PATH:/usr/sbin fsck.exfat -n '" + tmp + "' >/dev/null 2>&1") == 0;
  if (ok) fs::rename(tmp, image);
  return ok;
}

std::shared_ptr<vornel::exfat::ExfatVolume> Mount(const std::string& path) {
  std::string why;
  auto volume = vornel::exfat::ExfatVolume::Open(path, &why);
  if (!volume || !vornel::Drives().Mount("E:", volume, &why)) {
    std::cerr << "exfat: cannot mount " << path << ": " << why << "\n";
    std::exit(1);
  }
  return volume;
}

struct Figures {
  std::vector<double> analysis, mount, fsck, pass, copy, barriersPerMove;
  vornel::bench::ImagePassFigures lastPass;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vornel::Drives().SetSleepFunction([](std::uint32_t) {});
  const fs::path data = vornel::bench::BenchDataFolder(argv[0]);
  const fs::path image = vornel::bench::CachedImage(
      data, "exfat-256.img", BuildImage,
      "exfat: cannot make the image (exfatprogs, exfat-fuse, root and /dev/fuse are needed)");
  if (image.empty()) return 1;
  const std::string copy = (data / "exfat-pass-copy.img").string();
  Figures f;
  vornel::bench::RegisterTimed("Exfat/Analysis", kRepeats, [&] {
    const auto times = vornel::bench::TimeMountedAnalysis(image.string(), "E:", kMapCells, Mount);
    f.analysis.push_back(times.seconds);
    f.mount.push_back(times.mountSeconds);
    return times.seconds;
  });
  vornel::bench::RegisterTimed("Exfat/FsckReference", kRepeats, [&] {
    const double s =
        vornel::bench::TimeCommand("PATH=$PATH:/usr/sbin fsck.exfat -n '" + image.string() + "' >/dev/null 2>&1");
    f.fsck.push_back(s);
    return s;
  });
  vornel::bench::RegisterTimed("Exfat/PassWithoutBarriers", kRepeats, [&] {
    f.lastPass = vornel::bench::TimeImagePass(image.string(), copy, false, kMapCells, "E:", Mount);
    f.pass.push_back(f.lastPass.seconds);
    const double seconds = f.lastPass.seconds;
    f.copy.push_back(
        vornel::bench::TimeDdCopy(image.string(), (data / "exfat-dd-copy.bin").string(), 0, f.lastPass.movedBytes));
    return seconds;
  });
  vornel::bench::RegisterTimed("Exfat/BarriersPerMove", 1, [&] {
    const auto pass = vornel::bench::TimeImagePass(image.string(), copy, true, kMapCells, "E:", Mount);
    f.barriersPerMove.push_back(pass.barriersPerMove);
    return pass.seconds;
  });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(copy);
  fs::remove(data / "exfat-dd-copy.bin");
  if (!f.pass.empty()) {
    std::printf("moved %llu bytes in %llu move requests per pass; pass %.1f ms, dd of those bytes %.1f ms (medians)\n",
                static_cast<unsigned long long>(f.lastPass.movedBytes),
                static_cast<unsigned long long>(f.lastPass.moveRequests), Median(f.pass) * 1000,
                f.copy.empty() ? 0.0 : Median(f.copy) * 1000);
  }
  if (!f.analysis.empty() && !f.fsck.empty()) {
    std::printf("mounting (reads the FAT, bitmap and every folder) %.1f ms, analysis %.1f ms, fsck.exfat -n %.1f ms\n",
                Median(f.mount) * 1000, Median(f.analysis) * 1000, Median(f.fsck) * 1000);
  }
  if (f.analysis.empty() || f.fsck.empty() || f.pass.empty() || f.copy.empty() || f.barriersPerMove.empty()) return 1;
  std::printf("exfat: analysis %.2fx of fsck.exfat time, pass %.2fx of copy time, %.2f barriers per move\n",
              Median(f.analysis) / Median(f.fsck), Median(f.pass) / Median(f.copy), Median(f.barriersPerMove));
  return 0;
}
