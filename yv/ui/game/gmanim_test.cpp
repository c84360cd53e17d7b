#include "yv/ui/game/gmanim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"

namespace {

struct PopupFakes {
  std::vector<std::u16string> lines;  // the character client's, coded
  std::vector<uint32_t> sounds;
};
PopupFakes g_popup;

const GmTextPopupServices POPUP_FAKES = {
    [](uint32_t *cursor, CharCliAnim *out) {
      if (*cursor >= g_popup.lines.size())
        return false;
      *out = {0, (char16_t *)g_popup.lines[(*cursor)++].c_str()};
      return true;
    },
    [](uint32_t fileId) { g_popup.sounds.push_back(fileId); },
};

// A queued item that stays shown until the test destroys it.
int32_t StayingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

class GmAnimTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    g_popup = {};
    m_old = GmTextPopupSetServices(&POPUP_FAKES);
  }
  void TearDown() override {
    GmTextPopupSetServices(m_old);
    GmCtlCardTest::TearDown();
  }
  static void Report(uint32_t agent, const std::u16string &name, const std::u16string &sequence) {
    std::u16string n = GmCtlCardLiteral(name), s = GmCtlCardLiteral(sequence);
    GmAnimReport report = {agent, n.c_str(), s.c_str(), s.c_str()};
    FrameBroadcastMessage(GM_MSG_ANIM_REPORT, &report, nullptr);
  }
  static uint32_t Rows(uint32_t monitor) {
    uint32_t n = 0;
    const uint32_t list = GmAnimMonitorGetList(monitor);
    for (uint32_t r = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); r;
         r = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, r))
      n += !FrameIsDestroying(r);
    return n;
  }
  static void Line(const std::u16string &text, uint32_t flags) {
    std::u16string coded = GmCtlCardLiteral(text);
    CharCliChatAnimAdded added = {coded.c_str(), flags};
    FrameBroadcastMessage(GM_MSG_TEXT_LINE_ADDED, &added, nullptr);
  }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      m_table.Update(100);
      m_rig->Step(100);
      PropContextSet(s_eventProps);
    }
  }

  const GmTextPopupServices *m_old = nullptr;
};

// Reports of one agent share a row; the last removal hides the window and
// the next report shows it again. Closing only hides it, and a report for a
// row it has does not bring it back.
TEST_F(GmAnimTest, MonitorRowsFollowTheReports) {
  const std::u16string name = GmCtlCardLiteral(u"Scout"), seq = GmCtlCardLiteral(u"idle");
  GmAnimReport first = {7, name.c_str(), seq.c_str(), seq.c_str()};
  const uint32_t monitor = FrameCreate(m_listener, 0, 0, GmAnimMonitorProc, &first, nullptr);
  FrameSetRect(monitor, {0, 0}, {500, 300});
  Steps();
  EXPECT_TRUE(FrameIsShown(monitor));
  EXPECT_EQ(Rows(monitor), 1u);
  Report(7, u"Scout", u"walk");
  EXPECT_EQ(Rows(monitor), 1u);
  Steps();
  TArray<char16_t> text;
  CtlTextGetText(FrameGetChild(FrameGetChild(GmAnimMonitorGetList(monitor), 7), 2), &text);
  EXPECT_EQ(std::u16string(text.Count() ? text.Ptr() : u""), u"walk");
  Report(8, u"Guard", u"idle");
  EXPECT_EQ(Rows(monitor), 2u);

  FrameClose(monitor);
  EXPECT_TRUE(FrameIsValid(monitor));
  EXPECT_FALSE(FrameIsShown(monitor));
  Report(8, u"Guard", u"run");
  EXPECT_FALSE(FrameIsShown(monitor));
  Report(9, u"Archer", u"idle");
  EXPECT_TRUE(FrameIsShown(monitor));

  FrameBroadcastMessage(GM_MSG_ANIM_GONE, (void *)(uintptr_t)42, nullptr);  // no row
  EXPECT_EQ(Rows(monitor), 3u);
  for (uint32_t agent : {7u, 8u, 9u}) {
    EXPECT_TRUE(FrameIsShown(monitor));
    FrameBroadcastMessage(GM_MSG_ANIM_GONE, (void *)(uintptr_t)agent, nullptr);
  }
  EXPECT_FALSE(FrameIsShown(monitor));
  Report(7, u"Scout", u"idle");
  EXPECT_TRUE(FrameIsShown(monitor));
  EXPECT_EQ(Rows(monitor), 1u);
  FrameDestroy(monitor);
}

