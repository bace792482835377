#include "platform/exfat/ExfatMover.h"

#include <algorithm>
#include <cstring>

#include "engine/volume/VolumeOps.h"
#include "platform/exfat/ExfatLayout.h"

namespace vornel::exfat {

std::uint64_t ExfatMover::FatSectorOf(std::uint32_t cluster) const {
  const std::uint64_t at = geometry_.fatOffset + 4ull * cluster;
  return at - at % geometry_.bytesPerSector;
}

std::uint64_t ExfatMover::BitmapSectorOf(std::uint32_t cluster) const {
  const std::uint64_t at = tree_.BitmapOffset() + (cluster - 2) / 8;
  return at - at % geometry_.bytesPerSector;
}

// Neighbouring clusters share a sector: only a change of sector is looked up in the set.
void ExfatMover::NoteSector(std::set<std::uint64_t>* sectors, std::uint64_t sector, std::uint64_t* last) {
  if (sector == *last) return;
  sectors->insert(sector);
  *last = sector;
}

// The copy's view of a sector (the FAT's entries, the bitmap's bytes, a folder's bytes) against
// the disk, where the copy covers it: another program's change is found before anything of the
// batch relies on the sector.
bool ExfatMover::Touch(std::uint64_t offset) {
  if (before_.count(offset)) return true;
  std::vector<std::uint8_t> disk(geometry_.bytesPerSector);
  if (!device_.Read(offset, disk.data(), disk.size())) return false;
  const std::uint64_t end = offset + disk.size();
  if (offset >= geometry_.fatOffset && offset < geometry_.fatOffset + geometry_.fatBytes) {
    const std::uint64_t last = std::min(end, geometry_.fatOffset + geometry_.fatBytes);
    for (std::uint64_t at = offset; at < last; at += 4) {
      if (Load32(&disk[at - offset]) != tree_.FatEntry(static_cast<std::uint32_t>((at - geometry_.fatOffset) / 4)))
        return false;
    }
  } else if (offset >= tree_.BitmapOffset() && offset < tree_.BitmapOffset() + (geometry_.clusterCount + 7) / 8) {
    // Byte by byte; the bits past the last cluster mean nothing and are left out.
    const std::vector<std::uint8_t>& copy = tree_.BitmapBytes();
    const std::uint64_t at = offset - tree_.BitmapOffset();
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(disk.size(), copy.size() - at));
    const std::size_t whole = at + bytes == copy.size() && geometry_.clusterCount % 8 ? bytes - 1 : bytes;
    if (std::memcmp(disk.data(), &copy[at], whole) != 0) return false;
    if (whole < bytes) {
      const auto mask = static_cast<std::uint8_t>((1u << (geometry_.clusterCount % 8)) - 1);
      if ((disk[whole] & mask) != copy[at + whole]) return false;
    }
  } else {
    const std::uint8_t* copy = tree_.FolderBytes(offset, disk.size());
    if (copy == nullptr || std::memcmp(copy, disk.data(), disk.size()) != 0) return false;
  }
  before_.emplace(offset, std::move(disk));
  return true;
}

// A file's later moves go in its last round or after it: their copies may read what its earlier
// ones copied, and their switches may change the chains those wrote. A move into clusters a
// pending move frees goes after that move's round: the file leaving them reads them until its
// switch is durable.
std::size_t ExfatMover::RoundOf(NodeId id, std::uint32_t target, std::uint32_t n) const {
  std::size_t round = 0;
  if (const auto it = nodeRounds_.find(id); it != nodeRounds_.end()) round = it->second;
  for (auto it = freedIn_.lower_bound(target); it != freedIn_.end() && it->first < target + n; ++it)
    round = std::max(round, it->second + 1);
  return round;
}

