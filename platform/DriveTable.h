// The drive table: which backend answers for which drive letter (non-Windows builds).
//
// It is itself a VolumeOps: the engine talks to it as to one machine's volumes, and it routes every
// call by the drive letter at the start of the path ("X:\..." or the device path "\\.\X:"). A path
// without a mounted letter finds nothing; nothing reaches the host's own files. Backends receive the
// engine's paths unchanged (letter included) and answer for their own volume only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/volume/VolumeOps.h"
#include "platform/FragmentSizeRule.h"
#include "platform/MoveExclusions.h"
#include "platform/VolumePath.h"
#include "platform/backend/HandleTable.h"
#include "platform/backend/MountedVolume.h"

namespace vornel {

class DriveTable final : public VolumeOps {
 public:
  DriveTable();
  ~DriveTable() override;

  // Mounts at "X:" (any letter case; kept upper case). Refused, with *why, for a malformed name, a
  // letter in use or a host file already mounted at another letter.
  bool Mount(const std::string& volumeName, std::shared_ptr<MountedVolume> volume, std::string* why);
  // False when the letter was not mounted. Flushes the volume; open handles of it become invalid.
  bool Unmount(const std::string& volumeName);
  void UnmountAll();
  std::shared_ptr<MountedVolume> Volume(char letter) const;
  std::vector<char> Letters() const;  // mounted letters (and the system's, see UseSystemVolumes), ascending
  // The letter the host file (device and inode, as MountedVolume::HostIdentity gives them) is
  // mounted at, or 0.
  char LetterOfHost(std::uint64_t device, std::uint64_t inode) const;

  // Pacing pauses go here; tests and benchmarks switch them off or record them.
  void SetSleepFunction(std::function<void(std::uint32_t)> sleep);
  // The map's pacing pauses are for a live display; a program that shows none switches them off.
  void SetPacing(bool on);
  void SetClock(std::function<LocalDate()> clock);
  // On: a letter nothing is mounted at answers with the system's own volume there, if it has one
  // (platform/SystemVolumes.h; Windows only), and Letters() lists those too. Off by default.
  void UseSystemVolumes(bool on);
  // The files whose moves are refused (kErrorAccessDenied) before any backend sees them.
  MoveExclusions& Exclusions() { return exclusions_; }
  // The file of the last move asked on the calling thread when the exclusions refused it; empty
  // when that move was not refused as excluded. The engine reports a move's outcome on the thread
  // that asked for it, so a program can tell a held-back move from a failed one.
  static std::string LastExcludedMove();
  // Files whose fragments are all large enough to be left as they are (kErrorAccessDenied for their
  // moves, after the exclusions); LastSkippedMove as LastExcludedMove, for this rule.
  FragmentSizeRule& SizeRule() { return sizeRule_; }
  static std::string LastSkippedMove();

  Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) override;
  bool CloseHandle(Handle handle) override;
  bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned) override;
  std::uint32_t LastError() const override;
  bool GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) override;
  bool GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) override;
  bool GetFileInformationByHandle(Handle handle) override;
  FindHandle FindFirstFile(const std::string& pattern, FindData* out) override;
  bool FindNextFile(FindHandle find, FindData* out) override;
  bool FindClose(FindHandle find) override;
  bool PathIsDirectory(const std::string& path) override;
  bool PathFileExists(const std::string& path) override;
  LocalDate GetLocalTime() override;
  void Sleep(std::uint32_t milliseconds) override;

 private:
  struct Routed {
    std::shared_ptr<MountedVolume> volume;
    std::int64_t inner = -1;
  };
  std::shared_ptr<MountedVolume> Route(const std::string& path) const;
  // Copies the volume and the backend's handle.
  bool Lookup(const HandleTable<Routed>& table, std::int64_t outer, Routed* routed) const;
  // A short call that never writes (a handle's information, a listing's next entry: from memory on
  // image volumes, at most a folder read on a system volume), made under the table's lock. An
  // analysis makes them for every file; the lock alone keeps an unmount from ending the volume
  // meanwhile, where a copy of the volume's pointer would add two atomic operations to each. Fails
  // with kErrorInvalidHandle when `outer` is not open.
  template <class Call>
  bool BriefCall(const HandleTable<Routed>& table, std::int64_t outer, Call call);
  // The file handle's path as it was opened, when it was kept (false otherwise).
  bool KeptPath(std::int64_t outer, std::string* path) const;
  void SetError(std::uint32_t error) const;
  char LetterOfHostLocked(std::uint64_t device, std::uint64_t inode) const;
  // Whether the exclusions or the size rule may refuse a file's moves.
  bool MovesRefusedByFile() const;
  // Whether the size rule leaves the file (opened as `file` by `path`) as it is.
  bool SkippedBySize(const Routed& file, const std::string& path);

  mutable std::mutex mutex_;
  std::map<char, std::shared_ptr<MountedVolume>> volumes_;
  bool systemVolumes_ = false;
  mutable std::map<char, std::shared_ptr<MountedVolume>> openedSystemVolumes_;  // opened on first use
  HandleTable<Routed> handles_;
  HandleTable<Routed> finds_;
  // A file handle's path as it was opened, kept only while a rule that refuses moves by file is on
  // (exclusions, the size rule). Apart from the handles, so that the calls of an analysis, which
  // opens every file of the volume and looks its handle up several times, neither copy the path
  // nor carry a string with every look-up.
  HandleTable<std::string> keptPaths_;
  std::int64_t nextId_ = 1;
  std::function<void(std::uint32_t)> sleep_;
  bool pacing_ = true;
  std::function<LocalDate()> clock_;
  MoveExclusions exclusions_;
  FragmentSizeRule sizeRule_;
};

// The library's one drive table.
DriveTable& Drives();

}  // namespace vornel
