/*
 * Gives the volume code one byte-addressed device over an image file, a block device or
 * caller-owned memory. OpenPath opens the path read-write, falling back to read-only, calls
 * LockExclusive, records the host identity and size, and refuses an image whose loop device is
 * busy; OverMemory wraps bytes without a descriptor. Read checks bounds and loops over partial
 * reads. Write and Copy also need sector alignment, then pass each call's sector count through
 * CountSectorWrites, whose injected faults let only a prefix of sectors reach RawWrite or RawCopy.
 * Write failures keep their errno through Failed, and Barrier and Sync flush with fdatasync.
 */
#include "platform/fatimage/BlockDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fatimage/HostFileLock.h"

namespace vornel::fat {
namespace {
constexpr std::uint64_t kCopyBlock = 1u << 20;  // copies through memory go a MiB at a time
}  // namespace

// A block device is identified by its own device number with inode 0, so every path naming that
// device compares equal; an image file by its file system's device and its inode. The outputs are
// left untouched when stat fails.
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
  // Stays empty unless the open below falls back to read-only, whose reason it then holds.
  std::string readOnly;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | exclusive);
  // Only permission errors fall back to reading; any other error, EBUSY from O_EXCL included, goes
  // to the failure report below.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    // Still worth analysing: the volume is then opened for reading and every move is refused.
    readOnly = path + " cannot be opened for writing (" + std::strerror(errno) + "), only read-only";
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | exclusive);
  }
  if (fd < 0) {
    if (why) {
      // An empty LockHolder answer means no lock this code recognises holds the path, so the
      // system is named as the likely holder.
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
  // Its result replaces fd and is checked again, since it can fail.
  fd = KeepAboveStandardStreams(fd);
  if (fd < 0) {
    if (why) *why = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->fd_ = fd;
  device->readOnly_ = std::move(readOnly);
  // From here on, returning nullptr destroys device, whose destructor closes fd and any
  // backing-file descriptor.
  if (!LockExclusive(fd, path, why)) return nullptr;
  // The identity of what was opened, not of what the path names now.
  if (::fstat(fd, &st) != 0) {
    if (why) *why = "cannot read the size of " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  device->isBlockDevice_ = block;
  // The same identity rule as HostIdentityOf, taken from fstat of the open descriptor.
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
    // Asked only when the open succeeded read-write, so a reason from the fallback is kept.
    if (device->readOnly_.empty() && ::ioctl(fd, BLKROGET, &readOnlyDevice) == 0 && readOnlyDevice != 0) {
      device->readOnly_ = path + " is a read-only device";
    }
    if (!device->LockLoopBackingFile(path, st.st_rdev, why)) return nullptr;
  } else {
    device->size_ = static_cast<std::uint64_t>(st.st_size);
    // An image file is refused while a loop device over it is busy, as the message tells the user.
    const std::string loop = BusyLoopDeviceOver(st.st_dev, st.st_ino);
    if (!loop.empty()) {
      if (why)
        *why = path + " is the image behind " + loop + ", which is in use (mounted by the system?): unmount it first";
      return nullptr;
    }
  }
  return device;
}

// For a loop device, also locks the image file behind it; any other device yields an empty backing
// name and passes at once. backingLockFd_ keeps the descriptor even when locking fails, and the
// destructor closes it.
bool BlockDevice::LockLoopBackingFile(const std::string& path, std::uint64_t rdev, std::string* why) {
  const std::string backing = LoopBackingFile(fd_, static_cast<dev_t>(rdev));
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

// size_ is taken from the vector now and bounds every Read, Write and Copy, so the vector must not
// shrink while the device lives.
std::unique_ptr<BlockDevice> BlockDevice::OverMemory(std::vector<std::uint8_t>* bytes) {
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->memory_ = bytes;
  device->size_ = bytes->size();
  return device;
}

BlockDevice::~BlockDevice() {
  if (fd_ >= 0) ::close(fd_);
  if (backingLockFd_ >= 0) ::close(backingLockFd_);
}

bool BlockDevice::Read(std::uint64_t offset, void* buffer, std::uint64_t bytes) const {
  // Written so offset + bytes is never formed and cannot overflow: with size 4096, offset 4000 and
  // bytes 200, the call fails because 200 > 96.
  if (offset > size_ || bytes > size_ - offset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (memory_) {
    std::memcpy(out, memory_->data() + offset, bytes);
    return true;
  }
  while (bytes > 0) {
    // pread may return fewer bytes than asked, so the loop advances; a return of 0 means end of
    // file and fails rather than looping forever.
    const ssize_t got = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    bytes -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// No bounds or alignment checks here: Write and Copy make them before calling.
bool BlockDevice::RawWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes) {
  if (memory_) {
    std::memcpy(memory_->data() + offset, buffer, bytes);
    return true;
  }
  while (bytes > 0) {
    const ssize_t put = ::pwrite(fd_, buffer, bytes, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    // A write that stores nothing records ENOSPC, so lastWriteError_ still holds a cause.
    if (put <= 0) return Failed(put < 0 ? errno : ENOSPC);
    buffer += put;
    offset += static_cast<std::uint64_t>(put);
    bytes -= static_cast<std::uint64_t>(put);
  }
  return true;
}

// The counter advances by the whole count even when fewer sectors reach the disk. With
// sectorWrites_ at 10 and 4 sectors, this call covers writes 11..14: failAt 13 gives reaching 2
// and fails, stopAfter 12 allows 2, and stopAfter 9 allows 0.
std::uint64_t BlockDevice::CountSectorWrites(std::uint64_t sectors, bool* fails) {
  const std::uint64_t first = sectorWrites_ + 1;  // number of this call's first sector write
  sectorWrites_ += sectors;
  // Sectors numbered first .. first + sectors - 1; find how many of them reach the disk.
  std::uint64_t reaching = sectors;
  *fails = false;
  if (faults_.failAt != WriteFaults::kNever && faults_.failAt >= first && faults_.failAt < first + sectors) {
    reaching = faults_.failAt - first;
    *fails = true;
  }
  if (faults_.stopAfter != WriteFaults::kNever) {
    const std::uint64_t allowed = faults_.stopAfter >= first ? faults_.stopAfter - first + 1 : 0;
    reaching = std::min(reaching, allowed);
  }
  return reaching;
}

bool BlockDevice::Write(std::uint64_t offset, const void* buffer, std::uint64_t bytes) {
  if (offset > size_ || bytes > size_ - offset) return false;
  if (offset % sectorSize_ != 0 || bytes % sectorSize_ != 0) return false;
  bool fails = false;
  const std::uint64_t reaching = CountSectorWrites(bytes / sectorSize_, &fails);
  if (reaching > 0 && !RawWrite(offset, static_cast<const std::uint8_t*>(buffer), reaching * sectorSize_)) return false;
  // When an injected fault cuts the write short, the prefix stays written and the call still fails
  // with EIO, like a write torn at that sector.
  return !fails || Failed(EIO);
}

bool BlockDevice::RawCopy(std::uint64_t from, std::uint64_t to, std::uint64_t bytes,
                          std::vector<std::uint8_t>* scratch) {
  if (memory_) {
    std::memmove(memory_->data() + to, memory_->data() + from, bytes);
    return true;
  }
  while (kernelCopy_ && bytes > 0) {
    auto in = static_cast<off_t>(from);
    auto out = static_cast<off_t>(to);
    const ssize_t copied = ::copy_file_range(fd_, &in, fd_, &out, bytes, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // Once false, kernelCopy_ stays false for this device, so later copies go straight through
      // memory.
      kernelCopy_ = false;  // not for this file (a block device, an old kernel): copy through memory
      break;
    }
    if (copied <= 0) return Failed(copied < 0 ? errno : ENOSPC);
    from += static_cast<std::uint64_t>(copied);
    to += static_cast<std::uint64_t>(copied);
    bytes -= static_cast<std::uint64_t>(copied);
  }
  while (bytes > 0) {
    const std::uint64_t block = std::min(bytes, kCopyBlock);
    if (scratch->size() < block) scratch->resize(block);
    // The chunk is read and written in turn; the ranges never overlap, as Copy checks.
    if (!Read(from, scratch->data(), block) || !RawWrite(to, scratch->data(), block)) return false;
    from += block;
    to += block;
    bytes -= block;
  }
  return true;
}

bool BlockDevice::Copy(std::uint64_t from, std::uint64_t to, std::uint64_t bytes, std::vector<std::uint8_t>* scratch) {
  if (from > size_ || bytes > size_ - from || to > size_ || bytes > size_ - to) return false;
  if (to % sectorSize_ != 0 || bytes % sectorSize_ != 0) return false;
  // Half-open ranges [from, from+bytes) and [to, to+bytes) intersect exactly when each starts
  // before the other ends; from 0 to 4096 with 8192 bytes is refused. Only to must be aligned,
  // since only it is written.
  if (from < to + bytes && to < from + bytes) return false;  // overlapping ranges
  bool fails = false;
  const std::uint64_t reaching = CountSectorWrites(bytes / sectorSize_, &fails);
  if (reaching > 0 && !RawCopy(from, to, reaching * sectorSize_, scratch)) return false;
  return !fails || Failed(EIO);
}

bool BlockDevice::Barrier() {
  // With barriers disabled nothing is counted or flushed; over memory a barrier is counted but
  // needs no flush.
  if (!barriersEnabled_) return true;
  ++barriers_;
  if (memory_) return true;
  return ::fdatasync(fd_) == 0 || Failed(errno);
}

// Unlike Barrier, flushes even when barriers are disabled.
bool BlockDevice::Sync() { return memory_ != nullptr || ::fdatasync(fd_) == 0 || Failed(errno); }

// Always returns false, so a caller can fail and record the cause in one expression.
bool BlockDevice::Failed(int error) {
  lastWriteError_ = error;
  return false;
}

}  // namespace vornel::fat
