/*
 * Builds a standalone HTML page from a RunReport: a summary table, the cluster maps drawn as SVG,
 * and, for a defrag run, a table of moved files with their runs before and after the pass.
 * HtmlReport assembles the page top to bottom. It uses Row for table lines, MapSvg and Legend for
 * the maps, and Strip and RunsText for each file's runs. Free text such as paths, targets and the
 * condition passes through HtmlEscape first.
 */
#include "tools/HtmlReport.h"

#include <algorithm>

#include "common/QuantityText.h"
#include "engine/interface/VornelProtocol.h"
#include "tools/StatusLine.h"
#include "tools/TextReport.h"

namespace vornel::cli {

namespace {

// Empty, and any value not listed, is white, which Legend labels free.
const char* CssColour(CellClass cls) {
  switch (cls) {
    case CellClass::Fragmented:
      return "#ff0000";
    case CellClass::Contiguous:
      return "#00ff00";
    case CellClass::Unmovable:
      return "#bebebe";
    case CellClass::Directory:
      return "#0000ff";
    case CellClass::Empty:
      break;
  }
  return "#ffffff";
}

const char* const kStyle = R"(<style>
body{font-family:system-ui,sans-serif;margin:2em;color:#222;max-width:70em}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em}
table{border-collapse:collapse}td,th{padding:.25em .8em;text-align:left;border-bottom:1px solid #ddd;vertical-align:top}
.runs{font-family:monospace;font-size:.85em}
.legend span{display:inline-block;width:1em;height:1em;border:1px solid #888;margin:0 .3em 0 1em;vertical-align:middle}
svg.map{border:1px solid #008000}svg.strip{border:1px solid #aaa;background:#fff}
</style>)";

// The map as an SVG of 10-pixel cells with grid lines, as the program draws it.
std::string MapSvg(const ClusterMap& map) {
  // Each cell has a 10-pixel slot but is drawn 9 pixels wide from one pixel in, so the 1-pixel
  // gaps form the grid lines. Column 2, row 0 is drawn at x 21, y 1. Empty cells are not drawn.
  std::string svg = "<svg class=\"map\" width=\"730\" height=\"220\" viewBox=\"0 0 730 220\">";
  for (uint32_t row = 0; row < kMapRows; ++row)
    for (uint32_t column = 0; column < kMapColumns; ++column) {
      const CellClass cls = map.At(row, column);
      if (cls == CellClass::Empty) continue;
      svg += "<rect x=\"" + std::to_string(column * 10 + 1) + "\" y=\"" + std::to_string(row * 10 + 1) +
             "\" width=\"9\" height=\"9\" fill=\"" + CssColour(cls) + "\"/>";
    }
  svg += "</svg>";
  return svg;
}

std::string Legend() {
  std::string out = "<p class=\"legend\">";
  for (auto [cls, name] : {std::pair{CellClass::Contiguous, "contiguous"},
                           std::pair{CellClass::Fragmented, "fragmented"}, std::pair{CellClass::Unmovable, "unmovable"},
                           std::pair{CellClass::Empty, "free"}, std::pair{CellClass::Directory, "folder"}})
    out += std::string("<span style=\"background:") + CssColour(cls) + "\"></span>" + name;
  return out + "</p>";
}

std::string RunsText(const std::vector<ClusterRun>& runs) {
  if (runs.empty()) return "no clusters";
  std::string out;
  for (const ClusterRun& run : runs) {
    if (!out.empty()) out += ", ";
    // A run's end is one past its last cluster, so a run from 100 to 108 is shown as 100 to 107.
    out += run.HasClusters() ? std::to_string(run.start) + "&ndash;" + std::to_string(run.end - 1) : "(no clusters)";
  }
  // The count includes runs without clusters.
  return std::to_string(runs.size()) + (runs.size() == 1 ? " fragment: " : " fragments: ") + out;
}

// Where the runs lie on the volume, as a thin strip.
std::string Strip(const std::vector<ClusterRun>& runs, int64_t volumeClusters, const char* colour) {
  // With no volume size there is nothing to scale against, so no strip is drawn.
  if (volumeClusters <= 0) return "";
  std::string svg = "<svg class=\"strip\" width=\"300\" height=\"8\">";
  for (const ClusterRun& run : runs) {
    if (!run.HasClusters()) continue;
    // The volume is scaled onto 300 pixels. On a 1000-cluster volume, a run from 100 to 108 starts
    // at x 30 and is 2.4 wide. Widths under 1 are raised to 1 so that short runs stay visible.
    const double x = 300.0 * static_cast<double>(run.start) / static_cast<double>(volumeClusters);
    const double w =
        std::max(1.0, 300.0 * static_cast<double>(run.end - run.start) / static_cast<double>(volumeClusters));
    svg += "<rect x=\"" + std::to_string(x) + "\" y=\"0\" width=\"" + std::to_string(w) + "\" height=\"8\" fill=\"" +
           colour + "\"/>";
  }
  return svg + "</svg>";
}

std::string Row(const std::string& name, const std::string& value) {
  // Name and value go in as given, so callers escape free text before passing it.
  return "<tr><th>" + name + "</th><td>" + value + "</td></tr>";
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only &, <, > and the double quote are replaced; every other character, single quotes
    // included, is copied as is.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string HtmlReport(const RunReport& r) {
  // Only a defrag report shows mode, moves, exclusions, skips and the moved-files table; any other
  // command is titled an analysis.
  const bool pass = r.command == Command::Defrag;
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>vornel report</title>";
  h += kStyle;
  h += "</head><body>\n<h1>" + std::string(pass ? "Defragmentation" : "Analysis") +
       " report: " + HtmlEscape(r.volumes) + "</h1>\n<table>";
  std::string targets;
  for (const std::string& t : r.targets) targets += (targets.empty() ? "" : "<br>") + HtmlEscape(t);
  h += Row("Targets", targets);
  if (pass)
    h += Row("Mode", std::string(PassModeName(r.modeUsed)) +
                         (r.modeAsked == ProgramMode::Intelligent ? " (intelligent choice)" : ""));
  h += Row("Files counted", std::to_string(r.fileCount));
  h += Row("Entries analysed", std::to_string(r.scanned));
  h += Row("Fragmented files", std::to_string(r.before.fragmentedFiles) +
                                   (r.after ? " before, " + std::to_string(r.after->fragmentedFiles) + " after" : ""));
  h += Row("Fragmented map cells",
           std::to_string(r.before.fragmentedCells) +
               (r.after ? " before, " + std::to_string(r.after->fragmentedCells) + " after" : ""));
  if (pass) h += Row("Moved files", std::to_string(r.movedCount));
  if (pass && r.exclusionsGiven)
    h += Row("Excluded files", std::to_string(r.excludedFiles) + " left where they are (" +
                                   std::to_string(r.excludedMoves) + " moves held back)");
  if (pass && r.skipFragmentsOver)
    h += Row("Skipped files", std::to_string(r.skippedFiles) + " left as they are, every fragment " +
                                  HtmlEscape(common::ByteSizeText(*r.skipFragmentsOver)) + " or more (" +
                                  std::to_string(r.skippedMoves) + " moves held back)");
  if (r.condition) h += Row("Condition", HtmlEscape(*r.condition));
  if (r.dryRun) h += Row("Dry run", "nothing was written; the moves listed are those the pass would make");
  h += Row("Elapsed", ClockText(r.elapsedSeconds));
  if (r.stopped)
    h += Row("Stopped", r.timeLimitSeconds
                            ? "yes, the time limit of " + common::DurationText(*r.timeLimitSeconds) + " was reached"
                            : std::string("yes, at the user's request"));
  h += "</table>\n";

  if (r.mapAfterAnalysis) h += "<h2>Map after the analysis</h2>" + MapSvg(*r.mapAfterAnalysis) + Legend() + "\n";
  if (r.mapAfterPass) h += "<h2>Map after the pass</h2>" + MapSvg(*r.mapAfterPass) + Legend() + "\n";

  if (pass) {
    h += "<h2>Moved files</h2>\n<table><tr><th>File</th><th>Kind</th><th>Before the pass</th><th>Now</th></tr>\n";
    for (const FileFragments& f : r.fragments) {
      // The volume size comes from the analysis record. A file without one gets 0, so Strip draws
      // no strip for its current runs either.
      const int64_t clusters = f.before ? f.before->volumeClusters : 0;
      h += "<tr><td>" + HtmlEscape(f.file.path) + "</td><td>" +
           (f.file.kind == kLogCombined ? "combined" : "moved forward") + "</td><td class=\"runs\">";
      h += f.before ? Strip(f.before->runs, clusters, "#ff0000") + "<br>" + RunsText(f.before->runs) : "not analysed";
      h += "</td><td class=\"runs\">";
      h += f.after ? Strip(*f.after, clusters, "#00a000") + "<br>" + RunsText(*f.after) : "could not be read";
      h += "</td></tr>\n";
    }
    h += "</table>\n";
  }
  h += "</body></html>\n";
  return h;
}

}  // namespace vornel::cli
