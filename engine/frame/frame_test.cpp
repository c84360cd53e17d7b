/*
 * Checks the frame tree from outside: sibling order, lookups, walks that survive changes, state
 * bits, the popup stack, destruction, closing and asserts. A test builds a small tree with
 * FrameCreate, performs one operation, then compares ids gathered by Children or Popups, or the
 * messages that the FrProc classes left in g_frLog. That log is shared and keeps growing, so tests
 * clear it just before the step whose messages they check. g_frScript is a hook run on deliveries;
 * a test sets it to observe a message, answer it, or act on the tree from inside a notification.
 */
#include "engine/frame/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frfixture.h"

namespace {

using FrameTree = FrameFixture;

// Walks the relation list by hand, so the result is the order that the list itself holds. Parent 0
// stands for the root frame. The flag picks which of the two orders is followed: depth (draw
// order) or creation order.
std::vector<uint32_t> Children(uint32_t parent, bool depth) {
  std::vector<uint32_t> out;
  Frame *record = parent ? FrameGetRecord(parent) : FrameGetRoot();
  uint32_t first = depth ? FRAME_RELATION_FIRST_DEPTH : FRAME_RELATION_FIRST_CHILD;
  uint32_t next = depth ? FRAME_RELATION_NEXT_DEPTH : FRAME_RELATION_NEXT_CHILD;
  for (Frame *f = record->relation.GetRelative(first, nullptr); f;
       f = record->relation.GetRelative(next, &f->relation))
    out.push_back(f->msg.m_frameId);
  return out;
}

// Ids come out bottom first, so the last element is the popup on top of the stack.
std::vector<uint32_t> Popups() {
  TArray<Frame *> array;
  FrameCollectPopups(&array);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < array.Count(); ++i)
    out.push_back(array[i]->msg.m_frameId);
  return out;
}

// "id:param" of every FRAME_MSG_ACTIVATE in the log.
std::vector<std::pair<uint32_t, uintptr_t>> Activations() {
  std::vector<std::pair<uint32_t, uintptr_t>> out;
  for (const FrDelivery &d : g_frLog)
    if (d.msgId == FRAME_MSG_ACTIVATE)
      out.push_back({d.frameId, d.param});
  return out;
}

// Depth order runs from the lowest key to the highest. A frame that returns to a key shared by
// others goes behind them: b moves to -1 and leads, then back to 0 and ends up last, giving a, c,
// b.
TEST_F(FrameTree, SortKeysKeepCreationOrderAmongEquals) {
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t a = FrameCreate(p, 0, 1, FrProcP, nullptr, nullptr);
  uint32_t b = FrameCreate(p, 0, 2, FrProcP, nullptr, nullptr);
  uint32_t c = FrameCreate(p, 0, 3, FrProcP, nullptr, nullptr);
  EXPECT_EQ(Children(p, true), (std::vector<uint32_t>{a, b, c}));
  FrameSetZOrder(b, -1);
  EXPECT_EQ(Children(p, true), (std::vector<uint32_t>{b, a, c}));
  // Sampled after the first change, so the next two calls can be told apart: setting the same key
  // must leave the serial equal, a real change must alter it.
  uint32_t serial = FrameCacheOrderSerial();
  FrameSetZOrder(b, -1);  // unchanged: the draw order is left alone
  EXPECT_EQ(FrameCacheOrderSerial(), serial);
  FrameSetZOrder(b, 0);
  EXPECT_EQ(Children(p, true), (std::vector<uint32_t>{a, c, b}));
  EXPECT_NE(FrameCacheOrderSerial(), serial);
  // Depth changes leave the creation order alone.
  EXPECT_EQ(Children(p, false), (std::vector<uint32_t>{a, b, c}));
  // The last depth is the highest key.
  FrameSetZOrder(a, 5);
  // a now has key 5 while b and c still have 0, so a is the end of the depth list.
  EXPECT_EQ(FrameGetRecord(p)->relation.GetRelative(FRAME_RELATION_LAST_DEPTH, nullptr),
            FrameGetRecord(a));
}

