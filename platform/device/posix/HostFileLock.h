// Keeping a mounted volume to one program at a time, and off the standard descriptors.
//
// A volume changed by two processes at once is silently corrupted (each moves clusters by a FAT it
// read before the other changed it), so a mount holds an exclusive flock on the image file or
// device for as long as it lasts, analysis included. flock locks the file itself, so a second path
// to the same image (a symbolic or hard link) meets the same lock. A loop device is a second way
// to the same bytes that flock cannot see through: its mount also locks the file behind it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vornel::device {

// The descriptor moved to 3 or above (the low one closed), so that a caller whose standard output
// or error is closed never writes its text into the volume; -1 (errno set, fd closed) on failure.
int KeepAboveStandardStreams(int fd);

// Takes an exclusive, non-blocking flock on fd, which is open on `path`. When another open file
// holds it, *why names the holder as far as /proc shows it.
bool LockExclusive(int fd, const std::string& path, std::string* why);

// Why the file (device and inode as stat gives them) cannot be mounted while another open file
// holds its lock: which process holds it, or that this program itself already has it mounted.
std::string InUseReason(const std::string& path, dev_t device, ino_t inode);

// "process 1234 (vornel)" for the process that holds a flock on the file (device and inode as
// stat gives them) according to /proc/locks, and its id in *pid; empty when none is found. `kind`
// is the lock's name there: FLOCK, POSIX (fcntl) or OFDLCK (fcntl per open file description).
std::string LockHolder(dev_t device, ino_t inode, pid_t* pid = nullptr, const std::string& kind = "FLOCK");

// The file behind a loop device, given an open descriptor of the device and its device number:
// its path from sysfs (/sys/dev/block/MAJ:MIN/loop/backing_file, or the whole disk's for a
// partition; where sysfs is not mounted, the name the device was set up with), checked against the device's own record
// of the file so that a renamed or deleted file is never mistaken for another. Empty for any other block device.
std::string LoopBackingFile(int deviceFd, dev_t rdev);

// A loop device over the file (device and inode as stat gives them) that something holds open
// exclusively, as the kernel does while it has the device mounted: "/dev/loop3", or empty. Writing
// the file under a mounted file system would corrupt both.
std::string BusyLoopDeviceOver(dev_t device, ino_t inode);

}  // namespace vornel::device
