// Telling from a file's metadata alone that nothing wrote it since a reading of it began, as make
// and git tell an unchanged file: its device, inode, size and modification and change times are
// those seen when the reading began, and its last change came before that. Every write through
// the file or a loop device over it sets the change time from the clock read here
// (CLOCK_REALTIME_COARSE), so a write after the reading began gives a later change time, or an
// equal one when the last change was already that late, which counts as unknown.
//
// Writes through a shared writable mapping set the times only when a page is first dirtied after
// the system last wrote it back, so such a writer can go unseen for a while; what is written to
// the volume is compared with the disk just before it is written regardless (NtfsMover).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <optional>

namespace vornel::device {

class WriteWatch {
 public:
  // The file's state as a reading of it begins; empty unless `fd` is a regular file on a file
  // system that sets its times from this machine's clock.
  struct Mark {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    timespec began;
  };
  static std::optional<Mark> Before(int fd);

  // Notes that what was read after `mark` is what the caller holds.
  void Matched(const std::optional<Mark>& mark) { last_ = mark; }
  void Forget() { last_.reset(); }
  // Whether nothing wrote the file since the reading last noted began.
  bool UnwrittenSince(int fd) const;

 private:
  std::optional<Mark> last_;
};

}  // namespace vornel::device
