#include "engine/volume/VolumeContext.h"

#include <cstring>
#include <vector>

#include "engine/volume/IoctlLayouts.h"

namespace vornel {

int OpenVolume(VolumeOps& ops, const std::string& volumeName, VolumeContext& context) {
  // Only "X:" makes a device path; anything longer or shorter is refused before it is copied.
  const bool letter =
      volumeName.size() == 2 && volumeName[1] == ':' &&
      ((volumeName[0] >= 'A' && volumeName[0] <= 'Z') || (volumeName[0] >= 'a' && volumeName[0] <= 'z'));
  // A volume still open would otherwise leak its handle when the next one replaces it, and after a
  // refused name nothing of the earlier volume may stay usable: a whole-volume analysis or pass
  // that follows must not work on a volume the caller's last open did not name.
  CloseVolume(ops, context);
  if (!letter) {
    context.RootPath.clear();
    return 0;
  }
  const std::string device = "\\\\.\\" + volumeName;
  context.RootPath = volumeName + "\\";
  context.VolumeHandle =
      ops.CreateFile(device, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite, kOpenExisting, 0);
  return context.VolumeHandle == kInvalidHandle ? 0 : 1;
}

int ReadGeometry(VolumeOps& ops, VolumeContext& context) {
  DiskGeometry geometry{};
  std::uint32_t returned = 0;
  if (!ops.DeviceIoControl(context.VolumeHandle, kIoctlDiskGetDriveGeometry, nullptr, 0, &geometry, sizeof geometry,
                           &returned))
    return 0;
  DiskFreeSpace space;
  if (!ops.GetDiskFreeSpace(context.RootPath, &space)) return 0;
  DiskFreeSpaceEx spaceEx;
  if (!ops.GetDiskFreeSpaceEx(context.RootPath, &spaceEx)) return 0;
  return 1;
}

int ReadBitmap(VolumeOps& ops, VolumeContext& context) {
  const StartingLcnInput input{0};
  std::vector<std::uint8_t> buffer(sizeof(VolumeBitmapHeader) + 12);
  std::uint32_t returned = 0;
  if (!ops.DeviceIoControl(context.VolumeHandle, kFsctlGetVolumeBitmap, &input, sizeof input, buffer.data(),
                           static_cast<std::uint32_t>(buffer.size()), &returned) &&
      ops.LastError() != kErrorMoreData)
    return 0;
  VolumeBitmapHeader header{};
  std::memcpy(&header, buffer.data(), sizeof header);
  if (header.bitmapSize < 0) return 0;
  const std::uint64_t clusters = static_cast<std::uint64_t>(header.bitmapSize);
  // Sized from the full 64-bit count, so volumes of 2^32 clusters or more are covered.
  const std::uint64_t bytes = clusters / 8 + 25;
  if (bytes > 0xFFFFFFFFull) return 0;  // the control call's buffer size is 32-bit
  buffer.assign(static_cast<std::size_t>(bytes), 0);
  if (!ops.DeviceIoControl(context.VolumeHandle, kFsctlGetVolumeBitmap, &input, sizeof input, buffer.data(),
                           static_cast<std::uint32_t>(buffer.size()), &returned))
    return 0;
  std::memcpy(&header, buffer.data(), sizeof header);
  if (header.bitmapSize < 0 || static_cast<std::uint64_t>(header.bitmapSize) / 8 + 25 > buffer.size()) return 0;
  context.BitmapSize = static_cast<std::uint64_t>(header.bitmapSize);
  auto bitmap = std::make_unique<VolumeBitmap>();
  bitmap->Assign(buffer.data() + sizeof header, context.BitmapSize);
  bitmap->SetSearch(context.SearchMode);
  context.Bitmap = std::move(bitmap);
  return 1;
}

void CloseVolume(VolumeOps& ops, VolumeContext& context) {
  if (context.VolumeHandle != kInvalidHandle) {
    ops.CloseHandle(context.VolumeHandle);
    context.VolumeHandle = kInvalidHandle;
  }
  context.Bitmap.reset();
}

void ClearVolume(VolumeOps& ops, VolumeContext& context) {
  context.DirectoryList.clear();
  context.FragmentedList.clear();
  context.ContiguousList.clear();
  context.CellStatsList.clear();
  CloseVolume(ops, context);
}

}  // namespace vornel
