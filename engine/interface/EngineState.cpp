#include "engine/interface/EngineState.h"

#include <memory>

namespace vornel {
namespace {

// Built on first use (before any export body runs) and destroyed at unload. The drive table is
// built earlier by PlatformOps(), so it outlives the engine and the open volume can be closed.
std::unique_ptr<EngineState>& EngineSlot() {
  static std::unique_ptr<EngineState> engine = std::make_unique<EngineState>(PlatformOps());
  return engine;
}

}  // namespace

EngineState::~EngineState() { ClearVolume(ops, Volume); }

EngineState& Engine() { return *EngineSlot(); }

void ResetEngineForTests() {
  auto& slot = EngineSlot();
  slot.reset();
  slot = std::make_unique<EngineState>(PlatformOps());
}

}  // namespace vornel
