// A folder's names read from its record and index blocks against the library's own ntfs_readdir,
// on a folder whose index has several levels (thousands of long names, some removed again), with
// hard links and names in every namespace; and index blocks damaged in each way a torn or stray
// write leaves them, which make the folder unreadable instead of listed from garbage.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsFolderEntries.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsNames.h"
#include "platform/ntfs/NtfsVolume.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/NtfsFixture.h"

namespace vornel::testing {
namespace {

using ntfs::EntriesRead;
using ntfs::FolderEntry;

// One mount of the image through libntfs-3g, for making the fixture in one go and for reading it
// as the library does.
class LibraryVolume {
 public:
  LibraryVolume(const std::string& path, bool writable)
      : volume_(ntfs_mount(path.c_str(), static_cast<ntfs_mount_flags>(writable ? 0 : NTFS_MNT_RDONLY))) {}
  ~LibraryVolume() {
    if (volume_ != nullptr) ntfs_umount(volume_, FALSE);
  }
  LibraryVolume(const LibraryVolume&) = delete;
  LibraryVolume& operator=(const LibraryVolume&) = delete;
  ntfs_volume* get() const { return volume_; }
  ntfs_inode* Open(const std::string& path) const { return ntfs_pathname_to_inode(volume_, nullptr, path.c_str()); }

 private:
  ntfs_volume* volume_;
};

std::vector<ntfschar> Unicode(const std::string& name) {
  ntfschar* units = nullptr;
  const int count = ntfs_mbstoucs(name.c_str(), &units);
  std::vector<ntfschar> out(units, units + (count > 0 ? count : 0));
  std::free(units);
  return out;
}

bool Create(const LibraryVolume& volume, const std::string& folder, const std::string& name, mode_t type) {
  ntfs_inode* parent = volume.Open(folder);
  if (parent == nullptr) return false;
  const std::vector<ntfschar> unicode = Unicode(name);
  ntfs_inode* made = ntfs_create(parent, const_cpu_to_le32(0), unicode.data(), static_cast<u8>(unicode.size()), type);
  const bool ok = made != nullptr && ntfs_inode_close(made) == 0;
  return ntfs_inode_close(parent) == 0 && ok;
}

bool Link(const LibraryVolume& volume, const std::string& file, const std::string& folder, const std::string& name) {
  ntfs_inode* target = volume.Open(file);
  ntfs_inode* parent = volume.Open(folder);
  const std::vector<ntfschar> unicode = Unicode(name);
  const bool ok = target != nullptr && parent != nullptr &&
                  ntfs_link(target, parent, unicode.data(), static_cast<u8>(unicode.size())) == 0;
  if (parent != nullptr) ntfs_inode_close(parent);
  if (target != nullptr) ntfs_inode_close(target);
  return ok;
}

bool Remove(const LibraryVolume& volume, const std::string& folder, const std::string& name) {
  ntfs_inode* file = volume.Open(folder + "/" + name);
  ntfs_inode* parent = volume.Open(folder);
  if (file == nullptr || parent == nullptr) return false;
  const std::vector<ntfschar> unicode = Unicode(name);
  // ntfs_delete closes both inodes.
  return ntfs_delete(volume.get(), nullptr, file, parent, unicode.data(), static_cast<u8>(unicode.size())) == 0;
}

// Gives the file a DOS name beside its own, which becomes its Win32 name (the pair Windows makes
// for a long name).
bool GiveDosName(const LibraryVolume& volume, const std::string& folder, const std::string& name,
                 const std::string& dosName) {
  ntfs_inode* file = volume.Open(folder + "/" + name);
  ntfs_inode* parent = volume.Open(folder);
  if (file == nullptr || parent == nullptr) return false;
  // The call closes the file's inode, and the folder's.
  return ntfs_set_ntfs_dos_name(file, parent, dosName.c_str(), dosName.size(), 0) == 0;
}

std::string LongName(int i) {
  // Long enough that a few thousand need index blocks below index blocks; some not ASCII.
  return "a rather long file name, so that few fit one index block, number " + std::to_string(i) +
         (i % 7 == 0 ? " \xC3\xA9t\xC3\xA9" : "");
}

int CollectAsTheTreeDid(void* context, const ntfschar* name, const int units, const int nameType, const s64,
                        const MFT_REF mref, const unsigned type) {
  if (nameType == FILE_NAME_DOS || MREF(mref) < FILE_first_user) return 0;
  std::string text = ntfs::Utf16LeToUtf8(reinterpret_cast<const std::uint16_t*>(name), units);
  if (text == "." || text == "..") return 0;
  static_cast<std::vector<FolderEntry>*>(context)->push_back({std::move(text), MREF(mref), type == NTFS_DT_DIR});
  return 0;
}

std::vector<FolderEntry> LibraryEntries(const LibraryVolume& volume, std::uint64_t record) {
  std::vector<FolderEntry> entries;
  ntfs_inode* folder = ntfs_inode_open(volume.get(), record);
  if (folder == nullptr) return entries;
  s64 position = 0;
  EXPECT_EQ(ntfs_readdir(folder, &position, &entries, CollectAsTheTreeDid), 0);
  ntfs_inode_close(folder);
  return entries;
}

// What the folder's index holds beside its root and leaves: a level between them (an index block
// that points to others), and blocks its bitmap marks unused among those it allocated.
struct IndexShape {
  bool innerBlocks = false;
  bool unusedBlocks = false;
};
IndexShape ShapeOfIndex(const LibraryVolume& volume, std::uint64_t record) {
  IndexShape shape;
  ntfs_inode* folder = ntfs_inode_open(volume.get(), record);
  if (folder == nullptr) return shape;
  ntfs_attr* index = ntfs_attr_open(folder, AT_INDEX_ALLOCATION, NTFS_INDEX_I30, 4);
  ntfs_attr* bitmap = ntfs_attr_open(folder, AT_BITMAP, NTFS_INDEX_I30, 4);
  const std::uint32_t blockBytes = volume.get()->indx_record_size;
  if (index != nullptr && bitmap != nullptr) {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bitmap->data_size));
    const bool bitsRead = ntfs_attr_pread(bitmap, 0, bitmap->data_size, bits.data()) == bitmap->data_size;
    std::vector<std::uint8_t> block(blockBytes);
    for (s64 n = 0; bitsRead && n * blockBytes < index->data_size; ++n) {
      if (!(bits[n / 8] & (1u << (n % 8)))) {
        shape.unusedBlocks = true;
        continue;
      }
      if (ntfs_attr_mst_pread(index, n * blockBytes, 1, blockBytes, block.data()) != 1) break;
      shape.innerBlocks |= (reinterpret_cast<const INDEX_BLOCK*>(block.data())->index.ih_flags & INDEX_NODE) != 0;
    }
  }
  if (bitmap != nullptr) ntfs_attr_close(bitmap);
  if (index != nullptr) ntfs_attr_close(index);
  ntfs_inode_close(folder);
  return shape;
}

