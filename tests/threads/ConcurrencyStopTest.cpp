// E_fun_MOXA_Stop is the one export another thread may call while a worker runs: the worker, polling
// the two flags, must see the request. Built with ThreadSanitizer this also proves the flags race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/interface/EngineState.h"
#include "engine/interface/Vornel.h"
#include "tests/support/EngineFixture.h"

namespace vornel {
namespace {

using test::EngineFixture;

class ConcurrencyStop : public EngineFixture {};

// Polls the flags as the pass loops do until both are set; gives up after a generous while so a
// lost request fails the test instead of hanging it.
struct PollingWorker {
  std::atomic<bool> polling{false};
  bool sawStop = false;
  bool sawLoopStop = false;
  std::uint64_t polls = 0;

  void Run() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
      const EngineState& e = Engine();
      sawStop = e.StopRequested();
      sawLoopStop = e.LoopStopRequested();
      ++polls;
      polling.store(true);
      if (sawStop && sawLoopStop) return;
    }
  }
};

TEST_F(ConcurrencyStop, WorkerSeesAStopRequestedFromAnotherThread) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    E_fun_MOXA_Init();  // each run starts without a stop, on the driving thread
    PollingWorker worker;
    std::thread thread([&worker] { worker.Run(); });
    while (!worker.polling.load()) std::this_thread::yield();
    EXPECT_EQ(E_fun_MOXA_Stop(), 0);
    thread.join();
    EXPECT_TRUE(worker.sawStop);
    EXPECT_TRUE(worker.sawLoopStop);
    EXPECT_GT(worker.polls, 0u);
  }
}

TEST_F(ConcurrencyStop, RepeatedStopsFromSeveralThreadsAreHarmless) {
  E_fun_MOXA_Init();
  PollingWorker worker;
  std::thread thread([&worker] { worker.Run(); });
  std::thread a([] {
    for (int i = 0; i < 1000; ++i) E_fun_MOXA_Stop();
  });
  std::thread b([] {
    for (int i = 0; i < 1000; ++i) E_fun_MOXA_Stop();
  });
  a.join();
  b.join();
  thread.join();
  EXPECT_TRUE(worker.sawStop);
  EXPECT_TRUE(worker.sawLoopStop);
  EXPECT_TRUE(engine().StopRequested());
}

}  // namespace
}  // namespace vornel
