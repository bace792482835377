// analyze and defrag: mount, check the targets, drive the run on a worker thread while the main
// thread shows its progress and forwards a stop request, then report.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "common/HistoryFile.h"
#include "common/MoveExclusionList.h"
#include "common/PassCondition.h"
#include "common/PowerRequest.h"
#include "common/QuantityText.h"
#include "common/VolumeChanges.h"
#include "engine/interface/Vornel.h"
#include "tools/Commands.h"
#include "tools/DriveMount.h"
#include "tools/ExitStatus.h"
#include "tools/HtmlReport.h"
#include "tools/JsonReport.h"
#include "tools/OutputPathCheck.h"
#include "tools/ProgressDisplay.h"
#include "tools/RunDeadline.h"
#include "tools/RunReport.h"
#include "tools/SolidStateCheck.h"
#include "tools/StopRequest.h"
#include "tools/TargetCheck.h"
#include "tools/Terminal.h"
#include "tools/TextReport.h"

namespace vornel::cli {

namespace fs = std::filesystem;

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The path of the file whose failed move was just reported, when one of the library's rules held
// that move back (`last` gives the path of the last move it refused on this thread). The report
// names the file only; the path's last name must be that name, so an older refusal is never taken
// for this one.
std::optional<std::string> HeldPath(int32_t (*last)(char*, uint32_t), const std::string& name) {
  const int32_t length = last(nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::string path(static_cast<size_t>(length) + 1, '\0');
  if (last(path.data(), static_cast<uint32_t>(path.size())) != length) return std::nullopt;
  path.resize(static_cast<size_t>(length));
  const size_t separator = path.find_last_of('\\');
  if (separator == std::string::npos || path.compare(separator + 1, std::string::npos, name) != 0) return std::nullopt;
  return path;
}

std::optional<RunState::HeldMove> HeldMoveOf(const std::string& name) {
  if (auto path = HeldPath(VornelDrive_LastExcludedMove, name))
    return RunState::HeldMove{std::move(*path), RunState::HoldRule::Excluded};
  if (auto path = HeldPath(VornelDrive_LastSkippedMove, name))
    return RunState::HeldMove{std::move(*path), RunState::HoldRule::Skipped};
  return std::nullopt;
}

// The status redraws at most ten times a second.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(100);

struct RunResult {
  RunOutcome outcome;
  RunSnapshot finalState;
  std::vector<MovedFile> moved;
  bool stopped = false;
  bool timeLimitReached = false;  // the stop came from --time-limit, not from the user
  int64_t elapsedSeconds = 0;
};

RunResult RunWithDisplay(RunRequest request, const CliOptions& options, const StopRequest& stop,
                         const RunDeadline& deadline, ProgressDisplay& display) {
  RunState state;
  if (!options.exclusions.empty() || !options.exclusionFiles.empty() || options.skipFragmentsOver)
    state.SetExclusionCheck(HeldMoveOf);
  RunResult result;
  const int64_t start = NowMs();
  state.StartClock(start);
  StatusTimes times;  // both threads use it with the reports held

  // With the reports held: E_fun_MOXA_Init clears a stop request, so it is forwarded only once
  // the run is past it. The time limit stops the run as Ctrl-C does, checked at the same places.
  auto forwardStop = [&](Phase phase) {
    if (result.stopped || phase == Phase::Starting) return;
    const bool asked = stop.Requested();
    if (!asked && !deadline.Reached()) return;
    E_fun_MOXA_Stop();
    result.stopped = true;
    result.timeLimitReached = !asked;
    display.Notice(asked ? "Stopping after the current move (Ctrl-C again is ignored)..."
                         : "The time limit of " + common::DurationText(*deadline.LimitSeconds()) +
                               " is reached: stopping after the current move...");
  };
  // Plain lines (a log, a pipe) are written at the report that makes them, so a reader that stops
  // reading holds the pass there; the live line is redrawn from the timer below.
  const bool linesAtReports = display.Style() == DisplayStyle::Lines;
  request.afterReport = [&] {
    const RunSnapshot snapshot = state.Snapshot();
    if (linesAtReports) {
      times.elapsedSeconds = (NowMs() - start) / 1000;
      display.Update(snapshot, times);
    }
    SuspendAtReportIfTestAsks(snapshot.movedCount);
    forwardStop(snapshot.phase);
  };

  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // The stop signals go to the worker: one that arrives while it is held in a write is handled
  // before that write returns, and so is seen at that very report, before the pass goes on.
  std::optional<StopSignalsToWorker> signalsToWorker(std::in_place);
  std::thread worker([&] {
    signalsToWorker->AcceptInThisThread();
    RunOutcome outcome = DriveRun(request, state);
    std::lock_guard lock(mutex);
    result.outcome = std::move(outcome);
    done = true;
    finished.notify_one();
  });

  bool mapShown = false;
  int64_t nextTick = start + common::ElapsedClock::kTickMilliseconds;
  const bool colourMap = IsTerminal(stdout);
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (finished.wait_for(lock, kRedrawPeriod, [&] { return done; })) break;
    }
    const auto hold = state.HoldReports();
    const RunSnapshot snapshot = state.Snapshot();
    const int64_t now = NowMs();
    if (now >= nextTick) {
      const common::ElapsedClock::Tick tick = state.Tick(now);
      times.remainingMinutes = tick.remainingMinutes;
      times.largeFile = tick.largeFileHint;
      nextTick += common::ElapsedClock::kTickMilliseconds;
    }
    times.elapsedSeconds = (now - start) / 1000;
    if (options.map && !options.json && !mapShown && snapshot.mapAfterAnalysis &&
        options.mode != ProgramMode::AnalyzeOnly) {
      display.Clear();
      std::fputs(TextMap("Map after the analysis:", *snapshot.mapAfterAnalysis, colourMap).c_str(), stdout);
      std::fflush(stdout);
      mapShown = true;
    }
    if (!linesAtReports) display.Update(snapshot, times);
    // A move without reports (one large file) still stops within a redraw.
    forwardStop(snapshot.phase);
  }
  worker.join();
  signalsToWorker.reset();
  display.Clear();