TEST(NtfsFolderEntriesTest, ListsEveryFolderAsTheLibrarysReadingDoes) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-folder-entries");
  NtfsImage image(folder, "volume.img", 32);
  constexpr int kNames = 3000;
  std::size_t removed = 0;
  {
    LibraryVolume volume(image.Path(), true);
    ASSERT_NE(volume.get(), nullptr) << std::strerror(errno);
    ASSERT_TRUE(Create(volume, "/", "big", S_IFDIR));
    ASSERT_TRUE(Create(volume, "/", "small", S_IFDIR));
    ASSERT_TRUE(Create(volume, "/big", "sub", S_IFDIR));
    for (int i = 0; i < kNames; ++i) ASSERT_TRUE(Create(volume, "/big", LongName(i), S_IFREG)) << i;
    // Names taken away again: every name of the numbers beginning with 2 lies together in the
    // index, and their leaves are left empty, unused in the index's bitmap.
    for (int i = 0; i < kNames; ++i) {
      if (std::to_string(i)[0] != '2') continue;
      ASSERT_TRUE(Remove(volume, "/big", LongName(i))) << i;
      ++removed;
    }
    for (const char* name : {"one.txt", "Two Words.txt", "three"}) ASSERT_TRUE(Create(volume, "/small", name, S_IFREG));
    ASSERT_TRUE(Create(volume, "/big/sub", "inside", S_IFREG));
    ASSERT_TRUE(GiveDosName(volume, "/small", "Two Words.txt", "TWOWOR~1.TXT"));
    ASSERT_TRUE(GiveDosName(volume, "/small", "three", "THREE"));
    // Hard links: one within its folder, one in another folder, one of a DOS-named file.
    ASSERT_TRUE(Link(volume, "/big/" + LongName(5), "/big", "a second name of file five"));
    ASSERT_TRUE(Link(volume, "/big/" + LongName(5), "/small", "five again"));
    ASSERT_TRUE(Link(volume, "/small/Two Words.txt", "/big/sub", "two again"));
  }
  LibraryVolume volume(image.Path(), false);
  ASSERT_NE(volume.get(), nullptr);
  ntfs::FolderEntryReader reader(volume.get());
  std::size_t listed = 0;
  std::uint64_t bigRecord = 0;
  for (const std::string path : {"/", "/big", "/small", "/big/sub"}) {
    ntfs_inode* inode = volume.Open(path);
    ASSERT_NE(inode, nullptr) << path;
    const std::uint64_t record = inode->mft_no;
    ntfs_inode_close(inode);
    if (path == "/big") bigRecord = record;
    const std::vector<FolderEntry> expected = LibraryEntries(volume, record);
    std::vector<FolderEntry> entries;
    int error = 0;
    ASSERT_EQ(reader.Read(record, &entries, &error), EntriesRead::kListed) << path;
    ASSERT_EQ(entries.size(), expected.size()) << path;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].name, expected[i].name) << path << " #" << i;
      EXPECT_EQ(entries[i].mftRecord, expected[i].mftRecord) << path << " #" << i;
      EXPECT_EQ(entries[i].folder, expected[i].folder) << path << " #" << i;
    }
    listed += entries.size();
  }
  // What the comparison covered: a folder with three levels of index and the names that matter.
  const IndexShape shape = ShapeOfIndex(volume, bigRecord);
  EXPECT_TRUE(shape.innerBlocks);
  EXPECT_TRUE(shape.unusedBlocks);
  // root: big, small; big: what is left of its names, sub and a link; small: three names and a
  // link (each DOS name left out); sub: a name and a link.
  EXPECT_EQ(listed, 2u + (kNames - removed + 2) + 4 + 2);
}

