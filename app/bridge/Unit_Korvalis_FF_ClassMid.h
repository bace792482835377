// TMOXA_ClassMid: what the window and the worker thread of a pass share. One instance lives from
// the main window's creation to its close: the map drawing objects, the counters of the running
// pass, its times, the busy flag, the program folder and the targets of the next pass.
#pragma once

#include <QDateTime>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/HistoryFile.h"
#include "map/Unit_SD_Graph_Line_Classfun.h"

class Image32;
#include "bridge/Unit_QZ_Exp.h"

class TMOXA_ClassMid {
 public:
  TMOXA_ClassMid();
  ~TMOXA_ClassMid();

  // ---- Map (window thread: bind, reset, release; worker thread: the drawing calls) -------------
  void BindMap(Image32* grid, Image32* scanBand, Image32* gridBand);
  // Grid of 10 x 10 cells, empty bands, counters and cursor back to their start.
  void ResetMap();
  void ReleaseMap();
  void PaintCell(std::int32_t changed, std::uint32_t cell, QRgb colour);
  // The pass works on `cell`: it shows yellow; the cell it leaves gets its class colour back.
  void MoveCursor(std::int32_t changed, std::uint32_t cell, QRgb colour);
  void DrawScanBand(const std::uint32_t percents[4], const QRgb colours[4]);
  void DrawGridBand(const std::uint32_t percents[4], const QRgb colours[4]);

  // ---- History "VLD_INFO.data" in the program folder -------------------------------------------
  QString HistoryPath() const;
  // Adds the library's summary line of the pass just ended. A history that cannot be read or
  // written is left as it is; false then, and the end of the pass goes on.
  bool AppendHistory(const QZ_Exp& library);
  // Fields 7 and 8 of every history line, for the report page's statistics: read the file (any
  // thread; touches no field), then store what was read (the window thread, which draws from it).
  // A missing or unreadable file sets HistoryMax to 0 and keeps the earlier points.
  vornel::common::HistoryCounts ReadHistory() const;
  void StoreHistory(const vornel::common::HistoryCounts& counts);
  void LoadHistory() { StoreHistory(ReadHistory()); }

  static constexpr QRgb kCursorYellow = 0xFFFFFF00u;

  std::unique_ptr<T_SD_Graph_Line> MapLine;
  std::unique_ptr<T_SD_Graph_Rect> ScanBandRect;
  std::unique_ptr<T_SD_Graph_Rect> GridBandRect;
  std::int32_t CursorCell = -1;
  QRgb CursorColour = kCursorYellow;
  std::int32_t CellCount = 0;
  // Written by the worker during a pass, reset by the window thread before the worker starts.
  std::int32_t AnalyzedCount = 0;
  std::int32_t MovedCount = 0;
  QStringList DriveList;
  QStringList TargetPaths;
  QDateTime StartTime;
  qint64 ElapsedSeconds = 0;
  QString ElapsedText;
  std::int64_t RemainingMinutes = 0;
  std::atomic<bool> Busy{false};
  QString ProgramFolder;  // the history's and drives/' folder, with a trailing separator
  long long HistoryMax = 0;
  QStringList HistoryA;
  QStringList HistoryB;
};
