// libntfs-3g's I/O table over the project's block device.
//
// The library reads and writes a volume only through a `struct ntfs_device` whose operations it
// is given. These operations send every access to a device::BlockDevice, so writes an NTFS volume
// makes are counted, cut and failed exactly like a FAT volume's, and the library's sync is the
// same fdatasync barrier.
//
// Writes are counted in atomic units: 4,096-byte aligned blocks (512-byte sectors when the image
// is not a whole number of blocks). The fault model the NTFS move relies on is that such a write
// either happens whole or not at all, so a 1,024-byte MFT record, which never straddles a block,
// is never torn. The library writes bytes at any offset (a few bytes of $Bitmap, for instance);
// such a write reads the blocks it touches, changes them and writes them whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/BlockDevice.h"

struct ntfs_device;
struct _ntfs_volume;

namespace vornel::ntfs {

class NtfsDevice {
 public:
  static constexpr std::uint32_t kAtomicWriteBytes = 4096;

  // The device must outlive this object. `name` is what the library shows in its messages.
  NtfsDevice(device::BlockDevice& device, const std::string& name);
  ~NtfsDevice();
  NtfsDevice(const NtfsDevice&) = delete;
  NtfsDevice& operator=(const NtfsDevice&) = delete;

  // Mounts the volume in the library (flags as ntfs_device_mount takes them); nullptr with errno
  // set when the library refuses it. At most one mount at a time; Unmount ends it.
  struct _ntfs_volume* Mount(unsigned long flags);
  // Ends the library's mount (which syncs and frees its device). True on success.
  bool Unmount(struct _ntfs_volume* volume);

  // The library's device for direct calls (tests); nullptr when it cannot be allocated.
  struct ntfs_device* Library();

  device::BlockDevice& Block() { return block_; }
  // Bytes the library asked to write (before rounding to whole blocks).
  std::uint64_t BytesWritten() const { return bytesWritten_; }
  std::uint32_t WriteUnit() const { return writeUnit_; }

  // The operations, called from the library's table.
  std::int64_t Seek(std::int64_t offset, int whence);
  std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset);
  std::int64_t WriteAt(const void* buffer, std::int64_t count, std::int64_t offset);
  std::int64_t ReadHere(void* buffer, std::int64_t count);
  std::int64_t WriteHere(const void* buffer, std::int64_t count);
  int SyncNow();
  std::uint64_t Size() const { return block_.Size(); }

 private:
  // Whether the library can read $AttrDef, looked at through its start-up alone; false with errno
  // set when it cannot.
  bool AttributeDefinitionsReadable();

  device::BlockDevice& block_;
  std::string name_;
  struct ntfs_device* device_ = nullptr;  // owned here until a mount hands it to the library
  std::uint32_t writeUnit_ = kAtomicWriteBytes;
  std::int64_t position_ = 0;
  std::uint64_t bytesWritten_ = 0;
  std::vector<std::uint8_t> blocks_;  // reused by writes that are not whole blocks
};

}  // namespace vornel::ntfs
