// The event system on the real executive: its workers run the scheduler and
// the first thread's run loop ends with the last context.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/os/exe/exetime.h"
#include "engine/event/evt_internal.h"

namespace {

std::vector<std::thread::id> g_threads;
std::vector<uint64_t> g_stamps;

void Update(const EventRecord *, const void *) {
  g_threads.push_back(std::this_thread::get_id());
  g_stamps.push_back(EventContextGetActive()->frameStamp);
  if (g_stamps.size() == 5)
    EventContextQuit();
}

void Create(const EventRecord *, const void *) {
  EventSetFrameRateCap(500);  // 2 ms frames
  EventHandlerRegister(EVENT_UPDATE, Update, 0);
}

int RunGame() {
  EventContextCreate(Create, 0, nullptr, nullptr);
  IoRun();
  if (g_stamps.size() != 5)
    return 2;
  for (std::thread::id id : g_threads) {
    if (id != g_threads[0] || id == std::this_thread::get_id())
      return 3;
  }
  uint64_t hz;
  ExeTimeGetSource()->perfFrequency(&hz);
  for (size_t i = 1; i < g_stamps.size(); ++i) {
    if (ExeTimeScaleCounts(g_stamps[i] - g_stamps[i - 1], 1000000, hz) < 2000)
      return 4;
  }
  return 0;
}

TEST(EventExeDeathTest, AWorkerRunsTheGameUntilItQuits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // exit() runs the executive's shutdown, which finds no idle procedure left.
  EXPECT_EXIT(exit(RunGame()), testing::ExitedWithCode(0), "");
}

uint32_t g_updates, g_quits;

void RequestQuit(const EventRecord *, const void *) {
  if (++g_updates == 3)
    ExeRequestQuit();  // as the executive does on a full disk
}

void CountQuit(const EventRecord *, const void *) {
  ++g_quits;
}

void CreateRequester(const EventRecord *, const void *) {
  EventHandlerRegister(EVENT_UPDATE, RequestQuit, 0);
  EventHandlerRegister(EVENT_QUIT, CountQuit, 0);
}

TEST(EventExeDeathTest, TheExecutivesQuitRequestEndsTheGameInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EventContextCreate(CreateRequester, 0, nullptr, nullptr);
        IoRun();
        exit(g_updates == 3 && g_quits == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
