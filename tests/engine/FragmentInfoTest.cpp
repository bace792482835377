// The fragment texts of one file: from the scanned record and from the file system now, in the
// fixed-size and the sized forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {
namespace {

class FragmentInfo : public EngineFixture {
 protected:
  // Appends a record whose Ordinal is its index in ScannedList, so the first added gets 0 and the
  // second 1; the extents are moved into the record, and the record is then copied into the list.
  void AddScanned(const std::string& path, std::vector<Extent> extents) {
    FileRecord record;
    record.Path = path;
    record.Ordinal = static_cast<std::uint32_t>(engine().Volume.ScannedList.size());
    record.Extents = std::move(extents);
    engine().Volume.ScannedList.push_back(record);
  }
};

// Each scanned extent becomes "start|end|" with end = Lcn + Length, so {100, 8} gives "100|108|";
// both forms also report the total cluster count given to MountMemory, here 1000000.
TEST_F(FragmentInfo, ScannedTextAndTheVolumesClusterCount) {
  MountMemory("E:", 1000000);
  AddScanned("E:\\one.bin", {{5000, 16}});
  AddScanned("E:\\two.bin", {{100, 8}, {300, 4}});
  const struct {
    const char* path;
    const char* text;
  } cases[] = {{"E:\\one.bin", "5000|5016|"}, {"E:\\two.bin", "100|108|300|304|"}};
  for (const auto& c : cases) {
    // One byte more than the 524288-character limit used later, and zero-filled, so the fixed-size
    // form always has room for its text and terminator here.
    std::vector<char> buffer(524289, 0);
    std::int32_t clusters = -1;
    EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo(c.path, buffer.data(), &clusters), 1);
    EXPECT_STREQ(buffer.data(), c.text);
    EXPECT_EQ(clusters, 1000000);

    // Filled with 'x' so that EXPECT_STREQ passes only if the sized form writes its own
    // terminating zero.
    char sized[64];
    std::memset(sized, 'x', sizeof sized);
    clusters = -1;
    // The sized form returns the text length without the zero, e.g. 10 for "5000|5016|" and 16 for
    // "100|108|300|304|".
    EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx(c.path, sized, sizeof sized, &clusters),
              static_cast<std::int32_t>(std::strlen(c.text)));
    EXPECT_STREQ(sized, c.text);
    EXPECT_EQ(clusters, 1000000);
  }
}

TEST_F(FragmentInfo, ScannedLookupIsExactAndCaseSensitive) {
  MountMemory("E:", 1000);
  AddScanned("E:\\Docs\\a.bin", {{100, 8}});
  char buffer[64] = "keep";
  std::int32_t clusters = -1;
  // Each probe differs from the stored path only by letter case, a dropped last character or a
  // trailing backslash, or is empty; none of them may match.
  for (const char* path : {"E:\\docs\\a.bin", "E:\\Docs\\a.bi", "E:\\Docs\\a.bin\\", ""}) {
    // On no match the fixed form returns 0 and the sized form -1; the checks after the loop show
    // that neither writes the buffer or the cluster count.
    EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo(path, buffer, &clusters), 0) << path;
    EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx(path, buffer, sizeof buffer, &clusters), -1) << path;
  }
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(clusters, -1);
}

TEST_F(FragmentInfo, NullPointersAreRefused) {
  MountMemory("E:", 1000);
  AddScanned("E:\\a.bin", {{100, 8}});
  char buffer[64] = {};
  std::int32_t clusters = 0;
  // Every pointer argument is checked: the fixed forms return 0 and the sized forms -1 when any
  // one of them is null.
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo(nullptr, buffer, &clusters), 0);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo("E:\\a.bin", nullptr, &clusters), 0);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo("E:\\a.bin", buffer, nullptr), 0);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\a.bin", nullptr, 64, &clusters), -1);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\a.bin", buffer, 64, nullptr), -1);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo(nullptr, buffer), 0);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo("E:\\a.bin", nullptr), 0);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfoEx(nullptr, buffer, 64), -1);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfoEx("E:\\a.bin", nullptr, 64), -1);
  // The buffer is still all zero, so no refused call wrote into it.
  EXPECT_STREQ(buffer, "");
}

