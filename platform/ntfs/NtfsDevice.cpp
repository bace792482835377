#include "platform/ntfs/NtfsDevice.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

namespace {

NtfsDevice* Self(struct ntfs_device* device) { return static_cast<NtfsDevice*>(device->d_private); }

int Open(struct ntfs_device* device, int flags) {
  if (NDevOpen(device)) {
    errno = EBUSY;
    return -1;
  }
  // The block device is open already; a read-only one stays read-only whatever is asked.
  if ((flags & O_ACCMODE) == O_RDONLY || !Self(device)->Block().ReadOnlyReason().empty()) NDevSetReadOnly(device);
  NDevSetOpen(device);
  return 0;
}

int Close(struct ntfs_device* device) {
  NDevClearOpen(device);
  return 0;
}

s64 Seek(struct ntfs_device* device, s64 offset, int whence) { return Self(device)->Seek(offset, whence); }
s64 Read(struct ntfs_device* device, void* buffer, s64 count) { return Self(device)->ReadHere(buffer, count); }
s64 Write(struct ntfs_device* device, const void* buffer, s64 count) { return Self(device)->WriteHere(buffer, count); }
s64 PRead(struct ntfs_device* device, void* buffer, s64 count, s64 offset) {
  return Self(device)->ReadAt(buffer, count, offset);
}
s64 PWrite(struct ntfs_device* device, const void* buffer, s64 count, s64 offset) {
  return Self(device)->WriteAt(buffer, count, offset);
}
int Sync(struct ntfs_device* device) { return Self(device)->SyncNow(); }

int Stat(struct ntfs_device* device, struct stat* out) {
  std::memset(out, 0, sizeof(*out));
  // A regular file to the library: it then asks no block-device questions of ioctl.
  out->st_mode = S_IFREG | 0600;
  out->st_size = static_cast<off_t>(Self(device)->Size());
  return 0;
}

int Ioctl(struct ntfs_device*, unsigned long, void*) {
  errno = EOPNOTSUPP;
  return -1;
}

// The library takes a non-const table but never changes it.
const struct ntfs_device_operations kOperations = {
    Open, Close, Seek, Read, Write, PRead, PWrite, Sync, Stat, Ioctl,
};

}  // namespace

NtfsDevice::NtfsDevice(device::BlockDevice& device, const std::string& name) : block_(device), name_(name) {
  writeUnit_ = device.Size() % kAtomicWriteBytes == 0 ? kAtomicWriteBytes : 512;
  block_.SetSectorSize(writeUnit_);
}

NtfsDevice::~NtfsDevice() {
  if (device_ == nullptr) return;
  NDevClearOpen(device_);
  ntfs_device_free(device_);
}

struct ntfs_device* NtfsDevice::Library() {
  if (device_ == nullptr)
    device_ = ntfs_device_alloc(name_.c_str(), 0, const_cast<struct ntfs_device_operations*>(&kOperations), this);
  return device_;
}

// libntfs-3g's mount leaks $AttrDef's inode and attribute when it cannot read that file (a
// damaged MFT record 4), once for every refused mount. Reading it first through the library's
// start-up alone (boot sector and $MFT), with everything closed again, refuses such a volume
// without the leak.
bool NtfsDevice::AttributeDefinitionsReadable() {
  struct ntfs_device* device = Library();
  if (device == nullptr) return false;
  ntfs_volume* volume = ntfs_volume_startup(device, NTFS_MNT_RDONLY);
  if (volume == nullptr) return false;  // the mount would stop at the same place
  device_ = nullptr;                    // the start-up took it; its release frees it
  bool readable = false;
  if (ntfs_inode* inode = ntfs_inode_open(volume, FILE_AttrDef)) {
    if (ntfs_attr* data = ntfs_attr_open(inode, AT_DATA, AT_UNNAMED, 0)) {
      // The mount refuses more than 24 bits of it.
      if (data->data_size >= 0 && data->data_size <= 0xFFFFFF) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data->data_size));
        readable = ntfs_attr_pread(data, 0, data->data_size, bytes.data()) == data->data_size;
      }
      ntfs_attr_close(data);
    }
    ntfs_inode_close(inode);
  }
  ntfs_umount(volume, TRUE);
  if (!readable) errno = EIO;
  return readable;
}

ntfs_volume* NtfsDevice::Mount(unsigned long flags) {
  if (!AttributeDefinitionsReadable()) return nullptr;
  struct ntfs_device* device = Library();
  if (device == nullptr) return nullptr;
  // A failed mount closes the device but leaves it to its owner; a mount takes it.
  ntfs_volume* volume = ntfs_device_mount(device, static_cast<ntfs_mount_flags>(flags));
  if (volume != nullptr) device_ = nullptr;
  return volume;
}

bool NtfsDevice::Unmount(ntfs_volume* volume) { return volume == nullptr || ntfs_umount(volume, FALSE) == 0; }

std::int64_t NtfsDevice::Seek(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR)
    base = position_;
  else if (whence == SEEK_END)
    base = static_cast<std::int64_t>(block_.Size());
  else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (offset < -base) {
    errno = EINVAL;
    return -1;
  }
  position_ = base + offset;
  return position_;
}

std::int64_t NtfsDevice::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const auto size = static_cast<std::int64_t>(block_.Size());
  if (offset >= size) return 0;
  if (count > size - offset) count = size - offset;
  if (!block_.Read(static_cast<std::uint64_t>(offset), buffer, static_cast<std::uint64_t>(count))) {
    errno = EIO;
    return -1;
  }
  return count;
}

std::int64_t NtfsDevice::WriteAt(const void* buffer, std::int64_t count, std::int64_t offset) {
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  if (!block_.ReadOnlyReason().empty()) {
    errno = EROFS;
    return -1;
  }
  const auto size = static_cast<std::int64_t>(block_.Size());
  if (offset >= size && count > 0) {
    errno = ENOSPC;
    return -1;
  }
  if (count > size - offset) count = size - offset;
  if (count == 0) return 0;
  bytesWritten_ += static_cast<std::uint64_t>(count);
  const auto start = static_cast<std::uint64_t>(offset);
  const auto bytes = static_cast<std::uint64_t>(count);
  const std::uint64_t first = start / writeUnit_ * writeUnit_;
  const std::uint64_t end = (start + bytes + writeUnit_ - 1) / writeUnit_ * writeUnit_;
  bool written = false;
  if (first == start && end == start + bytes) {
    written = block_.Write(start, buffer, bytes);
  } else {
    // Whole blocks only reach the disk: the bytes around the library's are read first.
    blocks_.resize(end - first);
    written = block_.Read(first, blocks_.data(), blocks_.size());
    if (written) {
      std::memcpy(blocks_.data() + (start - first), buffer, bytes);
      written = block_.Write(first, blocks_.data(), blocks_.size());
    }
  }
  if (!written) {
    errno = block_.LastWriteError() != 0 ? block_.LastWriteError() : EIO;
    return -1;
  }
  return count;
}

std::int64_t NtfsDevice::ReadHere(void* buffer, std::int64_t count) {
  const std::int64_t got = ReadAt(buffer, count, position_);
  if (got > 0) position_ += got;
  return got;
}

std::int64_t NtfsDevice::WriteHere(const void* buffer, std::int64_t count) {
  const std::int64_t put = WriteAt(buffer, count, position_);
  if (put > 0) position_ += put;
  return put;
}

int NtfsDevice::SyncNow() {
  if (block_.Barrier()) return 0;
  errno = block_.LastWriteError() != 0 ? block_.LastWriteError() : EIO;
  return -1;
}

}  // namespace vornel::ntfs
