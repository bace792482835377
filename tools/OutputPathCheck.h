// The files a run writes (the history, the HTML report) must never be a volume it mounts or the
// program itself: the history is replaced by rename and the report truncated, so either would
// silently destroy that file. Checked before anything is mounted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/CliOptions.h"

namespace vornel::cli {

struct OutputFile {
  std::string what;  // "--history", "--report", "the history file"
  std::filesystem::path path;
};

// The reason the first output that is (by device and inode, after following links) one of
// `images`, a loop device's backing file among them, or `program` is refused; nothing when none is.
std::optional<std::string> RefusedOutput(const std::vector<OutputFile>& outputs, const std::vector<DriveSpec>& images,
                                         const std::filesystem::path& program);

}  // namespace vornel::cli