// Two siblings share code 4 and have names that differ only in case, so both compete for one code
// and one name hash. The earlier one wins both lookups until it is destroyed.
TEST_F(FrameTree, LookupsByCodeAndName) {
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t first = FrameCreate(p, 0, 4, FrProcP, nullptr, u"Ok");
  uint32_t second = FrameCreate(p, 0, 4, FrProcP, nullptr, u"OK");
  uint32_t other = FrameCreate(0, 0, 4, FrProcP, nullptr, u"Ok");
  Frame *parent = FrameGetRecord(p);
  EXPECT_EQ(FrameGetChild(p, 4), first);
  // Parent 0 searches the children of the root, so this finds the frame made there and not the two
  // under p with the same code.
  EXPECT_EQ(FrameGetChild(0, 4), other);
  EXPECT_EQ(FrameGetChild(p, 5), 0u);
  EXPECT_EQ(FrameFindNamed(&parent->relation, StrHashI(u"ok")), FrameGetRecord(first));
  FrameDestroy(first);
  // The code table still holds the second; the name table never took it.
  EXPECT_EQ(FrameGetChild(p, 4), second);
  // Destroying the holder of a name does not hand the name on to a sibling whose name hashes
  // alike.
  EXPECT_EQ(FrameFindNamed(&parent->relation, StrHashI(u"ok")), nullptr);
  EXPECT_EQ(FrameGetCode(second), 4);
  EXPECT_EQ(FrameGetParent(second), p);
  EXPECT_EQ(FrameGetParent(p), Root());
  EXPECT_EQ(FrameGetParent(Root()), 0u);
  EXPECT_TRUE(FrameIsAncestor(p, second));
  EXPECT_TRUE(FrameIsAncestor(second, second));
  EXPECT_TRUE(FrameIsAncestor(0, second));
  EXPECT_FALSE(FrameIsAncestor(second, p));
  EXPECT_FALSE(FrameIsAncestor(p, 0));
}

// The cases run on one tree, so each starts from the order the previous one left. Without a
// sibling, 0 moves the frame to the front and 1 to the end. With a sibling, 0 puts it right after
// that sibling and 1 right before it: from a, b, c, moving a with 0 and b gives b, a, c.
TEST_F(FrameTree, ReorderAndRelatives) {
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t a = FrameCreate(p, 0, 1, FrProcP, nullptr, nullptr);
  uint32_t b = FrameCreate(p, 0, 2, FrProcP, nullptr, nullptr);
  uint32_t c = FrameCreate(p, 0, 3, FrProcP, nullptr, nullptr);
  struct Case {
    uint32_t frame, where, sibling;
    std::vector<uint32_t> expect;
  };
  const Case cases[] = {
      {c, 0, 0, {c, a, b}}, {c, 1, 0, {a, b, c}}, {a, 0, b, {b, a, c}},
      {a, 1, b, {a, b, c}}, {b, 7, a, {a, b, c}},
  };
  for (const Case &k : cases) {
    FrameReorder(k.frame, k.where, k.sibling);
    EXPECT_EQ(Children(p, false), k.expect);
  }
  EXPECT_EQ(FrameGetRelative(p, FRAME_RELATION_FIRST_CHILD, 0), a);
  EXPECT_EQ(FrameGetRelative(p, FRAME_RELATION_LAST_CHILD, 0), c);
  EXPECT_EQ(FrameGetRelative(p, FRAME_RELATION_NEXT_CHILD, b), c);
  EXPECT_EQ(FrameGetRelative(p, FRAME_RELATION_PREV_CHILD, b), a);
  // Stepping past the last child gives id 0, not a wrap to the first.
  EXPECT_EQ(FrameGetRelative(p, FRAME_RELATION_NEXT_CHILD, c), 0u);
}

