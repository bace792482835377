/*
 * Builds and drives the analysis tab of the report. It holds a folder tree, scan counters with
 * four defragmentation choices and a start button, and a stack that shows either a paged file list
 * or a fragment chart. CollectAnalyzedFile records each path into AnalyzedPaths and the tree.
 * ShowAnalysisSummary fills the counters and preselects an answer, and ShowAnalysedFileList queues
 * the first list page. Every list load runs BeginListLoad, then KeepLoading after each row, then
 * EndListLoad, with listLoad_ as a generation number so a newer load, Reset or Close stops an
 * older one. The library, the pass flag, the shown file and the fragment buffer come from the
 * shared ReportState.
 */
#include "reports/AnalysisReport.h"

#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

#include "reports/AnalysedFileList.h"
#include "reports/TTreeView_Fileslist.h"
#include "system/ProgramDrives.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/ArrayButton.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

using vornel::common::ProgramMode;

// The two combo entries are added in this order, so their indices equal kListPage and kChartPage.
const QString kListPageItem = QStringLiteral("碎片文件列表");
const QString kChartPageItem = QStringLiteral("片段图表视图");
constexpr int kListPage = 0;
constexpr int kChartPage = 1;

QLabel* AddLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  window_style::MakeBody(label);
  return label;
}

QRadioButton* AddRadio(const char* name, const QString& text, QWidget* parent) {
  auto* radio = new QRadioButton(text, parent);
  radio->setObjectName(QString::fromLatin1(name));
  return radio;
}

}  // namespace

