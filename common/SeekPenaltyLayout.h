// IOCTL_STORAGE_QUERY_PROPERTY with the seek-penalty property, declared from its documented
// layouts (little-endian, as on every Windows machine).
#pragma once

#include <cstdint>

namespace vornel::common {

inline constexpr std::uint32_t kIoctlStorageQueryProperty = 0x002D1400u;
inline constexpr std::uint32_t kStorageDeviceSeekPenaltyProperty = 7u;
inline constexpr std::uint32_t kPropertyStandardQuery = 0u;

struct StoragePropertyQuery {  // STORAGE_PROPERTY_QUERY, 12 bytes
  std::uint32_t propertyId;
  std::uint32_t queryType;
  std::uint8_t additionalParameters[4];  // one byte declared, padded to the structure's alignment
};
static_assert(sizeof(StoragePropertyQuery) == 12);

struct DeviceSeekPenaltyDescriptor {  // DEVICE_SEEK_PENALTY_DESCRIPTOR, 12 bytes
  std::uint32_t version;
  std::uint32_t size;
  std::uint8_t incursSeekPenalty;  // BOOLEAN: 0 on a solid-state drive
  std::uint8_t padding[3];
};
static_assert(sizeof(DeviceSeekPenaltyDescriptor) == 12);

}  // namespace vornel::common
