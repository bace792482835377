// The NTFS backend's answers against the NTFS package's own tools: names, attributes and sizes of
// every file, every file's runs against ntfsinfo, the volume bitmap against $Bitmap as ntfscat
// gives it, and the mount's choice of backend and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageVolume.h"
#include "platform/ntfs/NtfsVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

using Extent = std::pair<std::int64_t, std::int64_t>;

class NtfsListingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RequireNtfsTools();
    folder_ = new std::string(MakeTempFolder("ntfs-listing"));
    image_ = new NtfsImage(*folder_, "volume.img", 8);
    image_->MakeFolder("docs");
    image_->MakeFolder("docs/deep");
    image_->MakeFolder("docs/deep/deeper");
    image_->MakeFolder("docs/deep/deeper/deepest");
    image_->MakeFolder("packed", true);
    image_->AddFile("small.txt", "a file small enough to live in its MFT record");
    image_->AddFile("big.bin", BlockContent("big", 300 * 1024));
    image_->AddFile(
        "docs/\xC3\x9C"
        "bergr\xC3\xB6\xC3\x9F"
        "e \xE2\x9C\x93.txt",
        BlockContent("umlaut", 9000));
    image_->AddFile("docs/deep/deeper/deepest/\xF0\x9D\x84\x9E note.txt", BlockContent("clef", 5000));
    // Two files grown in turns: each growth lands after the other's, so both fragment.
    image_->AddFile("frag.bin", BlockContent("frag", 8192));
    image_->AddFile("other.bin", BlockContent("other", 8192));
    for (int i = 0; i < 4; ++i) {
      image_->Grow("frag.bin", 8192);
      image_->Grow("other.bin", 8192);
    }
    image_->AddFile("sparse.bin", BlockContent("sparse", 8192));
    image_->Truncate(image_->InodeOf("sparse.bin"), 1024 * 1024);
    image_->AddFileWithLibrary("packed/z.bin", std::string(64 * 1024, 'z'));
    image_->AddFile("pagefile.sys", BlockContent("page", 16384));
  }
  static void TearDownTestSuite() {
    delete image_;
    delete folder_;
  }
  void SetUp() override { ASSERT_TRUE(VornelDrive_Mount("N:", image_->Path().c_str())) << VornelDrive_LastError(); }
  void TearDown() override { Drives().UnmountAll(); }

  static std::string* folder_;
  static NtfsImage* image_;
};
std::string* NtfsListingTest::folder_ = nullptr;
NtfsImage* NtfsListingTest::image_ = nullptr;

TEST_F(NtfsListingTest, ListsEveryNameWithItsFolderSizeAndAttributes) {
  std::map<std::string, FindData> found;
  WalkAll("N:\\", &found);
  std::vector<std::string> names;
  for (const auto& [path, data] : found) names.push_back(path);
  const std::vector<std::string> expected = {
      "N:\\big.bin",
      "N:\\docs\\",
      "N:\\docs\\deep\\",
      "N:\\docs\\deep\\deeper\\",
      "N:\\docs\\deep\\deeper\\deepest\\",
      "N:\\docs\\deep\\deeper\\deepest\\\xF0\x9D\x84\x9E note.txt",
      "N:\\docs\\\xC3\x9C"
      "bergr\xC3\xB6\xC3\x9F"
      "e \xE2\x9C\x93.txt",
      "N:\\frag.bin",
      "N:\\other.bin",
      "N:\\packed\\",
      "N:\\packed\\z.bin",
      "N:\\pagefile.sys",
      "N:\\small.txt",
      "N:\\sparse.bin",
  };
  EXPECT_EQ(names, expected);
  EXPECT_EQ(found["N:\\big.bin"].sizeLow, 300u * 1024);
  EXPECT_EQ(found["N:\\sparse.bin"].sizeLow, 1024u * 1024);
  EXPECT_TRUE(found["N:\\docs\\deep\\"].attributes & kAttrDirectory);
  EXPECT_TRUE(found["N:\\packed\\z.bin"].attributes & kAttrCompressed);
  EXPECT_FALSE(found["N:\\small.txt"].attributes & kAttrDirectory);
  // Names are looked up ignoring case, as on Windows.
  EXPECT_TRUE(
      Drives().PathFileExists("N:\\DOCS\\\xC3\xBC"
                              "BERGR\xC3\xB6\xC3\x9F"
                              "E \xE2\x9C\x93.TXT"));
}

