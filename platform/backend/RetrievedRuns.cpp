#include "platform/backend/RetrievedRuns.h"

#include <cstring>

namespace vornel {

namespace {

// Retrieval pointers read in buffers of this many extents, grown on ERROR_MORE_DATA.
constexpr std::uint32_t kFirstExtents = 64;
constexpr std::uint32_t kMostExtents = 1u << 22;

}  // namespace

bool ReadRetrievedRuns(PerVolumeOps& volume, Handle file, RetrievedRuns* runs) {
  const StartingVcnInput input{0};
  for (std::uint32_t room = kFirstExtents; room <= kMostExtents; room *= 4) {
    std::vector<std::uint8_t> buffer(sizeof(RetrievalPointersHeader) + room * sizeof(RetrievalExtent));
    std::uint32_t returned = 0;
    const bool ok = volume.DeviceIoControl(file, kFsctlGetRetrievalPointers, &input, sizeof input, buffer.data(),
                                           static_cast<std::uint32_t>(buffer.size()), &returned);
    if (!ok && volume.LastError() == kErrorMoreData) continue;
    if (!ok || returned < sizeof(RetrievalPointersHeader)) return false;
    RetrievalPointersHeader header{};
    std::memcpy(&header, buffer.data(), sizeof header);
    if (header.extentCount > room) return false;
    runs->startingVcn = header.startingVcn;
    runs->extents.resize(header.extentCount);
    // A file without clusters has no extents, and an empty vector no storage to copy into.
    if (header.extentCount > 0)
      std::memcpy(runs->extents.data(), buffer.data() + sizeof header, header.extentCount * sizeof(RetrievalExtent));
    return true;
  }
  return false;
}

}  // namespace vornel
