// The fragment charts of the report trees and the fragment texts they are drawn from.
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "reports/TTreeView_Fileslist.h"
#include "system/Unit_MOXA_Public_fun.h"

namespace treefiles {

namespace {

QValueAxis* AxisOf(QChart* chart, Qt::Orientation orientation) {
  const QList<QAbstractAxis*> axes = chart->axes(orientation);
  return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
}

// value × 100 / clusterCount, truncated, without overflowing for cluster numbers near the top of
// the signed range: the quotient and the remainder are scaled apart (both carry the value's sign).
std::int64_t Percent(std::int64_t value, std::int64_t clusterCount) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t whole = value / clusterCount;
  const std::int64_t rest = value % clusterCount;
  if (whole > kMax / 100) return kMax;
  if (whole < -(kMax / 100)) return -kMax;
  if (clusterCount > kMax / 100)
    return whole * 100 + static_cast<std::int64_t>(static_cast<long double>(rest) * 100 / clusterCount);
  return whole * 100 + rest * 100 / clusterCount;
}

// Asks `query` (which answers as the library's sized exports do: -1 for no file, else the text's
// length, written only when it fits with its zero) and grows `buffer` until the text fits.
template <typename Query>
std::optional<QString> SizedQuery(std::vector<char>& buffer, Query query) {
  if (buffer.size() < kFragmentBufferSize) buffer.resize(kFragmentBufferSize);
  // The current query reads the disk again; a file that grows between two calls gets another round.
  for (int round = 0; round < 8; ++round) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    const std::int32_t length = query(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) return FromEngineText(buffer.data());
    if (length == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length) + 1);
  }
  return std::nullopt;
}

// The fragment charts are about a hundred pixels high: more labels than this on their value axis
// overlap, and the chart then elides every one of them to "...".
constexpr int kFragmentChartHeightIntervals = 4;

}  // namespace

void SetWholeNumberRange(QValueAxis* axis, double maximum, int intervals) {
  // Range and interval change with fixed ticks, so the axis never lays out a huge range in the
  // small steps of the range before (or the reverse).
  axis->setTickType(QValueAxis::TicksFixed);
  axis->setRange(0, maximum);
  axis->setLabelFormat(QStringLiteral("%d"));
  axis->setTickAnchor(0);
  axis->setTickInterval(std::max(1.0, std::ceil(maximum / intervals)));
  axis->setTickType(QValueAxis::TicksDynamic);
}

void SetUpFragmentChart(QChartView* view, const QString& legend, const QColor& colour, double maximum, double range) {
  auto* chart = new QChart;
  auto* series = new QLineSeries(chart);
  series->setName(legend);
  series->setColor(colour);
  series->setPointsVisible(true);
  series->setMarkerSize(6);
  chart->addSeries(series);
  auto* positions = new QValueAxis(chart);
  SetWholeNumberRange(positions, range);
  auto* values = new QValueAxis(chart);
  SetWholeNumberRange(values, maximum, kFragmentChartHeightIntervals);
  chart->addAxis(positions, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  series->attachAxis(positions);
  series->attachAxis(values);
  chart->legend()->setAlignment(Qt::AlignTop);
  chart->setMargins(QMargins(4, 4, 4, 4));
  view->setChart(chart);
  view->setRenderHint(QPainter::Antialiasing);
}

void DrawFragmentChart(QChart* chart, const QList<std::int64_t>& values, std::int64_t clusterCount) {
  if (chart == nullptr || chart->series().isEmpty()) return;
  auto* series = qobject_cast<QLineSeries*>(chart->series().first());
  QValueAxis* positions = AxisOf(chart, Qt::Horizontal);
  QValueAxis* heights = AxisOf(chart, Qt::Vertical);
  if (series == nullptr || positions == nullptr || heights == nullptr) return;
  series->clear();
  heights->setMin(0);
  SetWholeNumberRange(positions, static_cast<double>(values.size()));
  // Without the volume's size no position can be given in percent: the chart stays empty.
  if (clusterCount <= 0) return;
  QList<QPointF> points;
  points.reserve(values.size());
  std::int64_t highest = 0;
  for (const std::int64_t value : values) {
    const std::int64_t percent = Percent(value, clusterCount);
    if (percent > highest) {
      highest = percent;
      SetWholeNumberRange(heights, static_cast<double>(highest) + 20, kFragmentChartHeightIntervals);
    }
    points.append(QPointF(static_cast<double>(points.size()), static_cast<double>(highest)));
  }
  series->replace(points);  // one repaint for the whole line
}

QList<std::int64_t> FragmentValues(const QString& text) {
  QList<std::int64_t> values;
  for (const QString& piece : SplitFields(text, '|')) {
    bool ok = false;
    const qlonglong value = piece.toLongLong(&ok);
    if (ok) values.append(value);
  }
  return values;
}

std::optional<QString> ScannedFragmentText(const QZ_Exp& library, const QString& path, std::vector<char>& buffer,
                                           std::int32_t* clusterCount) {
  const QByteArray name = ToEngineText(path);
  return SizedQuery(buffer, [&](char* data, std::int32_t size) {
    return library.MOXA_GetScanedFileFragmentInfoEx(name.constData(), data, size, clusterCount);
  });
}

std::optional<QString> CurrentFragmentText(const QZ_Exp& library, const QString& path, std::vector<char>& buffer) {
  const QByteArray name = ToEngineText(path);
  return SizedQuery(buffer, [&](char* data, std::int32_t size) {
    return library.MOXA_GetFileFragmentInfoEx(name.constData(), data, size);
  });
}

}  // namespace treefiles