// A row that once measured three lines tall stays so when its texts get
// shorter.
TEST_F(GmAnimTest, RowsNeverShrink) {
  const std::u16string longName = GmCtlCardLiteral(
      u"a name long enough to wrap over several lines in its narrow column of the monitor");
  const std::u16string shortName = GmCtlCardLiteral(u"x");
  GmAnimReport report = {5, longName.c_str(), shortName.c_str(), shortName.c_str()};
  const uint32_t row = FrameCreate(m_listener, 0, 5, GmAnimRowProc, &report, nullptr);
  Steps();
  FramePoint tall = {};
  FrameMeasure(&tall, row, {300, 0});
  report.name = shortName.c_str();
  FrameSendMessage(row, GM_MSG_ANIM_REPORT, &report, nullptr);
  Steps();
  FramePoint one = {};
  FrameMeasure(&one, FrameGetChild(row, 0), {30, 0});
  FramePoint after = {};
  FrameMeasure(&after, row, {300, 0});
  EXPECT_GT(tall.y, 2 * one.y);
  EXPECT_EQ(after.y, tall.y);
  FrameDestroy(row);
}

class GmTextPopupTest : public GmAnimTest {
protected:
  void SetUp() override {
    GmAnimTest::SetUp();
    uint32_t kind = 0;
    m_queue = FrameCreate(m_listener, 0, 94, UiFrameQueueProc, &kind, nullptr);
    FrameSetRect(m_queue, {0, 0}, {600, 400});
  }
  void TearDown() override {
    FrameDestroy(m_queue);
    GmAnimTest::TearDown();
  }
  uint32_t Popup() const { return FrameGetChild(m_queue, 0); }
  uint32_t Lines() const {
    uint32_t n = 0;
    const uint32_t list = FrameGetChild(Popup(), GM_TEXT_POPUP_CHILD_LIST);
    for (uint32_t r = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); r;
         r = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, r))
      n += !FrameIsDestroying(r);
    return n;
  }
  uint32_t m_queue = 0;
};

// The first line of an empty popup shows it with the sound; further lines
// show it again and restart its 21 seconds without the sound; a line that
// replaces the others arrives in an empty popup and sounds again.
TEST_F(GmTextPopupTest, LinesShowThePopupAndTheFirstSounds) {
  GmTextPopupAddStanding(m_queue);
  const uint32_t popup = Popup();
  ASSERT_TRUE(popup);
  EXPECT_NE(UiFrameQueueGetActive(), popup);  // nothing to show yet
  Line(u"The gate opens at dawn.", GM_TEXT_LINE_HEADING);
  EXPECT_EQ(UiFrameQueueGetActive(), popup);
  EXPECT_EQ(g_popup.sounds, (std::vector<uint32_t>{GM_TEXT_POPUP_SOUND}));
  Run(500);
  EXPECT_GT(FrameGetOpacity(popup), 0);
  Run(14500);
  Line(u"Bring the key.", 0);
  EXPECT_EQ(g_popup.sounds.size(), 1u);
  EXPECT_EQ(Lines(), 2u);
  Run(20000);  // 35 s after the first line: the second's 21 s still run
  EXPECT_EQ(UiFrameQueueGetActive(), popup);
  Run(1500);
  EXPECT_NE(UiFrameQueueGetActive(), popup);
  Run(1000);
  EXPECT_FALSE(FrameIsShown(popup));
  Line(u"Everything changed.", GM_TEXT_LINE_REPLACES);
  EXPECT_EQ(Lines(), 1u);
  EXPECT_EQ(g_popup.sounds.size(), 2u);
  EXPECT_EQ(UiFrameQueueGetActive(), popup);
}

// A line that arrives while another notice shows is kept but not shown;
// the sound waits for the popup's turn.
TEST_F(GmTextPopupTest, HeldBackLineKeepsTheSound) {
  g_popup.lines = {GmCtlCardLiteral(u"An old line.")};
  uint32_t kind = 1;
  const uint32_t other = FrameCreate(m_listener, 0, 97, UiFrameQueueProc, &kind, nullptr);
  UiPlacementItem item = {0, 3, StayingProc, nullptr};
  uint32_t busy = 0;
  FrameSendMessage(other, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &busy);
  ASSERT_EQ(UiFrameQueueGetActive(), busy);
  GmTextPopupAddStanding(m_queue);
  const uint32_t popup = Popup();
  EXPECT_EQ(Lines(), 1u);  // the client's lines are there from the start
  Line(u"A new line.", 0);
  EXPECT_EQ(Lines(), 2u);
  EXPECT_TRUE(g_popup.sounds.empty());
  EXPECT_EQ(FrameGetOpacity(popup), 0);
  FrameDestroy(busy);
  EXPECT_EQ(UiFrameQueueGetActive(), popup);
  EXPECT_EQ(g_popup.sounds.size(), 1u);
  FrameDestroy(other);
}

}  // namespace
