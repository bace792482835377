#include "platform/fatimage/FatDirectory.h"

#include "platform/fatimage/FatLayout.h"
#include "platform/fatimage/FatNames.h"

namespace vornel::fat {
namespace {

// Long-name pieces gathered so far, last piece (highest sequence number) first on disk.
struct LongNameBuilder {
  std::vector<std::uint16_t> units;  // 13 per piece, piece 1 at the front
  int expected = 0;                  // sequence number the next entry must carry; 0 = none pending
  std::uint8_t checksum = 0;

  void Reset() {
    units.clear();
    expected = 0;
  }

  void Add(const std::uint8_t* e) {
    const int order = e[dirent::kLfnOrder] & 0x3F;
    const bool last = e[dirent::kLfnOrder] & 0x40;
    if (last) {
      if (order == 0 || order > 20) {
        Reset();
        return;
      }
      units.assign(static_cast<std::size_t>(order) * 13, 0xFFFF);
      checksum = e[dirent::kLfnChecksum];
      expected = order;
    } else if (expected == 0 || order != expected || e[dirent::kLfnChecksum] != checksum) {
      Reset();
      return;
    }
    std::uint16_t* piece = &units[static_cast<std::size_t>(order - 1) * 13];
    for (int i = 0; i < 5; ++i) piece[i] = Load16(e + dirent::kLfnPart1 + 2 * i);
    for (int i = 0; i < 6; ++i) piece[5 + i] = Load16(e + dirent::kLfnPart2 + 2 * i);
    for (int i = 0; i < 2; ++i) piece[11 + i] = Load16(e + dirent::kLfnPart3 + 2 * i);
    expected = order - 1;  // 0 once piece 1 was read: then the 8.3 entry must follow
    if (expected == 0) expected = -1;
  }

  bool Complete() const { return expected == -1; }

  // The name up to its terminating zero (the rest is padded with 0xFFFF).
  std::vector<std::uint16_t> Text() const {
    std::vector<std::uint16_t> text;
    for (std::uint16_t u : units) {
      if (u == 0) break;
      text.push_back(u);
    }
    return text;
  }
};

}  // namespace

std::uint8_t ShortNameChecksum(const std::uint8_t* raw11) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw11[i]);
  return sum;
}

std::vector<DirectoryEntry> ParseDirectory(const std::uint8_t* bytes, std::size_t size, bool fat32) {
  std::vector<DirectoryEntry> entries;
  LongNameBuilder longName;
  for (std::size_t index = 0; (index + 1) * kDirEntrySize <= size; ++index) {
    const std::uint8_t* e = bytes + index * kDirEntrySize;
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5) {
      longName.Reset();
      continue;
    }
    const std::uint8_t attributes = e[dirent::kAttributes];
    if ((attributes & 0x3F) == kAttrLongName) {
      longName.Add(e);
      continue;
    }
    DirectoryEntry entry;
    entry.attributes = attributes;
    entry.entryIndex = index;
    entry.size = Load32(e + dirent::kSize);
    entry.firstCluster = Load16(e + dirent::kClusterLow);
    if (fat32) entry.firstCluster |= static_cast<std::uint32_t>(Load16(e + dirent::kClusterHigh)) << 16;
    entry.shortName = ShortNameToUtf8(e, 0);
    entry.name = ShortNameToUtf8(e, e[dirent::kCaseFlags]);
    entry.volumeLabel = (attributes & kAttrVolumeLabel) && !(attributes & kAttrDirectory);
    if (entry.volumeLabel) {
      // The label is stored as 11 plain characters, not as a name with an extension.
      std::string label(reinterpret_cast<const char*>(e), 11);
      while (!label.empty() && label.back() == ' ') label.pop_back();
      entry.name = label;
    }
    entry.dotEntry = e[0] == '.' && (entry.shortName == "." || entry.shortName == "..");
    if (longName.Complete() && longName.checksum == ShortNameChecksum(e) && !entry.volumeLabel) {
      if (auto text = Utf16ToUtf8(longName.Text()))
        entry.name = *text;
      else
        entry.badName = true;
    }
    longName.Reset();
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vornel::fat
