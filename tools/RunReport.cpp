/*
 * Builds a RunReport after the run from the options, the request, the driver's outcome and the
 * final RunSnapshot. It then asks the library's analysis and short-report exports for the counts
 * the run did not collect. For any mode other than analyze-only, it also takes the before and
 * after fragment counts from the summary line, the first move failure of each volume and the map
 * after the pass.
 */
#include "tools/RunReport.h"

#include <array>
#include <charconv>
#include <set>

#include "common/FieldSplit.h"
#include "engine/interface/Vornel.h"

namespace vornel::cli {

namespace {

// Parses a leading decimal number and ignores anything after it; text that does not start with a
// number gives 0.
uint32_t ReadCount(const std::string& text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return static_cast<uint32_t>(value);
}

}  // namespace

RunReport GatherReport(const CliOptions& options, const RunRequest& request, const RunOutcome& outcome,
                       const RunSnapshot& finalState, std::vector<MovedFile> moved, bool stopped,
                       int64_t elapsedSeconds) {
  RunReport report;
  report.command = options.command;
  report.modeAsked = options.mode;
  report.modeUsed = outcome.modeUsed;
  report.targets = request.targets;
  report.stopped = stopped;
  report.elapsedSeconds = elapsedSeconds;
  report.fileCount = outcome.fileCount;
  report.classes = finalState.classes;
  report.movesDone = finalState.movedCount;
  report.movesFailed = finalState.failedMoves;
  report.excludedMoves = finalState.excludedMoves;
  report.excludedFiles = finalState.excludedFiles;
  report.exclusionsGiven = !options.exclusions.empty() || !options.exclusionFiles.empty();
  report.skippedMoves = finalState.skippedMoves;
  report.skippedFiles = finalState.skippedFiles;
  report.skipFragmentsOver = options.skipFragmentsOver;
  // A dry run is reported only for modes that would move files.
  report.dryRun = options.dryRun && options.mode != ProgramMode::AnalyzeOnly;
  report.historyFile = request.historyFile.string();
  report.historyStatus = outcome.historyStatus;
  report.summaryLine = outcome.defragLine;

  E_fun_MOXA_Start_GetAnalyze_Info(&report.scanned, &report.fragmented, &report.fragmentedCells);
  // The export writes into a 256-byte buffer. The last byte is forced to NUL so the string copy
  // stops inside the buffer.
  std::array<char, 256> shortReport{};
  E_fun_MOXA_GetSimpleDefragReport(shortReport.data(), &report.movedCount);
  shortReport.back() = '\0';
  report.volumes = shortReport.data();

  // Before starts from the analysis export's counts and is replaced only when the summary line has
  // at least five fields; otherwise after stays empty.
  report.before = FragmentCounts{report.fragmented, report.fragmentedCells};
  if (options.mode != ProgramMode::AnalyzeOnly) {
    report.moveFailures = common::FirstMoveFailures(common::VolumesOfTargets(request.targets));
    // Fields 2 to 5 of the summary line: fragmented files and cells after the analysis and after
    // the pass. They come before the volume keys, so an empty key field does not shift them.
    const std::vector<std::string> fields = common::SplitFields(outcome.defragLine, '|');
    if (fields.size() >= 5) {
      // For example, "x|12|3|400|90" gives 12 files and 400 cells before, and 3 files and 90 cells
      // after.
      report.before = FragmentCounts{ReadCount(fields[1]), ReadCount(fields[3])};
      report.after = FragmentCounts{ReadCount(fields[2]), ReadCount(fields[4])};
    }
  }

  report.mapAfterAnalysis = finalState.mapAfterAnalysis;
  if (options.mode != ProgramMode::AnalyzeOnly) report.mapAfterPass = finalState.map;
  report.moved = std::move(moved);

  // Fragment details are gathered only when a report file was asked for, with two queries for each
  // distinct moved path.
  if (options.reportFile) {
    // A file both combined and moved forward is in the log twice; its fragments are shown once.
    std::set<std::string> seen;
    for (const MovedFile& file : report.moved)
      if (seen.insert(file.path).second)
        report.fragments.push_back(FileFragments{file, FragmentsAtAnalysis(file.path), FragmentsNow(file.path)});
  }
  return report;
}

}  // namespace vornel::cli