MoveOutcome ExfatMover::Move(NodeId id, std::uint64_t vcn, std::uint64_t lcn, std::uint64_t count,
                             const std::function<bool()>& beforeFirstWrite) {
  if (id == kNoNode) return {kErrorInvalidHandle, "the file is not open"};
  const Node& node = tree_.At(id);
  if (id == kRootNode || node.IsDirectory()) return {kErrorAccessDenied, "folders are not moved"};
  if (node.damaged) return {kErrorFileCorrupt, "\"" + node.name + "\" is damaged (its entry set or clusters)"};
  // The copy shows the batch's moves done, so a later move of the file starts from them.
  std::vector<std::uint32_t>& clusters = clusters_;
  if (!tree_.Clusters(id, &clusters)) return {kErrorFileCorrupt, "\"" + node.name + "\"'s clusters are damaged"};
  if (count == 0 || vcn >= clusters.size() || count > clusters.size() - vcn)
    return {kErrorInvalidParameter, "the clusters to move are not all clusters of \"" + node.name + "\""};
  if (lcn >= geometry_.clusterCount || count > geometry_.clusterCount - lcn)
    return {kErrorInvalidParameter, "the target clusters lie beyond the end of the volume"};
  const auto target = static_cast<std::uint32_t>(lcn + 2);
  const auto n = static_cast<std::uint32_t>(count);
  const auto v = static_cast<std::size_t>(vcn);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (tree_.InUse(target + i)) return {kErrorAccessDenied, "a target cluster is not free"};
  }
  std::vector<std::uint32_t> range(clusters.begin() + static_cast<std::ptrdiff_t>(v),
                                   clusters.begin() + static_cast<std::ptrdiff_t>(v + n));

  // How the file will reach its clusters: a contiguous file moved whole stays contiguous; any
  // other file reads them through the FAT afterwards.
  const bool staysContiguous = node.noFatChain && v == 0 && n == clusters.size();
  const bool setSwitch = node.noFatChain || v == 0;
  if (setSwitch && node.setSplit) {
    return {kErrorAccessDenied, "\"" + node.name +
                                    "\"'s directory entry set crosses a sector boundary, so its first cluster cannot "
                                    "be changed in one write"};
  }
  // The file's clusters after the move.
  std::vector<std::uint32_t>& after = clusters;
  for (std::uint32_t i = 0; i < n; ++i) after[v + i] = target + i;
  // The FAT entries each step writes, one per cluster (a file's clusters are distinct).
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& chain = chain_;
  chain.clear();
  std::optional<std::pair<std::uint32_t, std::uint32_t>> fatSwitch;
  if (!staysContiguous) {
    // The new chain: the targets linked in order, and for a contiguous file the whole file.
    const std::size_t from = node.noFatChain ? 0 : v;
    const std::size_t to = node.noFatChain ? after.size() : v + n;
    for (std::size_t i = from; i < to; ++i)
      chain.emplace_back(after[i], i + 1 < after.size() ? after[i + 1] : kEndOfChain);
    if (!setSwitch) fatSwitch.emplace(after[v - 1], target);
  }
  const std::size_t round = RoundOf(id, target, n);
  if (!moves_.empty() &&
      (moves_.size() >= kMaxMoves || bytes_ + count * geometry_.clusterBytes > kMaxBytes || round >= kMaxRounds))
    return {0, {}, false, true};

  // Every sector the move will write, checked against the disk before anything relies on it.
  // A sector holds many neighbouring clusters' bits or entries: a repeat of the last sector noted
  // is left out at once, the rest once sorted.
  std::vector<std::uint64_t>& touched = touched_;
  touched.clear();
  auto touch = [&](std::uint64_t sector) {
    if (touched.empty() || touched.back() != sector) touched.push_back(sector);
  };
  for (std::uint32_t i = 0; i < n; ++i) touch(BitmapSectorOf(target + i));
  for (std::uint32_t i = 0; i < n; ++i) touch(BitmapSectorOf(range[i]));
  for (const auto& [cluster, value] : chain) touch(FatSectorOf(cluster));
  if (fatSwitch) touch(FatSectorOf(fatSwitch->first));
  const std::uint64_t setSector = node.setOffset - node.setOffset % geometry_.bytesPerSector;
  if (setSwitch) touch(setSector);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (const std::uint64_t offset : touched) {
    if (!Touch(offset)) {
      return {kErrorVolumeChanged, "the volume was changed by another program: the sectors recording \"" + node.name +
                                       "\" no longer hold what was read"};
    }
  }
  if (moves_.empty()) {
    // A file system mounted from the image meanwhile may take the target clusters for its own.
    if (const std::string other = device_.LookForOtherWriters(); !other.empty()) return {kErrorSharingViolation, other};
  }
  if (!beforeFirstWrite()) return {kErrorWriteFault, "a write to the volume failed; the file was left intact", true};

  // The copy shows the move done; Commit writes it in step order.
  if (rounds_.size() <= round) rounds_.resize(round + 1);
  Round& steps = rounds_[round];
  std::uint64_t lastSector = kNoSector;
  for (const auto& [cluster, value] : chain) {
    steps.chain.emplace_back(cluster, value);
    tree_.NoteFatEntry(cluster, value);
    NoteSector(&steps.fatSectors, FatSectorOf(cluster), &lastSector);
  }
  if (fatSwitch) {
    steps.switches.push_back(*fatSwitch);
    tree_.NoteFatEntry(fatSwitch->first, fatSwitch->second);
    steps.switchFatSectors.insert(FatSectorOf(fatSwitch->first));
  }
  lastSector = kNoSector;
  for (std::uint32_t i = 0; i < n; ++i) {
    targets_.push_back(target + i);
    tree_.NoteInUse(target + i, true);
    NoteSector(&bitmapSectors_, BitmapSectorOf(target + i), &lastSector);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    freedIn_[range[i]] = round;
    tree_.NoteInUse(range[i], false);
    NoteSector(&bitmapSectors_, BitmapSectorOf(range[i]), &lastSector);
  }
  PendingMove move{id, std::move(range), target, round, 0, {}};
  if (setSwitch) {
    tree_.UpdateSet(id, after[0], staysContiguous);
    steps.setSectors.insert(setSector);
    move.setOffset = node.setOffset;
    const std::uint8_t* set = tree_.FolderBytes(node.setOffset, kSwitchedSetBytes);
    std::memcpy(move.set.data(), set, kSwitchedSetBytes);
    setMoves_[setSector].push_back(moves_.size());
  }
  moves_.push_back(std::move(move));
  nodeRounds_[id] = round;
  bytes_ += count * geometry_.clusterBytes;
  return {};
}

