/*
 * Checks SplitFields against a table of texts, each case giving the text, the separator and the
 * exact pieces expected. The cases pin down the rules: empty pieces are dropped, CR and LF cut
 * like the separator, and a quote that opens a piece keeps separators and line ends inside it up
 * to its matching mark or the end of the text. A quote met inside a piece is an ordinary
 * character.
 */
#include <gtest/gtest.h>

#include "common/FieldSplit.h"

namespace vornel::common {
namespace {

using Pieces = std::vector<std::string>;

// The name becomes the generated test's name through the lambda at the end of the instantiation,
// so each must be unique and made only of letters, digits or underscores.
struct SplitCase {
  const char* name;
  std::string text;
  char separator;
  Pieces expected;
};

class SplitFieldsTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTable, Cuts) {
  const SplitCase& c = GetParam();
  // Whole vectors are compared, so a missing or shifted piece fails as surely as a wrong one.
  EXPECT_EQ(SplitFields(c.text, c.separator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, SplitFieldsTable,
    ::testing::Values(
        SplitCase{
            "SummaryLine", "2026-12-01|5|2|3|1|C:D:|4|1", '|', {"2026-12-01", "5", "2", "3", "1", "C:D:", "4", "1"}},
        // An empty sixth field vanishes: seven pieces, the later ones move forward.
        SplitCase{"EmptySixthField", "2026-12-01|5|0|3|0||0|0", '|', {"2026-12-01", "5", "0", "3", "0", "0", "0"}},
        SplitCase{"EmptyPiecesDropped", "||a|||b|", '|', {"a", "b"}}, SplitCase{"EmptyText", "", '|', {}},
        SplitCase{"OnlySeparators", "|||\r\n", '|', {}},
        SplitCase{"LineEndsCut", "a|b\r\nc\rd\ne", '|', {"a", "b", "c", "d", "e"}},
        SplitCase{"PathAtBackslash", "C:\\Data\\Sub\\", '\\', {"C:", "Data", "Sub"}},
        SplitCase{"DoubleQuoteKeepsSeparators", "a|\"b|c\"|d", '|', {"a", "\"b|c\"", "d"}},
        SplitCase{"SingleQuoteKeepsSeparators", "'x|y'z|w", '|', {"'x|y'z", "w"}},
        SplitCase{"QuoteKeepsLineEnds", "\"a\r\nb\"|c", '|', {"\"a\r\nb\"", "c"}},
        SplitCase{"UnmatchedQuoteRunsToEnd", "a|\"b|c", '|', {"a", "\"b|c"}},
        SplitCase{"OtherMarkInsideQuote", "\"it's|x\"|y", '|', {"\"it's|x\"", "y"}},
        SplitCase{"QuoteInsideAPieceIsPlain", "ab\"c|d\"", '|', {"ab\"c", "d\""}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornel::common
