#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "common/HistoryFile.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

// Lets threads start together. Not std::latch: the Windows build's standard library can lose its
// wake-up (its atomic wait has no futex there) and leave a thread waiting for good.
class StartGate {
 public:
  explicit StartGate(int threads) : waiting_(threads) {}
  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    if (--waiting_ == 0) changed_.notify_all();
    changed_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_;
};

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
// contents whole, and no temporary file is left behind (only the lock file stays beside it).
TEST_F(HistoryFile, ReplacesAtomically) {
  WriteLines(3);
  const std::string before = ReadRaw();
  std::ifstream reader(file_, std::ios::binary);
#ifdef _WIN32
  // Windows renames nothing over a file another reader opened without delete sharing (as the C
  // runtime opens files): the append fails, and the history and the folder stay as they were.
  EXPECT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::WriteFailed);
  reader.close();
  EXPECT_EQ(ReadRaw(), before);
  EXPECT_EQ(EntriesInFolder(), 2u);
  ASSERT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::Ok);
  EXPECT_EQ(ReadRaw(), before + "NEW\r\n");
  return;
#endif
  ASSERT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::Ok);
  const std::string seenByReader{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(seenByReader, before);
  EXPECT_EQ(ReadRaw(), before + "NEW\r\n");
  EXPECT_EQ(EntriesInFolder(), 2u);
  EXPECT_TRUE(fs::exists(folder_ / (std::string(kHistoryFileName) + ".lock")));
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
      "2026-01-03|1|0|1|0||5|5\r\n"    // seven pieces: skipped
      "2026-01-04|1|0|1|0|C:|x|5\r\n"  // not a number: skipped
      "2026-01-05|1|0|1|0|C:|7|7\r\n");
  const HistoryCounts counts = LoadHistoryCounts(file_);
  EXPECT_EQ(counts.status, HistoryStatus::Ok);
  EXPECT_EQ(counts.defragmented, (std::vector<std::string>{"3", "10", "7"}));
  EXPECT_EQ(counts.optimized, (std::vector<std::string>{"4", "0", "7"}));
  EXPECT_EQ(counts.maximum, 10);
}

// Two passes ending at once: each appends while the other does. Without the lock one rename
// replaces the other's history and a line is lost.
TEST_F(HistoryFile, ConcurrentAppendsKeepEveryLine) {
  constexpr int kRounds = 20;
  constexpr int kLinesEach = 15;  // both together stay within the 31 lines the history keeps
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(file_);
    StartGate start(2);
    auto writer = [&](char name) {
      start.ArriveAndWait();
      for (int i = 0; i < kLinesEach; ++i)
        EXPECT_EQ(AppendHistoryLine(file_, std::string(1, name) + std::to_string(i)), HistoryStatus::Ok);
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    const std::vector<std::string> lines = ReadHistoryLines(file_).lines;
    ASSERT_EQ(lines.size(), 2u * kLinesEach) << "round " << round;
    std::set<std::string> seen(lines.begin(), lines.end());
    for (int i = 0; i < kLinesEach; ++i) {
      EXPECT_TRUE(seen.count("A" + std::to_string(i))) << "round " << round << ": A" << i << " lost";
      EXPECT_TRUE(seen.count("B" + std::to_string(i))) << "round " << round << ": B" << i << " lost";
    }
  }
}

#ifndef _WIN32  // owners and modes are POSIX's; links on Windows need a privilege
// A history that is a symbolic link (to a shared folder, say) is written where the link points;
// the link stays, and the target keeps its mode and owner.
TEST_F(HistoryFile, LinkOwnerAndModeAreKept) {
  const fs::path elsewhere = folder_ / "shared";
  fs::create_directory(elsewhere);
  const fs::path target = elsewhere / "history.data";
  std::ofstream(target, std::ios::binary) << "OLD\r\n";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 1234, 2345), 0);
  }
  fs::create_symlink(fs::path("shared") / "history.data", file_);  // relative, as users make them

  ASSERT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::Ok);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(ReadHistoryLines(target).lines, (std::vector<std::string>{"OLD", "NEW"}));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
  }
}
#endif

// A huge history (grown by accident, or not a history at all) is read from its end only, as far
// as the lines the rules keep; appending to it empties it as any history of more than 30 lines.
TEST_F(HistoryFile, HugeHistoryIsReadOnlyAtItsTail) {
  constexpr std::uintmax_t kHuge = 50 << 20;
  constexpr unsigned long long kReadBound = 256 << 10;  // far below the file, far above 31 lines
  struct Case {
    const char* name;
    int linesAtEnd;  // after the 50 MiB of zeros (which hold no line end)
  };
  for (const Case c : {Case{"lines at the end", 40}, Case{"no line end at all", 0}}) {
    {
      std::ofstream(file_, std::ios::binary | std::ios::trunc).flush();
      fs::resize_file(file_, kHuge);  // sparse: quick to make
      std::ofstream out(file_, std::ios::binary | std::ios::app);
      for (int i = 0; i < c.linesAtEnd; ++i) out << "2026-01-01|1|0|1|0|C:|" << i << "|" << i << "\r\n";
    }
    const HistoryTail tail = ReadHistoryTail(file_, kHistoryKeepLimit + 1);
    EXPECT_EQ(tail.status, HistoryStatus::Ok) << c.name;
    EXPECT_TRUE(tail.more) << c.name;
    EXPECT_LT(tail.bytesRead, kReadBound) << c.name;
    if (c.linesAtEnd > 0) {
      ASSERT_EQ(tail.lines.size(), kHistoryKeepLimit + 1) << c.name;
      EXPECT_EQ(tail.lines.front(), "2026-01-01|1|0|1|0|C:|9|9");
      EXPECT_EQ(tail.lines.back(), "2026-01-01|1|0|1|0|C:|39|39");
      EXPECT_EQ(ReadLastHistoryLine(file_), "2026-01-01|1|0|1|0|C:|39|39");
      EXPECT_EQ(LoadHistoryCounts(file_).defragmented.size(), kHistoryKeepLimit + 1);
    } else {
      EXPECT_TRUE(tail.lines.empty()) << c.name;
      EXPECT_EQ(ReadLastHistoryLine(file_), std::nullopt);
    }
    ASSERT_EQ(AppendHistoryLine(file_, "NEW"), HistoryStatus::Ok) << c.name;
    EXPECT_EQ(ReadRaw(), "NEW\r\n") << c.name;
  }
}

// Reading backwards in blocks finds the same lines as reading forwards, wherever the blocks cut
// (a CR LF split between two blocks included).
TEST_F(HistoryFile, TailMatchesTheWholeFile) {
  for (size_t pad = 0; pad < 12; ++pad) {
    std::string content(4096 * 3 - pad, 'x');
    content += "\r\n";
    for (int i = 0; i < 50; ++i)
      content += std::string(static_cast<size_t>(70 + i % 7), 'a' + i % 26) + (i % 3 ? "\r\n" : "\n");
    WriteRaw(content);
    const std::vector<std::string> all = ReadHistoryLines(file_).lines;
    for (size_t keep : {size_t{1}, size_t{31}, size_t{50}, size_t{51}, size_t{60}}) {
      const HistoryTail tail = ReadHistoryTail(file_, keep);
      const size_t expected = std::min(keep, all.size());
      EXPECT_EQ(tail.lines, std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(expected), all.end()))
          << "pad " << pad << ", keep " << keep;
      EXPECT_EQ(tail.more, all.size() > keep) << "pad " << pad << ", keep " << keep;
    }
  }
}

}  // namespace
}  // namespace vornel::common
