// Malformed and damaged images: a volume that cannot be sound is refused with a reason and never
// half-mounted; damage inside a sound volume makes only the files it touches unreadable. Nothing
// is ever written while reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/fatimage/FatLayout.h"
#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

// Reads the whole file into a vector through a stream iterator; a path that cannot be opened gives
// an empty vector, because the stream yields nothing.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Opens with the default output mode, which truncates, so a shorter damaged image never keeps the
// tail of a longer one written before it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small generated volume, kept as bytes, that each case damages in its own way.
class FatBadImageTest : public ::testing::Test {
 protected:
  // Builds one sound FAT16 sample volume per test and keeps its bytes in good_; every case starts
  // from a fresh copy of them, so no two cases' damage adds up.
  void SetUp() override {
    RequireFatTools();
    folder_ = MakeTempFolder("fat-bad");
    FatImage image(folder_, "good.img", kFat16);
    // files_ holds each sample file's volume path and content, for checking each file separately
    // later.
    files_ = FillSampleVolume(image);
    good_ = ReadBytes(image.Path());
  }
  // Unmounting every letter here means a failed assertion cannot leave F: or E: mounted for the
  // next test.
  void TearDown() override { Drives().UnmountAll(); }

  std::string folder_;
  // Pairs of slash-separated volume path and the exact content written there.
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::uint8_t> good_;
};

// Each case damages a copy of the good bytes, writes it as bad.img and tries to mount it at F:;
// the mount must fail, give a message containing the case's reason, leave no volume at F: and
// leave the file byte for byte as written.
TEST_F(FatBadImageTest, MalformedVolumesAreRefusedWithAReasonAndLeftUntouched) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* reason;  // part of the message
  };
  const Case cases[] = {
      {"truncated", [](auto& b) { b.resize(b.size() / 2); }, "truncated"},
      {"tiny", [](auto& b) { b.resize(100); }, "smaller than one boot sector"},
      {"zeros", [](auto& b) { std::fill(b.begin(), b.begin() + 512, 0); }, "signature"},
      {"sector size", [](auto& b) { fat::Store16(&b[0x0B], 300); }, "bytes per sector"},
      {"cluster size", [](auto& b) { b[0x0D] = 3; }, "power of two"},
      {"no FAT", [](auto& b) { b[0x10] = 0; }, "FAT count"},
      {"no reserved", [](auto& b) { fat::Store16(&b[0x0E], 0); }, "reserved"},
      {"FAT too small", [](auto& b) { fat::Store16(&b[0x16], 1); }, "too small"},
      {"no root entries", [](auto& b) { fat::Store16(&b[0x11], 0); }, "root folder"},
      {"huge sector count",
       [](auto& b) {
         // With the 16-bit sector count zeroed, the 32-bit count written next is the one in force;
         // a count far beyond the file's length makes the image read as truncated.
         fat::Store16(&b[0x13], 0);
         fat::Store32(&b[0x20], 0xFFFFFFF0);
       },
       "truncated"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good_;
    c.damage(bytes);
    const std::string path = folder_ + "/bad.img";
    WriteBytes(path, bytes);
    // The export returns 0 on refusal and 1 on success.
    EXPECT_EQ(VornelDrive_Mount("F:", path.c_str()), 0) << c.name;
    EXPECT_NE(std::string(VornelDrive_LastError()).find(c.reason), std::string::npos)
        << c.name << ": " << VornelDrive_LastError();
    // No volume object may stay registered after a refusal, not even a partly built one.
    EXPECT_EQ(Drives().Volume('F'), nullptr) << c.name;
    EXPECT_EQ(ReadBytes(path), bytes) << c.name;
  }
  // A path that does not exist is refused with its own reason, apart from any header check.
  const std::string missing = folder_ + "/missing.img";
  EXPECT_EQ(VornelDrive_Mount("F:", missing.c_str()), 0);
  EXPECT_NE(std::string(VornelDrive_LastError()).find("cannot open"), std::string::npos);
}

