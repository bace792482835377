// Keeps the program to one copy per user: the first copy takes a named lock that the system
// releases when the process ends, however it ends; a later copy finds it taken.
#pragma once

#include <QString>

class SingleInstance {
 public:
  // Takes the lock "name" (on Linux an exclusive flock on a file of that name in the user's
  // runtime folder, or the temporary folder where there is none). `folder` overrides where the
  // lock file lies (tests).
  explicit SingleInstance(const QString& name, const QString& folder = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another copy holds the lock.
  bool IsFirst() const { return first_; }

 private:
  int fd_ = -1;
  bool first_ = false;
};
