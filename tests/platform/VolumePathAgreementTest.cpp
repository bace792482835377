// One path grammar for every backend: the memory volume stands in for real volumes in the engine's
// tests, and the NTFS backend serves real volumes beside the FAT one, so each must answer every
// path form as the FAT backend does. The FAT answers are the reference and are written out below;
// each row runs through every backend, mounted side by side, via the drive table and the
// library's attribute export.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/VolumeNames.h"
#include "platform/VolumePath.h"
#include "platform/backend/FolderMemo.h"
#include "platform/memory/MemoryVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

constexpr std::uint32_t kOpened = 0;  // the open succeeded
constexpr std::uint32_t kNoAttributes = kInvalidFileAttributes;

struct PathCase {
  const char* path;          // the letter X (or x) stands for the backend's
  std::uint32_t open;        // kOpened or the error of CreateFile (backup semantics)
  std::uint32_t attributes;  // VornelDrive_GetFileAttributesA
  std::string listing;       // FindFirstFile/FindNextFile names joined by '|', or "error N"
};

// The volume on every backend, in this order: folder a, a\b, b, top.txt, and folder uni with
// kNames. Every backend here folds case with Windows' default table (NTFS with the $UpCase mkntfs
// wrote, which is that table).
const std::vector<PathCase> kCases = {
    {"X:", kOpened, kAttrDirectory, "error 2"},
    {"X:\\", kOpened, kAttrDirectory, "error 2"},
    {"x:\\A", kOpened, kAttrDirectory, "a"},
    {"X:\\a\\", kOpened, kAttrDirectory, "a"},
    {"X:\\a\\\\b", kOpened, kAttrArchive, "b"},
    {"X:/a/b", kOpened, kAttrArchive, "b"},
    {"X:\\a\\b\\", kOpened, kAttrArchive, "b"},
    {"X:\\.", kErrorPathNotFound, kNoAttributes, "error 2"},
    {"X:\\a\\.", kErrorPathNotFound, kNoAttributes, "error 2"},
    {"X:\\a\\..\\b", kErrorPathNotFound, kNoAttributes, "error 2"},
    {"X:top.txt", kErrorPathNotFound, kNoAttributes, "error 2"},
    {"\\\\.\\X:", kOpened, kNoAttributes, "error 2"},
    {"\\\\.\\X:\\a", kErrorPathNotFound, kNoAttributes, "error 2"},
    {"X:\\nope", kErrorFileNotFound, kNoAttributes, "error 2"},
    {"X:\\nope\\b", kErrorPathNotFound, kNoAttributes, "error 3"},
    {"X:\\b\\c", kErrorFileNotFound, kNoAttributes, "error 3"},  // a file where a folder should be
    {"X:\\*", kErrorFileNotFound, kNoAttributes, "a|b|top.txt|uni"},
    {"X:\\*.*", kErrorFileNotFound, kNoAttributes, "a|b|top.txt|uni"},
    {"X:\\a\\*.*", kErrorFileNotFound, kNoAttributes, ".|..|b"},
    {"X:\\A\\?", kErrorFileNotFound, kNoAttributes, ".|b"},
    {"X:\\a\\??", kErrorFileNotFound, kNoAttributes, ".."},
    {"X:\\*.TXT", kErrorFileNotFound, kNoAttributes, "top.txt"},
    {"X:\\T?P*", kErrorFileNotFound, kNoAttributes, "top.txt"},
    {"X:\\*p.*t", kErrorFileNotFound, kNoAttributes, "top.txt"},
    {"X:\\z*", kErrorFileNotFound, kNoAttributes, "error 2"},
    {"X:\\nope\\*", kErrorPathNotFound, kNoAttributes, "error 3"},
    {"X:\\b\\*", kErrorFileNotFound, kNoAttributes, "error 3"},
    // Names that one letter tells apart: ı and ſ are not upper-cased, the other letters are.
    {"X:\\uni\\LONG I NAME.DAT", kOpened, kAttrArchive, "long I name.dat"},
    {"X:\\uni\\LONG \u0131 NAME.DAT", kOpened, kAttrArchive, "long \u0131 name.dat"},
    {"X:\\uni\\long s name.TXT", kOpened, kAttrArchive, "long S name.txt"},
    {"X:\\uni\\LONG \u017f NAME.TXT", kOpened, kAttrArchive, "long \u017f name.txt"},
    {"X:\\uni\\long ? name.*", kErrorFileNotFound, kNoAttributes,
     "long I name.dat|long S name.txt|long \u0131 name.dat|long \u017f name.txt"},
    {"X:\\uni\\LONG I*.TXT", kErrorFileNotFound, kNoAttributes, "error 2"},
    {"X:\\uni\\\u00e4RGER UND \u0416\u0423\u041a.TXT", kOpened, kAttrArchive, "\u00c4rger und \u0436\u0443\u043a.txt"},
    {"X:\\uni\\\uff37\uff29\uff24\uff25 name.txt", kOpened, kAttrArchive, "\uff57\uff49\uff44\uff45 name.txt"},
};

