/*
 * Drives the default control and dialog procs through small frame trees on a UI rig and checks
 * where the focus, the enabled state, the content requests and the layout end up. The test procs
 * add little of their own: they answer the class query with CtlDefProc or CtlDefDlgProc, so the
 * behaviour seen comes from those. Input is pushed as events or clicks and takes effect in the
 * rig's Step, so each helper steps before the test looks at the focus. Procs get no test data of
 * their own; the skinning and instance tests therefore talk to theirs through globals that are
 * reset at the start of a case or test.
 */
#include "engine/controls/ctl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"

namespace {

constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t MOD_ALT = 1, MOD_CTRL = 2, MOD_SHIFT = 4;

// A frame that wants 50 x 30.
int32_t MeasuredProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // A fixed wish, so the layout test can work out its expected numbers by hand.
  if (hdr->msgId == FRAME_MSG_MEASURE)
    *((const FrameMeasureRec *)param)->desired = {50, 30};
  return FrameDefProc(hdr, param, extra);
}

// A control and a dialog with nothing of their own.
int32_t TestCtlProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // This answer puts CtlDefProc into the frame's class chain, which the focus walk and the create
  // assertion look for with FrameHasClass.
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    *((FrameBaseClassQuery *)param)->baseProc = CtlDefProc;
  return FrameDefProc(hdr, param, extra);
}

int32_t TestDlgProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    *((FrameBaseClassQuery *)param)->baseProc = CtlDefDlgProc;
  return FrameDefProc(hdr, param, extra);
}

// The size and y are fixed, so siblings that are to be clicked need different x values. Callers
// that want a larger frame set the rectangle again.
uint32_t Make(uint32_t parent, FrameProc proc, uint32_t style, int32_t code, float x = 10) {
  uint32_t frame = FrameCreate(parent, style, code, proc, nullptr, nullptr);
  FrameSetRect(frame, {x, 10}, {40, 20});
  return frame;
}

// A click at a point in UI units.
void ClickAt(UiRig *rig, uint32_t button, float x, float y) {
  // ClickUi takes fractions of the screen, hence the division by its size.
  FramePoint screen;
  FrameGetScreenSize(&screen);
  rig->ClickUi(button, x / screen.x, y / screen.y);
  rig->Step(16);
}

// Press and release go in together and one step handles both. The third word carries the modifiers
// that CtlDefProc compares.
void Tab(UiRig *rig, uint32_t modifiers) {
  const uint32_t down[3] = {KEY_TAB, 0, modifiers};
  const uint32_t up[3] = {KEY_TAB, KEY_REPEAT_WORD, modifiers};
  rig->PushEvent(EVENT_KEY_DOWN, down, sizeof(down));
  rig->PushEvent(EVENT_KEY_UP, up, sizeof(up));
  rig->Step(16);
}

// A dialog holding three focusable controls and a group of two more.
struct Dialog {
  uint32_t dialog;
  uint32_t ctl[3];
  uint32_t group;
  uint32_t inGroup[2];
  std::map<uint32_t, std::string> names;

  // Creation order is the walk order the tests expect: 1, 2, 3, then the group with g1 and g2. The
  // three controls stand at x 10, 60 and 110, clear of the group at 300.
  Dialog() {
    dialog = Make(0, TestDlgProc, 0, 1);
    FrameSetRect(dialog, {100, 100}, {600, 400});
    for (uint32_t i = 0; i < 3; ++i) {
      ctl[i] = Make(dialog, TestCtlProc, CTL_STYLE_TABSTOP, 10 + (int32_t)i, 10 + 50.0f * i);
      names[ctl[i]] = std::to_string(i + 1);
    }
    group = Make(dialog, TestCtlProc, 0, 20, 300);
    FrameSetRect(group, {300, 100}, {200, 200});
    for (uint32_t i = 0; i < 2; ++i) {
      inGroup[i] = Make(group, TestCtlProc, CTL_STYLE_TABSTOP, 30 + (int32_t)i, 10 + 50.0f * i);
      names[inGroup[i]] = std::string("g") + std::to_string(i + 1);
    }
  }
  // "other" means a frame without a name here, such as the dialog or the group, so a wrong focus
  // is told apart from none.
  std::string Focus() const {
    uint32_t focus = FrameGetFocus();
    if (!focus)
      return "none";
    auto it = names.find(focus);
    return it == names.end() ? "other" : it->second;
  }
};

