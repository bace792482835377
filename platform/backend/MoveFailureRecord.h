// The first move that failed on a mounted volume, kept so that the end of a pass can say why its
// moves could not be made ("48 moves could not be made" alone tells the user nothing).
//
// The pass asks for moves on its worker thread while a program may ask for the failure from
// another, so the record is locked.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace vornel {

enum class MoveFailureKind : std::int32_t {
  kNone = 0,
  kSystem = 1,  // the medium or the host refused: every later move is likely to fail the same way
  kLayout = 2,  // this move did not fit the volume's layout (target in use, range outside the file)
};

// The kind of a move's Windows error code: the codes the volume gives for a request that does not
// fit the layout are kLayout, everything else (write fault, write protect, not ready, ...) kSystem.
MoveFailureKind MoveFailureKindOf(std::uint32_t error);
// A plain text for a Windows error code, for failures without a system error text of their own.
std::string MoveErrorText(std::uint32_t error);

class MoveFailureRecord {
 public:
  // Kept only when nothing failed since mounting or the last Clear.
  void Note(MoveFailureKind kind, const std::string& reason);
  MoveFailureKind First(std::string* reason) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  MoveFailureKind kind_ = MoveFailureKind::kNone;
  std::string reason_;
};

}  // namespace vornel
