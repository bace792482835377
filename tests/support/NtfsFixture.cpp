/*
 * Builds NTFS test images and inspects them. Images are made with mkntfs and filled with ntfscp,
 * or with libntfs-3g opened in this process for folders, appends, encrypted flags and hard links.
 * They are read back by parsing the text that ntfsinfo, ntfscat and ntfsls print. Each library
 * edit opens its own LibraryMount, so the volume is mounted and unmounted within the call and its
 * changes are in the image before any tool runs next. A failing tool or library call throws
 * std::runtime_error carrying the tool's output. The runlists parsed by AttributeRuns and
 * RunsOfRecord feed StoredBytes, OwnershipProblems and BitmapByteOffset, which read or patch the
 * image file at lcn times cluster size.
 */
#include "tests/support/NtfsFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/ntfs/NtfsLibrary.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {

// Joins each run to the previous output entry when both are sparse (lcn < 0), or when its lcn
// starts right where the previous one ends. For example, (10,4),(14,2),(-1,3),(-1,1),(20,1)
// becomes (10,6),(-1,4),(20,1). A sparse entry keeps the first run's negative lcn.
std::vector<std::pair<std::int64_t, std::int64_t>> Coalesced(const std::vector<NtfsRun>& runs) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const NtfsRun& run : runs) {
    if (!out.empty()) {
      auto& last = out.back();
      if ((last.first < 0 && run.lcn < 0) || (last.first >= 0 && last.first + last.second == run.lcn)) {
        last.second += run.length;
        continue;
      }
    }
    out.emplace_back(run.lcn, run.length);
  }
  return out;
}

// The fixed-seed mt19937 makes the same bytes for the same seed on every run. Each char keeps only
// the low 8 bits of one 32-bit draw.
std::string IncompressibleContent(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(bytes, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

namespace {

// Any nonzero exit code throws, and the message carries the code and everything the command
// printed.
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

// NTFS names are UTF-16; the fixture's are UTF-8.
std::vector<ntfschar> Utf16Of(const std::string& utf8) {
  // Decodes UTF-8 by its lead byte: 0xF0 and up take 3 continuation bytes, 0xE0 and up take 2,
  // 0xC0 and up take 1. Each code point is written little-endian, as NTFS stores names.
  std::vector<ntfschar> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // The lead byte keeps 0x1F, 0x0F or 0x07 for 1, 2 or 3 continuation bytes. For "é" (C3 A9), c
    // = 0xC3 & 0x1F = 3, and then (3 << 6) | 0x29 = 0xE9.
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    // The i + k bound stops at the string's end, so a sequence cut short there yields only the
    // bits it has.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += 1 + extra;
    // Code points past the BMP become a surrogate pair. For U+1F600: 0x1F600 - 0x10000 = 0xF600,
    // which gives high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      out.push_back(cpu_to_le16(static_cast<u16>(0xD800 + ((c - 0x10000) >> 10))));
      out.push_back(cpu_to_le16(static_cast<u16>(0xDC00 + ((c - 0x10000) & 0x3FF))));
    } else {
      out.push_back(cpu_to_le16(static_cast<u16>(c)));
    }
  }
  return out;
}

// Makes `path` with the library's own device I/O (the fixture is not the code under test) and
// returns its inode, open, with the volume; both are closed by Close().
struct LibraryMount {
  explicit LibraryMount(const std::string& image) {
    // Mounts with no mount flags. Callers close their inodes before this object's destructor
    // unmounts, because it is declared first in their scope.
    volume = ntfs_mount(image.c_str(), static_cast<ntfs_mount_flags>(0));
    if (volume == nullptr) throw std::runtime_error("libntfs-3g cannot mount " + image);
  }
  // Also runs when a caller throws after mounting, so the image is unmounted on every path out of
  // the caller.
  ~LibraryMount() { ntfs_umount(volume, FALSE); }
  // Splits at the last '/': "a/b/c.txt" gives parent "/a/b" and name "c.txt", and a bare "c.txt"
  // gives parent "/". The caller owns the returned inode and must close it. The parent is closed
  // here whether or not ntfs_create succeeds.
  ntfs_inode* Create(const std::string& path, mode_t type) {
    const auto cut = path.find_last_of('/');
    const std::string parentPath = cut == std::string::npos ? "/" : "/" + path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    ntfs_inode* parent = ntfs_pathname_to_inode(volume, nullptr, parentPath.c_str());
    if (parent == nullptr) throw std::runtime_error("no folder " + parentPath);
    std::vector<ntfschar> unicode = Utf16Of(name);
    ntfs_inode* made = ntfs_create(parent, const_cpu_to_le32(0), unicode.data(), static_cast<u8>(unicode.size()), type);
    ntfs_inode_close(parent);
    if (made == nullptr) throw std::runtime_error("libntfs-3g cannot make " + path);
    return made;
  }
  ntfs_volume* volume = nullptr;
};

}  // namespace