TEST_F(FatBadImageTest, DamagedChainsMakeOnlyTheirFilesUnreadable) {
  // Positions come from a sound mount of the same bytes.
  std::vector<std::uint8_t> probe = good_;
  std::string why;
  // The undamaged copy is opened only to find chain ends, folder entry offsets and the geometry
  // that the damage lambdas use; it is never mounted.
  auto sound = fat::FatVolume::OpenMemory(&probe, &why);
  ASSERT_NE(sound, nullptr) << why;
  const fat::Geometry g = sound->Shape();
  auto first = [&](const char* path) { return sound->Tree().At(sound->Lookup(path)).firstCluster; };
  // Relies on the file having at least one cluster, since back() of an empty chain is undefined;
  // both files used here have several.
  auto lastOf = [&](const char* path) {
    std::vector<std::uint32_t> chain;
    fat::ReadChain(sound->Table(), first(path), &chain);
    return chain.back();
  };
  // Writes a 16-bit entry, matching the FAT16 image from SetUp, at two bytes per cluster into
  // every FAT copy, so each copy carries the same damage.
  auto setEntry = [&](std::vector<std::uint8_t>& b, std::uint32_t cluster, std::uint16_t value) {
    for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) fat::Store16(&b[g.FatOffset(copy) + 2 * cluster], value);
  };
  const char* big = "E:\\big fragmented.bin";
  const char* report = "E:\\Documents\\Reports 2024\\fragmented report.bin";
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::vector<const char*> unreadable;
  };
  // These positions are taken once from the sound bytes, so every case damages known clusters no
  // matter what the earlier cases did.
  const std::uint32_t bigFirst = first(big), bigLast = lastOf(big), reportFirst = first(report);
  const std::uint32_t reportsFolder = first("E:\\Documents\\Reports 2024");
  const std::uint32_t documents = first("E:\\Documents");
  const std::uint64_t reportsEntry = sound->Tree().At(sound->Lookup("E:\\Documents\\Reports 2024")).entryOffset;
  // loop points the big file's last entry back at its first; cross joins it onto the report's
  // chain, so both share clusters; past the end points at a cluster 40 beyond the count; free
  // inside marks its first entry free.
  const Case cases[] = {
      {"loop", [&](auto& b) { setEntry(b, bigLast, static_cast<std::uint16_t>(bigFirst)); }, {big}},
      {"cross", [&](auto& b) { setEntry(b, bigLast, static_cast<std::uint16_t>(reportFirst)); }, {big, report}},
      {"past the end", [&](auto& b) { setEntry(b, bigFirst, static_cast<std::uint16_t>(g.clusterCount + 40)); }, {big}},
      {"free inside", [&](auto& b) { setEntry(b, bigFirst, 0); }, {big}},
      {"folder loop",
       [&](auto& b) {
         // "Reports 2024" now starts at its parent's cluster: the tree would lead back up.
         fat::Store16(&b[reportsEntry + fat::dirent::kClusterLow], static_cast<std::uint16_t>(documents));
       },
       {"E:\\Documents\\Reports 2024"}},
  };
  (void)reportsFolder;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good_;
    c.damage(bytes);
    const std::vector<std::uint8_t> before = bytes;
    {
      auto volume = fat::FatVolume::OpenMemory(&bytes, &why);
      ASSERT_NE(volume, nullptr) << c.name << ": " << why;
      ASSERT_TRUE(Drives().Mount("E:", volume, &why)) << why;
      std::map<std::string, FindData> found;
      WalkAll("E:\\", &found);  // ends, whatever the damage
      for (const auto& [path, content] : files_) {
        const std::string full = "E:\\" + Backslashed(path);
        bool expectBad = false;
        // A file is expected unreadable when its full path equals any entry of the case's list.
        for (const char* bad : c.unreadable) expectBad |= full == bad;
        std::vector<std::pair<std::int64_t, std::int64_t>> extents;
        std::uint32_t error = 0;
        if (expectBad) {
          EXPECT_FALSE(Extents(full, &extents, &error)) << c.name << " " << full;
        } else if (full.rfind("E:\\Documents\\Reports 2024\\", 0) != 0 || std::string(c.name) != "folder loop") {
          EXPECT_TRUE(Extents(full, &extents, &error)) << c.name << " " << full;
        }
      }
      for (const char* bad : c.unreadable) {
        std::vector<std::pair<std::int64_t, std::int64_t>> extents;
        // Folders in the list are opened as folders, so the looped folder case asks for a
        // directory open that must fail.
        EXPECT_FALSE(Extents(bad, &extents, nullptr, Drives().PathIsDirectory(bad))) << c.name << " " << bad;
      }
      // A damaged file is never moved.
      const Handle device = Drives().CreateFile("\\\\.\\E:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
      // The first unreadable path is opened with backup semantics, so a folder can be opened as
      // well as a file.
      const Handle file =
          Drives().CreateFile(c.unreadable[0], kGenericRead, 1, kOpenExisting, kFileFlagBackupSemantics);
      // The request only needs a valid-looking target inside the volume, fifty clusters short of
      // the cluster count; the expectation is that a damaged file is refused.
      MoveFileData move{file, 0, static_cast<std::int64_t>(g.clusterCount - 50), 1, 0};
      EXPECT_FALSE(Drives().DeviceIoControl(device, kFsctlMoveFile, &move, sizeof move, nullptr, 0, nullptr)) << c.name;
      Drives().UnmountAll();
    }
    // Checked after the scope, once the volume holding the vector has been released.
    EXPECT_EQ(bytes, before) << c.name << ": reading wrote to the image";
  }
}

