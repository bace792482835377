/*
 * Provides POSIX file access for history files: a read-only file read at given offsets, a new file
 * written whole and synced to disk, and an exclusive lock taken on a companion ".lock" file. Each
 * object owns its descriptor only for its own lifetime, and closing that descriptor is also what
 * releases the lock.
 */
#include "common/HistoryFileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  // A negative value, which is what open returns on failure, is never passed to close.
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Holds the descriptor from Open for as long as the object lives; each read names its own offset.
class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  bool Ok() const { return fd_.ok(); }

  // The size is taken from the open descriptor on every call, so it follows the file's current
  // length. It is nullopt when fstat fails.
  std::optional<std::uint64_t> Size() const override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool ReadAt(char* data, std::size_t size, std::uint64_t offset) const override {
    while (size > 0) {
      // pread uses no shared file position, so each call depends only on its offset. The loop
      // continues after short reads until `size` bytes have arrived.
      const ssize_t n = ::pread(fd_.get(), data, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes means end of file before the request was filled, so a read past the end fails
      // instead of returning partial data.
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  }

 private:
  Descriptor fd_;
};

}  // namespace

std::unique_ptr<ReadableFile> ReadableFile::Open(const fs::path& path) {
  // A failed open gives -1. The object then reports !Ok(), nothing is returned, and its Descriptor
  // closes nothing.
  auto file = std::make_unique<PosixReadableFile>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file->Ok()) return nullptr;
  return file;
}

bool WriteNewFileDurably(const fs::path& path, const std::string& content, const fs::path* ownerFrom) {
  struct stat keep {};
  // Without `ownerFrom`, or when stat on it fails, the new file keeps the mode 0666 as reduced by
  // the process umask.
  const bool keeping = ownerFrom != nullptr && ::stat(ownerFrom->c_str(), &keep) == 0;
  // With O_EXCL, open fails if `path` already exists, so an existing file is never overwritten and
  // the caller must supply an unused name.
  const Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out.ok()) return false;
  if (keeping) {
    // Owner first: a change of owner may clear the set-id bits the mode then restores. Giving a
    // file to another user needs privileges; without them the file is ours, as any rewrite is.
    if (::fchown(out.get(), keep.st_uid, keep.st_gid) != 0) {
      // kept as far as the system allows
    }
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
    // bits.
    if (::fchmod(out.get(), keep.st_mode & 07777) != 0) return false;
  }
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(out.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns zero is treated as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // True only after fsync has flushed the data to disk. The close done by Descriptor afterwards is
  // not checked.
  return ::fsync(out.get()) == 0;
}

// The lock lives on a separate file named after the target plus ".lock" (history.txt locks
// history.txt.lock), which is created when missing and never removed.
ExclusiveFileLock::ExclusiveFileLock(const fs::path& target)
    : handle_(::open((target.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
  if (handle_ < 0) return;
  int rc;
  // Blocks until no other holder has the lock, and retries when a signal interrupts the wait.
  do rc = ::flock(static_cast<int>(handle_), LOCK_EX);
  while (rc != 0 && errno == EINTR);
  // locked_ stays false when either the open or the flock fails; the constructor never throws.
  locked_ = rc == 0;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  // Closing the descriptor releases the flock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace vornel::common
