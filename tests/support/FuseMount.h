// An image mounted through a FUSE driver at a folder beside it, for the fixtures that write what
// the file system's own tools cannot make and for reading contents back independently. Needs
// root, /dev/fuse and, for a driver that mounts block devices only, a free loop device; where one
// is missing the mount is not ready and Why() says which, for the test's skip reason.
//
// The driver runs in the foreground as this object's child, its messages on a pipe: the mount is
// known to be in place once the driver has said so, and known to be written back and closed once
// the driver has ended after the unmount, so no test waits on a guess. The destructor unmounts,
// ends the driver and detaches the loop device, also when a test failed half-way.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/LoopDevice.h"

namespace vornel::testing {

// How one FUSE driver is started and known ready.
struct FuseDriver {
  // Whether it mounts a block device only: the image is then attached to a loop device first.
  bool needsLoopDevice = false;
  // The shell command that runs the driver in the foreground on `source` (the image or its loop
  // device) at `root`, its messages on the standard output.
  std::function<std::string(const std::string& source, const std::string& root)> command;
  // Whether a line the command printed says that the mount is in place.
  std::function<bool(const std::string& line)> saysReady;
};

class FuseMount {
 public:
  FuseMount(const std::string& image, const FuseDriver& driver);
  ~FuseMount();
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool Ready() const { return driver_ != nullptr; }
  // What kept the mount from being ready, or everything the driver printed.
  const std::string& Why() const { return said_; }
  // The mounted root, without a trailing slash.
  const std::string& Root() const { return root_; }
  // Unmounts, waits for the driver to end and detaches the loop device; true when all went
  // cleanly.
  bool Unmount();

 private:
  std::string root_;
  std::string said_;
  std::unique_ptr<LoopDevice> loop_;
  FILE* driver_ = nullptr;
};

}  // namespace vornel::testing
