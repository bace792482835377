// Whether an image file still holds what a volume last proved it holds, told without reading it:
// neither this device nor another program wrote the file since the proof. Another program's
// writes are seen from the file's metadata alone (posix/WriteWatch.h); this device's own by its
// count of sector writes. Where the system cannot tell (block devices, bytes in memory, network
// file systems, Windows) it never vouches, and the caller reads the disk instead.
//
// Nothing here replaces the comparison of what is written with the disk just before it is
// written: the watch only spares reads made to find a change early.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/device/BlockDevice.h"

namespace vornel::device {

class ImageWatch {
 public:
  ImageWatch();
  ~ImageWatch();
  ImageWatch(const ImageWatch&) = delete;
  ImageWatch& operator=(const ImageWatch&) = delete;

  // Called before a reading that may prove what the caller holds. False when such a proof could
  // not vouch for anything (the file cannot be watched, or the clock has not yet passed its last
  // change): the reading may be skipped if it is made only for the watch.
  bool Begin(const BlockDevice& device);
  // The reading since the last Begin proved what the caller holds.
  void Proved(const BlockDevice& device);
  void Forget();
  // True when nothing wrote the file since the last proof.
  bool Vouches(const BlockDevice& device) const;

 private:
  struct Marks;
  std::unique_ptr<Marks> marks_;
  std::uint64_t provedAtWrites_ = 0;
};

}  // namespace vornel::device
