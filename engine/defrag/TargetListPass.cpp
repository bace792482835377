#include "engine/defrag/TargetListPass.h"

#include <string_view>

#include "engine/defrag/DefragModes.h"
#include "engine/defrag/PassState.h"
#include "engine/interface/EngineState.h"

namespace vornel {
namespace {

// Progress goes out for the first and last item and every 50th, to keep the caller's bar cheap.
void ReportProgress(EngineState& engine, std::size_t i, std::size_t n) {
  if (engine.Callbacks.Progress == nullptr) return;
  if (i != 0 && i != n - 1 && i % 50 != 0) return;
  const auto percent = static_cast<std::uint32_t>(static_cast<double>(i) / static_cast<double>(n) * 100.0);
  engine.Callbacks.Progress(0, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n), percent);
}

// Makes the file's volume the open one when it is not. False when that volume cannot be opened.
// A volume whose bitmap cannot be read stays open without a copy, and its files are passed over.
bool EnterVolumeOf(PassState& run, const FileRecord& file) {
  const std::string_view key = std::string_view(file.Path).substr(0, 2);
  if (key == run.CurrentVolumeKey) return true;
  EngineState& engine = run.engine;
  CloseVolume(engine.ops, engine.Volume);
  run.CurrentVolumeKey.assign(key);
  run.BitmapReady = false;
  if (!OpenVolume(engine.ops, run.CurrentVolumeKey, engine.Volume)) return false;
  ReadGeometry(engine.ops, engine.Volume);
  run.BitmapReady = ReadBitmap(engine.ops, engine.Volume) == 1 && engine.Volume.Bitmap != nullptr;
  return true;
}

// The per-file frame shared by all four stages. False when the pass must end.
template <class EntryAt, class Operation>
bool RunStage(PassState& run, std::size_t n, EntryAt entryAt, Operation operation) {
  run.CurrentVolumeKey.clear();
  run.BitmapReady = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (run.engine.LoopStopRequested()) return true;
    ReportProgress(run.engine, i, n);
    const FileRecord& file = entryAt(i);
    if (!EnterVolumeOf(run, file)) return false;
    if (!run.BitmapReady || !IsEligibleForMove(file)) continue;
    operation(file, i, n);
  }
  return true;
}

}  // namespace

int TargetListPass(EngineState& engine) {
  VolumeContext& volume = engine.Volume;
  ApplyAllOffRule(volume);
  PassState run(engine);

  if (volume.DoCombineFragments != 0) {
    const bool goOn = RunStage(
        run, volume.FragmentedList.size(), [&](std::size_t i) -> const FileRecord& { return volume.Fragmented(i); },
        [&](const FileRecord& file, std::size_t, std::size_t) { CombineFragments(run, file); });
    if (!goOn) return 0;
  }
  if (volume.DoOptimizeFileFragments != 0) {
    const bool goOn = RunStage(
        run, run.MovedInStage1.size(), [&](std::size_t i) -> const FileRecord& { return run.MovedInStage1[i]; },
        [&](const FileRecord& file, std::size_t i, std::size_t n) { MoveForward(run, file, i, n, kStage2Title); });
    if (!goOn) return 0;
  }
  if (volume.DoOptimizeFileLocation != 0) {
    const bool goOn = RunStage(
        run, volume.ContiguousList.size(), [&](std::size_t i) -> const FileRecord& { return volume.Contiguous(i); },
        [&](const FileRecord& file, std::size_t i, std::size_t n) { MoveForward(run, file, i, n, kStage3Title); });
    if (!goOn) return 0;
  }
  if (volume.DoCombineStubbornFragments != 0) {
    const bool goOn = RunStage(
        run, run.NoRoomInStage1.size(), [&](std::size_t i) -> const FileRecord& { return run.NoRoomInStage1[i]; },
        [&](const FileRecord& file, std::size_t, std::size_t) { CombineStubbornFragments(run, file); });
    if (!goOn) return 0;
  }

  if (engine.Callbacks.Progress != nullptr) engine.Callbacks.Progress(0, 0, 0, 100);
  return 1;
}

}  // namespace vornel
