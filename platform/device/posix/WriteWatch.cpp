#include "platform/device/posix/WriteWatch.h"

#include <sys/vfs.h>

namespace vornel::device {

namespace {
// File systems that set a file's times from this machine's clock as the write happens. A network
// file system takes them from its server's clock, which may lag this one.
bool LocalTimes(int fd) {
  struct statfs system {};
  if (::fstatfs(fd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
}  // namespace

std::optional<WriteWatch::Mark> WriteWatch::Before(int fd) {
  timespec now{};
  struct stat status {};
  // The clock first: a write between the two shows in the times taken, never after them.
  if (fd < 0 || ::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || ::fstat(fd, &status) != 0 ||
      !S_ISREG(status.st_mode) || !LocalTimes(fd))
    return std::nullopt;
  return Mark{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim, now};
}

bool WriteWatch::UnwrittenSince(int fd) const {
  if (!last_) return false;
  const std::optional<Mark> now = Before(fd);
  return now && now->device == last_->device && now->inode == last_->inode && now->size == last_->size &&
         Same(now->modified, last_->modified) && Same(now->changed, last_->changed) &&
         Earlier(last_->changed, last_->began);
}

}  // namespace vornel::device