TEST(CtlConv, TabWalksTheDialogsControlsInOrder) {
  UiRig rig(FrameRigOptions());
  Dialog d;
  // The group's own frame has no tab stop; a control with no style 0x1000
  // is never focused.
  Make(d.dialog, TestCtlProc, 0, 40, 550);
  rig.Step(16);
  FrameSetFocus(d.ctl[0]);
  std::vector<std::string> seen;
  // There are five tab stops, so the fifth press wraps to 1 and the sixth shows that the walk goes
  // on from there.
  for (int i = 0; i < 6; ++i) {
    Tab(&rig, 0);
    seen.push_back(d.Focus());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "3", "g1", "g2", "1", "2"}));

  struct Case {
    const char *name;
    uint32_t from;
    uint32_t modifiers;
    const char *expect;
  } cases[] = {
      {"shift+tab from the first wraps to the last", d.ctl[0], MOD_SHIFT, "g2"},
      {"shift+tab steps back", d.inGroup[0], MOD_SHIFT, "3"},
      {"ctrl+tab does nothing", d.ctl[0], MOD_CTRL, "1"},
      {"alt+tab does nothing", d.ctl[0], MOD_ALT, "1"},
      {"shift+ctrl+tab does nothing", d.ctl[0], MOD_SHIFT | MOD_CTRL, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own start, so none depends on where the one before it ended.
    FrameSetFocus(c.from);
    Tab(&rig, c.modifiers);
    EXPECT_EQ(d.Focus(), c.expect);
  }

  // Hidden or disabled groups are passed over.
  FrameShow(d.group, false);
  // From 3 the group comes next. Reaching 1 means that both g1 and g2 were turned down and the
  // walk wrapped.
  FrameSetFocus(d.ctl[2]);
  Tab(&rig, 0);
  EXPECT_EQ(d.Focus(), "1");
  FrameShow(d.group, true);
  // The group is a plain control, so CtlDefDlgProc does not pass the state down to g1 and g2. The
  // walk must turn them down by their effective state.
  FrameEnable(d.group, false);
  FrameSetFocus(d.ctl[2]);
  Tab(&rig, 0);
  EXPECT_EQ(d.Focus(), "1");
}

TEST(CtlConv, TabOutsideADialogAndAloneInOneStays) {
  UiRig rig(FrameRigOptions());
  // It has a focusable sibling, but no dialog above it, so CtlDefProc leaves the loop without
  // starting a walk.
  uint32_t loose = Make(0, TestCtlProc, CTL_STYLE_TABSTOP, 1, 10);
  Make(0, TestCtlProc, CTL_STYLE_TABSTOP, 2, 100);
  uint32_t dialog = Make(0, TestDlgProc, 0, 3, 300);
  FrameSetRect(dialog, {300, 100}, {200, 200});
  uint32_t only = Make(dialog, TestCtlProc, CTL_STYLE_TABSTOP, 10);
  rig.Step(16);
  FrameSetFocus(loose);
  Tab(&rig, 0);
  EXPECT_EQ(FrameGetFocus(), loose);
  // The wrap inside the dialog comes straight back to the start in both directions.
  FrameSetFocus(only);
  Tab(&rig, 0);
  EXPECT_EQ(FrameGetFocus(), only);
  Tab(&rig, MOD_SHIFT);
  EXPECT_EQ(FrameGetFocus(), only);
}

