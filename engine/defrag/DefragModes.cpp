/*
 * Maps a library mode onto a volume's four stage switches, and turns a set with every switch off
 * into one with every switch on.
 */
#include "engine/defrag/DefragModes.h"

namespace vornel {

void SetDefragMode(VolumeContext& volume, std::int32_t mode) {
  constexpr auto kFast = static_cast<std::int32_t>(LibraryMode::Fast);
  constexpr auto kDepth = static_cast<std::int32_t>(LibraryMode::Depth);
  // For example, Fast gives combine 1 and depth 0, so stages 1 and 2 run; Depth gives 1 and 1; any
  // other mode gives 0 and 0.
  const std::int32_t combine = mode == kFast || mode == kDepth ? 1 : 0;
  const std::int32_t depth = mode == kDepth ? 1 : 0;
  volume.DoCombineFragments = combine;
  volume.DoOptimizeFileFragments = combine;
  volume.DoOptimizeFileLocation = depth;
  volume.DoCombineStubbornFragments = depth;
}

void ApplyAllOffRule(VolumeContext& volume) {
  // All four are tested, so a set with any one switch on is left exactly as it is.
  if (volume.DoCombineFragments == 0 && volume.DoOptimizeFileFragments == 0 && volume.DoOptimizeFileLocation == 0 &&
      volume.DoCombineStubbornFragments == 0) {
    volume.DoCombineFragments = 1;
    volume.DoOptimizeFileFragments = 1;
    volume.DoOptimizeFileLocation = 1;
    volume.DoCombineStubbornFragments = 1;
  }
}

}  // namespace vornel
