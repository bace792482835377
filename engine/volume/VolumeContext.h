// The one open volume and every per-run list and counter that an analysis or a pass builds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/volume/FileRecord.h"
#include "engine/volume/VolumeBitmap.h"
#include "engine/volume/VolumeOps.h"

namespace vornel {

// Band-cell statistics of one completed map cell (entry k belongs to cell k + 1).
struct CellStats {
  std::uint32_t directories = 0;
  std::uint32_t unmovable = 0;
  std::uint32_t fragmented = 0;
  std::uint32_t contiguous = 0;
};

// The analysis counters.
struct ScanTally {
  std::uint32_t filesSeen = 0;
  std::uint32_t directoriesSeen = 0;
  std::uint32_t unmovableSeen = 0;
  std::uint32_t fragmentedSeen = 0;
  std::uint32_t contiguousSeen = 0;
  std::uint32_t cellDirectories = 0;
  std::uint32_t cellUnmovable = 0;
  std::uint32_t cellFragmented = 0;
  std::uint32_t cellContiguous = 0;
  std::uint32_t fragmentedExtents = 0;
  std::uint32_t filesPerCell = 0;  // copy of FilesPerCell taken when the analysis starts
  std::uint32_t cellCount = 0;     // copy of GridCellCount
  std::uint32_t sumFragmentedPct = 0;
  std::uint32_t sumContiguousPct = 0;
  std::uint32_t sumUnmovablePct = 0;
  std::uint32_t sumDirectoriesPct = 0;
  std::uint32_t cellsCompleted = 0;
  std::uint32_t bandFinished = 0;
};

struct VolumeContext {
  // Stage switches of the pass; 0 off, anything else on.
  std::int32_t DoCombineFragments = 0;
  std::int32_t DoOptimizeFileFragments = 0;
  std::int32_t DoOptimizeFileLocation = 0;
  std::int32_t DoCombineStubbornFragments = 0;

  std::vector<std::string> DefragmentedPaths;  // files combined (stages 1 and 4), in move order
  std::vector<std::string> OptimizedPaths;     // files moved forward (stages 2 and 3)

  Handle VolumeHandle = kInvalidHandle;
  std::unique_ptr<VolumeBitmap> Bitmap;  // none when not read or released
  std::string RootPath;                  // "C:\" of the volume last opened
  std::uint64_t BitmapSize = 0;          // outlives the copy until the next successful read
  // Which free-run search every bitmap copy of this context uses; benchmarks swap the reference in.
  FreeRunSearch SearchMode = FreeRunSearch::Indexed;

  std::vector<std::string> DirectoryList;  // folders walked, each ending in a backslash
  std::vector<FileRecord> ScannedList;     // every record in analysis order (index == Ordinal)
  // The class lists name records of ScannedList by index; Fragmented(i) and Contiguous(i) give them.
  std::vector<std::uint32_t> FragmentedList;
  std::vector<std::uint32_t> ContiguousList;
  std::vector<CellStats> CellStatsList;
  ScanTally Tally;

  const FileRecord& Fragmented(std::size_t i) const { return ScannedList[FragmentedList[i]]; }
  const FileRecord& Contiguous(std::size_t i) const { return ScannedList[ContiguousList[i]]; }
};

// Opens the device "\\.\X:" for volumeName ("X:"); sets RootPath first. 0 for any name that is not
// a letter and a colon, or when the device cannot be opened. A volume still open is closed first.
int OpenVolume(VolumeOps& ops, const std::string& volumeName, VolumeContext& context);
// Geometry, GetDiskFreeSpaceA and GetDiskFreeSpaceExA of the open volume all answer.
int ReadGeometry(VolumeOps& ops, VolumeContext& context);
// (Re)reads the bitmap copy and BitmapSize; on failure both keep their old values.
int ReadBitmap(VolumeOps& ops, VolumeContext& context);
// Closes the handle and releases the bitmap copy; BitmapSize stays.
void CloseVolume(VolumeOps& ops, VolumeContext& context);
// Empties DirectoryList and the class and cell lists, then CloseVolume. Keeps ScannedList, the path
// lists, the tally and the switches for the reports.
void ClearVolume(VolumeOps& ops, VolumeContext& context);

}  // namespace vornel
