// The watch lets a volume skip comparing its whole $MFT with the disk: it must never call a file
// unwritten when anything wrote it after the reading it noted began.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/device/posix/WriteWatch.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

using device::WriteWatch;

// Until the clock the file's times come from has passed the file's last change: no write before
// then can be mistaken for one after a reading that begins now.
void PassLastChange(int fd) {
  struct stat status {};
  ASSERT_EQ(::fstat(fd, &status), 0);
  timespec now{};
  do {
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
  } while (now.tv_sec < status.st_ctim.tv_sec ||
           (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec <= status.st_ctim.tv_nsec));
}

class WriteWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeTempFolder("write-watch") + "/image.bin";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(::pwrite(fd_, "volume", 6, 0), 6);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string path_;
  int fd_ = -1;
};

TEST_F(WriteWatchTest, AFileWrittenBeforeTheReadingBeganIsUnwrittenSince) {
  PassLastChange(fd_);
  WriteWatch watch;
  EXPECT_FALSE(watch.UnwrittenSince(fd_));  // no reading noted
  const auto mark = WriteWatch::Before(fd_);
  ASSERT_TRUE(mark) << "the test folder's file system must set times from this machine's clock";
  watch.Matched(mark);
  EXPECT_TRUE(watch.UnwrittenSince(fd_));
  watch.Forget();
  EXPECT_FALSE(watch.UnwrittenSince(fd_));
}

// Every kind of change after the mark, even one that leaves the bytes as they were, or one made
// in the same clock tick as the mark.
TEST_F(WriteWatchTest, AnyWriteAfterTheReadingBeganIsSeen) {
  struct Case {
    const char* name;
    bool passLastChange;  // else the file was just written: the mark falls in its last change's tick
    std::function<void(int fd, const std::string& path)> change;
  };
  const Case cases[] = {
      {"the same bytes written again", true, [](int fd, const std::string&) { ASSERT_EQ(::pwrite(fd, "v", 1, 0), 1); }},
      {"a byte changed through another descriptor", true,
       [](int, const std::string& path) {
         const int other = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(other, 0);
         ASSERT_EQ(::pwrite(other, "V", 1, 0), 1);
         ::close(other);
       }},
      {"the file grown", true, [](int fd, const std::string&) { ASSERT_EQ(::ftruncate(fd, 4096), 0); }},
      {"nothing, but the last write shares the mark's tick", false, [](int, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::pwrite(fd_, "volume", 6, 0), 6);
    if (c.passLastChange) PassLastChange(fd_);
    WriteWatch watch;
    const auto mark = WriteWatch::Before(fd_);
    ASSERT_TRUE(mark);
    watch.Matched(mark);
    c.change(fd_, path_);
    if (!c.passLastChange) {
      // Unknown only while the last change is as late as the mark; a later clock cannot help it.
      struct stat status {};
      ASSERT_EQ(::fstat(fd_, &status), 0);
      if (status.st_ctim.tv_sec < mark->began.tv_sec ||
          (status.st_ctim.tv_sec == mark->began.tv_sec && status.st_ctim.tv_nsec < mark->began.tv_nsec))
        continue;  // the clock ticked between the write and the mark: nothing to tell here
    }
    EXPECT_FALSE(watch.UnwrittenSince(fd_));
  }
}

TEST_F(WriteWatchTest, AnotherFileAtTheSamePathIsNotTheFileWatched) {
  PassLastChange(fd_);
  WriteWatch watch;
  watch.Matched(WriteWatch::Before(fd_));
  const std::string replacement = path_ + ".new";
  {
    std::FILE* file = std::fopen(replacement.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("volume", file);
    std::fclose(file);
  }
  ASSERT_EQ(::rename(replacement.c_str(), path_.c_str()), 0);
  const int reopened = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reopened, 0);
  PassLastChange(reopened);
  EXPECT_FALSE(watch.UnwrittenSince(reopened));
  ::close(reopened);
}

TEST(WriteWatch, OnlyRegularFilesAreWatched) {
  for (const char* path : {"/dev/null", "/"}) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_FALSE(WriteWatch::Before(fd)) << path;
    ::close(fd);
  }
  EXPECT_FALSE(WriteWatch::Before(-1));
}

}  // namespace
}  // namespace vornel::testing
