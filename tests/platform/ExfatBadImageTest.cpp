// Malformed and damaged exFAT images: a volume that cannot be sound is refused with a reason and
// never half-mounted; damage inside a sound volume makes the files it touches unreadable and the
// volume analysed only. Nothing is ever written while reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/exfat/ExfatLayout.h"
#include "platform/exfat/ExfatVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/ExfatFixture.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// mkfs.exfat's sectors are 512 bytes: the boot checksum written again over the changed fields, so
// that the field's own check is what refuses the volume.
void FixBootChecksum(Bytes& b) {
  std::uint32_t sum = 0;
  for (unsigned s = 0; s < exfat::boot::kChecksummedSectors; ++s)
    sum = exfat::BootChecksumAdd(sum, &b[s * 512], 512, s == 0);
  for (std::size_t i = 0; i < 512; i += 4) exfat::Store32(&b[11 * 512 + i], sum);
}

std::uint64_t HeapOffset(const Bytes& b) {
  return std::uint64_t{exfat::Load32(&b[exfat::boot::kClusterHeapOffset])} * 512;
}
std::uint64_t ClusterBytes(const Bytes& b) { return 512ull << b[exfat::boot::kSectorsPerClusterShift]; }
std::uint64_t RootOffset(const Bytes& b) {
  return HeapOffset(b) + (exfat::Load32(&b[exfat::boot::kRootCluster]) - 2) * ClusterBytes(b);
}
// The first root entry of a type.
std::uint64_t RootEntry(const Bytes& b, std::uint8_t type) {
  for (std::uint64_t at = RootOffset(b);; at += 32) {
    if (b[at] == type) return at;
    if (b[at] == 0) return 0;
  }
}

class ExfatBadImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireExfatTools();
    folder_ = MakeTempFolder("exfat-bad");
    good_ = ReadBytes(MakeExfatImage(folder_, "good.img", 8, 4096));
  }
  // Mounts the damaged bytes; the bytes are the same afterwards whatever happened.
  std::shared_ptr<exfat::ExfatVolume> Open(const Bytes& bytes, std::string* why) {
    const std::string path = folder_ + "/bad.img";
    WriteBytes(path, bytes);
    auto volume = exfat::ExfatVolume::Open(path, why);
    if (volume) {
      const Handle whole = volume->CreateFile("\\\\.\\X:", 0, 0, kOpenExisting, 0);
      if (whole != kInvalidHandle) volume->CloseHandle(whole);
      volume->Flush();
    }
    EXPECT_EQ(ReadBytes(path), bytes) << "the image was written while being read";
    return volume;
  }
  std::string folder_;
  Bytes good_;
};