TEST_F(NtfsListingTest, ExtentsAreNtfsinfosRunsOfTheUnnamedData) {
  struct Case {
    const char* path;
    std::size_t minimumExtents;
  };
  for (const Case& c :
       {Case{"big.bin", 1}, Case{"frag.bin", 3}, Case{"other.bin", 3},
        Case{"docs/deep/deeper/deepest/\xF0\x9D\x84\x9E note.txt", 1}, Case{"sparse.bin", 2}, Case{"small.txt", 0}}) {
    SCOPED_TRACE(c.path);
    std::string path = std::string("N:\\") + c.path;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::vector<Extent> extents;
    ASSERT_TRUE(Extents(path, &extents));
    EXPECT_EQ(extents, Coalesced(image_->RunsOf(c.path)));
    EXPECT_GE(extents.size(), c.minimumExtents);
  }
  // The sparse file's grown part has no clusters.
  std::vector<Extent> sparse;
  ASSERT_TRUE(Extents("N:\\sparse.bin", &sparse));
  EXPECT_EQ(sparse.back().first, kNoLcn);
}

TEST_F(NtfsListingTest, FilesNeverMovedAreReportedSoTheEngineLeavesThemAlone) {
  std::vector<Extent> extents;
  std::uint32_t error = 0;
  EXPECT_FALSE(Extents("N:\\pagefile.sys", &extents, &error));
  EXPECT_EQ(error, kErrorAccessDenied);
}

TEST_F(NtfsListingTest, ACompressedFileReportsItsUnitsVcnsWithoutClustersAsWindowsDoes) {
  // 64 KiB of one letter: one unit stored in a cluster, its other 15 VCNs without clusters.
  std::vector<Extent> extents;
  ASSERT_TRUE(Extents("N:\\packed\\z.bin", &extents));
  ASSERT_EQ(extents.size(), 2u);
  EXPECT_GE(extents[0].first, 0);
  EXPECT_EQ(extents[1], (Extent{-1, 16 - extents[0].second}));
}

TEST_F(NtfsListingTest, BitmapIsBitmapFileAndFreeSpaceCountsItsClearBits) {
  const std::string onDisk = image_->Bitmap();
  const std::uint64_t clusters = std::stoull(image_->InfoValue("Volume Size in Clusters"));
  const Handle volume = Drives().CreateFile("\\\\.\\N:", kGenericRead, 3, kOpenExisting, 0);
  ASSERT_NE(volume, kInvalidHandle);
  std::vector<std::uint8_t> out(16 + onDisk.size());
  const StartingLcnInput in{0};
  std::uint32_t returned = 0;
  ASSERT_TRUE(Drives().DeviceIoControl(volume, kFsctlGetVolumeBitmap, &in, sizeof in, out.data(),
                                       static_cast<std::uint32_t>(out.size()), &returned));
  Drives().CloseHandle(volume);
  VolumeBitmapHeader header;
  std::memcpy(&header, out.data(), sizeof header);
  EXPECT_EQ(header.bitmapSize, static_cast<std::int64_t>(clusters));
  std::uint64_t free = 0;
  for (std::uint64_t c = 0; c < clusters; ++c) {
    const bool used = (out[16 + c / 8] >> (c % 8)) & 1;
    ASSERT_EQ(used, ((static_cast<std::uint8_t>(onDisk[c / 8]) >> (c % 8)) & 1) != 0) << "cluster " << c;
    free += used ? 0 : 1;
  }
  DiskFreeSpace space;
  ASSERT_TRUE(Drives().GetDiskFreeSpace("N:\\", &space));
  EXPECT_EQ(space.freeClusters, free);
  EXPECT_EQ(space.totalClusters, clusters);
  EXPECT_EQ(space.bytesPerSector * space.sectorsPerCluster, 4096u);
}