// A marker sits in the list and holds the place of the walk, so the loop does not depend on the
// frame it last returned. The body runs once for creation order and once for depth order. The
// added child has the default key, so it lands at the end of both, and one expected result serves
// both cases.
TEST_F(FrameTree, MarkerWalkSurvivesDestructionAndCreation) {
  struct Case {
    uint32_t first, next, last, prev;
  };
  const Case cases[] = {
      {FRAME_RELATION_FIRST_CHILD, FRAME_RELATION_NEXT_CHILD, FRAME_RELATION_LAST_CHILD,
       FRAME_RELATION_PREV_CHILD},
      {FRAME_RELATION_FIRST_DEPTH, FRAME_RELATION_NEXT_DEPTH, FRAME_RELATION_LAST_DEPTH,
       FRAME_RELATION_PREV_DEPTH},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
    std::vector<uint32_t> kids;
    for (int i = 0; i < 4; ++i)
      kids.push_back(FrameCreate(p, 0, i, FrProcP, nullptr, nullptr));
    FrameRelation *rel = &FrameGetRecord(p)->relation;
    FrameRelation marker;
    // Must come before the first StepMarker, which takes the marker as its position.
    marker.InitMarker();
    std::vector<uint32_t> seen;
    uint32_t added = 0;
    for (Frame *f = rel->StepMarker(c.first, &marker); f; f = rel->StepMarker(c.next, &marker)) {
      uint32_t id = f->msg.m_frameId;
      seen.push_back(id);
      // At the second child, the walk loses both its current frame and the one due next, and gains
      // a new last one. It must go on to kids[3] and then reach the added frame.
      if (id == kids[1]) {
        FrameDestroy(id);       // the current one
        FrameDestroy(kids[2]);  // the next one
        added = FrameCreate(p, 0, 9, FrProcP, nullptr, nullptr);
      }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{kids[0], kids[1], kids[3], added}));
    // Backwards from the end, the marker still in the list.
    seen.clear();
    for (Frame *f = rel->StepMarker(c.last, &marker); f; f = rel->StepMarker(c.prev, &marker))
      seen.push_back(f->msg.m_frameId);
    EXPECT_EQ(seen, (std::vector<uint32_t>{added, kids[3], kids[0]}));
    // Plain walks pass over the marker.
    EXPECT_EQ(Children(p, c.first == FRAME_RELATION_FIRST_DEPTH),
              (std::vector<uint32_t>{kids[0], kids[3], added}));
    // Starts as true so that the check for false proves the call wrote the flag.
    bool layerChanged = true;
    EXPECT_EQ(rel->GetRelativeLayer(c.next, &FrameGetRecord(kids[0])->relation, &layerChanged),
              FrameGetRecord(kids[3]));
    EXPECT_FALSE(layerChanged);
    // Puts kids[0] at key -1 while kids[3] stays at 0. The neighbour in depth order is the same
    // frame as before, but the step now crosses a key boundary, so the flag must turn true.
    FrameSetZOrder(kids[0], -1);
    EXPECT_EQ(rel->GetRelativeLayer(FRAME_RELATION_NEXT_DEPTH, &FrameGetRecord(kids[0])->relation,
                                    &layerChanged),
              FrameGetRecord(kids[3]));
    EXPECT_TRUE(layerChanged);
    FrameDestroy(p);  // the marker may outlive the list it sat in
  }
}