TEST_F(ExfatBadImageTest, MalformedVolumesAreRefusedWithAReasonAndLeftUntouched) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;  // part of the message
  };
  const Case cases[] = {
      {"truncated", [](Bytes& b) { b.resize(b.size() / 2); }, "truncated"},
      {"tiny", [](Bytes& b) { b.resize(100); }, "smaller than one boot sector"},
      {"no name", [](Bytes& b) { std::fill(b.begin() + 3, b.begin() + 11, 0); }, "does not name exFAT"},
      {"boot code changed", [](Bytes& b) { b[200] ^= 1; }, "checksum"},
      {"sector size",
       [](Bytes& b) {
         b[exfat::boot::kBytesPerSectorShift] = 13;
         FixBootChecksum(b);
       },
       "sector size"},
      {"cluster count",
       [](Bytes& b) {
         exfat::Store32(&b[exfat::boot::kClusterCount], 0x00FFFFFF);
         FixBootChecksum(b);
       },
       "cluster heap"},
      {"root cluster",
       [](Bytes& b) {
         exfat::Store32(&b[exfat::boot::kRootCluster], 1);
         FixBootChecksum(b);
       },
       "root folder's cluster"},
      {"three FATs",
       [](Bytes& b) {
         b[exfat::boot::kNumberOfFats] = 3;
         FixBootChecksum(b);
       },
       "number of FATs"},
      {"root chain loops",
       [](Bytes& b) {
         const std::uint32_t root = exfat::Load32(&b[exfat::boot::kRootCluster]);
         exfat::Store32(&b[exfat::Load32(&b[exfat::boot::kFatOffset]) * 512 + 4 * root], root);
       },
       "root folder's cluster chain"},
      {"no bitmap", [](Bytes& b) { b[RootEntry(b, exfat::entry::kBitmap)] = 0x01; }, "allocation bitmap"},
      {"up-case table changed",
       [](Bytes& b) {
         const std::uint64_t e = RootEntry(b, exfat::entry::kUpcase);
         b[HeapOffset(b) + (exfat::Load32(&b[e + 20]) - 2) * ClusterBytes(b) + 10] ^= 1;
       },
       "up-case table's checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good_;
    c.damage(bytes);
    std::string why;
    EXPECT_EQ(Open(bytes, &why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// Damage confined to files: the volume mounts, the files are unreadable, moves are refused with the
// advice to run fsck.exfat, and nothing is written.
TEST_F(ExfatBadImageTest, DamagedFilesMakeTheVolumeAnalysedOnly) {
  const std::string image = folder_ + "/files.img";
  WriteBytes(image, good_);
  {
    ExfatMount mount(image);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(),
                             {{"a.bin", BlockContent("a", 3 * 4096)}, {"b.bin", BlockContent("b", 3 * 4096)}}, 4096));
    ASSERT_TRUE(mount.Unmount());
  }
  const Bytes files = ReadBytes(image);
  std::string why;
  const auto sound = exfat::ExfatVolume::Open(image, &why);
  ASSERT_NE(sound, nullptr) << why;
  const exfat::Node a = sound->Tree().At(sound->Lookup("X:\\a.bin"));
  const exfat::Node b = sound->Tree().At(sound->Lookup("X:\\b.bin"));
  const std::uint64_t bitmapOffset = sound->Tree().BitmapOffset();
  const std::uint64_t bFirstClusterField = b.setOffset + 32 + exfat::entry::kFirstClusterField;
  const std::uint64_t bSetOffset = b.setOffset;
  const std::uint32_t bEntries = b.setEntries;
  const std::uint32_t aFirst = a.firstCluster;

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* damaged;  // the file reported damaged
  };
  const auto fixSet = [&](Bytes& bytes) {
    exfat::Store16(&bytes[bSetOffset + 2], exfat::EntrySetChecksum(&bytes[bSetOffset], bEntries * 32));
  };
  const Case cases[] = {
      {"set checksum", [&](Bytes& bytes) { bytes[bSetOffset + 2] ^= 1; }, "checksum does not match"},
      {"cluster marked free",
       [&](Bytes& bytes) {
         const std::uint32_t bit = aFirst - 2;
         bytes[bitmapOffset + bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
       },
       "a.bin"},
      {"cluster shared",
       [&](Bytes& bytes) {
         exfat::Store32(&bytes[bFirstClusterField], aFirst);
         fixSet(bytes);
       },
       "a.bin"},
      {"cluster outside the heap",
       [&](Bytes& bytes) {
         exfat::Store32(&bytes[bFirstClusterField], 0x7FFFFFFF);
         fixSet(bytes);
       },
       "b.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = files;
    c.damage(bytes);
    const auto volume = Open(bytes, &why);
    ASSERT_NE(volume, nullptr) << why;
    EXPECT_NE(volume->WriteRefusal().find("fsck.exfat"), std::string::npos) << volume->WriteRefusal();
    EXPECT_NE(volume->WriteRefusal().find(c.damaged), std::string::npos) << volume->WriteRefusal();
  }
}

// A volume a system left marked dirty is analysed only, with the advice to check it first.
TEST_F(ExfatBadImageTest, ADirtyVolumeIsAnalysedOnly) {
  Bytes bytes = good_;
  bytes[exfat::boot::kVolumeFlags] |= exfat::boot::kDirtyBit;  // outside the checksum
  std::string why;
  const auto volume = Open(bytes, &why);
  ASSERT_NE(volume, nullptr) << why;
  EXPECT_NE(volume->WriteRefusal().find("marked dirty"), std::string::npos);
  EXPECT_NE(volume->WriteRefusal().find("fsck.exfat"), std::string::npos);
}

// Seeds for the fuzzer (tests/fuzz): small sound volumes of the smallest and a common cluster size,
// with a folder, a non-ASCII name, a file fragmented through exfat-fuse and a contiguous one,
// written to the build folder. Without a FUSE mount the seeds hold the empty volumes.
TEST(ExfatFuzzSeeds, WritesSeedCorpus) {
  RequireExfatTools();
  const std::filesystem::path corpus = std::filesystem::path(VORNEL_TEST_TMP_ROOT) / "fuzz-corpus" / "exfat";
  std::filesystem::create_directories(corpus);
  const std::string folder = MakeTempFolder("exfat-seeds");
  for (const std::uint32_t cluster : {512u, 4096u}) {
    SCOPED_TRACE(std::to_string(cluster) + "-byte clusters");
    const std::string image = MakeExfatImage(folder, "seed-" + std::to_string(cluster) + ".img", 8, cluster);
    {
      ExfatMount mount(image);
      if (mount.Ready()) {
        EXPECT_TRUE(WriteInTurns(mount.Root(),
                                 {{"Dossier/fragmenté.bin", BlockContent("f", 5 * cluster)},
                                  {"Dossier/other.bin", BlockContent("o", 4 * cluster)}},
                                 cluster));
        std::ofstream(mount.Root() + "/whole.txt") << BlockContent("w", 2 * cluster + 7);
        EXPECT_TRUE(mount.Unmount());
      }
    }
    Bytes bytes = ReadBytes(image);
    WriteBytes((corpus / ("exfat-" + std::to_string(cluster) + ".seed")).string(), SparseFuzzSeed(bytes));
    std::string why;
    EXPECT_NE(exfat::ExfatVolume::OpenMemory(&bytes, &why), nullptr) << why;
  }
}

}  // namespace
}  // namespace vornel::testing
