#include "platform/ntfs/NtfsFolderEntries.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ntfs/NtfsFolderIndex.h"
#include "platform/ntfs/NtfsLibrary.h"
#include "platform/ntfs/NtfsNames.h"
#include "platform/ntfs/NtfsRecord.h"

namespace vornel::ntfs {

namespace {

constexpr std::size_t kEntryHeaderBytes = offsetof(INDEX_ENTRY, key);
constexpr std::size_t kNameAt = kEntryHeaderBytes + offsetof(FILE_NAME_ATTR, file_name);
constexpr std::size_t kBlockIndexAt = offsetof(INDEX_BLOCK, index);

// A folder whose index blocks span more than this is left to the library, which reads one block
// at a time: a damaged record's sizes must not make this reader hold gigabytes. (It is about
// 300,000 names of ordinary length.)
constexpr std::int64_t kMaxIndexBytes = 64ll << 20;

// Fields the library's headers type as enums, read as the integers they are on the disk: a
// damaged value outside the enum's range must not be loaded as one.
template <class T>
T Field(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

struct FreeRunlist {
  void operator()(runlist_element* rl) const { std::free(rl); }
};

// A resident attribute's value of at least `minBytes`; nullptr when there is none.
const std::uint8_t* ResidentValue(const std::uint8_t* record, std::uint32_t at, std::size_t minBytes,
                                  std::uint32_t* bytes) {
  const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + at);
  const std::uint32_t length = le32_to_cpu(a->length);
  const std::uint32_t offset = le16_to_cpu(a->value_offset);
  const std::uint32_t valueBytes = le32_to_cpu(a->value_length);
  if (a->non_resident || offset > length || valueBytes > length - offset || valueBytes < minBytes) return nullptr;
  *bytes = valueBytes;
  return record + at + offset;
}

// The entries of one index node, from `first` to `end` (offsets into `node`), up to its end
// entry. The bounds are the library's (an entry's header and key within the node), and the name
// must lie within the node too, which the library takes on trust. False when they do not hold.
bool ListNode(const std::uint8_t* node, std::size_t first, std::size_t end, std::vector<FolderEntry>* entries) {
  for (std::size_t at = first;;) {
    if (at > end || end - at < kEntryHeaderBytes) return false;
    const auto* ie = reinterpret_cast<const INDEX_ENTRY*>(node + at);
    if (le16_to_cpu(ie->key_length) > end - at) return false;
    if (le16_to_cpu(Field<le16>(node + at + offsetof(INDEX_ENTRY, ie_flags))) & le16_to_cpu(INDEX_ENTRY_END))
      return true;
    const std::size_t length = le16_to_cpu(ie->length);
    if (length == 0 || end - at < kNameAt) return false;
    const std::uint8_t* key = node + at + kEntryHeaderBytes;
    const std::size_t units = key[offsetof(FILE_NAME_ATTR, file_name_length)];
    if (end - at - kNameAt < 2 * units) return false;
    const std::uint64_t record = MREF_LE(ie->indexed_file);
    if (key[offsetof(FILE_NAME_ATTR, file_name_type)] != FILE_NAME_DOS && record >= FILE_first_user) {
      std::string name =
          Utf16LeToUtf8(reinterpret_cast<const std::uint16_t*>(node + at + kNameAt), static_cast<int>(units));
      if (name != "." && name != "..") {
        const std::uint32_t attributes = le32_to_cpu(Field<le32>(key + offsetof(FILE_NAME_ATTR, file_attributes)));
        const bool folder = (attributes & le32_to_cpu(FILE_ATTR_I30_INDEX_PRESENT)) &&
                            !(attributes & le32_to_cpu(FILE_ATTR_REPARSE_POINT));
        entries->push_back({std::move(name), record, folder});
      }
    }
    at += length;
  }
}

}  // namespace

EntriesRead FolderEntryReader::Read(std::uint64_t mftRecord, std::vector<FolderEntry>* entries, int* error) {
  entries->clear();
  *error = 0;
  const std::uint32_t size = volume_->mft_record_size;
  if (volume_->mft_na == nullptr || size < sizeof(MFT_RECORD) || size > (1u << 16)) return EntriesRead::kLeftToLibrary;
  raw_.resize(size);
  record_.resize(size);
  if (ntfs_attr_pread(volume_->mft_na, static_cast<s64>(mftRecord * size), size, raw_.data()) != size ||
      !FixedUpRecord(raw_.data(), size, record_.data()))
    return EntriesRead::kLeftToLibrary;
  const std::uint8_t* record = record_.data();
  const auto* m = reinterpret_cast<const MFT_RECORD*>(record);
  const RecordLayout layout = ScanRecord(record, size);
  // What opening the folder's inode and its listing's first steps need of the record; the
  // library answers for records without it, as before.
  std::uint32_t bytes = 0;
  const std::uint16_t recordFlags = le16_to_cpu(Field<le16>(record + offsetof(MFT_RECORD, flags)));
  if (m->base_mft_record != 0 || !(recordFlags & le16_to_cpu(MFT_RECORD_IS_DIRECTORY)) || !layout.sound ||
      layout.attributeList || layout.standardInformation == 0 || layout.fileName == 0 || layout.indexRoot == 0 ||
      !ResidentValue(record, layout.standardInformation, offsetof(STANDARD_INFORMATION, owner_id), &bytes) ||
      !ResidentValue(record, layout.fileName, kNameAt - kEntryHeaderBytes, &bytes))
    return EntriesRead::kLeftToLibrary;
  std::uint32_t rootBytes = 0;
  const std::uint8_t* root = ResidentValue(record, layout.indexRoot, sizeof(INDEX_ROOT), &rootBytes);
  if (root == nullptr) return EntriesRead::kLeftToLibrary;
  const auto* ir = reinterpret_cast<const INDEX_ROOT*>(root);
  const std::uint32_t blockBytes = le32_to_cpu(ir->index_block_size);
  constexpr std::size_t kRootIndexAt = offsetof(INDEX_ROOT, index);
  const std::uint32_t rootLength = le32_to_cpu(ir->index.index_length);
  if (blockBytes < NTFS_BLOCK_SIZE || !std::has_single_bit(blockBytes) || rootLength > rootBytes - kRootIndexAt)
    return EntriesRead::kLeftToLibrary;

  // The index blocks in use, read before anything is listed: what this reader leaves to the
  // library must be known while nothing is listed yet.
  const std::uint8_t* inUse = nullptr;  // the index's bitmap, a bit per block
  std::uint32_t inUseBytes = 0;
  std::int64_t blockCount = 0;  // up to the last block in use
  // Read here only when this record holds the whole allocation, as a move would need it too.
  const FolderIndexPlace place = FolderIndexAt(volume_, record, layout);
  if (place.present) {
    if (place.offset == 0) return EntriesRead::kLeftToLibrary;
    const auto* a = reinterpret_cast<const ATTR_RECORD*>(record + place.offset);
    if (Field<le16>(record + place.offset + offsetof(ATTR_RECORD, flags)) != 0 ||
        le16_to_cpu(a->mapping_pairs_offset) >= le32_to_cpu(a->length))
      return EntriesRead::kLeftToLibrary;
    const std::int64_t allocated = sle64_to_cpu(a->allocated_size);
    const std::int64_t initialized = sle64_to_cpu(a->initialized_size);
    const std::int64_t dataSize = sle64_to_cpu(a->data_size);
    if (initialized < 0 || initialized > dataSize || dataSize > allocated) return EntriesRead::kLeftToLibrary;
    if (layout.indexBitmap == 0) return EntriesRead::kLeftToLibrary;
    inUse = ResidentValue(record, layout.indexBitmap, 1, &inUseBytes);
    if (inUse == nullptr) return EntriesRead::kLeftToLibrary;
    for (std::int64_t bit = static_cast<std::int64_t>(inUseBytes) * 8; bit-- > 0;) {
      if (inUse[bit / 8] & (1u << (bit % 8))) {
        blockCount = bit + 1;
        break;
      }
    }
    const unsigned blockBits = std::countr_zero(blockBytes);
    const std::int64_t readEnd = blockCount << blockBits;
    if (readEnd > kMaxIndexBytes) return EntriesRead::kLeftToLibrary;
    // A block in use that the index does not hold: the library fails to read it.
    if (readEnd > initialized) {
      *error = EIO;
      return EntriesRead::kDamaged;
    }
    std::unique_ptr<runlist_element, FreeRunlist> runs(ntfs_mapping_pairs_decompress(volume_, a, nullptr));
    if (runs == nullptr) return EntriesRead::kLeftToLibrary;
    blocks_.resize(static_cast<std::size_t>(readEnd));
    // A run at a time, each one read: a folder's index lies in a few runs.
    const unsigned clusterBits = volume_->cluster_size_bits;
    std::int64_t covered = 0;
    for (const runlist_element* rl = runs.get(); rl->length > 0 && covered < readEnd; ++rl) {
      // `covered` is whole clusters until the last read, which may end inside one.
      if (rl->vcn != covered >> clusterBits || rl->lcn < 0 || rl->lcn > volume_->nr_clusters - rl->length)
        return EntriesRead::kLeftToLibrary;
      const std::int64_t from = covered;
      const std::int64_t count = std::min(rl->length << clusterBits, readEnd - from);
      if (ntfs_pread(volume_->dev, rl->lcn << clusterBits, count, blocks_.data() + from) != count)
        return EntriesRead::kLeftToLibrary;
      covered = from + count;
    }
    if (covered < readEnd) return EntriesRead::kLeftToLibrary;
  }

  *error = EIO;
  if (!ListNode(root + kRootIndexAt, le32_to_cpu(ir->index.entries_offset), rootLength, entries))
    return EntriesRead::kDamaged;
  // Index VCNs count clusters, or 512-byte units when a cluster is larger than a block.
  const unsigned vcnBits =
      volume_->cluster_size <= blockBytes ? volume_->cluster_size_bits : static_cast<unsigned>(NTFS_BLOCK_SIZE_BITS);
  for (std::int64_t block = 0; block < blockCount; ++block) {
    if (!(inUse[block / 8] & (1u << (block % 8)))) continue;
    const std::int64_t offset = block * blockBytes;
    std::uint8_t* bytesOfBlock = blocks_.data() + offset;
    auto* ia = reinterpret_cast<INDEX_BLOCK*>(bytesOfBlock);
    if (!ntfs_is_indx_record(ia->magic) ||
        ntfs_mst_post_read_fixup(reinterpret_cast<NTFS_RECORD*>(bytesOfBlock), blockBytes) != 0 ||
        sle64_to_cpu(ia->index_block_vcn) != offset >> vcnBits ||
        le32_to_cpu(ia->index.allocated_size) != blockBytes - kBlockIndexAt)
      return EntriesRead::kDamaged;
    const std::uint32_t length = le32_to_cpu(ia->index.index_length);
    if (length > blockBytes - kBlockIndexAt) return EntriesRead::kDamaged;
    const std::size_t entriesAt = kBlockIndexAt + le32_to_cpu(ia->index.entries_offset);
    if (!ListNode(bytesOfBlock, entriesAt, kBlockIndexAt + length, entries)) return EntriesRead::kDamaged;
  }
  *error = 0;
  return EntriesRead::kListed;
}

}  // namespace vornel::ntfs
