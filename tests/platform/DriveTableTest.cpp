// The drive table: mounting rules, routing by drive letter, handle translation and what happens to
// handles of a volume that is unmounted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/backend/HandleTable.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

std::shared_ptr<MemoryVolume> VolumeWith(const std::string& file, std::uint64_t lcn) {
  auto volume = std::make_shared<MemoryVolume>(256);
  volume->AddFile(file, {{lcn, 2}});
  return volume;
}

TEST(DriveTableMount, RefusesMalformedNamesAndLettersInUse) {
  DriveTable table;
  std::string why;
  ASSERT_TRUE(table.Mount("e:", std::make_shared<MemoryVolume>(8), &why)) << why;
  EXPECT_THAT(table.Letters(), ::testing::ElementsAre('E'));
  for (const char* name : {"", "E", "EE:", "1:", ":", "E:\\", "E:x", "\\\\.\\F:", "ä:"}) {
    why.clear();
    EXPECT_FALSE(table.Mount(name, std::make_shared<MemoryVolume>(8), &why)) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
  why.clear();
  EXPECT_FALSE(table.Mount("E:", std::make_shared<MemoryVolume>(8), &why));
  EXPECT_THAT(why, ::testing::HasSubstr("already mounted"));
  EXPECT_FALSE(table.Mount("F:", nullptr, &why));
  EXPECT_THAT(table.Letters(), ::testing::ElementsAre('E'));
  EXPECT_FALSE(table.Unmount("F:"));
  EXPECT_TRUE(table.Unmount("E:"));
  EXPECT_FALSE(table.Unmount("E:"));
}

TEST(DriveTableRouting, PathsWithoutAMountedLetterFindNothing) {
  DriveTable table;
  table.Mount("E:", VolumeWith("a", 10), nullptr);
  // A relative path, a path without a letter and an unmounted letter: none may reach E: (whose root
  // holds "a") or the host's files.
  for (const char* path : {"Q:\\a", "a", "\\a", "/a", "", "\\\\.\\Q:"}) {
    EXPECT_EQ(OpenEntry(table, path), kInvalidHandle) << path;
    EXPECT_EQ(table.LastError(), kErrorPathNotFound) << path;
    EXPECT_FALSE(table.PathFileExists(path)) << path;
    EXPECT_FALSE(table.PathIsDirectory(path)) << path;
    FindData data;
    EXPECT_EQ(table.FindFirstFile(std::string(path) + "\\*.*", &data), kInvalidFindHandle) << path;
    DiskFreeSpace space;
    EXPECT_FALSE(table.GetDiskFreeSpace(path, &space)) << path;
  }
  EXPECT_TRUE(table.PathFileExists("e:\\A"));
  EXPECT_FALSE(table.PathFileExists("E:a"));  // drive-relative: the volume does not guess a folder
}

TEST(DriveTableRouting, EachLetterReachesItsOwnVolume) {
  DriveTable table;
  auto e = VolumeWith("only-on-e", 10);
  auto f = VolumeWith("only-on-f", 20);
  table.Mount("E:", e, nullptr);
  table.Mount("F:", f, nullptr);
  EXPECT_TRUE(table.PathFileExists("E:\\only-on-e"));
  EXPECT_FALSE(table.PathFileExists("F:\\only-on-e"));
  const Handle deviceE = OpenVolumeDevice(table, "E:");
  const Handle deviceF = OpenVolumeDevice(table, "f:");
  ASSERT_NE(deviceE, kInvalidHandle);
  ASSERT_NE(deviceF, kInvalidHandle);
  EXPECT_NE(deviceE, deviceF);  // both volumes numbered their handle 1; the table's numbers differ
  EXPECT_EQ(e->Calls(), std::vector<std::string>{"open-volume"});
  EXPECT_EQ(f->Calls(), std::vector<std::string>{"open-volume"});

  // A move names the file by the table's handle; the volume gets its own number for it.
  const Handle fileE = OpenEntry(table, "E:\\only-on-e");
  EXPECT_EQ(RequestMove(table, deviceE, fileE, 0, 100, 2), 0u);
  EXPECT_EQ(e->ExtentsOf("only-on-e").at(0).Lcn, 100u);
  // A file of E: moved through F:'s device is refused before it reaches either volume.
  EXPECT_EQ(RequestMove(table, deviceF, fileE, 0, 150, 2), kErrorInvalidHandle);
  EXPECT_EQ(RequestMove(table, deviceE, 424242, 0, 150, 2), kErrorInvalidHandle);
  EXPECT_EQ(e->MoveRequests(), 1u);
  EXPECT_EQ(f->MoveRequests(), 0u);

  // Errors of the volume come back through the table.
  EXPECT_EQ(RequestMove(table, deviceE, fileE, 0, 10, 4), kErrorInvalidParameter);
  EXPECT_EQ(RequestBitmap(table, deviceE, 28).error, kErrorMoreData);
}

TEST(DriveTableRouting, HandlesOfAnUnmountedVolumeBecomeInvalid) {
  DriveTable table;
  auto volume = VolumeWith("a", 10);
  volume->AddFolder("dir");
  table.Mount("E:", volume, nullptr);
  const Handle device = OpenVolumeDevice(table);
  const Handle file = OpenEntry(table, "E:\\a");
  FindData data;
  const FindHandle find = table.FindFirstFile("E:\\dir\\*.*", &data);
  ASSERT_NE(find, kInvalidFindHandle);

  ASSERT_TRUE(table.Unmount("E:"));
  EXPECT_EQ(volume->OpenHandleCount(), 0u);  // the table closed them on the volume
  EXPECT_FALSE(table.GetFileInformationByHandle(file));
  EXPECT_EQ(table.LastError(), kErrorInvalidHandle);
  EXPECT_EQ(RequestBitmap(table, device, 100).error, kErrorInvalidHandle);
  EXPECT_FALSE(table.FindNextFile(find, &data));
  EXPECT_EQ(table.LastError(), kErrorInvalidHandle);
  EXPECT_FALSE(table.FindClose(find));
  EXPECT_FALSE(table.CloseHandle(device));

  // A new volume at the same letter does not inherit the old numbers.
  table.Mount("E:", VolumeWith("a", 10), nullptr);
  EXPECT_FALSE(table.GetFileInformationByHandle(file));
}

// The exclusions are matched against the path a file was opened by; a handle opened before the
// first pattern was added has none, and its move must not slip past a pattern it may match.
TEST(DriveTableExclusions, RefuseMovesOfExcludedFilesAndOfHandlesOpenedBeforeTheRules) {
  DriveTable table;
  auto volume = VolumeWith("keep.iso", 10);
  volume->AddFile("other", {{20, 2}});
  table.Mount("E:", volume, nullptr);
  const Handle device = OpenVolumeDevice(table);
  const Handle early = OpenEntry(table, "E:\\other");
  std::string why;
  ASSERT_TRUE(table.Exclusions().Add("*.iso", &why)) << why;
  const Handle excluded = OpenEntry(table, "E:\\keep.iso");
  const Handle other = OpenEntry(table, "E:\\other");

  EXPECT_EQ(RequestMove(table, device, excluded, 0, 100, 2), kErrorAccessDenied);
  EXPECT_EQ(DriveTable::LastExcludedMove(), "E:\\keep.iso");
  EXPECT_EQ(RequestMove(table, device, early, 0, 100, 2), kErrorAccessDenied);
  EXPECT_EQ(DriveTable::LastExcludedMove(), "");  // a failure, not a held-back file
  EXPECT_EQ(table.Exclusions().Refusals().Moves(), 1u);
  EXPECT_EQ(RequestMove(table, device, other, 0, 100, 2), 0u);
  EXPECT_EQ(RequestRetrieval(table, excluded, 100).extents.at(0).lcn, 10);

  // The size rule decides by path as well: the early handle stays refused while it is on.
  table.Exclusions().Clear();
  table.SizeRule().SetLimit(1);
  EXPECT_EQ(RequestMove(table, device, early, 0, 50, 2), kErrorAccessDenied);
  EXPECT_EQ(table.SizeRule().Refusals().Moves(), 0u);

  // With neither on, a handle opened meanwhile moves as before.
  table.SizeRule().SetLimit(0);
  EXPECT_EQ(RequestMove(table, device, early, 0, 50, 2), 0u);
}

// Handles come in rising order in practice; a table that relied on it would lose or misplace a
// handle that came out of order, and closing one in the middle must keep the others.
TEST(HandleTableOrder, KeepsEveryHandleWhateverTheOrderOfOpensAndCloses) {
  HandleTable<int> table;
  for (const auto& [handle, value] : {std::pair{5, 50}, {2, 20}, {9, 90}, {7, 70}}) {
    EXPECT_TRUE(table.emplace(handle, value).second) << handle;
  }
  EXPECT_FALSE(table.emplace(7, 71).second);  // as std::map: the handle keeps its value
  EXPECT_EQ(table.erase(5), 1u);
  EXPECT_EQ(table.erase(5), 0u);
  std::vector<std::pair<std::int64_t, int>> left(table.begin(), table.end());
  EXPECT_THAT(left, ::testing::ElementsAre(std::pair<std::int64_t, int>{2, 20}, std::pair<std::int64_t, int>{7, 70},
                                           std::pair<std::int64_t, int>{9, 90}));
  EXPECT_EQ(table.find(5), table.end());
  EXPECT_EQ(table.count(9), 1u);
}

TEST(DriveTablePacing, SleepAndClockGoWhereTheyAreSent) {
  DriveTable table;
  std::vector<std::uint32_t> sleeps;
  table.SetSleepFunction([&](std::uint32_t ms) { sleeps.push_back(ms); });
  table.SetClock([] { return LocalDate{2031, 2, 3}; });
  table.Sleep(50);
  table.Sleep(30);
  EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{50, 30}));
  const LocalDate date = table.GetLocalTime();
  EXPECT_EQ(date.year, 2031);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 3);
}

}  // namespace
}  // namespace vornel::test
