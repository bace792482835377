/*
 * Runs the library's passes on FAT images with callbacks that only answer 1, and turns an image's
 * tree and FAT chains into extents, either as a flat list or as a memory volume with the same
 * layout. Every conversion goes through ExtentsOfChain, so images and mirrors number clusters
 * alike: the first data cluster, FAT cluster 2, is extent position 0. Tree walks take children in
 * listing order, so a mirror keeps the image's order.
 */
#include "tests/e2e/FatPassSupport.h"

#include <functional>

#include "common/PassRun.h"
#include "tests/support/RecordingCallbacks.h"

namespace vornel::testing {
namespace {

// Every stub answers 1 and ignores its arguments, so the pass never waits on a host and is never
// told to stop.
int32_t VORNEL_CALL OnText(const char*, uint32_t) { return 1; }
int32_t VORNEL_CALL OnFileAnalyzed(const char*, uint32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t VORNEL_CALL OnMove(const char*, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }
int32_t VORNEL_CALL OnProgress(int32_t, uint32_t, uint32_t, uint32_t) { return 1; }
int32_t VORNEL_CALL OnLog(const char*, int32_t, uint32_t) { return 1; }
int32_t VORNEL_CALL OnCell(int32_t, uint32_t, uint32_t, int32_t) { return 1; }
int32_t VORNEL_CALL OnBand(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 1; }
int32_t VORNEL_CALL OnSegment(uint32_t, uint32_t, uint32_t) { return 1; }

// Merges a chain into runs: a cluster extends the last run only when it directly follows it on
// disk. Example: chain 5, 6, 7, 10 gives {Lcn 3, Length 3} and {Lcn 8, Length 1}.
std::vector<Extent> ExtentsOfChain(const fat::FatTable& table, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  fat::ReadChain(table, first, &chain);
  std::vector<Extent> extents;
  for (std::uint32_t c : chain) {
    // Lcn counts from the first data cluster, hence the minus 2 on each FAT cluster number.
    if (!extents.empty() && extents.back().Lcn + extents.back().Length == c - 2u)
      ++extents.back().Length;
    else
      extents.push_back({c - 2u, 1});
  }
  return extents;
}

}  // namespace

void RunProgramPass(const std::vector<std::string>& targets, common::ProgramMode mode, bool recorded) {
  common::PassRequest request;
  request.targets = targets;
  request.mode = mode;
  // A fixed map of 400 cells, so a pass on an image and on its mirror draw the same map.
  request.mapCells = 400;
  request.callbacks = {OnText, OnText, OnFileAnalyzed, OnMove, OnProgress, OnLog, OnCell, OnBand, OnBand, OnSegment};
  // Only these six slots go to the recorder; the cell, band and segment slots keep their silent
  // stubs.
  if (recorded) {
    const common::LibraryCallbacks recorder = test::CallbackRecorder::AllCallbacks();
    request.callbacks.scanned = recorder.scanned;
    request.callbacks.analyzed = recorder.analyzed;
    request.callbacks.fileAnalyzed = recorder.fileAnalyzed;
    request.callbacks.fileMove = recorder.fileMove;
    request.callbacks.progress = recorder.progress;
    request.callbacks.defragLog = recorder.defragLog;
  }
  // Blocks until the whole pass is over.
  common::RunPass(common::LibraryExports::Real(), request);
}

std::unique_ptr<FatImage> MakeFragmentedImage(const std::string& folder, const FatImageOptions& options) {
  auto image = std::make_unique<FatImage>(folder, "volume.img", options);
  FillSampleVolume(*image);
  const std::uint32_t cluster = image->ClusterBytes();
  image->MakeFolder("More");
  for (int i = 0; i < 4; ++i) {
    image->AddFragmentedFile("More/piece " + std::to_string(i) + ".bin",
                             BlockContent("more" + std::to_string(i), cluster * (3 + 2 * i) + 7), 2 + i);
  }
  // Deleted after the later files exist, so it leaves free clusters ahead of them for the pass to
  // fill.
  image->Delete("Documents/small.txt");  // a hole in front of later files
  return image;
}

// Depth first: each folder comes before its contents, and its children's paths get its own path
// plus a backslash.
std::vector<EntryLayout> LayoutOf(const fat::FatVolume& volume) {
  const fat::FatTree& tree = volume.Tree();
  std::vector<EntryLayout> entries;
  std::function<void(fat::NodeId, const std::string&)> visit = [&](fat::NodeId dir, const std::string& prefix) {
    for (fat::NodeId id : tree.At(dir).children) {
      const fat::Node& node = tree.At(id);
      EntryLayout entry;
      entry.path = prefix + node.name;
      entry.directory = node.IsDirectory();
      entry.extents = ExtentsOfChain(volume.Table(), node.firstCluster);
      entries.push_back(entry);
      if (node.IsDirectory()) visit(id, entry.path + "\\");
    }
  };
  visit(fat::kRootNode, "");
  return entries;
}

// The mirror has the image's geometry and one entry per listed node with the same extents,
// attributes and size.
std::shared_ptr<MemoryVolume> MirrorOf(const fat::FatVolume& volume) {
  const fat::Geometry& g = volume.Shape();
  auto mirror = std::make_shared<MemoryVolume>(g.clusterCount, g.bytesPerSector, g.sectorsPerCluster);
  const fat::FatTree& tree = volume.Tree();
  // Indexed by extent position, so it is 0-based like Lcn.
  std::vector<bool> owned(g.clusterCount, false);
  std::function<void(fat::NodeId, MemoryVolume::EntryId)> visit = [&](fat::NodeId dir, MemoryVolume::EntryId into) {
    for (fat::NodeId id : tree.At(dir).children) {
      const fat::Node& node = tree.At(id);
      std::vector<Extent> extents = ExtentsOfChain(volume.Table(), node.firstCluster);
      for (const Extent& e : extents)
        for (std::uint64_t i = 0; i < e.Length; ++i) owned[e.Lcn + i] = true;
      const std::uint32_t attributes = fat::FatVolume::ListedAttributes(node);
      if (node.IsDirectory()) {
        visit(id, mirror->AddFolderIn(into, node.name, attributes, extents));
      } else {
        mirror->AddFileIn(into, node.name, extents, attributes, node.size);
      }
    }
  };
  visit(fat::kRootNode, MemoryVolume::kRootFolder);
  // Clusters in use that no listed entry owns: the root folder's, bad ones, orphans.
  for (std::uint32_t c = 0; c < g.clusterCount; ++c) {
    // A nonzero FAT entry (c + 2 in FAT numbering) that no listed entry owns is marked used, so
    // the memory pass cannot move data there and place files where the image pass could not.
    if (!owned[c] && volume.Table().Get(c + 2) != 0) mirror->MarkUsed(c, 1);
  }
  return mirror;
}

}  // namespace vornel::testing
