#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/HistoryFile.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(VORNEL_TEST_TMP_ROOT) / "common" / info->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / kHistoryFileName;
  }
  void TearDown() override { fs::remove_all(folder_); }

  void WriteRaw(const std::string& content) { std::ofstream(file_, std::ios::binary) << content; }
  std::string ReadRaw() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteLines(size_t count) {
    std::string content;
    for (size_t i = 0; i < count; ++i) content += "2026-01-01|1|0|1|0|C:|" + std::to_string(i) + "|0\r\n";
    WriteRaw(content);
  }
  size_t EntriesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(HistoryFile, AppendCreatesTheFileWithCrLf) {
  EXPECT_EQ(AppendHistoryLine(file_, "2026-03-10|5|1|2|0|C:|4|0"), HistoryStatus::Ok);
  EXPECT_EQ(ReadRaw(), "2026-03-10|5|1|2|0|C:|4|0\r\n");
}

TEST_F(HistoryFile, KeepsAtMostThirtyOneLines) {
  struct Case {
    size_t before;
    size_t after;
  };
  for (const Case c : {Case{29, 30}, Case{30, 31}, Case{31, 1}, Case{32, 1}}) {
    WriteLines(c.before);
    ASSERT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::Ok);
    const HistoryLines history = ReadHistoryLines(file_);
    EXPECT_EQ(history.lines.size(), c.after) << "from " << c.before << " lines";
    EXPECT_EQ(history.lines.back(), "NEW");
  }
}

TEST_F(HistoryFile, ReadsAnyLineEnd) {
  WriteRaw("a\r\nb\nc\rd");
  EXPECT_EQ(ReadHistoryLines(file_).lines, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadLastHistoryLine(file_), "d");
  WriteRaw("");
  EXPECT_EQ(ReadLastHistoryLine(file_), std::nullopt);
}

TEST_F(HistoryFile, MissingFileIsNoError) {
  EXPECT_EQ(ReadHistoryLines(file_).status, HistoryStatus::Missing);
  EXPECT_EQ(ReadLastHistoryLine(file_), std::nullopt);
  EXPECT_EQ(LoadHistoryCounts(file_).status, HistoryStatus::Missing);
}

// The new history replaces the old in one rename: a reader that opened the old file keeps the old
// contents whole, and no temporary file is left behind.
TEST_F(HistoryFile, ReplacesAtomically) {
  WriteLines(3);
  const std::string before = ReadRaw();
  std::ifstream reader(file_, std::ios::binary);
  ASSERT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::Ok);
  const std::string seenByReader{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(seenByReader, before);
  EXPECT_EQ(ReadRaw(), before + "NEW\r\n");
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(HistoryFile, UnwritableHistoryIsReportedNotThrown) {
  const fs::path nowhere = folder_ / "missing-folder" / kHistoryFileName;
  EXPECT_EQ(AppendHistoryLine(nowhere, "NEW"), HistoryStatus::WriteFailed);
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_F(HistoryFile, UnreadableHistoryIsLeftAlone) {
  fs::create_directory(file_);  // a folder where the file should be
  EXPECT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::ReadFailed);
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(ReadLastHistoryLine(file_), std::nullopt);
  EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(HistoryFile, CountsOfEveryReadableLine) {
  WriteRaw(
      "2026-01-01|1|0|1|0|C:|3|4\r\n"
      "2026-01-02|1|0|1|0|C:|10|0\r\n"
      "2026-01-03|1|0|1|0||5|5\r\n"      // seven pieces: skipped
      "2026-01-04|1|0|1|0|C:|x|5\r\n"    // not a number: skipped
      "2026-01-05|1|0|1|0|C:|7|7\r\n");
  const HistoryCounts counts = LoadHistoryCounts(file_);
  EXPECT_EQ(counts.status, HistoryStatus::Ok);
  EXPECT_EQ(counts.defragmented, (std::vector<std::string>{"3", "10", "7"}));
  EXPECT_EQ(counts.optimized, (std::vector<std::string>{"4", "0", "7"}));
  EXPECT_EQ(counts.maximum, 10);
}

}  // namespace
}  // namespace vornel::common
