// Everything the end of a run reports, gathered once from the library after the run, so the text,
// HTML and JSON reports only format it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/HistoryFile.h"
#include "common/VolumeChanges.h"
#include "tools/CliOptions.h"
#include "tools/ClusterMap.h"
#include "tools/FragmentQueries.h"
#include "tools/RunDriver.h"
#include "tools/RunState.h"

namespace vornel::cli {

struct FragmentCounts {
  uint32_t fragmentedFiles = 0;
  uint32_t fragmentedCells = 0;
};

struct FileFragments {
  MovedFile file;
  std::optional<ScannedFragments> before;
  std::optional<std::vector<ClusterRun>> after;
};

struct RunReport {
  Command command = Command::Analyze;
  ProgramMode modeAsked = ProgramMode::AnalyzeOnly;
  ProgramMode modeUsed = ProgramMode::AnalyzeOnly;
  std::vector<std::string> targets;
  bool stopped = false;
  int64_t elapsedSeconds = 0;

  uint32_t fileCount = 0;
  // E_fun_MOXA_Start_GetAnalyze_Info
  uint32_t scanned = 0, fragmented = 0, fragmentedCells = 0;
  ClassCounts classes;
  // The short report.
  std::string volumes;
  int32_t movedCount = 0;

  FragmentCounts before;
  std::optional<FragmentCounts> after;  // after a pass
  std::vector<MovedFile> moved;         // the replayed log
  uint32_t movesDone = 0, movesFailed = 0;
  // Moves the exclusions held back (--exclude), and the files they were of: not failures.
  uint32_t excludedMoves = 0, excludedFiles = 0;
  bool exclusionsGiven = false;
  // Moves held back by --skip-fragments-over (its limit in bytes), and the files they were of.
  uint32_t skippedMoves = 0, skippedFiles = 0;
  std::optional<uint64_t> skipFragmentsOver;
  // The stop came from --time-limit (its limit), not from the user.
  std::optional<int64_t> timeLimitSeconds;
  // --if-fragmented-above's decision in words (common/PassCondition.h).
  std::optional<std::string> condition;
  bool dryRun = false;                            // the pass ran on a copy of the layout; nothing was written
  std::vector<common::MoveFailure> moveFailures;  // the first of each volume, after a pass

  std::string summaryLine;  // the line added to the history
  std::string historyFile;
  std::optional<common::HistoryStatus> historyStatus;

  std::optional<ClusterMap> mapAfterAnalysis;
  std::optional<ClusterMap> mapAfterPass;
  std::vector<FileFragments> fragments;  // for the HTML report
};

// Asks the report and query exports (after the run, as the desktop program does).
RunReport GatherReport(const CliOptions& options, const RunRequest& request, const RunOutcome& outcome,
                       const RunSnapshot& finalState, std::vector<MovedFile> moved, bool stopped,
                       int64_t elapsedSeconds);

}  // namespace vornel::cli
