/*
 * Checks the order of calls, the stop word, changes made to a list during its dispatch, nesting
 * and the bound on ids. The handlers push numbers into g_calls, so a dispatch turns into a vector
 * that can be compared. The fixture points g_dispatcher at its own dispatcher, because handlers
 * are plain functions and need a way to reach the list they are called from. Run clears the log
 * before it dispatches.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/event/evt_internal.h"

namespace {

std::vector<int> g_calls;
EvtDispatcher *g_dispatcher;
uint32_t g_lastMode;
const void *g_lastPayload;

// Each N gives a function with its own address, which is what EvtDispatcherRemove compares to tell
// handlers apart.
template <int N>
void Note(const EventRecord *event, const void *payload) {
  g_calls.push_back(N);
  g_lastMode = event->mode;
  g_lastPayload = payload;
}

void Stopper(const EventRecord *event, const void *) {
  g_calls.push_back(99);
  *event->stop = 1;
}

// Adds Note<7> below itself (key -5) and Note<8> above itself (key 50).
void Adder(const EventRecord *event, const void *) {
  g_calls.push_back(90);
  EvtDispatcherAdd(g_dispatcher, event->id, Note<7>, -5);
  EvtDispatcherAdd(g_dispatcher, event->id, Note<8>, 50);
}

// Removes itself and the handler after it.
void Remover(const EventRecord *event, const void *) {
  g_calls.push_back(91);
  EvtDispatcherRemove(g_dispatcher, event->id, Remover);
  EvtDispatcherRemove(g_dispatcher, event->id, Note<2>);
}

// Dispatches its own id again once.
void Nester(const EventRecord *event, const void *payload) {
  g_calls.push_back(92);
  // Limits the recursion to one level: the inner call logs 92 and returns, and the outer call
  // clears the flag so that a later dispatch can nest again.
  static bool inner;
  if (inner)
    return;
  inner = true;
  EvtDispatch(g_dispatcher, 0, event->id, event->bytes, payload, nullptr);
  inner = false;
}

class Dispatch : public testing::Test {
protected:
  void SetUp() override {
    EvtDispatcherInit(&m_dispatcher);
    g_dispatcher = &m_dispatcher;
    g_calls.clear();
  }
  void TearDown() override { EvtDispatcherClear(&m_dispatcher); }

  std::vector<int> Run(uint32_t id) {
    g_calls.clear();
    EvtDispatch(&m_dispatcher, EVENT_MODE_LIVE, id, 0, nullptr, nullptr);
    return g_calls;
  }

  EvtDispatcher m_dispatcher;
};

TEST_F(Dispatch, DescendingKeysThenRegistrationOrder) {
  struct Reg {
    EventProc proc;
    int32_t key;
  };
  // Keys -3, 7, 0, 7, -3 sort to 7, 7, 0, -3, -3 with ties in order of registration, hence 2, 4,
  // 3, 1, 5. The case with INT32_MIN and INT32_MAX would fail if keys were compared by
  // subtraction.
  struct Case {
    std::vector<Reg> regs;
    std::vector<int> expected;
  } cases[] = {
      {{{Note<0>, 0}, {Note<1>, 1}}, {1, 0}},
      {{{Note<1>, 1}, {Note<0>, 0}}, {1, 0}},
      {{{Note<1>, 0}, {Note<2>, 0}, {Note<3>, 0}}, {1, 2, 3}},
      {{{Note<1>, -3}, {Note<2>, 7}, {Note<3>, 0}, {Note<4>, 7}, {Note<5>, -3}}, {2, 4, 3, 1, 5}},
      {{{Note<1>, INT32_MIN}, {Note<2>, INT32_MAX}}, {2, 1}},
  };
  for (const Case &c : cases) {
    // The cases share one dispatcher, so the handlers of the previous case have to go first.
    EvtDispatcherClear(&m_dispatcher);
    for (const Reg &r : c.regs)
      EvtDispatcherAdd(&m_dispatcher, 35, r.proc, r.key);
    EXPECT_EQ(Run(35), c.expected);
    EXPECT_TRUE(Run(34).empty()) << "lists are per id";
  }
}

TEST_F(Dispatch, RecordAndPayloadReachTheHandler) {
  EvtDispatcherAdd(&m_dispatcher, 3, Note<1>, 0);
  int payload = 5;
  EvtDispatch(&m_dispatcher, EVENT_MODE_CHILD | EVENT_MODE_LIVE, 3, 4, &payload, nullptr);
  EXPECT_EQ(g_lastMode, EVENT_MODE_CHILD | EVENT_MODE_LIVE);
  EXPECT_EQ(g_lastPayload, &payload);
}

TEST_F(Dispatch, StopWordEndsTheDispatch) {
  EvtDispatcherAdd(&m_dispatcher, 1, Note<1>, 2);
  EvtDispatcherAdd(&m_dispatcher, 1, Stopper, 1);
  EvtDispatcherAdd(&m_dispatcher, 1, Note<2>, 0);
  // Note<2> has the lowest key and sits behind Stopper, so it is not reached.
  EXPECT_EQ(Run(1), (std::vector<int>{1, 99}));
  // The next dispatch starts afresh.
  EXPECT_EQ(Run(1), (std::vector<int>{1, 99}));
}

TEST_F(Dispatch, HandlersAddedDuringDispatchRunOnlyBelowThePosition) {
  EvtDispatcherAdd(&m_dispatcher, 2, Note<1>, 10);
  EvtDispatcherAdd(&m_dispatcher, 2, Adder, 0);
  EvtDispatcherAdd(&m_dispatcher, 2, Note<2>, -10);
  // Same key as Adder: added after the marker, so called in this dispatch.
  EXPECT_EQ(Run(2), (std::vector<int>{1, 90, 7, 2}));
  EvtDispatcherRemove(&m_dispatcher, 2, Adder);
  // Note<8> went in at the head with key 50, a place the marker had already left, so it is first
  // called in this run.
  EXPECT_EQ(Run(2), (std::vector<int>{8, 1, 7, 2}));
}

TEST_F(Dispatch, RemovingDuringDispatchKeepsTheWalk) {
  EvtDispatcherAdd(&m_dispatcher, 4, Note<1>, 0);
  EvtDispatcherAdd(&m_dispatcher, 4, Remover, 0);
  EvtDispatcherAdd(&m_dispatcher, 4, Note<2>, 0);
  EvtDispatcherAdd(&m_dispatcher, 4, Note<3>, 0);
  // Note<2> is unlinked before the marker reaches it, so the walk goes on from the marker straight
  // to Note<3>.
  EXPECT_EQ(Run(4), (std::vector<int>{1, 91, 3}));
  EXPECT_EQ(Run(4), (std::vector<int>{1, 3}));
}

TEST_F(Dispatch, UnregisterTakesTheFirstMatchWhateverItsKey) {
  EvtDispatcherAdd(&m_dispatcher, 5, Note<1>, 0);
  EvtDispatcherAdd(&m_dispatcher, 5, Note<2>, 3);
  EvtDispatcherAdd(&m_dispatcher, 5, Note<1>, 5);
  // The list runs by keys 5, 3, 0, so the match found first is the Note<1> registered last. The
  // one with key 0 stays and runs after Note<2>.
  EvtDispatcherRemove(&m_dispatcher, 5, Note<1>);
  EXPECT_EQ(Run(5), (std::vector<int>{2, 1}));
  EvtDispatcherRemove(&m_dispatcher, 5, Note<4>);  // not registered: nothing happens
  EXPECT_EQ(Run(5), (std::vector<int>{2, 1}));
}

TEST_F(Dispatch, NestedDispatchOfTheSameIdStopsAtTheOuterPosition) {
  EvtDispatcherAdd(&m_dispatcher, 6, Note<1>, 2);
  EvtDispatcherAdd(&m_dispatcher, 6, Nester, 1);
  EvtDispatcherAdd(&m_dispatcher, 6, Note<2>, 0);
  // Inner: 1 and the nester again, then the outer marker; outer goes on to 2.
  EXPECT_EQ(Run(6), (std::vector<int>{1, 92, 1, 92, 2}));
}

TEST_F(Dispatch, IdBeyondTheTableIsFatal) {
  // The pattern matches the text of the assertion, where m_handler is the local reference in
  // EvtDispatch; renaming that reference breaks this test.
  EXPECT_EXIT(EvtDispatch(&m_dispatcher, 0, EVENTS, 0, nullptr, nullptr),
              testing::ExitedWithCode(1), "id < arrsize\\(m_handler\\)");
}

}  // namespace
