#include "tests/support/FuseMount.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "tests/support/FatFixture.h"

namespace vornel::testing {

FuseMount::FuseMount(const std::string& image, const FuseDriver& driver) : root_(image + ".mnt") {
  if (::geteuid() != 0) {
    said_ = "mounting through FUSE needs root";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    said_ = "/dev/fuse is not available";
    return;
  }
  std::string source = image;
  if (driver.needsLoopDevice) {
    loop_ = std::make_unique<LoopDevice>(image);
    if (loop_->Path().empty()) {
      said_ = loop_->Why();
      loop_.reset();
      return;
    }
    source = loop_->Path();
  }
  ::mkdir(root_.c_str(), 0755);
  FILE* pipe = ::popen(driver.command(source, root_).c_str(), "re");
  if (pipe == nullptr) {
    said_ = "the FUSE driver cannot be started";
  } else {
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
      said_ += line.data();
      if (driver.saysReady(line.data())) {
        driver_ = pipe;
        return;
      }
    }
    // The driver ended without mounting: what it printed is the reason.
    ::pclose(pipe);
  }
  ::rmdir(root_.c_str());
  loop_.reset();
}

FuseMount::~FuseMount() {
  Unmount();
  loop_.reset();
}

bool FuseMount::Unmount() {
  if (driver_ == nullptr) return false;
  const bool unmounted = RunCommand("umount " + ShellQuote(root_)) == 0;
  // A file the test left open keeps the mount busy; detached, the driver still ends once it closes.
  if (!unmounted) RunCommand("umount -l " + ShellQuote(root_));
  // Reading to the end lets the driver finish writing its messages; pclose then waits for it.
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), driver_) != nullptr) said_ += line.data();
  const int status = ::pclose(driver_);
  driver_ = nullptr;
  ::rmdir(root_.c_str());
  const bool detached = loop_ == nullptr || loop_->Detach();
  loop_.reset();
  return unmounted && detached && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vornel::testing
