// An NTFS image mounted through ntfs-3g's FUSE driver, so that fixtures can hold what the NTFS
// package's other tools cannot make: names in every namespace ntfs-3g allows, files grown by
// appending in turns. Needs root and /dev/fuse.
//
// The driver runs in the foreground as this object's child: the mount is known to be in place once
// it has said "Mounted", and known to be written back and closed once the child has ended after
// the unmount, so no test waits on a guess.
#pragma once

#include <cstdio>
#include <string>

namespace vornel::testing {

class NtfsFuseMount {
 public:
  // Mounts `image` at a new folder beside it. Ready() tells whether it worked; Why() what the
  // driver said when it did not.
  explicit NtfsFuseMount(const std::string& image);
  // Unmounts when still mounted.
  ~NtfsFuseMount();
  NtfsFuseMount(const NtfsFuseMount&) = delete;
  NtfsFuseMount& operator=(const NtfsFuseMount&) = delete;

  bool Ready() const { return driver_ != nullptr; }
  const std::string& Why() const { return said_; }
  // The mounted root, without a trailing slash.
  const std::string& Root() const { return root_; }
  // Unmounts and waits for the driver to end; true when it ended cleanly.
  bool Unmount();

 private:
  std::string root_;
  std::string said_;  // everything the driver printed
  FILE* driver_ = nullptr;
};

}  // namespace vornel::testing