// Every widget is built here once; later code only switches, clears or refills them.
AnalysisReport::AnalysisReport(ReportState& shared) : shared_(shared) {
  setObjectName(QStringLiteral("JSP_MOXA_AnalyseReport"));
  QWidget* page = this;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  RzPageControl1 = new QTabWidget(page);
  RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  RzPageControl1->addTab(TabSheet1, QStringLiteral("结果分析"));
  pageLayout->addWidget(RzPageControl1);

  auto* columns = new QHBoxLayout(TabSheet1);
  // Tight margins: the list's four columns (488 pixels) and its scroll bar fit beside the tree.
  columns->setContentsMargins(2, 4, 2, 2);
  columns->setSpacing(4);
  TreeView_MOXA_AF = new QTreeWidget(TabSheet1);
  TreeView_MOXA_AF->setObjectName(QStringLiteral("TreeView_MOXA_AF"));
  treefiles::SetUpTree(TreeView_MOXA_AF, &shared_.ImageList_MOXA_DF);
  // The fixed width means only the right column, added with stretch 1, grows with the window.
  TreeView_MOXA_AF->setFixedWidth(233);
  columns->addWidget(TreeView_MOXA_AF);
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  columns->addLayout(right, 1);

  // The counters and the question on the left, the four answers and the start on the right.
  auto* summary = new QHBoxLayout;
  auto* counters = new QVBoxLayout;
  Label_MOXA_SAR_Volumes = AddLabel("Label_MOXA_SAR_Volumes", QStringLiteral("卷处理进程:"), TabSheet1);
  Label_MOXA_SAR_Volumes->setStyleSheet(QStringLiteral("color: #009CCA; font-weight: bold;"));
  Label_MOXA_SAR_ScannedFilesNum = AddLabel("Label_MOXA_SAR_ScannedFilesNum", QStringLiteral("扫描文件:"), TabSheet1);
  Label_MOXA_SAR_FFilesNum = AddLabel("Label_MOXA_SAR_FFilesNum", QStringLiteral("碎片文件:"), TabSheet1);
  for (QLabel* label : {Label_MOXA_SAR_Volumes, Label_MOXA_SAR_ScannedFilesNum, Label_MOXA_SAR_FFilesNum}) {
    counters->addWidget(label);
  }
  counters->addStretch(1);
  summary->addLayout(counters, 1);
  auto* answers = new QVBoxLayout;
  answers->setSpacing(0);
  RButton_MOXA_SAR_TD = AddRadio("RButton_MOXA_SAR_TD", QStringLiteral("深度碎片整理"), TabSheet1);
  RButton_MOXA_SAR_FD = AddRadio("RButton_MOXA_SAR_FD", QStringLiteral("快速碎片整理"), TabSheet1);
  RButton_MOXA_SAR_ID = AddRadio("RButton_MOXA_SAR_ID", QStringLiteral("智能碎片整理"), TabSheet1);
  RButton_MOXA_SAR_NOTD = AddRadio("RButton_MOXA_SAR_NOTD", QStringLiteral("不进行碎片整理"), TabSheet1);
  for (QRadioButton* radio : {RButton_MOXA_SAR_TD, RButton_MOXA_SAR_FD, RButton_MOXA_SAR_ID, RButton_MOXA_SAR_NOTD}) {
    answers->addWidget(radio);
  }
  summary->addLayout(answers);
  JvImageBn_MOXA_SAR_Defrag =
      AddImageButton("JvImageBn_MOXA_SAR_Defrag", "button_start.svg", QStringLiteral("开始整理"), TabSheet1, 0, 0);
  // Fixed at its own size hint, so the layout neither stretches nor squeezes the image button.
  JvImageBn_MOXA_SAR_Defrag->setFixedSize(JvImageBn_MOXA_SAR_Defrag->sizeHint());
  summary->addWidget(JvImageBn_MOXA_SAR_Defrag, 0, Qt::AlignBottom);
  right->addLayout(summary);

  // The paging buttons, the page indicator and the choice between the list and the chart.
  auto* paging = new QHBoxLayout;
  // The four captions sit in columns 0 to 3, the same numbers as analysed_files::PagingColumn, so
  // the column from ButtonClicked can go straight to PageAfterClick.
  AButton_MOXA_AF_Show = new ArrayButton(
      QStringLiteral("AButton_MOXA_AF_Show"),
      {QStringLiteral("<<"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(">>")}, TabSheet1);
  AButton_MOXA_AF_Show->setFixedSize(160, 26);
  paging->addWidget(AButton_MOXA_AF_Show);
  Label_MOXA_AF_IndexShow = AddLabel("Label_MOXA_AF_IndexShow", QStringLiteral("10/29"), TabSheet1);
  Label_MOXA_AF_IndexShow->setAlignment(Qt::AlignCenter);
  Label_MOXA_AF_IndexShow->setMinimumWidth(70);
  paging->addWidget(Label_MOXA_AF_IndexShow);
  paging->addStretch(1);
  ComboBox_MOXA_AFSelect = new QComboBox(TabSheet1);
  ComboBox_MOXA_AFSelect->setObjectName(QStringLiteral("ComboBox_MOXA_AFSelect"));
  ComboBox_MOXA_AFSelect->addItems({kListPageItem, kChartPageItem});
  paging->addWidget(ComboBox_MOXA_AFSelect);
  right->addLayout(paging);

  JPL_MOXA_AF_INFO = new QStackedWidget(TabSheet1);
  JPL_MOXA_AF_INFO->setObjectName(QStringLiteral("JPL_MOXA_AF_INFO"));
  JSP_MOXA_AF_FL = new QWidget;
  JSP_MOXA_AF_FL->setObjectName(QStringLiteral("JSP_MOXA_AF_FL"));
  JSP_MOXA_AF_ChartView = new QWidget;
  JSP_MOXA_AF_ChartView->setObjectName(QStringLiteral("JSP_MOXA_AF_ChartView"));
  // The list page is added first and the chart second, matching the combo's item order.
  JPL_MOXA_AF_INFO->addWidget(JSP_MOXA_AF_FL);
  JPL_MOXA_AF_INFO->addWidget(JSP_MOXA_AF_ChartView);
  right->addWidget(JPL_MOXA_AF_INFO, 1);

  auto* listLayout = new QVBoxLayout(JSP_MOXA_AF_FL);
  listLayout->setContentsMargins(0, 0, 0, 0);
  ListView_MOXA_Analyzed_FL = new QTreeWidget(JSP_MOXA_AF_FL);
  ListView_MOXA_Analyzed_FL->setObjectName(QStringLiteral("ListView_MOXA_Analyzed_FL"));
  ListView_MOXA_Analyzed_FL->setColumnCount(4);
  ListView_MOXA_Analyzed_FL->setHeaderLabels(
      {QStringLiteral("文件名"), QStringLiteral("碎片"), QStringLiteral("大小"), QStringLiteral("文件路径")});
  // The widths add up to 150 + 65 + 70 + 203 = 488 pixels. The fragment and size columns are
  // right-aligned here and again on each row in AddAnalysedRow.
  const int widths[] = {150, 65, 70, 203};
  for (int column = 0; column < 4; ++column) ListView_MOXA_Analyzed_FL->setColumnWidth(column, widths[column]);
  ListView_MOXA_Analyzed_FL->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  ListView_MOXA_Analyzed_FL->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  // With no stretch, the widths set above stay as they are.
  ListView_MOXA_Analyzed_FL->header()->setStretchLastSection(false);
  ListView_MOXA_Analyzed_FL->header()->setSectionsMovable(false);
  ListView_MOXA_Analyzed_FL->setRootIsDecorated(false);
  ListView_MOXA_Analyzed_FL->setUniformRowHeights(true);
  ListView_MOXA_Analyzed_FL->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView_MOXA_Analyzed_FL->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Grid lines: each cell draws its right and bottom edge.
  ListView_MOXA_Analyzed_FL->setStyleSheet(
      QStringLiteral("QTreeView::item { border-right: 1px solid #E2E8F0; border-bottom: 1px solid #E2E8F0; }"));
  listLayout->addWidget(ListView_MOXA_Analyzed_FL);

  // The loading panel stands over the middle of the list while rows are loaded.
  Panel_MOXA_AF_FL_BG = new QWidget(JSP_MOXA_AF_FL);
  Panel_MOXA_AF_FL_BG->setObjectName(QStringLiteral("Panel_MOXA_AF_FL_BG"));
  // WA_StyledBackground lets the style sheet paint the background and border of this plain
  // QWidget.
  Panel_MOXA_AF_FL_BG->setAttribute(Qt::WA_StyledBackground);
  Panel_MOXA_AF_FL_BG->setStyleSheet(
      QStringLiteral("#Panel_MOXA_AF_FL_BG { background: #FFFFFF; border: 1px solid #CBD5E1; border-radius: 4px; }"));
  // The panel is kept out of the page's layout, so this fixed geometry holds and raise() in
  // BeginListLoad puts it on top of the list.
  Panel_MOXA_AF_FL_BG->setGeometry(134, 80, 240, 58);
  auto* panelLayout = new QVBoxLayout(Panel_MOXA_AF_FL_BG);
  auto* loading = AddLabel("Label_MOXA_AF_Loading", QStringLiteral("装载中......"), Panel_MOXA_AF_FL_BG);
  panelLayout->addWidget(loading);
  PBar_MOXA_AFLoading = new QProgressBar(Panel_MOXA_AF_FL_BG);
  PBar_MOXA_AFLoading->setObjectName(QStringLiteral("PBar_MOXA_AFLoading"));
  PBar_MOXA_AFLoading->setRange(0, 100);
  PBar_MOXA_AFLoading->setTextVisible(false);
  PBar_MOXA_AFLoading->setFixedHeight(12);
  panelLayout->addWidget(PBar_MOXA_AFLoading);
  // Stays hidden until BeginListLoad shows it.
  Panel_MOXA_AF_FL_BG->hide();

  auto* chartLayout = new QVBoxLayout(JSP_MOXA_AF_ChartView);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  ChartView_MOXA_Analyzed_DB = new QChartView(JSP_MOXA_AF_ChartView);
  ChartView_MOXA_Analyzed_DB->setObjectName(QStringLiteral("ChartView_MOXA_Analyzed_DB"));
  treefiles::SetUpFragmentChart(ChartView_MOXA_Analyzed_DB, QStringLiteral("整理前"), Qt::red, 100, 50);
  chartLayout->addWidget(ChartView_MOXA_Analyzed_DB);

  connect(TreeView_MOXA_AF, &QTreeWidget::itemClicked, this, [this] { AnalysisTreeClicked(); });
  connect(TreeView_MOXA_AF, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* node) { AnalysisTreeExpanded(node); });
  connect(ListView_MOXA_Analyzed_FL, &QTreeWidget::itemDoubleClicked, this, [this] { AnalysedListDoubleClicked(); });
  // The row argument of ButtonClicked is ignored; only the column picks the button.
  connect(AButton_MOXA_AF_Show, &ArrayButton::ButtonClicked, this,
          [this](int column, int) { PageAnalysedFiles(column); });
  connect(ComboBox_MOXA_AFSelect, &QComboBox::currentIndexChanged, this,
          [this](int index) { SelectAnalysisView(index); });
}

