/*
 * Checks message delivery through what the test procs record: the order in which a chain's classes
 * are told things, how results and notifications travel, who gets a broadcast and when ids are
 * reused. A test typically declares bases in g_frBase, creates frames, clears g_frLog, makes a
 * call and compares FrTrace, where "C100" means the proc with letter C got message 100. A
 * g_frScript hook lets a test act from inside a delivery, and returning true ends that delivery
 * with *result.
 */
#include "engine/frame/frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frfixture.h"

namespace {

using FrameMsg = FrameFixture;

// C is built on B (entry flags 0x3), B on A (entry flags 0x10).
void ChainCBA() {
  // The flags belong to the base named beside them: B's entry gets 0x3 and A's gets 0x10. The
  // finished chain is A at 0, B at 1, C at 2.
  g_frBase['C'] = {FrProcB, 0x3};
  g_frBase['B'] = {FrProcA, 0x10};
}

// Create (9) and destroy (11) go to each class directly, base first and top first in turn.
// Messages 47 and 10 are sent once to C and reach B and A through FrameDefProc, hence their C, B,
// A order in both traces.
TEST_F(FrameMsg, CreationAndDestructionDeliverInChainOrder) {
  ChainCBA();
  int marker = 0;
  uint32_t f = FrameCreate(0, 0, 7, FrProcC, &marker, nullptr);
  ASSERT_TRUE(FrameIsValid(f));
  // A new proc gets class init before its class query; the base's create
  // comes first, the derived class is told it was created last.
  EXPECT_EQ(FrTrace(), "C5 C4 B5 B4 A5 A4 A9 B9 C9 C47 B47 A47 C10 B10 A10");
  std::vector<FrDelivery> creates;
  for (const FrDelivery &d : g_frLog)
    if (d.msgId == FRAME_MSG_CREATE)
      creates.push_back(d);
  ASSERT_EQ(creates.size(), 3u);
  // Header flags are the entry's as declared by the derived class, without
  // the dispatchable bit; reserved is 0; only C gets the caller's parameter.
  EXPECT_EQ(creates[0].flags, 0x10u);
  EXPECT_EQ(creates[1].flags, 0x3u);
  EXPECT_EQ(creates[2].flags, 0u);
  for (const FrDelivery &d : creates) {
    EXPECT_EQ(d.reserved, 0u);
    EXPECT_EQ(d.frameId, f);
  }
  EXPECT_EQ(creates[2].param, (uintptr_t)&marker);
  EXPECT_EQ(creates[1].param, (uintptr_t)&marker);  // the preset base parameter

  g_frLog.clear();
  FrameDestroy(f);
  EXPECT_EQ(FrTrace(), "C47 B47 A47 C11 B11 A11");
  for (const FrDelivery &d : g_frLog) {
    if (d.msgId == FRAME_MSG_DESTROY) {
      EXPECT_EQ(d.reserved, 0u);
    }
  }
}

TEST_F(FrameMsg, DefProcWalksDownThenStops) {
  ChainCBA();
  uint32_t f = FrameCreate(0, 0, 0, FrProcC, nullptr, nullptr);
  g_frLog.clear();
  EXPECT_EQ(FrameSendMessage(f, 100, nullptr, nullptr), 0);
  EXPECT_EQ(FrTrace(), "C100 B100 A100");
  std::vector<uint32_t> indexes;
  for (const FrDelivery &d : g_frLog)
    indexes.push_back(d.reserved);
  // The header's reserved field is the class's place in the chain, which counts down as
  // FrameDefProc walks.
  EXPECT_EQ(indexes, (std::vector<uint32_t>{2, 1, 0}));

  // DefProc from 9 or 11, or for a stale frame, calls nothing.
  FrameMsgHdr hdr = {f, FRAME_MSG_CREATE, nullptr, 0, 0, 2};
  g_frLog.clear();
  // The header claims index 2, with B and A below it, so the empty trace shows that the message id
  // stops the walk and not a lack of classes.
  EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0);
  hdr.msgId = FRAME_MSG_DESTROY;
  EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0);
  hdr.frameId = 0;
  hdr.msgId = 100;
  EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0);
  EXPECT_EQ(FrTrace(), "");

  // The result of the receiving class reaches the sender.
  g_frScript = [](char cls, const FrameMsgHdr *h, void *, void *, int32_t *result) {
    if (cls == 'A' && h->msgId == 101) {
      *result = -42;
      return true;
    }
    return false;
  };
  // A's result comes back through the FrameDefProc calls of B and C.
  EXPECT_EQ(FrameSendMessage(f, 101, nullptr, nullptr), -42);
}

