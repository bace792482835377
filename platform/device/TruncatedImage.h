// The reason every backend gives for an image file shorter than the volume it holds: a write past
// the file's end would lengthen it, and the volume's last clusters read as nothing.
#pragma once

#include <cstdint>
#include <string>

namespace vornel::device {

inline std::string TruncatedImageReason(std::uint64_t volumeBytes, std::uint64_t imageBytes) {
  return "the image is truncated: the file system needs " + std::to_string(volumeBytes) + " bytes, the image has " +
         std::to_string(imageBytes);
}

}  // namespace vornel::device
