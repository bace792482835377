/*
 * Shared helpers of the image benchmarks: steady-clock seconds and medians, shell commands through
 * std::system, images made once and kept, and the steps around a depth pass. TimeImagePass in the
 * header runs FreshCopyForPass, then TimeDepthPassCountingBarriers, then UnmountAfterPass once the
 * volume is dropped.
 */
#include "bench/support/ImageBench.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench/support/PassHarness.h"
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"

namespace vornel::bench {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The copy taken by value is sorted and index size/2 is picked: {4, 1, 3, 2} sorts to {1, 2, 3,
  // 4} and gives 3.
  return values[values.size() / 2];
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  // std::system returns a wait status, and only a normal exit yields the command's own code, so a
  // command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double TimeCommand(const std::string& command) {
  const auto start = Clock::now();
  RunCommand(command);
  return Seconds(start);
}

void RegisterTimed(const std::string& name, int repeats, std::function<double()> once) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [once = std::move(once)](benchmark::State& state) {
                                 // UseManualTime makes the seconds that `once` returns the
                                 // iteration's figure, so any work it does outside its own clock
                                 // is left out.
                                 for (auto _ : state) state.SetIterationTime(once());
                               })
      ->Iterations(repeats)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

double TimeDdCopy(const std::string& from, const std::string& to, std::uint64_t offset, std::uint64_t bytes,
                  bool synced) {
  std::filesystem::remove(to);
  // The old target is deleted and pending write-back flushed before the clock starts, so neither
  // is timed.
  RunCommand("sync");
  const auto start = Clock::now();
  // skip_bytes and count_bytes make dd read `offset` and `bytes` as byte counts, not 1 MiB blocks,
  // so bs only sets the transfer size.
  RunCommand("dd if='" + from + "' of='" + to + "' bs=1M skip=" + std::to_string(offset) + " count=" +
             std::to_string(bytes) + " iflag=skip_bytes,count_bytes status=none" + (synced ? " conv=fdatasync" : ""));
  return Seconds(start);
}

std::filesystem::path BenchDataFolder(const char* argv0) {
  const std::filesystem::path data =
      std::filesystem::absolute(std::filesystem::path(argv0).parent_path() / "bench-data");
  std::filesystem::create_directories(data);
  return data;
}

std::filesystem::path CachedImage(const std::filesystem::path& data, const std::string& name,
                                  const std::function<bool(const std::filesystem::path&)>& make,
                                  const std::string& cannot) {
  const std::filesystem::path image = data / name;
  if (std::filesystem::exists(image)) return image;
  std::cout << "making " << image << " (once)..." << std::endl;
  if (make(image)) return image;
  std::cerr << cannot << "\n";
  return {};
}

void FreshCopyForPass(const std::string& image, const std::string& copy) {
  std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
  RunCommand("sync");
  ResetEngineForTests();
}

double TimeDepthPassCountingBarriers(const std::string& drive, std::uint32_t mapCells, device::BlockDevice& device,
                                     std::uint64_t* passBarriers) {
  std::uint64_t before = 0;  // the pass's own barriers, whatever the steps before made
  const std::string target = drive + "\\";
  const double seconds = TimeDepthPass(target.c_str(), mapCells, [&](common::PassStep step) {
    // Barriers are read when Defragment starts, so the difference covers that step and the ones
    // after it; if it never starts, `before` stays 0 and all of the device's barriers count.
    if (step == common::PassStep::Defragment) before = device.Barriers();
  });
  *passBarriers = device.Barriers() - before;
  return seconds;
}

void UnmountAfterPass(const std::string& drive) { Drives().Unmount(drive); }

}  // namespace vornel::bench
