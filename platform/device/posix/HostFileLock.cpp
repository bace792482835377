#include "platform/device/posix/HostFileLock.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vornel::device {
namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// A live process other than this one that has the file open, found through /proc/*/fd; 0 when
// none is. Used where the process that took a lock has gone and left it to a child (flock(1)
// running a command, a program that forked).
pid_t ProcessWithFileOpen(dev_t device, ino_t inode) {
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      struct stat st {};
      if (::stat(fd.path().c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) return pid;
    }
  }
  return 0;
}

}  // namespace

int KeepAboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

std::string LockHolder(dev_t device, ino_t inode, pid_t* pid, const std::string& kind) {
  // Lines look like "3: FLOCK  ADVISORY  WRITE 4711 fd:00:1093 0 EOF" (waiters have "->" after
  // the number); the device is major:minor in hex.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, type, mode, access, where;
    long holder = 0;
    fields >> number >> type;
    if (type != kind) continue;  // also skips waiters ("->")
    fields >> mode >> access >> holder >> where;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
    if (maj != major(device) || min != minor(device) || ino != inode) continue;
    std::string name = FirstLine("/proc/" + std::to_string(holder) + "/comm");
    if (name.empty()) {
      if (const pid_t opener = ProcessWithFileOpen(device, inode)) {
        holder = opener;
        name = FirstLine("/proc/" + std::to_string(holder) + "/comm");
      }
    }
    if (pid) *pid = static_cast<pid_t>(holder);
    std::string text = "process " + std::to_string(holder);
    if (!name.empty()) text += " (" + name + ")";
    return text;
  }
  return {};
}

std::string InUseReason(const std::string& path, dev_t device, ino_t inode) {
  pid_t pid = 0;
  const std::string holder = LockHolder(device, inode, &pid);
  if (pid == ::getpid())
    return path + " is already mounted by this program (at another letter, or through a loop device)";
  return path + " is in use by " + (holder.empty() ? std::string("another program") : holder) +
         ": a volume is changed by one program at a time; wait for it to finish";
}

bool LockExclusive(int fd, const std::string& path, std::string* why) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (!why) return false;
    struct stat st {};
    if (errno == EWOULDBLOCK && ::fstat(fd, &st) == 0)
      *why = InUseReason(path, st.st_dev, st.st_ino);
    else
      *why = "cannot lock " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

// The path of the regular file with this device and inode below `folder` (links not followed),
// looked for among a bounded number of entries; empty when not found. Folder by folder, each read
// on its own: other programs add and remove entries meanwhile, and a folder that vanished or
// cannot be read is passed over rather than ending the search.
std::string FileBelow(const std::filesystem::path& folder, std::uint64_t device, std::uint64_t inode) {
  constexpr int kMostEntries = 100000;
  constexpr int kDeepest = 6;
  std::vector<std::pair<std::filesystem::path, int>> folders{{folder, 0}};  // with their depth
  int seen = 0;
  while (!folders.empty() && seen < kMostEntries) {
    const auto [path, depth] = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    for (std::filesystem::directory_iterator it(path, std::filesystem::directory_options::skip_permission_denied,
                                                error);
         !error && it != std::filesystem::directory_iterator() && seen < kMostEntries; it.increment(error)) {
      ++seen;
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == device &&
          static_cast<std::uint64_t>(st.st_ino) == inode)
        return it->path().string();
      if (S_ISDIR(st.st_mode) && depth < kDeepest) folders.emplace_back(it->path(), depth + 1);
    }
  }
  return {};
}

}  // namespace

std::string LoopBackingFile(int deviceFd, dev_t rdev) {
  loop_info64 info{};
  if (::ioctl(deviceFd, LOOP_GET_STATUS64, &info) != 0) return {};  // not a loop device
  const auto isBacking = [&](const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == info.lo_device &&
           static_cast<std::uint64_t>(st.st_ino) == info.lo_inode;
  };
  const std::string base = "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
  for (const std::string& path : {FirstLine(base + "/loop/backing_file"),
                                  FirstLine(base + "/../loop/backing_file")})  // a partition of a loop device
    if (isBacking(path)) return path;
  // Without sysfs (a chroot or container that has not mounted it) the name the device was set up
  // with, as its setter saw it; the kernel keeps only its first 63 bytes, so a longer name (or a
  // file renamed since) is looked for below the deepest folder of that name that exists.
  const std::string setupName(reinterpret_cast<const char*>(info.lo_file_name),
                              strnlen(reinterpret_cast<const char*>(info.lo_file_name), sizeof info.lo_file_name));
  if (isBacking(setupName)) return setupName;
  if (setupName.empty() || setupName.front() != '/') return {};
  std::error_code error;
  std::filesystem::path folder = std::filesystem::path(setupName).parent_path();
  while (folder.has_relative_path() && !std::filesystem::is_directory(folder, error)) folder = folder.parent_path();
  if (!folder.has_relative_path()) return {};  // never the whole file system
  return FileBelow(folder, info.lo_device, info.lo_inode);
}

namespace {

// Whether the loop device node is set up over the file and something holds it open exclusively.
bool LoopNodeBusyOver(const std::string& node, dev_t device, ino_t inode) {
  const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  loop_info64 info{};
  const bool over = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0 &&
                    info.lo_device == static_cast<std::uint64_t>(device) &&
                    info.lo_inode == static_cast<std::uint64_t>(inode);
  ::close(fd);
  if (!over) return false;
  const int exclusive = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_EXCL);
  if (exclusive >= 0) {
    ::close(exclusive);
    return false;
  }
  return errno == EBUSY;
}

}  // namespace

std::string BusyLoopDeviceOver(dev_t device, ino_t inode) {
  // The loop devices are those sysfs lists, or where it is not mounted the nodes in /dev; each is
  // asked what it is set up over, so no path needs to agree.
  std::error_code error;
  std::vector<std::string> nodes;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("loop", 0) == 0) nodes.push_back("/dev/" + name);
  }
  if (nodes.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.rfind("loop", 0) == 0 && name.find_first_not_of("0123456789", 4) == std::string::npos)
        nodes.push_back(entry.path().string());
    }
  }
  for (const std::string& node : nodes)
    if (LoopNodeBusyOver(node, device, inode)) return node;
  return {};
}

}  // namespace vornel::device
