// The analysed-file list of the analysis report: the paths it pages through, 100 to a page, and
// the value of its fragment column. Plain logic, so the paging can be checked without a window.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace analysed_files {

inline constexpr int kRowsPerPage = 100;

// The paging buttons of the list, by their column in the button row.
enum PagingColumn : int { kFirstPages = 0, kPreviousPage = 1, kNextPage = 2, kLastPages = 3 };

// Pages needed for `entries` paths: entries / 100, rounded up.
int PageCount(int entries);

// The index range [first, end) of page `pageIndex` among `entries` paths (empty past the end).
struct PageRange {
  int first = 0;
  int end = 0;
  int Size() const { return end - first; }
};
PageRange RangeOfPage(int pageIndex, int entries);

// The page a click on the button of `column` leads to from page `pageIndex` of `pageCount`, or
// nothing when the click leaves the list as it is ("<" on the first page, ">" on the last).
// ">>" goes 10 pages on, or to the last; "<<" 10 back, or to the first.
std::optional<int> PageAfterClick(int column, int pageIndex, int pageCount);

// The page indicator "page/pages", with the page counted from 1.
QString PageIndicator(int pageIndex, int pageCount);

// The fragment column of a file whose fragment text holds `values` values: the values less one,
// a single extent (two values) shown as 0. A file of n >= 2 extents thus shows 2n - 1.
int FragmentColumnValue(int values);

// The paths a folder of the analysis tree lists: every path of `analyzedPaths` (in order) that is
// not a folder and holds `folder`, from the first that does to the one before the first that
// no longer does. The paths of one folder follow each other in the collection, so the scan ends
// there. Letter case is ignored, as the tree ignores it when it joins folders.
QStringList FilesOfFolder(const QStringList& analyzedPaths, const QString& folder,
                          const std::function<bool(const QString&)>& isFolder);

// The folder part of a file path, with its backslash ("C:\a\" of "C:\a\b.txt"), and the name.
QString FolderOf(const QString& path);
QString FileNameOf(const QString& path);

}  // namespace analysed_files
