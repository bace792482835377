// Directory walks: counting the files under a folder, and building a record for every entry.
//
// Walks are depth-first in listing order: a folder's own entry comes before its contents. A folder
// that is a reparse point (a junction or a mounted folder) is counted or recorded like any entry
// but never entered, since one that leads back to an ancestor would make the walk endless.
// Each level of nesting holds one open listing; at most one file is open at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/volume/ExtentRetrieval.h"
#include "engine/volume/FileRecord.h"
#include "engine/volume/VolumeContext.h"
#include "engine/volume/VolumeOps.h"

namespace vornel {

struct EngineState;

// Receives every record a walk builds.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  // file: the entry as ReadExtents left it open, or kInvalidHandle; the walk closes it afterwards.
  // Returns 1 to go on, 0 to end the listing of the current folder.
  virtual int Visit(FileRecord& record, Handle file) = 0;
};

// The walk of the target-list analysis honours the stop request; the whole-volume one runs to its end.
enum class StopCheck { LoopStopFlag, Never };

struct WalkContext {
  VolumeOps& ops;
  VolumeContext& volume;
  const std::atomic<std::int32_t>& loopStopFlag;
  StopCheck stopCheck;
};

// Target-list count: adds the files (not folders) under folder (ending in a backslash) to count;
// reports the first and every thousandth through HookFileScanned when that hook is installed.
// Ends at the next entry once LoopStopFlag is set.
void CountWalk(EngineState& engine, const std::string& folder, std::uint32_t& count);

// Whole-volume count: adds every entry under folder, folders included; ignores the stop request.
void CountAllEntries(VolumeOps& ops, const std::string& folder, std::uint32_t& count);

// Builds a record for every entry under folder (ending in a backslash, the last entry of
// DirectoryList) and hands it to visitor; appends every folder entered to DirectoryList.
void RecordWalk(const WalkContext& walk, const std::string& folder, RecordVisitor& visitor);

// The record of a single-file target; Path is path exactly as given. Ignores the stop request.
void RecordSingleFile(const WalkContext& walk, const std::string& path, RecordVisitor& visitor);

}  // namespace vornel
