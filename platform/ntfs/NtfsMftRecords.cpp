#include "platform/ntfs/NtfsMftRecords.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::ntfs {

namespace {

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint64_t MftRecordCount(const ntfs_volume* volume) {
  if (volume->mft_na == nullptr || volume->mft_record_size == 0 || volume->mft_na->initialized_size < 0) return 0;
  return static_cast<std::uint64_t>(volume->mft_na->initialized_size) / volume->mft_record_size;
}

bool ForEachMftRecord(ntfs_volume* volume, const RecordVisitor& visit, std::string* why, std::uint64_t pieceBytes) {
  const std::uint32_t size = volume->mft_record_size;
  const std::uint64_t records = MftRecordCount(volume);
  if (volume->mft_na == nullptr || size == 0) {
    *why = "$MFT cannot be read";
    return false;
  }
  const std::uint64_t perPiece = std::max<std::uint64_t>(1, pieceBytes / size);
  std::vector<std::uint8_t> piece(std::min(records, perPiece) * size);
  for (std::uint64_t first = 0; first < records; first += perPiece) {
    const std::uint64_t count = std::min(perPiece, records - first);
    const auto bytes = static_cast<s64>(count * size);
    if (ntfs_attr_pread(volume->mft_na, static_cast<s64>(first * size), bytes, piece.data()) != bytes) {
      *why = "$MFT cannot be read";
      return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) visit(first + i, piece.data() + i * size);
  }
  return true;
}

std::uint64_t RecordDigest(const std::uint8_t* raw, std::uint32_t size) {
  // Four lanes of 64-bit words, each multiplied and rotated as the fast non-cryptographic hashes
  // do: four chains run side by side in the processor, as fast as a mount's reading needs for a
  // million records. This guards against changes, not against an adversary choosing bytes (who
  // could write the disk anyway).
  std::uint64_t a = 0x9e3779b97f4a7c15ull ^ size, b = 0xc2b2ae3d27d4eb4full, c = 0x165667b19e3779f9ull,
                d = 0x27d4eb2f165667c5ull;
  const auto step = [raw](std::uint64_t lane, std::uint32_t at) {
    std::uint64_t x = 0;
    std::memcpy(&x, raw + at, 8);
    return std::rotl(lane ^ (x * 0x87c37b91114253d5ull), 31) * 0x4cf5ad432745937full;
  };
  std::uint32_t at = 0;
  for (; at + 32 <= size; at += 32) {
    a = step(a, at);
    b = step(b, at + 8);
    c = step(c, at + 16);
    d = step(d, at + 24);
  }
  for (; at < size; ++at) a = (a ^ raw[at]) * 0x100000001b3ull;
  return Mix(a ^ Mix(b ^ Mix(c ^ Mix(d))));
}

}  // namespace vornel::ntfs