TEST_F(FrameMsg, WhileAClassIsDestroyedTheClassesAboveAreNotDispatchable) {
  ChainCBA();
  uint32_t f = FrameCreate(0, 0, 0, FrProcC, nullptr, nullptr);
  g_frScript = [f](char cls, const FrameMsgHdr *h, void *, void *, int32_t *) {
    if (cls == 'B' && h->msgId == FRAME_MSG_DESTROY)
      FrameSendMessage(f, 100, nullptr, nullptr);
    return false;
  };
  g_frLog.clear();
  FrameDestroy(f);
  // When B gets 11, C has already lost its dispatchable bit while B still has its own. The message
  // sent from there therefore starts at B, goes down to A, and never shows up as C100. A's own 11
  // follows once B's handler returns.
  EXPECT_EQ(FrTrace(), "C47 B47 A47 C11 B11 B100 A100 A11");
}

TEST_F(FrameMsg, NotificationsReachChildThenParent) {
  uint32_t parent = FrameCreate(0, 0, 1, FrProcP, nullptr, nullptr);
  uint32_t child = FrameCreate(parent, 0, 2, FrProcC, nullptr, nullptr);
  g_frLog.clear();

  EXPECT_EQ(FrameNotifyParent(child, 9, (void *)5, nullptr), 0);
  // The child hears 47 first and leaves the handled word at 0, so the parent hears 46.
  EXPECT_EQ(FrTrace(), "C47 P46");
  EXPECT_EQ(g_frLog[1].frameId, parent);

  // A handled word set in 47 keeps the parent from 46.
  g_frScript = [](char cls, const FrameMsgHdr *h, void *, void *extra, int32_t *) {
    if (cls == 'C' && h->msgId == FRAME_MSG_NOTIFY) {
      *(uint32_t *)extra = 1;
      // Returning true also keeps the test proc from going on, but it is the handled word, not the
      // result, that stops the parent's message.
      return true;
    }
    return false;
  };
  g_frLog.clear();
  FrameNotifyParent(child, 9, nullptr, nullptr);
  EXPECT_EQ(FrTrace(), "C47");

  // A child destroyed in its own 47 sends no 46.
  g_frScript = [](char cls, const FrameMsgHdr *h, void *, void *, int32_t *) {
    if (cls == 'C' && h->msgId == FRAME_MSG_NOTIFY) {
      FrameDestroy(h->frameId);
      return true;
    }
    return false;
  };
  g_frLog.clear();
  FrameNotifyParent(child, 9, nullptr, nullptr);
  EXPECT_FALSE(FrameIsValid(child));
  // The trace is narrowed to 46 because the destruction logs messages of its own.
  EXPECT_EQ(FrTrace(0, {FRAME_MSG_CHILD_NOTIFY}), "");

  // The record carries child id and code, and the parent's result returns.
  g_frScript = nullptr;
  // Created with no script in place: the one above would destroy the child at the 47 sent during
  // its creation, and the one below would check that notification against the wrong values.
  uint32_t child2 = FrameCreate(parent, 0, -3, FrProcC, nullptr, nullptr);
  g_frScript = [child2](char cls, const FrameMsgHdr *h, void *param, void *extra, int32_t *result) {
    if (cls == 'P' && h->msgId == FRAME_MSG_CHILD_NOTIFY) {
      auto *rec = (FrameNotifyRec *)param;
      EXPECT_EQ(rec->childId, child2);
      EXPECT_EQ(rec->childCode, -3);
      EXPECT_EQ(rec->notifyId, 77u);
      EXPECT_EQ(rec->a, (void *)1);
      EXPECT_EQ(rec->b, (void *)2);
      EXPECT_EQ(extra, nullptr);
      *result = 12;
      return true;
    }
    return false;
  };
  EXPECT_EQ(FrameNotifyParent(child2, 77, (void *)1, (void *)2), 12);
}

TEST_F(FrameMsg, RootGetsNoNotifications) {
  Frame *root = FrameGetRecord(Root());
  // Gives the root a proc that could hear something; without one the trace would be empty whatever
  // Notify did.
  FrameAddClass(Root(), FrProcP, 0);
  g_frLog.clear();
  root->msg.Notify(FRAME_NOTIFY_EX, nullptr, nullptr);
  EXPECT_EQ(FrTrace(), "");
  // Only the last entry can be removed, so index 0 is right as long as the root had no other
  // class.
  FrameRemoveClass(Root(), 0);
}