TEST(NtfsMountTest, TheBootSectorChoosesTheBackendAndAnythingElseIsRefusedWithTheReason) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-mount");
  NtfsImage ntfs(folder, "n.img", 4);
  std::string why;
  const auto volume = OpenImageVolume(ntfs.Path(), &why);
  ASSERT_TRUE(volume) << why;
  EXPECT_EQ(volume->Information().fileSystemName, "NTFS");
  EXPECT_EQ(volume->Information().label, "VORNEL");
  EXPECT_EQ(volume->WriteRefusal(), "");

  const std::string zeros = folder + "/zeros.img";
  ASSERT_EQ(RunCommand("truncate -s 1M " + ShellQuote(zeros)), 0);
  EXPECT_FALSE(OpenImageVolume(zeros, &why));
  EXPECT_FALSE(why.empty());
}

TEST(NtfsMountTest, AHibernatedVolumeIsAnalysedButNeverWritten) {
  RequireNtfsTools();
  NtfsImage image(MakeTempFolder("ntfs-hibernated"), "h.img", 4);
  image.AddFile("data.bin", BlockContent("data", 20000));
  // What Windows writes at the start of hiberfil.sys when it hibernates.
  image.AddFile("hiberfil.sys", "hibr" + std::string(8188, '\0'));
  const auto before = Checksum(HostFileBytes(image.Path()));
  ASSERT_TRUE(VornelDrive_Mount("H:", image.Path().c_str())) << VornelDrive_LastError();
  const auto volume = Drives().Volume('H');
  EXPECT_NE(volume->WriteRefusal().find("hibernated"), std::string::npos) << volume->WriteRefusal();
  std::vector<Extent> extents;
  ASSERT_TRUE(Extents("H:\\data.bin", &extents));
  EXPECT_EQ(RequestMove("H:\\data.bin", 0, 1500, 1), kErrorWriteProtect);
  Drives().UnmountAll();
  EXPECT_EQ(Checksum(HostFileBytes(image.Path())), before);
}

TEST(NtfsMountTest, AnOpenOfTheVolumeSeesWhatAnotherProgramChanged) {
  RequireNtfsTools();
  NtfsImage image(MakeTempFolder("ntfs-changed"), "c.img", 4);
  image.AddFile("first.bin", BlockContent("first", 9000));
  ASSERT_TRUE(VornelDrive_Mount("C:", image.Path().c_str())) << VornelDrive_LastError();
  image.AddFile("later.bin", BlockContent("later", 20000));
  const Handle volume = Drives().CreateFile("\\\\.\\C:", kGenericRead, 3, kOpenExisting, 0);
  ASSERT_NE(volume, kInvalidHandle);
  Drives().CloseHandle(volume);
  std::vector<Extent> extents;
  ASSERT_TRUE(Extents("C:\\later.bin", &extents));
  EXPECT_EQ(extents, Coalesced(image.RunsOf("later.bin")));
  Drives().UnmountAll();
}

// The folder of the last path opened is remembered; reading the folders again must forget it, or
// a path in that folder would be looked up under whichever folder took its place.
TEST(NtfsMountTest, AFolderRememberedBeforeAnotherProgramsChangeIsLookedUpAgain) {
  RequireNtfsTools();
  NtfsImage image(MakeTempFolder("ntfs-renumbered"), "r.img", 4);
  image.MakeFolder("m");
  image.AddFile("m/kept.bin", BlockContent("kept", 9000));
  ASSERT_TRUE(VornelDrive_Mount("R:", image.Path().c_str())) << VornelDrive_LastError();
  std::vector<Extent> extents;
  ASSERT_TRUE(Extents("R:\\m\\kept.bin", &extents));
  // Listed before "m", with a file of the same name and other runs.
  image.MakeFolder("a");
  image.AddFile("a/kept.bin", BlockContent("decoy", 30000));
  const Handle volume = Drives().CreateFile("\\\\.\\R:", kGenericRead, 3, kOpenExisting, 0);
  ASSERT_NE(volume, kInvalidHandle);
  Drives().CloseHandle(volume);
  ASSERT_TRUE(Extents("R:\\m\\kept.bin", &extents));
  EXPECT_EQ(extents, Coalesced(image.RunsOf("m/kept.bin")));
  ASSERT_TRUE(Extents("R:\\A\\KEPT.BIN", &extents));
  EXPECT_EQ(extents, Coalesced(image.RunsOf("a/kept.bin")));
  Drives().UnmountAll();
}

