// Keeps the program to one copy per user: the program's side of common::SingleInstanceLock (a
// named mutex on Windows, an exclusive flock on a lock file elsewhere), named in Qt's strings.
#pragma once

#include <QString>

#include "common/SingleInstanceLock.h"

class SingleInstance {
 public:
  // Takes the lock "name". `folder` overrides where the lock file lies off Windows (tests).
  explicit SingleInstance(const QString& name, const QString& folder = {});

  // False when another copy holds the lock.
  bool IsFirst() const { return lock_.IsFirst(); }

 private:
  vornel::common::SingleInstanceLock lock_;
};