void NtfsImage::MakeFolder(const std::string& path, bool compressed) {
  LibraryMount mount(path_);
  // The flags are changed on the open inode and take effect only because NInoSetDirty makes the
  // close write them back.
  ntfs_inode* folder = mount.Create(path, S_IFDIR);
  // Folders Windows makes carry no archive bit; the library gives them one.
  folder->flags = static_cast<FILE_ATTR_FLAGS>(folder->flags & ~FILE_ATTR_ARCHIVE);
  if (compressed) folder->flags = static_cast<FILE_ATTR_FLAGS>(folder->flags | FILE_ATTR_COMPRESSED);
  NInoSetDirty(folder);
  ntfs_inode_close(folder);
}

void NtfsImage::AddFileWithLibrary(const std::string& path, const std::string& content) {
  LibraryMount mount(path_);
  ntfs_inode* file = mount.Create(path, S_IFREG);
  // The whole content goes in one pwrite at offset 0. The inode is closed even when the open or
  // the write fails, and only after that does the call throw.
  ntfs_attr* data = ntfs_attr_open(file, AT_DATA, AT_UNNAMED, 0);
  const bool written = data != nullptr && ntfs_attr_pwrite(data, 0, static_cast<s64>(content.size()), content.data()) ==
                                              static_cast<s64>(content.size());
  if (data != nullptr) ntfs_attr_close(data);
  ntfs_inode_close(file);
  if (!written) throw std::runtime_error("libntfs-3g cannot write " + path);
}

void NtfsImage::AppendWithLibrary(const std::string& path, const std::string& content) {
  LibraryMount mount(path_);
  // The path takes the ToolPath form ("/dir/name") that ntfs_pathname_to_inode resolves from the
  // root.
  ntfs_inode* file = ntfs_pathname_to_inode(mount.volume, nullptr, ToolPath(path).c_str());
  if (file == nullptr) throw std::runtime_error("no file " + path);
  ntfs_attr* data = ntfs_attr_open(file, AT_DATA, AT_UNNAMED, 0);
  // Writing at data_size appends at the current end. The && chain runs ntfs_attr_pclose only after
  // a complete write, and only for a compressed attribute.
  const bool written = data != nullptr &&
                       ntfs_attr_pwrite(data, data->data_size, static_cast<s64>(content.size()), content.data()) ==
                           static_cast<s64>(content.size()) &&
                       (!NAttrCompressed(data) || ntfs_attr_pclose(data) == 0);  // the last unit compressed and written
  if (data != nullptr) ntfs_attr_close(data);
  ntfs_inode_close(file);
  if (!written) throw std::runtime_error("libntfs-3g cannot append to " + path);
}

// All appends happen in one mount, in round-major order. With two files and three rounds the order
// is f0 r0, f1 r0, f0 r1, f1 r1, f0 r2, f1 r2, so each file's new clusters land after the other's.
// Unlike the single-append methods, a failed inode close also throws here.
void NtfsImage::AppendInTurnsWithLibrary(const std::vector<std::string>& paths, int rounds,
                                         const std::function<std::string(std::size_t file, int round)>& piece) {
  LibraryMount mount(path_);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t f = 0; f < paths.size(); ++f) {
      ntfs_inode* file = ntfs_pathname_to_inode(mount.volume, nullptr, ToolPath(paths[f]).c_str());
      if (file == nullptr) throw std::runtime_error("no file " + paths[f]);
      ntfs_attr* data = ntfs_attr_open(file, AT_DATA, AT_UNNAMED, 0);
      const std::string content = piece(f, round);
      const bool written = data != nullptr && ntfs_attr_pwrite(data, data->data_size, static_cast<s64>(content.size()),
                                                               content.data()) == static_cast<s64>(content.size());
      if (data != nullptr) ntfs_attr_close(data);
      if (ntfs_inode_close(file) != 0 || !written) throw std::runtime_error("libntfs-3g cannot append to " + paths[f]);
    }
  }
}

