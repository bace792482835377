/*
 * Routes each VolumeOps call to a backend volume, either by the drive letter at the start of the
 * path or by an outer handle id that this table issued. CreateFile and FindFirstFile get an inner
 * handle from the volume and store it, with the volume, under a fresh id from nextId_. Later calls
 * look that id up in handles_ or finds_. mutex_ guards the maps and settings. Backend calls that
 * may take long run outside the lock on a copied shared_ptr, while BriefCall runs its call under
 * the lock. A move request is checked against the exclusions and the size rule, and its file
 * handle is swapped for the backend's own, before the volume sees it.
 */
#include "platform/DriveTable.h"

#include <algorithm>
#include <cstring>

#include "platform/SystemClock.h"
#include "platform/SystemVolumes.h"

namespace vornel {
namespace {

// GetLastError is per thread, as on Windows: the worker and the window thread may both ask.
thread_local std::uint32_t tLastError = kErrorSuccess;

// Returns 0 for anything but an ASCII letter, and callers treat 0 as "no letter"; for example 'e'
// gives 'E' and '3' gives 0.
char UpperLetter(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

}  // namespace

DriveTable::DriveTable() = default;
DriveTable::~DriveTable() { UnmountAll(); }

bool DriveTable::Mount(const std::string& volumeName, std::shared_ptr<MountedVolume> volume, std::string* why) {
  std::string reason;
  // The name must be exactly two characters: "e:" gives 'E', while "E:\" gives 0 and is refused
  // below.
  const char letter = volumeName.size() == 2 && volumeName[1] == ':' ? UpperLetter(volumeName[0]) : 0;
  {
    std::lock_guard lock(mutex_);
    if (!volume) {
      reason = "no volume given";
    } else if (letter == 0) {
      reason = "a volume name is a letter A to Z and a colon, such as E:";
    } else if (volumes_.count(letter)) {
      reason = std::string("drive ") + letter + ": is already mounted";
    } else {
      std::uint64_t device = 0, inode = 0;
      // This runs under the same lock as the insertion below, so two mounts of one image racing at
      // different letters cannot both pass; a volume whose HostIdentity returns false skips the
      // check.
      const char other = volume->HostIdentity(&device, &inode) ? LetterOfHostLocked(device, inode) : 0;
      if (other != 0) reason = std::string("this image is already mounted at ") + other + ":";
    }
    if (reason.empty()) {
      volumes_[letter] = std::move(volume);
      return true;
    }
  }
  // *why is written only on refusal, after the lock is released.
  if (why) *why = reason;
  return false;
}

bool DriveTable::Unmount(const std::string& volumeName) {
  // Unlike Mount, this accepts any name beginning "X:", so "E:\" unmounts E; a malformed name
  // gives 0, which Mount never stores, so the call returns false.
  const char letter = volumeName.size() >= 2 && volumeName[1] == ':' ? UpperLetter(volumeName[0]) : 0;
  std::shared_ptr<MountedVolume> volume;
  {
    std::lock_guard lock(mutex_);
    auto it = volumes_.find(letter);
    if (it == volumes_.end()) return false;
    volume = it->second;
    volumes_.erase(it);
    // Every outer handle on this volume is closed in the backend and erased under the lock, so
    // later calls with those ids fail with kErrorInvalidHandle; file handles also drop their kept
    // path.
    for (auto* table : {&handles_, &finds_}) {
      for (auto h = table->begin(); h != table->end();) {
        if (h->second.volume == volume) {
          if (table == &handles_) {
            volume->CloseHandle(h->second.inner);
            keptPaths_.erase(h->first);
          } else {
            volume->FindClose(h->second.inner);
          }
          h = table->erase(h);
        } else {
          ++h;
        }
      }
    }
  }
  // Flushed outside the lock, and after removal so no new call reaches the volume; the local
  // shared_ptr keeps it alive until the end of the call.
  volume->Flush();
  return true;
}

void DriveTable::UnmountAll() {
  // Letters() takes and releases the lock before Unmount locks again, so there is no
  // self-deadlock; system letters in that list are not in volumes_, so their Unmount returns false
  // and leaves them open.
  for (char letter : Letters()) Unmount(std::string{letter, ':'});
}

char DriveTable::LetterOfHost(std::uint64_t device, std::uint64_t inode) const {
  std::lock_guard lock(mutex_);
  return LetterOfHostLocked(device, inode);
}

// The caller must hold mutex_; this is a linear scan over the mounted volumes.
char DriveTable::LetterOfHostLocked(std::uint64_t device, std::uint64_t inode) const {
  for (const auto& [letter, mounted] : volumes_) {
    std::uint64_t d = 0, i = 0;
    if (mounted->HostIdentity(&d, &i) && d == device && i == inode) return letter;
  }
  return 0;
}

std::shared_ptr<MountedVolume> DriveTable::Volume(char letter) const {
  // A mounted volume wins over a system one; whatever OpenSystemVolume returns is cached under the
  // letter, so each letter is opened at most once.
  letter = UpperLetter(letter);
  std::lock_guard lock(mutex_);
  auto it = volumes_.find(letter);
  if (it != volumes_.end()) return it->second;
  if (!systemVolumes_) return nullptr;
  // Opened once and kept, so the volume's dirty state and move failures last between calls.
  auto opened = openedSystemVolumes_.find(letter);
  if (opened == openedSystemVolumes_.end())
    opened = openedSystemVolumes_.emplace(letter, OpenSystemVolume(letter)).first;
  return opened->second;
}

std::vector<char> DriveTable::Letters() const {
  std::lock_guard lock(mutex_);
  std::vector<char> letters;
  for (const auto& entry : volumes_) letters.push_back(entry.first);
  if (systemVolumes_) {
    // System letters that are already mounted are not listed twice; sorting is needed only here,
    // because the map alone already yields ascending keys.
    for (char letter : SystemVolumeLetters())
      if (volumes_.count(letter) == 0) letters.push_back(letter);
    std::sort(letters.begin(), letters.end());
  }
  return letters;
}

void DriveTable::UseSystemVolumes(bool on) {
  std::lock_guard lock(mutex_);
  systemVolumes_ = on;
}

void DriveTable::SetSleepFunction(std::function<void(std::uint32_t)> sleep) {
  std::lock_guard lock(mutex_);
  sleep_ = std::move(sleep);
}

void DriveTable::SetPacing(bool on) {
  std::lock_guard lock(mutex_);
  pacing_ = on;
}

void DriveTable::SetClock(std::function<LocalDate()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

void DriveTable::SetError(std::uint32_t error) const { tLastError = error; }
std::uint32_t DriveTable::LastError() const { return tLastError; }

// A path with no drive letter gives null, which callers report as kErrorPathNotFound.
std::shared_ptr<MountedVolume> DriveTable::Route(const std::string& path) const {
  const char letter = DriveLetterOf(path);
  if (letter == 0) return nullptr;
  return Volume(letter);
}

// The Routed entry is copied under the lock; the copied shared_ptr keeps the volume alive after
// unlocking, even if it is unmounted meanwhile.
bool DriveTable::Lookup(const HandleTable<Routed>& table, std::int64_t outer, Routed* routed) const {
  std::lock_guard lock(mutex_);
  auto it = table.find(outer);
  if (it == table.end()) return false;
  *routed = it->second;
  return true;
}

bool DriveTable::KeptPath(std::int64_t outer, std::string* path) const {
  std::lock_guard lock(mutex_);
  const auto kept = keptPaths_.find(outer);
  if (kept == keptPaths_.end()) return false;
  *path = kept->second;
  return true;
}

template <class Call>
bool DriveTable::BriefCall(const HandleTable<Routed>& table, std::int64_t outer, Call call) {
  std::lock_guard lock(mutex_);
  const auto it = table.find(outer);
  if (it == table.end()) {
    SetError(kErrorInvalidHandle);
    return false;
  }
  MountedVolume& volume = *it->second.volume;
  const bool ok = call(volume, it->second.inner);
  SetError(ok ? kErrorSuccess : volume.LastError());
  return ok;
}

Handle DriveTable::CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share,
                              std::uint32_t disposition, std::uint32_t flags) {
  auto volume = Route(path);
  if (!volume) {
    SetError(kErrorPathNotFound);
    return kInvalidHandle;
  }
  const Handle inner = volume->CreateFile(path, access, share, disposition, flags);
  if (inner == kInvalidHandle) {
    SetError(volume->LastError());
    return kInvalidHandle;
  }
  // The path is stored only if a refusing rule is on at open time; a handle opened earlier has
  // none, and DeviceIoControl refuses its moves.
  const bool keepPath = MovesRefusedByFile();
  std::lock_guard lock(mutex_);
  // One counter serves both handles_ and finds_, so a file id and a search id never coincide; ids
  // start at 1.
  const Handle outer = nextId_++;
  handles_.emplace(outer, Routed{std::move(volume), inner});
  if (keepPath) keptPaths_.emplace(outer, path);
  SetError(kErrorSuccess);
  return outer;
}

bool DriveTable::CloseHandle(Handle handle) {
  Routed routed;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
      SetError(kErrorInvalidHandle);
      return false;
    }
    // The entry is taken out under the lock and the backend close runs outside it; the result is
    // the backend's own.
    routed = std::move(it->second);
    handles_.erase(it);
    // The emptiness test avoids a look-up on every close while no paths are kept.
    if (!keptPaths_.empty()) keptPaths_.erase(handle);
  }
  return routed.volume->CloseHandle(routed.inner);
}

