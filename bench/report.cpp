// Filling the defragmentation report from a large pass's log, against the same control changes
// made directly.
//
// The log holds 100,000 paths in 2,000 folders (50 files each, a folder's files one after the
// other; the first 60,000 paths combined, the rest moved forward). The replay calls the program's
// log receiver on a worker thread, as the library does during a pass, and the receiver hands the
// rows to the main window (shown offscreen on its report page) through the real hand-over. The
// reference makes the same control changes on the window thread without any hand-over: 100,000
// rows in the two lists, the 2,000 tree paths with their first files, the bar every 50 rows.
// During the replay a 10 ms timer on the window thread measures the longest wait of the window.
// Printed last: rows per second of the replay, its wall time over the reference's, the worst gap.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Unit_MOXA_ExpCB_GUI.h"
#include "engine/interface/EngineState.h"
#include "platform/DriveTable.h"
#include "window/Unit_MOXA_Form.h"

namespace {

constexpr int kRows = 100000;
constexpr int kFolders = 2000;
constexpr int kCombinedRows = 60000;
constexpr int kBarStride = 50;

struct LogLine {
  std::string path;
  int kind;
};

std::vector<LogLine> MakeLog() {
  std::vector<LogLine> log;
  log.reserve(kRows);
  char path[96];
  for (int i = 0; i < kRows; ++i) {
    const int folder = i / (kRows / kFolders);
    std::snprintf(path, sizeof path, "C:\\Data\\Dept_%02d\\Folder_%04d\\document_%06d.dat", folder / 100, folder, i);
    log.push_back({path, i < kCombinedRows ? 1 : 2});
  }
  return log;
}

struct Outcome {
  double seconds = 0;
  int runs = 0;
  qint64 worstGapMs = 0;
  double Mean() const { return runs == 0 ? 0 : seconds / runs; }
};

// A window on its report page, drawn offscreen.
std::unique_ptr<TForm_MOXA> ReportWindow() {
  auto form = std::make_unique<TForm_MOXA>();
  form->show();
  form->ShowReport();
  QCoreApplication::processEvents();
  return form;
}

// The reference: the same changes of the same controls, one row at a time, on this thread.
void DirectInserts(TForm_MOXA& form, const std::vector<LogLine>& log) {
  DefragReport& report = *form.JSP_MOXA_DefragReport->JSP_MOXA_DMReport;
  StatusPage& status = *form.JSP_MOXA_DefragGird;
  for (QTableWidget* list : {report.ListView_MOXA_OFF_Report, report.ListView_MOXA_OFL_Report}) {
    list->clearContents();
    list->setRowCount(0);
  }
  status.PBar_MOXA_Defrag->setMaximum(kRows);
  status.Label_MOXA_ScanFile->setText(QStringLiteral("正生成磁盘碎片整理报告。"));
  QString lastFolder;
  int position = 0;
  for (const LogLine& line : log) {
    const QString path = QString::fromStdString(line.path);
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    const QString name = path.mid(cut + 1);
    const QString folder = path.left(cut + 1);
    QTableWidget* list = line.kind == 1 ? report.ListView_MOXA_OFF_Report : report.ListView_MOXA_OFL_Report;
    const int row = list->rowCount();
    list->insertRow(row);
    list->setItem(row, 0, new QTableWidgetItem(QString::number(position)));
    list->setItem(row, 1, new QTableWidgetItem(name));
    list->setItem(row, 2, new QTableWidgetItem(folder));
    ++position;
    if (folder != lastFolder) {
      treefiles::AddPathToTree(folder, name, 1, report.TreeView_MOXA_DF);
      lastFolder = folder;
    }
    if (position % kBarStride == 0 || position == kRows) status.PBar_MOXA_Defrag->setValue(position);
  }
  QCoreApplication::processEvents();  // the lists' layout and repaint belong to the changes
}

// The replay through the receiver on a worker thread; returns the longest gap between two turns
// of a 10 ms timer of the window thread.
qint64 Replay(TForm_MOXA& form, const std::vector<LogLine>& log) {
  HandOverQueue window(nullptr);
  ReceiverContext pass;
  pass.window = &window;
  pass.display = &form;
  pass.mid = &form.Mid();
  QEventLoop loop;
  QElapsedTimer sinceTick;
  qint64 worstGap = 0;
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] { worstGap = std::max(worstGap, sinceTick.restart()); });
  sinceTick.start();
  ticks.start();
  std::thread worker([&] {
    ReceiverScope scope(&pass);
    moxa_cb::DefragLogCB(nullptr, 0, kRows);
    for (const LogLine& line : log) moxa_cb::DefragLogCB(line.path.c_str(), line.kind, 0);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QCoreApplication::processEvents();
  worstGap = std::max(worstGap, sinceTick.elapsed());
  ticks.stop();
  return worstGap;
}

double WallSeconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  vornel::Drives().UnmountAll();
  const std::vector<LogLine> log = MakeLog();

  Outcome direct, replay;
  int rowsShown = 0;
  int foldersShown = 0;
  benchmark::RegisterBenchmark("Report/DirectInsertsReference",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   state.PauseTiming();
                                   auto form = ReportWindow();
                                   state.ResumeTiming();
                                   QElapsedTimer timer;
                                   timer.start();
                                   DirectInserts(*form, log);
                                   direct.seconds += WallSeconds(timer);
                                   ++direct.runs;
                                 }
                               })
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Report/ReceiverReplay",
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   state.PauseTiming();
                                   auto form = ReportWindow();
                                   state.ResumeTiming();
                                   QElapsedTimer timer;
                                   timer.start();
                                   const qint64 gap = Replay(*form, log);
                                   replay.seconds += WallSeconds(timer);
                                   ++replay.runs;
                                   replay.worstGapMs = std::max(replay.worstGapMs, gap);
                                   const DefragReport& report = *form->JSP_MOXA_DefragReport->JSP_MOXA_DMReport;
                                   rowsShown = report.ListView_MOXA_OFF_Report->rowCount() +
                                               report.ListView_MOXA_OFL_Report->rowCount();
                                   foldersShown = report.ReportPaths.Size() - kRows;
                                 }
                               })
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (direct.runs == 0 || replay.runs == 0) {
    std::cerr << "report: both benchmarks must run to compare them\n";
    return 1;
  }
  if (rowsShown != kRows || foldersShown != kFolders) {
    std::cerr << "report: the replay showed " << rowsShown << " rows in " << foldersShown << " folders, expected "
              << kRows << " in " << kFolders << "\n";
    return 1;
  }
  const double rowsPerSecond = kRows / replay.Mean();
  const double ratio = replay.Mean() / direct.Mean();
  std::printf("direct inserts: %.0f ms, replay: %.0f ms (wall time, mean of %d)\n", direct.Mean() * 1e3,
              replay.Mean() * 1e3, replay.runs);
  std::printf("report: %.0f rows/s, %.2fx of direct inserts, worst UI gap %lld ms\n", rowsPerSecond, ratio,
              static_cast<long long>(replay.worstGapMs));
  return 0;
}
