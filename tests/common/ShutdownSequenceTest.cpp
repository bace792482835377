// The Windows shutdown sequence through a stand-in of its calls: no test ever shuts anything down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ShutdownSequence.h"

namespace vornel::common {
namespace {

// Implements ShutdownCalls by recording each call's name in order and failing the one named in
// failAt, so the sequence can be checked without a real token or exit request.
class RecordingCalls final : public ShutdownCalls {
 public:
  // Names are never empty, so an empty failAt fails no call.
  std::string failAt;  // the call that fails: "open", "lookup", "adjust", "exit"
  // What EnableShutdownPrivilege reports through allAssigned, apart from its own return value; it
  // lets the call succeed while the privilege is still withheld.
  bool granted = true;
  std::vector<std::string> calls;
  // The arguments of the last RequestExit, kept for the flag test.
  std::uint32_t flags = 0, reason = 0;

  bool OpenProcessToken() override { return Call("open"); }
  bool LookupShutdownPrivilege() override { return Call("lookup"); }
  bool EnableShutdownPrivilege(bool* allAssigned) override {
    *allAssigned = granted;
    return Call("adjust");
  }
  // Records "close" but has no result, so closing can never fail the sequence.
  void CloseToken() override { calls.push_back("close"); }
  bool RequestExit(std::uint32_t f, std::uint32_t r) override {
    flags = f;
    reason = r;
    return Call("exit");
  }
  // A fixed non-empty text, so any failure's message is non-empty, which the failure test checks.
  std::string LastErrorText() override { return "refused"; }

 private:
  bool Call(const std::string& name) {
    calls.push_back(name);
    return name != failAt;
  }
};

// Pins the exact flag word each action passes to RequestExit and the reason code, the same for
// every action.
TEST(ShutdownWindows, FlagsOfEachKindAndTheReasonCode) {
  const std::pair<PowerAction, std::uint32_t> kinds[] = {{PowerAction::Halt, 0x1},
                                                         {PowerAction::PowerOff, 0x9},
                                                         {PowerAction::Reboot, 0x2},
                                                         {PowerAction::EndSession, 0x0}};
  for (const auto& [action, flags] : kinds) {
    RecordingCalls calls;
    EXPECT_TRUE(ShutdownWindows(calls, action).accepted);
    EXPECT_EQ(calls.flags, flags);
    EXPECT_EQ(calls.reason, 0xFFFFFFFFu);
  }
}

// In every row "close" follows "adjust" and comes before "exit", so the token is closed before the
// exit is asked for. A failed "open" is the only case with nothing to close.
TEST(ShutdownWindows, EveryFailureIsReportedAndAnOpenedTokenIsClosed) {
  struct Case {
    const char* failAt;
    bool granted;
    bool accepted;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"", true, true, {"open", "lookup", "adjust", "close", "exit"}},
      {"open", true, false, {"open"}},
      {"lookup", true, false, {"open", "lookup", "close"}},
      {"adjust", true, false, {"open", "lookup", "adjust", "close"}},
      // The call succeeded but the user has no such privilege: not a success.
      {"", false, false, {"open", "lookup", "adjust", "close"}},
      {"exit", true, false, {"open", "lookup", "adjust", "close", "exit"}},
  };
  for (const Case& c : cases) {
    RecordingCalls calls;
    calls.failAt = c.failAt;
    calls.granted = c.granted;
    const PowerRequestResult result = ShutdownWindows(calls, PowerAction::PowerOff);
    EXPECT_EQ(result.accepted, c.accepted) << c.failAt << " " << c.granted;
    // The message is empty exactly when the request was accepted.
    EXPECT_EQ(result.message.empty(), c.accepted) << result.message;
    EXPECT_EQ(calls.calls, c.calls) << c.failAt << " " << c.granted;
  }
}

// Ending the session opens no token and only asks for the exit.
TEST(ShutdownWindows, EndingTheSessionNeedsNoPrivilege) {
  RecordingCalls calls;
  EXPECT_TRUE(ShutdownWindows(calls, PowerAction::EndSession).accepted);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"exit"}));
}

}  // namespace
}  // namespace vornel::common
