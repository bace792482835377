// The target list: merging and ordering of targets, volume groups, and the count of files.
#include <gtest/gtest.h>

#include "engine/interface/EngineState.h"
#include "tests/engine/AnalysisVolumeBuilder.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

// The fixture mounts E: with 16384 clusters. It lays out nested folders (A and A\B), a folder AB
// that shares a prefix with A, folders B and z, a folder whose name begins with byte 0xC3, and a
// root file f.txt. Together these let targets nest, share a prefix, or sort by raw byte value.
class TargetListTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    volume = MountMemory("E:", 16384);
    VolumeBuilder build(*volume);
    build.File("A\\B\\inner.txt");
    build.File("A\\in.txt");
    build.File("AB\\x.txt");
    build.File("B\\y.txt");
    build.File("z\\z.txt");
    build.File("\xC3\xA9\\e.txt");
    build.File("f.txt");
  }
  std::shared_ptr<MemoryVolume> volume;
};

// Each case starts from a fresh Init, adds its paths in order, and checks each add's return and
// the final list. Folders gain a trailing backslash. A folder absorbs any folder target below it,
// whichever is added first, but a file below it stays listed. An exact repeat returns 0. A missing
// path or an unmounted drive returns 0 and adds nothing. Letter case is not folded, so "e:\a\" and
// "E:\A\B\" both stay.
TEST_F(TargetListTest, TargetsMergeIntoOneSortedListWithoutDuplicates) {
  struct Case {
    std::vector<std::string> added;
    std::vector<int> results;
    std::vector<std::string> list;
  };
  const std::vector<Case> cases = {
      {{"E:\\A"}, {1}, {"E:\\A\\"}},
      {{"E:\\", "E:\\A\\"}, {1, 1}, {"E:\\"}},
      {{"E:\\A\\", "E:\\"}, {1, 1}, {"E:\\"}},
      {{"E:\\A\\", "E:\\AB\\"}, {1, 1}, {"E:\\AB\\", "E:\\A\\"}},  // 'B' sorts before the backslash
      {{"E:\\A\\", "E:\\A\\B\\"}, {1, 1}, {"E:\\A\\"}},
      {{"E:\\A\\B\\", "E:\\A\\"}, {1, 1}, {"E:\\A\\"}},
      {{"E:\\A\\", "E:\\A"}, {1, 1}, {"E:\\A\\"}},
      {{"E:\\f.txt", "E:\\f.txt"}, {1, 0}, {"E:\\f.txt"}},
      {{"E:\\A\\", "E:\\A\\in.txt"}, {1, 1}, {"E:\\A\\", "E:\\A\\in.txt"}},
      {{"E:\\missing", "Q:\\"}, {0, 0}, {}},
      {{"e:\\a\\", "E:\\A\\B\\"}, {1, 1}, {"E:\\A\\B\\", "e:\\a\\"}},
      // Bytes compare unsigned: 0xC3 sorts after 'z'.
      {{"E:\\\xC3\xA9", "E:\\z"}, {1, 1}, {"E:\\z\\", "E:\\\xC3\xA9\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added.front() + " ...");
    E_fun_MOXA_Init();
    std::vector<int> results;
    for (const std::string& path : c.added) results.push_back(E_fun_MOXA_AddFiles(path.c_str()));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(engine().TargetList, c.list);
  }
  // A null path is refused with 0.
  EXPECT_EQ(E_fun_MOXA_AddFiles(nullptr), 0);
}

// F:\x.txt is added first but ends last once the list is sorted. Groups are then cut from the
// sorted list, one per drive key, keeping the targets' order.
TEST_F(TargetListTest, GroupsFollowTheSortedTargetsByVolumeKey) {
  auto other = MountMemory("F:", 1024);
  VolumeBuilder(*other).File("x.txt");
  for (const char* path : {"F:\\x.txt", "E:\\B\\", "E:\\A\\"}) EXPECT_EQ(E_fun_MOXA_AddFiles(path), 1);
  EXPECT_EQ(engine().TargetList, (std::vector<std::string>{"E:\\A\\", "E:\\B\\", "F:\\x.txt"}));

  // Four files: inner.txt and in.txt under A, y.txt under B, and x.txt on F:.
  EXPECT_EQ(E_fun_MOXA_GetWillDefragFileCount(), 4u);
  const auto& groups = engine().VolumeGroups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Key, "E:");
  EXPECT_EQ(groups[0].Paths, (std::vector<std::string>{"E:\\A\\", "E:\\B\\"}));
  EXPECT_EQ(groups[1].Key, "F:");
  EXPECT_EQ(groups[1].Paths, std::vector<std::string>{"F:\\x.txt"});
}

// The keys compare with their letter case, so "e:" forms a second group after "E:". Each group is
// walked on its own, and inner.txt under A\B is counted twice.
TEST_F(TargetListTest, TargetsInOtherLetterCaseFormTheirOwnGroupEachWalkedInFull) {
  E_fun_MOXA_AddFiles("e:\\a\\");
  E_fun_MOXA_AddFiles("E:\\A\\B\\");
  EXPECT_EQ(E_fun_MOXA_GetWillDefragFileCount(), 3u);  // inner.txt twice, in.txt once
  const auto& groups = engine().VolumeGroups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Key, "E:");
  EXPECT_EQ(groups[1].Key, "e:");
  EXPECT_EQ(groups[1].Paths, std::vector<std::string>{"e:\\a\\"});
}

// Every target restarts the report counter. Many reports its 1st, 1000th and 2000th files. The
// 2500th is not a multiple of 1000, so it is not reported. f.txt then reports as 1.
TEST_F(TargetListTest, CountReportsFirstAndEveryThousandthFileOfEachTarget) {
  VolumeBuilder(*volume).Files("Many", 2500);
  CallbackRecorder::RegisterPassCallbacks();
  E_fun_MOXA_AddFiles("E:\\Many");
  E_fun_MOXA_AddFiles("E:\\f.txt");

  EXPECT_EQ(E_fun_MOXA_GetWillDefragFileCount(), 2501u);
  EXPECT_EQ(engine().WillDefragCount, 2501u);
  EXPECT_EQ(recorder.Lines("Scanned"),
            (std::vector<std::string>{
                "Scanned(\"Scanned: E:\\Many\\f0000.txt\",1)", "Scanned(\"Scanned: E:\\Many\\f0999.txt\",1000)",
                "Scanned(\"Scanned: E:\\Many\\f1999.txt\",2000)", "Scanned(\"Scanned: E:\\f.txt\",1)"}));
}

// The answer to the first Scanned report calls Stop. The count ends at that one file, and the
// return value and WillDefragCount both keep it.
TEST_F(TargetListTest, StopDuringTheCountKeepsWhatWasCounted) {
  E_fun_MOXA_AddFiles("E:\\A\\");
  E_fun_MOXA_AddFiles("E:\\f.txt");
  CallbackRecorder::RegisterPassCallbacks();
  recorder.SetAnswer([](const RecordedCall&) {
    E_fun_MOXA_Stop();
    return 1;
  });
  EXPECT_EQ(E_fun_MOXA_GetWillDefragFileCount(), 1u);
  EXPECT_EQ(engine().WillDefragCount, 1u);
  EXPECT_EQ(recorder.Count("Scanned"), 1u);
}

// With no targets added, the count is 0 and no volume group is built.
TEST_F(TargetListTest, NoTargetsCountNothing) {
  EXPECT_EQ(E_fun_MOXA_GetWillDefragFileCount(), 0u);
  EXPECT_TRUE(engine().VolumeGroups.empty());
}

}  // namespace
}  // namespace vornel::test