// Names in the POSIX namespace may differ only in case. A lookup by either name finds the one
// listed first, also right after that one was opened (a walk's next file is tried first).
TEST(NtfsMountTest, NamesThatDifferOnlyInCaseFindTheOneListedFirst) {
  RequireNtfsTools();
  NtfsImage image(MakeTempFolder("ntfs-twins"), "t.img", 4);
  image.MakeFolder("d");
  image.AddFileWithLibrary("d/Twin.bin", BlockContent("upper", 9000));
  image.AddFileWithLibrary("d/twin.bin", BlockContent("lower", 30000));
  ASSERT_TRUE(VornelDrive_Mount("T:", image.Path().c_str())) << VornelDrive_LastError();
  std::map<std::string, FindData> found;
  WalkAll("T:\\", &found);
  ASSERT_EQ(found.count("T:\\d\\Twin.bin"), 1u);
  ASSERT_EQ(found.count("T:\\d\\twin.bin"), 1u);
  std::vector<Extent> first, second, folded;
  ASSERT_TRUE(Extents("T:\\d\\Twin.bin", &first));
  ASSERT_TRUE(Extents("T:\\d\\twin.bin", &second));
  ASSERT_TRUE(Extents("T:\\d\\TWIN.BIN", &folded));
  std::int64_t clusters = 0;
  for (const Extent& extent : first) clusters += extent.second;
  EXPECT_EQ(clusters, 3);  // the 9000 bytes of the name listed first
  EXPECT_EQ(second, first);
  EXPECT_EQ(folded, first);
  Drives().UnmountAll();
}

// The MFT record at `offset` of an image with its unnamed $DATA's first run moved to `lcn` (the
// run's other bytes kept). The record's update sequence stays valid: the mapping pairs lie before
// the end of its first sector.
std::string WithFirstRunAt(std::string image, std::uint64_t offset, std::int64_t lcn) {
  auto u16 = [&](std::uint64_t at) {
    return static_cast<std::uint8_t>(image[at]) | static_cast<std::uint8_t>(image[at + 1]) << 8;
  };
  auto u32 = [&](std::uint64_t at) { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; };
  EXPECT_EQ(image.compare(offset, 4, "FILE"), 0);
  std::uint64_t attribute = offset + u16(offset + 0x14);
  while (u32(attribute) != 0x80 || image[attribute + 9] != 0) {  // $DATA without a name
    if (u32(attribute) == 0xFFFFFFFF || u32(attribute + 4) == 0) {
      ADD_FAILURE() << "no $DATA in the record";
      return image;
    }
    attribute += u32(attribute + 4);
  }
  EXPECT_EQ(image[attribute + 8], 1) << "non-resident";
  const std::uint64_t pairs = attribute + u16(attribute + 0x20);
  const int lengthBytes = image[pairs] & 0x0F, lcnBytes = (image[pairs] >> 4) & 0x0F;
  EXPECT_LT(pairs + 1 + lengthBytes + lcnBytes, offset + 510);
  EXPECT_LT(lcn, std::int64_t{1} << (8 * lcnBytes - 1)) << "fits the run's own LCN field";
  for (int i = 0; i < lcnBytes; ++i) image[pairs + 1 + lengthBytes + i] = static_cast<char>(lcn >> (8 * i));
  return image;
}

