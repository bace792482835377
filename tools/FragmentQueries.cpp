/*
 * Reads a file's cluster runs from the library, either as the analysis recorded them or as they
 * lie now. It parses the pipe-separated texts into ClusterRun values. Both queries fetch their
 * text through FetchText, which sizes the buffer, then parse it with ParseFragmentText.
 */
#include "tools/FragmentQueries.h"

#include <charconv>

#include "common/FieldSplit.h"
#include "engine/interface/Vornel.h"

namespace vornel::cli {

namespace {

// Asks with a buffer that fits most files and again with the exact size when the text is longer.
template <typename Query>
std::optional<std::string> FetchText(Query query) {
  std::string buffer(4096, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A length that fills the buffer means the text did not fit. The buffer then grows to length
    // plus one and the query is asked again. For a 5000-character text, the first call returns
    // 5000, the second buffer holds 5001 and the text is returned. A negative length, or a second
    // overflow, gives nothing.
    const int32_t length = query(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < buffer.size()) return buffer.substr(0, static_cast<size_t>(length));
    buffer.assign(static_cast<size_t>(length) + 1, '\0');
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ClusterRun>> ParseFragmentText(const std::string& text) {
  const std::vector<std::string> values = common::SplitFields(text, '|');
  if (values.size() % 2 != 0) return std::nullopt;
  std::vector<ClusterRun> runs;
  for (size_t i = 0; i < values.size(); i += 2) {
    ClusterRun run;
    // Both fields of a pair must parse completely as int64 values, so "-1" is read, but "12a" or
    // an empty field refuses the whole text.
    for (auto [field, target] : {std::pair{&values[i], &run.start}, std::pair{&values[i + 1], &run.end}}) {
      const char* end = field->data() + field->size();
      const auto [ptr, ec] = std::from_chars(field->data(), end, *target);
      if (ec != std::errc{} || ptr != end) return std::nullopt;
    }
    runs.push_back(run);
  }
  return runs;
}

std::optional<ScannedFragments> FragmentsAtAnalysis(const std::string& path) {
  int32_t clusters = 0;
  const auto text = FetchText([&](char* buffer, int32_t size) {
    return E_fun_MOXA_GetScanedFileFragmentInfoEx(path.c_str(), buffer, size, &clusters);
  });
  if (!text) return std::nullopt;
  auto runs = ParseFragmentText(*text);
  if (!runs) return std::nullopt;
  // The count travels as a signed 32-bit value; read it back as the unsigned count it is.
  return ScannedFragments{std::move(*runs), static_cast<int64_t>(static_cast<uint32_t>(clusters))};
}

std::optional<std::vector<ClusterRun>> FragmentsNow(const std::string& path) {
  const auto text = FetchText(
      [&](char* buffer, int32_t size) { return E_fun_MOXA_GetFileFragmentInfoEx(path.c_str(), buffer, size); });
  if (!text) return std::nullopt;
  return ParseFragmentText(*text);
}

}  // namespace vornel::cli
