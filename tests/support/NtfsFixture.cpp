#include "tests/support/NtfsFixture.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "tests/support/FatFixture.h"

namespace vornel::testing {

namespace {

void Check(int code, const std::string& what, const std::string& output) {
  if (code != 0) throw std::runtime_error(what + " failed (" + std::to_string(code) + "): " + output);
}

std::string Run(const std::string& command, const std::string& what) {
  std::string output;
  Check(RunCommand(command, &output), what, output);
  return output;
}

// A volume path as the tools take it: from the root, with forward slashes.
std::string ToolPath(const std::string& path) { return "/" + path; }

}  // namespace

void RequireNtfsTools() {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  for (const char* tool :
       {"mkntfs", "ntfscp", "ntfsinfo", "ntfscat", "ntfsfix", "ntfsls", "ntfsfallocate", "ntfstruncate"}) {
    if (RunCommand(std::string("PATH=$PATH:/usr/sbin:/sbin command -v ") + tool + " >/dev/null 2>&1") != 0) {
      std::cout << "SKIPPED: " << tool << " is missing (install ntfs-3g)" << std::endl;
      std::exit(77);
    }
  }
}

NtfsImage::NtfsImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB,
                     std::uint32_t clusterBytes)
    : path_(folder + "/" + name) {
  Run("truncate -s " + std::to_string(sizeMiB) + "M " + ShellQuote(path_), "truncate");
  Run("PATH=$PATH:/usr/sbin mkntfs -q -F -f -L VORNEL -c " + std::to_string(clusterBytes) + " " + ShellQuote(path_),
      "mkntfs");
}

void NtfsImage::AddFile(const std::string& path, const std::string& content) {
  const std::string host = path_ + ".content";
  {
    FILE* out = std::fopen(host.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + host);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
  }
  Run("PATH=$PATH:/usr/sbin ntfscp -q -f " + ShellQuote(path_) + " " + ShellQuote(host) + " " +
          ShellQuote(ToolPath(path)),
      "ntfscp " + path);
  std::remove(host.c_str());
}

void NtfsImage::Grow(const std::string& path, std::uint64_t bytes) {
  const std::string size = Run("ntfsinfo -F " + ShellQuote(ToolPath(path)) + " " + ShellQuote(path_) +
                                   " | sed -n 's/^[[:space:]]*Data Size:[[:space:]]*\\([0-9]*\\).*/\\1/p' | tail -1",
                               "ntfsinfo " + path);
  Run("ntfsfallocate -f -o " + std::to_string(std::stoull(size)) + " -l " + std::to_string(bytes) + " " +
          ShellQuote(path_) + " " + ShellQuote(ToolPath(path)),
      "ntfsfallocate " + path);
}

void NtfsImage::Truncate(std::uint64_t inode, std::uint64_t bytes) {
  Run("ntfstruncate -f " + ShellQuote(path_) + " " + std::to_string(inode) + " 0x80 '' " + std::to_string(bytes),
      "ntfstruncate");
}

std::uint64_t NtfsImage::InodeOf(const std::string& path) const {
  const std::string text = Run("ntfsinfo -F " + ShellQuote(ToolPath(path)) + " " + ShellQuote(path_) +
                                   " | sed -n 's/.*Dumping Inode \\([0-9]*\\).*/\\1/p' | head -1",
                               "ntfsinfo " + path);
  return std::stoull(text);
}

std::vector<NtfsRun> NtfsImage::RunsOf(const std::string& path) const {
  const std::string text = Run("ntfsinfo -v -F " + ShellQuote(ToolPath(path)) + " " + ShellQuote(path_), "ntfsinfo");
  std::istringstream lines(text);
  std::string line;
  std::vector<NtfsRun> runs;
  bool unnamedData = false, inRunlist = false;
  while (std::getline(lines, line)) {
    if (line.find("Dumping attribute") != std::string::npos) {
      unnamedData = line.find("$DATA") != std::string::npos;
      inRunlist = false;
      continue;
    }
    if (unnamedData && line.find("Name length:") != std::string::npos)
      unnamedData = line.find("0 (0x0)") != std::string::npos;
    if (!unnamedData) continue;
    if (line.find("Runlist:") != std::string::npos) {
      inRunlist = true;
      continue;
    }
    if (!inRunlist) continue;
    std::istringstream fields(line);
    std::string vcn, lcn, length;
    if (!(fields >> vcn >> lcn >> length) || vcn.rfind("0x", 0) != 0) {
      inRunlist = false;
      continue;
    }
    NtfsRun run;
    run.vcn = std::stoll(vcn, nullptr, 16);
    run.lcn = lcn.rfind("0x", 0) == 0 ? std::stoll(lcn, nullptr, 16) : -1;
    run.length = std::stoll(length, nullptr, 16);
    runs.push_back(run);
  }
  return runs;
}

std::string NtfsImage::ReadFile(const std::string& path) const {
  // Only the content: the tool's messages go elsewhere.
  return Run("{ ntfscat " + ShellQuote(path_) + " " + ShellQuote(ToolPath(path)) + " 2>/dev/null; }",
             "ntfscat " + path);
}

std::string NtfsImage::Bitmap() const {
  return Run("{ ntfscat -i 6 " + ShellQuote(path_) + " 2>/dev/null; }", "ntfscat -i 6");
}

std::string NtfsImage::InfoValue(const std::string& key) const {
  std::istringstream lines(Run("ntfsinfo -m " + ShellQuote(path_), "ntfsinfo -m"));
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find(key + ":");
    if (at == std::string::npos) continue;
    std::string value = line.substr(at + key.size() + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return {};
}

int NtfsImage::Check(std::string* output) const { return RunCommand("ntfsfix -n " + ShellQuote(path_), output); }

}  // namespace vornel::testing
