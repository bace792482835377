/*
 * Windows file access for the history files: a reader that reads at given offsets from a file
 * others may still write, rename over or delete; a writer that creates a file only when none
 * exists and flushes it to disk; and a lock held on a companion ".lock" file. FileHandle owns each
 * handle and closes it on every return path, so the early returns below leave no handle open.
 * Reads and writes go in pieces of at most 1 GiB because the Win32 calls count bytes in a DWORD.
 */
#include "common/HistoryFileAccess.h"

#include <windows.h>

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

// Splits the 64-bit offset into the two 32-bit halves ReadFile takes, so 0x100000010 gives Offset
// 0x10 and OffsetHigh 1; the event and all other fields stay zero.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class WindowsReadableFile final : public ReadableFile {
 public:
  explicit WindowsReadableFile(HANDLE handle) : file_(handle) {}
  bool Ok() const { return file_.ok(); }

  std::optional<std::uint64_t> Size() const override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool ReadAt(char* data, std::size_t size, std::uint64_t offset) const override {
    while (size > 0) {
      OVERLAPPED at = At(offset);
      DWORD got = 0;
      const DWORD ask = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
      // On a handle opened without FILE_FLAG_OVERLAPPED the OVERLAPPED only names the position, so
      // each piece reads at its own offset. Zero bytes read means the file ended first, which
      // fails the read instead of looping forever.
      if (!::ReadFile(file_.get(), data, ask, &got, &at) || got == 0) return false;
      data += got;
      size -= got;
      offset += got;
    }
    return true;
  }

 private:
  FileHandle file_;
};

}  // namespace

std::unique_ptr<ReadableFile> ReadableFile::Open(const fs::path& path) {
  // Shared for writing and deleting too: the other program replaces the file by renaming over it.
  auto file = std::make_unique<WindowsReadableFile>(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file->Ok()) return nullptr;
  return file;
}

// The new file inherits its folder's permissions, as every file written there does; there is no
// owner to carry over that a program without privileges could set.
bool WriteNewFileDurably(const fs::path& path, const std::string& content, const fs::path*) {
  // CREATE_NEW fails when the file already exists, so an existing file is never overwritten; share
  // mode 0 keeps other opens out until the handle closes.
  const FileHandle out(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.ok()) return false;
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    DWORD put = 0;
    const DWORD ask = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
    if (!::WriteFile(out.get(), data, ask, &put, nullptr) || put == 0) return false;
    data += put;
    left -= put;
  }
  // Success only once the written data has been flushed to the disk.
  return ::FlushFileBuffers(out.get()) != 0;
}

ExclusiveFileLock::ExclusiveFileLock(const fs::path& target) {
  fs::path lockPath = target;
  lockPath += ".lock";
  const HANDLE file = ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  OVERLAPPED whole{};
  // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until no other holder has the range; offset 0
  // with MAXDWORD in both length halves covers every byte the lock file could have. The lock file
  // itself is left in place, and only the open handle carries the lock.
  locked_ = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));  // releases the lock
}

}  // namespace vornel::common
