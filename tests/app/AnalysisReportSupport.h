// What the analysis report's tests share: an analysis-only pass started from the start button, its
// end awaited together with the first page of the list, and the report tree's nodes by path.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "window/Unit_MOXA_Form.h"

namespace app_test {

// Checks every volume of the selection page and starts from the start button; the mode dialog
// answers "analyse only".
inline void StartAnalysisOnAllVolumes(TForm_MOXA& form) {
  form.ShowStep(1);
  for (int i = 0; i < form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItemCount(); ++i) {
    form.JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(i)->setCheckState(0, Qt::Checked);
  }
  Click(&form, "JvImageBn_MOXA_StartDefrag");
}

// The pass has ended and the first page of the analysed-file list, which the end of the pass
// queues on the window thread before the worker lets go, has been loaded.
inline bool WaitForPassAndList(TForm_MOXA& form) {
  if (!QTest::qWaitFor([&] { return !form.Mid().Busy && (!form.Worker() || form.Worker()->Ended()); }, 60000)) {
    return false;
  }
  QCoreApplication::sendPostedEvents();
  return true;
}

// The node of the tree whose path is `path` ("E:\Data\f1.bin"), or null.
inline QTreeWidgetItem* NodeAt(QTreeWidget* tree, const QString& path) {
  QList<QTreeWidgetItem*> pending;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) pending << tree->topLevelItem(i);
  while (!pending.isEmpty()) {
    QTreeWidgetItem* node = pending.takeFirst();
    if (treefiles::NodePath(node) == path) return node;
    for (int i = 0; i < node->childCount(); ++i) pending << node->child(i);
  }
  return nullptr;
}

// A click on the node, as the user makes it: selected, then the tree's click handler.
inline void ClickNode(TForm_MOXA& form, QTreeWidgetItem* node) {
  AnalysisReportOf(form).TreeView_MOXA_AF->setCurrentItem(node);
  AnalysisReportOf(form).AnalysisTreeClicked();
}

inline QStringList ListColumn(const QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

}  // namespace app_test
