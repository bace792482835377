// The fragment text of a file as the last analysis recorded it, asked of the library through its
// sized export: the buffer grows to the text's length, so a file of any number of extents gets
// its whole text (a fixed buffer of 524,289 bytes would hold about 12,000 extents).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "Unit_QZ_Exp.h"

struct ScannedFragments {
  QStringList values;                // extent starts and ends, in file order
  std::int32_t clusterCount = 0;     // the volume's clusters; 0 when it could not be measured
};

// Nothing when the analysis recorded no file of this exact path. `buffer` is reused between
// queries and only grows. Only while no pass writes the library's records.
std::optional<ScannedFragments> QueryScannedFragments(const QZ_Exp& library, const QString& path,
                                                      std::vector<char>& buffer);
