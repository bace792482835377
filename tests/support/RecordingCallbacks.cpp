/*
 * Records every engine callback into whichever CallbackRecorder is current, so tests can compare
 * the exact sequence of calls. Each Record* function packs its arguments into a RecordedCall, with
 * a text copied or left empty, and every other argument widened to int64 in order. It then passes
 * the call through the global gCurrent to Append. Recorders form a stack through previous_:
 * constructing one makes it current, and destroying it hands the role back. Append stores the call
 * under the mutex and returns what the test's answer function says, or 1.
 */
#include "tests/support/RecordingCallbacks.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace vornel::test {
namespace {

// The recorder of the running test. Test support only: callbacks are plain C functions without a
// context argument, so they find their recorder here.
std::atomic<CallbackRecorder*> gCurrent{nullptr};

// With no recorder alive the callback still returns 1, the same as the default answer.
std::int32_t Record(const char* slot, std::optional<std::string> text, std::vector<std::int64_t> numbers) {
  CallbackRecorder* recorder = gCurrent.load();
  if (recorder == nullptr) return 1;
  return recorder->Append(RecordedCall{slot, std::move(text), std::move(numbers)});
}

// Null stays distinct from an empty string, so ToString can print null for it.
std::optional<std::string> Copy(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// The Record* functions must have exactly the shapes the engine stores.
static_assert(std::is_same_v<decltype(&RecordGridCell), VornelGridCellCB>);
static_assert(std::is_same_v<decltype(&RecordScanFileCingulum), VornelCingulumCB>);
static_assert(std::is_same_v<decltype(&RecordGridCingulum), VornelCingulumCB>);
static_assert(std::is_same_v<decltype(&RecordFileFragmentCingulum), VornelFileFragmentCingulumCB>);
static_assert(std::is_same_v<decltype(&RecordScanned), VornelScannedCB>);
static_assert(std::is_same_v<decltype(&RecordAnalyzed), VornelAnalyzedCB>);
static_assert(std::is_same_v<decltype(&RecordFileAnalyzed), VornelFileAnalyzedCB>);
static_assert(std::is_same_v<decltype(&RecordFileMove), VornelFileMoveCB>);
static_assert(std::is_same_v<decltype(&RecordProgress), VornelProgressCB>);
static_assert(std::is_same_v<decltype(&RecordDefragLog), VornelDefragLogCB>);

}  // namespace

std::string RecordedCall::ToString() const {
  std::string out = slot + "(";
  bool first = true;
  if (text) {
    out += "\"" + *text + "\"";
    first = false;
  } else if (slot == "Scanned" || slot == "Analyzed" || slot == "FileAnalyzed" || slot == "FileMove" ||
             slot == "DefragLog") {
    out += "null";
    first = false;
  }
  for (std::int64_t number : numbers) {
    if (!first) out += ",";
    out += std::to_string(number);
    first = false;
  }
  return out + ")";
}

// exchange makes this recorder current and remembers the one before it in one atomic step.
CallbackRecorder::CallbackRecorder() : previous_(gCurrent.exchange(this)) {}

CallbackRecorder::~CallbackRecorder() {
  CallbackRecorder* self = this;
  // Restores the previous recorder only while this one is still current; if a newer recorder is
  // alive, it stays current.
  gCurrent.compare_exchange_strong(self, previous_);
}

std::int32_t CallbackRecorder::Append(RecordedCall call) {
  // The answer is copied under the lock but called after it is released. The mutex is not
  // recursive, so an answer that calls Calls() or Count() would otherwise deadlock. A
  // worker-thread call can also run alongside SetAnswer.
  std::function<std::int32_t(const RecordedCall&)> answer;
  {
    std::lock_guard lock(mutex_);
    // The call is stored before the answer runs, so it is recorded even when the answer stops the
    // pass.
    calls_.push_back(call);
    answer = answer_;
  }
  return answer ? answer(call) : 1;
}

std::vector<RecordedCall> CallbackRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> CallbackRecorder::Lines(std::string_view slot) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const RecordedCall& call : calls_)
    if (slot.empty() || call.slot == slot) lines.push_back(call.ToString());
  return lines;
}

std::vector<FileMoveCall> CallbackRecorder::FileMoves() const {
  std::lock_guard lock(mutex_);
  std::vector<FileMoveCall> moves;
  for (const RecordedCall& call : calls_) {
    if (call.slot != "FileMove") continue;
    const auto& n = call.numbers;
    // Indexes follow RecordFileMove's order: event, outcome, count, lcnLow, lcnHigh, length. For
    // example, lcnLow 5 and lcnHigh 1 join to 4294967301. A null text becomes "".
    moves.push_back(FileMoveCall{call.text.value_or(""), static_cast<std::int32_t>(n[0]),
                                 static_cast<std::int32_t>(n[1]), static_cast<std::uint32_t>(n[2]),
                                 static_cast<std::uint64_t>(n[3]) | static_cast<std::uint64_t>(n[4]) << 32,
                                 static_cast<std::uint32_t>(n[5])});
  }
  return moves;
}

