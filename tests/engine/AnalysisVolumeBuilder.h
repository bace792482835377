// Shapes the analysis tests build on memory volumes: files laid out one after another with a free
// cluster between runs, so every run stays a run of its own, and the program's pass up to its
// analysis.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/PassRun.h"
#include "engine/interface/Vornel.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/support/RecordingCallbacks.h"

namespace vornel::test {

class VolumeBuilder {
 public:
  explicit VolumeBuilder(MemoryVolume& volume, std::uint64_t firstCluster = 16)
      : volume_(volume), next_(firstCluster) {}

  // Runs of the given lengths, laid out in order from the next free cluster.
  std::vector<Extent> Runs(std::initializer_list<std::uint64_t> lengths) {
    std::vector<Extent> runs;
    for (std::uint64_t length : lengths) {
      runs.push_back(Extent{next_, length});
      next_ += length + 1;
    }
    return runs;
  }
  void File(const std::string& path, std::initializer_list<std::uint64_t> lengths = {1},
            std::uint32_t attributes = kAttrArchive) {
    volume_.AddFile(path, Runs(lengths), attributes);
  }
  // count files folder\f0000.txt, folder\f0001.txt, ... each with the given runs.
  void Files(const std::string& folder, int count, std::initializer_list<std::uint64_t> lengths = {1}) {
    for (int i = 0; i < count; ++i) File(folder + "\\" + NumberedName(i), lengths);
  }
  static std::string NumberedName(int i) {
    std::string digits = std::to_string(i);
    return "f" + std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits + ".txt";
  }

 private:
  MemoryVolume& volume_;
  std::uint64_t next_;
};

// The program's sequence up to the analysis with every recording callback registered; cells is
// the map's cell count, or none to leave the grid out.
// The volume stays open for the test to read.
inline void AnalyzeLikeTheProgram(const std::vector<std::string>& targets, std::optional<std::uint32_t> cells) {
  common::PassRequest request;
  request.targets = targets;
  request.mode = common::ProgramMode::AnalyzeOnly;
  request.mapCells = cells;
  request.callbacks = CallbackRecorder::AllCallbacks();
  common::PassHooks hooks;
  hooks.before = [](common::PassStep step) { return step != common::PassStep::CloseVolume; };
  common::RunPass(common::LibraryExports::Real(), request, hooks);
}

}  // namespace vornel::test
