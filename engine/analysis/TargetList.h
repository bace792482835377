// The target list: volume roots, folders and files handed over one by one, kept sorted and merged,
// split by volume, and the count of the files under them.
#pragma once

#include <cstdint>
#include <string>

namespace vornel {

struct EngineState;

// 1 when path was added or lies inside a folder target already held; 0 when it does not exist or
// is the same file as a file target. Folders are held with a trailing backslash.
int AddTarget(EngineState& engine, const std::string& path);

// Rebuilds VolumeGroups from TargetList: one group per distinct first two characters, ascending.
void BuildVolumeGroups(EngineState& engine);

// The number of files of one target (a folder walked in full, or a single file).
std::uint32_t CountTarget(EngineState& engine, const std::string& path);

// Groups the targets, counts the files under all of them (reporting through ScannedCB) and keeps
// the total in WillDefragCount. A stop request ends the count with what was counted so far.
std::uint32_t CountFilesToDefragment(EngineState& engine);

}  // namespace vornel
