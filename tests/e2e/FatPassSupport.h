// Running the library's passes on FAT images the way the programs do, and mirroring an image's
// layout on a memory volume so the same pass can be run on both and the results compared.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/ProgramMode.h"
#include "engine/interface/EngineState.h"
#include "engine/interface/Vornel.h"
#include "platform/DriveTable.h"
#include "platform/fatimage/FatVolume.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/support/FatFixture.h"
#include "tests/support/WriteCuts.h"

namespace vornel::testing {

// A test of the library on FAT images: the FAT tools are there (else the test is skipped), each
// test starts with a fresh engine and no drive mounted, without pacing pauses and on a fixed date,
// and leaves the library as it found it.
template <typename Param>
class LibraryOnFatImages : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    RequireFatTools();
    ResetEngineForTests();
    Drives().UnmountAll();
    Drives().SetSleepFunction([](std::uint32_t) {});
    Drives().SetClock([] { return LocalDate{2024, 5, 17}; });
  }
  void TearDown() override {
    ResetEngineForTests();
    Drives().UnmountAll();
    Drives().SetSleepFunction(nullptr);
    Drives().SetClock(nullptr);
  }
};

// A whole pass as the programs run it (common::RunPass) on a map of 400 cells; the intelligent mode
// finds no history. Callbacks do nothing but answer 1, or (recorded) the pass callbacks go to the
// test's CallbackRecorder, whose answer may act between two moves.
void RunProgramPass(const std::vector<std::string>& targets, common::ProgramMode mode, bool recorded = false);

// The modes a whole pass runs in, for the suites that run each.
struct ModeCase {
  const char* name;
  common::ProgramMode mode;
};
inline void PrintTo(const ModeCase& mode, std::ostream* out) { *out << mode.name; }
inline const ModeCase kPassModes[] = {{"fast", common::ProgramMode::Fast},
                                      {"depth", common::ProgramMode::Depth},
                                      {"intelligent", common::ProgramMode::Intelligent}};

// One pass as the programs run it on `volume` (nothing when it could not be opened) mounted at
// `letter` ("E:"), with the write faults; the block writes it made. The volume is unmounted and
// released after, so that the image can be read or written again.
template <class Volume>
std::uint64_t PassWithFaults(std::shared_ptr<Volume> volume, const std::string& letter, common::ProgramMode mode,
                             const device::WriteFaults& faults) {
  if (!volume) return 0;
  volume->Device().SetFaults(faults);
  std::string why;
  EXPECT_TRUE(Drives().Mount(letter, volume, &why)) << why;
  RunProgramPass({letter + "\\"}, mode);
  Drives().Unmount(letter);
  const std::uint64_t writes = volume->Device().SectorWrites();
  volume.reset();
  return writes;
}

// A sample volume with more fragmented files ("More/piece N.bin"), so every stage of a pass has
// work; "Documents/small.txt" is deleted, a hole in front of later files.
std::unique_ptr<FatImage> MakeFragmentedImage(const std::string& folder, const FatImageOptions& options);

// A memory volume with the same clusters, folders, files, attributes, sizes and listing order.
std::shared_ptr<MemoryVolume> MirrorOf(const fat::FatVolume& volume);

// Every entry's volume-relative path ("A\\b.txt") and extents (first data cluster = 0).
struct EntryLayout {
  std::string path;
  bool directory = false;
  std::vector<Extent> extents;
};
std::vector<EntryLayout> LayoutOf(const fat::FatVolume& volume);

}  // namespace vornel::testing
