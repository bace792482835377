// Keeps a program to one copy per user session: the first copy takes a named lock that the system
// releases when the process ends, however it ends; a later copy finds it taken. Plain C++ without
// Qt, one file per system: on Windows a named mutex (common/windows/), elsewhere an exclusive
// flock on a file of that name (common/posix/). Nothing here throws.
#pragma once

#include <string>

namespace vornel::common {

class SingleInstanceLock {
 public:
  // Takes the lock "name". `folder`, off Windows only: where the lock file lies (default: the
  // user's runtime folder, or the temporary folder where there is none); Windows' named objects
  // need no folder.
  explicit SingleInstanceLock(const std::string& name, const std::string& folder = {});
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // False when another copy holds the lock.
  bool IsFirst() const { return first_; }

 private:
  void* mutex_ = nullptr;  // Windows: the mutex, held open for the lock's life
  int fd_ = -1;            // elsewhere: the locked file
  bool first_ = false;
};

}  // namespace vornel::common