// As with snprintf, a null buffer of size 0 asks for the length alone.
TEST_F(FragmentInfo, ANullBufferOfSizeZeroAsksForTheLength) {
  // The file is both on the volume, which the current-text form reads, and among the scanned
  // records, which the scanned form reads, with the same single extent.
  MountMemory("E:", 1000)->AddFile("a.bin", {{100, 8}});
  AddScanned("E:\\a.bin", {{100, 8}});
  char buffer[64] = {};
  std::int32_t clusters = 0;
  const std::int32_t scanned = E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\a.bin", buffer, sizeof buffer, &clusters);
  ASSERT_GT(scanned, 0);
  clusters = 0;
  // A null buffer with size 0 returns the same length as the real write, and the scanned form
  // still fills in the cluster count.
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\a.bin", nullptr, 0, &clusters), scanned);
  EXPECT_EQ(clusters, 1000);
  const std::int32_t current = E_fun_MOXA_GetFileFragmentInfoEx("E:\\a.bin", buffer, sizeof buffer);
  ASSERT_GT(current, 0);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfoEx("E:\\a.bin", nullptr, 0), current);
  // A file that cannot be found still gives -1 when only the length is asked for.
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfoEx("E:\\missing", nullptr, 0), -1);
}

TEST_F(FragmentInfo, AFileWithoutExtentsGivesTheEmptyText) {
  MountMemory("E:", 1000);
  AddScanned("E:\\empty", {});
  char buffer[8] = "keep";
  std::int32_t clusters = -1;
  // With no extents the fixed form reports success but leaves "keep" untouched, while the sized
  // form below writes the empty text and returns 0.
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo("E:\\empty", buffer, &clusters), 1);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(clusters, 1000);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\empty", buffer, sizeof buffer, &clusters), 0);
  EXPECT_STREQ(buffer, "");
}

// The cluster count falls back to 0 both when the volume's free-space query fails and when the
// path's volume is not mounted, while the text is still produced.
TEST_F(FragmentInfo, ClusterCountIsZeroWhenTheVolumeDoesNotAnswer) {
  auto e = MountMemory("E:", 1000);
  e->FailQuery(MemoryVolume::Query::DiskFreeSpace);
  AddScanned("E:\\a.bin", {{100, 8}});
  AddScanned("Q:\\b.bin", {{7, 1}});  // a volume no longer mounted
  for (const char* path : {"E:\\a.bin", "Q:\\b.bin"}) {
    char buffer[64] = {};
    std::int32_t clusters = -1;
    EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo(path, buffer, &clusters), 1);
    EXPECT_EQ(clusters, 0);
  }
}

// The sized form writes the text and its zero only when both fit, and always tells the length.
TEST_F(FragmentInfo, SizedFormsNeverWritePastTheBuffer) {
  auto e = MountMemory("E:", 1000);
  e->AddFile("a.bin", {{100, 8}, {300, 4}});
  AddScanned("E:\\a.bin", {{100, 8}, {300, 4}});
  const std::string text = "100|108|300|304|";
  const auto length = static_cast<std::int32_t>(text.size());
  // The sizes bracket the text length, 16 here: 0, 15, 16 and 17.
  for (std::int32_t size : {0, length - 1, length, length + 1}) {
    SCOPED_TRACE(size);
    // size + 1 bytes, so the last byte lies past the size the call is given and must stay 'x'.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 'x');  // one guard byte
    std::int32_t clusters = -1;
    EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\a.bin", buffer.data(), size, &clusters), length);
    EXPECT_EQ(clusters, 1000);
    // The text fits only when its zero fits too, so with length 16 a size of 16 writes nothing and
    // a size of 17 writes 16 characters and the zero.
    const bool fits = length < size;
    // Either the text, its zero and the untouched guard byte, or every byte still 'x'.
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), fits ? text + '\0' + "x" : std::string(buffer.size(), 'x'));
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfoEx("E:\\a.bin", buffer.data(), size), length);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), fits ? text + '\0' + "x" : std::string(buffer.size(), 'x'));
  }
}

