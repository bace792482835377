/*
 * Builds the JSON text that scripts read: the full report of an analyze or defrag run, the list of
 * volumes with the program's folders, and a bare error. Each document is assembled as an
 * nlohmann::json object and passed once through Dump, so all of them share the same two-space
 * indent, trailing newline and invalid-UTF-8 handling. The run report always carries the analysis
 * figures and the state before the pass. It adds the pass fields only for defrag, and the map only
 * when asked.
 */
#include "tools/JsonReport.h"

#include <nlohmann/json.hpp>

#include "engine/interface/VornelProtocol.h"
#include "tools/MapRender.h"
#include "tools/TextReport.h"

namespace vornel::cli {

namespace {

using nlohmann::json;

// Paths are 8-bit text of any encoding; invalid UTF-8 is replaced rather than refused.
std::string Dump(const json& j) { return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

// The state before and after a pass share this two-key shape, so a script can compare them field
// by field.
json Counts(const FragmentCounts& c) {
  return {{"fragmentedFiles", c.fragmentedFiles}, {"fragmentedCells", c.fragmentedCells}};
}

}  // namespace

std::string JsonReport(const RunReport& r, int exitStatus, bool withMap) {
  json j;
  j["command"] = r.command == Command::Defrag ? "defrag" : "analyze";
  j["targets"] = r.targets;
  j["exitStatus"] = exitStatus;
  j["stopped"] = r.stopped;
  // Null when the run finished. Otherwise the stop is put down to the time limit only when
  // timeLimitSeconds is set, which the pass sets only when the deadline, not Ctrl-C, caused the
  // stop.
  j["stoppedBy"] = !r.stopped ? json(nullptr) : r.timeLimitSeconds ? json("time limit") : json("request");
  j["condition"] = r.condition ? json(*r.condition) : json(nullptr);
  j["elapsedSeconds"] = r.elapsedSeconds;
  j["filesCounted"] = r.fileCount;
  j["analysis"] = {{"scanned", r.scanned}, {"fragmented", r.fragmented}, {"fragmentedCells", r.fragmentedCells}};
  j["classes"] = {{"fragmented", r.classes.fragmented},
                  {"contiguous", r.classes.contiguous},
                  {"unmovable", r.classes.unmovable},
                  {"directory", r.classes.directory}};
  j["volumes"] = r.volumes;
  j["before"] = Counts(r.before);
  // The pass fields are absent from an analyze report rather than null, so their presence tells a
  // script which command ran.
  if (r.command == Command::Defrag) {
    j["dryRun"] = r.dryRun;
    j["mode"] = {{"asked", PassModeName(r.modeAsked)}, {"used", PassModeName(r.modeUsed)}};
    // Null when the report holds no after state, for instance when no pass ran.
    j["after"] = r.after ? Counts(*r.after) : json(nullptr);
    j["movedCount"] = r.movedCount;
    j["movesFailed"] = r.movesFailed;
    j["excluded"] = {{"files", r.excludedFiles}, {"moves", r.excludedMoves}};
    j["skipped"] = {{"files", r.skippedFiles}, {"moves", r.skippedMoves}};
    json failures = json::array();
    for (const common::MoveFailure& f : r.moveFailures)
      failures.push_back({{"volume", f.volume},
                          {"kind", f.kind == common::MoveFailureKind::System ? "system" : "layout"},
                          {"reason", f.reason}});
    j["moveFailures"] = failures;
    json moved = json::array();
    for (const MovedFile& m : r.moved)
      moved.push_back({{"path", m.path}, {"kind", m.kind == kLogCombined ? "combined" : "forward"}});
    j["moved"] = moved;
    j["summaryLine"] = r.summaryLine;
    // Comparing the optional status with Ok is false when no status was recorded, so "updated" is
    // then false and "status" is an empty string.
    j["history"] = {{"file", r.historyFile},
                    {"updated", r.historyStatus == common::HistoryStatus::Ok},
                    {"status", r.historyStatus ? common::HistoryStatusText(*r.historyStatus) : ""}};
  }
  if (withMap) {
    json map;
    // The same letters as CellLetter, so each row string from MapLetterRows can be read with this
    // legend.
    map["legend"] = {{"F", "fragmented"}, {"C", "contiguous"}, {"U", "unmovable"}, {"D", "folder"}, {".", "free"}};
    // Each map appears only when the report holds it, so "map" may carry just the legend.
    if (r.mapAfterAnalysis) map["afterAnalysis"] = MapLetterRows(*r.mapAfterAnalysis);
    if (r.mapAfterPass) map["afterPass"] = MapLetterRows(*r.mapAfterPass);
    j["map"] = map;
  }
  return Dump(j);
}

std::string JsonVolumes(const std::vector<common::VolumeInfo>& volumes, const std::vector<UnmountedImage>& unmounted,
                        const common::ProgramPaths& paths, const common::DigitSeparators& separators) {
  json list = json::array();
  for (const common::VolumeInfo& v : volumes) {
    json item = {{"root", v.root},
                 {"type", DriveTypeName(v.driveType)},
                 {"disk", common::DiskKindWord(v.disk)},
                 {"fileSystem", v.fileSystem}};
    // Without known sizes the item has no size keys at all. With them, raw byte counts come beside
    // text formatted with the caller's digit separators.
    if (v.sizesKnown) {
      item["capacityBytes"] = v.total;
      item["freeBytes"] = v.available;
      item["capacity"] = common::SizeText(static_cast<int64_t>(v.total), separators);
      item["free"] = common::SizeText(static_cast<int64_t>(v.available), separators);
      item["freePercent"] = common::FreePercentText(v.available, v.total, separators);
    }
    list.push_back(item);
  }
  json notMounted = json::array();
  for (const UnmountedImage& image : unmounted)
    notMounted.push_back({{"volume", image.volume}, {"path", image.path}, {"reason", image.reason}});
  json folders = {{"layout", paths.portable ? "portable" : "installed"},
                  {"history", paths.HistoryFile().string()},
                  {"drives", paths.DrivesFolder().string()},
                  {"settings", paths.settingsFolder.string()}};
  // The lock folder is listed only when one is set.
  if (!paths.lockFolder.empty()) folders["lock"] = paths.lockFolder.string();
  // A volume listing that gets this far always reports exit status 0.
  return Dump(json{{"volumes", list}, {"notMounted", notMounted}, {"folders", folders}, {"exitStatus", 0}});
}

std::string JsonError(const std::string& message, int exitStatus) {
  return Dump(json{{"error", message}, {"exitStatus", exitStatus}});
}

}  // namespace vornel::cli