TEST_F(FrameMsg, BroadcastServesSubscribersInOrderAndSurvivesChanges) {
  uint32_t f[4];
  for (int i = 0; i < 4; ++i)
    f[i] = FrameCreate(0, 0, i, FrProcP, nullptr, nullptr);
  // Registered out of creation order, so the result tells subscription order apart from id order.
  for (int i : {2, 0, 1, 3})
    FrameRegisterMessage(f[i], 200);
  FrameRegisterMessage(f[0], 200);  // a second time: still one subscription
  FrameUnregisterMessage(f[1], 999);  // never registered: nothing
  g_frLog.clear();
  FrameBroadcastMessage(200, nullptr, nullptr);
  std::vector<uint32_t> order;
  for (const FrDelivery &d : g_frLog)
    order.push_back(d.frameId);
  EXPECT_EQ(order, (std::vector<uint32_t>{f[2], f[0], f[1], f[3]}));

  // f[0] destroys f[1] and subscribes a new frame; f[1] misses the rest,
  // the newcomer waits for the next broadcast.
  uint32_t late = FrameCreate(0, 0, 9, FrProcP, nullptr, nullptr);
  // When f[0] runs, f[2] and f[0] are back in the list while f[1] and f[3] still wait. Destroying
  // f[1] takes it out of the waiting ones, and late lands behind f[0]. Then f[3] is served and
  // goes behind late, which gives f[2], f[0], late, f[3] for the next round.
  g_frScript = [&](char, const FrameMsgHdr *h, void *, void *, int32_t *) {
    if (h->msgId == 200 && h->frameId == f[0]) {
      FrameDestroy(f[1]);
      FrameRegisterMessage(late, 200);
    }
    return false;
  };
  g_frLog.clear();
  FrameBroadcastMessage(200, nullptr, nullptr);
  order.clear();
  // Destroying f[1] inside the broadcast logs other messages, so only the 200s are compared.
  for (const FrDelivery &d : g_frLog)
    if (d.msgId == 200)
      order.push_back(d.frameId);
  EXPECT_EQ(order, (std::vector<uint32_t>{f[2], f[0], f[3]}));

  g_frScript = nullptr;
  g_frLog.clear();
  FrameBroadcastMessage(200, nullptr, nullptr);
  order.clear();
  for (const FrDelivery &d : g_frLog)
    order.push_back(d.frameId);
  // Served nodes go back behind the newcomer.
  EXPECT_EQ(order, (std::vector<uint32_t>{f[2], f[0], late, f[3]}));

  // An unsubscribed frame hears nothing more; an unknown id reaches nobody.
  FrameUnregisterMessage(f[0], 200);
  g_frLog.clear();
  FrameBroadcastMessage(200, nullptr, nullptr);
  FrameBroadcastMessage(201, nullptr, nullptr);
  // The three left are f[2], late and f[3], each with one 200; message 201 adds nothing.
  EXPECT_EQ(g_frLog.size(), 3u);
}

TEST_F(FrameMsg, SetClassReplacesAndCreatesWithZeroParameter) {
  uint32_t f = FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  uint32_t slot = FrameGetRecord(f)->msg.AddClassSlot();
  g_frLog.clear();
  // A reserved slot without a proc is passed over by sends and DefProc.
  FrameSendMessage(f, 100, nullptr, nullptr);
  EXPECT_EQ(FrTrace(), "A100");

  FrameSetClass(f, slot, FrProcB, 0x4);
  EXPECT_EQ(FrTrace(), "A100 B5 B9");
  EXPECT_EQ(g_frLog.back().param, 0u);
  // SetClass sets the dispatchable bit before it sends create, so 0x4 arrives with the top bit on.
  // Creation through FrameCreate shows the flags without it.
  EXPECT_EQ(g_frLog.back().flags, 0x80000004u);
  EXPECT_TRUE(FrameHasClass(f, FrProcB));

  g_frLog.clear();
  FrameSetClass(f, slot, FrProcC, 0);
  // The old class hears its destroy before the new one is registered and created.
  EXPECT_EQ(FrTrace(), "B11 C5 C9");

  uint32_t top = FrameAddClass(f, FrProcC, 0x1);
  // Both entries with this proc change: the slot goes from no flags to 0x100, and the top one
  // loses 0x1 and gains 0x100. The dispatchable bit survives in both.
  FrameSetClassFlags(f, FrProcC, 0x100, 0x1);
  const TArray<FrameClass> &classes = FrameGetRecord(f)->msg.m_classes;
  EXPECT_EQ(classes[slot].flags, 0x80000100u);
  EXPECT_EQ(classes[top].flags, 0x80000100u);
  FrameRemoveClass(f, top);
  // classes refers to the live array, so it shows the removal. Its count equals top because the
  // removed entry was the last.
  EXPECT_EQ(classes.Count(), top);
  EXPECT_FALSE(FrameHasClass(f, FrProcB));
}