TEST_F(FrameTree, CreationStylesAndEnableShow) {
  // The class sees the style's state bits already set at its create.
  uint32_t seen = 0;
  // Samples the state bits while the class is handling its create. FRAME_STATE_CREATED is absent
  // from the expected value, because it is not set yet at that point; it shows up in the later
  // check.
  g_frScript = [&seen](char, const FrameMsgHdr *h, void *, void *, int32_t *) {
    if (h->msgId == FRAME_MSG_CREATE)
      seen = FrameGetRecord(h->frameId)->state.m_bits;
    return false;
  };
  uint32_t f = FrameCreate(0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED, 0, FrProcP, nullptr,
                           nullptr);
  EXPECT_EQ(seen, FRAME_STATE_INITIAL | FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED);
  Frame *record = FrameGetRecord(f);
  g_frLog.clear();
  // The frame is already hidden and disabled, so both calls report the current state, 0, and send
  // nothing.
  EXPECT_EQ(FrameShow(f, false), 0);
  EXPECT_EQ(FrameEnable(f, false), 0);
  EXPECT_EQ(FrTrace(), "");
  // Returning true makes the value written to result the answer of the call. Message 50 therefore
  // makes FrameShow return 1050, and message 12 makes FrameEnable return 1012.
  g_frScript = [](char, const FrameMsgHdr *h, void *, void *, int32_t *result) {
    *result = (int32_t)h->msgId + 1000;
    return h->msgId == FRAME_MSG_SHOW || h->msgId == FRAME_MSG_ENABLE;
  };
  EXPECT_EQ(FrameShow(f, true), 1050);
  EXPECT_EQ(FrameEnable(f, true), 1012);
  EXPECT_EQ(FrTrace(), "P50 P12");
  EXPECT_EQ(g_frLog[0].param, 1u);
  // Repeating the request returns 1 and not 1050, which shows that the class is not asked when
  // nothing changes.
  EXPECT_EQ(FrameShow(f, true), 1);
  EXPECT_EQ(FrameEnable(f, true), 1);
  EXPECT_TRUE(FrameIsShown(f));
  EXPECT_TRUE(FrameIsEnabled(f));
  EXPECT_EQ(record->state.m_bits, FRAME_STATE_INITIAL | FRAME_STATE_CREATED);
  // Styles are a record of how the frame was created. Showing and enabling it cleared the state
  // bits but left these alone.
  EXPECT_EQ(FrameTestStyles(f, 0xFF), FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
  FrameSetUserData(f, 0xDEADBEEF);
  EXPECT_EQ(FrameGetUserData(f), 0xDEADBEEFu);
}

// Enabling is inherited up to the nearest popup, visibility beyond it. Disabling outer therefore
// leaves inner usable inside its popup, while hiding outer hides inner as well.
TEST_F(FrameTree, DeepEnableStopsAtPopupsAndVisibilityDoesNot) {
  uint32_t outer = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t popup = FrameCreate(outer, FRAME_STYLE_POPUP, 0, FrProcP, nullptr, nullptr);
  uint32_t inner = FrameCreate(popup, 0, 0, FrProcP, nullptr, nullptr);
  FrameEnable(outer, false);
  EXPECT_TRUE(FrameIsEffectivelyEnabled(inner));
  EXPECT_FALSE(FrameIsEffectivelyEnabled(outer));
  FrameEnable(popup, false);
  EXPECT_FALSE(FrameIsEffectivelyEnabled(inner));
  // The frame's own bit is still set; only the effective answer, which looks at the parents, has
  // changed.
  EXPECT_TRUE(FrameIsEnabled(inner));

  FrameShow(outer, false);
  EXPECT_FALSE(FrameIsVisible(inner));
  EXPECT_TRUE(FrameIsShown(inner));
  FrameShow(outer, true);
  EXPECT_TRUE(FrameIsVisible(inner));
  // Sets the bit straight on the record, to show that a clipped-out ancestor hides its descendants
  // just as a hidden one does.
  FrameGetRecord(popup)->state.Set(FRAME_STATE_CLIPPED_OUT, 0, 0);
  EXPECT_FALSE(FrameIsVisible(inner));
}

// The rows agree with ((old & ~clear) | set) ^ toggle. In the last one, 0x5 ^ 0x6 gives 0x3; in
// the first, (0 | 1) ^ 1 gives 0.
TEST(FrameStateSet, MasksCombineAsOneExpression) {
  struct Case {
    uint32_t old, set, clear, toggle, expect;
  };
  const Case cases[] = {
      {0x0, 0x1, 0x0, 0x1, 0x0},  // set and toggle of one bit clears it
      {0x3, 0x0, 0x1, 0x0, 0x2},  {0x1, 0x2, 0x1, 0x0, 0x2},
      {0x1, 0x1, 0x1, 0x0, 0x1},  // set wins over clear
      {0x5, 0x0, 0x0, 0x6, 0x3},
  };
  for (const Case &c : cases) {
    FrameState state;
    state.m_bits = c.old;
    state.Set(c.set, c.clear, c.toggle);
    EXPECT_EQ(state.m_bits, c.expect) << c.old << " " << c.set << " " << c.clear;
  }
  FrameState state;
  EXPECT_TRUE(state.VisibilityFlipped(0x200, 0x200));
  EXPECT_FALSE(state.VisibilityFlipped(0x202, 0x200));
  EXPECT_FALSE(state.VisibilityFlipped(0x10, 0x10));
}

TEST_F(FrameTree, PopupsStackAndTellActivation) {
  uint32_t a = FrameCreate(0, FRAME_STYLE_POPUP, 1, FrProcP, nullptr, nullptr);
  g_frLog.clear();
  uint32_t b = FrameCreate(0, FRAME_STYLE_POPUP, 2, FrProcP, nullptr, nullptr);
  // The old top hears 0; the new popup's 1 reaches no class yet.
  EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{a, 0}}));
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{a, b}));

  uint32_t inside = FrameCreate(a, 0, 3, FrProcP, nullptr, nullptr);
  g_frLog.clear();
  // inside is not a popup itself, so the popup around it, a, is raised. The old top hears 0 before
  // the new one hears 1.
  FrameActivate(inside);
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{b, a}));
  EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{b, 0}, {a, 1}}));

  // A frame inside no popup only deactivates the top.
  uint32_t plain = FrameCreate(0, 0, 4, FrProcP, nullptr, nullptr);
  g_frLog.clear();
  FrameActivate(plain);
  EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{a, 0}}));
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{b, a}));

  // Destroying the top activates the one below it.
  g_frLog.clear();
  // a already heard 0 when plain was activated, yet as the top popup it gets another one on
  // destruction, before b hears 1.
  FrameDestroy(a);
  EXPECT_EQ(Activations(), (std::vector<std::pair<uint32_t, uintptr_t>>{{a, 0}, {b, 1}}));
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{b}));
}

