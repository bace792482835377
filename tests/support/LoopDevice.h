// A loop device over an image for the length of a test (or until Detach); Path() is empty, and
// Why() says why, where none can be made (no root, no free device).
#pragma once

#include <string>

#include "tests/support/FatFixture.h"

namespace vornel::testing {

class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image, bool readOnly = false) {
    std::string output;
    if (RunCommand(std::string("losetup -f --show ") + (readOnly ? "-r " : "") + ShellQuote(image), &output) != 0) {
      why_ = "no loop device: " + output;
      return;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
      output.pop_back();
    path_ = output;
    if (path_.empty()) why_ = "no loop device: losetup named none";
  }
  ~LoopDevice() { Detach(); }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Why() const { return why_; }
  // True when the device was detached, or there was none.
  bool Detach() {
    if (path_.empty()) return true;
    const bool detached = RunCommand("losetup -d " + ShellQuote(path_)) == 0;
    path_.clear();
    return detached;
  }

 private:
  std::string path_;
  std::string why_;
};

}  // namespace vornel::testing