// A text longer than the programs' documented buffer is not written by the fixed-size forms.
TEST_F(FragmentInfo, ATextLongerThanTheDocumentedBufferIsNotWritten) {
  MountMemory("E:", 1000);
  std::vector<Extent> many;
  for (std::uint64_t i = 0; i < 13000; ++i)
    many.push_back({10000000000000000000ull + i * 10, 1});  // 42 characters each
  AddScanned("E:\\many", many);
  char small[16];
  std::memset(small, 'x', sizeof small);
  std::int32_t clusters = -1;
  // Over the limit the fixed form returns 0, writes nothing and leaves the cluster count at -1,
  // unlike the sized form on the next lines.
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo("E:\\many", small, &clusters), 0);
  EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x'));
  EXPECT_EQ(clusters, -1);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfoEx("E:\\many", small, sizeof small, &clusters), 13000 * 42);
  EXPECT_EQ(clusters, 1000);

  // Just inside the limit it is written in full.
  many.resize(524288 / 42);
  AddScanned("E:\\fits", many);
  std::vector<char> buffer(524289, 0);
  EXPECT_EQ(E_fun_MOXA_GetScanedFileFragmentInfo("E:\\fits", buffer.data(), &clusters), 1);
  EXPECT_EQ(std::strlen(buffer.data()), many.size() * 42);
}

TEST_F(FragmentInfo, CurrentTextFollowsTheFileWhileTheScannedOneKeepsTheAnalysedPlace) {
  auto e = MountMemory("E:", 1000);
  e->AddFile("Docs\\a.bin", {{100, 8}, {300, 4}});
  AddScanned("E:\\Docs\\a.bin", {{100, 8}, {300, 4}});
  std::vector<char> buffer(524289, 0);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo("E:\\Docs\\a.bin", buffer.data()), 1);
  EXPECT_STREQ(buffer.data(), "100|108|300|304|");

  // The file system ignores letter case; the scanned records do not.
  std::fill(buffer.begin(), buffer.end(), 0);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo("e:\\DOCS\\A.BIN", buffer.data()), 1);
  EXPECT_STREQ(buffer.data(), "100|108|300|304|");

  // Move it by hand through the volume, as a pass would.
  char moved[64] = {};
  // The file and the volume device are opened through the memory volume, as the engine's own moves
  // do.
  Handle file = e->CreateFile("E:\\Docs\\a.bin", kGenericRead, kFileShareRead, kOpenExisting, 0);
  Handle device = e->CreateFile("\\\\.\\E:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  // Moves 12 clusters of the file, starting at its first, to cluster 500; the current text then
  // becomes the single run "500|512|".
  MoveFileData request{file, 0, 500, 12, 0};
  std::uint32_t returned = 0;
  ASSERT_TRUE(e->DeviceIoControl(device, kFsctlMoveFile, &request, sizeof request, nullptr, 0, &returned));
  e->CloseHandle(file);
  e->CloseHandle(device);
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo("E:\\Docs\\a.bin", moved), 1);
  EXPECT_STREQ(moved, "500|512|");
  std::int32_t clusters = 0;
  std::fill(buffer.begin(), buffer.end(), 0);
  E_fun_MOXA_GetScanedFileFragmentInfo("E:\\Docs\\a.bin", buffer.data(), &clusters);
  // The scanned record still holds the extents added before the move.
  EXPECT_STREQ(buffer.data(), "100|108|300|304|");
}

TEST_F(FragmentInfo, CurrentTextOfAnUnreadableFileOrARunWithoutClusters) {
  auto e = MountMemory("E:", 1000);
  e->AddFile("sparse.bin", {{100, 4}, {kNoClusters, 4}, {200, 2}});
  e->AddFile("locked.bin", {{300, 4}});
  e->FailRetrieval("locked.bin", kErrorAccessDenied);
  char buffer[64] = {};
  EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo("E:\\sparse.bin", buffer), 1);
  // A run with kNoClusters prints as "-1|-1|" in place of its start and end.
  EXPECT_STREQ(buffer, "100|104|-1|-1|200|202|");
  // An access-denied retrieval, a missing file and an unmounted volume all fail the same way and
  // leave the buffer as it was.
  for (const char* path : {"E:\\locked.bin", "E:\\missing.bin", "Q:\\a.bin"}) {
    char untouched[8] = "keep";
    EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfo(path, untouched), 0) << path;
    EXPECT_EQ(E_fun_MOXA_GetFileFragmentInfoEx(path, untouched, sizeof untouched), -1) << path;
    EXPECT_STREQ(untouched, "keep");
  }
}

}  // namespace
}  // namespace vornel::test
