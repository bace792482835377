// Names on NTFS compare as the volume's own $UpCase has them. mkntfs writes Windows' table, which
// leaves dotless ı (U+0131) and long ſ (U+017F) alone: beside I and S they are other files, and a
// pass must find, move and count each by its own name.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/CliFixture.h"
#include "tests/support/NtfsFixture.h"
#include "tests/support/NtfsFuseMount.h"

namespace vornel::testing {
namespace {

using json = nlohmann::json;

TEST_F(CliFixture, NtfsNamesEqualOnlyUnderAnotherTableAreDefragmentedEach) {
  RequireNtfsTools();
  NtfsImage image(folder_, "ntfs.img", 8);
  const std::vector<std::string> names = {"\u0131.dat", "I.dat", "\u017f.dat", "S.dat"};
  constexpr int kRounds = 20;
  std::map<std::string, std::uint64_t> records;
  {
    // ntfs-3g makes these names (its own tools cannot make folders); grown one cluster at a time
    // in turns, each file ends in kRounds runs.
    NtfsFuseMount mount(image.Path());
    if (!mount.Ready()) GTEST_SKIP() << "no FUSE mount here: " << mount.Why();
    const std::string folder = mount.Root() + "/d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (int round = 0; round < kRounds; ++round) {
      for (const std::string& name : names) {
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::app);
        out << BlockContent(name + std::to_string(round), 4096);
        ASSERT_TRUE(out.flush()) << name;
      }
    }
    for (const std::string& name : names) {
      struct stat st {};
      ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0) << name;
      records[name] = st.st_ino;  // ntfs-3g gives the MFT record as the inode number
    }
    ASSERT_TRUE(mount.Unmount()) << mount.Why();
  }
  std::map<std::string, std::uint64_t> sums;
  for (const std::string& name : names) {
    // The tools resolve each name to the file ntfs-3g made under it, so their answers are that file's.
    ASSERT_EQ(image.InodeOf("d/" + name), records[name]) << name;
    ASSERT_EQ(image.RunsOf("d/" + name).size(), static_cast<std::size_t>(kRounds)) << name;
    sums[name] = Checksum(image.ReadFile("d/" + name));
  }

  CliResult r;
  const json j =
      RunJson({"defrag", "--mode", "fast", "--drive", "N:=" + image.Path(), "--history", History(), "N:"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["before"]["fragmentedFiles"], 4);
  EXPECT_EQ(j["after"]["fragmentedFiles"], 0);
  for (const std::string& name : names) {
    EXPECT_EQ(image.RunsOf("d/" + name).size(), 1u) << name;
    EXPECT_EQ(Checksum(image.ReadFile("d/" + name)), sums[name]) << name;
  }
  EXPECT_EQ(image.Check(), 0);
}

}  // namespace
}  // namespace vornel::testing
