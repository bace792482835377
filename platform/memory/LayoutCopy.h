// A dry run's volume: a memory volume with the layout of a mounted one (its geometry, its folders
// and files in listing order, where each one's clusters lie, the clusters used by no file), read
// through the same calls the engine makes, so a pass over the copy chooses and makes exactly the
// moves it would make on the volume, and the volume itself is never written.
//
// What the volume refuses when asked is refused by the copy alike: a file it cannot open, or whose
// runs it will not give (the NTFS backend's compressed, encrypted and system files), fails the same
// way with the same error, so the engine leaves it alone on both. A volume that may be analysed but
// not changed gives its copy the same refusal.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/MountedVolume.h"
#include "platform/memory/MemoryVolume.h"

namespace vornel {

// The copy of the volume mounted at volumeName ("E:"); nullptr, with *why, when its layout cannot
// be read (its bitmap or its root listing refused).
std::shared_ptr<MemoryVolume> CopyLayout(MountedVolume& volume, const std::string& volumeName, std::string* why);

}  // namespace vornel
