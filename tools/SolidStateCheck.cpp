#include "tools/SolidStateCheck.h"

namespace vornel::cli {

std::optional<std::string> SolidStateRefusal(const std::vector<std::string>& volumes,
                                             const std::function<common::DiskKind(const std::string&)>& kindOf) {
  for (const std::string& volume : volumes) {
    if (kindOf(volume) != common::DiskKind::SolidState) continue;
    return volume +
           " is on a solid-state drive: defragmenting it gains nothing (it has no seek time to save) and every "
           "move wears its flash; add --force to defragment it all the same";
  }
  return std::nullopt;
}

}  // namespace vornel::cli
