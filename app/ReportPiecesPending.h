// TEMPORARY until the report frame and tree unit land: minimal stand-ins with the same roles.
#pragma once

#include <QChartView>
#include <QColor>
#include <QStringList>
#include <QTreeWidget>

QTreeWidget* MakeReportTree(const char* name, QWidget* parent);
void AddPathToTree(const QString& folder, const QString& name, int base, QTreeWidget* tree);
QString NodePath(const QTreeWidgetItem* node);
void ExpandReportTree(QTreeWidget* tree, const QStringList& paths, QStringList& expanded, QTreeWidgetItem* node);
QChartView* MakeFragmentChartView(const char* name, const QString& legend, const QColor& colour, QWidget* parent);
void DrawFragmentChart(QChartView* chart, const QStringList& values, std::int64_t clusterCount);
