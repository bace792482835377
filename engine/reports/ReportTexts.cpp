/*
 * Assembles the report texts from the engine's volume groups, pass summary and moved-path lists,
 * builds each summary line as eight fields joined by "|", and copies a finished text into a
 * caller's buffer.
 */
#include "engine/reports/ReportTexts.h"

#include <cstring>
#include <iterator>

#include "engine/interface/EngineState.h"

namespace vornel {
namespace {

// Keys appear in VolumeGroups order, each followed by after; with after empty they run together,
// as in "C:D:".
std::string VolumeKeys(const EngineState& engine, const char* after) {
  std::string keys;
  for (const VolumeGroup& group : engine.VolumeGroups) {
    keys += group.Key;
    keys += after;
  }
  return keys;
}

std::string AnalysisDate(const PassSummary& summary) {
  // The stored date need not be zero-terminated; strnlen stops at the array's end, so a full array
  // yields all of its characters.
  return std::string(summary.AnalysisDate, strnlen(summary.AnalysisDate, sizeof summary.AnalysisDate));
}

std::string JoinFields(const std::string* fields, std::size_t count) {
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes only between fields, so eight fields give seven "|" and no trailing one.
    if (i != 0) line += '|';
    line += fields[i];
  }
  return line;
}

}  // namespace

// A value of 4294967295 is written "-1", because the cast reinterprets the bits as signed.
std::string FormatSigned32(std::uint32_t value) { return std::to_string(static_cast<std::int32_t>(value)); }

std::string ShortReportText(const EngineState& engine) { return VolumeKeys(engine, " "); }

std::uint32_t MovedFileCount(const EngineState& engine) {
  return static_cast<std::uint32_t>(engine.Volume.DefragmentedPaths.size() + engine.Volume.OptimizedPaths.size());
}

std::string DefragSummaryLine(const EngineState& engine) {
  const PassSummary& s = engine.Summary;
  const std::string fields[] = {AnalysisDate(s),
                                FormatSigned32(s.FragmentedAfterAnalysis),
                                FormatSigned32(s.FragmentedAfterDefrag),
                                FormatSigned32(s.FragmentedCellsAfterAnalysis),
                                FormatSigned32(s.FragmentedCellsAfterDefrag),
                                VolumeKeys(engine, ""),
                                FormatSigned32(s.DefragmentedCount),
                                FormatSigned32(s.OptimizedCount)};
  return JoinFields(fields, std::size(fields));
}

std::string AnalysisSummaryLine(const EngineState& engine) {
  const PassSummary& s = engine.Summary;
  const std::string fields[] = {AnalysisDate(s),
                                FormatSigned32(s.FragmentedAfterAnalysis),
                                "0",
                                FormatSigned32(s.FragmentedCellsAfterAnalysis),
                                "0",
                                VolumeKeys(engine, ""),
                                "0",
                                "0"};
  return JoinFields(fields, std::size(fields));
}

void CopyTextToBuffer(const std::string& text, char* buffer) {
  // For an empty text the buffer is left untouched; otherwise the caller's buffer must hold
  // text.size() bytes.
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
}

}  // namespace vornel