// The two special frames keep their places whatever is activated. Other popups are raised only as
// far as the slot beneath them.
TEST_F(FrameTree, TooltipStaysOnTopAndDragFrameRightBelowIt) {
  uint32_t a = FrameCreate(0, FRAME_STYLE_POPUP, 1, FrProcP, nullptr, nullptr);
  uint32_t tip = FrameCreate(0, FRAME_STYLE_POPUP, -1, FrProcP, nullptr, nullptr);
  FrameTipSetFrame(tip);
  uint32_t b = FrameCreate(0, FRAME_STYLE_POPUP, 2, FrProcP, nullptr, nullptr);
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{a, b, tip}));
  FrameActivate(a);
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{b, a, tip}));
  uint32_t drag = FrameCreate(0, FRAME_STYLE_POPUP, 3, FrProcP, nullptr, nullptr);
  FrameDragSetFrame(drag);
  FrameActivate(b);
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{a, b, drag, tip}));
  // Activating the drag frame leaves it under the tooltip, and raising a afterwards puts it above
  // b but still below drag.
  FrameActivate(drag);
  FrameActivate(a);
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{b, a, drag, tip}));
  FrameActivate(tip);
  EXPECT_EQ(Popups(), (std::vector<uint32_t>{b, a, drag, tip}));
  FrameDragSetFrame(0);
  FrameTipSetFrame(0);
}

TEST_F(FrameTree, DestructionOrderAndNotifications) {
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t a = FrameCreate(p, 0, 1, FrProcA, nullptr, nullptr);
  uint32_t b = FrameCreate(p, 0, 2, FrProcB, nullptr, nullptr);
  g_frLog.clear();
  // p hears its 47 before its children go, and gets its 11 after both of them have been through
  // 47, 46 and 11.
  FrameDestroy(p);
  // Last child first; the parent hears notification 3 before the child's 11.
  EXPECT_EQ(FrTrace(), "P47 B47 P46 B11 A47 P46 A11 P11");
  for (uint32_t id : {p, a, b})
    EXPECT_FALSE(FrameIsValid(id));
}

