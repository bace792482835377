// One volume, one program: a mounted image (or device) is locked for the whole mount, so a second
// process that reaches the same bytes (the same path, a link, a loop device over the image, the
// image behind a loop device) is refused with a reason naming the holder, in either order; and the
// library never keeps a volume on descriptor 0, 1 or 2, where a caller's report would land in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/FatTestSupport.h"

namespace vornel::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

std::string OwnProcessName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// A mount held by another process: a child of this one drops the drive table it inherited, mounts
// `path` at E: through the export, reports the outcome, and keeps the volume mounted until this
// object goes. Pipes order the two processes; nothing waits on time. One at a time (a second
// child would inherit the first one's pipe).
class OtherProcessMount {
 public:
  // handOver: the child forks a grandchild that keeps the volume (and its lock) and exits at
  // once, as flock(1) or a forking daemon leaves a lock to a process that did not take it.
  explicit OtherProcessMount(const std::string& path, bool handOver = false) {
    int report[2] = {-1, -1};
    int hold[2] = {-1, -1};
    if (::pipe(report) != 0 || ::pipe(hold) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      Drives().UnmountAll();
      const int mounted = VornelDrive_Mount("E:", path.c_str());
      std::string text = (mounted ? "1" : "0") + std::string(VornelDrive_LastError());
      if (handOver) {
        const pid_t keeper = ::fork();
        if (keeper != 0) {
          text += "keeper " + std::to_string(keeper);
          (void)!::write(report[1], text.data(), text.size());
          ::_exit(0);
        }
        text.clear();
      }
      (void)!::write(report[1], text.data(), text.size());
      ::close(report[1]);
      char byte = 0;
      while (::read(hold[0], &byte, 1) > 0) {
      }
      ::_exit(0);  // the kernel closes the volume, and with it the lock
    }
    ::close(report[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    const std::string text = ReadAll(report[0]);
    ::close(report[0]);
    mounted_ = !text.empty() && text[0] == '1';
    error_ = text.empty() ? "the child reported nothing" : text.substr(1);
    if (handOver) {
      // The child has gone once it has reported; the keeper is not ours to wait for.
      int status = 0;
      ::waitpid(pid_, &status, 0);
      const std::size_t at = error_.find("keeper ");
      if (at != std::string::npos) keeper_ = static_cast<pid_t>(std::stol(error_.substr(at + 7)));
      pid_ = -1;
    }
  }
  ~OtherProcessMount() {
    if (hold_ >= 0) ::close(hold_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }
  OtherProcessMount(const OtherProcessMount&) = delete;
  OtherProcessMount& operator=(const OtherProcessMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  pid_t Keeper() const { return keeper_; }

 private:
  pid_t pid_ = -1;
  pid_t keeper_ = -1;
  int hold_ = -1;
  bool mounted_ = false;
  std::string error_;
};

class FatMountLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireFatTools();
    Drives().UnmountAll();
    folder_ = MakeTempFolder("fat-lock-with-a-name-longer-than-what-a-loop-device-keeps-of-it");
    image_ = std::make_unique<FatImage>(folder_, "volume.img", kFat16);
    FillSampleVolume(*image_);
    link_ = folder_ + "/link.img";
    fs::create_symlink(image_->Path(), link_);
    hardLink_ = folder_ + "/hard.img";
    fs::create_hard_link(image_->Path(), hardLink_);
    bytes_ = HostFileBytes(image_->Path());
  }
  void TearDown() override { Drives().UnmountAll(); }

  // Mounts `first` in one process and `second` in another, in both orders: the second is refused
  // naming the first's process, and mounts once the first is gone. Nothing is written.
  void ExpectOneAtATime(const std::string& first, const std::string& second, const std::string& name) {
    const std::string holderHere = "process " + std::to_string(::getpid()) + " (" + OwnProcessName() + ")";
    {
      SCOPED_TRACE(name + ": this process first");
      ASSERT_EQ(VornelDrive_Mount("E:", first.c_str()), 1) << VornelDrive_LastError();
      {
        OtherProcessMount other(second);
        EXPECT_FALSE(other.Mounted());
        EXPECT_NE(other.Error().find("in use by " + holderHere), std::string::npos) << other.Error();
      }
      ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
      OtherProcessMount after(second);
      EXPECT_TRUE(after.Mounted()) << after.Error();
    }
    {
      SCOPED_TRACE(name + ": the other process first");
      {
        OtherProcessMount other(first);
        ASSERT_TRUE(other.Mounted()) << other.Error();
        EXPECT_EQ(VornelDrive_Mount("F:", second.c_str()), 0);
        const std::string why = VornelDrive_LastError();
        EXPECT_NE(why.find("in use by process " + std::to_string(other.Pid()) + " ("), std::string::npos) << why;
        EXPECT_EQ(Drives().Volume('F'), nullptr);
      }
      EXPECT_EQ(VornelDrive_Mount("F:", second.c_str()), 1) << VornelDrive_LastError();
      VornelDrive_Unmount("F:");
    }
    EXPECT_EQ(HostFileBytes(image_->Path()), bytes_) << name;
  }

  std::string folder_;
  std::unique_ptr<FatImage> image_;
  std::string link_;
  std::string hardLink_;
  std::string bytes_;
};

TEST_F(FatMountLockTest, AnImageMountedInOneProcessIsRefusedInAnotherWhicheverPathReachesIt) {
  struct Case {
    const char* name;
    std::string first, second;
  };
  const Case cases[] = {
      {"the same path", image_->Path(), image_->Path()},
      {"a symbolic link after the image", image_->Path(), link_},
      {"the image after a symbolic link", link_, image_->Path()},
      {"a hard link", hardLink_, image_->Path()},
  };
  for (const Case& c : cases) ExpectOneAtATime(c.first, c.second, c.name);
}

TEST_F(FatMountLockTest, AProcessThatKeepsALockItDidNotTakeIsNamed) {
  OtherProcessMount other(image_->Path(), true);
  ASSERT_TRUE(other.Mounted()) << other.Error();
  ASSERT_GT(other.Keeper(), 0) << other.Error();
  EXPECT_EQ(VornelDrive_Mount("F:", image_->Path().c_str()), 0);
  const std::string why = VornelDrive_LastError();
  EXPECT_NE(why.find("in use by process " + std::to_string(other.Keeper()) + " (" + OwnProcessName() + ")"),
            std::string::npos)
      << why;
}

TEST_F(FatMountLockTest, ALinkToAnImageMountedHereIsNamedAsMountedHere) {
  ASSERT_EQ(VornelDrive_Mount("E:", image_->Path().c_str()), 1) << VornelDrive_LastError();
  for (const std::string& path : {link_, hardLink_}) {
    EXPECT_EQ(VornelDrive_Mount("F:", path.c_str()), 0) << path;
    EXPECT_NE(std::string(VornelDrive_LastError()).find("already mounted at E:"), std::string::npos)
        << path << ": " << VornelDrive_LastError();
  }
}

TEST_F(FatMountLockTest, ALoopDeviceAndTheImageBehindItAreOneVolume) {
  LoopDevice loop(image_->Path());
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device can be set up here (losetup -f failed)";
  struct Case {
    const char* name;
    std::string first, second;
  };
  const Case cases[] = {
      {"the loop device, then its image", loop.Path(), image_->Path()},
      {"the image, then a loop device over it", image_->Path(), loop.Path()},
      {"a link to the image, then the loop device", link_, loop.Path()},
      {"the loop device twice", loop.Path(), loop.Path()},
  };
  for (const Case& c : cases) ExpectOneAtATime(c.first, c.second, c.name);
  // In one process the device and its image are one volume too.
  ASSERT_EQ(VornelDrive_Mount("E:", loop.Path().c_str()), 1) << VornelDrive_LastError();
  EXPECT_EQ(VornelDrive_Mount("F:", image_->Path().c_str()), 0);
  EXPECT_NE(std::string(VornelDrive_LastError()).find("already mounted by this program"), std::string::npos)
      << VornelDrive_LastError();
}

TEST_F(FatMountLockTest, AnImageBehindALoopDeviceInUseIsRefused) {
  LoopDevice loop(image_->Path());
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device can be set up here (losetup -f failed)";
  // Held open exclusively, as the kernel holds a device it has mounted.
  const int held = ::open(loop.Path().c_str(), O_RDONLY | O_CLOEXEC | O_EXCL);
  ASSERT_GE(held, 0) << std::strerror(errno);
  EXPECT_EQ(VornelDrive_Mount("E:", link_.c_str()), 0);
  EXPECT_NE(std::string(VornelDrive_LastError()).find("is the image behind " + loop.Path() + ", which is in use"),
            std::string::npos)
      << VornelDrive_LastError();
  ::close(held);
  // An idle loop device over the image does not stand in the way.
  EXPECT_EQ(VornelDrive_Mount("E:", link_.c_str()), 1) << VornelDrive_LastError();
  EXPECT_EQ(HostFileBytes(image_->Path()), bytes_);
}

// Chroots and containers often have no sysfs, where the file behind a loop device is named; the
// loop cases above run again in a child that sees an empty /sys (its own mount namespace).
TEST(FatMountLockWithoutSysfs, TheLoopCasesHoldWhereSysfsIsNotMounted) {
  int status = 0;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/sys", "tmpfs", 0, nullptr) != 0)
      ::_exit(77);
    const char* filter =
        "--gtest_filter=FatMountLockTest.ALoopDeviceAndTheImageBehindItAreOneVolume:"
        "FatMountLockTest.AnImageBehindALoopDeviceInUseIsRefused";
    ::execl("/proc/self/exe", "platform_tests", filter, static_cast<char*>(nullptr));
    ::_exit(78);
  }
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the loop cases failed without sysfs (their output is above)";
}

TEST_F(FatMountLockTest, AVolumeIsNeverKeptOnTheStandardDescriptors) {
  // In a child, so that this test program's own output stays open: with 0, 1 and 2 closed, the
  // next descriptors the system hands out are exactly those.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    ::close(0);
    ::close(1);
    ::close(2);
    std::ostringstream text;
    if (VornelDrive_Mount("E:", image_->Path().c_str()) != 1) {
      text << "refused " << VornelDrive_LastError();
    } else {
      auto volume = std::dynamic_pointer_cast<fat::FatVolume>(Drives().Volume('E'));
      text << "fd " << (volume ? volume->Device().Descriptor() : -1);
      // What a program whose output is closed prints must not reach the image.
      std::printf("Volumes: E: written through descriptor 1\n");
      std::fflush(stdout);
      (void)!::write(1, "Volumes: E:", 11);
      (void)!::write(2, "progress 50%", 12);
      VornelDrive_Unmount("E:");
    }
    const std::string out = text.str();
    (void)!::write(report[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(report[1]);
  const std::string outcome = ReadAll(report[0]);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  int fd = -1;
  ASSERT_EQ(std::sscanf(outcome.c_str(), "fd %d", &fd), 1) << outcome;
  EXPECT_GE(fd, 3);
  EXPECT_EQ(HostFileBytes(image_->Path()), bytes_);
}

}  // namespace
}  // namespace vornel::testing
