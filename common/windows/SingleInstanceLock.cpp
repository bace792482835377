#include "common/SingleInstanceLock.h"

#include <windows.h>

#include <string>

#include "common/windows/WideText.h"

namespace vornel::common {

SingleInstanceLock::SingleInstanceLock(const std::string& name, const std::string&) {
  // Not initially owned: the mutex is never waited on; its name alone is the lock, taken until
  // the last handle closes (at the latest when the process ends).
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, WideText(name).c_str());
  const DWORD error = ::GetLastError();
  if (mutex == nullptr) {
    // A mutex of that name made by a copy running as another user or elevated cannot be opened:
    // that copy is running. Any other failure must not keep the user from the program.
    first_ = error != ERROR_ACCESS_DENIED;
    return;
  }
  mutex_ = mutex;
  first_ = error != ERROR_ALREADY_EXISTS;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (mutex_ != nullptr) ::CloseHandle(static_cast<HANDLE>(mutex_));
}

}  // namespace vornel::common
