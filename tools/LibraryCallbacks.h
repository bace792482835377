// The receivers the program registers with the library. The library's callbacks carry no context
// pointer, so the receivers forward to the one run in progress, named here for its duration.
#pragma once

#include <functional>

#include "engine/interface/Vornel.h"
#include "tools/RunState.h"

namespace vornel::cli {

// Names the run whose state the receivers update; reset by the destructor. `afterReport`, when
// given, runs after each report on the library's thread with the reports held (RunState::HoldReports),
// so what it writes is written before the pass goes on.
class ActiveRun {
 public:
  explicit ActiveRun(RunState& state, std::function<void()> afterReport = {});
  ~ActiveRun();
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;

  RunState& state;
  const std::function<void()> afterReport;
};

struct PassReceivers {
  VornelScannedCB scanned;
  VornelAnalyzedCB analyzed;
  VornelFileAnalyzedCB fileAnalyzed;
  VornelFileMoveCB fileMove;
  VornelProgressCB progress;
  VornelDefragLogCB defragLog;
};

struct MapReceivers {
  VornelGridCellCB gridCell;
  VornelCingulumCB scanBand;
  VornelCingulumCB gridBand;
  VornelFileFragmentCingulumCB fileFragment;  // null: the program shows no fragment bar
};

PassReceivers PassCallbacks();
MapReceivers MapCallbacks();

}  // namespace vornel::cli
