// Whether a pass may move files on the volumes it touches: a solid-state drive gains nothing from
// defragmentation and every move wears its flash, so defrag refuses one unless the user insists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/DiskKind.h"

namespace vornel::cli {

// The refusal for the first volume ("E:") that kindOf says is on a solid-state drive, or nothing.
// A kind that cannot be told is no reason to refuse.
std::optional<std::string> SolidStateRefusal(const std::vector<std::string>& volumes,
                                             const std::function<common::DiskKind(const std::string&)>& kindOf);

}  // namespace vornel::cli