void NtfsImage::MarkEncrypted(const std::string& path) {
  LibraryMount mount(path_);
  ntfs_inode* file = ntfs_pathname_to_inode(mount.volume, nullptr, ToolPath(path).c_str());
  if (file == nullptr) throw std::runtime_error("no file " + path);
  // The search context finds the unnamed $DATA record even when it sits in an extension record.
  // context->ntfs_ino is the inode holding that record, which may differ from file.
  ntfs_attr_search_ctx* context = ntfs_attr_get_search_ctx(file, nullptr);
  const bool found =
      context != nullptr && ntfs_attr_lookup(AT_DATA, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, context) == 0;
  if (found) {
    // The record is written back with its update sequence when the inode is closed.
    context->attr->flags = static_cast<ATTR_FLAGS>(context->attr->flags | ATTR_IS_ENCRYPTED);
    ntfs_inode_mark_dirty(context->ntfs_ino);
    file->flags = static_cast<FILE_ATTR_FLAGS>(file->flags | FILE_ATTR_ENCRYPTED);
    NInoSetDirty(file);
    NInoFileNameSetDirty(file);
  }
  if (context != nullptr) ntfs_attr_put_search_ctx(context);
  ntfs_inode_close(file);
  if (!found) throw std::runtime_error("no $DATA in " + path);
}

// Sparse runs are skipped, so holes add no bytes, and resident data has no runs and yields an
// empty string. Each run is read whole, so the result is a multiple of the cluster size. With
// 4096-byte clusters, run lcn 100 and length 2 gives 8192 bytes from offset 409600.
std::string NtfsImage::StoredBytes(const std::string& path) const {
  const std::uint64_t clusterBytes = std::stoull(InfoValue("Cluster Size"));
  std::ifstream in(path_, std::ios::binary);
  std::string bytes;
  for (const NtfsRun& run : RunsOf(path)) {
    if (run.lcn < 0) continue;
    std::string piece(static_cast<std::size_t>(run.length) * clusterBytes, '\0');
    in.seekg(static_cast<std::streamoff>(static_cast<std::uint64_t>(run.lcn) * clusterBytes));
    if (!in.read(piece.data(), static_cast<std::streamsize>(piece.size())))
      throw std::runtime_error("cannot read the clusters of " + path);
    bytes += piece;
  }
  return bytes;
}

// The link's parent is split off as in LibraryMount::Create. A missing parent leaves linked false
// and throws once the file's inode is closed.
void NtfsImage::AddHardLink(const std::string& path, const std::string& link) {
  LibraryMount mount(path_);
  ntfs_inode* file = ntfs_pathname_to_inode(mount.volume, nullptr, ToolPath(path).c_str());
  if (file == nullptr) throw std::runtime_error("no file " + path);
  const auto cut = link.find_last_of('/');
  const std::string parentPath = cut == std::string::npos ? "/" : "/" + link.substr(0, cut);
  ntfs_inode* parent = ntfs_pathname_to_inode(mount.volume, nullptr, parentPath.c_str());
  std::vector<ntfschar> name = Utf16Of(cut == std::string::npos ? link : link.substr(cut + 1));
  const bool linked = parent != nullptr && ntfs_link(file, parent, name.data(), static_cast<u8>(name.size())) == 0;
  if (parent != nullptr) ntfs_inode_close(parent);
  ntfs_inode_close(file);
  if (!linked) throw std::runtime_error("libntfs-3g cannot link " + link + " to " + path);
}

// Sets LC_ALL in this process, and the shells RunCommand starts inherit it. Each tool is looked up
// with the sbin folders added to PATH. The first missing tool prints SKIPPED and exits with 77.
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

// truncate makes the image file of sizeMiB MiB. mkntfs then formats it quietly (-q), forced onto a
// plain file (-F), fast (-f), with label VORNEL and the given cluster size.
NtfsImage::NtfsImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB,
                     std::uint32_t clusterBytes)
    : path_(folder + "/" + name) {
  Run("truncate -s " + std::to_string(sizeMiB) + "M " + ShellQuote(path_), "truncate");
  Run("PATH=$PATH:/usr/sbin mkntfs -q -F -f -L VORNEL -c " + std::to_string(clusterBytes) + " " + ShellQuote(path_),
      "mkntfs");
}

