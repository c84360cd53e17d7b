// The character-action button: which entries its list offers, what a click
// or a drag over the list tells the host, and when the list closes.
#include "yv/ui/game/gmcharaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// HostProc is a plain function and can't reach the fixture, so this points at the running test's
// m_chosen. It is set only from SetUp to TearDown, and HostProc pushes through it unchecked, so a
// chosen action may reach the host only in that span.
std::vector<uint32_t> *g_chosen;

// The host: keeps every action the button reports.
int32_t HostProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Each child notification is answered with 1, but only chosen actions are recorded; the rest
  // leave no trace in m_chosen.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec && rec->notifyId == CHAR_ACTION_NOTIFY_CHOSEN)
      g_chosen->push_back((uint32_t)(uintptr_t)rec->a);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class GmCharActionTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    g_chosen = &m_chosen;
    // The index is the action number. %str1% marks where the character's name goes, so an entry's
    // text proves both the action and the name passed with it.
    const char16_t *labels[] = {u"Whisper %str1%", u"Invite %str1%",  u"Join %str1%",
                                u"Trade %str1%",   u"Inspect %str1%", u"Ignore %str1%"};
    for (uint32_t a = 0; a < CHAR_ACTIONS; ++a)
      m_table.Set(0, GmCharActionLabel(a), labels[a]);
    m_host = FrameCreate(m_parent, 0, 7, HostProc, nullptr, nullptr);
    FrameSetRect(m_host, {0, 0}, {800, 600});
  }
  void TearDown() override {
    g_chosen = nullptr;
    UiCtlTest::TearDown();
  }
  // The create record lives on this function's stack, so the button has to take what it needs from
  // it before Make returns. The button is child 1 of the host; destroy it before calling Make
  // again.
  uint32_t Make(uint32_t mask, const char16_t *name = u"Mira Fen") {
    GmCharActionCreate create = {mask, name};
    uint32_t button = FrameCreate(m_host, 0, 1, GmCharActionProc, &create, nullptr);
    FrameSetRect(button, {300, 400}, {90, 24});
    Steps();
    return button;
  }
  // UiToPixel takes fractions of the screen, so a position is divided by the screen size first: on
  // a screen 800 wide, x 400 goes in as 0.5.
  WinPoint Pixel(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    return m_rig->UiToPixel(x / screen.x, y / screen.y);
  }
  // The middle of a frame, in pixels.
  WinPoint Middle(uint32_t frame) {
    FrameRect r;
    FrameGetVisibleRect(&r, frame);
    return Pixel((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
  }
  // The text table is updated between two rounds of steps: the first lets frames react to the
  // input, the second lets them take up text decoded by the update. Reading entries earlier could
  // find them without their text.
  void Settle() {
    Steps();
    m_table.Update(16);
    Steps();
  }
  void Press(WinPoint p) {
    m_rig->ButtonDown(0, p.x, p.y);
    Settle();
  }
  void Release(WinPoint p) {
    m_rig->ButtonUp(0, p.x, p.y);
    Settle();
  }
  void Move(WinPoint p) {
    m_rig->MouseMove(p.x, p.y);
    Settle();
  }
  static uint32_t List(uint32_t button) { return FrameGetChild(button, CHAR_ACTION_CHILD_LIST); }
  // Looks an entry up by action number, not by position: with mask 0x0b, action 3 is the third
  // entry.
  static uint32_t Item(uint32_t button, uint32_t action) {
    return CtlFrameListGetItemFrameId(List(button), action);
  }
  static std::u16string Text(uint32_t item) {
    TArray<char16_t> text;
    // The returned array may or may not count a terminator, so one trailing zero is dropped if
    // present: 'H', 'i', 0 has a count of 3 and gives two characters.
    CtlTextGetText(FrameGetChild(item, 0), &text);
    return std::u16string(text.Ptr(), text.Count() && !text[text.Count() - 1] ? text.Count() - 1
                                                                            : text.Count());
  }
  static uint32_t Color(uint32_t item) { return CtlTextGetColor(FrameGetChild(item, 0)); }
  // The entries of the open list, top to bottom.
  std::vector<std::u16string> Entries(uint32_t button) {
    std::vector<std::u16string> out;
    uint32_t list = List(button);
    if (!list)
      return out;
    for (uint32_t f = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); f;
         f = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, f))
      out.push_back(Text(f));
    return out;
  }
  static bool Checked(uint32_t button) {
    // Starts at 0 so that a button which leaves the answer unwritten reads as not checked.
    uint32_t checked = 0;
    FrameSendMessage(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
  }

  std::vector<uint32_t> m_chosen;
  uint32_t m_host = 0;
};

