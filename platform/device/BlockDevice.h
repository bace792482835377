// Block I/O of an image backend's volume: an image file, an unmounted block device, or bytes in memory.
//
// Writes are counted in sectors, because a sector is what a disk writes atomically: a power cut
// may land between any two sectors of one large write. Tests use that count to cut the power
// after N sector writes (later writes are silently dropped, as a stopped machine never performs
// them) or to make the Nth sector write fail. A barrier (fdatasync) is the only way to order
// writes on a real disk; the move code calls it between the steps whose order matters.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vornel::device {

struct WriteFaults {
  static constexpr std::uint64_t kNever = ~0ull;
  std::uint64_t stopAfter = kNever;  // sector writes that still reach the disk; later ones are dropped
  std::uint64_t failAt = kNever;     // 1-based number of the sector write that fails (and the rest of its call)
  int error = EIO;                   // the system's error number the failing write reports
  // Called after each barrier with the number of barriers so far: a test acts there as another
  // program would, at a known point of a batch.
  std::function<void(std::uint64_t barriers)> afterBarrier = nullptr;
};

class BlockDevice {
 public:
  // Opens an image file or block device for reading and writing, or for reading only where
  // writing is not allowed (ReadOnlyReason() then says why). Block devices are opened with
  // O_EXCL, which the kernel refuses while it has the device mounted. The file is locked for as
  // long as the device is open (on Linux a loop device's backing file too; see
  // posix/HostFileLock.h) and its descriptors are never 0, 1 or 2. On Windows, where only image
  // files are opened, the file is opened without sharing, which keeps every other opener out.
  static std::unique_ptr<BlockDevice> OpenPath(const std::string& path, std::string* why);
  // The identity OpenPath would give the file a path names now (HostDevice, HostInode).
  static bool HostIdentityOf(const std::string& path, std::uint64_t* device, std::uint64_t* inode);
  // Works on caller-owned bytes (fuzzing, unit tests); writes change them in place.
  static std::unique_ptr<BlockDevice> OverMemory(std::vector<std::uint8_t>* bytes);
  ~BlockDevice();
  BlockDevice(const BlockDevice&) = delete;
  BlockDevice& operator=(const BlockDevice&) = delete;

  std::uint64_t Size() const { return size_; }
  bool IsBlockDevice() const { return isBlockDevice_; }
  std::uint64_t HostDevice() const { return hostDevice_; }
  std::uint64_t HostInode() const { return hostInode_; }
  // Empty when writes are possible; else why the file was opened for reading only.
  const std::string& ReadOnlyReason() const { return readOnly_; }
  // The system's error number of the last write, copy or barrier that failed (EIO for an
  // injected failure); 0 when none has.
  int LastWriteError() const { return lastWriteError_; }
  // The descriptor (a HANDLE's value on Windows) the volume is read and written through (-1 over
  // memory).
  std::intptr_t Descriptor() const { return fd_; }

  // Other programs that write the file (see posix/HostWriters.h). The volume is "in use" from the
  // open of the volume itself to its close (an analysis, a stage of a pass; uses nest), and while
  // OpenPath's caller mounts it (OpenPath begins that use; the caller ends it). A use holds a read
  // record lock, as libntfs-3g's readers take, so that no NTFS tool writes meanwhile; its first
  // write upgrades it to a write lock, kept to the end of the use. Between uses nothing is held:
  // a program that only keeps the volume mounted leaves the file to others, and the next use
  // works from the disk as it is then. On Windows the image is opened without sharing, and over
  // memory there is nobody else: both answer that nothing stands in the way.
  void BeginUse();
  void EndUse();
  // Empty when the volume may be written now: the write lock is held (taken here, once per use)
  // and no other writer was seen when the use began or at the last look. Else why not.
  std::string WriteBlocker();
  // Looks again for a file system mounted from the file (before each batch of moves): empty, or
  // why the volume must not be written (kept until the use ends).
  std::string LookForOtherWriters();
  // Why writes are refused for the rest of this use, as last seen; empty when nothing is known.
  const std::string& OtherWriter() const { return otherWriter_; }

