// The WOW64 wrappers: a function the system lacks fails quietly as "not implemented", one it has
// is called with the caller's value and its answer passed back, and the two real functions are
// found by name in kernel32.dll on Windows (under Wine too) and nowhere else.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/Wow64Redirection.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vornel::common {
namespace {

bool LastCallWasNotImplemented() {
#ifdef _WIN32
  return ::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED;
#else
  return errno == ENOSYS;
#endif
}

void ClearLastError() {
#ifdef _WIN32
  ::SetLastError(0);
#else
  errno = 0;
#endif
}

TEST(Wow64Redirection, AMissingFunctionFailsQuietlyAsNotImplemented) {
  const DisableRedirection disable = FindDisableRedirection("VornelNoSuchFunction");
  const RevertRedirection revert = FindRevertRedirection("VornelNoSuchFunction");
  EXPECT_FALSE(disable);
  EXPECT_FALSE(revert);
  void* oldValue = &oldValue;
  ClearLastError();
  EXPECT_FALSE(CallDisable(disable, &oldValue));
  EXPECT_TRUE(LastCallWasNotImplemented());
  EXPECT_EQ(oldValue, &oldValue);  // left as it was
  ClearLastError();
  EXPECT_FALSE(CallRevert(revert, oldValue));
  EXPECT_TRUE(LastCallWasNotImplemented());
}

TEST(Wow64Redirection, AFoundFunctionGetsTheValueAndItsAnswerIsKept) {
  int redirection = 0;
  void* handedBack = nullptr;
  const DisableRedirection disable = [&](void** oldValue) {
    *oldValue = &redirection;
    return true;
  };
  const RevertRedirection revert = [&](void* oldValue) {
    handedBack = oldValue;
    return false;  // the system refused
  };
  void* oldValue = nullptr;
  EXPECT_TRUE(CallDisable(disable, &oldValue));
  EXPECT_EQ(oldValue, &redirection);
  EXPECT_FALSE(CallRevert(revert, oldValue));
  EXPECT_EQ(handedBack, &redirection);
}

TEST(Wow64Redirection, TheSystemsFunctionsAreFoundOnWindowsOnly) {
#ifdef _WIN32
  constexpr bool kOnWindows = true;
#else
  constexpr bool kOnWindows = false;
#endif
  EXPECT_EQ(static_cast<bool>(FindDisableRedirection("Wow64DisableWow64FsRedirection")), kOnWindows);
  EXPECT_EQ(static_cast<bool>(FindRevertRedirection("Wow64RevertWow64FsRedirection")), kOnWindows);
  // A 64-bit process is never a 32-bit guest of 64-bit Windows, and nothing off Windows is.
  if (sizeof(void*) == 8 || !kOnWindows) {
    EXPECT_FALSE(RunsUnderWow64());
  }
}

}  // namespace
}  // namespace vornel::common