  result.finalState = state.Snapshot();
  result.moved = state.MovedFiles();
  result.elapsedSeconds = (NowMs() - start) / 1000;
  return result;
}

// The images to mount: those of --drive, or the X.img files of the drives folder.
bool PlanMounts(const CliOptions& options, MountPlan& plan, std::string* error) {
  if (!options.drives.empty()) {
    plan.drives = options.drives;
    plan.explicitDrives = true;
    return true;
  }
  const fs::path folder = options.drivesFolder ? fs::path(*options.drivesFolder) : ProgramFiles().DrivesFolder();
  std::error_code ec;
  if (options.drivesFolder && !fs::is_directory(folder, ec)) {
    *error = "not found: the drives folder " + folder.string() + " does not exist";
    return false;
  }
  plan.drives = ImagesInFolder(folder);
  return true;
}

bool MountForRun(const MountPlan& plan, MountedDrives& drives, ProgressDisplay& display, std::string* error) {
  for (const DriveSpec& image : plan.drives) {
    std::string why;
    if (drives.Mount(image.volume, image.path, &why)) continue;
    if (plan.explicitDrives) {
      *error = "image not mountable: " + image.volume + "=" + image.path + ": " + why;
      return false;
    }
    drives.refused[image.volume] = why;
    display.Notice("vornel: warning: " + image.path + " is not mounted at " + image.volume + ": " + why);
  }
  return true;
}

// --exclude and the lines of each --exclude-from, handed to the library before anything is mounted.
bool ApplyExclusions(const CliOptions& options, std::string* error) {
  std::vector<std::string> patterns = options.exclusions;
  for (const std::string& file : options.exclusionFiles) {
    const common::PatternFile read = common::ReadPatternFile(file);
    if (!read.error.empty()) {
      *error = "--exclude-from refused: " + read.error;
      return false;
    }
    patterns.insert(patterns.end(), read.patterns.begin(), read.patterns.end());
  }
  // The size rule is set for every pass, so none inherits an earlier one's decisions.
  VornelDrive_SetFragmentSizeLimit(options.skipFragmentsOver.value_or(0));
  std::string why;
  if (common::SetMoveExclusions(patterns, &why)) return true;
  *error = "--exclude refused: " + why;
  return false;
}