  // The sector size that writes are counted in; set once the boot sector is known.
  void SetSectorSize(std::uint32_t bytes) { sectorSize_ = bytes; }
  std::uint32_t SectorSize() const { return sectorSize_; }

  bool Read(std::uint64_t offset, void* buffer, std::uint64_t bytes) const;
  // offset and bytes are multiples of the sector size.
  bool Write(std::uint64_t offset, const void* buffer, std::uint64_t bytes);
  // Copies bytes from one place of the device to another that does not overlap it; counted and
  // cut like a write of the same sectors. Image files copy inside the kernel (one call instead
  // of a read and a write); block devices and memory go through `scratch`.
  bool Copy(std::uint64_t from, std::uint64_t to, std::uint64_t bytes, std::vector<std::uint8_t>* scratch);
  bool Barrier();
  // Makes every write durable whether or not barriers are switched on (unmount).
  bool Sync();

  void SetBarriersEnabled(bool enabled) { barriersEnabled_ = enabled; }
  // Off: copies go through memory, as on block devices (tests take that path with it).
  void SetKernelCopy(bool enabled) { kernelCopy_ = enabled; }
  void SetFaults(const WriteFaults& faults) { faults_ = faults; }
  std::uint64_t SectorWrites() const { return sectorWrites_; }
  std::uint64_t Barriers() const { return barriers_; }
  // Calls of Read so far, for tests.
  std::uint64_t Reads() const { return reads_.load(std::memory_order_relaxed); }

 private:
  BlockDevice() = default;
  bool RawWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes);
  bool RawCopy(std::uint64_t from, std::uint64_t to, std::uint64_t bytes, std::vector<std::uint8_t>* scratch);
  // How many of the next `sectors` sector writes reach the disk, and whether the last of
  // them is the failing one; counts them.
  std::uint64_t CountSectorWrites(std::uint64_t sectors, bool* fails);
  enum class RecordLock { kNone, kRead, kWrite };
  // Takes, changes or drops the record lock; false, with why in *why, when another program's lock
  // stands in the way (the lock held before is kept then).
  bool HoldRecordLock(RecordLock lock, std::string* why);
  bool LockLoopBackingFile(const std::string& path, std::uint64_t rdev, std::string* why);
  bool Failed(int error);  // records the error; always false

  // The system's file calls, one file per system (posix/, windows/ BlockDeviceFile.cpp). Each
  // goes on until every byte is done or the call fails; writes record their error.
  bool FileRead(std::uint64_t offset, std::uint8_t* out, std::uint64_t bytes) const;
  bool FileWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes);
  // Copies inside the system where it can; advances the three values by what it copied and
  // clears kernelCopy_ where the file cannot be copied that way (the rest then goes through
  // memory). False only on a failed copy.
  bool FileCopy(std::uint64_t* from, std::uint64_t* to, std::uint64_t* bytes);
  bool FileSync();  // data durable on the medium (fdatasync)
  // The record lock of this open file (HoldRecordLock without the bookkeeping); *why as there.
  bool FileRecordLock(RecordLock lock, std::string* why);
  // Why a file system mounted from the file may be writing it; empty when none is seen.
  std::string FileMountedElsewhere() const;

  std::intptr_t fd_ = -1;
  std::intptr_t backingLockFd_ = -1;  // holds the lock on a loop device's backing file
  std::string path_;                  // as opened, for messages
  RecordLock recordLock_ = RecordLock::kNone;
  int uses_ = 0;
  std::string otherWriter_;  // why the current use must not write
  std::string readOnly_;
  int lastWriteError_ = 0;
  std::vector<std::uint8_t>* memory_ = nullptr;
  std::uint64_t size_ = 0;
  bool isBlockDevice_ = false;
  std::uint64_t hostDevice_ = 0;
  std::uint64_t hostInode_ = 0;
  std::uint32_t sectorSize_ = 512;
  bool barriersEnabled_ = true;
  bool kernelCopy_ = true;  // copy_file_range works on this file (until it says otherwise)
  WriteFaults faults_;
  std::uint64_t sectorWrites_ = 0;
  std::uint64_t barriers_ = 0;
  mutable std::atomic<std::uint64_t> reads_{0};  // Read is const and may be called from several threads
};

}  // namespace vornel::device
