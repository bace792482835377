/*
 * Sorts a move's Windows error code into a failure kind, gives it a plain text, and keeps the
 * first failure under a mutex, so that Note, First and Clear may be called from different threads.
 */
#include "platform/backend/MoveFailureRecord.h"

#include "engine/volume/VolumeOps.h"

namespace vornel {
namespace {
// Falls to the default case of MoveFailureKindOf, so a full disk counts as kSystem.
constexpr std::uint32_t kErrorDiskFull = 112;
}  // namespace

MoveFailureKind MoveFailureKindOf(std::uint32_t error) {
  switch (error) {
    case kErrorSuccess:
      return MoveFailureKind::kNone;
    case kErrorAccessDenied:      // a target cluster is in use
    case kErrorInvalidParameter:  // the range lies outside the file or the volume
    case kErrorHandleEof:
    case kErrorFileCorrupt:    // the file's own chain is damaged
    case kErrorVolumeChanged:  // another program changed what the move relied on
      return MoveFailureKind::kLayout;
    default:
      return MoveFailureKind::kSystem;
  }
}

std::string MoveErrorText(std::uint32_t error) {
  switch (error) {
    case kErrorAccessDenied:
      return "a target cluster is in use";
    case kErrorInvalidParameter:
      return "the range lies outside the file or the volume";
    case kErrorHandleEof:
      return "the range lies past the end of the file";
    case kErrorFileCorrupt:
      return "the file's cluster chain is damaged";
    case kErrorWriteProtect:
      return "the volume is write-protected";
    case kErrorWriteFault:
      return "a write to the volume failed";
    case kErrorNotReady:
      return "the volume is not ready";
    case kErrorDiskFull:
      return "no space left on the device";
    case kErrorVolumeChanged:
      return "the volume was changed by another program";
    // Unknown codes still get a text: error 5000 reads "the move failed with error 5000".
    default:
      return "the move failed with error " + std::to_string(error);
  }
}

void MoveFailureRecord::Note(MoveFailureKind kind, const std::string& reason) {
  std::lock_guard lock(mutex_);
  // A later failure never replaces the first, and a kNone note (from kErrorSuccess) is dropped, so
  // kind_ stays kNone only while nothing has failed.
  if (kind_ != MoveFailureKind::kNone || kind == MoveFailureKind::kNone) return;
  kind_ = kind;
  reason_ = reason;
}

MoveFailureKind MoveFailureRecord::First(std::string* reason) const {
  std::lock_guard lock(mutex_);
  if (reason) *reason = reason_;
  return kind_;
}

void MoveFailureRecord::Clear() {
  std::lock_guard lock(mutex_);
  kind_ = MoveFailureKind::kNone;
  reason_.clear();
}

}  // namespace vornel
