// Files a defragmenter must leave where they are, whatever the move call would allow: the paging,
// hibernation and swap files (the system keeps them open for paging and relies on their place)
// and NTFS's own metadata files. They count as unmovable.
#pragma once

#include <string>

namespace vornel {

// path: a full path "X:\dir\name" as the engine passes it.
bool IsNeverMoved(const std::string& path);

}  // namespace vornel
