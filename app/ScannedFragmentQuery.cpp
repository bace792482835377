#include "ScannedFragmentQuery.h"

#include "Unit_MOXA_Public_fun.h"

namespace {
// Holds every text of up to 524,288 characters, as the program's buffer always has.
constexpr std::size_t kInitialBufferBytes = 524289;
}  // namespace

std::optional<ScannedFragments> QueryScannedFragments(const QZ_Exp& library, const QString& path,
                                                      std::vector<char>& buffer) {
  const QByteArray enginePath = ToEngineText(path);
  if (buffer.size() < kInitialBufferBytes) buffer.resize(kInitialBufferBytes);
  ScannedFragments result;
  std::int32_t length = -1;
  // A second round only when the text did not fit; the length it reports then sizes the buffer.
  for (int round = 0; round < 2; ++round) {
    length = library.MOXA_GetScanedFileFragmentInfoEx(enginePath.constData(), buffer.data(),
                                                      static_cast<std::int32_t>(buffer.size()), &result.clusterCount);
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) break;
    buffer.resize(static_cast<std::size_t>(length) + 1);
  }
  if (static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  result.values = SplitFields(FromEngineText(QByteArray(buffer.data(), length).constData()), '|');
  return result;
}