// Made in the order NTFS sorts them (by upper-cased UTF-16 units), so that every backend lists
// them alike.
const std::vector<std::string> kNames = {"long I name.dat",
                                         "long S name.txt",
                                         "long \u0131 name.dat",
                                         "long \u017f name.txt",
                                         "\u00c4rger und \u0436\u0443\u043a.txt",
                                         "\uff57\uff49\uff44\uff45 name.txt"};

std::string ForLetter(const char* path, char letter) {
  std::string text(path);
  const std::size_t at = text.rfind("\\\\.\\", 0) == 0 ? 4 : 0;
  text[at] = text[at] == 'x' ? static_cast<char>(letter - 'A' + 'a') : letter;
  return text;
}

std::uint32_t OpenResult(const std::string& path) {
  const Handle handle = Drives().CreateFile(path, kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting,
                                            kFileFlagBackupSemantics);
  if (handle == kInvalidHandle) return Drives().LastError();
  Drives().CloseHandle(handle);
  return kOpened;
}

std::string Listing(const std::string& pattern) {
  FindData data;
  const FindHandle find = Drives().FindFirstFile(pattern, &data);
  if (find == kInvalidFindHandle) return "error " + std::to_string(Drives().LastError());
  std::string names;
  do names += (names.empty() ? "" : "|") + data.name;
  while (Drives().FindNextFile(find, &data));
  Drives().FindClose(find);
  return names;
}

class VolumePathAgreementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireFatTools();
    folder_ = MakeTempFolder("volume-paths");
    image_ = std::make_unique<FatImage>(folder_, "volume.img", kFat12);
    image_->MakeFolder("a");
    image_->AddFile("a/b", "inner");
    image_->AddFile("b", "outer");
    image_->AddFile("top.txt", "top");
    image_->MakeFolder("uni");
    for (const std::string& name : kNames) image_->AddFile("uni/" + name, name);
    ASSERT_NE(MountImage("E:", image_->Path()), nullptr);

    auto memory = std::make_shared<MemoryVolume>(4096);
    memory->AddFolder("a");
    memory->AddFile("a\\b", {{100, 1}});
    memory->AddFile("b", {{200, 1}});
    memory->AddFile("top.txt", {{300, 1}});
    memory->AddFolder("uni");
    for (std::size_t i = 0; i < kNames.size(); ++i) memory->AddFile("uni\\" + kNames[i], {{400 + i, 1}});
    std::string why;
    ASSERT_TRUE(Drives().Mount("M:", memory, &why)) << why;

    RequireNtfsTools();
    ntfs_ = std::make_unique<NtfsImage>(folder_, "ntfs.img", 4);
    ntfs_->MakeFolder("a");
    ntfs_->AddFile("a/b", "inner");
    ntfs_->AddFile("b", "outer");
    ntfs_->AddFile("top.txt", "top");
    ntfs_->MakeFolder("uni");
    for (const std::string& name : kNames) ntfs_->AddFile("uni/" + name, name);
    ASSERT_TRUE(VornelDrive_Mount("N:", ntfs_->Path().c_str())) << VornelDrive_LastError();
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::string folder_;
  std::unique_ptr<FatImage> image_;
  std::unique_ptr<NtfsImage> ntfs_;
};

TEST_F(VolumePathAgreementTest, EveryBackendGivesTheFatAnswers) {
  for (const PathCase& row : kCases) {
    for (const char letter : {'E', 'M', 'N'}) {
      const std::string path = ForLetter(row.path, letter);
      SCOPED_TRACE(path);
      EXPECT_EQ(OpenResult(path), row.open);
      EXPECT_EQ(VornelDrive_GetFileAttributesA(path.c_str()), row.attributes);
      EXPECT_EQ(Listing(path), row.listing);
    }
  }
}