// Last of all, once the report is out: a pass the user stopped never powers off.
int PowerOffAfterPass(bool stopped, int status) {
  if (stopped) {
    std::fputs("vornel: the pass was stopped; the machine stays on\n", stderr);
    return status;
  }
  const common::PowerRequestResult request = common::RequestPowerAction(common::PowerAction::PowerOff);
  if (!request.accepted) {
    std::fprintf(stderr, "vornel: error: the machine could not be powered off: %s\n", request.message.c_str());
    return status == kExitDone ? kExitSystemRefused : status;
  }
  std::fputs("vornel: the system was asked to power off\n", stderr);
  return status;
}

// A target the library refused when the pass asked for it, after the program's own checks passed.
int ReportRefusedTarget(const CliOptions& options, const std::string& target) {
  return ReportError(options,
                     "target refused: " + target + ": the library refused it (the same file twice, or it vanished)",
                     kExitRefused);
}

// The report of a run, in the form asked for, and the exit status it ends with.
int FinishRun(const CliOptions& options, const RunRequest& request, const RunResult& run,
              const std::optional<std::string>& condition) {
  RunReport report =
      GatherReport(options, request, run.outcome, run.finalState, run.moved, run.stopped, run.elapsedSeconds);
  report.condition = condition;
  if (run.timeLimitReached) report.timeLimitSeconds = options.timeLimitSeconds;
  int status = run.stopped ? kExitStopped : kExitDone;
  if (!run.stopped && common::NoMoveForASystemReason(report.movesDone, report.movesFailed, report.moveFailures))
    status = kExitNoMoveMade;

  if (options.json) {
    std::fputs(JsonReport(report, status, options.map).c_str(), stdout);
  } else {
    const bool colour = IsTerminal(stdout);
    if (options.map) {
      const ClusterMap& map = report.mapAfterPass ? *report.mapAfterPass : *report.mapAfterAnalysis;
      std::fputs(TextMap(report.mapAfterPass ? "Map after the pass:" : "Map after the analysis:", map, colour).c_str(),
                 stdout);
    }
    std::fputs(TextReport(report).c_str(), stdout);
  }
  std::fflush(stdout);

  if (options.reportFile) {
    std::ofstream out(*options.reportFile, std::ios::binary | std::ios::trunc);
    out << HtmlReport(report);
    out.close();
    if (!out) std::fprintf(stderr, "vornel: error: the report %s could not be written\n", options.reportFile->c_str());
  }
  if (options.powerOff) status = PowerOffAfterPass(run.stopped, status);
  return status;
}

}  // namespace

