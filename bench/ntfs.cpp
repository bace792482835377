// The NTFS backend on a 256 MiB NTFS volume with 20,000 files in 500 folders, a third of them
// fragmented (made once with mkntfs and the project's own maker on libntfs-3g, kept beside the
// program in bench-data/):
//   (a) the whole-volume count and analysis (E_fun_QZ_Open_Volume .. E_fun_QZ_Close_Volume, map
//       hooks installed, pauses off) against ntfsls -R listing the same image;
//   (b) a depth pass (the programs' own, through the harness; timed from E_fun_MOXA_Start_Defrag
//       to the volume's close) on a fresh copy with barriers off against dd
//       copying the bytes the pass moved, each pass followed by its copy;
//   (c) barriers per move request, from the same pass with barriers on.
// Medians of 5. The last line gives the figures.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/PassHarness.h"
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsVolume.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;
constexpr int kRepeats = 5;
constexpr std::uint32_t kMapCells = 2000;

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<ntfschar> Unicode(const std::string& ascii) {
  std::vector<ntfschar> out;
  for (const char c : ascii) out.push_back(cpu_to_le16(static_cast<u16>(c)));
  return out;
}

ntfs_inode* Create(ntfs_inode* parent, const std::string& name, mode_t type) {
  std::vector<ntfschar> unicode = Unicode(name);
  return ntfs_create(parent, const_cpu_to_le32(0), unicode.data(), static_cast<u8>(unicode.size()), type);
}

bool Append(ntfs_inode* file, const std::string& bytes) {
  ntfs_attr* data = ntfs_attr_open(file, AT_DATA, AT_UNNAMED, 0);
  if (data == nullptr) return false;
  const bool ok = ntfs_attr_pwrite(data, data->data_size, static_cast<s64>(bytes.size()), bytes.data()) ==
                  static_cast<s64>(bytes.size());
  ntfs_attr_close(data);
  return ok;
}

// mkntfs, then every folder and file through libntfs-3g in one mount (the package's tools would
// take one process per file). A fragmented file is written in two halves, the second after every
// other file of its folder got its first: the allocator places it after them.
bool BuildImage(const fs::path& image) {
  const std::string tmp = image.string() + ".tmp";
  fs::remove(tmp);
  if (Run("truncate -s 256M '" + tmp + "' && PATH=$PATH:/usr/sbin mkntfs -q -F -f -L BENCH -c 4096 '" + tmp +
          "' >/dev/null 2>&1") != 0)
    return false;
  ntfs_volume* volume = ntfs_mount(tmp.c_str(), static_cast<ntfs_mount_flags>(0));
  if (volume == nullptr) return false;
  bool ok = true;
  ntfs_inode* root = ntfs_inode_open(volume, FILE_root);
  for (int d = 0; d < kFolders && ok; ++d) {
    ntfs_inode* folder = Create(root, "folder " + std::to_string(d), S_IFDIR);
    if (folder == nullptr) {
      ok = false;
      break;
    }
    std::vector<ntfs_inode*> fragmented;
    std::vector<std::string> secondHalves;
    for (int i = 0; i < kFilesPerFolder && ok; ++i) {
      const bool split = i % 3 == 0;
      const std::size_t size = split ? 9000 + (i * 7919 + d * 104729) % 8000 : 1500 + (i * 7919 + d * 131) % 4000;
      const std::string content(size, static_cast<char>('a' + (i + d) % 26));
      ntfs_inode* file = Create(folder, "file " + std::to_string(i) + ".dat", S_IFREG);
      if (file == nullptr) {
        ok = false;
        break;
      }
      if (split) {
        ok = Append(file, content.substr(0, size / 2));
        fragmented.push_back(file);
        secondHalves.push_back(content.substr(size / 2));
      } else {
        ok = Append(file, content);
        ntfs_inode_close(file);
      }
    }
    for (std::size_t k = 0; k < fragmented.size(); ++k) {
      ok = ok && Append(fragmented[k], secondHalves[k]);
      ntfs_inode_close(fragmented[k]);
    }
    ntfs_inode_close(folder);
  }
  ntfs_inode_close(root);
  ok = ntfs_umount(volume, FALSE) == 0 && ok;
  if (ok) fs::rename(tmp, image);
  return ok;
}

std::shared_ptr<vornel::ntfs::NtfsVolume> Mount(const std::string& path) {
  std::string why;
  auto volume = vornel::ntfs::NtfsVolume::Open(path, &why);
  if (!volume || !vornel::Drives().Mount("N:", volume, &why)) {
    std::cerr << "ntfs: cannot mount " << path << ": " << why << "\n";
    std::exit(1);
  }
  return volume;
}

struct Figures {
  std::vector<double> analysis, mount, ntfsls, pass, copy, barriersPerMove;
  std::uint64_t movedBytes = 0;
  std::uint64_t moveRequests = 0;
};