// A FAT sector as it stands after the chains of `round` (and its switches too, withSwitches):
// each round's entries over the earlier ones', the switches over the chains they join.
std::vector<std::uint8_t> ExfatMover::FatSector(std::uint64_t offset, std::size_t round, bool withSwitches) const {
  std::vector<std::uint8_t> sector = before_.at(offset);
  const auto first = static_cast<std::uint32_t>((offset - geometry_.fatOffset) / 4);
  const auto last = first + geometry_.bytesPerSector / 4;
  auto apply = [&](const FatEntries& entries) {
    auto it = std::lower_bound(entries.begin(), entries.end(), first,
                               [](const FatEntries::value_type& e, std::uint32_t c) { return e.first < c; });
    for (; it != entries.end() && it->first < last; ++it) Store32(&sector[4 * (it->first - first)], it->second);
  };
  for (std::size_t r = 0; r <= round; ++r) {
    apply(rounds_[r].chain);
    if (r < round || withSwitches) apply(rounds_[r].switches);
  }
  return sector;
}

// A folder sector as it stands after the switches of `round`: a set switched in a later round
// keeps what the disk holds until then.
std::vector<std::uint8_t> ExfatMover::SetSector(std::uint64_t offset, std::size_t round) const {
  std::vector<std::uint8_t> sector = before_.at(offset);
  for (const std::size_t m : setMoves_.at(offset)) {
    const PendingMove& move = moves_[m];
    if (move.round <= round) std::memcpy(&sector[move.setOffset - offset], move.set.data(), move.set.size());
  }
  return sector;
}

