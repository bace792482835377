/*
 * Writes run status to a stream in the style fixed at construction: Live redraws one line in
 * place, Lines prints a new line only when the phase or the tenth of the percentage changes, and
 * Quiet prints nothing. Notice clears a shown live line first, so its text starts at the beginning
 * of the line.
 */
#include "tools/ProgressDisplay.h"

#include "tools/Terminal.h"

namespace vornel::cli {

DisplayStyle StyleFor(std::FILE* out, bool quiet) {
  if (quiet) return DisplayStyle::Quiet;
  return IsTerminal(out) ? DisplayStyle::Live : DisplayStyle::Lines;
}

ProgressDisplay::ProgressDisplay(DisplayStyle style, std::FILE* out, size_t columns)
    : style_(style), out_(out), columns_(columns) {}

void ProgressDisplay::Update(const RunSnapshot& snapshot, const StatusTimes& times) {
  switch (style_) {
    case DisplayStyle::Quiet:
      return;
    case DisplayStyle::Live:
      // The last column stays free so the terminal never wraps the line.
      std::fprintf(out_, "\r\x1b[K%s", StatusLineText(snapshot, times, columns_ - 1).c_str());
      std::fflush(out_);
      lineShown_ = true;
      return;
    case DisplayStyle::Lines: {
      const std::string phase = PhaseText(snapshot);
      const int percent = PercentOf(snapshot);
      // A negative percent keeps tenth -1; for example, 37 and 39 both give tenth 3, so only the
      // first of them prints.
      const int tenth = percent < 0 ? -1 : percent / 10;
      if (phase == lastPhase_ && tenth == lastTenth_) return;
      lastPhase_ = phase;
      lastTenth_ = tenth;
      // Plain lines are cut to a fixed 160 columns, not to the terminal's width.
      std::fprintf(out_, "%s\n", StatusLineText(snapshot, times, 160).c_str());
      std::fflush(out_);
      return;
    }
  }
}

void ProgressDisplay::Notice(const std::string& text) {
  if (style_ == DisplayStyle::Quiet) return;
  Clear();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void ProgressDisplay::Clear() {
  if (style_ == DisplayStyle::Live && lineShown_) {
    std::fprintf(out_, "\r\x1b[K");
    std::fflush(out_);
    lineShown_ = false;
  }
}

}  // namespace vornel::cli
