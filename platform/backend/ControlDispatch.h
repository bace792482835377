// Which backend answer a device-control request goes to, the same for every backend: the drive
// geometry, the volume bitmap and moves are asked of the volume's handle, retrieval pointers of a
// file's; any other pairing, and any other code, fails with kErrorInvalidParameter.
#pragma once

#include <cstdint>

#include "engine/volume/VolumeOps.h"

namespace vornel {

// One request's buffers, as DeviceIoControl takes them.
struct ControlBuffers {
  const void* in = nullptr;
  std::uint32_t inSize = 0;
  void* out = nullptr;
  std::uint32_t outSize = 0;
  std::uint32_t* bytesReturned = nullptr;
};

// `backend` answers with DriveGeometry(buffers), VolumeBitmap(buffers), RetrievalPointers(file,
// buffers) and MoveFile(buffers), and fails with Fail(error); `file` is the backend's own id of the
// handle's file, unused on the volume's handle. Called once the handle is known to be open, which
// is when Windows clears the count of bytes returned.
template <class Backend, class FileId>
bool DispatchControl(Backend& backend, std::uint32_t code, bool onVolume, FileId file, const ControlBuffers& buffers) {
  if (buffers.bytesReturned) *buffers.bytesReturned = 0;
  switch (code) {
    case kIoctlDiskGetDriveGeometry:
      return onVolume ? backend.DriveGeometry(buffers) : backend.Fail(kErrorInvalidParameter);
    case kFsctlGetVolumeBitmap:
      return onVolume ? backend.VolumeBitmap(buffers) : backend.Fail(kErrorInvalidParameter);
    case kFsctlGetRetrievalPointers:
      return onVolume ? backend.Fail(kErrorInvalidParameter) : backend.RetrievalPointers(file, buffers);
    case kFsctlMoveFile:
      return onVolume ? backend.MoveFile(buffers) : backend.Fail(kErrorInvalidParameter);
    default:
      return backend.Fail(kErrorInvalidParameter);
  }
}

}  // namespace vornel
