// BlockDevice's file access on Windows: image files only, opened without sharing so that no other
// program (nor a second mount of this one) can write the image while it is mounted.
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/device/BlockDevice.h"

namespace vornel::device {
namespace {

constexpr DWORD kLargestCall = 1u << 30;  // ReadFile and WriteFile take 32-bit counts

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text ? std::string(text, length) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

// The error numbers the rest of the backend reports (strerror's), from the system's.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

bool IdentityOf(HANDLE file, std::uint64_t* device, std::uint64_t* inode) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return false;
  *device = info.dwVolumeSerialNumber;
  *inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

bool BlockDevice::HostIdentityOf(const std::string& path, std::uint64_t* device, std::uint64_t* inode) {
  // No access asked for: works while another program (or this one's mount) holds the file.
  const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOf(file, device, inode);
  ::CloseHandle(file);
  return known;
}

std::unique_ptr<BlockDevice> BlockDevice::OpenPath(const std::string& path, std::string* why) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (why) *why = "cannot open " + path + ": " + SystemMessage(::GetLastError());
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (why) *why = path + " is not an image file";
    return nullptr;
  }
  std::string readOnly;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  if (file == INVALID_HANDLE_VALUE && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)) {
    // Still worth analysing: the volume is then opened for reading and every move is refused.
    readOnly = path + " cannot be opened for writing (" + SystemMessage(error) + "), only read-only";
    file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  }
  if (file == INVALID_HANDLE_VALUE) {
    if (why) {
      *why = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                 ? path + " is in use by another program (or already mounted): close it first"
                 : "cannot open " + path + ": " + SystemMessage(error);
    }
    return nullptr;
  }
  std::unique_ptr<BlockDevice> device(new BlockDevice());
  device->fd_ = reinterpret_cast<std::intptr_t>(file);
  device->readOnly_ = std::move(readOnly);
  device->path_ = path;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || !IdentityOf(file, &device->hostDevice_, &device->hostInode_)) {
    if (why) *why = "cannot read the size of " + path + ": " + SystemMessage(::GetLastError());
    return nullptr;
  }
  device->size_ = static_cast<std::uint64_t>(size.QuadPart);
  device->kernelCopy_ = false;  // no copy inside the system for one file's ranges: copies go through memory
  device->BeginUse();           // the mount's, which its caller ends
  return device;
}

BlockDevice::~BlockDevice() {
  if (fd_ != -1) ::CloseHandle(AsHandle(fd_));
}

bool BlockDevice::FileRead(std::uint64_t offset, std::uint8_t* out, std::uint64_t bytes) const {
  while (bytes > 0) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    const DWORD ask = bytes < kLargestCall ? static_cast<DWORD>(bytes) : kLargestCall;
    if (!::ReadFile(AsHandle(fd_), out, ask, &got, &at) || got == 0) return false;
    out += got;
    offset += got;
    bytes -= got;
  }
  return true;
}

bool BlockDevice::FileWrite(std::uint64_t offset, const std::uint8_t* buffer, std::uint64_t bytes) {
  while (bytes > 0) {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    const DWORD ask = bytes < kLargestCall ? static_cast<DWORD>(bytes) : kLargestCall;
    if (!::WriteFile(AsHandle(fd_), buffer, ask, &put, &at)) return Failed(ErrnoOf(::GetLastError()));
    if (put == 0) return Failed(ENOSPC);
    buffer += put;
    offset += put;
    bytes -= put;
  }
  return true;
}

bool BlockDevice::FileCopy(std::uint64_t*, std::uint64_t*, std::uint64_t*) {
  kernelCopy_ = false;
  return true;
}

bool BlockDevice::FileSync() { return ::FlushFileBuffers(AsHandle(fd_)) || Failed(ErrnoOf(::GetLastError())); }

// The image is open without sharing: no other program reads or writes it while it is mounted, and
// nothing mounts it meanwhile.
bool BlockDevice::FileRecordLock(RecordLock, std::string*) { return true; }
std::string BlockDevice::FileMountedElsewhere() const { return {}; }

bool BlockDevice::LockLoopBackingFile(const std::string&, std::uint64_t, std::string*) { return true; }

}  // namespace vornel::device