namespace {
thread_local std::string tLastExcludedMove;
thread_local std::string tLastSkippedMove;
}  // namespace

std::string DriveTable::LastExcludedMove() { return tLastExcludedMove; }
std::string DriveTable::LastSkippedMove() { return tLastSkippedMove; }

bool DriveTable::MovesRefusedByFile() const { return !exclusions_.Empty() || sizeRule_.Limit() != 0; }

// A limit of 0 turns the rule off, and a cached decision for the folded path is reused. Otherwise
// the extents and cluster size are read, for example 8 sectors of 512 bytes give 4096 bytes per
// cluster. The answer is cached only when both reads succeed.
bool DriveTable::SkippedBySize(const Routed& file, const std::string& path) {
  const std::uint64_t limit = sizeRule_.Limit();
  if (limit == 0) return false;
  if (const auto decided = sizeRule_.Decision(path)) return *decided;
  // Asked of the backend itself; when it cannot tell, the move goes on and the backend answers it.
  RetrievedRuns runs;
  DiskFreeSpace geometry;
  const std::string root = std::string(1, DriveLetterOf(path)) + ":\\";
  if (!ReadRetrievedRuns(*file.volume, file.inner, &runs) || !file.volume->GetDiskFreeSpace(root, &geometry))
    return false;
  const std::uint64_t bytesPerCluster = std::uint64_t{geometry.sectorsPerCluster} * geometry.bytesPerSector;
  const bool skipped = FragmentSizeRule::AllFragmentsAtLeast(runs, bytesPerCluster, limit);
  sizeRule_.Decide(path, skipped);
  return skipped;
}

