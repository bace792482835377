#include "common/SameFile.h"

#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

}  // namespace

std::optional<fs::path> LoopBackingFile(const fs::path& device) {
  const auto st = StatOf(device);
  if (!st || !S_ISBLK(st->st_mode)) return std::nullopt;
  // /sys/dev/block/MAJ:MIN names the device whatever its node is called.
  const fs::path sys = "/sys/dev/block/" + std::to_string(major(st->st_rdev)) + ":" +
                       std::to_string(minor(st->st_rdev)) + "/loop/backing_file";
  std::ifstream in(sys);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty()) return std::nullopt;
  return fs::path(line);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  const auto sa = StatOf(a);
  const auto sb = StatOf(b);
  if (!sa || !sb) return false;
  if (SameIdentity(*sa, *sb)) return true;
  for (const auto& [device, other] : {std::pair{a, *sb}, std::pair{b, *sa}}) {
    const auto backing = LoopBackingFile(device);
    if (!backing) continue;
    const auto sBacking = StatOf(*backing);
    if (sBacking && SameIdentity(*sBacking, other)) return true;
  }
  return false;
}
#else
std::optional<fs::path> LoopBackingFile(const fs::path&) { return std::nullopt; }
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}
#endif

}  // namespace vornel::common
