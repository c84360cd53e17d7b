#include "yv/ui/game/gmnotice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccchat.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"

namespace {

struct NoticeFakes {
  uint32_t slotSkill = 0;
  std::vector<std::pair<uint32_t, std::u16string>> lines;
};
NoticeFakes g_notice;

const GmNoticeServices NOTICE_FAKES = {
    [] { return 5u; },
    [](uint32_t, uint32_t, uint32_t *skill, uint32_t *copy) {
      *skill = g_notice.slotSkill;
      *copy = 0;
    },
    [](uint32_t channel, const char16_t *coded) { g_notice.lines.push_back({channel, coded}); },
};

class GmNoticeTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    g_notice = {};
    m_old = GmNoticeSetServices(&NOTICE_FAKES);
    // The view's three queues: hints first, then blurbs, then notify texts.
    const struct {
      int32_t code;
      uint32_t priority;
      uint32_t *queue;
    } queues[] = {{96, 0, &m_notify}, {95, 2, &m_hints}, {97, 1, &m_blurbs}};
    for (const auto &q : queues) {
      uint32_t priority = q.priority;
      *q.queue = FrameCreate(m_listener, 0, q.code, UiFrameQueueProc, &priority, nullptr);
      FrameSetRect(*q.queue, {0, 0}, {400, 300});
    }
    m_skill = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
  }
  void TearDown() override {
    for (uint32_t q : {m_notify, m_hints, m_blurbs})
      FrameDestroy(q);
    GmNoticeSetServices(m_old);
    GmCtlCardTest::TearDown();
  }
  static uint32_t Enqueue(uint32_t queue, int32_t code, FrameProc proc, void *record) {
    UiPlacementItem item = {0, code, proc, record};
    uint32_t created = 0;
    FrameSendMessage(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &created);
    return created;
  }
  uint32_t Notify(const std::u16string &text) {
    const char16_t *record[1] = {GmCtlCardLiteral(text)};
    return Enqueue(m_notify, 0, GmNotifyTextProc, record);
  }
  uint32_t HintOf(uint32_t id, const std::u16string &text, uint32_t ms, uint32_t kind = 0,
                  uint32_t picture = 0) {
    CharCliChatHint hint = {id, text.empty() ? nullptr : GmCtlCardLiteral(text), picture, ms,
                            kind};
    return Enqueue(m_hints, (int32_t)id, GmHintProc, &hint);
  }
  uint32_t Blurb(uint32_t kind, const void *record) {
    GmUnlock unlock = {kind, record};
    return Enqueue(m_blurbs, 0, GmUnlockBlurbProc, &unlock);
  }
  // Passes of 50 ms with the string table answering.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      m_table.Update(50);
      m_rig->Step(50);
      PropContextSet(s_eventProps);
    }
  }
  // How long the notice stays the shown one from now, in 50 ms passes, up
  // to a minute.
  uint32_t ShownFor(uint32_t item) {
    uint32_t ms = 0;
    while (UiFrameQueueGetActive() == item && ms < 60000) {
      Run(50);
      ms += 50;
    }
    return ms;
  }

  const GmNoticeServices *m_old = nullptr;
  uint32_t m_notify = 0, m_hints = 0, m_blurbs = 0;
  uint32_t m_skill = 0;
};

// A notify text of five characters reads in 1.375 s: it shows for the
// minimum of 4 s, from the start of its fade-in, then fades out over 1 s
// and goes.
TEST_F(GmNoticeTest, NotifyTextShowsAtLeastFourSeconds) {
  const uint32_t item = Notify(u"abcde");
  ASSERT_TRUE(item);
  EXPECT_EQ(UiFrameQueueGetActive(), item);
  EXPECT_EQ(FrameGetOpacity(item), 0);
  // The text decodes on the next pass; the fade-in and the timer start then.
  Run(50);
  EXPECT_GT(FrameGetOpacity(item), 0);
  EXPECT_LT(FrameGetOpacity(item), 1);
  // It asks its queue for the room of its one line.
  FramePoint size = {};
  FrameMeasure(&size, item, {400, 300});
  EXPECT_GT(size.x, 0);
  EXPECT_GT(size.y, 0);
  EXPECT_LT(size.y, 100);
  const uint32_t shown = ShownFor(item) + 50;
  EXPECT_NEAR(shown, 4000, 60);
  EXPECT_TRUE(FrameIsValid(item));
  EXPECT_LT(FrameGetOpacity(item), 1);
  Run(1100);
  EXPECT_FALSE(FrameIsValid(item));
}

