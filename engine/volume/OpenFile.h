// An open file or volume handle that is closed when it goes out of scope, so a failure or an
// exception on any path leaves nothing open.
#pragma once

#include "engine/volume/VolumeOps.h"

namespace vornel {

class OpenFile {
 public:
  OpenFile(VolumeOps& ops, Handle handle) : ops_(ops), handle_(handle) {}
  ~OpenFile() {
    if (handle_ != kInvalidHandle) ops_.CloseHandle(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  Handle Get() const { return handle_; }
  bool IsOpen() const { return handle_ != kInvalidHandle; }
  // Hands the handle over; the caller closes it.
  Handle Release() {
    const Handle handle = handle_;
    handle_ = kInvalidHandle;
    return handle;
  }

 private:
  VolumeOps& ops_;
  Handle handle_;
};

}  // namespace vornel