// The parent answers the notice that a child is being destroyed by destroying that same child
// again. The nested call finishes the job, and the outer one must then notice that the frame is
// gone and not send anything twice. The grandchild shows that the subtree is also taken down just
// once.
TEST_F(FrameTree, DestroyedFromItsOwnNotificationStopsAtOnce) {
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t a = FrameCreate(p, 0, 1, FrProcA, nullptr, nullptr);
  FrameCreate(a, 0, 1, FrProcB, nullptr, nullptr);
  g_frScript = [](char cls, const FrameMsgHdr *h, void *param, void *, int32_t *) {
    if (cls == 'P' && h->msgId == FRAME_MSG_CHILD_NOTIFY &&
        ((FrameNotifyRec *)param)->notifyId == FRAME_NOTIFY_CHILD_DESTROYING)
      FrameDestroy(((FrameNotifyRec *)param)->childId);
    return false;
  };
  g_frLog.clear();
  FrameDestroy(a);
  EXPECT_FALSE(FrameIsValid(a));
  // Each class got its 11 exactly once.
  EXPECT_EQ(FrTrace(0, {FRAME_MSG_DESTROY}), "B11 A11");
  EXPECT_TRUE(FrameIsValid(p));
}

// The frame is asked first, with message 7, and its parent only if the frame did not object.
// Without a veto the trace holds 47 and 46 twice: once for the closing notice and once for the
// destruction that follows.
TEST_F(FrameTree, CloseAsksFrameThenParent) {
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  struct Case {
    char vetoer;  // 0: nobody
    bool survives;
    const char *trace;
  };
  const Case cases[] = {
      {'C', true, "C7"},
      {'P', true, "C7 C47 P46"},
      {0, false, "C7 C47 P46 C47 P46 C11"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.trace);
    uint32_t f = FrameCreate(p, 0, 1, FrProcC, nullptr, nullptr);
    char vetoer = c.vetoer;
    g_frScript = [vetoer](char cls, const FrameMsgHdr *h, void *param, void *extra, int32_t *) {
      if (cls != vetoer)
        return false;
      // A veto is written through a pointer, not returned: the frame uses the extra argument, the
      // parent a pointer carried in the notify record. Both script paths return false.
      if (h->msgId == FRAME_MSG_CLOSE_QUERY)
        *(uint32_t *)extra = 1;
      if (h->msgId == FRAME_MSG_CHILD_NOTIFY &&
          ((FrameNotifyRec *)param)->notifyId == FRAME_NOTIFY_CLOSING)
        *(uint32_t *)((FrameNotifyRec *)param)->b = 1;
      return false;
    };
    g_frLog.clear();
    EXPECT_EQ(FrameCloseInternal(f), c.survives ? 0u : 1u);
    EXPECT_EQ(FrameIsValid(f), c.survives);
    EXPECT_EQ(FrTrace(), c.trace);
    g_frScript = nullptr;
    // Removes the frames that survived a veto. In the last case f is already gone, so the call
    // gets an id that is no longer valid.
    FrameDestroy(f);
  }
}

using FrameTreeDeath = FrameFixture;

TEST_F(FrameTreeDeath, MisuseAsserts) {
  // In this style googletest runs the test again in a child process for each death check, so the
  // frames created below exist there too. The expected texts are regular expressions, hence the
  // escaped bars and brackets.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t p = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t a = FrameCreate(p, 0, 0, FrProcP, nullptr, nullptr);
  uint32_t other = FrameCreate(0, 0, 0, FrProcP, nullptr, nullptr);
  // The sibling must share the parent: a lies under p, but other lies under the root.
  EXPECT_DEATH(FrameReorder(a, 0, other), "!sibling \\|\\| sibling->relation.GetParent\\(\\) == parent");
  EXPECT_DEATH(FrameReorder(Root(), 0, 0), "parent");
  EXPECT_DEATH(FrameCreate(0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY, 0, FrProcP, nullptr, nullptr),
               "A frame cannot be both a popup and an overlay.");
  EXPECT_DEATH(FrameGetRecord(p)->relation.GetRelative(8, nullptr),
               "No valid case for switch variable 'relation'");
  // The fixture already has a root, and a second one is refused.
  EXPECT_DEATH(FrameCreateRoot(), "m_keyCode.m_parent \\|\\| !s_codeTable.Head\\(\\)");
  EXPECT_DEATH(FrameIsVisible(0), "frameId");
}

}  // namespace
