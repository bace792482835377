#include "tools/TextReport.h"

#include <algorithm>
#include <cstdio>

#include "common/QuantityText.h"
#include "tools/MapRender.h"
#include "tools/StatusLine.h"

namespace vornel::cli {

namespace {

std::string Pad(const std::string& text, size_t width) {
  const size_t columns = TextColumns(text);
  return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::string CountLine(const char* what, uint32_t before, const std::optional<uint32_t>& after) {
  std::string line = Pad(what, 24) + std::to_string(before);
  if (after) line += " before, " + std::to_string(*after) + " after";
  return line + "\n";
}

void ListKind(std::string& out, const std::vector<MovedFile>& moved, int kind, const char* title) {
  const auto count = static_cast<size_t>(
      std::count_if(moved.begin(), moved.end(), [&](const MovedFile& m) { return m.kind == kind; }));
  out += "  " + std::string(title) + ": " + std::to_string(count) + "\n";
  size_t listed = 0;
  for (const MovedFile& m : moved) {
    if (m.kind != kind) continue;
    if (listed++ == kListedMovedFiles) {
      out += "    ... and " + std::to_string(count - kListedMovedFiles) + " more\n";
      break;
    }
    out += "    " + m.path + "\n";
  }
}

}  // namespace

const char* DriveTypeName(uint32_t driveType) {
  return driveType == kDriveRemovable ? "device" : driveType == kDriveFixed ? "image" : "other";
}

std::string TextMap(const std::string& title, const ClusterMap& map, bool colour) {
  std::string out = title + "\n";
  for (const std::string& row : RenderMap(map, colour)) out += row + "\n";
  out += RenderLegend(colour) + "\n";
  return out;
}

std::string TextReport(const RunReport& r) {
  std::string out;
  const bool pass = r.command == Command::Defrag;
  out += Pad("Volumes:", 24) + r.volumes + "\n";
  if (pass) {
    std::string mode = PassModeName(r.modeUsed);
    if (r.modeAsked == ProgramMode::Intelligent) mode += " (chosen by the intelligent mode)";
    out += Pad("Mode:", 24) + mode + "\n";
  }
  out += Pad("Files counted:", 24) + std::to_string(r.fileCount) + "\n";
  out += Pad("Analysis:", 24) + std::to_string(r.scanned) + " entries scanned, " + std::to_string(r.fragmented) +
         " fragmented files, " + std::to_string(r.fragmentedCells) + " fragmented map cells\n";
  out += Pad("Classes:", 24) + std::to_string(r.classes.fragmented) + " fragmented, " +
         std::to_string(r.classes.contiguous) + " contiguous, " + std::to_string(r.classes.unmovable) + " unmovable, " +
         std::to_string(r.classes.directory) + " folders\n";
  if (pass) {
    std::optional<uint32_t> filesAfter, cellsAfter;
    if (r.after) {
      filesAfter = r.after->fragmentedFiles;
      cellsAfter = r.after->fragmentedCells;
    }
    out += CountLine("Fragmented files:", r.before.fragmentedFiles, filesAfter);
    out += CountLine("Fragmented map cells:", r.before.fragmentedCells, cellsAfter);
    out += Pad("Moved files:", 24) + std::to_string(r.movedCount);
    if (r.movesFailed) out += " (" + std::to_string(r.movesFailed) + " moves could not be made)";
    out += "\n";
    if (r.exclusionsGiven)
      out += Pad("Excluded files:", 24) + std::to_string(r.excludedFiles) + " left where they are (" +
             std::to_string(r.excludedMoves) + " moves held back by --exclude)\n";
    if (r.skipFragmentsOver)
      out += Pad("Skipped files:", 24) + std::to_string(r.skippedFiles) + " left as they are, every fragment " +
             common::ByteSizeText(*r.skipFragmentsOver) + " or more (" + std::to_string(r.skippedMoves) +
             " moves held back by --skip-fragments-over)\n";
    for (const common::MoveFailure& failure : r.moveFailures)
      out += Pad("Why moves failed:", 24) + common::MoveFailureText(failure) + "\n";
    ListKind(out, r.moved, 1, "fragments combined");
    ListKind(out, r.moved, 2, "moved forward");
  }
  out += Pad("Elapsed:", 24) + ClockText(r.elapsedSeconds) + "\n";
  if (r.condition) out += Pad("Condition:", 24) + *r.condition + "\n";
  if (r.dryRun)
    out += Pad("Dry run:", 24) +
           "nothing was written; the moves above are those the pass would make on the volumes as they stand\n";
  if (r.stopped && r.timeLimitSeconds)
    out += Pad("Stopped:", 24) + "yes, the time limit of " + common::DurationText(*r.timeLimitSeconds) +
           " was reached; everything moved so far is in place, and the next pass starts from the volume as it "
           "now stands\n";
  else if (r.stopped)
    out += Pad("Stopped:", 24) + "yes, at your request; everything moved so far is in place\n";
  if (r.historyStatus) {
    out += Pad("History:", 24);
    out +=
        *r.historyStatus == common::HistoryStatus::Ok
            ? "line added to " + r.historyFile
            : std::string("not updated: ") + common::HistoryStatusText(*r.historyStatus) + " (" + r.historyFile + ")";
    out += "\n";
  }
  return out;
}

std::string VolumeTable(const std::vector<common::VolumeInfo>& volumes, const common::DigitSeparators& separators) {
  if (volumes.empty()) return "No volumes are mounted (put X.img files into drives/ or use --drive X:=PATH).\n";
  std::string out = Pad("Volume", 8) + Pad("Type", 8) + Pad("Disk", 9) + Pad("File system", 13) + Pad("Capacity", 14) +
                    Pad("Free", 14) + "% free\n";
  for (const common::VolumeInfo& v : volumes) {
    out += Pad(v.root, 8) + Pad(DriveTypeName(v.driveType), 8) + Pad(common::DiskKindWord(v.disk), 9) +
           Pad(v.fileSystem.empty() ? "?" : v.fileSystem, 13);
    if (v.sizesKnown) {
      out += Pad(common::SizeText(static_cast<int64_t>(v.total), separators), 14) +
             Pad(common::SizeText(static_cast<int64_t>(v.available), separators), 14) +
             common::FreePercentText(v.available, v.total, separators);
    } else {
      out += "sizes could not be read";
    }
    out += "\n";
  }
  return out;
}

}  // namespace vornel::cli
