#include "platform/device/posix/HostWriters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/device/posix/HostFileLock.h"

namespace vornel::device {
namespace {

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however it grows
  return lock;
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// mountinfo escapes space, tab, newline and backslash in paths as \ooo.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                       field.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos;
    if (octal) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

}  // namespace

bool SetRecordLock(int fd, short type, std::string* holder) {
  struct flock lock = WholeFile(type);
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    if (holder && (error == EAGAIN || error == EACCES)) *holder = RecordLockHolder(fd, type);
    errno = error == EACCES ? EAGAIN : error;
    return false;
  }
  return true;
}

std::string RecordLockHolder(int fd, short type) {
  struct flock lock = WholeFile(type);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return {};
  const std::string kind = lock.l_type == F_WRLCK ? "a write lock" : "a read lock";
  if (lock.l_pid > 0) {
    // A classic fcntl lock, as libntfs-3g's tools take: the system names its process.
    const std::string name = ProcessName(lock.l_pid);
    return "process " + std::to_string(lock.l_pid) + (name.empty() ? "" : " (" + name + ")") + ", which holds " + kind;
  }
  // A lock of an open file description belongs to no process; /proc/locks names the one that took it.
  struct stat st {};
  const std::string holder = ::fstat(fd, &st) == 0 ? LockHolder(st.st_dev, st.st_ino, nullptr, "OFDLCK") : "";
  return (holder.empty() ? std::string("another program") : holder) + ", which holds " + kind;
}

std::string MountOf(dev_t device, ino_t inode, bool block) {
  // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue": the
  // mount point is the fifth field, the type and source follow the lone "-". Read whole and split
  // in place: a batch of moves looks here before it writes, many times in a pass.
  const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string table;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    table.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start < table.size();) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string_view line(table.data() + start, end - start);
    start = end + 1;
    words.clear();
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t from = line.find_first_not_of(" \t", i);
      if (from == std::string_view::npos) break;
      const std::size_t to = std::min(line.find_first_of(" \t", from), line.size());
      words.push_back(line.substr(from, to - from));
      i = to;
    }
    std::size_t dash = 6;
    while (dash < words.size() && words[dash] != "-") ++dash;
    if (dash + 2 >= words.size() || words.size() < 5) continue;
    const std::string source = Unescaped(std::string(words[dash + 2]));
    if (source.empty() || source.front() != '/') continue;  // "proc", "tmpfs", "server:/export"...
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) continue;
    const bool same = block ? S_ISBLK(st.st_mode) && st.st_rdev == device
                            : S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode;
    if (same) return Unescaped(std::string(words[4])) + " (" + std::string(words[dash + 1]) + ")";
  }
  return {};
}

std::string MountedElsewhere(const std::string& path, dev_t device, ino_t inode, bool block) {
  if (const std::string mount = MountOf(device, inode, block); !mount.empty())
    return path + " is mounted at " + mount + ": another file system writes to it; unmount it first";
  if (!block) {
    if (const std::string loop = BusyLoopDeviceOver(device, inode); !loop.empty())
      return path + " is the image behind " + loop + ", which is in use (mounted by the system?): unmount it first";
  }
  return {};
}

}  // namespace vornel::device
