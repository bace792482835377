/*
 * Implements the system-independent side of BlockDevice: range and sector checks, the count of
 * sector writes that decides how much of each Write or Copy reaches the disk under injected
 * faults, and nested uses that take and drop the record lock. Write and Copy check ranges, then
 * call CountSectorWrites, then RawWrite or RawCopy, which touch the caller's bytes or call the
 * system's File* functions. Over memory, locks and other writers are skipped.
 */
#include "platform/device/BlockDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vornel::device {
namespace {
constexpr std::uint64_t kCopyBlock = 1u << 20;  // copies through memory go a MiB at a time
}  // namespace

// size_ is taken once here; Read and Write check against it, not against the vector's later size.
std::unique_ptr<BlockDevice> BlockDevice::OverMemory(std::vector<std::uint8_t>* bytes) {
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->memory_ = bytes;
  device->size_ = bytes->size();
  return device;
}

void BlockDevice::BeginUse() {
  // Only the first of nested uses takes the read lock; a refused lock leaves its reason in
  // otherWriter_, and only a granted one goes on to look for a mounted file system.
  if (uses_++ > 0 || memory_) return;
  otherWriter_.clear();
  if (HoldRecordLock(RecordLock::kRead, &otherWriter_)) otherWriter_ = FileMountedElsewhere();
}

void BlockDevice::EndUse() {
  // An unmatched EndUse at zero is ignored, so the count never goes negative; only the last end
  // drops the lock.
  if (uses_ == 0 || --uses_ > 0 || memory_) return;
  // The reason stays: the programs ask for it after an analysis, before a pass.
  HoldRecordLock(RecordLock::kNone, nullptr);
}

std::string BlockDevice::WriteBlocker() {
  // A known blocker or a write lock already held this use is answered without touching the lock; a
  // refused upgrade leaves its reason in otherWriter_ and keeps the read lock.
  if (memory_ || !otherWriter_.empty() || recordLock_ == RecordLock::kWrite) return otherWriter_;
  HoldRecordLock(RecordLock::kWrite, &otherWriter_);
  return otherWriter_;
}

std::string BlockDevice::LookForOtherWriters() {
  if (!memory_ && otherWriter_.empty()) otherWriter_ = FileMountedElsewhere();
  return otherWriter_;
}

bool BlockDevice::HoldRecordLock(RecordLock lock, std::string* why) {
  if (memory_ || lock == recordLock_) return true;
  if (!FileRecordLock(lock, why)) return false;
  recordLock_ = lock;
  return true;
}

bool BlockDevice::Read(std::uint64_t offset, void* buffer, std::uint64_t bytes) const {
  // Two comparisons so offset + bytes cannot overflow: size 4096, offset 4000, bytes 200 fails
  // because 200 > 96.
  if (offset > size_ || bytes > size_ - offset) return false;
  reads_.fetch_add(1, std::memory_order_relaxed);
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (memory_) {
    std::memcpy(out, memory_->data() + offset, bytes);
    return true;
  }
  return FileRead(offset, out, bytes);
}

bool BlockDevice::RawWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes) {
  if (memory_) {
    std::memcpy(memory_->data() + offset, buffer, bytes);
    return true;
  }
  return FileWrite(offset, buffer, bytes);
}

std::uint64_t BlockDevice::CountSectorWrites(std::uint64_t sectors, bool* fails) {
  const std::uint64_t first = sectorWrites_ + 1;  // number of this call's first sector write
  sectorWrites_ += sectors;
  // Sectors numbered first .. first + sectors - 1; find how many of them reach the disk.
  std::uint64_t reaching = sectors;
  *fails = false;
  // Example: after 10 earlier sector writes, a 4-sector call covers 11..14; failAt 13 lets 2 reach
  // the disk and fails.
  if (faults_.failAt != WriteFaults::kNever && faults_.failAt >= first && faults_.failAt < first + sectors) {
    reaching = faults_.failAt - first;
    *fails = true;
  }
  if (faults_.stopAfter != WriteFaults::kNever) {
    // stopAfter 12 allows 12 - 11 + 1 = 2; stopAfter 10 allows 0, dropping the whole call while
    // still reporting success.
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
  // Sectors before the fault are still written; only a failAt hit reports failure, recording
  // faults_.error.
  return !fails || Failed(faults_.error);
}

bool BlockDevice::RawCopy(std::uint64_t from, std::uint64_t to, std::uint64_t bytes,
                          std::vector<std::uint8_t>* scratch) {
  if (memory_) {
    std::memmove(memory_->data() + to, memory_->data() + from, bytes);
    return true;
  }
  // FileCopy advances the three values by what the kernel copied; if it cleared kernelCopy_, the
  // loop copies the rest through scratch.
  if (kernelCopy_ && !FileCopy(&from, &to, &bytes)) return false;
  while (bytes > 0) {
    const std::uint64_t block = std::min(bytes, kCopyBlock);
    if (scratch->size() < block) scratch->resize(block);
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
  // Ranges overlap when each starts before the other ends; from 0, to 512, bytes 512 are adjacent
  // and allowed.
  if (from < to + bytes && to < from + bytes) return false;  // overlapping ranges
  bool fails = false;
  const std::uint64_t reaching = CountSectorWrites(bytes / sectorSize_, &fails);
  if (reaching > 0 && !RawCopy(from, to, reaching * sectorSize_, scratch)) return false;
  return !fails || Failed(faults_.error);
}

bool BlockDevice::Barrier() {
  if (!barriersEnabled_) return true;
  ++barriers_;
  const bool synced = memory_ != nullptr || FileSync();
  // The hook runs even after a failed sync, given the count including this barrier.
  if (faults_.afterBarrier) faults_.afterBarrier(barriers_);
  return synced;
}

bool BlockDevice::Sync() { return memory_ != nullptr || FileSync(); }

bool BlockDevice::Failed(int error) {
  lastWriteError_ = error;
  return false;
}

}  // namespace vornel::device
