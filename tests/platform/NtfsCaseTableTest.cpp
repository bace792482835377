// Names on an NTFS volume compare with the volume's own $UpCase, and the table kept in the source
// tree for FAT volumes (and for the Windows build, which has no libntfs-3g) is the one libntfs-3g
// builds for mkntfs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/CaseTable.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsVolume.h"
#include "tests/support/FatFixture.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

TEST(NtfsCaseTableTest, TheSourceTreesTableIsTheOneMkntfsWrites) {
  std::vector<ntfschar> built(0x10000);
  ntfs_upcase_table_build(built.data(), static_cast<u32>(built.size() * sizeof(ntfschar)));
  const auto table = DefaultCaseTable();
  for (char32_t c = 0; c < built.size(); ++c) {
    ASSERT_EQ(table->Upper(c), le16_to_cpu(built[c])) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(table->Mappings(), 973u);
}

// Two files named "ı.dat" and "I.dat": distinct under the table mkntfs wrote, one name under a
// table that upper-cases ı to I (the same image with that one entry of $UpCase changed), where the
// one listed first is the file both names find, as Windows would find it.
TEST(NtfsCaseTableTest, LookupsFollowTheVolumesOwnTable) {
  RequireNtfsTools();
  struct Row {
    const char* what;
    bool dotlessIUpperCasedToI;
  };
  for (const Row row : {Row{"as formatted", false}, Row{"$UpCase edited", true}}) {
    SCOPED_TRACE(row.what);
    NtfsImage image(MakeTempFolder("ntfs-case"), "v.img", 4);
    image.AddFile("\u0131.dat", "dotless");
    image.AddFile("I.dat", "capital");
    if (row.dotlessIUpperCasedToI) {
      const std::vector<NtfsRun> runs = image.RunsOf("$UpCase");
      ASSERT_FALSE(runs.empty());
      std::fstream file(image.Path(), std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(runs[0].lcn * 4096 + 0x131 * 2);
      const char upper[2] = {'I', 0};  // little-endian U+0049
      file.write(upper, 2);
      ASSERT_TRUE(file.flush());
    }
    std::string why;
    const auto volume = ntfs::NtfsVolume::Open(image.Path(), &why);
    ASSERT_NE(volume, nullptr) << why;
    const ntfs::NtfsTree& tree = volume->Tree();
    const ntfs::NodeId dotless = tree.FindChild(ntfs::kRootNode, "\u0131.DAT");
    const ntfs::NodeId capital = tree.FindChild(ntfs::kRootNode, "i.dat");
    ASSERT_NE(dotless, ntfs::kNoNode);
    ASSERT_NE(capital, ntfs::kNoNode);
    if (row.dotlessIUpperCasedToI) {
      EXPECT_EQ(dotless, capital);
      EXPECT_EQ(tree.At(capital).name, "I.dat");  // listed first: U+0049 sorts before U+0131
    } else {
      EXPECT_EQ(tree.At(dotless).name, "\u0131.dat");
      EXPECT_EQ(tree.At(capital).name, "I.dat");
    }
  }
}

}  // namespace
}  // namespace vornel::testing
