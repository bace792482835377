/*
 * Lets the volume trust its in-memory copy of an image file without rereading the disk. Begin
 * takes a WriteWatch mark before a reading and reports whether the file's last change already came
 * before it. Proved keeps that mark and the device's sector write count once the reading is
 * accepted. Vouches holds only while neither count nor metadata has moved since.
 */
#include "platform/device/ImageWatch.h"

#include <optional>

#include "platform/device/posix/WriteWatch.h"

namespace vornel::device {

struct ImageWatch::Marks {
  std::optional<WriteWatch::Mark> begun;
  WriteWatch proved;
};

ImageWatch::ImageWatch() : marks_(std::make_unique<Marks>()) {}
ImageWatch::~ImageWatch() = default;

bool ImageWatch::Begin(const BlockDevice& device) {
  marks_->begun = WriteWatch::Before(static_cast<int>(device.Descriptor()));
  if (!marks_->begun) return false;
  const timespec& changed = marks_->begun->changed;
  const timespec& began = marks_->begun->began;
  // An equal change time could hide a write made in the same clock tick, so only a strictly
  // earlier one counts.
  return changed.tv_sec < began.tv_sec || (changed.tv_sec == began.tv_sec && changed.tv_nsec < began.tv_nsec);
}

void ImageWatch::Proved(const BlockDevice& device) {
  marks_->proved.Matched(marks_->begun);
  provedAtWrites_ = device.SectorWrites();
}

void ImageWatch::Forget() {
  marks_->begun.reset();
  marks_->proved.Forget();
}

bool ImageWatch::Vouches(const BlockDevice& device) const {
  return device.SectorWrites() == provedAtWrites_ &&
         marks_->proved.UnwrittenSince(static_cast<int>(device.Descriptor()));
}

}  // namespace vornel::device
