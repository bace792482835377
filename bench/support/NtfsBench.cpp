/*
 * Builds the NTFS benchmark images and mounts them. MakeNtfsImage formats a sparse file with
 * mkntfs, mounts it through libntfs-3g and lets MakeFolder fill each folder through Create and
 * Append. Fragmented files keep their inode open until the folder's other files are written.
 * MountNtfsImage attaches an image as N:, and TimeNtfsPass hands it to the shared TimeImagePass.
 */
#include "bench/support/NtfsBench.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/ntfs/NtfsLibrary.h"

namespace vornel::bench {
namespace {

std::vector<ntfschar> Unicode(const std::string& ascii) {
  std::vector<ntfschar> out;
  // Each char is widened to a little-endian 16-bit unit, which matches the name only for ASCII.
  for (const char c : ascii) out.push_back(cpu_to_le16(static_cast<u16>(c)));
  return out;
}

ntfs_inode* Create(ntfs_inode* parent, const std::string& name, mode_t type) {
  std::vector<ntfschar> unicode = Unicode(name);
  return ntfs_create(parent, const_cpu_to_le32(0), unicode.data(), static_cast<u8>(unicode.size()), type);
}

bool Append(ntfs_inode* file, const std::string& bytes) {
  ntfs_attr* data = ntfs_attr_open(file, AT_DATA, AT_UNNAMED, 0);
  if (data == nullptr) return false;
  // Writes at the current data size, so each call appends; the result is true only when every byte
  // was written.
  const bool ok = ntfs_attr_pwrite(data, data->data_size, static_cast<s64>(bytes.size()), bytes.data()) ==
                  static_cast<s64>(bytes.size());
  ntfs_attr_close(data);
  return ok;
}

bool MakeFolder(ntfs_inode* root, int d, const NtfsImageShape& shape) {
  ntfs_inode* folder = Create(root, "folder " + std::to_string(d), S_IFDIR);
  if (folder == nullptr) return false;
  bool ok = true;
  std::vector<ntfs_inode*> fragmented;
  std::vector<std::string> secondHalves;
  for (int i = 0; i < shape.filesPerFolder && ok; ++i) {
    const bool split = i % shape.fragmentedEvery == 0;
    // With fragmentedEvery 3, files 0, 3, 6 and so on are split. In folder 0, file 0 is 9,000 + 0
    // bytes, written as 4,500 and 4,500. File 1 is 1,500 + 7,919 % 4,000 = 5,419 bytes.
    const std::size_t size = split ? 9000 + (i * 7919 + d * 104729) % 8000 : 1500 + (i * 7919 + d * 131) % 4000;
    const std::string content(size, static_cast<char>('a' + (i + d) % 26));
    ntfs_inode* file = Create(folder, "file " + std::to_string(i) + ".dat", S_IFREG);
    if (file == nullptr) {
      ok = false;
      break;
    }
    if (split) {
      ok = Append(file, content.substr(0, size / 2));
      fragmented.push_back(file);
      secondHalves.push_back(content.substr(size / 2));
    } else {
      ok = Append(file, content);
      ntfs_inode_close(file);
    }
  }
  for (std::size_t k = 0; k < fragmented.size(); ++k) {
    // Append comes before `&& ok`, so it still runs after a failure, and every held inode is
    // closed.
    ok = Append(fragmented[k], secondHalves[k]) && ok;
    ntfs_inode_close(fragmented[k]);
  }
  ntfs_inode_close(folder);
  return ok;
}

}  // namespace

bool MakeNtfsImage(const std::string& image, const NtfsImageShape& shape) {
  const std::string tmp = image + ".tmp";
  std::filesystem::remove(tmp);
  // truncate gives the file its full size; mkntfs then formats it quietly, forced onto a plain
  // file, fast, labelled, with 4,096-byte clusters.
  if (RunCommand("truncate -s " + std::to_string(shape.imageBytes) + " '" + tmp +
                 "' && PATH=$PATH:/usr/sbin mkntfs -q -F -f -L BENCH -c 4096 '" + tmp + "' >/dev/null 2>&1") != 0)
    return false;
  ntfs_volume* volume = ntfs_mount(tmp.c_str(), static_cast<ntfs_mount_flags>(0));
  if (volume == nullptr) return false;
  ntfs_inode* root = ntfs_inode_open(volume, FILE_root);
  bool ok = root != nullptr;
  for (int d = 0; d < shape.folders && ok; ++d) ok = MakeFolder(root, d, shape);
  if (root != nullptr) ntfs_inode_close(root);
  // A failed unmount fails the build. Only a whole image is renamed to `image`, which CachedImage
  // takes as finished whenever it exists.
  ok = ntfs_umount(volume, FALSE) == 0 && ok;
  if (ok) std::filesystem::rename(tmp, image);
  return ok;
}

std::shared_ptr<ntfs::NtfsVolume> MountNtfsImage(const std::string& path) {
  std::string why;
  auto volume = ntfs::NtfsVolume::Open(path, &why);
  if (!volume || !Drives().Mount("N:", volume, &why)) {
    std::cerr << "cannot mount " << path << ": " << why << "\n";
    std::exit(1);
  }
  return volume;
}

NtfsPassFigures TimeNtfsPass(const std::string& image, const std::string& copy, bool barriers, std::uint32_t mapCells) {
  return TimeImagePass(image, copy, barriers, mapCells, "N:", MountNtfsImage);
}

}  // namespace vornel::bench
