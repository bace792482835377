#include "tests/support/NtfsFuseMount.h"

namespace vornel::testing {

namespace {
// no_detach keeps the driver in the foreground, its messages on the pipe.
const FuseDriver kNtfs3g{
    false,
    [](const std::string& image, const std::string& root) {
      return "exec ntfs-3g -o no_detach " + ShellQuote(image) + " " + ShellQuote(root) + " 2>&1";
    },
    [](const std::string& line) { return line.rfind("Mounted ", 0) == 0; },
};
}  // namespace

NtfsFuseMount::NtfsFuseMount(const std::string& image) : FuseMount(image, kNtfs3g) {}

}  // namespace vornel::testing
