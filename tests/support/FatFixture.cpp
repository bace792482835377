/*
 * Builds FAT test images with mkfs.fat and changes and reads them through mtools, so what a test
 * checks comes from tools other than the engine. Every tool runs through RunCommand, a shell pipe
 * that captures stdout and stderr together, and Check turns a nonzero exit into an exception
 * carrying the command and its output. FatImage keeps the image path, a staging folder for host
 * copies of files, and the options the image was formatted with; AddFile, AddFragmentedFile and
 * FillSampleVolume all go through AddFiles. MakeTempFolder gives each caller a fresh folder under
 * the test temp root.
 */
#include "tests/support/FatFixture.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vornel::testing {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Under Wine no Linux tool can be started: the FAT tests that need one skip (RequireFatTools).
int ProcessId() { return ::_getpid(); }
void SetToolEnvironment() {}
#else
int ProcessId() { return static_cast<int>(::getpid()); }
void SetToolEnvironment() {
  // mtools otherwise refuses images it finds odd, and mangles non-ASCII names under LC_ALL=C.
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
}
#endif

// command -v is a shell builtin that exits with 0 only when the name resolves, so the tool is
// found without being run.
bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

void Check(int code, const std::string& what, const std::string& output) {
  if (code != 0) throw std::runtime_error(what + " failed (" + std::to_string(code) + "): " + output);
}

}  // namespace

// Prints a parameter as, for example, "FAT16, 8192 KiB, 1 sector a cluster, label DATA".
void PrintTo(const FatImageOptions& options, std::ostream* out) {
  *out << "FAT" << options.fatBits << ", " << options.sizeKiB << " KiB, " << options.sectorsPerCluster
       << (options.sectorsPerCluster == 1 ? " sector" : " sectors") << " a cluster, label " << options.label;
}

void RequireFatTools() {
  SetToolEnvironment();
  for (const char* tool : {"mkfs.fat", "fsck.fat", "mcopy", "mdir", "mshowfat", "mmd", "mdel"}) {
    if (!HaveTool(tool)) {
      std::cout << "SKIPPED: " << tool << " is missing (install dosfstools and mtools)" << std::endl;
      std::exit(77);
    }
  }
}

