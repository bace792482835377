#include "common/SameFile.h"

#include <cstdint>
#include <optional>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vornel::common {

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

std::optional<struct stat> StatOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `device` is a loop device set up over the file `other` (as stat gives it). The device is
// asked itself, so this holds where sysfs is not mounted and whatever the file is called now.
bool LoopDeviceOver(const fs::path& device, const struct stat& other) {
  const auto st = StatOf(device);
  if (!st || !S_ISBLK(st->st_mode) || S_ISBLK(other.st_mode)) return false;
  const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  loop_info64 info{};
  const bool over = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0 &&
                    info.lo_device == static_cast<std::uint64_t>(other.st_dev) &&
                    info.lo_inode == static_cast<std::uint64_t>(other.st_ino);
  ::close(fd);
  return over;
}

}  // namespace

bool SameFile(const fs::path& a, const fs::path& b) {
  const auto sa = StatOf(a);
  const auto sb = StatOf(b);
  if (!sa || !sb) return false;
  return SameIdentity(*sa, *sb) || LoopDeviceOver(a, *sb) || LoopDeviceOver(b, *sa);
}
#else
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}
#endif

}  // namespace vornel::common
