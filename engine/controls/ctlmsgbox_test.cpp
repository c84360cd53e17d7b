/*
 * Puts message boxes on a test rig, works them with keys and clicks, and checks what the parent
 * hears, whether the box survives and how large it measures. MakeBox brings a box to a settled,
 * active state with nothing left in the log, and Press sends one key and returns the notifications
 * that followed. A heard string gives the child code, the notification id and its value: "notify
 * 9:10 0" is box 9 reporting OK. Tests with their own text set the string table entry before they
 * make the box.
 */
#include "engine/controls/ctlmsgbox.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "base/rtl/handle.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grtex.h"

namespace {

// m_long and m_link are one-word coded strings that refer to table entries 7 and 8, so their text
// is whatever the test put there.
class DlgMsgTest : public CtlRigTest {
protected:
  // A box as a host makes one: a popup at the centre of the screen, sized
  // by its own measure.
  uint32_t MakeBox(uint32_t style, const char16_t *text = nullptr) {
    // The code 9 is what the expected strings start with.
    uint32_t box = FrameCreate(m_parent, style, 9, DlgMsgProc, (void *)text, nullptr);
    Decode();
    m_rig->Step(16);
    FramePoint size;
    // Measured only after decoding and a step, so that the size is that of the real text; the
    // second round below settles the box at its new size.
    FrameMeasure(&size, box, {0, 0});
    FrameSetRect(box, {20, 20}, size);
    FrameActivate(box);
    m_rig->Step(16);
    Decode();
    m_rig->Step(16);
    // Drops what was logged during the setup, so a test hears only what it causes itself.
    CtlHeard();
    return box;
  }
  std::string Press(uint32_t vk) {
    m_rig->Keys({vk});
    m_rig->Step(16);
    return CtlHeard("notify");
  }
  const char16_t m_long[2] = {UI_WORD_VALUE_BASE + 7, 0};
  const char16_t m_link[2] = {UI_WORD_VALUE_BASE + 8, 0};
};

// Each case makes a box from style bits, checks exactly which buttons exist, presses one key and
// expects one notification and a closed box. The cases with style 0 cover the fallback to a lone
// cancel button.
TEST_F(DlgMsgTest, ButtonSetsAnswerTheirKeys) {
  struct Case {
    const char *name;
    uint32_t style;
    std::vector<int32_t> buttons;
    uint32_t key;
    const char *heard;
  } cases[] = {
      {"none: Enter", 0, {DLG_MSG_CHILD_CANCEL}, VK_RETURN, "notify 9:7 0"},
      {"none: Esc", 0, {DLG_MSG_CHILD_CANCEL}, VK_ESCAPE, "notify 9:7 0"},
      {"OK alone: Esc", DLG_MSG_STYLE_BTN_OK, {DLG_MSG_CHILD_OK}, VK_ESCAPE, "notify 9:10 0"},
      {"OK, cancel: Enter", DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL,
       {DLG_MSG_CHILD_OK, DLG_MSG_CHILD_CANCEL}, VK_RETURN, "notify 9:10 0"},
      {"OK, cancel: Esc", DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL,
       {DLG_MSG_CHILD_OK, DLG_MSG_CHILD_CANCEL}, VK_ESCAPE, "notify 9:7 0"},
      {"yes, no, cancel: Esc",
       DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_CANCEL,
       {DLG_MSG_CHILD_YES, DLG_MSG_CHILD_NO, DLG_MSG_CHILD_CANCEL}, VK_ESCAPE, "notify 9:7 0"},
      {"yes, no, cancel: Enter",
       DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_CANCEL,
       {DLG_MSG_CHILD_YES, DLG_MSG_CHILD_NO, DLG_MSG_CHILD_CANCEL}, VK_RETURN, "notify 9:11 0"},
      {"yes, no: Esc", DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO,
       {DLG_MSG_CHILD_YES, DLG_MSG_CHILD_NO}, VK_ESCAPE, "notify 9:9 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t box = MakeBox(c.style, m_coded);
    EXPECT_TRUE(FrameTestStyles(box, FRAME_STYLE_DIM_SCREEN | FRAME_STYLE_POPUP));
    std::vector<int32_t> buttons;
    // Walks the codes from cancel to yes and leaves out the check box, whose code lies between
    // them. Both lists are sorted because the cases name their buttons in reading order.
    for (int32_t code = DLG_MSG_CHILD_CANCEL; code <= DLG_MSG_CHILD_YES; ++code)
      if (code != DLG_MSG_CHILD_CHECK && FrameGetChild(box, code))
        buttons.push_back(code);
    std::sort(buttons.begin(), buttons.end());
    std::vector<int32_t> expect = c.buttons;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(buttons, expect);
    EXPECT_EQ(Press(c.key), c.heard);
    EXPECT_FALSE(FrameIsValid(box));
    // Matters when the expectation above failed: a box left open could take the next case's key.
    FrameDestroy(box);
  }
}

TEST_F(DlgMsgTest, ButtonsLineUpFromTheRightAlongTheBottom) {
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_CANCEL,
                         m_coded);
  FramePoint boxSize;
  FrameGetPlacement(box, nullptr, &boxSize, nullptr, nullptr);
  float right = boxSize.x;
  // Goes from the right edge inward: each button has to end exactly where the one before it
  // begins, with no gap. A y of 0 is the bottom of the box.
  for (int32_t code : {DLG_MSG_CHILD_CANCEL, DLG_MSG_CHILD_NO, DLG_MSG_CHILD_YES}) {
    SCOPED_TRACE(code);
    FramePoint pos, size;
    FrameGetPlacement(FrameGetChild(box, code), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.y, 0);
    EXPECT_GE(size.x, 120);
    EXPECT_EQ(pos.x + size.x, right);
    right = pos.x;
  }
}

TEST_F(DlgMsgTest, CheckBoxNotifiesAndStays) {
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CHECK, m_coded);
  uint32_t check = FrameGetChild(box, DLG_MSG_CHILD_CHECK);
  ASSERT_TRUE(check);
  EXPECT_EQ(DlgMsgGetCheck(box), 0u);
  CtlBtnClick(check);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("notify"), "notify 9:8 1");
  EXPECT_TRUE(FrameIsValid(box));
  EXPECT_EQ(DlgMsgGetCheck(box), 1u);
  CtlBtnClick(check);
  EXPECT_EQ(CtlHeard("notify"), "notify 9:8 0");
  // Setting the state from code must not notify, hence the empty log two lines on; only clicks do.
  DlgMsgSetCheck(box, true);
  EXPECT_EQ(DlgMsgGetCheck(box), 1u);
  EXPECT_EQ(CtlHeard("notify"), "");
  // The check box sits above the buttons.
  FramePoint checkPos, okPos, okSize;
  FrameGetPlacement(check, &checkPos, nullptr, nullptr, nullptr);
  FrameGetPlacement(FrameGetChild(box, DLG_MSG_CHILD_OK), &okPos, &okSize, nullptr, nullptr);
  // The buttons start at 0, so the check box begins at their height plus the gap of 10.
  EXPECT_EQ(checkPos.y, okSize.y + 10);
  EXPECT_EQ(checkPos.x, 0);
}

