// Another writer of the same image: libntfs-3g's tools, which lock it with fcntl record locks, and
// file systems mounted from it, which hold no lock once they run. While this program uses a volume
// (from the open of the volume itself to its close) the tools cannot write it nor ntfs-3g mount it;
// between uses they can. While a tool holds its lock, or a file system mounted from the image
// exists, this program refuses to mount the image or, when the other writer came meanwhile, to
// write it, naming who has it; nothing is written then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/ImageVolume.h"
#include "platform/fatimage/FatVolume.h"
#include "platform/ntfs/NtfsVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

// A classic fcntl lock on the whole image, as ntfscp (F_WRLCK) or ntfsinfo (F_RDLCK) takes it,
// held by a child process from the constructor to the destructor. Pipes order the two processes.
class ToolLock {
 public:
  ToolLock(const std::string& path, short type) {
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
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
      (void)!::write(report[1], &held, 1);
      char byte = 0;
      while (::read(hold[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char held = 0;
    held_ = ::read(report[0], &held, 1) == 1 && held == '1';
    ::close(report[0]);
  }
  ~ToolLock() {
    if (hold_ >= 0) ::close(hold_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }
  ToolLock(const ToolLock&) = delete;
  ToolLock& operator=(const ToolLock&) = delete;
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool held_ = false;
};

// A file system mounted from the image for as long as the object lives: ntfs-3g itself, or a
// tmpfs whose source names the image (the kernel shows any source given), which stands for any
// file system whose mount table line names the image. Mounted() is false where mounting is not
// allowed (not root, no FUSE).
class MountFromImage {
 public:
  MountFromImage(const std::string& image, const std::string& folder, bool ntfs3g) : folder_(folder) {
    if (ntfs3g)
      mounted_ = RunCommand("ntfs-3g " + ShellQuote(image) + " " + ShellQuote(folder) + " 2>&1") == 0;
    else
      mounted_ = ::mount(image.c_str(), folder.c_str(), "tmpfs", 0, nullptr) == 0;
  }
  ~MountFromImage() {
    if (mounted_) ::umount2(folder_.c_str(), 0);
  }
  MountFromImage(const MountFromImage&) = delete;
  MountFromImage& operator=(const MountFromImage&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos ? "" : "\"" + part + "\" is not in: " + text;
}

// One image of each backend with a file to move and a way to find free clusters.
struct Backend {
  const char* name;
  std::string image;
  std::string file;  // "X:\..." once mounted at X:
  std::uint64_t clusters;
  std::function<bool(std::uint64_t)> inUse;  // of the volume mounted at E:
};

class HostWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireFatTools();
    RequireNtfsTools();
    Drives().UnmountAll();
    folder_ = MakeTempFolder("host-writers");
    fat_ = std::make_unique<FatImage>(folder_, "fat.img", kFat16);
    fat_->AddFile("data.bin", BlockContent("fat", 16 * 1024));
    ntfs_ = std::make_unique<NtfsImage>(folder_, "ntfs.img", 8);
    ntfs_->AddFile("data.bin", BlockContent("ntfs", 16 * 1024));
    mountPoint_ = folder_ + "/mnt";
    std::filesystem::create_directories(mountPoint_);
  }
  void TearDown() override { Drives().UnmountAll(); }

  std::vector<Backend> Backends() {
    return {
        {"FAT", fat_->Path(), "E:\\data.bin", 4,
         [](std::uint64_t c) {
           auto volume = std::dynamic_pointer_cast<fat::FatVolume>(Drives().Volume('E'));
           return volume->Table().Get(static_cast<std::uint32_t>(c + 2)) != 0;
         }},
        {"NTFS", ntfs_->Path(), "E:\\data.bin", 4,
         [](std::uint64_t c) {
           auto volume = std::dynamic_pointer_cast<ntfs::NtfsVolume>(Drives().Volume('E'));
           return volume->ClusterInUse(c);
         }},
    };
  }

  // Asks, through the volume handle `volume`, to move the backend's file whole to the last free
  // clusters of the volume; the error, 0 when moved.
  static std::uint32_t MoveWhole(const Backend& backend, Handle volume) {
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    if (!Extents(backend.file, &extents) || extents.empty()) return 0xFFFFFFFF;
    std::int64_t target = -1;
    for (std::int64_t c = 1000; c >= 100 && target < 0; --c) {
      bool free = true;
      for (std::uint64_t i = 0; i < backend.clusters && free; ++i)
        free = !backend.inUse(static_cast<std::uint64_t>(c) + i);
      if (free) target = c;
    }
    const Handle file = Drives().CreateFile(backend.file, kGenericRead, kFileShareRead, kOpenExisting, 0);
    MoveFileData request{file, 0, target, static_cast<std::uint32_t>(backend.clusters), 0};
    const bool moved = Drives().DeviceIoControl(volume, kFsctlMoveFile, &request, sizeof request, nullptr, 0, nullptr);
    const std::uint32_t error = moved ? 0 : Drives().LastError();
    Drives().CloseHandle(file);
    return error;
  }

  static Handle OpenVolume() {
    return Drives().CreateFile("\\\\.\\E:", kGenericRead | kGenericWrite, 3, kOpenExisting, 0);
  }

  static std::string FirstFailure() {
    std::string reason;
    Drives().Volume('E')->FirstMoveFailure(&reason);
    return reason;
  }

  std::string folder_, mountPoint_;
  std::unique_ptr<FatImage> fat_;
  std::unique_ptr<NtfsImage> ntfs_;
};

TEST_F(HostWritersTest, NtfsToolsCannotWriteAVolumeInUseAndCanBetweenUses) {
  const std::string image = ntfs_->Path();
  std::ofstream(folder_ + "/small.txt") << "copied by ntfscp";
  const std::string copy = "ntfscp " + ShellQuote(image) + " " + ShellQuote(folder_ + "/small.txt") + " ";
  const std::string read = "ntfsinfo -m " + ShellQuote(image) + " 2>&1";
  std::string why;
  ASSERT_TRUE(Drives().Mount("E:", OpenImageVolume(image, &why), &why)) << why;
  EXPECT_EQ(RunCommand(copy + "between-uses.bin 2>&1"), 0) << "a volume only kept mounted leaves the image to others";

  const Handle volume = OpenVolume();
  ASSERT_NE(volume, kInvalidHandle);
  std::string output;
  EXPECT_NE(RunCommand(copy + "in-use.bin 2>&1", &output), 0);
  EXPECT_EQ(Contains(output, "Failed to write lock"), "");
  EXPECT_EQ(RunCommand(read, &output), 0) << "an analysis lets readers read: " << output;
  {
    MountFromImage fuse(image, mountPoint_, true);
    EXPECT_FALSE(fuse.Mounted()) << "ntfs-3g mounted an image in use";
  }
  // Another descriptor of the image opened and closed in this process drops no lock of the volume's.
  ::close(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_NE(RunCommand(copy + "in-use.bin 2>&1", &output), 0) << output;

  // The first write of the use takes the write lock: now readers are kept out too.
  const Backend ntfs = Backends()[1];
  ASSERT_EQ(MoveWhole(ntfs, volume), 0u) << FirstFailure();
  EXPECT_NE(RunCommand(read, &output), 0);
  EXPECT_EQ(Contains(output, "Failed to read lock"), "");

  Drives().CloseHandle(volume);
  EXPECT_EQ(RunCommand(read, &output), 0) << output;
  EXPECT_EQ(RunCommand(copy + "after-use.bin 2>&1", &output), 0) << output;
  Drives().UnmountAll();
  EXPECT_EQ(ntfs_->ReadFile("data.bin"), BlockContent("ntfs", 16 * 1024));
  EXPECT_EQ(ntfs_->OwnershipProblems({"data.bin", "between-uses.bin", "after-use.bin"}), "");
}

TEST_F(HostWritersTest, ALockOfAToolRefusesTheMountOrTheWritesNamingItsProcess) {
  for (const Backend& backend : Backends()) {
    SCOPED_TRACE(backend.name);
    const std::string bytes = HostFileBytes(backend.image);
    {
      ToolLock writer(backend.image, F_WRLCK);
      ASSERT_TRUE(writer.Held());
      EXPECT_EQ(VornelDrive_Mount("E:", backend.image.c_str()), 0);
      EXPECT_EQ(Contains(VornelDrive_LastError(), "in use by process " + std::to_string(writer.Pid()) + " ("), "");
      EXPECT_EQ(Contains(VornelDrive_LastError(), "which holds a write lock"), "");
    }
    {
      // A reader lets the volume be mounted and analysed, but not written.
      ToolLock reader(backend.image, F_RDLCK);
      ASSERT_TRUE(reader.Held());
      ASSERT_EQ(VornelDrive_Mount("E:", backend.image.c_str()), 1) << VornelDrive_LastError();
      const Handle volume = OpenVolume();
      ASSERT_NE(volume, kInvalidHandle);
      EXPECT_EQ(MoveWhole(backend, volume), kErrorSharingViolation);
      EXPECT_EQ(Contains(FirstFailure(), "in use by process " + std::to_string(reader.Pid()) + " ("), "");
      Drives().CloseHandle(volume);
      EXPECT_EQ(HostFileBytes(backend.image), bytes);
    }
    // Once the tool is gone, the volume is written.
    const Handle volume = OpenVolume();
    EXPECT_EQ(Drives().Volume('E')->WriteRefusal(), "");
    EXPECT_EQ(MoveWhole(backend, volume), 0u) << FirstFailure();
    Drives().CloseHandle(volume);
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  }
  EXPECT_EQ(fat_->Fsck(false), 0);
  EXPECT_EQ(fat_->ReadFile("data.bin"), BlockContent("fat", 16 * 1024));
  EXPECT_EQ(ntfs_->ReadFile("data.bin"), BlockContent("ntfs", 16 * 1024));
}

TEST_F(HostWritersTest, AFileSystemMountedFromTheImageIsRefusedAtMountAndBeforeEachBatch) {
  for (const Backend& backend : Backends()) {
    SCOPED_TRACE(backend.name);
    const std::string bytes = HostFileBytes(backend.image);
    {
      MountFromImage other(backend.image, mountPoint_, false);
      if (!other.Mounted()) GTEST_SKIP() << "mounting is not allowed here: " << std::strerror(errno);
      EXPECT_EQ(VornelDrive_Mount("E:", backend.image.c_str()), 0);
      EXPECT_EQ(Contains(VornelDrive_LastError(), "is mounted at " + mountPoint_ + " (tmpfs)"), "");
    }
    ASSERT_EQ(VornelDrive_Mount("E:", backend.image.c_str()), 1) << VornelDrive_LastError();
    {
      // Mounted while the volume is open: its batch is not written.
      const Handle volume = OpenVolume();
      MountFromImage other(backend.image, mountPoint_, false);
      ASSERT_TRUE(other.Mounted());
      MoveWhole(backend, volume);
      Drives().CloseHandle(volume);
      EXPECT_EQ(Contains(FirstFailure(), "is mounted at " + mountPoint_), "");
      EXPECT_EQ(HostFileBytes(backend.image), bytes);
      // The programs ask before a pass: the reason stands until the next use.
      EXPECT_EQ(Contains(Drives().Volume('E')->WriteRefusal(), "is mounted at " + mountPoint_), "");
    }
    const Handle volume = OpenVolume();
    EXPECT_EQ(Drives().Volume('E')->WriteRefusal(), "");
    Drives().CloseHandle(volume);
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
  }
}

TEST_F(HostWritersTest, AnImageThatNtfs3gHasMountedIsRefused) {
  MountFromImage fuse(ntfs_->Path(), mountPoint_, true);
  if (!fuse.Mounted()) GTEST_SKIP() << "ntfs-3g cannot mount here (not root, or no /dev/fuse)";
  EXPECT_EQ(VornelDrive_Mount("E:", ntfs_->Path().c_str()), 0);
  EXPECT_EQ(Contains(VornelDrive_LastError(), "is mounted at " + mountPoint_ + " (fuse"), "");
}

}  // namespace
}  // namespace vornel::testing