void AnalysisReport::ShowAnalysedFileList() {
  // Once Close() has set closing_, no further fill is queued.
  if (closing_) return;
  // The list loads with events processed between its rows. Inside this hand-over a close of the
  // window would wait for the worker, which waits for the hand-over: so it loads right after it.
  QMetaObject::invokeMethod(this, &AnalysisReport::FillAnalysedFileList, Qt::QueuedConnection);
}

// ---- The collector and the end of an analysis-only pass -------------------------------------

void AnalysisReport::CollectAnalyzedFile(const QString& path) {
  // Only the first file of a folder goes into the tree now; the others follow when the folder is
  // first expanded.
  const QString folder = analysed_files::FolderOf(path);
  const QString name = analysed_files::FileNameOf(path);
  // The folder string itself is stored in AnalyzedPaths, which is why the list loaders filter
  // entries through IsFolder.
  if (!AnalyzedPaths.Contains(folder)) {
    AnalyzedPaths.Add(folder);
    analysedFolderNodes_.insert(folder.toCaseFolded(),
                                treefiles::AddPathToTree(folder, name, TreeImageList::kFolder, TreeView_MOXA_AF));
  } else if (QTreeWidgetItem* node = analysedFolderNodes_.value(folder.toCaseFolded());
             node != nullptr && (node->isExpanded() || AnalyzedExpanded.Contains(folder))) {
    // The user opened this folder while the analysis still runs: its first expansion is over,
    // so the file joins the open folder now, or it would never be shown.
    treefiles::AddFileNode(name, TreeImageList::kFolder, TreeView_MOXA_AF, node);
  }
  // Added after its folder, so in AnalyzedPaths a folder's entry comes before its first file.
  AnalyzedPaths.Add(path);
}