// Answers once by key and once by click, to show that the box still works after its first answer.
TEST_F(DlgMsgTest, StayOpenBoxNotifiesAndStays) {
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_STAY_OPEN, m_coded);
  EXPECT_EQ(Press(VK_RETURN), "notify 9:10 0");
  EXPECT_TRUE(FrameIsValid(box));
  CtlBtnClick(FrameGetChild(box, DLG_MSG_CHILD_OK));
  EXPECT_EQ(CtlHeard("notify"), "notify 9:10 0");
  EXPECT_TRUE(FrameIsValid(box));
}

TEST_F(DlgMsgTest, LabelsGoToTheButtonsTheBoxHas) {
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_OK, m_coded);
  DlgMsgSetOkText(box, m_coded);
  DlgMsgSetYesText(box, m_coded);  // no yes button: nothing happens
  DlgMsgSetCancelText(box, m_coded);
  Decode();
  m_rig->Step(16);
  EXPECT_TRUE(FrameIsValid(box));
  EXPECT_FALSE(FrameGetChild(box, DLG_MSG_CHILD_YES));
}

TEST_F(DlgMsgTest, SizeHasMinimaAndWideTextRunsFurther) {
  uint32_t shortBox = MakeBox(DLG_MSG_STYLE_BTN_OK, m_coded);
  FramePoint size;
  FrameMeasure(&size, shortBox, {0, 0});
  // One short line and one button need less than this, so both minima apply.
  EXPECT_EQ(size.x, 330);
  EXPECT_EQ(size.y, 130);
  FrameDestroy(shortBox);

  std::u16string words;
  // 300 characters, enough to wrap at either width, so the sizes depend on the width offered.
  for (int i = 0; i < 60; ++i)
    words += u"word ";
  m_table.Set(0, 7, words.c_str());
  uint32_t narrow = MakeBox(DLG_MSG_STYLE_BTN_OK, m_long);
  FramePoint narrowSize;
  FrameMeasure(&narrowSize, narrow, {0, 0});
  uint32_t wide = MakeBox(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_WIDE, m_long);
  FramePoint wideSize;
  FrameMeasure(&wideSize, wide, {0, 0});
  EXPECT_GT(narrowSize.x, 330);
  EXPECT_LE(narrowSize.x, 360);
  EXPECT_GT(wideSize.x, 500);
  EXPECT_LE(wideSize.x, 560);
  // The same words fill fewer lines at the larger width.
  EXPECT_LT(wideSize.y, narrowSize.y);
  // An icon takes 56 + 10 left of the text and 20 right of it.
  uint32_t withIcon = MakeBox(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_ICON_1, m_long);
  FramePoint iconSize;
  FrameMeasure(&iconSize, withIcon, {0, 0});
  // The offer with an icon is 360 + 40 = 400; the result has to pass 360 to show that the extra is
  // used.
  EXPECT_LE(iconSize.x, 400);
  EXPECT_GT(iconSize.x, 360);
  FramePoint iconPos, iconDims;
  FrameGetPlacement(FrameGetChild(withIcon, DLG_MSG_CHILD_ICON), &iconPos, &iconDims, nullptr,
                    nullptr);
  EXPECT_EQ(iconDims.x, 56);
  EXPECT_EQ(iconDims.y, 56);
  EXPECT_EQ(iconPos.x, 0);
}