TEST_F(FatBadImageTest, InvalidUtf16NameIsListedByItsShortNameAndUnreadable) {
  // The long name of "A rather long file name.text": break its first unit into a lone surrogate.
  std::vector<std::uint8_t> bytes = good_;
  std::string why;
  std::uint64_t entry = 0;
  {
    auto probe = fat::FatVolume::OpenMemory(&bytes, &why);
    ASSERT_NE(probe, nullptr);
    // entryOffset is the byte offset of the file's 8.3 entry inside the image.
    entry = probe->Tree().At(probe->Lookup("E:\\Documents\\A rather long file name.text")).entryOffset;
  }
  // Long-name entries precede the 8.3 entry; the one just before it holds units 1 to 13.
  const std::uint64_t lfn = entry - 32;
  // Byte 11 holds the attributes; 0x0F marks a long-name entry, confirming the slot before the 8.3
  // entry is the one to break.
  ASSERT_EQ(bytes[lfn + 11], 0x0F);
  // The first UTF-16 unit sits at offset 1 of the long-name entry.
  fat::Store16(&bytes[lfn + 1], 0xD800);
  // The volume as a whole must still open; only this one name is bad.
  auto volume = fat::FatVolume::OpenMemory(&bytes, &why);
  ASSERT_NE(volume, nullptr) << why;
  ASSERT_TRUE(Drives().Mount("E:", volume, &why));
  std::map<std::string, FindData> found;
  WalkAll("E:\\", &found);
  // The broken long name must not be listed under the name it had before.
  EXPECT_EQ(found.count("E:\\Documents\\A rather long file name.text"), 0u);
  std::string shortName;
  for (const auto& [path, data] : found)
    if (path.rfind("E:\\Documents\\ARATHE", 0) == 0) shortName = path;
  ASSERT_FALSE(shortName.empty());
  std::vector<std::pair<std::int64_t, std::int64_t>> extents;
  // Listed but not openable for its extents.
  EXPECT_FALSE(Extents(shortName, &extents));
}

// Seeds for the fuzzer (tests/fuzz): small sound images of each width, written to the build folder.
TEST(FatFuzzSeeds, WritesSeedCorpus) {
  RequireFatTools();
  const std::filesystem::path corpus = std::filesystem::path(VORNEL_TEST_TMP_ROOT) / "fuzz-corpus" / "fat";
  // The corpus folder is created beside the test's temporary files, and create_directories does
  // nothing when it already exists.
  std::filesystem::create_directories(corpus);
  const std::string folder = MakeTempFolder("fat-seeds");
  const FatImageOptions options[] = {
      {12, 160, 1, "SEED12"}, {12, 200, 2, "SEED12B"}, {16, 2100, 1, "SEED16"}, {32, 33300, 1, "SEED32"}};
  for (const FatImageOptions& o : options) {
    FatImage image(folder, o.label + ".img", o);
    image.MakeFolder("Dir");
    image.AddFile("Dir/Long name ü.txt", BlockContent("a", 1500));
    image.AddFragmentedFile("frag.bin", BlockContent("b", 4 * image.ClusterBytes()), 3);
    image.AddFile("empty", "");
    const std::vector<std::uint8_t> bytes = ReadBytes(image.Path());
    // Each seed file is named after the image's label, so the four widths and cluster sizes give
    // four separate seeds.
    WriteBytes((corpus / (o.label + ".seed")).string(), SparseFuzzSeed(bytes));
    // const_cast only because OpenMemory takes a mutable pointer; each seed must open as a sound
    // volume, and no reason is asked for.
    EXPECT_TRUE(fat::FatVolume::OpenMemory(const_cast<std::vector<std::uint8_t>*>(&bytes), nullptr) != nullptr)
        << o.label;
  }
}

}  // namespace
}  // namespace vornel::testing
