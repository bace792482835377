// What the two reports of the report page share: the library they query for fragment texts, the
// file whose charts were drawn last (clicking it again in either report draws nothing), whether a
// pass runs, the tree pictures and the buffer the fragment texts are read into. The report page
// owns one; both reports hold it by reference (window thread only).
#pragma once

#include <QString>
#include <vector>

#include "bridge/Unit_QZ_Exp.h"
#include "reports/TTreeView_Fileslist.h"

struct ReportState {
  explicit ReportState(const QZ_Exp& lib) : library(lib) {}

  const QZ_Exp& library;
  QString ShownFile;  // the file whose charts were drawn last
  // While a pass runs, the library's lists and the volumes belong to its worker: no fragment query
  // is made and a folder's expansion waits for the end of the pass.
  bool passRunning = false;
  TreeImageList ImageList_MOXA_DF;
  std::vector<char> FragmentBuffer = std::vector<char>(treefiles::kFragmentBufferSize);
};
