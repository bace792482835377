// The NTFS backend at the size of real volumes: an image of N files (--files=N, 100,000 unless
// told) in N/100 folders, a tenth of them fragmented, made once through libntfs-3g and kept in
// bench-data/ beside the program. With the image in the page cache:
//   (r) the mount and the whole-volume analysis against dd reading the $MFT's bytes;
//   (b) the peak resident memory of the mount and analysis over the process's baseline, per file;
//   (p) a depth pass on a copy (barriers off) against dd copying the bytes the pass moved.
// Medians of 3 for the times. The last line gives the figures. --no-pass leaves (p) out, as its
// copies of the image need twice the image's size on the disk again.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/NtfsBench.h"
#include "bench/support/PassHarness.h"
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"
#include "platform/ntfs/NtfsLibrary.h"

namespace {

namespace fs = std::filesystem;
using vornel::bench::Clock;
using vornel::bench::Median;
using vornel::bench::Seconds;

constexpr int kRepeats = 3;
constexpr std::uint32_t kMapCells = 2000;

// Where the $MFT's bytes lie in the image: (offset, bytes) in file order, as far as it is initialised.
std::vector<std::pair<std::uint64_t, std::uint64_t>> MftPieces(const std::string& image) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
  ntfs_volume* volume = ntfs_mount(image.c_str(), NTFS_MNT_RDONLY);
  if (volume == nullptr) return pieces;
  ntfs_attr* mft = volume->mft_na;
  if (ntfs_attr_map_whole_runlist(mft) == 0) {
    std::uint64_t left = static_cast<std::uint64_t>(mft->initialized_size);
    const std::uint64_t cluster = volume->cluster_size;
    for (const runlist_element* rl = mft->rl; rl->length != 0 && left > 0; ++rl) {
      if (rl->lcn < 0) continue;
      const std::uint64_t bytes = std::min(left, static_cast<std::uint64_t>(rl->length) * cluster);
      pieces.emplace_back(static_cast<std::uint64_t>(rl->lcn) * cluster, bytes);
      left -= bytes;
    }
  }
  ntfs_umount(volume, FALSE);
  return pieces;
}

double TimeMftRead(const std::string& image, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pieces) {
  const auto start = Clock::now();
  for (const auto& [offset, bytes] : pieces) {
    vornel::bench::RunCommand("dd if='" + image + "' of=/dev/null bs=1M skip=" + std::to_string(offset) +
                              " count=" + std::to_string(bytes) + " iflag=skip_bytes,count_bytes status=none");
  }
  return Seconds(start);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::uint64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

struct Analysis {
  double seconds = 0;
  std::uint64_t peakOverBaseline = 0;
};

Analysis MountAndAnalyse(const std::string& image) {
  vornel::ResetEngineForTests();
  // The peak is counted from here: what the process holds now is its baseline. Memory freed before
  // goes back to the system first, or the mount would reuse it unseen.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::uint64_t baseline = StatusBytes("VmRSS");
  const auto start = Clock::now();
  auto volume = vornel::bench::MountNtfsImage(image);
  vornel::bench::TimeWholeVolumeAnalysis("N:", kMapCells);
  Analysis result;
  result.seconds = Seconds(start);
  const std::uint64_t peak = StatusBytes("VmHWM");
  result.peakOverBaseline = peak > baseline ? peak - baseline : 0;
  volume.reset();
  vornel::Drives().Unmount("N:");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  long files = 100000;
  bool withPass = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--files=", 0) == 0) files = std::strtol(arg.c_str() + 8, nullptr, 10);
    if (arg == "--no-pass") withPass = false;
  }
  if (files < 100) {
    std::cerr << "ntfs_scale: --files takes a count of at least 100\n";
    return 2;
  }
  vornel::Drives().SetSleepFunction([](std::uint32_t) {});
  const fs::path data = vornel::bench::BenchDataFolder(argv[0]);
  const fs::path image = data / ("ntfs-scale-" + std::to_string(files) + ".img");
  if (!fs::exists(image)) {
    std::cout << "making " << image << " (once)..." << std::endl;
    const auto start = Clock::now();
    // About 12 KiB a file covers its record, its clusters and its share of the folders' indexes.
    const vornel::bench::NtfsImageShape shape{static_cast<std::uint64_t>(files) * 12288 + (256ull << 20),
                                              static_cast<int>(files / 100), 100, 10};
    if (!vornel::bench::MakeNtfsImage(image.string(), shape)) {
      std::cerr << "ntfs_scale: cannot make the image (is ntfs-3g installed?)\n";
      return 1;
    }
    std::printf("made in %.1f s\n", Seconds(start));
  }
  const auto pieces = MftPieces(image.string());
  if (pieces.empty()) {
    std::cerr << "ntfs_scale: cannot read where the $MFT lies\n";
    return 1;
  }
  std::uint64_t mftBytes = 0;
  for (const auto& piece : pieces) mftBytes += piece.second;
  vornel::bench::RunCommand("cat '" + image.string() + "' > /dev/null");  // warm cache for both sides

  std::vector<double> analysis, mftRead;
  std::uint64_t peak = 0;
  for (int i = 0; i < kRepeats; ++i) {
    const Analysis a = MountAndAnalyse(image.string());
    analysis.push_back(a.seconds);
    peak = std::max(peak, a.peakOverBaseline);
    mftRead.push_back(TimeMftRead(image.string(), pieces));
  }
  const std::string copy = (data / "ntfs-scale-pass-copy.img").string();
  const std::string ddCopy = (data / "ntfs-scale-dd-copy.bin").string();
  std::vector<double> pass, copyTime;
  std::uint64_t moved = 0;
  for (int i = 0; i < (withPass ? kRepeats : 0); ++i) {
    const auto figures = vornel::bench::TimeNtfsPass(image.string(), copy, false, kMapCells);
    pass.push_back(figures.seconds);
    moved = figures.movedBytes;
    copyTime.push_back(vornel::bench::TimeDdCopy(image.string(), ddCopy, 0, moved));
  }
  fs::remove(copy);
  fs::remove(ddCopy);
  const double r = Median(analysis) / Median(mftRead);
  const double b = static_cast<double>(peak) / static_cast<double>(files);
  char passFigure[32] = "(not run)";
  if (withPass) {
    std::snprintf(passFigure, sizeof passFigure, "%.2fx", Median(pass) / Median(copyTime));
    std::printf("pass %.1f ms moving %llu bytes, dd of those bytes %.1f ms (medians)\n", Median(pass) * 1000,
                static_cast<unsigned long long>(moved), Median(copyTime) * 1000);
  }
  std::printf(
      "mount+analysis %.1f ms, dd of the $MFT (%llu bytes in %zu pieces) %.1f ms (medians); peak %llu bytes "
      "over the baseline\n",
      Median(analysis) * 1000, static_cast<unsigned long long>(mftBytes), pieces.size(), Median(mftRead) * 1000,
      static_cast<unsigned long long>(peak));
  std::printf(
      "ntfs-scale: %ld files, mount+analysis %.2fx of reading the $MFT, %.0f bytes per file, pass %s of "
      "copy time\n",
      files, r, b, passFigure);
  return 0;
}
