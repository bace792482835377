// An NTFS image mounted through ntfs-3g's FUSE driver (FuseMount), so that fixtures can hold what
// the NTFS package's other tools cannot make: names in every namespace ntfs-3g allows, files grown
// by appending in turns. Needs root and /dev/fuse. The driver says "Mounted ..." once the mount is
// in place.
#pragma once

#include <string>

#include "tests/support/FuseMount.h"

namespace vornel::testing {

class NtfsFuseMount : public FuseMount {
 public:
  explicit NtfsFuseMount(const std::string& image);
};

}  // namespace vornel::testing