bool DriveTable::DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                 std::uint32_t outSize, std::uint32_t* bytesReturned) {
  Routed routed;
  if (!Lookup(handles_, handle, &routed)) {
    SetError(kErrorInvalidHandle);
    return false;
  }
  if (code == kFsctlMoveFile) {
    // The request names the file by our handle; the backend knows it by its own.
    if (in == nullptr || inSize < sizeof(std::int64_t)) {
      SetError(kErrorInvalidParameter);
      return false;
    }
    // The input is copied so its first eight bytes can be replaced by the backend's handle without
    // writing into the caller's buffer.
    std::vector<std::uint8_t> request(static_cast<const std::uint8_t*>(in),
                                      static_cast<const std::uint8_t*>(in) + inSize);
    Handle fileOuter = 0;
    std::memcpy(&fileOuter, request.data(), sizeof fileOuter);
    Routed file;
    // The file must belong to the same volume as the handle the request is sent through.
    if (!Lookup(handles_, fileOuter, &file) || file.volume != routed.volume) {
      SetError(kErrorInvalidHandle);
      return false;
    }
    std::string path;
    const bool pathKept = KeptPath(fileOuter, &path);
    // A file opened before the first pattern or the size limit was set has no path to decide by:
    // its move is refused as a failure, since it may be one the user wants left alone.
    if (!pathKept && MovesRefusedByFile()) {
      tLastExcludedMove.clear();
      SetError(kErrorAccessDenied);
      return false;
    }
    // Refused here, not by the backend, so it never counts among the volume's move failures.
    const bool excluded = exclusions_.Excludes(path);
    // Set on every move request, so a refusal from an earlier move is never reported for this one.
    tLastExcludedMove = excluded ? path : std::string();
    tLastSkippedMove.clear();
    if (excluded) {
      exclusions_.Refusals().Count(path);
      SetError(kErrorAccessDenied);
      return false;
    }
    // The size rule is asked only after the exclusions have let the move through.
    if (SkippedBySize(file, path)) {
      tLastSkippedMove = path;
      sizeRule_.Refusals().Count(path);
      SetError(kErrorAccessDenied);
      return false;
    }
    // The outer id is swapped for the backend's inner handle; the rest of the request and inSize
    // pass through unchanged.
    std::memcpy(request.data(), &file.inner, sizeof file.inner);
    const bool ok =
        routed.volume->DeviceIoControl(routed.inner, code, request.data(), inSize, out, outSize, bytesReturned);
    SetError(ok ? kErrorSuccess : routed.volume->LastError());
    return ok;
  }
  // Other control codes go to the backend as given.
  const bool ok = routed.volume->DeviceIoControl(routed.inner, code, in, inSize, out, outSize, bytesReturned);
  SetError(ok ? kErrorSuccess : routed.volume->LastError());
  return ok;
}