TEST_F(FrameMsg, ClassInitOncePerProcShutdownAfterTheLastFrame) {
  uint32_t a = FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  uint32_t b = FrameCreate(0, 0, 1, FrProcA, nullptr, nullptr);
  uint32_t c = FrameCreate(0, 0, 2, FrProcB, nullptr, nullptr);
  // A has two frames but is initialised once, on first use.
  EXPECT_EQ(FrTrace(0, {FRAME_MSG_CLASS_INIT}), "A5 B5");
  FrameDestroy(a);
  FrameDestroy(b);
  FrameDestroy(c);
  // The root still lives: no shutdown yet.
  EXPECT_EQ(FrTrace(0, {FRAME_MSG_CLASS_SHUTDOWN}), "");
  g_frLog.clear();
  // The root is the last live frame, so its release brings the count to zero and sends shutdown.
  FrameDestroy(Root());
  IdMgrFlushReleased();
  // Shutdown goes from the highest proc address down. Where the two functions end up in memory
  // isn't fixed, so the expected order is worked out at run time.
  std::string expect = (uintptr_t)FrProcA > (uintptr_t)FrProcB ? "A6 B6" : "B6 A6";
  EXPECT_EQ(FrTrace(), expect);
  EXPECT_EQ(FrameProcCount(), 0u);

  // A later frame brings class init again.
  m_root = FrameCreateRoot()->msg.m_frameId;
  g_frLog.clear();
  FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  // The shutdown emptied the proc table, so A counts as new again.
  EXPECT_EQ(FrTrace(0, {FRAME_MSG_CLASS_INIT}), "A5");
}

TEST_F(FrameMsg, DestroyedIdIsFreedOnlyByTheNextFlush) {
  uint32_t a = FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  FrameDestroy(a);
  EXPECT_FALSE(CMsg::Validate(a));
  // Destroying an id that is already gone returns 0 and does not assert.
  EXPECT_EQ(FrameDestroy(a), 0u);
  uint32_t b = FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  // The id is still waiting for the flush, so b has to get a different one.
  EXPECT_NE(b, a);
  IdMgrFlushReleased();
  uint32_t c = FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  // The flush put a's id on the free list, which is used before the table grows.
  EXPECT_EQ(c, a);
  // Id 0 is within the table but its slot holds null; 100000 is past the end.
  EXPECT_FALSE(CMsg::Validate(0));
  EXPECT_FALSE(CMsg::Validate(100000));
}

using FrameMsgDeath = FrameFixture;

TEST_F(FrameMsgDeath, MisuseAsserts) {
  // With this style GoogleTest starts the test binary afresh for each death check instead of only
  // forking. The statement runs in the child process, so an assertion that fires there leaves this
  // process and its frames as they were.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t f = FrameCreate(0, 0, 0, FrProcA, nullptr, nullptr);
  EXPECT_DEATH(FrameSendMessage(f, 12, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
  EXPECT_DEATH(FrameGetRecord(f)->msg.Send(FRAME_MSG_CREATE, nullptr, nullptr),
               "msgId != FRAME_MSG_CREATE");
  EXPECT_DEATH(FrameBroadcastMessage(60, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
  EXPECT_DEATH(FrameNotifyParent(f, 3, nullptr, nullptr), "notifyId >= FRAME_NOTIFY_EX");
  EXPECT_DEATH(FrameNotifyParent(0, 6, nullptr, nullptr), "childId");
  EXPECT_DEATH(FrameSendMessage(0, 100, nullptr, nullptr), "frameId");
  // The expected text is a regular expression matched against the child's error output, so the
  // parentheses in the asserted expressions are escaped.
  EXPECT_DEATH(FrameSendMessage(f + 50, 100, nullptr, nullptr), "Validate\\(id\\)");
  EXPECT_DEATH(FrameSetClassFlags(f, FrProcA, CLASS_FLAG_DISPATCHABLE, 0),
               "!\\(set & CLASS_FLAG_DISPATCHABLE\\)");
  EXPECT_DEATH(FrameSetClassFlags(f, nullptr, 0, 0), "subclassFrameProc");
  // The frame has one class, so index 5 is past the end of its chain here and isn't the top entry
  // in the next check.
  EXPECT_DEATH(FrameSetClass(f, 5, FrProcB, 0), "index < m_classes.Count\\(\\)");
  EXPECT_DEATH(FrameRemoveClass(f, 5), "index == m_classes.Count\\(\\) - 1");
  // A class that names itself as its base.
  g_frBase['B'] = {FrProcB, 0};
  EXPECT_DEATH(FrameCreate(0, 0, 1, FrProcB, nullptr, nullptr), "baseProc != proc");
  g_frBase['B'] = {FrProcA, CLASS_FLAG_DISPATCHABLE};
  EXPECT_DEATH(FrameCreate(0, 0, 1, FrProcB, nullptr, nullptr),
               "!\\(baseFlags & CLASS_FLAG_DISPATCHABLE\\)");
  g_frBase.clear();
}

}  // namespace
