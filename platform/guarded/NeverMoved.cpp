#include "platform/guarded/NeverMoved.h"

#include <array>
#include <string_view>

namespace vornel {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Names at the root of the volume: the paging, hibernation and swap files, and NTFS's metadata
// files ($Extend is a folder of more of them). Other names beginning with '$' ($Recycle.Bin) are
// ordinary folders.
constexpr std::array<std::string_view, 15> kRootFiles = {
    "pagefile.sys", "hiberfil.sys", "swapfile.sys", "$mft",    "$mftmirr", "$logfile", "$volume", "$attrdef",
    "$bitmap",      "$boot",        "$badclus",     "$secure", "$upcase",  "$quota",   "$extend"};

}  // namespace

bool IsNeverMoved(const std::string& path) {
  // "X:\" then the volume-relative part.
  if (path.size() < 4 || path[1] != ':' || path[2] != '\\') return false;
  const std::string relative = Lower(std::string_view(path).substr(3));
  const std::size_t slash = relative.find('\\');
  const std::string_view first = std::string_view(relative).substr(0, slash);
  if (first == "$extend") return true;  // the folder and everything in it
  if (slash != std::string::npos) return false;
  for (std::string_view name : kRootFiles)
    if (first == name) return true;
  return false;
}

}  // namespace vornel
