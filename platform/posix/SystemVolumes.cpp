#include "platform/SystemVolumes.h"

namespace vornel {

// Off Windows the host's own file systems are never reached: only mounted images are volumes.
std::vector<char> SystemVolumeLetters() { return {}; }
std::shared_ptr<MountedVolume> OpenSystemVolume(char) { return nullptr; }

}  // namespace vornel