// A hint with its own time shows for it plus a second whatever its text;
// one without follows its text's length.
TEST_F(GmNoticeTest, HintShowsForItsTimeOrItsText) {
  const std::u16string forty(40, u'x');
  const struct {
    uint32_t ms;
    std::u16string text;
    uint32_t expected;
  } cases[] = {
      {15000, u"short", 16000},
      {15000, forty, 16000},
      {0, forty, 5000},      // 1 + 0.075 x 40, and a second
      {0, u"abcd", 2300},    // 1.3 s, and a second
      {2000, u"", 3000},     // no text: the picture alone
  };
  uint32_t id = 1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ms);
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const uint32_t hint = HintOf(id++, c.text, c.ms);
    ASSERT_EQ(UiFrameQueueGetActive(), hint);
    EXPECT_NEAR(ShownFor(hint), c.expected, 110);
    Run(1100);
    EXPECT_FALSE(FrameIsValid(hint));
  }
}

// Without text or time, a hint would hold the queues for good: it shows
// as long as an empty text reads.
TEST_F(GmNoticeTest, HintWithNothingToReadStillEnds) {
  const uint32_t hint = HintOf(3, u"", 0);
  EXPECT_NEAR(ShownFor(hint), 2000, 110);
}

// One notice at a time across the queues: the second waits hidden until
// the first one's time is up, whichever queue it is in; a hint queued
// meanwhile goes before an older blurb.
TEST_F(GmNoticeTest, OneNoticeAtATimeAcrossTheQueues) {
  const uint32_t notify = Notify(u"abcde");
  const uint32_t skill[1] = {m_skill};
  const uint32_t blurb = Blurb(GM_UNLOCK_SKILL, skill);
  const uint32_t hint = HintOf(4, u"a hint", 3000);
  Run(100);
  EXPECT_EQ(UiFrameQueueGetActive(), notify);
  EXPECT_FALSE(FrameIsShown(blurb));
  EXPECT_FALSE(FrameIsShown(hint));
  EXPECT_EQ(FrameGetOpacity(hint), 0);
  ShownFor(notify);
  EXPECT_EQ(UiFrameQueueGetActive(), hint);
  EXPECT_TRUE(FrameIsShown(hint));
  EXPECT_FALSE(FrameIsShown(blurb));
  ShownFor(hint);
  EXPECT_EQ(UiFrameQueueGetActive(), blurb);
  EXPECT_TRUE(g_notice.lines.size() == 1);
}

// A withdrawn hint that shows fades out at once and the next notice shows;
// one that still waits is gone at once.
TEST_F(GmNoticeTest, WithdrawnHintFadesOutAndTheNextShows) {
  const uint32_t shown = HintOf(7, u"first", 10000);
  const uint32_t waiting = HintOf(8, u"second", 10000);
  const uint32_t notify = Notify(u"abcde");
  Run(1500);
  ASSERT_EQ(UiFrameQueueGetActive(), shown);
  FrameSendMessage(m_hints, UI_FRAME_QUEUE_MSG_DEQUEUE, (void *)(intptr_t)8, nullptr);
  EXPECT_FALSE(FrameIsValid(waiting));
  FrameSendMessage(m_hints, UI_FRAME_QUEUE_MSG_DEQUEUE, (void *)(intptr_t)7, nullptr);
  EXPECT_EQ(UiFrameQueueGetActive(), notify);
  // Still visible while it fades, then gone; no second hand-over happens.
  EXPECT_TRUE(FrameIsShown(shown));
  Run(500);
  EXPECT_GT(FrameGetOpacity(shown), 0);
  EXPECT_LT(FrameGetOpacity(shown), 1);
  Run(600);
  EXPECT_FALSE(FrameIsValid(shown));
  EXPECT_EQ(UiFrameQueueGetActive(), notify);
}

