// How names fold on FAT volumes and the memory volume: Windows' default table, which leaves some
// letters alone that Unicode's own mapping upper-cases (dotless ı, long ſ, final ς, the micro
// sign), and upper-cases letters far beyond Latin, Greek and Cyrillic. And tables other than that
// one: a volume's table never makes a letter a wildcard nor an invalid byte a letter.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/CaseTable.h"
#include "platform/VolumeNames.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel::testing {
namespace {

TEST(CaseTableTest, WindowsDefaultTableFoldsAsWindowsDoes) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  };
  const std::vector<Row> rows = {
      {"readme.txt", "README.TXT", true},
      {"\u00e4rger", "\u00c4RGER", true},                                          // Latin-1
      {"\u00ff", "\u0178", true},                                                  // ÿ, Ÿ outside Latin-1
      {"\u0142\u00f3d\u017a", "\u0141\u00d3D\u0179", true},                        // łódź
      {"\u0436\u0443\u043a", "\u0416\u0423\u041a", true},                          // Cyrillic
      {"\u03c3\u03bf\u03c6\u03af\u03b1", "\u03a3\u039f\u03a6\u038a\u0391", true},  // Greek, with a tonos
      {"\u1f00", "\u1f08", true},                                                  // polytonic Greek
      {"\u0561", "\u0531", true},                                                  // Armenian
      {"\u24d0", "\u24b6", true},                                                  // circled letters
      {"\u2c65", "\u023a", true},                                                  // Latin Extended-C
      {"\ua64b", "\ua64a", true},                                                  // Cyrillic Extended-B
      {"\uff41", "\uff21", true},                                                  // full-width
      {"\u0131", "I", false},                                                      // dotless ı stays
      {"\u0131", "i", false},
      {"\u017f", "S", false},  // long ſ stays
      {"\u017f", "s", false},
      {"\u03c2", "\u03a3", false},  // final ς stays
      {"\u00b5", "\u039c", false},  // micro sign stays
      {"\u00df", "SS", false},      // one unit to one unit only
      {"\u10d0", "\u10a0", false},  // Georgian: left as it is
      {"a", "ab", false},
      {"\xe4", "\u00e4", false},  // an invalid byte is no character
  };
  const auto table = DefaultCaseTable();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    EXPECT_EQ(NamesEqual(row.a, row.b, *table), row.equal);
    EXPECT_EQ(MatchesPattern(row.a, row.b, *table), row.equal);
    EXPECT_EQ(CaseFoldKey(row.a, *table) == CaseFoldKey(row.b, *table), row.equal);
  }
}

// A table as strange as a volume may carry one: 'q' upper-cased to '?', 'x' to '*', 'a' into
// the surrogates (where invalid bytes are kept), and nothing past U+00FF.
TEST(CaseTableTest, AVolumesTableChangesLettersOnly) {
  std::vector<std::uint16_t> upper(0x100);
  for (std::size_t c = 0; c < upper.size(); ++c) upper[c] = static_cast<std::uint16_t>(c);
  upper['q'] = '?';
  upper['x'] = '*';
  upper['a'] = 0xDC80;
  const CaseTable table(upper.data(), upper.size());
  EXPECT_FALSE(NamesEqual("a", "\x80", table));
  EXPECT_EQ(table.Upper('a'), U'a');
  EXPECT_FALSE(MatchesPattern("q", "z", table));
  EXPECT_FALSE(MatchesPattern("x", "zz", table));
  EXPECT_TRUE(MatchesPattern("q", "?", table));
  EXPECT_TRUE(MatchesPattern("?", "q", table));
  EXPECT_TRUE(MatchesPattern("b*", "bxq", table));
  EXPECT_FALSE(NamesEqual("\u00e4", "\u00c4", table));  // past the table's end
  EXPECT_EQ(table.Mappings(), 2u);
}

// The memory volume takes a table of its own, chosen before anything is added; here one that
// upper-cases ı to I, as a Turkish system's would.
TEST(CaseTableTest, TheMemoryVolumeComparesWithItsOwnTable) {
  MemoryVolume windows(64);
  windows.AddFile("\u0131.dat", {{3, 1}});
  windows.AddFile("I.dat", {{4, 1}});
  EXPECT_TRUE(windows.PathFileExists("E:\\\u0131.DAT"));
  EXPECT_EQ(windows.CheckConsistency(), "");

  std::vector<std::uint16_t> upper(0x10000);
  for (std::size_t c = 0; c < upper.size(); ++c) upper[c] = static_cast<std::uint16_t>(DefaultCaseTable()->Upper(c));
  upper[0x131] = 'I';
  MemoryVolume turkish(64);
  turkish.UseCaseTable(std::make_shared<const CaseTable>(upper.data(), upper.size()));
  turkish.AddFile("\u0131.dat", {{3, 1}});
  EXPECT_THROW(turkish.AddFile("I.dat", {{4, 1}}), std::invalid_argument);  // the same name there
  FindData data;
  const FindHandle find = turkish.FindFirstFile("E:\\i.DAT", &data);
  ASSERT_NE(find, kInvalidFindHandle);
  EXPECT_EQ(data.name, "\u0131.dat");
  turkish.FindClose(find);
  EXPECT_THROW(turkish.UseCaseTable(DefaultCaseTable()), std::invalid_argument);
}

}  // namespace
}  // namespace vornel::testing
