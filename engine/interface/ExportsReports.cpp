// Exports of the report texts: the log, the short report, the two summary lines and the fragment
// texts of one file.
#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/EngineState.h"
#include "engine/interface/ExportGuard.h"
#include "engine/interface/Vornel.h"
#include "engine/reports/DefragLog.h"
#include "engine/reports/FragmentText.h"
#include "engine/reports/ReportTexts.h"
#include "engine/volume/ExtentRetrieval.h"

using vornel::Engine;
using vornel::EngineState;
using vornel::Guarded;

namespace {

// The recorded extents of path as a fragment text, and its volume's cluster count (0 when the file
// system does not tell). False when no scanned record has exactly this path.
bool ScannedFragmentText(EngineState& e, const char* path, std::string* text, int32_t* clusterCount) {
  const vornel::FileRecord* record = vornel::FindScannedRecord(e.Volume.ScannedList, path);
  if (record == nullptr) return false;
  *text = vornel::FragmentTextFromExtents(record->Extents.span());
  vornel::DiskFreeSpace space;
  // The drive's root in the form the free-space query documents ("C:\"); a bare "C:" names the
  // drive's current folder, which not every volume answers for.
  const std::string root = std::string(path).substr(0, 2) + "\\";
  *clusterCount = e.ops.GetDiskFreeSpace(root, &space) ? static_cast<int32_t>(space.totalClusters) : 0;
  return true;
}

// The file's extents as the file system gives them now. False when they cannot be read.
bool CurrentFragmentText(EngineState& e, const char* path, std::string* text) {
  std::vector<std::uint64_t> bounds;
  if (vornel::ReadExtentBounds(e.ops, path, bounds) != 1) return false;
  *text = vornel::FragmentTextFromBounds(bounds);
  return true;
}

// The sized forms: the length L, and the text with a terminating zero only when L < bufferSize.
// As with snprintf, a null buffer of size 0 asks for the text's length alone.
bool BufferUsable(const char* buffer, int32_t bufferSize) { return buffer != nullptr || bufferSize <= 0; }

int32_t WriteBounded(const std::string& text, char* buffer, int32_t bufferSize) {
  const auto length = static_cast<int32_t>(text.size());
  if (length < bufferSize) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
  }
  return length;
}

}  // namespace

extern "C" {

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetDefragLog(void) {
  return Guarded<int32_t>(0, [] {
    vornel::ReplayDefragLog(Engine());
    return 0;
  });
}

// A null buffer or a null count pointer is skipped; the other result is still written.
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetSimpleDefragReport(char* buffer, int32_t* movedCount) {
  return Guarded<int32_t>(0, [buffer, movedCount] {
    const EngineState& e = Engine();
    if (movedCount != nullptr) *movedCount = static_cast<int32_t>(vornel::MovedFileCount(e));
    if (buffer != nullptr) vornel::CopyTextToBuffer(vornel::ShortReportText(e), buffer);
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetDefrag_InfoLog(char* buffer) {
  return Guarded<int32_t>(1, [buffer] {
    if (buffer != nullptr) vornel::CopyTextToBuffer(vornel::DefragSummaryLine(Engine()), buffer);
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetAnalyze_InfoLog(char* buffer) {
  return Guarded<int32_t>(1, [buffer] {
    if (buffer != nullptr) vornel::CopyTextToBuffer(vornel::AnalysisSummaryLine(Engine()), buffer);
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetScanedFileFragmentInfo(const char* path, char* buffer,
                                                                    int32_t* clusterCount) {
  return Guarded<int32_t>(0, [path, buffer, clusterCount] {
    if (path == nullptr || buffer == nullptr || clusterCount == nullptr) return 0;
    std::string text;
    int32_t clusters = 0;
    if (!ScannedFragmentText(Engine(), path, &text, &clusters)) return 0;
    if (text.size() > vornel::kFragmentTextLimit) return 0;  // would overrun the documented buffer
    vornel::CopyTextToBuffer(text, buffer);
    *clusterCount = clusters;
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetFileFragmentInfo(const char* path, char* buffer) {
  return Guarded<int32_t>(0, [path, buffer] {
    if (path == nullptr || buffer == nullptr) return 0;
    std::string text;
    if (!CurrentFragmentText(Engine(), path, &text)) return 0;
    if (text.size() > vornel::kFragmentTextLimit) return 0;
    vornel::CopyTextToBuffer(text, buffer);
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetScanedFileFragmentInfoEx(const char* path, char* buffer,
                                                                      int32_t bufferSize, int32_t* clusterCount) {
  return Guarded<int32_t>(-1, [path, buffer, bufferSize, clusterCount] {
    if (path == nullptr || clusterCount == nullptr || !BufferUsable(buffer, bufferSize)) return -1;
    std::string text;
    int32_t clusters = 0;
    if (!ScannedFragmentText(Engine(), path, &text, &clusters)) return -1;
    *clusterCount = clusters;
    return WriteBounded(text, buffer, bufferSize);
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetFileFragmentInfoEx(const char* path, char* buffer, int32_t bufferSize) {
  return Guarded<int32_t>(-1, [path, buffer, bufferSize] {
    if (path == nullptr || !BufferUsable(buffer, bufferSize)) return -1;
    std::string text;
    if (!CurrentFragmentText(Engine(), path, &text)) return -1;
    return WriteBounded(text, buffer, bufferSize);
  });
}

}  // extern "C"