// The grammar itself, for the forms the table above cannot tell apart by their answers.
TEST(VolumePathTest, SplitsOnlyAbsolutePathsThatStayOnTheVolume) {
  struct Row {
    const char* path;
    bool valid;
    std::vector<std::string> components;
  };
  const std::vector<Row> rows = {
      {"X:", true, {}},
      {"X:\\", true, {}},
      {"x:/a//b/", true, {"a", "b"}},
      {"X:\\a\\.b\\..c", true, {"a", ".b", "..c"}},
      {"X:a", false, {}},
      {"X:\\..", false, {}},
      {"\\a", false, {}},
      {"1:\\a", false, {}},
      {"", false, {}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> components{"left over"};
    EXPECT_EQ(SplitVolumePath(row.path, &components), row.valid) << row.path;
    if (row.valid) {
      EXPECT_EQ(components, row.components) << row.path;
    }
  }
  EXPECT_EQ(DriveLetterOf("e:\\a"), 'E');
  EXPECT_EQ(DriveLetterOf("\\\\.\\q:"), 'Q');
  EXPECT_EQ(DriveLetterOf("1:\\"), 0);
  EXPECT_TRUE(IsDevicePath("\\\\.\\e:"));
  EXPECT_FALSE(IsDevicePath("\\\\.\\e:\\"));
  EXPECT_FALSE(IsDevicePath("\\\\.\\1:"));
}

// A backend resolves a path's folder once while the paths that follow stay in it; any other path
// must go through the full resolution, which judges its grammar.
TEST(FolderMemoTest, RecallsOnlyANameDirectlyInTheRememberedFolder) {
  FolderMemo<int> memo;
  int folder = 0;
  std::string_view name;
  EXPECT_FALSE(memo.Recall("X:\\a\\c", &folder, &name));
  memo.Remember("X:\\a\\b\\", 7);  // no last part: nothing learnt
  EXPECT_FALSE(memo.Recall("X:\\a\\b\\c", &folder, &name));
  memo.Remember("X:\\a\\b", 7);
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"X:\\a\\c", "c"},        {"X:\\a/c.txt", "c.txt"}, {"X:\\a\\..c", "..c"}, {"X:\\a\\", nullptr},
      {"X:\\a\\.", nullptr},    {"X:\\a\\..", nullptr},   {"X:\\A\\c", nullptr}, {"X:\\ab\\c", nullptr},
      {"X:\\a\\b\\c", nullptr}, {"Y:\\a\\c", nullptr},    {"X:\\a", nullptr},
  };
  for (const auto& [path, expected] : rows) {
    SCOPED_TRACE(path);
    folder = 0;
    const bool recalled = memo.Recall(path, &folder, &name);
    ASSERT_EQ(recalled, expected != nullptr);
    if (recalled) {
      EXPECT_EQ(folder, 7);
      EXPECT_EQ(name, expected);
    }
  }
  memo.Remember("X:\\c", 3);
  EXPECT_TRUE(memo.Recall("X:/d", &folder, &name));
  EXPECT_EQ(folder, 3);
  memo.Forget();
  EXPECT_FALSE(memo.Recall("X:\\d", &folder, &name));
}

// Names beyond ASCII: case folds per code point and '?' stands for one code point, not one byte
// (the memory volume once folded ASCII only and matched bytes).
TEST(VolumeNamesTest, FoldAndMatchByCodePoint) {
  const auto table = DefaultCaseTable();
  EXPECT_TRUE(NamesEqual("\u00e4rger.txt", "\u00c4RGER.TXT", *table));
  EXPECT_TRUE(NamesEqual("\u0436\u0443\u043a", "\u0416\u0423\u041a", *table));
  EXPECT_FALSE(NamesEqual("a", "ab", *table));
  EXPECT_TRUE(MatchesPattern("?rger.*", "\u00e4rger.txt", *table));
  EXPECT_FALSE(MatchesPattern("??rger.*", "\u00e4rger.txt", *table));
  EXPECT_TRUE(MatchesPattern("*.*", "noextension", *table));

  MemoryVolume volume(64);
  volume.AddFile("\u00c4rger\\B\u00e9r.txt", {{3, 1}});
  FindData data;
  const FindHandle find = volume.FindFirstFile("E:\\\u00e4RGER\\b?R.TXT", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  EXPECT_EQ(data.name, "B\u00e9r.txt");
  volume.FindClose(find);
  EXPECT_TRUE(volume.PathFileExists("E:\\\u00e4rger\\b\u00c9R.txt"));
}

}  // namespace
}  // namespace vornel::testing
