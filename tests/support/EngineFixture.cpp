/*
 * Gives each engine test a fresh engine and an empty drive table, records the pauses the drive
 * table asks for instead of sleeping, and pins its clock, then undoes all of it.
 */
#include "tests/support/EngineFixture.h"

#include "platform/DriveTable.h"

namespace vornel::test {

void EngineFixture::SetUp() {
  ResetEngineForTests();
  Drives().UnmountAll();
  // Each pause is appended under sleepMutex_, the lock Sleeps() also takes, so a read during the
  // test sees whole entries.
  Drives().SetSleepFunction([this](std::uint32_t milliseconds) {
    std::lock_guard lock(sleepMutex_);
    sleeps_.push_back(milliseconds);
  });
  Drives().SetClock([] { return kFixedDate; });
}

void EngineFixture::TearDown() {
  // The engine closes its volume through the drive table, so it goes before the volumes do.
  ResetEngineForTests();
  Drives().UnmountAll();
  // The callbacks are set back to null because the sleep callback captures this fixture, which is
  // gone once the test ends.
  Drives().SetSleepFunction(nullptr);
  Drives().SetClock(nullptr);
}

std::shared_ptr<MemoryVolume> EngineFixture::MountMemory(const std::string& volumeName, std::uint64_t clusters,
                                                         std::uint32_t bytesPerSector,
                                                         std::uint32_t sectorsPerCluster) {
  auto volume = std::make_shared<MemoryVolume>(clusters, bytesPerSector, sectorsPerCluster);
  Mount(volumeName, volume);
  return volume;
}

void EngineFixture::Mount(const std::string& volumeName, std::shared_ptr<MemoryVolume> volume) {
  std::string why;
  EXPECT_TRUE(Drives().Mount(volumeName, std::move(volume), &why)) << volumeName << ": " << why;
}

std::vector<std::uint32_t> EngineFixture::Sleeps() const {
  std::lock_guard lock(sleepMutex_);
  return sleeps_;
}

}  // namespace vornel::test
