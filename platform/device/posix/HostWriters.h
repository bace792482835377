// Other writers of an image file or device that the flock of HostFileLock.h cannot see.
//
// libntfs-3g's tools (ntfscp, ntfs-3g at mount time, ntfsfix...) lock the whole file with fcntl
// record locks: a read lock to read, a write lock to write. This program takes the same kind of
// lock on its own open file description (F_OFD_SETLK), which conflicts with theirs, and which,
// unlike a classic F_SETLK lock, no other descriptor of the file closed in this process drops.
//
// A file system mounted from the file holds no lock at all once it runs (the ntfs-3g daemon forks
// away from the process that locked; the kernel keeps none), so a mount is found by its source in
// /proc/self/mountinfo (a FUSE mount names the absolute image path there) or, for the kernel's
// mounts of an image, by the loop device over it that is held exclusively.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace vornel::device {

// Takes, changes (F_RDLCK, F_WRLCK) or drops (F_UNLCK) this open file description's record lock
// on the whole file, without waiting. When another holder's lock conflicts, *holder names it
// ("process 1234 (ntfscp)") as far as the system tells; false then, with errno EAGAIN.
bool SetRecordLock(int fd, short type, std::string* holder);

// Who holds a record lock on the file that conflicts with a lock of `type`; empty when nobody
// does. Locks of this open file description never conflict with themselves.
std::string RecordLockHolder(int fd, short type);

// Where a file system whose source is the file (device and inode as stat gives them; for a block
// device its st_rdev and `block`) is mounted: "/mnt/disk (fuse)", or empty when none is.
std::string MountOf(dev_t device, ino_t inode, bool block);

// Why a file system mounted from the file may be writing it now, for the user: the mount, or the
// loop device over it in use; empty when neither is seen.
std::string MountedElsewhere(const std::string& path, dev_t device, ino_t inode, bool block);

}  // namespace vornel::device
