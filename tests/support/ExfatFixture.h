// exFAT images made at run time with mkfs.exfat, filled through exfat-fuse over a loop device and
// checked with fsck.exfat. The mount is also the independent reader of contents after a pass.
//
// Writing through the mount needs root, /dev/fuse and a free loop device; ExfatMount says why it
// is not ready where they are missing, and tests skip with that reason.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tests/support/FuseMount.h"

namespace vornel::testing {

// Ends the test with exit code 77 (skipped) when mkfs.exfat or fsck.exfat is missing.
void RequireExfatTools();

// A new image of `sizeMiB` formatted by mkfs.exfat with clusters of `clusterBytes`.
std::string MakeExfatImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB,
                           std::uint32_t clusterBytes);

// fsck.exfat -n; its exit code, what it printed in *output.
int FsckExfat(const std::string& image, std::string* output = nullptr);

// An image mounted through exfat-fuse, over its own loop device (FuseMount). The driver's debug
// log is what says when the mount is in place.
class ExfatMount : public FuseMount {
 public:
  explicit ExfatMount(const std::string& image);
};

// Writes files under a mounted root ("dir/name" paths, folders made as needed), in turns: each
// round appends the next `chunk` bytes of every file, so that each file's clusters alternate with
// the others' (fragmented files through the driver's own allocation). Returns false when a write
// failed.
bool WriteInTurns(const std::string& root, const std::map<std::string, std::string>& files, std::size_t chunk);

// Every file's content under a mounted root, by its path relative to the root.
std::map<std::string, std::string> ReadTree(const std::string& root);

}  // namespace vornel::testing