double TimeAnalysis(const std::string& image, double* mountSeconds) {
  vornel::ResetEngineForTests();
  const auto mountStart = Clock::now();
  auto volume = Mount(image);
  *mountSeconds = Seconds(mountStart);
  const double seconds = vornel::bench::TimeWholeVolumeAnalysis("N:", kMapCells).seconds;
  volume.reset();
  vornel::Drives().Unmount("N:");
  return seconds;
}

double TimePass(const std::string& image, const std::string& copy, bool barriers, std::uint64_t* moved, double* perMove,
                std::uint64_t* requests) {
  fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
  Run("sync");
  vornel::ResetEngineForTests();
  auto volume = Mount(copy);
  volume->Device().SetBarriersEnabled(barriers);
  std::uint64_t barriersBefore = 0;  // the pass's own barriers, whatever the steps before made
  const double seconds = vornel::bench::TimeDepthPass("N:\\", kMapCells, [&](vornel::common::PassStep step) {
    if (step == vornel::common::PassStep::Defragment) barriersBefore = volume->Device().Barriers();
  });
  *moved = volume->MovedClusters() * volume->ClusterBytes();
  *requests = volume->MoveRequests();
  *perMove = volume->MoveRequests()
                 ? static_cast<double>(volume->Device().Barriers() - barriersBefore) / volume->MoveRequests()
                 : 0;
  volume.reset();
  vornel::Drives().Unmount("N:");
  return seconds;
}

double TimeCopy(const std::string& image, const std::string& out, std::uint64_t bytes) {
  fs::remove(out);
  Run("sync");
  const auto start = Clock::now();
  Run("dd if='" + image + "' of='" + out + "' bs=1M count=" + std::to_string(bytes) + " iflag=count_bytes status=none");
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vornel::Drives().SetSleepFunction([](std::uint32_t) {});
  const fs::path data = fs::absolute(fs::path(argv[0]).parent_path() / "bench-data");
  fs::create_directories(data);
  const fs::path image = data / "ntfs-256.img";
  if (!fs::exists(image)) {
    std::cout << "making " << image << " (once)..." << std::endl;
    if (!BuildImage(image)) {
      std::cerr << "ntfs: cannot make the image (is ntfs-3g installed?)\n";
      return 1;
    }
  }
  const std::string copy = (data / "ntfs-pass-copy.img").string();
  Figures f;
  benchmark::RegisterBenchmark("Ntfs/Analysis",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   double mount = 0;
                                   const double s = TimeAnalysis(image.string(), &mount);
                                   f.analysis.push_back(s);
                                   f.mount.push_back(mount);
                                   state.SetIterationTime(s);
                                 }
                               })
      ->Iterations(kRepeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Ntfs/NtfslsReference",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   const auto start = Clock::now();
                                   Run("ntfsls -R '" + image.string() + "' >/dev/null 2>&1");
                                   const double s = Seconds(start);
                                   f.ntfsls.push_back(s);
                                   state.SetIterationTime(s);
                                 }
                               })
      ->Iterations(kRepeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "Ntfs/PassWithoutBarriers",
      [&](benchmark::State& state) {
        for (auto _ : state) {
          double perMove = 0;
          const double s = TimePass(image.string(), copy, false, &f.movedBytes, &perMove, &f.moveRequests);
          f.pass.push_back(s);
          state.SetIterationTime(s);
          f.copy.push_back(TimeCopy(image.string(), (data / "ntfs-dd-copy.bin").string(), f.movedBytes));
        }
      })
      ->Iterations(kRepeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Ntfs/BarriersPerMove",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   std::uint64_t moved = 0, requests = 0;
                                   double perMove = 0;
                                   const double s = TimePass(image.string(), copy, true, &moved, &perMove, &requests);
                                   f.barriersPerMove.push_back(perMove);
                                   state.SetIterationTime(s);
                                 }
                               })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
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
        "mounting (reads every folder and file record) %.1f ms, analysis %.1f ms, ntfsls -R %.1f ms; "
        "analysis with the mount %.2fx of ntfsls time\n",
        Median(f.mount) * 1000, Median(f.analysis) * 1000, Median(f.ntfsls) * 1000,
        (Median(f.mount) + Median(f.analysis)) / Median(f.ntfsls));
  }
  if (f.analysis.empty() || f.ntfsls.empty() || f.pass.empty() || f.copy.empty() || f.barriersPerMove.empty()) return 1;
  std::printf("ntfs: analysis %.2fx of ntfsls time, pass %.2fx of copy time, %.2f barriers per move\n",
              Median(f.analysis) / Median(f.ntfsls), Median(f.pass) / Median(f.copy), Median(f.barriersPerMove));
  return 0;
}