void AnalysisReport::ShowAnalysisSummary() {
  // Zeroed 256 bytes. The strnlen below stops at the buffer's end even if no terminator is
  // written.
  char report[256] = {};
  std::int32_t moved = 0;
  shared_.library.MOXA_GetSimpleDefragReport(report, &moved);
  const QString volumes =
      FromEngineText(QByteArray(report, static_cast<int>(strnlen(report, sizeof report))).constData());
  Label_MOXA_SAR_Volumes->setText(QStringLiteral("对分区\"%1\"的碎片文件如何处理？  ").arg(volumes));

  std::uint32_t scanned = 0, fragmented = 0, cells = 0;
  shared_.library.MOXA_Start_GetAnalyze_Info(&scanned, &fragmented, &cells);
  Label_MOXA_SAR_ScannedFilesNum->setText(QStringLiteral("扫描文件：    \t\t%1").arg(scanned));
  Label_MOXA_SAR_FFilesNum->setText(QStringLiteral("碎片文件：       \t%1").arg(fragmented));
  // Nothing fragmented: no pass; fragmented files but no cell of the fragmented colour: fast.
  if (fragmented == 0) {
    // RButton_MOXA_SAR_ID is never preselected here; only the user can pick it.
    RButton_MOXA_SAR_NOTD->setChecked(true);
  } else if (cells == 0) {
    RButton_MOXA_SAR_FD->setChecked(true);
  } else {
    RButton_MOXA_SAR_TD->setChecked(true);
  }
}