// Uses the private default constructor, so no mkntfs runs and the image at `path` is used as it
// stands.
NtfsImage NtfsImage::Existing(const std::string& path) {
  NtfsImage image;
  image.path_ = path;
  return image;
}

// The content is staged in "<image>.content" beside the image, so two AddFile calls on one image
// must not overlap. ntfscp then copies it to the volume path.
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

// Only the last "Data size:" value printed is kept (tail -1). It becomes the allocation's offset,
// so new clusters start at the current end. A size of 12288 and bytes 4096 runs ntfsfallocate -o
// 12288 -l 4096. When sed prints nothing, stoull throws std::invalid_argument.
void NtfsImage::Grow(const std::string& path, std::uint64_t bytes) {
  const std::string size = Run("ntfsinfo -F " + ShellQuote(ToolPath(path)) + " " + ShellQuote(path_) +
                                   " | sed -n 's/^[[:space:]]*Data size:[[:space:]]*\\([0-9]*\\).*/\\1/p' | tail -1",
                               "ntfsinfo " + path);
  Run("ntfsfallocate -f -o " + std::to_string(std::stoull(size)) + " -l " + std::to_string(bytes) + " " +
          ShellQuote(path_) + " " + ShellQuote(ToolPath(path)),
      "ntfsfallocate " + path);
}

void NtfsImage::Truncate(std::uint64_t inode, std::uint64_t bytes) {
  // The arguments 0x80 and '' name the $DATA attribute type with an empty name, that is, the
  // unnamed stream.
  Run("ntfstruncate -f " + ShellQuote(path_) + " " + std::to_string(inode) + " 0x80 '' " + std::to_string(bytes),
      "ntfstruncate");
}

// Reads the number on the first "Dumping Inode" line. stoull throws when there is none.
std::uint64_t NtfsImage::InodeOf(const std::string& path) const {
  const std::string text = Run("ntfsinfo -F " + ShellQuote(ToolPath(path)) + " " + ShellQuote(path_) +
                                   " | sed -n 's/.*Dumping Inode \\([0-9]*\\).*/\\1/p' | head -1",
                               "ntfsinfo " + path);
  return std::stoull(text);
}

namespace {

// The runs ntfsinfo -v prints for the attribute of type `type` named `name` ("" for unnamed).
std::vector<NtfsRun> AttributeRuns(const std::string& text, const std::string& type, const std::string& name) {
  // Works as a small state machine over the dump. A "Dumping attribute" line picks the attribute
  // by type followed by a space. The following "Name length:" line narrows it: "0 (0x0)" for an
  // unnamed one, or the name's byte length otherwise ("$I30" needs "4 (0x"). Then "Runlist:" opens
  // the run lines.
  std::istringstream lines(text);
  std::string line;
  std::vector<NtfsRun> runs;
  bool wanted = false, inRunlist = false;
  while (std::getline(lines, line)) {
    if (line.find("Dumping attribute") != std::string::npos) {
      wanted = line.find(type + " ") != std::string::npos;
      inRunlist = false;
      continue;
    }
    if (wanted && line.find("Name length:") != std::string::npos)
      wanted = line.find(name.empty() ? "0 (0x0)" : std::to_string(name.size()) + " (0x") != std::string::npos;
    if (!wanted) continue;
    if (line.find("Runlist:") != std::string::npos) {
      inRunlist = true;
      continue;
    }
    if (!inRunlist) continue;
    std::istringstream fields(line);
    std::string vcn, lcn, length;
    // A run line has three fields, the first starting with "0x". Any other line ends the runlist
    // until the next matching attribute. Runs are collected in dump order across all of the
    // attribute's records.
    if (!(fields >> vcn >> lcn >> length) || vcn.rfind("0x", 0) != 0) {
      inRunlist = false;
      continue;
    }
    // An extension record's attribute leaves the VCNs of the others unmapped: they are not sparse.
    if (lcn == "<RL_NOT_MAPPED>") continue;
    NtfsRun run;
    run.vcn = std::stoll(vcn, nullptr, 16);
    // An lcn that is not hex, such as a hole marker, becomes -1, the value Coalesced, StoredBytes
    // and OwnershipProblems treat as sparse.
    run.lcn = lcn.rfind("0x", 0) == 0 ? std::stoll(lcn, nullptr, 16) : -1;
    run.length = std::stoll(length, nullptr, 16);
    runs.push_back(run);
  }
  return runs;
}

}  // namespace

