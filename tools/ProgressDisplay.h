// Shows the status while a run works, on the error stream so the results on the standard output
// stay clean: one line redrawn in place on a terminal, plain lines at each new phase and every
// tenth of a phase otherwise, nothing when quiet.
#pragma once

#include <cstdio>
#include <string>

#include "tools/StatusLine.h"

namespace vornel::cli {

enum class DisplayStyle { Live, Lines, Quiet };

class ProgressDisplay {
 public:
  ProgressDisplay(DisplayStyle style, std::FILE* out, size_t columns);

  void Update(const RunSnapshot& snapshot, const StatusTimes& times);
  // A notice on its own line (the live line is redrawn at the next update).
  void Notice(const std::string& text);
  // Takes the live line away before something else is printed to the terminal.
  void Clear();

  DisplayStyle Style() const { return style_; }

 private:
  DisplayStyle style_;
  std::FILE* out_;
  size_t columns_;
  bool lineShown_ = false;
  std::string lastPhase_;
  int lastTenth_ = -1;
};

// Live on a terminal, lines otherwise, quiet when asked; the terminal's width or 80.
DisplayStyle StyleFor(std::FILE* out, bool quiet);

}  // namespace vornel::cli
