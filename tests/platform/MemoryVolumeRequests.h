// Raw device-control requests for the platform tests: each issues one request with a chosen
// output size and decodes what came back, so a test reads as the call it checks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "engine/volume/VolumeOps.h"

namespace vornel::test {

struct BitmapAnswer {
  bool ok = false;
  std::uint32_t error = 0;
  std::uint32_t returned = 0;
  VolumeBitmapHeader header{};
  std::vector<std::uint8_t> bits;  // the bytes after the header that were returned
};

// The output is prefilled with 0xEE so that bytes the volume did not write stand out. The header
// and bits are decoded only when returned covers the header, and bits are the bytes from the
// header's end up to returned; error is 0 on success.
inline BitmapAnswer RequestBitmap(PerVolumeOps& ops, Handle volume, std::uint32_t outSize, std::int64_t startLcn = 0) {
  const StartingLcnInput input{startLcn};
  std::vector<std::uint8_t> out(outSize, 0xEE);
  BitmapAnswer answer;
  answer.ok =
      ops.DeviceIoControl(volume, kFsctlGetVolumeBitmap, &input, sizeof input, out.data(), outSize, &answer.returned);
  answer.error = answer.ok ? 0 : ops.LastError();
  if (answer.returned >= sizeof answer.header) {
    std::memcpy(&answer.header, out.data(), sizeof answer.header);
    answer.bits.assign(out.begin() + sizeof answer.header, out.begin() + answer.returned);
  }
  return answer;
}

struct RetrievalAnswer {
  bool ok = false;
  std::uint32_t error = 0;
  std::uint32_t returned = 0;
  RetrievalPointersHeader header{};
  std::vector<RetrievalExtent> extents;
};

// After the header, decodes header.extentCount extents laid end to end. On a short buffer the
// extents that fit are still decoded; error is 0 on success.
inline RetrievalAnswer RequestRetrieval(PerVolumeOps& ops, Handle file, std::uint32_t outSize,
                                        std::int64_t startVcn = 0) {
  const StartingVcnInput input{startVcn};
  std::vector<std::uint8_t> out(outSize, 0xEE);
  RetrievalAnswer answer;
  answer.ok = ops.DeviceIoControl(file, kFsctlGetRetrievalPointers, &input, sizeof input, out.data(), outSize,
                                  &answer.returned);
  answer.error = answer.ok ? 0 : ops.LastError();
  if (answer.returned >= sizeof answer.header) {
    std::memcpy(&answer.header, out.data(), sizeof answer.header);
    for (std::uint32_t i = 0; i < answer.header.extentCount; ++i) {
      RetrievalExtent extent{};
      std::memcpy(&extent, out.data() + sizeof answer.header + i * sizeof extent, sizeof extent);
      answer.extents.push_back(extent);
    }
  }
  return answer;
}

// FSCTL_MOVE_FILE on the volume handle; returns 0 on success, else the error.
inline std::uint32_t RequestMove(PerVolumeOps& ops, Handle volume, Handle file, std::int64_t vcn, std::int64_t lcn,
                                 std::uint32_t count) {
  // The request goes to the volume handle and names the file inside it; no output is expected.
  const MoveFileData request{file, vcn, lcn, count, 0};
  std::uint32_t returned = 0;
  if (ops.DeviceIoControl(volume, kFsctlMoveFile, &request, sizeof request, nullptr, 0, &returned)) return 0;
  return ops.LastError();
}

// Prefixes the letter with the device path "\\.\", giving "\\.\E:", opened for reading and writing
// with read and write sharing.
inline Handle OpenVolumeDevice(PerVolumeOps& ops, const std::string& letter = "E:") {
  return ops.CreateFile("\\\\.\\" + letter, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                        kOpenExisting, 0);
}

// Opens for reading only; folders need kFileFlagBackupSemantics in flags.
inline Handle OpenEntry(PerVolumeOps& ops, const std::string& path, std::uint32_t flags = 0) {
  return ops.CreateFile(path, kGenericRead, kFileShareRead, kOpenExisting, flags);
}

}  // namespace vornel::test