std::string NtfsImage::Dump(const std::string& path) const {
  // ntfsinfo's complaints about large index allocations (it reads them whole) go elsewhere.
  return Run("{ ntfsinfo -v -F " + ShellQuote(ToolPath(path)) + " " + ShellQuote(path_) + " 2>/dev/null; }",
             "ntfsinfo " + path);
}

// Runs taken from the full verbose dump, in every record that holds the unnamed $DATA.
std::vector<NtfsRun> NtfsImage::RunsOf(const std::string& path) const { return AttributeRuns(Dump(path), "$DATA", ""); }

// Each $DATA dump line opens a piece whose record number is read after "mft record ". A following
// nonzero "Name length:" removes that piece again. The VCN lines fill the last open piece.
std::vector<NtfsPiece> NtfsImage::DataPiecesOf(const std::string& path) const {
  std::istringstream lines(Dump(path));
  std::string line;
  std::vector<NtfsPiece> pieces;
  bool data = false;
  // Reads the first run of digits on the current line as the number.
  const auto number = [&line] { return std::stoll(line.substr(line.find_first_of("0123456789"))); };
  while (std::getline(lines, line)) {
    if (line.find("Dumping attribute") != std::string::npos) {
      data = line.find("$DATA ") != std::string::npos;
      if (data)
        pieces.push_back({static_cast<std::uint64_t>(std::stoull(line.substr(line.find("mft record ") + 11))), 0, 0});
    } else if (data && line.find("Name length:") != std::string::npos && line.find("0 (0x0)") == std::string::npos) {
      pieces.pop_back();  // a named stream
      data = false;
    } else if (data && line.find("Lowest VCN") != std::string::npos) {
      pieces.back().lowestVcn = number();
    } else if (data && line.find("Highest VCN") != std::string::npos) {
      pieces.back().highestVcn = number();
    }
  }
  return pieces;
}

std::vector<NtfsRun> NtfsImage::IndexRunsOf(const std::string& path) const {
  return AttributeRuns(Dump(path), "$INDEX_ALLOCATION", "$I30");
}

// 2>&1 keeps the tool's messages in the returned text, after the names.
std::string NtfsImage::Listing() const { return Run("{ ntfsls -R -a " + ShellQuote(path_) + " 2>&1; }", "ntfsls -R"); }

std::string NtfsImage::ReadFile(const std::string& path) const {
  // Only the content: the tool's messages go elsewhere.
  return Run("{ ntfscat " + ShellQuote(path_) + " " + ShellQuote(ToolPath(path)) + " 2>/dev/null; }",
             "ntfscat " + path);
}

std::string NtfsImage::Bitmap() const {
  return Run("{ ntfscat -i 6 " + ShellQuote(path_) + " 2>/dev/null; }", "ntfscat -i 6");
}

// Returns the text after "key:" on the first line that contains it, with leading spaces and tabs
// removed and the rest of the line kept. It returns an empty string when no line matches, and it
// runs ntfsinfo -m anew on each call.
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

// Counts owners per cluster. Each run cluster is checked against bit c % 8 of $Bitmap byte c / 8,
// lowest bit first, so cluster 19 is bit 3 of byte 2. A run past the volume end is reported once
// and that run stops there.
std::string NtfsImage::OwnershipProblems(const std::vector<std::string>& files, std::uint64_t* unowned) const {
  const std::string bitmap = Bitmap();
  const std::uint64_t clusters = std::stoull(InfoValue("Volume Size in Clusters"));
  std::vector<int> owners(clusters, 0);
  std::string problems;
  auto own = [&](const std::string& what, const std::vector<NtfsRun>& runs) {
    for (const NtfsRun& run : runs) {
      if (run.lcn < 0) continue;
      for (std::int64_t c = run.lcn; c < run.lcn + run.length; ++c) {
        if (static_cast<std::uint64_t>(c) >= clusters) {
          problems += what + " runs past the end at cluster " + std::to_string(c) + "\n";
          break;
        }
        // Reports only when the count reaches 2, so a cluster with three owners yields one line.
        if (++owners[c] == 2) problems += "cluster " + std::to_string(c) + " is owned twice (" + what + ")\n";
        const bool used = (static_cast<std::uint8_t>(bitmap[c / 8]) >> (c % 8)) & 1;
        if (!used) problems += "cluster " + std::to_string(c) + " of " + what + " is marked free\n";
      }
    }
  };
  for (const std::string& file : files) {
    // A folder's clusters are its index allocation's.
    const std::string text = Dump(file);
    own(file, AttributeRuns(text, "$DATA", ""));
    own(file, AttributeRuns(text, "$INDEX_ALLOCATION", "$I30"));
  }
  // The metadata files' own clusters, by record number.
  if (metadataRuns_.empty()) {
    for (int record = 0; record < 16; ++record) metadataRuns_.push_back(RunsOfRecord(record));
  }
  for (std::size_t record = 0; record < metadataRuns_.size(); ++record)
    own("record " + std::to_string(record), metadataRuns_[record]);
  if (unowned) {
    *unowned = 0;
    for (std::uint64_t c = 0; c < clusters; ++c) {
      const bool used = (static_cast<std::uint8_t>(bitmap[c / 8]) >> (c % 8)) & 1;
      if (used && owners[c] == 0) ++*unowned;
    }
  }
  return problems;
}

