#include "yv/ui/dialog/dlgtimeout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

struct Seen {
  std::vector<uint32_t> notifies;  // to the owner, from the dialog
  std::vector<std::u16string> texts;  // the box's text, in order
};
Seen *s_seen;

int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The box's answers (7 and 9 to 11); sizes and focus news aside.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && s_seen) {
    uint32_t id = ((const FrameNotifyRec *)param)->notifyId;
    if (id == 7 || (id >= 9 && id <= 11))
      s_seen->notifies.push_back(id);
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t TextSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == DLG_MSG_MSG_SET_TEXT && s_seen && param)
    s_seen->texts.push_back((const char16_t *)param);
  return FrameDefProc(hdr, param, extra);
}

std::u16string Shown(const char16_t *prompt, uint32_t left) {
  return prompt ? TextEncodeIdArgs(DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED_FIRST, prompt,
                                   TEXT_PARAM_NUM_FIRST, left, 0)
                : TextEncodeIdArgs(DLG_TIMEOUT_TEXT, TEXT_PARAM_LITERAL_FIRST, u"",
                                   TEXT_PARAM_NUM_FIRST, left, 0);
}

class DlgTimeoutTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_seen = &m_seen;
    m_owner = FrameCreate(m_parent, 0, 7, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  void TearDown() override {
    s_seen = nullptr;
    UiCtlTest::TearDown();
  }
  uint32_t Open(const char16_t *prompt) {
    m_prompt = prompt ? std::u16string(prompt) : std::u16string();
    uint32_t d = FrameCreate(m_owner, 0, 3, DlgTimeoutProc, (void *)prompt, nullptr);
    FrameAddClass(d, TextSpy, 0);
    return d;
  }
  Seen m_seen;
  uint32_t m_owner = 0;
  std::u16string m_prompt;
};

// Each tick shows the seconds left; at the end the owner hears the revert
// answer once and the dialog is gone.
TEST_F(DlgTimeoutTest, CountsDownAndRevertsAtZero) {
  for (bool withPrompt : {true, false}) {
    SCOPED_TRACE(withPrompt);
    m_seen = {};
    std::u16string prompt = TextEncodeId(1357);
    const char16_t *p = withPrompt ? prompt.c_str() : nullptr;
    uint32_t d = Open(p);
    ASSERT_TRUE(d);
    EXPECT_EQ(FrameTestStyles(d, 0x14000), 0x14000u) << "no and yes buttons";
    DlgTimeoutStart(d, 15);
    Steps(1);
    ASSERT_EQ(m_seen.texts.size(), 1u);
    EXPECT_EQ(m_seen.texts[0], Shown(p, 15));
    // 16 ms passes: each second's tick comes a pass late, 14.5 s in the
    // last one (1) has come and the end has not.
    for (int s = 0; s < 14500 / 16; ++s)
      Steps(1);
    std::vector<std::u16string> want;
    for (uint32_t left = 15; left >= 1; --left)
      want.push_back(Shown(p, left));
    EXPECT_EQ(m_seen.texts, want);
    EXPECT_TRUE(m_seen.notifies.empty());
    EXPECT_TRUE(FrameIsValid(d));
    for (int s = 0; s < 1000 / 16; ++s)
      Steps(1);
    EXPECT_EQ(m_seen.notifies, std::vector<uint32_t>{DLG_MSG_NOTIFY_NO});
    EXPECT_FALSE(FrameIsValid(d));
  }
}

TEST_F(DlgTimeoutTest, ALateTickTakesEveryPassedSecondAtOnce) {
  const struct {
    uint32_t start, lateMs, shown;
    bool ends;
  } CASES[] = {
      {15, 2600, 12, false},  // 2.6 s rounds to 3
      {15, 2400, 13, false},
      {2, 5000, 0, true},  // never below 0: it ends
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.lateMs);
    m_seen = {};
    uint32_t d = Open(nullptr);
    DlgTimeoutStart(d, c.start);
    m_rig->Step(c.lateMs);
    PropContextSet(s_eventProps);
    ASSERT_EQ(m_seen.texts.size(), 1u);
    EXPECT_EQ(m_seen.texts[0], Shown(nullptr, c.shown));
    EXPECT_EQ(m_seen.notifies.size(), c.ends ? 1u : 0u);
    EXPECT_EQ(FrameIsValid(d), !c.ends);
    if (FrameIsValid(d))
      FrameDestroy(d);
  }
}

// A button's answer goes to the owner once; the countdown dies with the box.
TEST_F(DlgTimeoutTest, AnAnswerBeforeZeroEndsTheCountdown) {
  for (int32_t button : {DLG_MSG_CHILD_NO, DLG_MSG_CHILD_YES}) {
    SCOPED_TRACE(button);
    m_seen = {};
    uint32_t d = Open(nullptr);
    DlgMsgSetNoText(d, TextEncodeId(1358));
    DlgMsgSetYesText(d, TextEncodeId(1359));
    DlgTimeoutStart(d, 15);
    Steps(30);
    uint32_t b = FrameGetChild(d, button);
    ASSERT_TRUE(b);
    FrameNotifyParent(b, 6, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(d));
    for (int s = 0; s < 20 * 60; ++s)
      Steps(1);
    uint32_t answer = button == DLG_MSG_CHILD_NO ? DLG_MSG_NOTIFY_NO : DLG_MSG_NOTIFY_YES;
    EXPECT_EQ(m_seen.notifies, std::vector<uint32_t>{answer});
  }
}

TEST_F(DlgTimeoutTest, ReauthButtonWaitsForTheBoxToClose) {
  uint32_t panel = FrameCreate(m_parent, 0, 4, UiReauthProc, nullptr, nullptr);
  FrameSetRect(panel, {0, 0}, {400, 200});
  Steps(2);
  uint32_t button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
  ASSERT_TRUE(button);
  ASSERT_TRUE(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT));
  EXPECT_TRUE(FrameIsEnabled(button));
  FrameNotifyParent(button, 6, nullptr, nullptr);
  EXPECT_FALSE(FrameIsEnabled(button));
  uint32_t box = FrameGetChild(panel, UI_REAUTH_CHILD_BOX);
  ASSERT_TRUE(box);
  // The box's 7 (the dialog finished with its first answer) leaves it disabled.
  FrameNotifyParent(box, 7, nullptr, nullptr);
  EXPECT_FALSE(FrameIsEnabled(button));
  FrameNotifyParent(box, 6, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(button));
  // Layout: the text in the middle band, the button centred at a quarter.
  FramePoint pos, size, parentSize;
  FrameGetPlacement(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT), &pos, &size, &parentSize, nullptr);
  EXPECT_FLOAT_EQ(size.x, 300);
  EXPECT_FLOAT_EQ(pos.y, 90);
  FrameGetPlacement(button, &pos, &size, &parentSize, nullptr);
  EXPECT_FLOAT_EQ(pos.x, (400 - size.x) / 2);
  EXPECT_FLOAT_EQ(pos.y, 50);
  FrameDestroy(panel);
}

}  // namespace
