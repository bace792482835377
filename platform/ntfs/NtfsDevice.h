// libntfs-3g's I/O table over the project's block device.
//
// The library reads and writes a volume only through a `struct ntfs_device` whose operations it
// is given. These operations send every access to a fat::BlockDevice, so writes an NTFS volume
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
#include <vector>

#include "platform/fatimage/BlockDevice.h"

struct ntfs_device;

namespace vornel::ntfs {

class NtfsDevice {
 public:
  static constexpr std::uint32_t kAtomicWriteBytes = 4096;

  // The device must outlive this object. `name` is what the library shows in its messages.
  NtfsDevice(fat::BlockDevice& device, const std::string& name);
  ~NtfsDevice();
  NtfsDevice(const NtfsDevice&) = delete;
  NtfsDevice& operator=(const NtfsDevice&) = delete;

  // The library's device (nullptr when it could not be allocated). The library frees it at
  // unmount; Release() tells this object it no longer owns it.
  struct ntfs_device* Library() const {
    return device_;
  }
  void Release() { device_ = nullptr; }

  fat::BlockDevice& Block() { return block_; }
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
  fat::BlockDevice& block_;
  struct ntfs_device* device_ = nullptr;
  std::uint32_t writeUnit_ = kAtomicWriteBytes;
  std::int64_t position_ = 0;
  std::uint64_t bytesWritten_ = 0;
  std::vector<std::uint8_t> blocks_;  // reused by writes that are not whole blocks
};

}  // namespace vornel::ntfs
