/*
 * Carries out a power action by handing ShutdownWindows the Win32 calls it needs, behind the
 * ShutdownCalls interface. The token handle and the privilege id persist between calls:
 * EnableShutdownPrivilege uses the token from OpenProcessToken and the id from
 * LookupShutdownPrivilege, so both must succeed before it runs.
 */
#include "common/PowerRequest.h"

#include <windows.h>

#include <string>

#include "common/ShutdownSequence.h"

namespace vornel::common {
namespace {

class Win32ShutdownCalls final : public ShutdownCalls {
 public:
  bool OpenProcessToken() override {
    return ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token_) != 0;
  }
  bool LookupShutdownPrivilege() override { return ::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid_); }
  bool EnableShutdownPrivilege(bool* allAssigned) override {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid_;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD length = 0;
    // AdjustTokenPrivileges succeeds even when the token does not hold the privilege; only
    // ERROR_NOT_ALL_ASSIGNED in the last error shows that, so the last error is read right after
    // the call.
    if (!::AdjustTokenPrivileges(token_, FALSE, &privileges, 0, nullptr, &length)) return false;
    *allAssigned = ::GetLastError() != ERROR_NOT_ALL_ASSIGNED;
    return true;
  }
  void CloseToken() override {
    if (token_ != nullptr) ::CloseHandle(token_);
    token_ = nullptr;
  }
  bool RequestExit(std::uint32_t flags, std::uint32_t reason) override { return ::ExitWindowsEx(flags, reason) != 0; }
  std::string LastErrorText() override {
    const DWORD error = ::GetLastError();
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // This must run before any other call resets the last error. It falls back to the error number
    // when the system has no text, and it trims the trailing line break and spaces.
    std::string message = length > 0 && text ? std::string(text, length) : "error " + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
    return message;
  }

 private:
  HANDLE token_ = nullptr;
  LUID luid_{};
};

}  // namespace

PowerRequestResult RequestPowerAction(PowerAction action) {
  Win32ShutdownCalls calls;
  return ShutdownWindows(calls, action);
}

}  // namespace vornel::common