void AnalysisReport::ExpandFirstFolder() {
  // setExpanded emits itemExpanded, so the first folder's remaining files come in through
  // AnalysisTreeExpanded.
  if (TreeView_MOXA_AF->topLevelItemCount() > 0) TreeView_MOXA_AF->topLevelItem(0)->setExpanded(true);
}

void AnalysisReport::FillAnalysedFileList() {
  if (closing_) return;
  // The list comes into view even when there are no paths, so an empty analysis shows an empty
  // list.
  ShowAnalysisView(kListPage);
  ListView_MOXA_Analyzed_FL->clear();
  if (AnalyzedPaths.Size() == 0) return;
  // Taken only after the early return, so an empty collection never shows the loading panel.
  const int load = BeginListLoad();
  PageFiles.clear();
  // Iterates a QStringList of its own, because processEvents in KeepLoading may run Reset, which
  // clears AnalyzedPaths while this loop runs.
  for (const QString& entry : QStringList(AnalyzedPaths.Paths())) {
    if (!IsFolder(entry)) PageFiles << entry;
    // A false result leaves the controls alone, as the newer load or Reset has already set them.
    if (!KeepLoading(load)) return;
  }
  // This is always the first page: 250 files give rows 0 to 99.
  const analysed_files::PageRange page = analysed_files::RangeOfPage(0, static_cast<int>(PageFiles.size()));
  // At most one page of rows: 40 files give a maximum of 40.
  PBar_MOXA_AFLoading->setMaximum(std::min<int>(static_cast<int>(PageFiles.size()), analysed_files::kRowsPerPage));
  Label_MOXA_AF_IndexShow->setText(
      analysed_files::PageIndicator(PageIndex, analysed_files::PageCount(static_cast<int>(PageFiles.size()))));
  // Copied for the same reason as above: a Reset during processEvents clears PageFiles.
  const QStringList files = PageFiles;
  for (int index = page.first; index < page.end; ++index) {
    PBar_MOXA_AFLoading->setValue(index);
    AddAnalysedRow(files[index]);
    if (!KeepLoading(load)) return;
  }
  EndListLoad();
}

// ---- The list ---------------------------------------------------------------------------------

