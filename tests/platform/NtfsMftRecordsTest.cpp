// $MFT read as a stream and the digests that stand for its records: every record reaches the
// reader once, in order, whatever the size of the pieces; and a change of a record's bytes, however
// small or wherever it lies, changes its digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsMftRecords.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

TEST(NtfsMftRecordsTest, EveryRecordIsReadOnceInOrderWhateverThePieces) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-mft-records");
  NtfsImage image(folder, "volume.img", 8);
  for (int i = 0; i < 40; ++i) image.AddFile("f" + std::to_string(i) + ".bin", BlockContent("f", 1500 + i));
  ntfs_volume* volume = ntfs_mount(image.Path().c_str(), NTFS_MNT_RDONLY);
  ASSERT_NE(volume, nullptr);
  const std::uint32_t size = volume->mft_record_size;
  const std::uint64_t records = ntfs::MftRecordCount(volume);
  ASSERT_GE(records, 56u);  // the metadata files and the 40 files
  std::vector<std::uint8_t> whole(records * size);
  ASSERT_EQ(ntfs_attr_pread(volume->mft_na, 0, static_cast<s64>(whole.size()), whole.data()),
            static_cast<s64>(whole.size()));
  // A piece smaller than a record still reads one; pieces that do not divide $MFT leave a short last one.
  for (const std::uint64_t pieceBytes : {std::uint64_t{1}, std::uint64_t{size}, std::uint64_t{3} * size,
                                         std::uint64_t{7} * size + 100, ntfs::kMftPieceBytes}) {
    SCOPED_TRACE(pieceBytes);
    std::uint64_t next = 0;
    std::uint64_t mismatches = 0;
    std::string why;
    ASSERT_TRUE(ntfs::ForEachMftRecord(
        volume,
        [&](std::uint64_t record, const std::uint8_t* raw) {
          if (record != next++ || std::memcmp(raw, whole.data() + record * size, size) != 0) ++mismatches;
        },
        &why, pieceBytes))
        << why;
    EXPECT_EQ(next, records);
    EXPECT_EQ(mismatches, 0u);
  }
  ntfs_umount(volume, FALSE);
}

TEST(NtfsMftRecordsTest, AnyChangeOfARecordChangesItsDigest) {
  constexpr std::uint32_t kSize = 1024;
  std::vector<std::uint8_t> record(kSize);
  std::mt19937_64 random(31);
  for (auto& byte : record) byte = static_cast<std::uint8_t>(random());
  const std::uint64_t original = ntfs::RecordDigest(record.data(), kSize);
  std::set<std::uint64_t> seen = {original};
  std::uint64_t variants = 1;
  const auto expectNew = [&](const std::vector<std::uint8_t>& changed, const std::string& what) {
    ++variants;
    EXPECT_TRUE(seen.insert(ntfs::RecordDigest(changed.data(), kSize)).second) << what;
  };
  // Every single bit, the kind of change a torn or stray write makes.
  for (std::uint32_t bit = 0; bit < kSize * 8; ++bit) {
    std::vector<std::uint8_t> changed = record;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    expectNew(changed, "bit " + std::to_string(bit));
  }
  // Whole words moved: a record's attributes shifted or two of its values swapped.
  for (std::uint32_t word = 0; word + 1 < kSize / 8; ++word) {
    std::vector<std::uint8_t> changed = record;
    std::swap_ranges(changed.begin() + word * 8, changed.begin() + word * 8 + 8, changed.begin() + word * 8 + 8);
    expectNew(changed, "words " + std::to_string(word) + " and " + std::to_string(word + 1) + " swapped");
  }
  // The same bytes half a record apart, and the blank records a new $MFT holds.
  {
    std::vector<std::uint8_t> changed(record.begin() + kSize / 2, record.end());
    changed.insert(changed.end(), record.begin(), record.begin() + kSize / 2);
    expectNew(changed, "halves swapped");
    expectNew(std::vector<std::uint8_t>(kSize, 0), "zeros");
    expectNew(std::vector<std::uint8_t>(kSize, 0xFF), "ones");
  }
  EXPECT_EQ(seen.size(), variants);
  // The same bytes give the same digest, and the length counts.
  EXPECT_EQ(ntfs::RecordDigest(record.data(), kSize), original);
  EXPECT_NE(ntfs::RecordDigest(record.data(), kSize - 8), original);
}

}  // namespace
}  // namespace vornel::testing
