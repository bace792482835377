/*
 * Paging and path arithmetic for the analysed-file list, with no widgets. PageCount and
 * RangeOfPage split a path count into pages of 100 rows, and PageAfterClick moves between those
 * pages. The remaining functions derive a column value and the folder and name parts of a path.
 */
#include "reports/AnalysedFileList.h"

#include <algorithm>

namespace analysed_files {

// 250 entries give (250 + 99) / 100 = 3 pages; zero or negative counts give 0.
int PageCount(int entries) { return entries <= 0 ? 0 : (entries + kRowsPerPage - 1) / kRowsPerPage; }

PageRange RangeOfPage(int pageIndex, int entries) {
  PageRange range;
  // Page 2 of 250 gives [200, 250). Page 5 clamps both ends to 250, an empty range, and a negative
  // page starts at 0.
  range.first = std::clamp(pageIndex * kRowsPerPage, 0, std::max(entries, 0));
  range.end = std::clamp(range.first + kRowsPerPage, range.first, std::max(entries, 0));
  return range;
}

std::optional<int> PageAfterClick(int column, int pageIndex, int pageCount) {
  switch (column) {
    case kNextPage:
      if (pageIndex + 1 >= pageCount) return std::nullopt;
      return pageIndex + 1;
    case kLastPages:
      // From page 5 of 12, 15 is not below 12, so the click lands on page 11.
      return pageIndex + 10 < pageCount ? pageIndex + 10 : pageCount - 1;
    case kPreviousPage:
      if (pageIndex - 1 < 0) return std::nullopt;
      return pageIndex - 1;
    case kFirstPages:
      return std::max(pageIndex - 10, 0);
    default:
      return std::nullopt;
  }
}

QString PageIndicator(int pageIndex, int pageCount) {
  return QStringLiteral("%1/%2").arg(pageIndex + 1).arg(pageCount);
}

int FragmentColumnValue(int values) {
  // A file without extents gives no values; it shows 0 rather than a count of -1.
  const int count = values - 1;
  // Two values give 1, shown as 0; five give 4; zero values give -1, shown as 0.
  return count <= 1 ? 0 : count;
}

QStringList FilesOfFolder(const QStringList& analyzedPaths, const QString& folder,
                          const std::function<bool(const QString&)>& isFolder) {
  QStringList files;
  for (const QString& entry : analyzedPaths) {
    // Folders are skipped before the match test, so a folder entry never ends a run of files.
    if (isFolder(entry)) continue;
    if (entry.contains(folder, Qt::CaseInsensitive)) {
      files << entry;
    } else if (!files.isEmpty()) {
      // The first unmatched file after a run ends the scan.
      break;
    }
  }
  return files;
}

// Without a backslash, lastIndexOf returns -1: FolderOf then gives an empty string and FileNameOf
// the whole path.
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('\\')) + 1); }

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1); }

}  // namespace analysed_files