void AnalysisReport::AddAnalysedRow(const QString& entry) {
  const std::optional<std::uint64_t> size = program_drives::FileSize(ToEngineText(entry).toStdString());
  if (!size) return;  // gone since the analysis, or a folder
  int fragments = 0;
  std::int32_t clusterCount = 0;
  // The library fills shared_.FragmentBuffer. A path with no recorded text keeps fragments at 0.
  if (const auto text = treefiles::ScannedFragmentText(shared_.library, entry, shared_.FragmentBuffer, &clusterCount)) {
    // The count of the fields split at |: three fields show 2, two fields show 0.
    fragments = analysed_files::FragmentColumnValue(static_cast<int>(SplitFields(*text, '|').size()));
  }
  auto* row = new QTreeWidgetItem(ListView_MOXA_Analyzed_FL);
  row->setText(0, analysed_files::FileNameOf(entry));
  row->setText(1, QString::number(fragments));
  row->setText(2, SizeText(static_cast<std::int64_t>(*size)));
  // Column 3 keeps its trailing backslash, so AnalysedListDoubleClicked can join it straight to
  // the name.
  row->setText(3, analysed_files::FolderOf(entry));
  row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

// Disables the tree and list so no folder click or double click starts work while processEvents
// runs. The paging buttons stay live, and a click there starts a newer load.
int AnalysisReport::BeginListLoad() {
  TreeView_MOXA_AF->setEnabled(false);
  ListView_MOXA_Analyzed_FL->setEnabled(false);
  PBar_MOXA_AFLoading->setValue(0);
  Panel_MOXA_AF_FL_BG->show();
  Panel_MOXA_AF_FL_BG->raise();
  // Each load gets a fresh number. When loads 1 and 2 overlap, listLoad_ ends at 2, so load 1
  // stops at its next turn.
  return ++listLoad_;
}

bool AnalysisReport::KeepLoading(int load) {
  // Lets painting, clicks, Reset and Close run between rows; the checks below see what they
  // changed.
  QCoreApplication::processEvents();
  // A later load, a new pass (which empties the collections) or the window's close ends this one;
  // a later load has taken over the controls, so this one leaves them to it.
  if (load != listLoad_) return false;
  // Only a close while this load is still current restores the controls.
  if (closing_) {
    EndListLoad();
    return false;
  }
  return true;
}

void AnalysisReport::EndListLoad() {
  ListView_MOXA_Analyzed_FL->setEnabled(true);
  TreeView_MOXA_AF->setEnabled(true);
  Panel_MOXA_AF_FL_BG->hide();
}

void AnalysisReport::ShowAnalysisView(int index) {
  // When the index changes, currentIndexChanged runs SelectAnalysisView, which selects the same
  // page again and so changes nothing.
  ComboBox_MOXA_AFSelect->setCurrentIndex(index);
  JPL_MOXA_AF_INFO->setCurrentWidget(index == kChartPage ? JSP_MOXA_AF_ChartView : JSP_MOXA_AF_FL);
}

void AnalysisReport::SelectAnalysisView(int index) {
  // Indices other than the two pages leave the stack as it is.
  if (index == kListPage) JPL_MOXA_AF_INFO->setCurrentWidget(JSP_MOXA_AF_FL);
  if (index == kChartPage) JPL_MOXA_AF_INFO->setCurrentWidget(JSP_MOXA_AF_ChartView);
}

void AnalysisReport::PageAnalysedFiles(int column) {
  // Even a click that pages nowhere brings the list into view.
  ShowAnalysisView(kListPage);
  const int entries = static_cast<int>(PageFiles.size());
  // 100 files or fewer fit on one page, and paging waits while a pass runs.
  if (entries <= analysed_files::kRowsPerPage || shared_.passRunning) return;
  const int pages = analysed_files::PageCount(entries);
  const std::optional<int> next = analysed_files::PageAfterClick(column, PageIndex, pages);
  if (!next) return;
  // For example, 250 files on page 0 and > give page 1, rows 100 to 199, and the indicator 2/3.
  PageIndex = *next;
  Label_MOXA_AF_IndexShow->setText(analysed_files::PageIndicator(PageIndex, pages));
  const int load = BeginListLoad();
  ListView_MOXA_Analyzed_FL->clear();
  const analysed_files::PageRange page = analysed_files::RangeOfPage(PageIndex, entries);
  PBar_MOXA_AFLoading->setMaximum(page.Size());
  const QStringList files = PageFiles;
  for (int index = page.first; index < page.end; ++index) {
    // The bar counts up from the 0 set by BeginListLoad toward this page's row count.
    PBar_MOXA_AFLoading->setValue(PBar_MOXA_AFLoading->value() + 1);
    AddAnalysedRow(files[index]);
    if (!KeepLoading(load)) return;
  }
  EndListLoad();
}

void AnalysisReport::AnalysedListDoubleClicked() {
  const QTreeWidgetItem* row = ListView_MOXA_Analyzed_FL->currentItem();
  if (row == nullptr || !row->isSelected()) return;
  const QString path = row->text(3).trimmed() + row->text(0).trimmed();
  if (path == shared_.ShownFile || shared_.passRunning) return;
  shared_.ShownFile = path;
  // Clearing the shown folder lets a later click on that folder list it again.
  ShownFolder.clear();
  DrawAnalysisChart(path);
  if (JPL_MOXA_AF_INFO->currentWidget() != JSP_MOXA_AF_ChartView) ShowAnalysisView(kChartPage);
}

// ---- The tree -----------------------------------------------------------------------------------

void AnalysisReport::AnalysisTreeExpanded(QTreeWidgetItem* node) {
  treefiles::ExpandTreeNode(TreeView_MOXA_AF, AnalyzedPaths, AnalyzedExpanded, node);
}

void AnalysisReport::AnalysisTreeClicked() {
  QTreeWidgetItem* node = TreeView_MOXA_AF->currentItem();
  // Listing a folder or drawing a file asks the library for the recorded extents, which the
  // running pass is still writing: the click waits for the pass to end.
  if (node == nullptr || shared_.passRunning) return;
  const QString path = treefiles::NodePath(node);
  if (IsFolder(path)) {
    // A folder that is already listed is not listed again.
    if (path == ShownFolder) return;
    if (JPL_MOXA_AF_INFO->currentWidget() != JSP_MOXA_AF_FL) ShowAnalysisView(kListPage);
    PageIndex = 0;
    ListView_MOXA_Analyzed_FL->clear();
    const int load = BeginListLoad();
    // An interrupted listing returns without EndListLoad and leaves ShownFolder unchanged, so the
    // next click on this folder lists it anew.
    if (!ListAnalysedFolder(path, load)) return;
    EndListLoad();
    ShownFolder = path;
    // Forgetting the charted file lets a later double click on it draw it again.
    shared_.ShownFile.clear();
  } else if (path != shared_.ShownFile) {
    shared_.ShownFile = path;
    ShownFolder.clear();
    if (JPL_MOXA_AF_INFO->currentWidget() != JSP_MOXA_AF_ChartView) ShowAnalysisView(kChartPage);
    DrawAnalysisChart(path);
  }
}

bool AnalysisReport::ListAnalysedFolder(const QString& folder, int load) {
  // PageFiles now holds only this folder's files, so the paging buttons then page within this
  // folder.
  PageFiles = analysed_files::FilesOfFolder(AnalyzedPaths.Paths(), folder,
                                            [](const QString& entry) { return IsFolder(entry); });
  const int entries = static_cast<int>(PageFiles.size());
  Label_MOXA_AF_IndexShow->setText(analysed_files::PageIndicator(0, analysed_files::PageCount(entries)));
  // The maximum is one page at most, and the bar counts up from the 0 set by BeginListLoad.
  PBar_MOXA_AFLoading->setMaximum(std::min(entries, analysed_files::kRowsPerPage));
  const analysed_files::PageRange page = analysed_files::RangeOfPage(0, entries);
  const QStringList files = PageFiles;
  for (int index = page.first; index < page.end; ++index) {
    PBar_MOXA_AFLoading->setValue(PBar_MOXA_AFLoading->value() + 1);
    AddAnalysedRow(files[index]);
    if (!KeepLoading(load)) return false;
  }
  return true;
}

void AnalysisReport::DrawAnalysisChart(const QString& path) {
  // A file the analysis did not record keeps the chart as it was.
  std::int32_t clusterCount = 0;
  // The cluster count from the library is passed to DrawFragmentChart along with the values.
  if (const auto text = treefiles::ScannedFragmentText(shared_.library, path, shared_.FragmentBuffer, &clusterCount)) {
    treefiles::DrawFragmentChart(ChartView_MOXA_Analyzed_DB->chart(), treefiles::FragmentValues(*text), clusterCount);
  }
}

// ---- The answer and the report's life ------------------------------------------------------

std::optional<ProgramMode> AnalysisReport::ChosenMode() const {
  // Checked in the order deep, fast, smart. The no-defragmentation choice, or no choice at all,
  // gives nothing.
  if (RButton_MOXA_SAR_TD->isChecked()) return ProgramMode::Depth;
  if (RButton_MOXA_SAR_FD->isChecked()) return ProgramMode::Fast;
  if (RButton_MOXA_SAR_ID->isChecked()) return ProgramMode::Intelligent;
  return std::nullopt;
}

// Only sets the flag. A running load stops and restores the controls at its next KeepLoading, and
// a queued fill returns at once.
void AnalysisReport::Close() { closing_ = true; }

void AnalysisReport::Reset() {
  // A load still running stops at its next turn and leaves the controls as set here.
  ++listLoad_;
  EndListLoad();
  AnalyzedPaths.Clear();
  AnalyzedExpanded.Clear();
  PageFiles.clear();
  PageIndex = 0;
  // The tree is cleared together with analysedFolderNodes_, whose node pointers would otherwise
  // outlive their items.
  TreeView_MOXA_AF->clear();
  analysedFolderNodes_.clear();
  treefiles::DrawFragmentChart(ChartView_MOXA_Analyzed_DB->chart(), {}, 0);  // a file of the last pass
}
