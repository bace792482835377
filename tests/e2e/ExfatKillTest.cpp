// SIGKILL in the middle of a depth pass over an exFAT image written through exfat-fuse: every file
// reads back identical through the mount, fsck.exfat -n finds nothing worse than clusters marked
// used that no file owns, the volume stays marked dirty unless the kill came while the pass had
// it closed with every move durable, and the next run of the program analyses a volume left
// dirty only and says that fsck.exfat is needed first.
//
// The pass runs through the library in a child process, which says through a pipe when it has
// made its Nth barrier durable and then waits there; the kill comes once that is said, at a
// known point whatever the machine's speed. Nothing after the kill runs in the child: no
// destructor, no flush, no clearing of the dirty mark.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/exfat/ExfatLayout.h"
#include "platform/exfat/ExfatVolume.h"
#include "tests/e2e/CliFixture.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/support/ExfatFixture.h"

namespace vornel::testing {
namespace {

constexpr std::uint32_t kCluster = 4096;

bool MarkedDirty(const std::string& image) {
  const std::string bytes = HostFileBytes(image);
  return bytes.size() > exfat::boot::kVolumeFlags &&
         (static_cast<std::uint8_t>(bytes[exfat::boot::kVolumeFlags]) & exfat::boot::kDirtyBit) != 0;
}

// In the child: a depth pass over `image` mounted as E:. With `holdAt`, the child writes one byte
// to `tell` after that barrier ('d' when the disk then holds the dirty mark, else 'c') and waits
// there for its end; without, it writes the pass's barrier count once the pass is done. Never
// returns.
[[noreturn]] void PassInChild(const std::string& image, std::uint64_t holdAt, int tell) {
  ResetEngineForTests();
  Drives().SetSleepFunction([](std::uint32_t) {});
  std::string why;
  auto volume = exfat::ExfatVolume::Open(image, &why);
  if (!volume || !Drives().Mount("E:", volume, &why)) _exit(2);
  device::WriteFaults faults;
  device::BlockDevice& device = volume->Device();
  faults.afterBarrier = [holdAt, tell, &device](std::uint64_t barriers) {
    if (barriers != holdAt) return;
    // Whether the disk holds the dirty mark here: a pass marks the volume clean whenever it closes
    // it with every move durable, and marks it again before its next write.
    std::uint8_t flags[2] = {};
    const char held =
        device.Read(exfat::boot::kVolumeFlags, flags, 2) && (flags[0] & exfat::boot::kDirtyBit) ? 'd' : 'c';
    if (write(tell, &held, 1) != 1) _exit(3);
    for (;;) pause();
  };
  volume->Device().SetFaults(faults);
  RunProgramPass({"E:\\"}, common::ProgramMode::Depth);
  const std::uint64_t barriers = volume->Device().Barriers();
  Drives().Unmount("E:");
  volume.reset();
  if (write(tell, &barriers, sizeof barriers) != static_cast<ssize_t>(sizeof barriers)) _exit(3);
  _exit(0);
}

struct Child {
  pid_t pid = -1;
  int read = -1;
};

Child StartPass(const std::string& image, std::uint64_t holdAt) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    PassInChild(image, holdAt, fds[1]);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads exactly `bytes` bytes, or fewer at the pipe's end.
std::size_t ReadAll(int fd, void* into, std::size_t bytes) {
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = read(fd, static_cast<char*>(into) + got, bytes - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

class ExfatKillTest : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    if (IsSkipped()) return;
    RequireExfatTools();
    image_ = MakeExfatImage(folder_, "killed.img", 16, kCluster);
    for (int i = 0; i < 40; ++i) {
      const std::string path = (i % 2 ? "Dossier/" : "") + std::string("fichier ") + std::to_string(i) + " é.bin";
      files_[path] = BlockContent(path, 6 * kCluster + 100 * i);
    }
    ExfatMount mount(image_);
    if (!mount.Ready()) GTEST_SKIP() << "no exFAT FUSE mount here: " << mount.Why();
    ASSERT_TRUE(WriteInTurns(mount.Root(), files_, kCluster));
    ASSERT_TRUE(mount.Unmount());
    original_ = HostFileBytes(image_);
  }
  void Restore() const { std::ofstream(image_, std::ios::binary | std::ios::trunc) << original_; }

  std::string image_;
  std::string original_;
  std::map<std::string, std::string> files_;
};

TEST_F(ExfatKillTest, APassKilledAfterAnyBarrierLosesNothingAndLeavesTheVolumeForFsck) {
  // The whole pass once, for its barrier count.
  Child whole = StartPass(image_, 0);
  ASSERT_GT(whole.pid, 0);
  std::uint64_t total = 0;
  const bool counted = ReadAll(whole.read, &total, sizeof total) == sizeof total;
  close(whole.read);
  int status = 0;
  waitpid(whole.pid, &status, 0);
  ASSERT_TRUE(counted && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the pass did not run";
  ASSERT_GT(total, 3u);

  // The first barrier (the dirty mark made durable), the last before the volume's close, and
  // those between, a dozen at most.
  std::vector<std::uint64_t> holds;
  constexpr std::uint64_t kMost = 12;
  for (std::uint64_t k = 0; k < std::min(total - 1, kMost); ++k)
    holds.push_back(total - 1 <= kMost ? k + 1 : 1 + k * (total - 2) / (kMost - 1));
  int killedDirty = 0;
  for (const std::uint64_t hold : holds) {
    SCOPED_TRACE("killed after barrier " + std::to_string(hold) + " of " + std::to_string(total));
    Restore();
    Child child = StartPass(image_, hold);
    ASSERT_GT(child.pid, 0);
    char held = 0;
    const bool reached = ReadAll(child.read, &held, 1) == 1;
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    close(child.read);
    ASSERT_TRUE(reached) << "the pass did not reach the barrier";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The first barrier makes the dirty mark durable, before any move's write; nothing after the
    // kill changes the mark.
    if (hold == 1) {
      EXPECT_EQ(held, 'd');
    }
    EXPECT_EQ(MarkedDirty(image_), held == 'd');
    killedDirty += held == 'd';
    // Clusters marked used that no file owns, and the dirty mark, are no error to fsck.exfat -n
    // (exfatprogs 1.2.0); anything else would be.
    std::string fsck;
    EXPECT_EQ(FsckExfat(image_, &fsck), 0) << fsck;
    if (hold == 1) {
      // The next run of the program: analysed only, with the advice; a pass refused; the image
      // left as the kill left it.
      const std::string afterKill = HostFileBytes(image_);
      CliResult r;
      const nlohmann::json analysed = RunJson({"analyze", "--drive", "E:=" + image_, "E:"}, &r);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_GT(analysed["filesCounted"].get<int>(), 0);
      EXPECT_NE(r.err.find("E: may be analysed but not defragmented"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("fsck.exfat"), std::string::npos) << r.err;
      const nlohmann::json refused = RunJson({"defrag", "--drive", "E:=" + image_, "--history", History(), "E:"}, &r);
      EXPECT_EQ(refused["exitStatus"], 2) << r.err;
      EXPECT_NE(r.err.find("fsck.exfat"), std::string::npos) << r.err;
      EXPECT_TRUE(HostFileBytes(image_) == afterKill) << "the dirty image was written";
    }
    // Last, as exfat-fuse marks the volume clean when it unmounts.
    ExfatMount mount(image_);
    ASSERT_TRUE(mount.Ready()) << mount.Why();
    EXPECT_EQ(ReadTree(mount.Root()), files_);
    EXPECT_TRUE(mount.Unmount());
  }
  EXPECT_GT(killedDirty, static_cast<int>(holds.size()) / 2) << "most kills came with moves in flight";
}

}  // namespace
}  // namespace vornel::testing
