#include "common/DiskKind.h"

#include <cstddef>
#include <fstream>
#include <system_error>

#include "common/SeekPenaltyLayout.h"

namespace vornel::common {

namespace fs = std::filesystem;

const char* DiskKindWord(DiskKind kind) {
  switch (kind) {
    case DiskKind::Image:
      return "image";
    case DiskKind::SolidState:
      return "SSD";
    case DiskKind::SpinningDisk:
      return "disk";
    case DiskKind::Unknown:
      break;
  }
  return "unknown";
}

DiskKind AskSeekPenalty(StorageQueryCalls& calls) {
  const StoragePropertyQuery query{kStorageDeviceSeekPenaltyProperty, kPropertyStandardQuery, {}};
  DeviceSeekPenaltyDescriptor answer{};
  std::uint32_t returned = 0;
  if (!calls.QueryProperty(&query, sizeof query, &answer, sizeof answer, &returned)) return DiskKind::Unknown;
  // A driver may fill less than the structure: the flag counts only when it was written, and the
  // descriptor's own size must cover it too.
  constexpr std::uint32_t kFlagEnd = offsetof(DeviceSeekPenaltyDescriptor, incursSeekPenalty) + 1;
  if (returned < kFlagEnd || returned > sizeof answer || answer.size < kFlagEnd) return DiskKind::Unknown;
  return answer.incursSeekPenalty == 0 ? DiskKind::SolidState : DiskKind::SpinningDisk;
}

DiskKind KindFromRotationalFlag(const std::string& text) {
  if (text == "0" || text == "0\n") return DiskKind::SolidState;
  if (text == "1" || text == "1\n") return DiskKind::SpinningDisk;
  return DiskKind::Unknown;
}

DiskKind BlockDeviceKind(std::uint32_t major, std::uint32_t minor, const fs::path& sysRoot) {
  std::error_code ec;
  // /sys/dev/block/M:m links to the device's folder; a partition's queue is its disk's.
  fs::path device =
      fs::canonical(sysRoot / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
  if (ec) return DiskKind::Unknown;
  if (fs::exists(device / "partition", ec)) device = device.parent_path();
  std::ifstream flag(device / "queue" / "rotational");
  std::string text;
  if (!flag || !std::getline(flag, text)) return DiskKind::Unknown;
  return KindFromRotationalFlag(text);
}

}  // namespace vornel::common
