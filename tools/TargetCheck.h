// Targets as the user types them, made into the form the program's selection hands to the library
// (volume roots "C:\", folders and files with backslashes), and checked before a run so that a
// refusal can say why.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornel::cli {

// "c:" -> "C:\", "C:/Data/a.txt" -> "C:\Data\a.txt". The drive letter is upper-cased so that a
// volume keeps one name in the summary lines and the history.
std::string NormaliseTarget(const std::string& typed);

struct TargetProblem {
  std::string target;  // as typed
  std::string reason;  // "not found: ...", "the same file twice", "image not mountable: ..."
};

// The first target the library would refuse, and why. refusedImages: letters ("E:") whose image
// in the drives folder could not be mounted, with the reason.
std::optional<TargetProblem> CheckTargets(const std::vector<std::string>& typed,
                                          const std::map<std::string, std::string>& refusedImages);

}  // namespace vornel::cli
