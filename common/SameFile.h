// Whether two paths reach the same file, by device and inode after following links: the only
// sound test when one path may be a link to, a hard link of, or a device node of the other.
#pragma once

#include <filesystem>

namespace vornel::common {

// True when both exist and are the same file, or block device nodes of the same device. A loop
// device also counts as its backing file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vornel::common