TEST_F(GmCharActionTest, TheListOffersTheMaskedActionsAndAClickReportsOne) {
  const struct {
    uint32_t mask;
    std::vector<std::u16string> entries;
    // An index into the shown entries, not an action: 0x29 has bits 0, 3 and 5 set, so clicking
    // entry 1 must report action 3.
    uint32_t click;  // entry index clicked
    uint32_t action;
  } CASES[] = {
      {0x3f,
       {u"Whisper Mira Fen", u"Invite Mira Fen", u"Join Mira Fen", u"Trade Mira Fen",
        u"Inspect Mira Fen", u"Ignore Mira Fen"},
       4, 4},
      {0x29, {u"Whisper Mira Fen", u"Trade Mira Fen", u"Ignore Mira Fen"}, 1, 3},
      {0x20, {u"Ignore Mira Fen"}, 0, 5},
      {0x1c0 | 0x2, {u"Invite Mira Fen"}, 0, 1},  // bits above the six are not actions
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.mask);
    m_chosen.clear();
    uint32_t button = Make(c.mask);
    Press(Middle(button));
    Release(Middle(button));
    // Stops the test on a mismatch, because the steps below walk the list's children and need them
    // to be there.
    ASSERT_EQ(Entries(button), c.entries);
    EXPECT_TRUE(Checked(button));
    // The list hangs below the button.
    FrameRect list, own;
    FrameGetVisibleRect(&list, List(button));
    FrameGetVisibleRect(&own, button);
    // The y axis points up here: the list's top edge y1 must not rise above the button's bottom
    // edge y0, with half a unit allowed for rounding.
    EXPECT_LE(list.y1, own.y0 + 0.5f);

    uint32_t item = FrameGetRelative(List(button), FRAME_RELATION_FIRST_CHILD, 0);
    for (uint32_t i = 0; i < c.click; ++i)
      item = FrameGetRelative(List(button), FRAME_RELATION_NEXT_CHILD, item);
    Press(Middle(item));
    Release(Middle(item));
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{c.action});
    EXPECT_FALSE(List(button));
    EXPECT_FALSE(Checked(button));
    FrameDestroy(button);
  }
}

TEST_F(GmCharActionTest, NoActionsOrNoRecordOpenNothing) {
  uint32_t none = Make(0);
  Press(Middle(none));
  Release(Middle(none));
  EXPECT_FALSE(List(none));
  FrameDestroy(none);

  // Created directly because Make always passes a record; this button has to see a null one.
  uint32_t bare = FrameCreate(m_host, 0, 2, GmCharActionProc, nullptr, nullptr);
  FrameSetRect(bare, {300, 400}, {90, 24});
  Steps();
  EXPECT_FALSE(FrameIsEnabled(bare));
  Press(Middle(bare));
  EXPECT_FALSE(List(bare));
  EXPECT_TRUE(m_chosen.empty());
  FrameDestroy(bare);
}

TEST_F(GmCharActionTest, DraggingFromThePressPicksTheEntryReleasedOn) {
  uint32_t button = Make(0x0b);  // actions 0, 1, 3
  WinPoint start = Middle(button);
  // Held without a release: the press alone has to open the list, or there would be nothing to
  // drag over.
  Press(start);
  ASSERT_TRUE(List(button));
  // A small wobble is still a click.
  Move({start.x + 1, start.y + 1});
  for (uint32_t a : {0u, 1u, 3u})
    EXPECT_EQ(Color(Item(button, a)), (uint32_t)CHAR_ACTION_TEXT_NORMAL) << a;

  // Only the entry under the pointer is highlighted as the drag goes on.
  Move(Middle(Item(button, 0)));
  EXPECT_EQ(Color(Item(button, 0)), (uint32_t)CHAR_ACTION_TEXT_HIGHLIGHTED);
  Move(Middle(Item(button, 3)));
  EXPECT_EQ(Color(Item(button, 0)), (uint32_t)CHAR_ACTION_TEXT_NORMAL);
  EXPECT_EQ(Color(Item(button, 3)), (uint32_t)CHAR_ACTION_TEXT_HIGHLIGHTED);
  Release(Middle(Item(button, 3)));
  EXPECT_EQ(m_chosen, std::vector<uint32_t>{3});
  EXPECT_FALSE(List(button));

  // Released away from the list: nothing is chosen and the list stays.
  m_chosen.clear();
  Press(start);
  ASSERT_TRUE(List(button));
  // Passes over entry 1 first so that it gets highlighted. The release at (700, 100) then also
  // proves that leaving the list drops the highlighted pick.
  Move(Middle(Item(button, 1)));
  Move(Pixel(700, 100));
  Release(Pixel(700, 100));
  EXPECT_TRUE(m_chosen.empty());
  EXPECT_TRUE(List(button));
  // A second press on the button closes it.
  Press(start);
  Release(start);
  EXPECT_FALSE(List(button));
  EXPECT_TRUE(m_chosen.empty());
  // So does a press anywhere else, and the button pops back up.
  Press(start);
  Release(start);
  ASSERT_TRUE(List(button));
  EXPECT_TRUE(Checked(button));
  Press(Pixel(700, 100));
  Release(Pixel(700, 100));
  EXPECT_FALSE(List(button));
  EXPECT_FALSE(Checked(button));
  EXPECT_TRUE(m_chosen.empty());
  FrameDestroy(button);
}

TEST_F(GmCharActionTest, ALongNameIsCutToTwentyCharacters) {
  uint32_t button = Make(0x1, u"Abcdefghijklmnopqrstuvwxyz");
  Press(Middle(button));
  Release(Middle(button));
  // CHAR_ACTION_NAME_CHARS is 21 with the terminator, which leaves 20 letters, a to t.
  EXPECT_EQ(Entries(button), std::vector<std::u16string>{u"Whisper Abcdefghijklmnopqrst"});
  FrameDestroy(button);
}

}  // namespace
