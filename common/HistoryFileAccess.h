// The history file's system calls: positioned reads, a durable write of a new file, and the lock
// that keeps two writers apart. One file per system (posix/, windows/ HistoryFileAccess.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vornel::common {

// A file opened for reading, closed when it goes out of scope.
class ReadableFile {
 public:
  static std::unique_ptr<ReadableFile> Open(const std::filesystem::path& path);
  virtual ~ReadableFile() = default;
  virtual std::optional<std::uint64_t> Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false when the file ends first or a read fails.
  virtual bool ReadAt(char* data, std::size_t size, std::uint64_t offset) const = 0;
};

// Creates `path` (which must not exist), writes `content` and flushes it to the disk before
// returning true, so the rename that follows never exposes a file whose data has not reached the
// disk. `ownerFrom`: a file whose owner and permissions the new one takes, or null.
bool WriteNewFileDurably(const std::filesystem::path& path, const std::string& content,
                         const std::filesystem::path* ownerFrom);

// Holds an exclusive lock on "<file>.lock" for its lifetime, waiting for it. The lock file is never
// removed: a process waiting on a removed one would hold a lock nobody else sees.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(const std::filesystem::path& target);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE's value on Windows
  bool locked_ = false;
};

}  // namespace vornel::common
