// Which paths the user's exclusion patterns hold back: the path grammar's wildcards within one
// name, case ignored, anchored at a volume's root or matching at any depth, folders holding back
// what they contain.
#include <gtest/gtest.h>

#include "platform/MoveExclusions.h"

namespace vornel {
namespace {

struct ExclusionCase {
  const char* pattern;
  const char* path;
  bool excluded;
};

TEST(MoveExclusions, MatchPathsAsTheGrammarReadsThem) {
  for (const ExclusionCase& c : {
           ExclusionCase{"*.iso", "E:\\disc.iso", true},
           ExclusionCase{"*.iso", "E:\\a\\b\\DISC.ISO", true},  // any depth, case ignored
           ExclusionCase{"*.iso", "E:\\disc.iso.bak", false},
           ExclusionCase{"*.iso", "E:\\images.iso\\inside.txt", true},  // a folder holds back its files
           ExclusionCase{"?.txt", "E:\\a.txt", true},
           ExclusionCase{"?.txt", "E:\\ab.txt", false},
           ExclusionCase{"?.dat", "E:\\Ω.dat", true},  // '?' is one code point, not one byte
           ExclusionCase{"Games\\saves", "C:\\Games\\saves\\slot1.sav", true},
           ExclusionCase{"Games/saves", "C:\\x\\Games\\saves", true},  // '/' stands for '\'
           ExclusionCase{"Games\\saves", "C:\\Games\\other\\saves", false},
           ExclusionCase{"E:\\Photos\\*.raw", "E:\\Photos\\a.RAW", true},
           ExclusionCase{"E:\\Photos\\*.raw", "E:\\Old\\Photos\\a.raw", false},  // anchored at the root
           ExclusionCase{"E:\\Photos\\*.raw", "F:\\Photos\\a.raw", false},       // another volume
           ExclusionCase{"e:/photos/", "E:\\Photos\\2024\\a.jpg", true},
           ExclusionCase{"E:\\", "E:\\anything", true},  // the whole volume
           ExclusionCase{"*", "E:\\a", true},
           ExclusionCase{"*s*", "E:\\abc", false},
           ExclusionCase{"Ünïcödé", "E:\\üNÏCÖDÉ\\f", true},
           ExclusionCase{"*.iso", "\\\\.\\E:", false},  // the volume itself is never a file
       }) {
    MoveExclusions exclusions;
    std::string why;
    ASSERT_TRUE(exclusions.Add(c.pattern, &why)) << c.pattern << ": " << why;
    EXPECT_EQ(exclusions.Excludes(c.path), c.excluded) << c.pattern << " against " << c.path;
  }
}

TEST(MoveExclusions, RefusesPatternsThatNameNothing) {
  for (const char* pattern : {"", "\\", "a\\..\\b", "..", "E:name", "1:\\x", "E:\\a\\.\\b"}) {
    MoveExclusions exclusions;
    std::string why;
    EXPECT_FALSE(exclusions.Add(pattern, &why)) << pattern;
    EXPECT_FALSE(why.empty()) << pattern;
    EXPECT_FALSE(exclusions.Excludes("E:\\a\\b")) << pattern;
  }
}

TEST(MoveExclusions, CountsRefusalsByFileAndForgetsOnClear) {
  MoveExclusions exclusions;
  ASSERT_TRUE(exclusions.Add("*.iso", nullptr));
  exclusions.Refusals().Count("E:\\a.iso");
  exclusions.Refusals().Count("E:\\A.ISO");  // the same file, named in another case
  exclusions.Refusals().Count("E:\\b.iso");
  EXPECT_EQ(exclusions.Refusals().Moves(), 3u);
  EXPECT_EQ(exclusions.Refusals().Files(), 2u);
  exclusions.Clear();
  EXPECT_EQ(exclusions.Refusals().Moves(), 0u);
  EXPECT_EQ(exclusions.Refusals().Files(), 0u);
  EXPECT_FALSE(exclusions.Excludes("E:\\a.iso"));
}

}  // namespace
}  // namespace vornel