// The hint's skill icon stands on the side of the nearer screen edge.
TEST_F(GmNoticeTest, HintIconOnTheNearerEdge) {
  g_notice.slotSkill = m_skill;
  for (bool right : {false, true}) {
    SCOPED_TRACE(right);
    FrameSetRect(m_hints, {right ? 700.0f : 0.0f, 0}, {300, 300});
    const uint32_t hint = HintOf(right ? 11 : 10, u"use this skill now", 5000, 6 + 2);
    Run(200);
    const uint32_t icon = FrameGetChild(hint, GM_HINT_CHILD_SKILL);
    const uint32_t text = FrameGetChild(hint, GM_HINT_CHILD_TEXT);
    ASSERT_TRUE(icon && text);
    const FrameRect i = RectOf(icon), t = RectOf(text);
    EXPECT_EQ(i.x1 - i.x0, 64);
    if (right)
      EXPECT_GE(i.x0, t.x1);
    else
      EXPECT_LE(i.x1, t.x0);
    FrameDestroy(hint);
  }
  // An empty slot shows no icon.
  g_notice.slotSkill = 0;
  const uint32_t hint = HintOf(12, u"empty slot", 5000, 7);
  EXPECT_FALSE(FrameGetChild(hint, GM_HINT_CHILD_SKILL));
  EXPECT_TRUE(FrameGetChild(hint, GM_HINT_CHILD_TEXT));
}

// A blurb stays at least 7 s and says in the chat what was unlocked, with
// the name as its argument.
TEST_F(GmNoticeTest, BlurbStaysSevenSecondsAndTellsTheChat) {
  uint32_t mission = 1;
  while (mission < MISSIONS && !ConstMissionGetClientData(mission)->words[29])
    ++mission;
  ASSERT_LT(mission, MISSIONS);
  const uint32_t missionRecord[1] = {mission};
  const uint32_t skillRecord[1] = {m_skill};
  const AccountCliPvpUnlockNotice reward = {3, GmCtlCardLiteral(u"a reward"), 0, 0};
  const struct {
    uint32_t kind;
    const void *record;
    uint32_t chatText;
    const char16_t *name;
  } cases[] = {
      {GM_UNLOCK_MISSION, missionRecord, 1158,
       TextEncodeId(ConstMissionGetClientData(mission)->words[29])},
      {GM_UNLOCK_SKILL, skillRecord, 1159, TextEncodeId(ConstSkillGet(m_skill)->name)},
      {GM_UNLOCK_REWARD, &reward, 1157, reward.text},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    g_notice.lines.clear();
    const std::u16string name = c.name;
    const uint32_t blurb = Blurb(c.kind, c.record);
    ASSERT_TRUE(blurb);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(blurb, GM_BLURB_CHILD_NAME)), c.kind);
    const uint32_t shown = ShownFor(blurb);
    EXPECT_GE(shown, 6950u);
    EXPECT_LE(shown, 7200u);
    ASSERT_EQ(g_notice.lines.size(), 1u);
    EXPECT_EQ(g_notice.lines[0].first, 10u);
    EXPECT_EQ(g_notice.lines[0].second,
              std::u16string(TextEncodeIdArgs(c.chatText, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u)));
    Run(1100);
    EXPECT_FALSE(FrameIsValid(blurb));
  }
}

// A double click on a blurb puts it away at once and the next notice shows;
// records the blurb cannot show leave the queue without holding it.
TEST_F(GmNoticeTest, BlurbDoubleClickAndUnknownRecords) {
  const uint32_t skillRecord[1] = {m_skill};
  const uint32_t blurb = Blurb(GM_UNLOCK_SKILL, skillRecord);
  const uint32_t bad[1] = {MISSIONS};
  const uint32_t unknown = Blurb(GM_UNLOCK_MISSION, bad);
  const uint32_t badKind = Blurb(4, skillRecord);
  const uint32_t notify = Notify(u"next");
  Run(200);
  ASSERT_EQ(UiFrameQueueGetActive(), blurb);
  Run(1000);
  // A point on the blurb's texts, which leave the mouse to it.
  const uint32_t title = FrameGetChild(blurb, GM_BLURB_CHILD_TITLE);
  FramePoint size = {}, at = {}, root = {};
  FrameGetPlacement(title, nullptr, &size, nullptr, nullptr);
  FrameConvertPoint(&at, title, {size.x / 2, size.y / 2}, 0);
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  const WinPoint p = m_rig->UiToPixel(at.x / root.x, at.y / root.y);
  m_rig->Click(0, p.x, p.y);
  Run(50);
  EXPECT_TRUE(FrameIsValid(blurb));
  m_rig->ButtonDown(0, p.x, p.y, true);
  m_rig->ButtonUp(0, p.x, p.y);
  Run(50);
  EXPECT_FALSE(FrameIsValid(blurb));
  Run(200);
  EXPECT_FALSE(FrameIsValid(unknown));
  EXPECT_FALSE(FrameIsValid(badKind));
  EXPECT_EQ(UiFrameQueueGetActive(), notify);
}

}  // namespace
