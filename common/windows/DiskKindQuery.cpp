#include <windows.h>

#include <string>

#include "common/DiskKind.h"
#include "common/SeekPenaltyLayout.h"

namespace vornel::common {
namespace {

// The query needs no access right to the device, so it answers without administrator rights.
class VolumeDeviceQuery final : public StorageQueryCalls {
 public:
  explicit VolumeDeviceQuery(char letter) {
    const std::string device = std::string("\\\\.\\") + letter + ":";
    device_ = ::CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~VolumeDeviceQuery() override {
    if (device_ != INVALID_HANDLE_VALUE) ::CloseHandle(device_);
  }
  VolumeDeviceQuery(const VolumeDeviceQuery&) = delete;
  VolumeDeviceQuery& operator=(const VolumeDeviceQuery&) = delete;

  bool QueryProperty(const void* query, std::uint32_t querySize, void* answer, std::uint32_t answerSize,
                     std::uint32_t* bytesReturned) override {
    if (device_ == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(device_, kIoctlStorageQueryProperty, const_cast<void*>(query), querySize, answer,
                                      answerSize, &returned, nullptr);
    *bytesReturned = returned;
    return ok != 0;
  }

 private:
  HANDLE device_ = INVALID_HANDLE_VALUE;
};

}  // namespace

DiskKind SystemVolumeKind(char letter) {
  VolumeDeviceQuery query(letter);
  return AskSeekPenalty(query);
}

// Windows mounts only image files at letters of the program's choosing.
DiskKind MountedPathKind(const std::string&) { return DiskKind::Image; }

}  // namespace vornel::common
