/*
 * Drives a drop menu through real frames and simulated mouse input, and checks what its owner and
 * its button observe. In the fixture tests a click opens the list, the menu asks the owner to fill
 * it, and a choice comes back as a notice carrying the entry's user data. OwnerProc and
 * ButtonSkinSpy write what they see to file-level vectors, which SetUp clears because they outlive
 * a single test. The death tests build their own rig and check that misuse by the caller stops on
 * an assertion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

std::vector<std::string> s_calls;
std::vector<uint32_t> s_buttonKinds;  // content kinds the button asked for at its last draw
// Backing storage for the entry texts: Entries() hands out raw pointers into these strings, so
// they must stay alive and unchanged while a menu may read them.
std::u16string s_texts[3];

// Rebuilt on each call, because SetUp reassigns s_texts and a pointer from an earlier test could
// dangle. The user data is 11, 22 and 33, so a reported value tells which entry was chosen.
const UiCtlDropMenuEntry *Entries() {
  static UiCtlDropMenuEntry entries[3];
  for (uint32_t i = 0; i < 3; ++i)
    entries[i] = {11 * (i + 1), {nullptr, nullptr, nullptr, s_texts[i].c_str()}};
  return entries;
}

// The owner fills the list with two entries, a divider and a disabled entry.
int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId >= FRAME_NOTIFY_EX) {
    s_calls.push_back("notify " + std::to_string(rec->notifyId) + " " +
                      std::to_string((uintptr_t)rec->a));
    if (rec->notifyId == UI_DROPMENU_NOTIFY_FILL) {
      FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_ENTRY, (void *)&Entries()[0], nullptr);
      FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_ENTRY, (void *)&Entries()[1], nullptr);
      // Passed as the extra argument to receive the new item's frame id; starting from zero
      // exposes a reply that never came.
      uint32_t divider = 0;
      FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_ITEM, nullptr, &divider);
      EXPECT_NE(divider, 0u);
      FrameSendMessage(rec->childId, UI_DROPMENU_MSG_ADD_DISABLED_ENTRY, (void *)&Entries()[2],
                       nullptr);
    }
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Stands in for a skin on the button: keeps the kinds it is asked to draw.
int32_t ButtonSkinSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  // A draw starts a new record, so only the requests of the latest draw remain.
  if (hdr->msgId == FRAME_MSG_DRAW)
    s_buttonKinds.clear();
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST) {
    auto *request = (const FrameContentRequest *)param;
    // Packs three small numbers into decimal digits: kind 5, layer 1 and value 4 become 514. The
    // digits stay distinct only while layer and value are below 10.
    s_buttonKinds.push_back(request->kind * 100 + request->layer * 10 + request->value);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class UiCtlMenuTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    s_calls.clear();
    s_buttonKinds.clear();
    for (uint32_t i = 0; i < 3; ++i) {
      m_table.Set(0, 40 + i, i == 0 ? u"First" : i == 1 ? u"Second" : u"Third");
      // Each text is a single coded character that stands for word 40 + i of the string table.
      s_texts[i] = std::u16string(1, (char16_t)(UI_WORD_VALUE_BASE + 40 + i));
    }
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
    static const UiCtlDropMenuCreate CREATE = {nullptr, (void *)(uintptr_t)4};
    m_menu = FrameCreate(m_owner, 0, 5, UiCtlDropMenuProc, (void *)&CREATE, nullptr);
    FrameSetRect(m_menu, {300, 400}, {24, 24});
    FrameSendMessage(m_menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &m_button);
    // Added before the first Steps(), so the spy also sees the button's first draw.
    FrameAddClass(m_button, ButtonSkinSpy, 0);
    Steps();
  }
  WinPoint Pixel(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    return m_rig->UiToPixel(x / screen.x, y / screen.y);
  }
  void ClickAt(float x, float y) {
    WinPoint p = Pixel(x, y);
    m_rig->MouseMove(p.x, p.y);
    Steps(1);
    m_rig->Click(0, p.x, p.y);
    Steps();
    // The entries' texts decode, then the list takes its measured size.
    m_table.Update(16);
    Steps();
  }
  // The menu sits at 300, 400 and is 24 units square, so this is its centre.
  void ClickButton() { ClickAt(312, 412); }
  uint32_t List() { return FrameGetChild(m_menu, 1); }
  bool ButtonDrawsOpen() {
    // Steps one frame first so that a pending redraw has refilled the record; dividing the first
    // request by 100 leaves its kind.
    m_rig->Step(16);
    return !s_buttonKinds.empty() && s_buttonKinds[0] / 100 == UI_DROPMENU_ART_FIELD_OPEN;
  }

  uint32_t m_owner = 0, m_menu = 0, m_button = 0;
};

TEST_F(UiCtlMenuTest, OpensFillsAndReportsTheChosenEntry) {
  EXPECT_EQ(s_buttonKinds, (std::vector<uint32_t>{200, 514}));  // closed; value 4 on layer 1
  ClickButton();
  ASSERT_TRUE(List());
  EXPECT_TRUE(FrameIsShown(List()));
  EXPECT_EQ(s_calls, std::vector<std::string>{"notify 6 0"});
  EXPECT_TRUE(ButtonDrawsOpen());
  uint32_t first = 0;
  CtlFrameListGetRelativeItem(List(), CTL_FRAMELIST_FIRST, 0, &first, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(FrameGetUserData(first), 11u);

  // A click on the second entry reports its user data and closes the list.
  uint32_t items[4] = {};
  uint32_t frame = 0, n = 0;
  CtlFrameListGetRelativeItem(List(), CTL_FRAMELIST_FIRST, 0, &frame, nullptr);
  // The bound on n keeps the walk inside items even if the list holds more children.
  for (; frame && n < 4; ++n) {
    items[n] = frame;
    frame = FrameGetRelative(List(), FRAME_RELATION_NEXT_CHILD, frame);
  }
  ASSERT_EQ(n, 4u);
  EXPECT_FALSE(FrameIsEnabled(items[3]));
  FrameRect rect;
  FrameGetVisibleRect(&rect, items[1]);
  ClickAt((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  EXPECT_FALSE(List());
  // 22 is the user data of Entries()[1], 11 * (1 + 1).
  EXPECT_EQ(s_calls, (std::vector<std::string>{"notify 6 0", "notify 7 22"}));
  EXPECT_FALSE(ButtonDrawsOpen());

  // A disabled entry reports nothing.
  ClickButton();
  ASSERT_TRUE(List());
  frame = 0;
  CtlFrameListGetRelativeItem(List(), CTL_FRAMELIST_LAST, 0, &frame, nullptr);
  FrameGetVisibleRect(&rect, frame);
  ClickAt((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  EXPECT_TRUE(List());
  // The third call is the fill from reopening; the disabled entry added none.
  EXPECT_EQ(s_calls.size(), 3u);
}

TEST_F(UiCtlMenuTest, SecondPressOnTheButtonClosesWithoutAChoice) {
  ClickButton();
  ASSERT_TRUE(List());
  ClickButton();
  EXPECT_FALSE(List());
  EXPECT_FALSE(ButtonDrawsOpen());
  // Had the press that closed the list also reopened it, a second fill notice would stand here.
  EXPECT_EQ(s_calls, std::vector<std::string>{"notify 6 0"});
  // The mark lasted one frame: the next press opens again.
  ClickButton();
  EXPECT_TRUE(List());
  EXPECT_TRUE(ButtonDrawsOpen());
  // A press elsewhere closes it too.
  ClickAt(700, 100);
  EXPECT_FALSE(List());
  EXPECT_FALSE(ButtonDrawsOpen());
  // Two openings gave two fills, and neither way of closing reported a choice.
  EXPECT_EQ(s_calls.size(), 2u);
}

TEST_F(UiCtlMenuTest, RefillDisableAndValue) {
  // Refill while closed does nothing.
  FrameSendMessage(m_menu, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
  EXPECT_TRUE(s_calls.empty());
  ClickButton();
  FrameSendMessage(m_menu, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
  // No step runs between the message and this check, so the refill reaches the owner within the
  // send.
  EXPECT_EQ(s_calls, (std::vector<std::string>{"notify 6 0", "notify 6 0"}));
  uint32_t frame = 0, n = 0;
  CtlFrameListGetRelativeItem(List(), CTL_FRAMELIST_FIRST, 0, &frame, nullptr);
  for (; frame; ++n)
    frame = FrameGetRelative(List(), FRAME_RELATION_NEXT_CHILD, frame);
  EXPECT_EQ(n, 4u) << "the list was cleared before it was filled again";

  // Disabling the menu closes an open list and disables its button; enabling it again restores the
  // button.
  FrameEnable(m_menu, false);
  Steps();
  EXPECT_FALSE(List());
  EXPECT_FALSE(FrameIsEnabled(m_button));
  FrameEnable(m_menu, true);
  EXPECT_TRUE(FrameIsEnabled(m_button));

  FrameSendMessage(m_menu, UI_DROPMENU_MSG_SET_VALUE, (void *)(uintptr_t)7, nullptr);
  Steps();
  // Same field request as in the closed state, then kind 5 on layer 1 with the new value 7.
  EXPECT_EQ(s_buttonKinds, (std::vector<uint32_t>{200, 517}));
  FramePoint size;
  FrameMeasure(&size, m_menu, {100, 40});
  EXPECT_EQ(size.x, 24);
  EXPECT_EQ(size.y, 24);
}

TEST_F(UiCtlMenuTest, DisabledEntryIsGreyAndTextsGiveTheWidth) {
  ClickButton();
  uint32_t last = 0;
  CtlFrameListGetRelativeItem(List(), CTL_FRAMELIST_LAST, 0, &last, nullptr);
  uint32_t first = 0;
  CtlFrameListGetRelativeItem(List(), CTL_FRAMELIST_FIRST, 0, &first, nullptr);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(last, 1)), 0xFFA0A0A0u);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(first, 1)), 0xFFF0F0F0u);
  FrameRect rect;
  FrameGetVisibleRect(&rect, first);
  // More than the button's 24 units, so the width cannot simply come from the button.
  EXPECT_GT(rect.x1 - rect.x0, 30) << "the text gives the entry its width";
}

// Runs inside EXPECT_DEATH without the fixture, hence its own rig. The menu was never opened, so
// there is no list to take the entry.
void AddWhileClosed() {
  UiRig rig(FrameRigOptions());
  static const UiCtlDropMenuCreate CREATE = {nullptr, nullptr};
  uint32_t menu = FrameCreate(0, 0, 1, UiCtlDropMenuProc, (void *)&CREATE, nullptr);
  FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_ENTRY, (void *)&Entries()[0], nullptr);
}

void CreateWithoutRecord() {
  UiRig rig(FrameRigOptions());
  FrameCreate(0, 0, 1, UiCtlDropMenuProc, nullptr, nullptr);
}

TEST(UiCtlMenuDeathTest, CallerFaultsAssert) {
  EXPECT_DEATH(AddWhileClosed(), "listFrame");
  EXPECT_DEATH(CreateWithoutRecord(), "msg.createParam");
}

}  // namespace