TEST(CtlConv, DialogFocusGoesToItsFirstControlOrNowhere) {
  UiRig rig(FrameRigOptions());
  Dialog d;
  rig.Step(16);
  // Activating (or clicking) a dialog focuses its first control unless a
  // control of it has the focus already.
  FrameSetFocus(d.ctl[1]);
  // A non-null parameter means the dialog is being activated.
  FrameGetRecord(d.dialog)->msg.Send(FRAME_MSG_ACTIVATE, (void *)1, nullptr);
  EXPECT_EQ(d.Focus(), "2");
  FrameSetFocus(0);
  FrameGetRecord(d.dialog)->msg.Send(FRAME_MSG_ACTIVATE, (void *)1, nullptr);
  EXPECT_EQ(d.Focus(), "1");
  FrameSetFocus(0);
  // The dialog covers x 100 to 700 and the group inside it x 400 to 600, so 650 lies to the right
  // of the group.
  ClickAt(&rig, 0, 650, 450);  // inside the dialog, on none of its controls
  EXPECT_EQ(d.Focus(), "1");

  // Focused itself, it hands the focus on.
  FrameSetFocus(d.dialog);
  EXPECT_EQ(d.Focus(), "1");
  // With nothing focusable inside, nobody keeps it.
  uint32_t bare = Make(0, TestDlgProc, 0, 2, 800);
  Make(bare, TestCtlProc, 0, 10);
  rig.Step(16);
  // The walk finds no tab stop, the dialog still holds the focus, and its proc then clears it.
  FrameSetFocus(bare);
  EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST(CtlConv, ClickFocusesOnlyTabStops) {
  UiRig rig(FrameRigOptions());
  uint32_t stop = Make(0, TestCtlProc, CTL_STYLE_TABSTOP, 1, 100);
  uint32_t plain = Make(0, TestCtlProc, 0, 2, 300);
  rig.Step(16);
  // The plain control spans x 300 to 340 and y 10 to 30. The clicks that must not focus come
  // first, while nothing has the focus, so a wrong one would show.
  ClickAt(&rig, 0, 310, 20);
  EXPECT_EQ(FrameGetFocus(), 0u);
  (void)plain;
  ClickAt(&rig, 2, 110, 20);  // the right button does not focus
  EXPECT_EQ(FrameGetFocus(), 0u);
  ClickAt(&rig, 0, 110, 20);
  EXPECT_EQ(FrameGetFocus(), stop);
}

TEST(CtlConv, DisablingADialogSparesChildrenWithTheirOwnState) {
  UiRig rig(FrameRigOptions());
  Dialog d;
  uint32_t own = Make(d.dialog, TestCtlProc, CTL_STYLE_OWN_ENABLE, 50, 500);
  uint32_t underOwn = Make(own, TestCtlProc, 0, 1);
  // This is the probe for the skipped subtree: if enabling the dialog went down through own, this
  // frame would come back enabled and the last check would fail.
  FrameEnable(underOwn, false);  // stays as it is either way
  rig.Step(16);
  FrameEnable(d.dialog, false);
  for (uint32_t f : {d.ctl[0], d.ctl[1], d.ctl[2], d.group, d.inGroup[0], d.inGroup[1]})
    EXPECT_FALSE(FrameIsEnabled(f)) << f;
  EXPECT_TRUE(FrameIsEnabled(own));
  FrameEnable(d.dialog, true);
  for (uint32_t f : {d.ctl[0], d.ctl[1], d.ctl[2], d.group, d.inGroup[0], d.inGroup[1]})
    EXPECT_TRUE(FrameIsEnabled(f)) << f;
  EXPECT_FALSE(FrameIsEnabled(underOwn));
}

// Skinning: a class stacked above a control answers its content requests
// first; what it leaves goes down the chain. Kind 0 (the control's own
// background) never reaches the base frame class.
std::vector<uint32_t> g_answered;

// Kind 7 is answered without calling FrameDefProc, so no class further down sees the request and
// no quad is added. Other kinds pass through untouched.
int32_t SkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST) {
    auto *request = (const FrameContentRequest *)param;
    if (request->kind == 7) {
      g_answered.push_back(request->kind);
      return 0;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Set before the frame is made and read when it draws.
uint32_t g_requestKind;

// Asks for content only when layer 0 is dirty. It ends in TestCtlProc, which names CtlDefProc as
// the base class.
int32_t DrawingCtlProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *rec = (const FrameDrawRec *)param;
    if (rec->dirtyLayers & 1)
      FrameContentAddRequest(hdr->frameId, g_requestKind, 0xFF00FF00, rec->clientRect, 0,
                             nullptr);
  }
  return TestCtlProc(hdr, param, extra);
}

TEST(CtlConv, ClassesAboveAControlAnswerItsContentRequestsFirst) {
  UiRig rig(FrameRigOptions());
  struct Case {
    uint32_t kind;
    bool skinned;
    uint32_t models;  // in the background layer afterwards
    size_t answered;
  } cases[] = {
      {0, false, 0, 0},  // swallowed by the control's base
      {1, false, 1, 0},  // the base frame class draws a quad
      {7, false, 1, 0},
      {7, true, 0, 1},  // the skin's own
      {1, true, 1, 0},  // not the skin's: the base draws it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.skinned ? " skinned" : ""));
    g_answered.clear();
    g_requestKind = c.kind;
    // A new frame for each case, so its background layer holds only what this case drew.
    uint32_t ctl = Make(0, DrawingCtlProc, 0, 1);
    if (c.skinned)
      FrameAddClass(ctl, SkinProc, 0);
    rig.Step(16);
    // Kind 0 leaves 0 models because CtlDefProc returns before the base class sees it; kind 1
    // leaves 1, with or without the skin.
    EXPECT_EQ(FrameGetRecord(ctl)->content.layers[0].Count(), c.models);
    EXPECT_EQ(g_answered.size(), c.answered);
    FrameDestroy(ctl);
  }
}

