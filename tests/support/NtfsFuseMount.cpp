#include "tests/support/NtfsFuseMount.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "tests/support/FatFixture.h"

namespace vornel::testing {

NtfsFuseMount::NtfsFuseMount(const std::string& image) : root_(image + ".mnt") {
  if (::geteuid() != 0) {
    said_ = "mounting through FUSE needs root";
    return;
  }
  ::mkdir(root_.c_str(), 0755);
  // no_detach keeps the driver in the foreground, its messages on this pipe.
  FILE* driver =
      ::popen(("exec ntfs-3g -o no_detach " + ShellQuote(image) + " " + ShellQuote(root_) + " 2>&1").c_str(), "re");
  if (driver == nullptr) {
    said_ = "ntfs-3g cannot be started";
    return;
  }
  // The driver says "Mounted ..." once the mount is in place, and ends when it fails.
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), driver) != nullptr) {
    said_ += line.data();
    if (std::string(line.data()).rfind("Mounted ", 0) == 0) {
      driver_ = driver;
      return;
    }
  }
  ::pclose(driver);
}

NtfsFuseMount::~NtfsFuseMount() { Unmount(); }

bool NtfsFuseMount::Unmount() {
  if (driver_ == nullptr) return false;
  bool unmounted = RunCommand("umount " + ShellQuote(root_)) == 0;
  // A file the test left open keeps the mount busy; detached, the driver still ends once it closes.
  if (!unmounted) RunCommand("umount -l " + ShellQuote(root_));
  // Reading to the end lets the driver finish writing its messages; pclose then waits for it.
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), driver_) != nullptr) said_ += line.data();
  const int status = ::pclose(driver_);
  driver_ = nullptr;
  ::rmdir(root_.c_str());
  return unmounted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vornel::testing
