/*
 * Implements the state the window and the pass share. It owns the map's drawing objects, turns the
 * library's cell and band reports into drawing calls, and reads and appends the history file.
 * BindMap must come before ResetMap gives the grid its cells, and the drawing methods do nothing
 * once ReleaseMap has dropped the objects. Reading the history touches no field and storing it is
 * a separate step, so the read can run on the worker.
 */
#include "bridge/Unit_Korvalis_FF_ClassMid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <filesystem>

#include "bridge/Unit_QZ_Exp.h"
#include "common/HistoryFile.h"
#include "common/PassRun.h"
#include "common/SameFile.h"
#include "common/VolumeQueries.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kGreen = 0x008000;

std::filesystem::path NativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

TMOXA_ClassMid::TMOXA_ClassMid() = default;
TMOXA_ClassMid::~TMOXA_ClassMid() = default;

void TMOXA_ClassMid::BindMap(Image32* grid, Image32* scanBand, Image32* gridBand) {
  // Binding replaces any earlier drawing objects. CellCount stays 0 until ResetMap draws the grid.
  MapLine = std::make_unique<T_SD_Graph_Line>();
  MapLine->Attach(grid, kWhite, kGreen);
  ScanBandRect = std::make_unique<T_SD_Graph_Rect>();
  ScanBandRect->Attach(scanBand, kWhite, kGreen);
  GridBandRect = std::make_unique<T_SD_Graph_Rect>();
  GridBandRect->Attach(gridBand, kWhite, kGreen);
  CellCount = 0;
}

void TMOXA_ClassMid::ResetMap() {
  // CellCount is whatever DrawGrid reports, or 0 with no map bound.
  CellCount = MapLine ? MapLine->DrawGrid(10, 10) : 0;
  if (ScanBandRect) ScanBandRect->ClearAll();
  if (GridBandRect) GridBandRect->ClearAll();
  AnalyzedCount = 0;
  MovedCount = 0;
  CursorCell = -1;
  CursorColour = kCursorYellow;
}

void TMOXA_ClassMid::ReleaseMap() {
  MapLine.reset();
  ScanBandRect.reset();
  GridBandRect.reset();
}

void TMOXA_ClassMid::PaintCell(std::int32_t changed, std::uint32_t cell, QRgb colour) {
  // Only a changed cell is repainted.
  if (changed != 0 && MapLine) MapLine->FillCell(cell, colour);
}

void TMOXA_ClassMid::MoveCursor(std::int32_t changed, std::uint32_t cell, QRgb colour) {
  if (!MapLine) return;
  // When the cursor moves, for example from cell 7 to cell 8, cell 8 turns yellow and cell 7 gets
  // back the colour saved for it. Cell 8's colour is then saved for its turn. The first move finds
  // CursorCell at -1 and restores nothing.
  if (static_cast<std::int64_t>(cell) != CursorCell) {
    MapLine->FillCell(cell, kCursorYellow);
    if (CursorCell >= 0) MapLine->FillCell(static_cast<std::uint32_t>(CursorCell), CursorColour);
    CursorColour = colour;
    CursorCell = static_cast<std::int32_t>(cell);
  }
  // A report for the cell already under the cursor only updates the colour it will get back later,
  // so the cell stays yellow.
  if (changed != 0) CursorColour = colour;
}

void TMOXA_ClassMid::DrawScanBand(const std::uint32_t percents[4], const QRgb colours[4]) {
  if (ScanBandRect) ScanBandRect->DrawBand(percents, colours);
}

void TMOXA_ClassMid::DrawGridBand(const std::uint32_t percents[4], const QRgb colours[4]) {
  if (GridBandRect) GridBandRect->DrawBand(percents, colours);
}

QString TMOXA_ClassMid::HistoryPath() const {
  return ProgramFolder + QString::fromLatin1(vornel::common::kHistoryFileName);
}

bool TMOXA_ClassMid::AppendHistory(const QZ_Exp& library) {
  // A history linked to one of the mounted images, or to the program, would be written over it.
  const std::filesystem::path history = NativePath(HistoryPath());
  // The history must be neither the program file nor any drive image in drives/. Any match makes
  // safe false, and RecordPassInHistory is told so.
  bool safe = !vornel::common::SameFile(history, NativePath(QCoreApplication::applicationFilePath()));
  for (const vornel::common::DriveImage& image :
       vornel::common::DriveImagesIn(NativePath(ProgramFolder + QStringLiteral("drives"))))
    if (safe && vornel::common::SameFile(history, image.path)) safe = false;
  const auto recorded = vornel::common::RecordPassInHistory(library, history, safe);
  // Any status other than Ok returns false.
  return recorded.status == vornel::common::HistoryStatus::Ok;
}

vornel::common::HistoryCounts TMOXA_ClassMid::ReadHistory() const {
  return vornel::common::LoadHistoryCounts(NativePath(HistoryPath()));
}

void TMOXA_ClassMid::StoreHistory(const vornel::common::HistoryCounts& counts) {
  // HistoryMax is zeroed first, so a failed read leaves no maximum while HistoryA and HistoryB
  // keep the earlier points.
  HistoryMax = 0;
  if (counts.status != vornel::common::HistoryStatus::Ok) return;
  HistoryA.clear();
  HistoryB.clear();
  for (const auto& value : counts.defragmented) HistoryA << QString::fromStdString(value);
  for (const auto& value : counts.optimized) HistoryB << QString::fromStdString(value);
  HistoryMax = counts.maximum;
}
