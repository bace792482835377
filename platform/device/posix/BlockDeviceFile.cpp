// BlockDevice's file access on Linux: open, lock, read, write, copy inside the kernel, fdatasync.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device/BlockDevice.h"
#include "platform/device/posix/HostFileLock.h"
#include "platform/device/posix/HostWriters.h"

namespace vornel::device {

bool BlockDevice::HostIdentityOf(const std::string& path, std::uint64_t* device, std::uint64_t* inode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const bool block = S_ISBLK(st.st_mode);
  *device = block ? st.st_rdev : st.st_dev;
  *inode = block ? 0 : st.st_ino;
  return true;
}

std::unique_ptr<BlockDevice> BlockDevice::OpenPath(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (why) *why = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const bool block = S_ISBLK(st.st_mode);
  if (!block && !S_ISREG(st.st_mode)) {
    if (why) *why = path + " is neither an image file nor a block device";
    return nullptr;
  }
  // O_EXCL on a block device is refused while the kernel has it mounted.
  const int exclusive = block ? O_EXCL : 0;
  std::string readOnly;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | exclusive);
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    // Still worth analysing: the volume is then opened for reading and every move is refused.
    readOnly = path + " cannot be opened for writing (" + std::strerror(errno) + "), only read-only";
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | exclusive);
  }
  if (fd < 0) {
    if (why) {
      if (block && errno == EBUSY) {
        // Held open exclusively: by another mount of this library (which also locks it), or by
        // the system.
        *why = LockHolder(st.st_dev, st.st_ino).empty() ? path + " is in use (mounted by the system?): unmount it first"
                                                        : InUseReason(path, st.st_dev, st.st_ino);
      } else {
        *why = "cannot open " + path + ": " + std::strerror(errno);
      }
    }
    return nullptr;
  }
  fd = KeepAboveStandardStreams(fd);
  if (fd < 0) {
    if (why) *why = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->fd_ = fd;
  device->readOnly_ = std::move(readOnly);
  device->path_ = path;
  if (!LockExclusive(fd, path, why)) return nullptr;
  // The identity of what was opened, not of what the path names now.
  if (::fstat(fd, &st) != 0) {
    if (why) *why = "cannot read the size of " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  device->isBlockDevice_ = block;
  device->hostDevice_ = block ? st.st_rdev : st.st_dev;
  device->hostInode_ = block ? 0 : st.st_ino;
  if (block) {
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
      if (why) *why = "cannot read the size of " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    device->size_ = bytes;
    // The kernel lets a read-only device (a read-only loop device, a write-protected card) be
    // opened for writing and fails each write instead.
    int readOnlyDevice = 0;
    if (device->readOnly_.empty() && ::ioctl(fd, BLKROGET, &readOnlyDevice) == 0 && readOnlyDevice != 0) {
      device->readOnly_ = path + " is a read-only device";
    }
    if (!device->LockLoopBackingFile(path, st.st_rdev, why)) return nullptr;
  } else {
    device->size_ = static_cast<std::uint64_t>(st.st_size);
  }
  // Mounting reads the volume: the first use, which the caller ends. Another program writing the
  // file (an NTFS tool's lock, a file system mounted from it) refuses the mount.
  device->BeginUse();
  if (!device->OtherWriter().empty()) {
    if (why) *why = device->OtherWriter();
    return nullptr;
  }
  return device;
}

bool BlockDevice::FileRecordLock(RecordLock lock, std::string* why) {
  const short type = lock == RecordLock::kWrite ? F_WRLCK : lock == RecordLock::kRead ? F_RDLCK : F_UNLCK;
  std::string holder;
  if (SetRecordLock(static_cast<int>(fd_), type, &holder)) return true;
  if (why) {
    *why = errno == EAGAIN ? path_ + " is in use by " + (holder.empty() ? std::string("another program") : holder) +
                                 ": a volume is changed by one program at a time; wait for it to finish"
                           : "cannot lock " + path_ + ": " + std::strerror(errno);
  }
  return false;
}

std::string BlockDevice::FileMountedElsewhere() const {
  return MountedElsewhere(path_, static_cast<dev_t>(hostDevice_), static_cast<ino_t>(hostInode_), isBlockDevice_);
}

bool BlockDevice::LockLoopBackingFile(const std::string& path, std::uint64_t rdev, std::string* why) {
  const std::string backing = LoopBackingFile(static_cast<int>(fd_), static_cast<dev_t>(rdev));
  if (backing.empty()) return true;
  const int fd = KeepAboveStandardStreams(::open(backing.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd < 0) {
    if (why) *why = "cannot lock " + backing + ", the image behind " + path + ": " + std::strerror(errno);
    return false;
  }
  backingLockFd_ = fd;
  std::string busy;
  if (LockExclusive(fd, backing, &busy)) return true;
  if (why) *why = path + " is a loop device over " + backing + ", and " + busy;
  return false;
}

BlockDevice::~BlockDevice() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
  if (backingLockFd_ >= 0) ::close(static_cast<int>(backingLockFd_));
}

bool BlockDevice::FileRead(std::uint64_t offset, std::uint8_t* out, std::uint64_t bytes) const {
  const int fd = static_cast<int>(fd_);
  while (bytes > 0) {
    const ssize_t got = ::pread(fd, out, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    bytes -= static_cast<std::uint64_t>(got);
  }
  return true;
}

bool BlockDevice::FileWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes) {
  const int fd = static_cast<int>(fd_);
  while (bytes > 0) {
    const ssize_t put = ::pwrite(fd, buffer, bytes, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Failed(put < 0 ? errno : ENOSPC);
    buffer += put;
    offset += static_cast<std::uint64_t>(put);
    bytes -= static_cast<std::uint64_t>(put);
  }
  return true;
}

bool BlockDevice::FileCopy(std::uint64_t* from, std::uint64_t* to, std::uint64_t* bytes) {
  const int fd = static_cast<int>(fd_);
  while (*bytes > 0) {
    auto in = static_cast<off_t>(*from);
    auto out = static_cast<off_t>(*to);
    const ssize_t copied = ::copy_file_range(fd, &in, fd, &out, *bytes, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP)) {
      kernelCopy_ = false;  // not for this file (a block device, an old kernel): copy through memory
      return true;
    }
    if (copied <= 0) return Failed(copied < 0 ? errno : ENOSPC);
    *from += static_cast<std::uint64_t>(copied);
    *to += static_cast<std::uint64_t>(copied);
    *bytes -= static_cast<std::uint64_t>(copied);
  }
  return true;
}

bool BlockDevice::FileSync() { return ::fdatasync(static_cast<int>(fd_)) == 0 || Failed(errno); }

}  // namespace vornel::device