int RunPassCommand(const CliOptions& options) {
  // Progress goes to the error stream, so it never mixes with the JSON on the output.
  ProgressDisplay display(StyleFor(stderr, options.quiet), stderr, TerminalColumns(stderr));

  if (options.reportFile) {
    std::error_code ec;
    const fs::path parent = fs::absolute(*options.reportFile, ec).parent_path();
    if (ec || !fs::is_directory(parent, ec))
      return ReportError(options, "cannot write the report: the folder " + parent.string() + " does not exist",
                         kExitRefused);
  }

  MountPlan plan;
  std::string error;
  if (!PlanMounts(options, plan, &error)) return ReportError(options, error, kExitRefused);
  if (!ApplyExclusions(options, &error)) return ReportError(options, error, kExitRefused);
  const common::ProgramPaths files = ProgramFiles();
  const fs::path historyFile = options.historyFile ? fs::path(*options.historyFile) : files.HistoryFile();
  // An installed program's data folder is made on its first pass; when it cannot be, the history
  // line of the report says the history was not written, and why no further.
  if (!options.historyFile && options.command == Command::Defrag && !options.dryRun)
    common::MakeProgramFolders(files, nullptr);
  std::vector<OutputFile> outputs;
  if (options.command == Command::Defrag)
    outputs.push_back({options.historyFile ? "--history" : "the history file", historyFile});
  if (options.reportFile) outputs.push_back({"--report", fs::path(*options.reportFile)});
  if (const auto refused = RefusedOutput(outputs, plan.drives, ProgramFile()))
    return ReportError(options, "output refused: " + *refused, kExitRefused);

  // From here on Ctrl-C only asks the run to stop, and later ones are ignored until the program has
  // written its report and unmounted (and so written out) the volumes.
  const StopRequest stop;
  MountedDrives drives;
  if (!MountForRun(plan, drives, display, &error)) return ReportError(options, error, kExitRefused);
  if (const auto problem = CheckTargets(options.targets, drives.refused))
    return ReportError(options, "target refused: " + problem->target + ": " + problem->reason, kExitRefused);

  // Nobody watches the library's map here: its pacing pauses would only add waiting.
  VornelDrive_SetPacing(options.animate ? 1 : 0);

  // A damaged or read-only volume is analysed but never changed: the pass is refused before it
  // starts, with the library's reason (for a damaged one, that fsck.fat must repair it first).
  const std::vector<std::string> passVolumes = common::VolumesOfTargets(options.targets);
  if (options.mode != ProgramMode::AnalyzeOnly) {
    if (const auto refusal = common::FirstWriteRefusal(passVolumes))
      return ReportError(
          options, "volume refused: " + refusal->volume + " may be analysed but not defragmented: " + refusal->reason,
          kExitRefused);
    // Asked of the system before the pass, so nothing on a solid-state drive is moved by surprise.
    if (!options.force)
      if (const auto refusal = SolidStateRefusal(
              passVolumes, [&drives](const std::string& volume) { return drives.DiskKindOf(volume); }))
        return ReportError(options, "volume refused: " + *refusal, kExitRefused);
    common::ClearMoveFailures(passVolumes);
    // The same pass, from here on, over copies of the volumes' layout: the volumes are let go
    // unchanged.
    if (options.dryRun)
      for (const std::string& volume : passVolumes)
        if (VornelDrive_UseLayoutCopy(volume.c_str()) != 1)
          return ReportError(options, "dry run refused: " + volume + ": " + VornelDrive_LastError(), kExitRefused);
  } else if (const auto refusal = common::FirstWriteRefusal(passVolumes)) {
    // An analysis changes nothing, but says what the volume needs before a pass can (for a volume
    // a stopped pass left marked dirty, the check that repairs it).
    display.Notice("vornel: note: " + refusal->volume + " may be analysed but not defragmented: " + refusal->reason);
  }

  RunRequest request;
  for (const std::string& target : options.targets) request.targets.push_back(NormaliseTarget(target));
  request.mode = options.mode;
  request.historyFile = historyFile;
  request.writeHistory = !options.dryRun;
  // Counted from here, the analysis of --if-fragmented-above included.
  const RunDeadline deadline(options.timeLimitSeconds, NowMs);

  // --if-fragmented-above: an analysis first, and the pass only when it found enough to do. The
  // decision goes to the error stream even with --quiet, so a scheduled run's journal has it.
  // A stop during that analysis ends the run there, with its report and no decision.
  std::optional<std::string> condition;
  if (options.ifFragmentedAbove && options.mode != ProgramMode::AnalyzeOnly) {
    RunRequest analysis = request;
    analysis.mode = ProgramMode::AnalyzeOnly;
    const RunResult first = RunWithDisplay(analysis, options, stop, deadline, display);
    if (first.outcome.refusedTarget) return ReportRefusedTarget(options, *first.outcome.refusedTarget);
    const ClassCounts& c = first.finalState.classes;
    const common::FragmentedShare share{c.fragmented, c.fragmented + c.contiguous + c.unmovable};
    const bool above = common::ShareAbove(share, *options.ifFragmentedAbove);
    if (!first.stopped) {
      condition = common::ConditionText(share, *options.ifFragmentedAbove);
      std::fprintf(stderr, "vornel: %s\n", condition->c_str());
    }
    if (first.stopped || !above) {
      CliOptions analysed = options;
      analysed.command = Command::Analyze;
      analysed.mode = ProgramMode::AnalyzeOnly;
      return FinishRun(analysed, analysis, first, condition);
    }
  }
  const RunResult run = RunWithDisplay(request, options, stop, deadline, display);
  if (run.outcome.refusedTarget) return ReportRefusedTarget(options, *run.outcome.refusedTarget);
  return FinishRun(options, request, run, condition);
}

}  // namespace vornel::cli
