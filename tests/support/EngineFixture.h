// The GoogleTest fixture for tests that drive the engine through its exports against memory
// volumes: a fresh engine, no drive mounted, pacing pauses off (and recorded), a fixed date, and a
// callback recorder. Everything is undone in TearDown.
//
//   TEST_F(EngineFixture, Example) {
//     auto volume = MountMemory("E:", 4096);
//     volume->AddFile("a.txt", {{100, 4}, {300, 4}});
//     CallbackRecorder::RegisterPassCallbacks();
//     ...
//     EXPECT_EQ(recorder.Lines("Scanned"), ...);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/interface/EngineState.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/support/RecordingCallbacks.h"

namespace vornel::test {

class EngineFixture : public ::testing::Test {
 public:
  // The date GetLocalTime answers during the test.
  static constexpr LocalDate kFixedDate{2024, 5, 17};

 protected:
  void SetUp() override;
  void TearDown() override;

  // Mounts a new empty memory volume at volumeName ("E:") and returns it; fails the test when the
  // drive table refuses.
  std::shared_ptr<MemoryVolume> MountMemory(const std::string& volumeName, std::uint64_t clusters = 4096,
                                            std::uint32_t bytesPerSector = 512, std::uint32_t sectorsPerCluster = 8);
  // Mounts a volume the test built itself.
  void Mount(const std::string& volumeName, std::shared_ptr<MemoryVolume> volume);

  EngineState& engine() { return Engine(); }
  // The pauses the engine asked for, in milliseconds, in order.
  std::vector<std::uint32_t> Sleeps() const;

  CallbackRecorder recorder;

 private:
  mutable std::mutex sleepMutex_;
  std::vector<std::uint32_t> sleeps_;
};

}  // namespace vornel::test
