// The power request as logind receives it: a private bus stands in for the system bus, with a
// stand-in logind that records each call. Nothing here can reach the machine's own logind: every
// test stops unless DBUS_SYSTEM_BUS_ADDRESS names the private bus.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/PowerRequest.h"
#include "tests/support/PrivateSystemBus.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder and a private bus started in it; the bus is optional so SetUp can
// build it with the folder path and TearDown can stop it first.
class PowerRequestOnPrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::path(VORNEL_TEST_TMP_ROOT) / "common" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    bus_.emplace(folder_.string());
    // std::abort ends the whole test program, not just this test, so no later test can send a
    // request either.
    if (!bus_->IsTheSystemBus()) std::abort();  // never let a request reach a real bus
  }
  void TearDown() override {
    // The bus is stopped before the folder it was started in is removed.
    bus_.reset();
    fs::remove_all(folder_);
  }

  fs::path folder_;
  std::optional<vornel::testing::PrivateSystemBus> bus_;
};

// One action and the line the private bus records when its logind receives it: object path, member
// and, for the manager calls, one argument sent as false.
struct PowerCall {
  PowerAction action;
  const char* recorded;
};

TEST_F(PowerRequestOnPrivateBus, EachActionSendsItsLogindCall) {
  ASSERT_TRUE(bus_->StartLogind());
  const PowerCall calls[] = {
      {PowerAction::PowerOff, "/org/freedesktop/login1 org.freedesktop.login1.Manager.PowerOff false\n"},
      {PowerAction::Halt, "/org/freedesktop/login1 org.freedesktop.login1.Manager.Halt false\n"},
      {PowerAction::Reboot, "/org/freedesktop/login1 org.freedesktop.login1.Manager.Reboot false\n"},
      {PowerAction::EndSession, "/org/freedesktop/login1/session/auto org.freedesktop.login1.Session.Terminate\n"},
  };
  // RecordedCalls returns everything recorded so far, so the expected text grows with each action
  // and every check also proves no extra call was sent.
  std::string expected;
  for (const PowerCall& call : calls) {
    const PowerRequestResult result = RequestPowerAction(call.action);
    EXPECT_TRUE(result.accepted) << result.message;
    EXPECT_EQ(result.message, "");
    expected += call.recorded;
    EXPECT_EQ(bus_->RecordedCalls(), expected);
  }
}

TEST_F(PowerRequestOnPrivateBus, ARefusalIsReportedWithLogindsReason) {
  // With refuse set, logind still records the call once but answers with an access-denied error,
  // whose name reaches the message and whose kind is Refused.
  ASSERT_TRUE(bus_->StartLogind(/*refuse=*/true));
  const PowerRequestResult result = RequestPowerAction(PowerAction::PowerOff);
  EXPECT_FALSE(result.accepted);
  EXPECT_NE(result.message.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << result.message;
  EXPECT_EQ(result.refusal, PowerRefusal::Refused);
  EXPECT_EQ(bus_->RecordedCalls(), "/org/freedesktop/login1 org.freedesktop.login1.Manager.PowerOff false\n");
}

TEST_F(PowerRequestOnPrivateBus, NoLogindOnTheBusIsAFailure) {
  // No logind was started, so the request fails with a message naming the login1 service and is
  // classed as unreachable, not refused.
  const PowerRequestResult result = RequestPowerAction(PowerAction::PowerOff);
  EXPECT_FALSE(result.accepted);
  EXPECT_NE(result.message.find("org.freedesktop.login1"), std::string::npos) << result.message;
  EXPECT_EQ(result.refusal, PowerRefusal::ServiceUnreachable);
}

TEST(PowerRequest, AnUnreachableBusIsAFailure) {
  const fs::path folder = fs::path(VORNEL_TEST_TMP_ROOT) / "common" / "UnreachableBus";
  fs::create_directories(folder);
  const std::string address = "unix:path=" + (folder / "no-bus-here").string();
  // Points the system bus at a socket path nothing listens on, outside any private bus, and the
  // variable is cleared right after the call so no later test inherits it.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  const PowerRequestResult result = RequestPowerAction(PowerAction::PowerOff);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(result.accepted);
  EXPECT_FALSE(result.message.empty());
  EXPECT_EQ(result.refusal, PowerRefusal::ServiceUnreachable);
}

}  // namespace
}  // namespace vornel::common
