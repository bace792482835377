// exFAT images made at run time with mkfs.exfat, filled through exfat-fuse over a loop device and
// checked with fsck.exfat. The mount is also the independent reader of contents after a pass.
//
// Writing through the mount needs root, /dev/fuse and a free loop device; ExfatMount says why it
// is not ready where they are missing, and tests skip with that reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vornel::testing {

// Ends the test with exit code 77 (skipped) when mkfs.exfat or fsck.exfat is missing.
void RequireExfatTools();

// A new image of `sizeMiB` formatted by mkfs.exfat with clusters of `clusterBytes`.
std::string MakeExfatImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB,
                           std::uint32_t clusterBytes);

// fsck.exfat -n; its exit code, what it printed in *output.
int FsckExfat(const std::string& image, std::string* output = nullptr);

// An image attached to its own loop device and mounted through exfat-fuse at a folder beside it.
// The driver runs in the foreground (its debug log drained by a filter that says when the mount
// is in place), so the mount is known ready once that is said and known written back once the
// driver has ended after the unmount; nothing waits on a guess.
class ExfatMount {
 public:
  explicit ExfatMount(const std::string& image);
  ~ExfatMount();
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  bool Ready() const { return driver_ != nullptr; }
  const std::string& Why() const { return said_; }
  const std::string& Root() const { return root_; }
  // Unmounts, waits for the driver and detaches the loop device; true when all went cleanly.
  bool Unmount();

 private:
  std::string root_;
  std::string loop_;
  std::string said_;
  FILE* driver_ = nullptr;
};

// Writes files under a mounted root ("dir/name" paths, folders made as needed), in turns: each
// round appends the next `chunk` bytes of every file, so that each file's clusters alternate with
// the others' (fragmented files through the driver's own allocation). Returns false when a write
// failed.
bool WriteInTurns(const std::string& root, const std::map<std::string, std::string>& files, std::size_t chunk);

// Every file's content under a mounted root, by its path relative to the root.
std::map<std::string, std::string> ReadTree(const std::string& root);

}  // namespace vornel::testing
