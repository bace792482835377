/*
 * Derives the volume list and failure texts both programs use around a pass. VolumesOfTargets
 * feeds the library calls in the header, and the failures they return go to MoveFailureText and
 * NoMoveForASystemReason.
 */
#include "common/VolumeChanges.h"

#include <algorithm>
#include <cctype>

namespace vornel::common {

std::vector<std::string> VolumesOfTargets(const std::vector<std::string>& targets) {
  std::vector<std::string> volumes;
  for (const std::string& target : targets) {
    // Skips targets that do not start with a letter and a colon, such as relative paths.
    if (target.size() < 2 || target[1] != ':' || !std::isalpha(static_cast<unsigned char>(target[0]))) continue;
    // Uppercased so that "e:" and "E:" count as one volume.
    const std::string volume{static_cast<char>(std::toupper(static_cast<unsigned char>(target[0]))), ':'};
    if (std::find(volumes.begin(), volumes.end(), volume) == volumes.end()) volumes.push_back(volume);
  }
  return volumes;
}

std::string MoveFailureText(const MoveFailure& failure) {
  return failure.volume + " the first move failed: " + (failure.reason.empty() ? "no reason given" : failure.reason) +
         (failure.kind == MoveFailureKind::System ? " (a reason of the system)" : " (a reason of the volume's layout)");
}

bool NoMoveForASystemReason(unsigned movesDone, unsigned movesFailed, const std::vector<MoveFailure>& failures) {
  // Only when no move succeeded and at least one failed; one System failure on any volume
  // suffices.
  if (movesDone != 0 || movesFailed == 0) return false;
  return std::any_of(failures.begin(), failures.end(),
                     [](const MoveFailure& f) { return f.kind == MoveFailureKind::System; });
}

}  // namespace vornel::common
