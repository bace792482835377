// What kind of disk holds a volume: a solid-state drive gains nothing from defragmentation (it has
// no seek time to save) and every move wears its flash, so the programs show the kind and ask
// before a pass there. Plain C++ without Qt. The question to the system comes through
// StorageQueryCalls, so the query and every way its answer can fall short are tested with a
// stand-in; each system's file (common/windows/, common/posix/) asks the real one. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vornel::common {

enum class DiskKind : unsigned char {
  Unknown,       // the system could not say
  Image,         // an image file: its clusters lie wherever the host's file system put them
  SolidState,    // no seek penalty
  SpinningDisk,  // a disk that seeks
};

// "unknown", "image", "SSD", "disk": the word the programs show.
const char* DiskKindWord(DiskKind kind);

// IOCTL_STORAGE_QUERY_PROPERTY on a volume's device, the one call of the question.
class StorageQueryCalls {
 public:
  virtual ~StorageQueryCalls() = default;
  // False when the device refused or could not be opened.
  virtual bool QueryProperty(const void* query, std::uint32_t querySize, void* answer, std::uint32_t answerSize,
                             std::uint32_t* bytesReturned) = 0;
};

// Asks for the seek-penalty property: SolidState when the device incurs none, SpinningDisk when it
// does, Unknown when it refuses or its answer is too short to hold the flag.
DiskKind AskSeekPenalty(StorageQueryCalls& calls);

// The kernel's rotational flag of a block queue ("0\n" or "1\n"): SolidState or SpinningDisk;
// Unknown for anything else.
DiskKind KindFromRotationalFlag(const std::string& text);

// The block device with this device number, as the kernel describes it under sysRoot ("/sys"):
// its own queue, or for a partition its disk's. Unknown when there is none.
DiskKind BlockDeviceKind(std::uint32_t major, std::uint32_t minor, const std::filesystem::path& sysRoot);

// ---- Per system (common/windows/DiskKindQuery.cpp, common/posix/DiskKindQuery.cpp) ----

// The system's own volume at this letter (on Windows, asked of its device; Unknown elsewhere,
// where only images and devices given by path are volumes).
DiskKind SystemVolumeKind(char letter);
// What a program mounted at a letter: a block device is asked of the kernel (Linux), anything
// else is an image.
DiskKind MountedPathKind(const std::string& path);

}  // namespace vornel::common