// If ntfsinfo fails, the result is empty. Every runlist in the record's dump is read, across all
// its attributes. Sparse runs are dropped and vcn is left 0, so identical runs compare equal for
// the dedup below.
std::vector<NtfsRun> NtfsImage::RunsOfRecord(std::uint64_t record) const {
  std::string text;
  std::vector<NtfsRun> runs;
  if (RunCommand("ntfsinfo -v -i " + std::to_string(record) + " " + ShellQuote(path_), &text) == 0) {
    std::istringstream lines(text);
    std::string line;
    bool inRunlist = false;
    while (std::getline(lines, line)) {
      if (line.find("Runlist:") != std::string::npos) {
        inRunlist = true;
        continue;
      }
      std::istringstream fields(line);
      std::string vcn, lcn, length;
      if (!inRunlist || !(fields >> vcn >> lcn >> length) || vcn.rfind("0x", 0) != 0) {
        inRunlist = false;
        continue;
      }
      if (lcn.rfind("0x", 0) == 0) runs.push_back({0, std::stoll(lcn, nullptr, 16), std::stoll(length, nullptr, 16)});
    }
  }
  // A record's runs may repeat per attribute: each of its clusters counts once.
  std::sort(runs.begin(), runs.end(), [](const NtfsRun& a, const NtfsRun& b) { return a.lcn < b.lcn; });
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  return runs;
}

void NtfsImage::SetBitmapBit(std::uint64_t cluster, bool used) {
  SetBitmapBitAt(BitmapByteOffset(cluster), cluster, used);
}

// Turns the cluster into a byte index within $Bitmap's content and walks the record's runs,
// subtracting each run's bytes. With 4096-byte clusters and runs (lcn 50, 1) and (lcn 90, 1),
// cluster 40000 is byte 5000, which becomes 904 into the second run, at image offset 90 * 4096 +
// 904 = 369544.
std::uint64_t NtfsImage::BitmapByteOffset(std::uint64_t cluster) const {
  const std::vector<NtfsRun> runs = RunsOfRecord(FILE_Bitmap);
  const std::uint64_t clusterBytes = std::stoull(InfoValue("Cluster Size"));
  std::uint64_t byte = cluster / 8;
  for (const NtfsRun& run : runs) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(run.length) * clusterBytes;
    if (byte < bytes) return static_cast<std::uint64_t>(run.lcn) * clusterBytes + byte;
    byte -= bytes;
  }
  throw std::runtime_error("cluster " + std::to_string(cluster) + " lies past $Bitmap");
}

// Reads, changes and writes back a single byte, setting or clearing bit cluster % 8, lowest bit
// first. Any failed open, read, seek or write leaves the stream failed, and the check at the end
// throws.
void NtfsImage::SetBitmapBitAt(std::uint64_t byteOffset, std::uint64_t cluster, bool used) {
  std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(byteOffset));
  char value = 0;
  file.read(&value, 1);
  const auto bit = static_cast<char>(1 << (cluster % 8));
  value = static_cast<char>(used ? value | bit : value & ~bit);
  // The put position is set again before the write because the read moved the stream past the
  // byte.
  file.seekp(static_cast<std::streamoff>(byteOffset));
  file.write(&value, 1);
  if (!file) throw std::runtime_error("cannot edit $Bitmap of " + path_);
}

// With -n ntfsfix makes no changes. The exit code is returned rather than thrown, so a test can
// assert on it.
int NtfsImage::Check(std::string* output) const { return RunCommand("ntfsfix -n " + ShellQuote(path_), output); }

}  // namespace vornel::testing