bool DriveTable::GetDiskFreeSpace(const std::string& root, DiskFreeSpace* out) {
  auto volume = Route(root);
  if (!volume) {
    SetError(kErrorPathNotFound);
    return false;
  }
  const bool ok = volume->GetDiskFreeSpace(root, out);
  SetError(ok ? kErrorSuccess : volume->LastError());
  return ok;
}

bool DriveTable::GetDiskFreeSpaceEx(const std::string& root, DiskFreeSpaceEx* out) {
  auto volume = Route(root);
  if (!volume) {
    SetError(kErrorPathNotFound);
    return false;
  }
  const bool ok = volume->GetDiskFreeSpaceEx(root, out);
  SetError(ok ? kErrorSuccess : volume->LastError());
  return ok;
}

bool DriveTable::GetFileInformationByHandle(Handle handle) {
  return BriefCall(handles_, handle,
                   [](MountedVolume& volume, std::int64_t inner) { return volume.GetFileInformationByHandle(inner); });
}

FindHandle DriveTable::FindFirstFile(const std::string& pattern, FindData* out) {
  auto volume = Route(pattern);
  if (!volume) {
    SetError(kErrorPathNotFound);
    return kInvalidFindHandle;
  }
  const FindHandle inner = volume->FindFirstFile(pattern, out);
  if (inner == kInvalidFindHandle) {
    SetError(volume->LastError());
    return kInvalidFindHandle;
  }
  std::lock_guard lock(mutex_);
  const FindHandle outer = nextId_++;
  finds_.emplace(outer, Routed{volume, inner});
  SetError(kErrorSuccess);
  return outer;
}

bool DriveTable::FindNextFile(FindHandle find, FindData* out) {
  return BriefCall(finds_, find,
                   [out](MountedVolume& volume, std::int64_t inner) { return volume.FindNextFile(inner, out); });
}

bool DriveTable::FindClose(FindHandle find) {
  Routed routed;
  {
    std::lock_guard lock(mutex_);
    auto it = finds_.find(find);
    if (it == finds_.end()) {
      SetError(kErrorInvalidHandle);
      return false;
    }
    routed = std::move(it->second);
    finds_.erase(it);
  }
  return routed.volume->FindClose(routed.inner);
}

// No volume gives false; neither this nor PathFileExists sets the thread's last error.
bool DriveTable::PathIsDirectory(const std::string& path) {
  auto volume = Route(path);
  return volume && volume->PathIsDirectory(path);
}

bool DriveTable::PathFileExists(const std::string& path) {
  auto volume = Route(path);
  return volume && volume->PathFileExists(path);
}

// The clock is copied under the lock and called outside it, so a slow clock never holds the table.
LocalDate DriveTable::GetLocalTime() {
  std::function<LocalDate()> clock;
  {
    std::lock_guard lock(mutex_);
    clock = clock_;
  }
  if (clock) return clock();
  return SystemLocalDate();
}

// With pacing off the call returns at once without pausing; otherwise the sleep function is copied
// so the pause runs unlocked.
void DriveTable::Sleep(std::uint32_t milliseconds) {
  std::function<void(std::uint32_t)> sleep;
  {
    std::lock_guard lock(mutex_);
    if (!pacing_) return;
    sleep = sleep_;
  }
  if (sleep)
    sleep(milliseconds);
  else
    SystemSleep(milliseconds);
}

// Built on first use; at program exit its destructor unmounts every mounted volume.
DriveTable& Drives() {
  static DriveTable table;
  return table;
}

VolumeOps& PlatformOps() { return Drives(); }

}  // namespace vornel