std::string HostFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MakeTempFolder(const std::string& tag) {
  // The counter keeps folders apart within one process and the process id keeps them apart across
  // processes; remove_all clears anything left from an earlier run with the same name.
  static std::atomic<int> counter{0};
  const fs::path folder =
      fs::path(VORNEL_TEST_TMP_ROOT) / (tag + "-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

// Returns the command's exit status, or -1 when the pipe cannot be opened or, off Windows, the
// child did not exit normally.
int RunCommand(const std::string& command, std::string* output) {
#ifdef _WIN32
  FILE* pipe = ::_popen((command + " 2>&1").c_str(), "rb");
#else
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
#endif
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  if (output) *output = text;
#ifdef _WIN32
  return ::_pclose(pipe);
#else
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Wraps the text in single quotes, replacing each quote with '\'' so that it closes, escapes and
// reopens; "it's" becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Each 512-byte block starts with the tag and its block number and is padded with dots to a
// newline, so any misplaced block shows which file and offset it came from; with 600 bytes the
// second block is cut off after 88 bytes.
std::string BlockContent(const std::string& tag, std::size_t bytes) {
  std::string content;
  content.reserve(bytes + 512);
  for (std::size_t block = 0; content.size() < bytes; ++block) {
    char line[64];
    std::snprintf(line, sizeof line, "%s:%08zu ", tag.c_str(), block);
    std::string piece(line);
    piece.resize(512, '.');
    piece.back() = '\n';
    content += piece;
  }
  content.resize(bytes);
  return content;
}

// Equal contents always give equal values, so ChecksumAll can compare trees without keeping the
// bytes.
std::uint64_t Checksum(const std::string& bytes) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

FatImage::FatImage(const std::string& folder, const std::string& name, const FatImageOptions& options)
    : path_((fs::path(folder) / name).string()),
      staging_((fs::path(folder) / (name + ".staging")).string()),
      options_(options) {
  SetToolEnvironment();
  // mkfs.fat -C creates the file itself and will not overwrite one, so an earlier image is removed
  // first.
  fs::remove(path_);
  std::string output;
  // The fixed volume id and --invariant take the random and time-based values out of the format,
  // so the same options give the same bytes.
  const std::string command = "mkfs.fat -C -F " + std::to_string(options.fatBits) + " -S 512 -s " +
                              std::to_string(options.sectorsPerCluster) + " -n " + ShellQuote(options.label) +
                              " --invariant -i 32323232 " + ShellQuote(path_) + " " + std::to_string(options.sizeKiB);
  Check(RunCommand(command, &output), command, output);
}

// No formatting happens here: the options must describe the image, since ForgetNextFreeHint and
// the cluster size go by them.
FatImage FatImage::Existing(const std::string& path, const FatImageOptions& options) {
  FatImage image;
  image.path_ = path;
  image.staging_ = path + ".staging";
  image.options_ = options;
  return image;
}

// The trailing space lets callers append arguments directly.
std::string FatImage::Mtools(const std::string& tool) const { return tool + " -i " + ShellQuote(path_) + " "; }

// On FAT32 only, reads the little-endian FSInfo sector number at boot-sector offset 48 and writes
// all ones, meaning unknown, over the next-free-cluster field at 0x1EC, so the next mcopy is not
// steered by a remembered position.
void FatImage::ForgetNextFreeHint() {
  if (options_.fatBits != 32) return;
  std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char raw[2] = {};
  file.seekg(48);
  file.read(reinterpret_cast<char*>(raw), 2);
  const std::uint32_t sector = raw[0] | (raw[1] << 8);
  const char unknown[4] = {'\xff', '\xff', '\xff', '\xff'};
  file.seekp(static_cast<std::streamoff>(sector) * 512 + 0x1EC);
  file.write(unknown, 4);
}

void FatImage::MakeFolder(const std::string& path) {
  std::string output;
  const std::string command = Mtools("mmd") + ShellQuote("::/" + path);
  Check(RunCommand(command, &output), command, output);
}

void FatImage::AddFiles(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  // Each call gets its own numbered staging folder, whose files carry the names they will have on
  // the volume, because mcopy takes the host name.
  const fs::path stage = fs::path(staging_) / std::to_string(staged_++);
  fs::create_directories(stage);
  // -D o makes mcopy overwrite a file that already has the name.
  std::string command = Mtools("mcopy") + "-D o ";
  for (const auto& [name, content] : files) {
    std::ofstream(stage / name, std::ios::binary) << content;
    command += ShellQuote((stage / name).string()) + " ";
  }
  // The root becomes "::/" and a folder "::/dir/", so the trailing slash marks the target as a
  // directory.
  command += ShellQuote("::/" + folder + (folder.empty() ? "" : "/"));
  ForgetNextFreeHint();
  std::string output;
  Check(RunCommand(command, &output), command, output);
  fs::remove_all(stage);
}

void FatImage::AddFile(const std::string& path, const std::string& content) {
  // "a/b/c.txt" is added as "c.txt" in "a/b"; a path with no slash goes to the root.
  const auto slash = path.rfind('/');
  AddFiles(slash == std::string::npos ? "" : path.substr(0, slash),
           {{slash == std::string::npos ? path : path.substr(slash + 1), content}});
}

void FatImage::Delete(const std::string& path) {
  std::string output;
  const std::string command = Mtools("mdel") + ShellQuote("::/" + path);
  Check(RunCommand(command, &output), command, output);
}

void FatImage::AddFragmentedFile(const std::string& path, const std::string& content, int pieces) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string prefix = folder.empty() ? "" : folder + "/";
  std::vector<std::pair<std::string, std::string>> fillers;
  // With pieces 4, six one-cluster fillers are added; deleting fillers 0, 2 and 4 leaves three
  // one-cluster gaps between 1, 3 and 5, the file is written into that free space, and deleting
  // the odd fillers afterwards frees the rest. Filler names include staged_ so repeated calls do
  // not clash.
  for (int i = 0; i < 2 * (pieces - 1); ++i) {
    fillers.emplace_back("~fill" + std::to_string(staged_) + "_" + std::to_string(i) + ".tmp",
                         std::string(ClusterBytes(), 'f'));
  }
  AddFiles(folder, fillers);
  std::string output;
  std::string command = Mtools("mdel");
  for (std::size_t i = 0; i < fillers.size(); i += 2) command += ShellQuote("::/" + prefix + fillers[i].first) + " ";
  Check(RunCommand(command, &output), command, output);
  AddFile(path, content);
  command = Mtools("mdel");
  for (std::size_t i = 1; i < fillers.size(); i += 2) command += ShellQuote("::/" + prefix + fillers[i].first) + " ";
  Check(RunCommand(command, &output), command, output);
}

std::vector<std::string> FatImage::ListAll() const {
  std::string output;
  const std::string command = Mtools("mdir") + "-/ -b ::";
  Check(RunCommand(command, &output), command, output);
  std::vector<std::string> paths;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // mdir -/ -b lists every entry recursively as "::/path", and the prefix is stripped.
    if (line.rfind("::/", 0) == 0) paths.push_back(line.substr(3));
  }
  return paths;
}

std::vector<std::uint32_t> FatImage::ChainOf(const std::string& path) const {
  std::string output;
  const std::string command = Mtools("mshowfat") + ShellQuote("::/" + path);
  Check(RunCommand(command, &output), command, output);
  std::vector<std::uint32_t> chain;
  // mshowfat prints runs as <first-last> or <single>; "<5-7><12>" gives 5, 6, 7, 12.
  for (std::size_t at = output.find('<'); at != std::string::npos; at = output.find('<', at + 1)) {
    const std::size_t end = output.find('>', at);
    const std::string range = output.substr(at + 1, end - at - 1);
    const std::size_t dash = range.find('-');
    const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(range.substr(0, dash)));
    const std::uint32_t last =
        dash == std::string::npos ? first : static_cast<std::uint32_t>(std::stoul(range.substr(dash + 1)));
    for (std::uint32_t c = first; c <= last; ++c) chain.push_back(c);
  }
  return chain;
}

