#include "platform/fatimage/BlockDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vornel::fat {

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
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (block ? O_EXCL : 0));
  if (fd < 0) {
    if (why) {
      *why = block && errno == EBUSY ? path + " is in use (mounted by the system?): unmount it first"
                                      : "cannot open " + path + " for reading and writing: " + std::strerror(errno);
    }
    return nullptr;
  }
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->fd_ = fd;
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
  } else {
    device->size_ = static_cast<std::uint64_t>(st.st_size);
  }
  return device;
}

std::unique_ptr<BlockDevice> BlockDevice::OverMemory(std::vector<std::uint8_t>* bytes) {
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->memory_ = bytes;
  device->size_ = bytes->size();
  return device;
}

BlockDevice::~BlockDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool BlockDevice::Read(std::uint64_t offset, void* buffer, std::uint64_t bytes) const {
  if (offset > size_ || bytes > size_ - offset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (memory_) {
    std::memcpy(out, memory_->data() + offset, bytes);
    return true;
  }
  while (bytes > 0) {
    const ssize_t got = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    bytes -= static_cast<std::uint64_t>(got);
  }
  return true;
}

bool BlockDevice::RawWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes) {
  if (memory_) {
    std::memcpy(memory_->data() + offset, buffer, bytes);
    return true;
  }
  while (bytes > 0) {
    const ssize_t put = ::pwrite(fd_, buffer, bytes, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    buffer += put;
    offset += static_cast<std::uint64_t>(put);
    bytes -= static_cast<std::uint64_t>(put);
  }
  return true;
}

bool BlockDevice::Write(std::uint64_t offset, const void* buffer, std::uint64_t bytes) {
  if (offset > size_ || bytes > size_ - offset) return false;
  if (offset % sectorSize_ != 0 || bytes % sectorSize_ != 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const std::uint64_t sectors = bytes / sectorSize_;
  const std::uint64_t first = sectorWrites_ + 1;  // number of this call's first sector write
  sectorWrites_ += sectors;
  // Sectors numbered first .. first + sectors - 1; find how many of them reach the disk.
  std::uint64_t reaching = sectors;
  bool fails = false;
  if (faults_.failAt != WriteFaults::kNever && faults_.failAt >= first && faults_.failAt < first + sectors) {
    reaching = faults_.failAt - first;
    fails = true;
  }
  if (faults_.stopAfter != WriteFaults::kNever) {
    const std::uint64_t allowed = faults_.stopAfter >= first ? faults_.stopAfter - first + 1 : 0;
    reaching = std::min(reaching, allowed);
  }
  if (reaching > 0 && !RawWrite(offset, in, reaching * sectorSize_)) return false;
  return !fails;
}

bool BlockDevice::Barrier() {
  if (!barriersEnabled_) return true;
  ++barriers_;
  if (memory_) return true;
  return ::fdatasync(fd_) == 0;
}

bool BlockDevice::Sync() { return memory_ != nullptr || ::fdatasync(fd_) == 0; }

}  // namespace vornel::fat