// Index blocks as a torn or stray write leaves them: the volume is refused with the folder named,
// instead of listed with names read from the damage.
TEST(NtfsFolderEntriesTest, ADamagedIndexBlockMakesItsFolderUnreadable) {
  RequireNtfsTools();
  const std::string folder = MakeTempFolder("ntfs-folder-entries-damage");
  NtfsImage image(folder, "volume.img", 8);
  std::uint64_t record = 0;
  {
    LibraryVolume volume(image.Path(), true);
    ASSERT_NE(volume.get(), nullptr);
    ASSERT_TRUE(Create(volume, "/", "f", S_IFDIR));
    ASSERT_TRUE(Create(volume, "/", "g", S_IFDIR));
    ASSERT_TRUE(Create(volume, "/f", "sub", S_IFDIR));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(Create(volume, "/f", LongName(i), S_IFREG)) << i;
    ntfs_inode* inode = volume.Open("/f");
    ASSERT_NE(inode, nullptr);
    record = inode->mft_no;
    ntfs_inode_close(inode);
  }
  {
    // The folder is one the reader reads itself (no attribute list), not one it leaves to the
    // library.
    LibraryVolume volume(image.Path(), false);
    ASSERT_NE(volume.get(), nullptr);
    ntfs::FolderEntryReader reader(volume.get());
    std::vector<FolderEntry> entries;
    int error = 0;
    ASSERT_EQ(reader.Read(record, &entries, &error), EntriesRead::kListed);
  }
  const std::vector<NtfsRun> runs = image.IndexRunsOf("f");
  ASSERT_FALSE(runs.empty());
  // The block at VCN 0, the first the folder's index took (clusters of 4096 bytes, as its blocks).
  const auto blockAt = static_cast<std::size_t>(runs.front().lcn) * 4096;
  std::string bytes;
  {
    std::ifstream in(image.Path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), blockAt + 4096);
  const auto put32 = [](std::string& block, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<char>(value >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(std::string& block)> damage;
    bool refused = true;
  };
  const auto firstEntry = [](const std::string& block) { return 0x18 + static_cast<unsigned char>(block[0x18]); };
  const Case cases[] = {
      {"nothing (the control)", [](std::string&) {}, false},
      // A namespace number no name has is a name all the same (only DOS names are left out), and
      // must be read as the byte it is.
      {"an unknown namespace", [&](std::string& block) { block[firstEntry(block) + 0x10 + 0x41] = 21; }, false},
      // Each sector of the block ends in its update sequence number: a sector not written with
      // the others (a torn write) ends in another.
      {"a torn write", [](std::string& block) { block[1022] = static_cast<char>(block[1022] ^ 0x5A); }},
      {"another signature", [](std::string& block) { block[0] = 'X'; }},
      {"another block's VCN", [&](std::string& block) { put32(block, 0x10, 7); }},
      {"an index longer than its block", [&](std::string& block) { put32(block, 0x1C, 0x10000); }},
      {"an entry of no length",
       [&](std::string& block) {
         block[firstEntry(block) + 8] = 0;
         block[firstEntry(block) + 9] = 0;
       }},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    std::string block = damaged.substr(blockAt, 4096);
    c.damage(block);
    damaged.replace(blockAt, 4096, block);
    const std::string path = folder + "/damaged.img";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    std::string why;
    const auto volume = ntfs::NtfsVolume::Open(path, &why);
    if (!c.refused) {
      EXPECT_NE(volume, nullptr) << c.what << ": " << why;
      continue;
    }
    EXPECT_EQ(volume, nullptr) << c.what;
    EXPECT_EQ(why, "the index of folder record " + std::to_string(record) + " cannot be read: " + std::strerror(EIO))
        << c.what;
  }
}

}  // namespace
}  // namespace vornel::testing