std::size_t CallbackRecorder::Count(std::string_view slot) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  // The bool adds 1 for each matching slot.
  for (const RecordedCall& call : calls_) count += call.slot == slot;
  return count;
}

void CallbackRecorder::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void CallbackRecorder::SetAnswer(std::function<std::int32_t(const RecordedCall&)> answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

void CallbackRecorder::RegisterMapCallbacks() {
  // Passes the four map callbacks in the argument order of the registration export; each one's
  // shape is checked by the static_asserts above.
  E_fun_QZ_Init_Grid_SetGridColor_CB(RecordGridCell, RecordScanFileCingulum, RecordGridCingulum,
                                     RecordFileFragmentCingulum);
}

common::LibraryCallbacks CallbackRecorder::AllCallbacks() {
  // Listed in the order in which common::LibraryCallbacks takes its ten members.
  return {RecordScanned,   RecordAnalyzed, RecordFileAnalyzed,     RecordFileMove,     RecordProgress,
          RecordDefragLog, RecordGridCell, RecordScanFileCingulum, RecordGridCingulum, RecordFileFragmentCingulum};
}

void CallbackRecorder::RegisterPassCallbacks() {
  E_fun_MOXA_Start_CB(RecordScanned, RecordAnalyzed, RecordFileAnalyzed, RecordFileMove, RecordProgress,
                      RecordDefragLog);
}

std::int32_t VORNEL_CALL RecordGridCell(std::int32_t changed, std::uint32_t cellIndex, std::uint32_t colour,
                                        std::int32_t origin) {
  // Unsigned 32-bit arguments widen to int64 without changing value, so a colour of 0xFFFFFFFF is
  // recorded as 4294967295, not -1.
  return Record("GridCell", std::nullopt, {changed, cellIndex, colour, origin});
}

std::int32_t VORNEL_CALL RecordScanFileCingulum(std::uint32_t fragmentedPct, std::uint32_t colourRed,
                                                std::uint32_t contiguousPct, std::uint32_t colourGreen,
                                                std::uint32_t unmovablePct, std::uint32_t colourGrey,
                                                std::uint32_t directoryPct, std::uint32_t colourBlue) {
  return Record(
      "ScanFileCingulum", std::nullopt,
      {fragmentedPct, colourRed, contiguousPct, colourGreen, unmovablePct, colourGrey, directoryPct, colourBlue});
}

std::int32_t VORNEL_CALL RecordGridCingulum(std::uint32_t fragmentedPct, std::uint32_t colourRed,
                                            std::uint32_t contiguousPct, std::uint32_t colourGreen,
                                            std::uint32_t unmovablePct, std::uint32_t colourGrey,
                                            std::uint32_t directoryPct, std::uint32_t colourBlue) {
  return Record(
      "GridCingulum", std::nullopt,
      {fragmentedPct, colourRed, contiguousPct, colourGreen, unmovablePct, colourGrey, directoryPct, colourBlue});
}

std::int32_t VORNEL_CALL RecordFileFragmentCingulum(std::uint32_t segmentIndex, std::uint32_t percent,
                                                    std::uint32_t colour) {
  return Record("FileFragmentCingulum", std::nullopt, {segmentIndex, percent, colour});
}

std::int32_t VORNEL_CALL RecordScanned(const char* text, std::uint32_t count) {
  return Record("Scanned", Copy(text), {count});
}

std::int32_t VORNEL_CALL RecordAnalyzed(const char* text, std::uint32_t ordinal) {
  return Record("Analyzed", Copy(text), {ordinal});
}

std::int32_t VORNEL_CALL RecordFileAnalyzed(const char* path, std::uint32_t ordinal, std::int32_t fragmented,
                                            std::int32_t unmovable, std::int32_t directory) {
  return Record("FileAnalyzed", Copy(path), {ordinal, fragmented, unmovable, directory});
}

std::int32_t VORNEL_CALL RecordFileMove(const char* text, std::int32_t event, std::int32_t outcome, std::uint32_t count,
                                        std::uint32_t lcnLow, std::uint32_t lcnHigh, std::uint32_t length) {
  // The cluster number stays split into halves here; FileMoves() joins them.
  return Record("FileMove", Copy(text), {event, outcome, count, lcnLow, lcnHigh, length});
}

std::int32_t VORNEL_CALL RecordProgress(std::int32_t zero, std::uint32_t index, std::uint32_t total,
                                        std::uint32_t percent) {
  return Record("Progress", std::nullopt, {zero, index, total, percent});
}

std::int32_t VORNEL_CALL RecordDefragLog(const char* text, std::int32_t kind, std::uint32_t total) {
  return Record("DefragLog", Copy(text), {kind, total});
}

}  // namespace vornel::test
