/*
 * Runs the progress bar in the control test rig with a probe class, ProgressSkinProc, stacked on
 * top of it. The tests set state through the CtlProgress wrappers, step the rig so that the bar
 * draws, and compare what the probe stored in g_progressSeen with the expected text and fill. That
 * record is shared, so MakeBar clears it before it creates a bar. The refusal test instead expects
 * failed assertions to end the process.
 */
#include "engine/controls/ctlprogress.h"

#include <string>
#include <vector>

#include "engine/controls/ctlbtn_test.h"

namespace {

// A "-" stands for a null text, which keeps it apart from an empty string. The fills pile up over
// the frames, so the last entry is the newest.
struct ProgressSeen {
  std::u16string barText = u"-";
  int texts = 0;
  std::vector<FrameRect> fills;
};
ProgressSeen g_progressSeen;

// Only watches: whatever it records, the message still goes on to FrameDefProc.
int32_t ProgressSkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_PROGRESS_MSG_BAR) {
    auto *bar = (const CtlProgressBarRec *)param;
    g_progressSeen.barText = bar->text ? bar->text : u"-";
  } else if (hdr->msgId == CTL_PROGRESS_MSG_TEXT) {
    ++g_progressSeen.texts;
  } else if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST &&
             ((const FrameContentRequest *)param)->kind == 1) {
    g_progressSeen.fills.push_back(((const FrameContentRequest *)param)->rect);
  }
  return FrameDefProc(hdr, param, extra);
}

class CtlProgressTest : public CtlRigTest {
protected:
  uint32_t MakeBar(uint32_t style, FramePoint size = {200, 30}) {
    g_progressSeen = {};
    uint32_t bar = Make(CtlProgressProc, style, 5, nullptr, {10, 10}, size);
    FrameAddClass(bar, ProgressSkinProc, 0);
    return bar;
  }
};

// 50 of 200 is 25 percent, and percent wins when both bits are set. 0 of 0 must give 0% without a
// division by zero. 4000000000 times 100 does not fit 32 bits, so that row catches a percentage
// worked out too narrowly.
TEST_F(CtlProgressTest, AutomaticTextsFollowValueAndMaximum) {
  struct Case {
    uint32_t style;
    uint32_t current, maximum;
    const char16_t *text;
  } cases[] = {
      {CTL_PROGRESS_STYLE_PERCENT_TEXT, 50, 200, u"25%"},
      {CTL_PROGRESS_STYLE_VALUE_TEXT, 50, 200, u"50 / 200"},
      {CTL_PROGRESS_AUTO_TEXT_STYLE_MASK, 50, 200, u"25%"},
      {CTL_PROGRESS_STYLE_PERCENT_TEXT, 0, 0, u"0%"},
      {CTL_PROGRESS_STYLE_PERCENT_TEXT, 4000000000u, 4000000000u, u"100%"},
      {0, 50, 200, u"-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    uint32_t bar = MakeBar(c.style);
    CtlProgressSetMax(bar, c.maximum);
    CtlProgressSetValue(bar, c.current);
    m_rig->Step(16);
    EXPECT_EQ(g_progressSeen.barText, c.text);
    EXPECT_EQ(CtlProgressGetValue(bar), c.current);
    EXPECT_EQ(CtlProgressGetMax(bar), c.maximum);
    FrameDestroy(bar);
  }
  uint32_t bar = MakeBar(0);
  CtlProgressSetMax(bar, 200);
  CtlProgressSetPercent(bar, 30);
  EXPECT_EQ(CtlProgressGetValue(bar), 60u);
}

TEST_F(CtlProgressTest, CountingStopsAtTheEndAndNotifies) {
  struct Case {
    float rate;
    uint32_t start;
    uint32_t end;
  } cases[] = {{10, 0, 25}, {-10, 25, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    uint32_t bar = MakeBar(0);
    CtlProgressSetMax(bar, 25);
    CtlProgressSetValue(bar, c.start);
    m_rig->Step(16);
    CtlHeard();
    CtlProgressSetIncrementsPerSecond(bar, c.rate);
    uint32_t doneAt = 0;
    for (uint32_t t = 20; t <= 4000; t += 20) {
      m_rig->Step(20);
      uint32_t v = CtlProgressGetValue(bar);
      // The value is unsigned, so counting below 0 would wrap to a huge number and fail here.
      EXPECT_LE(v, 25u);
      if (!doneAt && CtlHeard("notify") == "notify 5:6 0")
        doneAt = t;
    }
    EXPECT_EQ(CtlProgressGetValue(bar), c.end);
    // 25 units at 10 per second take 2500 ms; 60 allows for three steps of 20.
    EXPECT_NEAR((double)doneAt, 2500.0, 60.0);
    FrameDestroy(bar);
  }
}

TEST_F(CtlProgressTest, TallBarFillsUpwardWithoutText) {
  uint32_t bar = MakeBar(CTL_PROGRESS_STYLE_PERCENT_TEXT, {20, 100});
  // No maximum is set, so the half-length fill below also pins the default maximum to 100.
  CtlProgressSetValue(bar, 50);
  m_rig->Step(16);
  EXPECT_EQ(g_progressSeen.texts, 0);
  ASSERT_FALSE(g_progressSeen.fills.empty());
  // Built along x in the turned rect {0, -20, 100, 0}: half of 100 long.
  FrameRect fill = g_progressSeen.fills.back();
  EXPECT_EQ(fill.x0, 0);
  EXPECT_EQ(fill.x1, 50);
  EXPECT_EQ(fill.y0, -20);
  EXPECT_EQ(fill.y1, 0);
  uint32_t wide = MakeBar(CTL_PROGRESS_STYLE_PERCENT_TEXT, {200, 30});
  m_rig->Step(16);
  EXPECT_EQ(g_progressSeen.texts, 1);
  FrameDestroy(wide);
}

TEST_F(CtlProgressTest, CodedTextIsRefusedUnderAnAutomaticStyle) {
  uint32_t bar = MakeBar(CTL_PROGRESS_STYLE_VALUE_TEXT);
  EXPECT_DEATH(CtlProgressSetCodedText(bar, m_coded),
               "CTL_PROGRESS_AUTO_TEXT_STYLE_MASK");
  EXPECT_DEATH(FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_VALUE, nullptr, nullptr), "curr");
}

TEST_F(CtlProgressTest, CodedTextIsDecodedAndCleared) {
  uint32_t bar = MakeBar(0);
  CtlProgressSetCodedText(bar, m_coded);
  Decode();
  m_rig->Step(16);
  EXPECT_EQ(g_progressSeen.barText, u"Hello");
  CtlProgressSetCodedText(bar, nullptr);
  m_rig->Step(16);
  EXPECT_EQ(g_progressSeen.barText, u"-");
}

}  // namespace
