/*
 * Refuses any output file that is one of the mounted images or the program itself, trying the
 * outputs in the given order and each output against every image first.
 */
#include "tools/OutputPathCheck.h"

#include "common/SameFile.h"

namespace vornel::cli {

std::optional<std::string> RefusedOutput(const std::vector<OutputFile>& outputs, const std::vector<DriveSpec>& images,
                                         const std::filesystem::path& program) {
  for (const OutputFile& output : outputs) {
    const std::string named = output.what + " " + output.path.string();
    for (const DriveSpec& image : images)
      if (common::SameFile(output.path, image.path))
        return named + " is the volume mounted at " + image.volume + " (" + image.path +
               "); writing it would destroy the volume: choose another file";
    // An output that is both an image and the program is reported as the image.
    if (common::SameFile(output.path, program)) return named + " is the program itself: choose another file";
  }
  return std::nullopt;
}

}  // namespace vornel::cli
