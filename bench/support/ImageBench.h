// What the image benchmarks share: wall time and medians, shell commands, a depth pass on a fresh
// copy of an image, and dd copying the bytes the pass moved as its plain reference.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/PassHarness.h"
#include "engine/interface/EngineState.h"
#include "platform/device/BlockDevice.h"

namespace vornel::bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from);

// The middle value (the upper one of an even count); 0 for none.
double Median(std::vector<double> values);

// Runs a shell command; its exit status, or -1.
int RunCommand(const std::string& command);

// Seconds a shell command takes, such as a reference tool reading the same image.
double TimeCommand(const std::string& command);

// Registers benchmark `name`, run `repeats` times, each run timed by `once` itself (it returns
// its seconds), in milliseconds.
void RegisterTimed(const std::string& name, int repeats, std::function<double()> once);

// Seconds dd takes to copy `bytes` bytes from `offset` of `from` to `to`, each read and written
// once: the floor of a pass moving as many. Synced before, so that no earlier write-back competes;
// `synced` adds one fdatasync at the end, the least any durable copy of them costs.
double TimeDdCopy(const std::string& from, const std::string& to, std::uint64_t offset, std::uint64_t bytes,
                  bool synced = false);

// The folder beside the program (`argv0`) where the benchmarks keep their images, made if missing.
std::filesystem::path BenchDataFolder(const char* argv0);

// `data/name`, made first by `make` when it is not there yet (they take long: they are kept);
// empty, with `cannot` printed, when making it failed.
std::filesystem::path CachedImage(const std::filesystem::path& data, const std::string& name,
                                  const std::function<bool(const std::filesystem::path&)>& make,
                                  const std::string& cannot);

struct MountedAnalysis {
  double seconds = 0;       // the whole-volume analysis (see PassHarness.h)
  double mountSeconds = 0;  // the mount before it
  double openSeconds = 0;   // the analysis's opening of the volume
};

// `image` mounted at `drive` ("F:") by `mount(image)`, which returns the volume, then analysed as
// a whole on a reset engine; unmounted after.
template <class Mount>
MountedAnalysis TimeMountedAnalysis(const std::string& image, const std::string& drive, std::uint32_t mapCells,
                                    Mount mount);

struct ImagePassFigures {
  double seconds = 0;
  std::uint64_t movedBytes = 0;
  std::uint64_t moveRequests = 0;
  double barriersPerMove = 0;
};

// `image` copied afresh to `copy`, synced, and the engine reset: the start of every timed pass.
void FreshCopyForPass(const std::string& image, const std::string& copy);

// A depth pass (the programs' own, see PassHarness.h) over the volume mounted at `drive` ("N:"),
// timed from its start to the volume's close; the barriers counted are the pass's own.
double TimeDepthPassCountingBarriers(const std::string& drive, std::uint32_t mapCells, device::BlockDevice& device,
                                     std::uint64_t* passBarriers);

// Unmounts `drive` once the pass's volume is released.
void UnmountAfterPass(const std::string& drive);

// A depth pass on a fresh copy of `image` at `copy`, barriers on or off. `mount(copy)` mounts it at
// `drive` and returns the volume, which answers Device(), MovedClusters(), ClusterBytes() and
// MoveRequests(); it is unmounted after the pass.
template <class Mount>
ImagePassFigures TimeImagePass(const std::string& image, const std::string& copy, bool barriers, std::uint32_t mapCells,
                               const std::string& drive, Mount mount) {
  FreshCopyForPass(image, copy);
  auto volume = mount(copy);
  volume->Device().SetBarriersEnabled(barriers);
  std::uint64_t passBarriers = 0;
  ImagePassFigures figures;
  figures.seconds = TimeDepthPassCountingBarriers(drive, mapCells, volume->Device(), &passBarriers);
  figures.movedBytes = volume->MovedClusters() * volume->ClusterBytes();
  figures.moveRequests = volume->MoveRequests();
  figures.barriersPerMove =
      figures.moveRequests ? static_cast<double>(passBarriers) / static_cast<double>(figures.moveRequests) : 0;
  volume.reset();
  UnmountAfterPass(drive);
  return figures;
}

template <class Mount>
MountedAnalysis TimeMountedAnalysis(const std::string& image, const std::string& drive, std::uint32_t mapCells,
                                    Mount mount) {
  ResetEngineForTests();
  MountedAnalysis times;
  const auto mountStart = Clock::now();
  auto volume = mount(image);
  times.mountSeconds = Seconds(mountStart);
  const WholeVolumeAnalysis analysis = TimeWholeVolumeAnalysis(drive.c_str(), mapCells);
  times.seconds = analysis.seconds;
  times.openSeconds = analysis.openSeconds;
  volume.reset();
  UnmountAfterPass(drive);
  return times;
}

}  // namespace vornel::bench
