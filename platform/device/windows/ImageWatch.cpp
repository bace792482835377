// Windows gives no change time that another program's write is sure to move past a reading's
// start, so the watch never vouches there and the volume reads the disk instead.
#include "platform/device/ImageWatch.h"

namespace vornel::device {

struct ImageWatch::Marks {};

ImageWatch::ImageWatch() : marks_(std::make_unique<Marks>()) {}
ImageWatch::~ImageWatch() = default;
bool ImageWatch::Begin(const BlockDevice&) { return false; }
void ImageWatch::Proved(const BlockDevice& device) { provedAtWrites_ = device.SectorWrites(); }
void ImageWatch::Forget() {}
bool ImageWatch::Vouches(const BlockDevice&) const { return false; }

}  // namespace vornel::device