std::string FatImage::ReadFile(const std::string& path) const {
  std::string output;
  // The target "-" sends the file's bytes to stdout, so the captured output is the content.
  const std::string command = Mtools("mcopy") + ShellQuote("::/" + path) + " - 2>/dev/null";
  Check(RunCommand(command, &output), command, output);
  return output;
}

std::map<std::string, std::uint64_t> FatImage::ChecksumAll() const {
  const std::string out = MakeTempFolder("extract");
  std::string output;
  // -s copies subfolders and -n skips confirmation when overwriting host files; keys are paths
  // relative to the extract folder in the host's separator form.
  const std::string command = Mtools("mcopy") + "-s -n " + ShellQuote("::/*") + " " + ShellQuote(out + "/");
  Check(RunCommand(command, &output), command, output);
  std::map<std::string, std::uint64_t> sums;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    sums[fs::relative(entry.path(), out).string()] = Checksum(content.str());
  }
  fs::remove_all(out);
  return sums;
}

int FatImage::Fsck(bool repair, std::string* output) const {
  // -n only checks and -a repairs without asking; the return value is fsck.fat's exit code.
  return RunCommand(std::string("fsck.fat ") + (repair ? "-a " : "-n ") + ShellQuote(path_), output);
}

FatImage FatImage::CopyTo(const std::string& path) const {
  fs::copy_file(path_, path, fs::copy_options::overwrite_existing);
  return Existing(path, options_);
}

// Returns each file's path and content in the order added, covering an empty file, long and
// non-ASCII names, nested folders and files in 4, 3 and 6 pieces, with sizes scaled to the image's
// cluster size.
std::vector<std::pair<std::string, std::string>> FillSampleVolume(FatImage& image) {
  const std::uint32_t cluster = image.ClusterBytes();
  std::vector<std::pair<std::string, std::string>> files;
  auto add = [&](const std::string& path, std::size_t bytes) {
    files.emplace_back(path, BlockContent(path, bytes));
    image.AddFile(path, files.back().second);
  };
  auto addFragmented = [&](const std::string& path, std::size_t bytes, int pieces) {
    files.emplace_back(path, BlockContent(path, bytes));
    image.AddFragmentedFile(path, files.back().second, pieces);
  };
  image.MakeFolder("Documents");
  image.MakeFolder("Documents/Reports 2024");
  image.MakeFolder("Ünïcödé Ωμέγα");
  add("README.TXT", 100);
  add("empty.dat", 0);
  add("Documents/A rather long file name.text", cluster * 3);
  addFragmented("Documents/Reports 2024/fragmented report.bin", cluster * 7 + 100, 4);
  add("Ünïcödé Ωμέγα/Привет мир.txt", cluster + 1);
  addFragmented("Ünïcödé Ωμέγα/日本語のファイル.dat", cluster * 5, 3);
  add("Documents/small.txt", 10);
  addFragmented("big fragmented.bin", cluster * 20, 6);
  return files;
}

}  // namespace vornel::testing
