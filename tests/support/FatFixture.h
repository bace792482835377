// FAT images made at run time with mkfs.fat and mtools, and checked with fsck.fat and mtools.
//
// Nothing here mounts anything: the tools work on image files directly. Images live in a fresh
// folder under the build folder's test-tmp. Volume ids are fixed and the tools allocate clusters
// deterministically, so every run builds the same layout (fragmentation included).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornel::testing {

// Ends the test with exit code 77 (which CTest shows as skipped) when mkfs.fat, fsck.fat or the
// mtools are missing. Each test runs in its own process under CTest, so only that test ends.
void RequireFatTools();

// A fresh, empty folder for one test's files.
std::string MakeTempFolder(const std::string& tag);

// The whole content of a file on the host (an image, the program), empty when it cannot be read.
std::string HostFileBytes(const std::string& path);

// Runs a shell command; returns its exit code and, when asked, what it printed (stdout + stderr).
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ShellQuote(const std::string& text);

// Content whose every 512-byte block is different ("TAG:00000001 ..."), so that clusters copied to
// the wrong place or in the wrong order show in a checksum.
std::string BlockContent(const std::string& tag, std::size_t bytes);
std::uint64_t Checksum(const std::string& bytes);

struct FatImageOptions {
  int fatBits = 16;  // 12, 16 or 32
  std::uint32_t sizeKiB = 16384;
  std::uint32_t sectorsPerCluster = 2;
  std::string label = "VORNELTEST";
};
// GoogleTest prints parameters with this ("FAT12, 2048 KiB, 2 sectors a cluster, label VORNEL12")
// instead of their raw bytes.
void PrintTo(const FatImageOptions& options, std::ostream* out);

class FatImage {
 public:
  FatImage(const std::string& folder, const std::string& name, const FatImageOptions& options);
  // An image that exists already (a copy, for instance).
  static FatImage Existing(const std::string& path, const FatImageOptions& options);

  const std::string& Path() const { return path_; }
  const FatImageOptions& Options() const { return options_; }
  std::uint32_t ClusterBytes() const { return options_.sectorsPerCluster * 512; }

  // Volume paths are written "dir/sub/name" (no leading "::/").
  void MakeFolder(const std::string& path);
  // Writes several files into one folder with one mcopy call (contiguous, in the given order).
  void AddFiles(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files);
  void AddFile(const std::string& path, const std::string& content);
  void Delete(const std::string& path);
  // A file of `pieces` separate runs of one cluster each plus a last run: small files are
  // written, every other one deleted, and the file written into the holes.
  void AddFragmentedFile(const std::string& path, const std::string& content, int pieces);

  // Every path (folders end in "/"), as mdir lists them.
  std::vector<std::string> ListAll() const;
  // FAT cluster numbers of a file's chain, as mshowfat prints them ("<4> <6-8>" -> 4, 6, 7, 8).
  std::vector<std::uint32_t> ChainOf(const std::string& path) const;
  std::string ReadFile(const std::string& path) const;
  // Checksums of every file, extracted at once with mcopy -s.
  std::map<std::string, std::uint64_t> ChecksumAll() const;
  // fsck.fat -n (or -a when repair); returns its exit code.
  int Fsck(bool repair, std::string* output = nullptr) const;
  FatImage CopyTo(const std::string& path) const;

 private:
  FatImage() = default;
  void ForgetNextFreeHint();  // FAT32: makes mtools allocate first-fit, like FAT12/16
  std::string Mtools(const std::string& tool) const;

  std::string path_;
  std::string staging_;
  FatImageOptions options_;
  int staged_ = 0;
};

// A small volume with folders, long and non-ASCII names, an empty file, and fragmented files.
// Returns every file's path and content.
std::vector<std::pair<std::string, std::string>> FillSampleVolume(FatImage& image);

}  // namespace vornel::testing
