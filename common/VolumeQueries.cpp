/*
 * Finds the drive images in a folder and splits a buffer of zero-separated drive roots into
 * strings. Both functions are independent and share no state: DriveImagesIn reads the file system,
 * while SplitDriveStrings reads only the bytes it is handed.
 */
#include "common/VolumeQueries.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace vornel::common {

std::vector<DriveImage> DriveImagesIn(const std::filesystem::path& folder) {
  std::vector<DriveImage> images;
  std::error_code ec;
  // An error while opening the folder or advancing to the next entry ends the loop without
  // reporting. A missing folder therefore yields an empty list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only names of exactly five characters pass: one letter, then ".img", with the extension
    // matched case-sensitively. For example, "e.img" passes, while "ee.img", "1.img" and "e.IMG"
    // are skipped.
    if (name.size() != 5 || name.compare(1, 4, ".img") != 0 || !std::isalpha(static_cast<unsigned char>(name[0])))
      continue;
    // The volume name uses the upper-case letter, so both "e.img" and "E.img" become "E:".
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    images.push_back(DriveImage{std::string(1, letter) + ":", it->path()});
  }
  // Letter order; of x.img and X.img the one whose name sorts first, whatever the listing's order.
  std::sort(images.begin(), images.end(), [](const DriveImage& a, const DriveImage& b) {
    return a.volume != b.volume ? a.volume < b.volume : a.path < b.path;
  });
  // The sort puts equal volumes next to each other, so unique keeps only the first of each, which
  // is the one whose path sorts lowest.
  images.erase(std::unique(images.begin(), images.end(),
                           [](const DriveImage& a, const DriveImage& b) { return a.volume == b.volume; }),
               images.end());
  return images;
}

std::vector<std::string> SplitDriveStrings(const char* buffer, std::size_t length) {
  std::vector<std::string> roots;
  std::string root;
  // For example, the bytes "C:\", zero, "D:\", zero (8 bytes) give two roots. Consecutive zeros
  // produce no empty entries, and a last root that has no zero after it is still kept by the check
  // after the loop.
  for (std::size_t i = 0; i < length; ++i) {
    if (buffer[i] == '\0') {
      if (!root.empty()) roots.push_back(root);
      root.clear();
    } else {
      root.push_back(buffer[i]);
    }
  }
  if (!root.empty()) roots.push_back(root);
  return roots;
}

}  // namespace vornel::common