// Damaged images are refused, or mounted for analysis, without a crash and without a write.
TEST(NtfsMountTest, DamagedImagesAreRefusedOrAnalysedButNeverWritten) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-bad");
  NtfsImage good(folder, "good.img", 4);
  good.AddFile("data.bin", BlockContent("data", 20000));
  const std::string bytes = HostFileBytes(good.Path());
  const std::uint64_t record = good.InodeOf("data.bin");
  const std::vector<NtfsRun> runs = good.RunsOf("data.bin");
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_GT(runs[0].length, 2);
  const std::int64_t clusters = std::stoll(good.InfoValue("Volume Size in Clusters"));
  // $MFT starts at cluster 4 on these images (ntfsinfo -m: "LCN of Data Attribute for FILE_MFT").
  const std::uint64_t mftOffset = std::stoull(good.InfoValue("LCN of Data Attribute for FILE_MFT")) * 4096;
  const std::uint64_t recordOffset = mftOffset + record * 1024;
  struct Case {
    const char* what;
    std::string image;
    // When set, the volume is mounted for analysis with a write refusal that says this, and
    // data.bin is reported unreadable.
    const char* refusal = nullptr;
  };
  std::string zeroedBoot = bytes;
  std::fill(zeroedBoot.begin(), zeroedBoot.begin() + 512, '\0');
  std::string corruptRecord = bytes;
  std::fill(corruptRecord.begin() + recordOffset + 48, corruptRecord.begin() + recordOffset + 1024, '\xA5');
  // The run moved past the end, and the record's second sector no longer ends in its update
  // sequence number: a torn record, which the library refuses to read.
  std::string tornPastTheEnd = WithFirstRunAt(bytes, recordOffset, clusters + 16);
  tornPastTheEnd[recordOffset + 1022] = static_cast<char>(tornPastTheEnd[recordOffset + 1022] ^ 0x5A);
  const std::vector<Case> cases = {
      {"truncated", bytes.substr(0, bytes.size() / 3)},
      {"zeroed boot sector", zeroedBoot},
      {"a corrupt MFT record", corruptRecord},
      {"an MFT record cut short", bytes.substr(0, mftOffset + 16 * 1024)},
      {"a run starting past the end", WithFirstRunAt(bytes, recordOffset, clusters + 16), "past the end of the volume"},
      {"a run ending past the end", WithFirstRunAt(bytes, recordOffset, clusters - 2), "past the end of the volume"},
      {"a run past the end in a torn record", tornPastTheEnd},
      // The library's mount leaked this file's inode when refusing such a volume (seen under the
      // leak checker of the asan-ubsan build).
      {"an unreadable $AttrDef", WithFirstRunAt(bytes, mftOffset + 4 * 1024, clusters + 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/bad.img";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.image;
    }
    std::string why;
    if (auto volume = OpenImageVolume(path, &why)) {
      if (c.refusal) {
        EXPECT_NE(volume->WriteRefusal().find(c.refusal), std::string::npos) << volume->WriteRefusal();
      }
      std::map<std::string, FindData> found;
      ASSERT_TRUE(Drives().Mount("B:", volume, &why)) << why;
      WalkAll("B:\\", &found);
      std::vector<Extent> extents;
      const bool readable = Extents("B:\\data.bin", &extents);
      if (c.refusal) {
        EXPECT_FALSE(readable) << "extents of a damaged file";
      }
      EXPECT_NE(RequestMove("B:\\data.bin", 0, 900, 1), 0u);
      Drives().UnmountAll();
      // Not even a write that a later one undid.
      const auto ntfs = std::dynamic_pointer_cast<ntfs::NtfsVolume>(volume);
      ASSERT_TRUE(ntfs);
      EXPECT_EQ(ntfs->Device().SectorWrites(), 0u);
    } else {
      EXPECT_FALSE(c.refusal) << "refused: " << why;
      EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(HostFileBytes(path), c.image);
  }
}

// Records that disagree about who owns a cluster, or with $Bitmap, as chkdsk would find them: the
// volume is analysed but never written, and the reason names the file(s) involved. Clusters
// marked used that nobody owns are harmless.
TEST(NtfsMountTest, RecordsThatDisagreeKeepTheVolumeFromBeingWritten) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-disagree");
  NtfsImage good(folder, "good.img", 4);
  good.MakeFolder("dir");
  // Enough names that the folder's index needs clusters of its own ($INDEX_ALLOCATION).
  for (int i = 0; i < 40; ++i) good.AddFile("dir/a file with a rather long name " + std::to_string(i) + ".txt", "x");
  good.AddFile("data.bin", BlockContent("data", 20000));
  good.AddFile("other.bin", BlockContent("other", 20000));
  const std::string bytes = HostFileBytes(good.Path());
  const std::uint64_t mftOffset = std::stoull(good.InfoValue("LCN of Data Attribute for FILE_MFT")) * 4096;
  const auto recordOffset = [&](const std::string& path) { return mftOffset + good.InodeOf(path) * 1024; };
  const std::vector<NtfsRun> data = good.RunsOf("data.bin");
  const std::vector<NtfsRun> other = good.RunsOf("other.bin");
  // The folder's runs: its security descriptor's (libntfs-3g writes it outside the record), then
  // its index's.
  const std::vector<NtfsRun> folderRuns = good.RunsOfRecord(good.InodeOf("dir"));
  ASSERT_EQ(folderRuns.size(), 2u);
  const NtfsRun index = folderRuns.back();
  // A cluster nothing owns, and the bitmap byte edits on a copy of the image.
  const std::int64_t unowned = 900;
  const auto bitmapEdited = [&](std::uint64_t cluster, bool used) {
    const std::string path = folder + "/edited.img";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    NtfsImage edited = NtfsImage::Existing(path);
    edited.SetBitmapBit(cluster, used);
    return HostFileBytes(path);
  };
  ASSERT_EQ(good.Bitmap()[unowned / 8] & (1 << (unowned % 8)), 0) << "cluster 900 is free";
  ASSERT_LE(index.length, 8);
  ASSERT_EQ(good.Bitmap()[960 / 8], 0) << "clusters 960 to 967 are free";
  struct Case {
    const char* what;
    std::string image;
    std::vector<std::string> named;  // in the reason; none: the volume may be written
  };
  const std::vector<Case> cases = {
      {"a file's cluster marked free", bitmapEdited(data[0].lcn + 1, false), {"\\data.bin", "marked free"}},
      {"a folder index's cluster marked free", bitmapEdited(index.lcn, false), {"\\dir", "$INDEX_ALLOCATION"}},
      {"a file's run into $MFT's clusters", WithFirstRunAt(bytes, recordOffset("data.bin"), 4), {"$MFT", "\\data.bin"}},
      {"a file's run into another file's clusters",
       WithFirstRunAt(bytes, recordOffset("data.bin"), other[0].lcn),
       {"\\data.bin", "\\other.bin"}},
      {"a file's run into a folder index's clusters",
       WithFirstRunAt(bytes, recordOffset("other.bin"), index.lcn),
       {"\\dir", "$INDEX_ALLOCATION", "\\other.bin"}},
      {"a cluster marked used that nobody owns", bitmapEdited(static_cast<std::uint64_t>(unowned), true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/bad.img";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.image;
    std::string why;
    const auto volume = ntfs::NtfsVolume::Open(path, &why);
    ASSERT_TRUE(volume) << why;
    const std::string refusal = volume->WriteRefusal();
    ASSERT_TRUE(Drives().Mount("B:", volume, &why)) << why;
    if (c.named.empty()) {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(RequestMove("B:\\data.bin", 0, 950, 1), 0u);
      // A folder read from its record's bytes answers its index allocation's runs, and moves.
      std::vector<Extent> extents;
      EXPECT_TRUE(Extents("B:\\dir", &extents, nullptr, true));
      EXPECT_EQ(extents, Coalesced({index}));
      EXPECT_EQ(RequestMove("B:\\dir", 0, 960, static_cast<std::uint32_t>(index.length), true), 0u);
    } else {
      for (const std::string& name : c.named) EXPECT_NE(refusal.find(name), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("chkdsk"), std::string::npos) << refusal;
      std::vector<Extent> extents;
      EXPECT_TRUE(Extents("B:\\data.bin", &extents)) << "analysed";
      EXPECT_EQ(RequestMove("B:\\data.bin", 0, 950, 1), kErrorWriteProtect);
      EXPECT_EQ(volume->Device().SectorWrites(), 0u);
    }
    Drives().UnmountAll();
    if (!c.named.empty()) {
      EXPECT_EQ(HostFileBytes(path), c.image);
    }
  }
}

// The records are checked again when another program changed the volume after it was mounted.
TEST(NtfsMountTest, ADisagreementAnotherProgramMadeIsFoundAtTheNextOpen) {
  RequireNtfsTools();
  NtfsImage image(MakeTempFolder("ntfs-disagree-later"), "d.img", 4);
  image.AddFile("data.bin", BlockContent("data", 20000));
  ASSERT_TRUE(VornelDrive_Mount("D:", image.Path().c_str())) << VornelDrive_LastError();
  const auto volume = Drives().Volume('D');
  EXPECT_EQ(volume->WriteRefusal(), "");
  image.SetBitmapBit(static_cast<std::uint64_t>(image.RunsOf("data.bin")[0].lcn), false);
  const Handle device = Drives().CreateFile("\\\\.\\D:", kGenericRead, 3, kOpenExisting, 0);
  ASSERT_NE(device, kInvalidHandle);
  Drives().CloseHandle(device);
  EXPECT_NE(volume->WriteRefusal().find("\\data.bin"), std::string::npos) << volume->WriteRefusal();
  EXPECT_EQ(RequestMove("D:\\data.bin", 0, 900, 1), kErrorWriteProtect);
  Drives().UnmountAll();
}

// An image file shorter than its volume: analysed only, with both sizes, in the FAT backend's words.
TEST(NtfsMountTest, ATruncatedImageIsAnalysedButNeverWritten) {
  RequireNtfsTools();
  NtfsImage image(MakeTempFolder("ntfs-truncated"), "t.img", 8);
  image.AddFile("data.bin", BlockContent("data", 20000));
  ASSERT_EQ(RunCommand("truncate -s 7M " + ShellQuote(image.Path())), 0);
  const std::string bytes = HostFileBytes(image.Path());
  std::string why;
  const auto volume = ntfs::NtfsVolume::Open(image.Path(), &why);
  ASSERT_TRUE(volume) << why;
  const std::uint64_t needed = std::stoull(image.InfoValue("Volume Size in Clusters")) * 4096;
  EXPECT_NE(volume->WriteRefusal().find("the image is truncated: the file system needs "), std::string::npos)
      << volume->WriteRefusal();
  EXPECT_NE(volume->WriteRefusal().find("the image has " + std::to_string(7 << 20) + ": it can be analysed"),
            std::string::npos)
      << volume->WriteRefusal();
  EXPECT_GE(std::stoull(volume->WriteRefusal().substr(volume->WriteRefusal().find("needs ") + 6)), needed);
  ASSERT_TRUE(Drives().Mount("T:", volume, &why)) << why;
  EXPECT_EQ(RequestMove("T:\\data.bin", 0, 900, 1), kErrorWriteProtect);
  Drives().UnmountAll();
  EXPECT_EQ(HostFileBytes(image.Path()), bytes);
}

// A seed for the fuzzer (tests/fuzz): the smallest volume mkntfs makes, with a folder and a
// resident, a fragmented and a sparse file, written to the build folder.
TEST(NtfsFuzzSeeds, WritesSeedCorpus) {
  RequireNtfsTools();
  const std::filesystem::path corpus = std::filesystem::path(VORNEL_TEST_TMP_ROOT) / "fuzz-corpus" / "ntfs";
  std::filesystem::create_directories(corpus);
  NtfsImage image(MakeTempFolder("ntfs-seeds"), "seed.img", 2, 1024);
  image.MakeFolder("Dir");
  image.AddFile("Dir/Long name \xC3\xBC.txt", "resident");
  image.AddFile("frag.bin", BlockContent("frag", 3000));
  image.AddFile("other.bin", BlockContent("other", 3000));
  image.Grow("frag.bin", 2048);
  image.Grow("other.bin", 2048);
  image.Grow("frag.bin", 2048);
  ASSERT_GT(image.RunsOf("frag.bin").size(), 1u);
  image.AddFile("sparse.bin", BlockContent("sparse", 2048));
  image.Truncate(image.InodeOf("sparse.bin"), 64 * 1024);
  const std::string text = HostFileBytes(image.Path());
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const std::vector<std::uint8_t> seed = SparseFuzzSeed(bytes);
  std::ofstream((corpus / "ntfs.seed").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  std::string why;
  EXPECT_NE(ntfs::NtfsVolume::OpenMemory(&bytes, &why), nullptr) << why;
}

}  // namespace
}  // namespace vornel::testing
