/*
 * Formats exFAT images with mkfs.exfat, checks them with fsck.exfat and mounts them through
 * exfat-fuse, with /usr/sbin and /sbin added to PATH for every tool. A shell filter over the
 * driver's debug log tells when a mount is ready; WriteInTurns and ReadTree then write and read
 * whole trees under the mounted root.
 */
#include "tests/support/ExfatFixture.h"

#include <algorithm>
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
      // This ends the whole process, not just the current test.
      std::exit(77);
    }
  }
}

std::string MakeExfatImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB,
                           std::uint32_t clusterBytes) {
  const std::string path = folder + "/" + name;
  std::string output;
  // truncate makes a file of sizeMiB (64 gives "64M"), and mkfs.exfat formats it in place with
  // clusters of clusterBytes and the label VORNELEX.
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

namespace {
// The driver's log is read line by line by the shell (which reads a pipe byte by byte, unlike awk,
// which waits for a full buffer): its lines until the kernel's INIT request is answered are passed
// on (the driver's errors when it fails), then READY, then the rest is drained to the end.
const FuseDriver kExfatFuse{
    true,
    [](const std::string& device, const std::string& root) {
      // Once a line containing 'opcode: INIT' has been seen, the next line containing 'success'
      // becomes READY and the loop stops; cat then keeps reading so the driver never blocks on a
      // full pipe.
      return "exec 2>&1; PATH=$PATH:/usr/sbin:/sbin mount.exfat-fuse -d " + ShellQuote(device) + " " +
             ShellQuote(root) +
             " 2>&1 | { i=; while IFS= read -r l; do case $l in *'opcode: INIT'*) i=1;; *success*) [ -n \"$i\" ] && "
             "{ echo READY; break; };; esac; printf '%s\\n' \"$l\"; done; cat >/dev/null; }";
    },
    [](const std::string& line) { return line == "READY\n"; },
};
}  // namespace

ExfatMount::ExfatMount(const std::string& image) : FuseMount(image, kExfatFuse) {}

bool WriteInTurns(const std::string& root, const std::map<std::string, std::string>& files, std::size_t chunk) {
  std::size_t longest = 0;
  for (const auto& [path, content] : files) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
    // Every file is created empty first, so the appends below start from nothing even when the
    // path already held content.
    std::ofstream(root + "/" + path, std::ios::binary | std::ios::trunc);
    longest = std::max(longest, content.size());
  }
  // With chunk 4096 and files of 10000 and 5000 bytes, rounds start at 0, 4096 and 8192, and the
  // shorter file is skipped in the last one.
  for (std::size_t at = 0; at < longest; at += chunk) {
    for (const auto& [path, content] : files) {
      if (at >= content.size()) continue;
      std::ofstream out(root + "/" + path, std::ios::binary | std::ios::app);
      out << content.substr(at, chunk);
      // Closing before the check makes a failed flush show in the stream state.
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
    // Keys use forward slashes relative to root, the same form as the paths WriteInTurns takes.
    files[std::filesystem::relative(item.path(), root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace vornel::testing