TEST_F(DlgMsgTest, LinkInTheTextNotifiesItsAnchorAndCloses) {
  m_table.Set(0, 8, u"see <a=12>the rules</a> first");
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_OK, m_link);
  // The links are children of the view's page, not of the view or the box.
  uint32_t page = CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_TEXT));
  ASSERT_TRUE(page);
  uint32_t link = 0;
  // Code 2 marks the link among the page's children.
  for (uint32_t c = FrameGetRelative(page, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(page, FRAME_RELATION_NEXT_CHILD, c))
    if (FrameGetCode(c) == 2)
      link = c;
  ASSERT_TRUE(link);
  CtlTextBtnClick(link);
  // 6 is DLG_MSG_NOTIFY_LINK and 12 the anchor from the markup, carried from the page through the
  // box to the parent.
  EXPECT_EQ(CtlHeard("notify"), "notify 9:6 12");
  EXPECT_FALSE(FrameIsValid(box));
}

// The box list is shared, replaced by the next call and let go at the quit
// event (the sanitizer build's leak check sees what is kept).
// The list is handed over inside the event context, as the game does it:
// from a frame's tick.
HFrameImageList g_msgBoxList;
// Hands over a waiting list on the next tick, then closes its own handle, as the box code holds a
// duplicate. Clearing the global makes it happen once per list and tells the test that it is done.
int32_t MsgBoxListSetterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_TICK && g_msgBoxList) {
    DlgMsgSetImageList(g_msgBoxList);
    HandleClose(g_msgBoxList);
    g_msgBoxList = nullptr;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(DlgMsgTest, IconsComeFromTheSharedList) {
  uint32_t setter = FrameCreate(m_parent, 0, 20, MsgBoxListSetterProc, nullptr, nullptr);
  FrameRegisterMessage(setter, FRAME_MSG_TICK);
  // The second round replaces the first list, so the release of the old duplicate is exercised
  // too.
  for (int round = 0; round < 2; ++round) {
    g_msgBoxList = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(16, 16), 0);
    // One image for each index MsgBoxIconIndex can return.
    for (int i = 0; i < 3; ++i)
      FrameImageListAllocImage(g_msgBoxList);
    m_rig->Step(16);
    // Still set if the tick never came, in which case the box below would have no list.
    ASSERT_FALSE(g_msgBoxList);
  }
  // Two icon bits at once: ICON_2 wins, so the third image is used.
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_ICON_0, m_coded);
  uint32_t icon = FrameGetChild(box, DLG_MSG_CHILD_ICON);
  ASSERT_TRUE(icon);
  // The image control took the list's image: its size is the image's.
  FramePoint uv = CtlImgFrameToImage(icon, {56, 56});
  // The far corner of the 56-wide icon maps to 1, the full width of the image.
  EXPECT_NEAR(uv.x, 1, 0.01);
  FrameDestroy(box);
}

using DlgMsgDeathTest = DlgMsgTest;

TEST_F(DlgMsgDeathTest, CheckMessagesNeedTheCheckStyle) {
  uint32_t box = MakeBox(DLG_MSG_STYLE_BTN_OK, m_coded);
  EXPECT_DEATH(DlgMsgGetCheck(box), "DLG_MSG_STYLE_BTN_CHECK");
  EXPECT_DEATH(DlgMsgSetCheck(box, true), "DLG_MSG_STYLE_BTN_CHECK");
  // This box has the check style, so the style assert passes and only the null result pointer can
  // fail.
  uint32_t checked = MakeBox(DLG_MSG_STYLE_BTN_CHECK, m_coded);
  EXPECT_DEATH(FrameSendMessage(checked, DLG_MSG_MSG_GET_CHECK, nullptr, nullptr), "isChecked");
  EXPECT_DEATH(DlgMsgSetImageList(nullptr), "imageList");
}

}  // namespace
