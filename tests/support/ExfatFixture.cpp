#include "tests/support/ExfatFixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tests/support/FatFixture.h"

namespace vornel::testing {

void RequireExfatTools() {
  for (const char* tool : {"mkfs.exfat", "fsck.exfat"}) {
    if (RunCommand(std::string("PATH=$PATH:/usr/sbin:/sbin command -v ") + tool + " >/dev/null 2>&1") != 0) {
      std::cout << "SKIPPED: " << tool << " is missing (install exfatprogs)" << std::endl;
      std::exit(77);
    }
  }
}

std::string MakeExfatImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB,
                           std::uint32_t clusterBytes) {
  const std::string path = folder + "/" + name;
  std::string output;
  const int code = RunCommand("truncate -s " + std::to_string(sizeMiB) + "M " + ShellQuote(path) +
                                  " && PATH=$PATH:/usr/sbin:/sbin mkfs.exfat -c " + std::to_string(clusterBytes) +
                                  " -L VORNELEX " + ShellQuote(path),
                              &output);
  if (code != 0) std::cerr << "mkfs.exfat failed: " << output << std::endl;
  return path;
}

int FsckExfat(const std::string& image, std::string* output) {
  return RunCommand("PATH=$PATH:/usr/sbin:/sbin fsck.exfat -n " + ShellQuote(image), output);
}

ExfatMount::ExfatMount(const std::string& image) : root_(image + ".mnt") {
  if (::geteuid() != 0) {
    said_ = "mounting through FUSE needs root";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    said_ = "/dev/fuse is not available";
    return;
  }
  std::string loop;
  if (RunCommand("losetup -f --show " + ShellQuote(image), &loop) != 0 || loop.empty()) {
    said_ = "no loop device: " + loop;
    return;
  }
  while (!loop.empty() && (loop.back() == '\n' || loop.back() == '\r')) loop.pop_back();
  loop_ = loop;
  ::mkdir(root_.c_str(), 0755);
  // The driver's log is read line by line by the shell (which reads a pipe byte by byte, unlike
  // awk, which waits for a full buffer): its lines until the kernel's INIT request is answered are
  // passed on (the driver's errors when it fails), then READY, then the rest is drained to the end.
  const std::string command =
      "exec 2>&1; PATH=$PATH:/usr/sbin:/sbin mount.exfat-fuse -d " + ShellQuote(loop_) + " " + ShellQuote(root_) +
      " 2>&1 | { i=; while IFS= read -r l; do case $l in *'opcode: INIT'*) i=1;; *success*) [ -n \"$i\" ] && "
      "{ echo READY; break; };; esac; printf '%s\\n' \"$l\"; done; cat >/dev/null; }";
  FILE* driver = ::popen(command.c_str(), "re");
  if (driver == nullptr) {
    said_ = "mount.exfat-fuse cannot be started";
    return;
  }
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), driver) != nullptr) {
    if (std::string(line.data()) == "READY\n") {
      driver_ = driver;
      return;
    }
    said_ += line.data();
  }
  ::pclose(driver);
  ::rmdir(root_.c_str());
  RunCommand("losetup -d " + ShellQuote(loop_));
  loop_.clear();
}

ExfatMount::~ExfatMount() {
  Unmount();
  if (!loop_.empty()) RunCommand("losetup -d " + ShellQuote(loop_));
}

bool ExfatMount::Unmount() {
  if (driver_ == nullptr) return false;
  bool unmounted = RunCommand("umount " + ShellQuote(root_)) == 0;
  if (!unmounted) RunCommand("umount -l " + ShellQuote(root_));
  // The filter ends when the driver does; pclose waits for both.
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), driver_) != nullptr) {
  }
  const int status = ::pclose(driver_);
  driver_ = nullptr;
  ::rmdir(root_.c_str());
  const bool detached = RunCommand("losetup -d " + ShellQuote(loop_)) == 0;
  loop_.clear();
  return unmounted && detached && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteInTurns(const std::string& root, const std::map<std::string, std::string>& files, std::size_t chunk) {
  std::size_t longest = 0;
  for (const auto& [path, content] : files) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
    std::ofstream(root + "/" + path, std::ios::binary | std::ios::trunc);
    longest = std::max(longest, content.size());
  }
  for (std::size_t at = 0; at < longest; at += chunk) {
    for (const auto& [path, content] : files) {
      if (at >= content.size()) continue;
      std::ofstream out(root + "/" + path, std::ios::binary | std::ios::app);
      out << content.substr(at, chunk);
      out.close();
      if (!out) return false;
    }
  }
  return true;
}

std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    files[std::filesystem::relative(item.path(), root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace vornel::testing