// ---- Instance records ------------------------------------------------------------

struct Window : ctlinstance<Window> {
  // Keeps the create parameter, so the test can see that it reached the record.
  int32_t created = 0;
  void OnCreate(void *param) { created = (int32_t)(intptr_t)param; }
};

// Records are noted at creation but not owned; a pointer here is dead once its frame is destroyed.
std::vector<Window *> g_windows;

int32_t WindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      g_windows.push_back(ctlinstance<Window>::Create(hdr, param));
      break;
    case FRAME_MSG_DESTROY:
      ctlinstance<Window>::Destroy(hdr);
      // Destroying the record must also clear the frame's slot, or later messages would find a
      // dead pointer.
      EXPECT_EQ(*hdr->param, nullptr);
      break;
    case FRAME_MSG_LAYOUT:
      ctlinstance<Window>::Layout(hdr, param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default proc runs first and the record's layout measures after it, while the default's
      // result is still what is returned.
      int32_t result = FrameDefProc(hdr, param, extra);
      ctlinstance<Window>::Measure(hdr, param);
      return result;
    }
    default:
      // Without a slot there is no record to check.
      if (hdr->param)
        CtlAssertInstance(hdr);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST(CtlConv, InstanceRecordsLiveFromCreateToDestroyAndLayTheFrameOut) {
  UiRig rig(FrameRigOptions());
  g_windows.clear();
  uint32_t frame = FrameCreate(0, 0, 1, WindowProc, (void *)(intptr_t)42, nullptr);
  FrameSetRect(frame, {0, 0}, {300, 200});
  ASSERT_EQ(g_windows.size(), 1u);
  Window *w = g_windows[0];
  EXPECT_EQ(w->m_frameId, frame);
  EXPECT_EQ(w->created, 42);
  EXPECT_EQ(w->m_layout.GetFrame(), frame);
  uint32_t child = Make(frame, MeasuredProc, 0, 5);
  w->m_layout.BeginColumn(3, 3, false);
  // Code 5 is the child made above. Its margins of 7 and 9 appear in both the placement and the
  // measured size below.
  w->m_layout.AddFrame(5, 2, 2, true)->SetMargins(0, 7, 9, 0);
  w->m_layout.End();
  rig.Step(16);
  FramePoint pos, size;
  FrameGetPlacement(child, &pos, &size, nullptr, nullptr);
  // Aligned right: 300 less the margin of 9 and the child's width of 50 gives 241.
  EXPECT_FLOAT_EQ(pos.x, 300 - 9 - 50);
  EXPECT_FLOAT_EQ(pos.y, 7);
  FramePoint want;
  FrameMeasure(&want, frame, {0, 0});
  // The margins count in the wish: 50 + 9 = 59 wide and 30 + 7 = 37 high.
  EXPECT_FLOAT_EQ(want.x, 59);
  EXPECT_FLOAT_EQ(want.y, 37);
  FrameDestroy(frame);
}

using CtlConvDeathTest = testing::Test;

TEST_F(CtlConvDeathTest, DefaultProcsNeedTheirClass) {
  UiRig rig(FrameRigOptions());
  // A proc called on a frame that does not have it as a class.
  uint32_t frame = Make(0, TestCtlProc, 0, 1);
  // A header built by hand reaches the proc directly, past the class chain, so it can name a frame
  // of the wrong class.
  FrameMsgHdr hdr = {frame, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
  uint32_t other = Make(0, TestDlgProc, 0, 2);
  EXPECT_DEATH(CtlDefDlgProc(&hdr, nullptr, nullptr), "FrameHasClass\\(frameId, CtlDefDlgProc\\)");
  hdr.frameId = other;
  EXPECT_DEATH(CtlDefProc(&hdr, nullptr, nullptr), "FrameHasClass\\(frameId, CtlDefProc\\)");
  void *slot = nullptr;
  // The slot exists but holds null, which is the one state CtlAssertInstance refuses.
  FrameMsgHdr empty = {frame, FRAME_MSG_DRAW, &slot, 0, 0, 0};
  EXPECT_DEATH(CtlAssertInstance(&empty), "hdr.param == NULL \\|\\| \\*hdr.param != NULL");
}

}  // namespace