// A bitmap sector with every target of the batch marked used; withFrees, as the batch leaves it
// (the copy's bits, which show every move done: a cluster one round frees and a later one fills
// stays used, one a move fills and a later move of the file leaves is free).
std::vector<std::uint8_t> ExfatMover::BitmapSector(std::uint64_t offset, bool withFrees) const {
  std::vector<std::uint8_t> sector = before_.at(offset);
  const std::uint64_t first = 2 + (offset - tree_.BitmapOffset()) * 8;
  const std::uint64_t last = first + 8ull * geometry_.bytesPerSector;
  auto set = [&](std::uint64_t cluster, bool used) {
    const std::uint64_t bit = cluster - first;
    if (used)
      sector[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    else
      sector[bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
  };
  for (auto it = std::lower_bound(targets_.begin(), targets_.end(), static_cast<std::uint32_t>(first));
       it != targets_.end() && *it < last; ++it)
    set(*it, withFrees ? tree_.InUse(*it) : true);
  if (withFrees) {
    for (auto it = freedIn_.lower_bound(static_cast<std::uint32_t>(first)); it != freedIn_.end() && it->first < last;
         ++it)
      set(it->first, tree_.InUse(it->first));
  }
  return sector;
}

// Consecutive sectors go in one write: the device counts and orders its sectors as it would
// single writes, in ascending order, and a step's sectors are ordered by barriers only.
bool ExfatMover::WriteSectors(const std::set<std::uint64_t>& offsets,
                              const std::function<std::vector<std::uint8_t>(std::uint64_t)>& sector) {
  std::uint64_t runStart = 0;
  run_.clear();
  for (const std::uint64_t offset : offsets) {
    if (!run_.empty() && offset != runStart + run_.size()) {
      if (!device_.Write(runStart, run_.data(), run_.size())) return false;
      run_.clear();
    }
    if (run_.empty()) runStart = offset;
    const std::vector<std::uint8_t> bytes = sector(offset);
    run_.insert(run_.end(), bytes.begin(), bytes.end());
  }
  return run_.empty() || device_.Write(runStart, run_.data(), run_.size());
}

// Every sector the batch touched still holds what it held then; consecutive sectors are read in
// one request.
bool ExfatMover::DiskStillHoldsTouched() {
  auto it = before_.begin();
  while (it != before_.end()) {
    auto end = std::next(it);
    std::uint64_t bytes = it->second.size();
    while (end != before_.end() && end->first == it->first + bytes) {
      bytes += end->second.size();
      ++end;
    }
    run_.resize(bytes);
    if (!device_.Read(it->first, run_.data(), bytes)) return false;
    for (const std::uint8_t* at = run_.data(); it != end; at += it->second.size(), ++it) {
      if (std::memcmp(at, it->second.data(), it->second.size()) != 0) return false;
    }
  }
  return true;
}

// A copy that continues the one before it, sources and targets alike, joins it when the two
// ranges stay apart: the joined copy then reads nothing the same request writes.
bool ExfatMover::CopyRound(std::size_t round) {
  std::uint64_t from = 0, to = 0, bytes = 0;  // the copy not yet made
  auto add = [&](std::uint64_t nextFrom, std::uint64_t nextTo, std::uint64_t nextBytes) {
    const std::uint64_t joined = bytes + nextBytes;
    if (bytes != 0 && nextFrom == from + bytes && nextTo == to + bytes &&
        (from + joined <= to || to + joined <= from)) {
      bytes = joined;
      return true;
    }
    if (bytes != 0 && !device_.Copy(from, to, bytes, &scratch_)) return false;
    from = nextFrom;
    to = nextTo;
    bytes = nextBytes;
    return true;
  };
  for (const PendingMove& move : moves_) {
    if (move.round != round) continue;
    for (std::size_t i = 0; i < move.sources.size();) {
      std::size_t j = i + 1;
      while (j < move.sources.size() && move.sources[j] == move.sources[j - 1] + 1) ++j;
      if (!add(geometry_.ClusterOffset(move.sources[i]),
               geometry_.ClusterOffset(move.target + static_cast<std::uint32_t>(i)),
               static_cast<std::uint64_t>(j - i) * geometry_.clusterBytes))
        return false;
      i = j;
    }
  }
  return bytes == 0 || device_.Copy(from, to, bytes, &scratch_);
}

// Moves note their entries and targets as they come; the sectors are built from them sorted. An
// entry a later move of the round wrote again stands for the cluster.
void ExfatMover::SortBatch() {
  auto sortKeepingLast = [](FatEntries* entries) {
    std::stable_sort(
        entries->begin(), entries->end(),
        [](const FatEntries::value_type& a, const FatEntries::value_type& b) { return a.first < b.first; });
    auto kept = entries->begin();
    for (auto it = entries->begin(); it != entries->end(); ++it) {
      if (std::next(it) != entries->end() && std::next(it)->first == it->first) continue;
      *kept++ = *it;
    }
    entries->erase(kept, entries->end());
  };
  for (Round& round : rounds_) {
    sortKeepingLast(&round.chain);
    sortKeepingLast(&round.switches);
  }
  std::sort(targets_.begin(), targets_.end());
  targets_.erase(std::unique(targets_.begin(), targets_.end()), targets_.end());
}

void ExfatMover::DropBatch() {
  moves_.clear();
  rounds_.clear();
  nodeRounds_.clear();
  freedIn_.clear();
  setMoves_.clear();
  bytes_ = 0;
  targets_.clear();
  bitmapSectors_.clear();
  before_.clear();
}

MoveOutcome ExfatMover::Commit() {
  if (moves_.empty()) return {};
  struct Dropped {
    ExfatMover* mover;
    ~Dropped() { mover->DropBatch(); }
  } dropped{this};
  if (const std::string other = device_.LookForOtherWriters(); !other.empty()) return {kErrorSharingViolation, other};
  // Nothing is written unless every sector the batch writes still holds what its moves relied on.
  if (!DiskStillHoldsTouched())
    return {kErrorVolumeChanged, "the volume was changed by another program while moves were pending"};
  SortBatch();
  // A failed write may have reached the disk in part: the batch is partial from its first write on.
  auto fail = [] {
    return MoveOutcome{kErrorWriteFault,
                       "a write to the volume failed; every file of the batch was left on its old or its new "
                       "clusters, intact",
                       true};
  };
  // 1. Every round's targets marked used: nothing references them yet.
  if (!WriteSectors(bitmapSectors_, [&](std::uint64_t at) { return BitmapSector(at, false); })) return fail();
  for (std::size_t r = 0; r < rounds_.size(); ++r) {
    const Round& steps = rounds_[r];
    // 2. The round's data copied (in the order asked, so a later copy of a file reads what an
    // earlier one put in place) and its new chains linked: nothing references any of it yet.
    if (!CopyRound(r) || !WriteSectors(steps.fatSectors, [&](std::uint64_t at) { return FatSector(at, r, false); }) ||
        !device_.Barrier())
      return fail();
    // 3. The round's switches, each one sector: a FAT entry, or a file entry with its stream
    // extension.
    if (!WriteSectors(steps.switchFatSectors, [&](std::uint64_t at) { return FatSector(at, r, true); }) ||
        !WriteSectors(steps.setSectors, [&](std::uint64_t at) { return SetSector(at, r); }) || !device_.Barrier())
      return fail();
  }
  // 4. The sources marked free; the next batch's first barrier, or the volume's close, orders it.
  if (!WriteSectors(bitmapSectors_, [&](std::uint64_t at) { return BitmapSector(at, true); })) return fail();
  return {};
}

}  // namespace vornel::exfat
