// Recording callbacks: C-callable functions of every callback shape of Vornel.h that append each
// call, with all its arguments and copies of its texts, to the recorder of the running test.
//
// A test makes a CallbackRecorder (EngineFixture has one), registers the Record* functions (or
// calls RegisterMapCallbacks / RegisterPassCallbacks), runs exports, and compares Lines() with the
// exact sequence it expects, e.g. "GridCell(1,3,255,1)" or "Scanned(\"Scanned: E:\\a.txt\",1)".
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/PassRun.h"
#include "engine/interface/Vornel.h"

namespace vornel::test {

struct RecordedCall {
  std::string slot;                   // GridCell, ScanFileCingulum, GridCingulum, FileFragmentCingulum,
                                      // Scanned, Analyzed, FileAnalyzed, FileMove, Progress, DefragLog
  std::optional<std::string> text;    // the text argument, copied; none for a null pointer or no text
  std::vector<std::int64_t> numbers;  // every other argument, in order
  // Slot("text",n1,n2,...); a null text shows as null, a shape without text shows no text.
  std::string ToString() const;
};

// A FileMoveCB call with its cluster number joined from the low and high halves.
struct FileMoveCall {
  std::string text;
  std::int32_t event = 0;
  std::int32_t outcome = 0;
  std::uint32_t count = 0;
  std::uint64_t lcn = 0;
  std::uint32_t length = 0;
  bool operator==(const FileMoveCall&) const = default;
};

class CallbackRecorder {
 public:
  // The newest recorder alive receives the calls; the one before it gets them again when it dies.
  CallbackRecorder();
  ~CallbackRecorder();
  CallbackRecorder(const CallbackRecorder&) = delete;
  CallbackRecorder& operator=(const CallbackRecorder&) = delete;

  std::vector<RecordedCall> Calls() const;
  // ToString() of every call, or only of the calls of one slot.
  std::vector<std::string> Lines(std::string_view slot = {}) const;
  std::vector<FileMoveCall> FileMoves() const;
  std::size_t Count(std::string_view slot) const;
  void Clear();

  // What the callbacks return; it may also act (call E_fun_MOXA_Stop, say). Default: 1.
  void SetAnswer(std::function<std::int32_t(const RecordedCall&)> answer);

  // Registers the four map callbacks / the six pass callbacks with the engine.
  static void RegisterMapCallbacks();
  static void RegisterPassCallbacks();
  // All ten, for a pass run through common::RunPass.
  static common::LibraryCallbacks AllCallbacks();

  // Used by the Record* functions.
  std::int32_t Append(RecordedCall call);

 private:
  mutable std::mutex mutex_;  // a pass may run on a worker thread while the test reads
  std::vector<RecordedCall> calls_;
  std::function<std::int32_t(const RecordedCall&)> answer_;
  CallbackRecorder* previous_ = nullptr;
};

std::int32_t VORNEL_CALL RecordGridCell(std::int32_t changed, std::uint32_t cellIndex, std::uint32_t colour,
                                        std::int32_t origin);
std::int32_t VORNEL_CALL RecordScanFileCingulum(std::uint32_t fragmentedPct, std::uint32_t colourRed,
                                                std::uint32_t contiguousPct, std::uint32_t colourGreen,
                                                std::uint32_t unmovablePct, std::uint32_t colourGrey,
                                                std::uint32_t directoryPct, std::uint32_t colourBlue);
std::int32_t VORNEL_CALL RecordGridCingulum(std::uint32_t fragmentedPct, std::uint32_t colourRed,
                                            std::uint32_t contiguousPct, std::uint32_t colourGreen,
                                            std::uint32_t unmovablePct, std::uint32_t colourGrey,
                                            std::uint32_t directoryPct, std::uint32_t colourBlue);
std::int32_t VORNEL_CALL RecordFileFragmentCingulum(std::uint32_t segmentIndex, std::uint32_t percent,
                                                    std::uint32_t colour);
std::int32_t VORNEL_CALL RecordScanned(const char* text, std::uint32_t count);
std::int32_t VORNEL_CALL RecordAnalyzed(const char* text, std::uint32_t ordinal);
std::int32_t VORNEL_CALL RecordFileAnalyzed(const char* path, std::uint32_t ordinal, std::int32_t fragmented,
                                            std::int32_t unmovable, std::int32_t directory);
std::int32_t VORNEL_CALL RecordFileMove(const char* text, std::int32_t event, std::int32_t outcome, std::uint32_t count,
                                        std::uint32_t lcnLow, std::uint32_t lcnHigh, std::uint32_t length);
std::int32_t VORNEL_CALL RecordProgress(std::int32_t zero, std::uint32_t index, std::uint32_t total,
                                        std::uint32_t percent);
std::int32_t VORNEL_CALL RecordDefragLog(const char* text, std::int32_t kind, std::uint32_t total);

}  // namespace vornel::test
