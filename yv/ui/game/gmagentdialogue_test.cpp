/*
 * Runs GmAgentDialogueProc entries against a fake clock and checks how long a spoken line stays
 * up, what it writes to the chat and when it leaves its queue. The fixture installs fake services
 * and creates a QueueProc frame as the entries' parent; both work on the World behind g_world,
 * which supplies the time and the queue's answers and collects sounds, chat lines and leaves. A
 * test creates an entry, sends it the start message, moves time on with RunTo and then compares
 * what the World has gathered. The last test puts the entries under UiFrameQueueProc instead.
 */
#include "yv/ui/game/gmagentdialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frfade.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uiplacement.h"

namespace {

constexpr uint32_t AGENT = 40;

struct World {
  uint32_t now = 0;
  bool active = true, more = false;
  uint32_t leaves = 0;
  std::vector<uint32_t> sounds;
  std::vector<std::u16string> chat;  // line, name
  std::vector<uint32_t> chatWords;   // channel, agent, last word
};
World *g_world;

GmAgentDialogueServices Fake() {
  // Takes the table that the null call hands back, then puts it in force again, so building the
  // fake changes nothing by itself. Entries not replaced below keep what that table held.
  GmAgentDialogueServices s = GmAgentDialogueSetServices(nullptr);
  GmAgentDialogueSetServices(&s);
  s.nowMs = [] { return g_world->now; };
  s.composite = [](uint32_t) -> HComposite { return nullptr; };
  s.readSeconds = [](const char16_t *text) { return text && *text ? 2.5f : 1.0f; };
  s.playSound = [](uint32_t fileId) { g_world->sounds.push_back(fileId); };
  return s;
}

// The view's dialogue queue as the entry sees it.
int32_t QueueProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Answers the entry's questions from g_world and counts its leaves. The answers go through the
  // pointer in n->a, so a notification without one is passed over.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId == AGENT_DIALOGUE_NOTIFY_IS_ACTIVE && n->a)
      *(uint32_t *)n->a = g_world->active;
    if (n->notifyId == AGENT_DIALOGUE_NOTIFY_MORE_WAITING && n->a)
      *(uint32_t *)n->a = g_world->more;
    if (n->notifyId == AGENT_DIALOGUE_NOTIFY_LEAVE)
      ++g_world->leaves;
    return 1;
  }
  if (hdr->msgId == UI_MSG_CHAT_AGENT_LINE && param) {
    auto *line = (const CharCliChatAgentLine *)param;
    // The text goes in first and the name second. A null becomes an empty string, so each line
    // adds exactly two elements and the pairs stay aligned.
    g_world->chat.push_back(line->text ? line->text : u"");
    g_world->chat.push_back(line->shortName ? line->shortName : u"");
    // Replaced with each line, unlike chat, which grows.
    g_world->chatWords = {line->channel, line->agent, line->reserved};
  }
  return FrameDefProc(hdr, param, extra);
}

class GmAgentDialogueTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the text module's context
    g_world = &m_world;
    m_saved = GmAgentDialogueSetServices(nullptr);
    const GmAgentDialogueServices fake = Fake();
    GmAgentDialogueSetServices(&fake);
    m_queue = FrameCreate(m_parent, 0, 92, QueueProc, nullptr, nullptr);
    FrameSetRect(m_queue, {100, 100}, {400, 100});
    // Chat lines reach QueueProc through this registration, which is why they are still recorded
    // in the last test, where the entries have another parent.
    FrameRegisterMessage(m_queue, UI_MSG_CHAT_AGENT_LINE);
    const uint32_t lang = m_table.Language();
    // Text 8 is just its first string argument, so the encoded name and line decode to the
    // literals given here.
    m_table.Set(lang, 8, u"%str1%");
    m_name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Ranger", 0u);
    m_line = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"The bridge is out.", 0u);
  }
  void TearDown() override {
    // The base tears down first, while g_world is still set: the fakes and QueueProc read it
    // without a null check.
    UiCtlTest::TearDown();
    GmAgentDialogueSetServices(&m_saved);
    g_world = nullptr;
  }
  uint32_t Entry(uint32_t displayMs) {
    // The record lives on this stack frame, but the strings it points to belong to the fixture and
    // outlast the entry's creation.
    GmAgentDialogueCreate rec = {AGENT, m_name.c_str(), m_line.c_str(), displayMs};
    uint32_t entry = FrameCreate(m_queue, 0, 1, GmAgentDialogueProc, &rec, nullptr);
    FrameSetRect(entry, {0, 0}, {400, 100});
    return entry;
  }
  static float Seconds(uint32_t entry) {
    // Stays -1 if the entry does not answer, which no expected time matches.
    float seconds = -1;
    FrameSendMessage(entry, AGENT_DIALOGUE_MSG_GET_SECONDS, nullptr, &seconds);
    return seconds;
  }
  // Runs the clock on to ms since the start, in 10 ms passes.
  void RunTo(uint32_t ms) {
    // The target is an absolute time, so a value already reached runs no pass. Each pass moves the
    // clock before the text table and the frames, so they see the new time.
    while (m_world.now < ms) {
      m_world.now += 10;
      m_table.Update(10);
      m_rig->Step(10);
      // Sets the context again after each pass, so the test's next calls run with it.
      PropContextSet(s_eventProps);
    }
  }

  World m_world;
  GmAgentDialogueServices m_saved;
  uint32_t m_queue = 0;
  std::u16string m_name, m_line;
};

TEST_F(GmAgentDialogueTest, StartFadesInPlaysItsSoundAndWritesTheLineToTheChat) {
  uint32_t entry = Entry(3000);
  EXPECT_EQ(FrameGetOpacity(entry), 0.0f);
  FrameSendMessage(entry, AGENT_DIALOGUE_MSG_START, nullptr, nullptr);
  // 3000 ms gives 3 s, and the extra second makes 4.
  EXPECT_EQ(Seconds(entry), 4.0f);  // a second more with nothing waiting
  EXPECT_TRUE(FrameIsFading(entry));
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{AGENT_DIALOGUE_SOUND});
  EXPECT_EQ(m_world.chat, (std::vector<std::u16string>{m_line, m_name}));
  EXPECT_EQ(m_world.chatWords, (std::vector<uint32_t>{11, AGENT, 1}));
  // The two checks stand 50 ms on either side of the 4000 ms end, so an early or a late leave both
  // fail.
  RunTo(3950);
  EXPECT_EQ(m_world.leaves, 0u);
  RunTo(4050);
  EXPECT_EQ(m_world.leaves, 1u);
  // Leaving and being destroyed are separate steps: the frame has until 1200 ms after the 4 s to
  // go.
  RunTo(5200);
  EXPECT_FALSE(FrameIsValid(entry));
}

TEST_F(GmAgentDialogueTest, WaitingLinesHurryTheShownOne) {
  const struct {
    const char *name;
    uint32_t hurryAt;
    uint32_t leaveBy;  // ms since the start
  } CASES[] = {
      {"a 10 s line hurried after 1 s ends 4 s after its start", 1000, 4000},
      {"one running 5 s closes at once", 5000, 5000},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    // Back to zero, so that the times of each case count from its own start.
    m_world.now = 0;
    m_world.leaves = 0;
    uint32_t entry = Entry(10000);
    FrameSendMessage(entry, AGENT_DIALOGUE_MSG_START, nullptr, nullptr);
    EXPECT_EQ(Seconds(entry), 11.0f);
    RunTo(c.hurryAt);
    FrameSendMessage(entry, AGENT_DIALOGUE_MSG_HURRY, nullptr, nullptr);
    // In the second case both times are 5000, so no pass runs here and the leave must already have
    // been counted when the hurry message returns.
    if (c.leaveBy > c.hurryAt)
      RunTo(c.leaveBy - 50);
    EXPECT_EQ(m_world.leaves, c.leaveBy > c.hurryAt ? 0u : 1u);
    RunTo(c.leaveBy + 50);
    EXPECT_EQ(m_world.leaves, 1u);
    RunTo(c.leaveBy + 1200);
    EXPECT_FALSE(FrameIsValid(entry));
  }
  // A line started while another waits shows 4 s at most.
  m_world.more = true;
  // The same 10000 ms gave 11 s above; with more set, the entry learns of the waiting line at its
  // start and takes 4 s.
  uint32_t entry = Entry(10000);
  FrameSendMessage(entry, AGENT_DIALOGUE_MSG_START, nullptr, nullptr);
  EXPECT_EQ(Seconds(entry), 4.0f);
  // Destroyed by hand, as the clock is not run to its end.
  FrameDestroy(entry);
}

TEST_F(GmAgentDialogueTest, WithoutATimeTheLineStartsForItsReadingTimeOnceDecoded) {
  // A display time of 0 makes the entry use readSeconds: 2.5 s from the fake and the extra second
  // give 3.5.
  uint32_t entry = Entry(0);
  FrameSendMessage(entry, AGENT_DIALOGUE_MSG_START, nullptr, nullptr);
  EXPECT_TRUE(m_world.chat.empty());
  // The chat is empty right after the start message; the line is decoded during these passes, and
  // then the start takes effect.
  RunTo(100);
  EXPECT_EQ(Seconds(entry), 3.5f);
  EXPECT_EQ(m_world.chat.size(), 2u);
  // Closing at once fades it out without leaving the queue.
  uint32_t hide = 1;
  // The entry clears hide to 0, and the frame stays valid while it fades.
  FrameSendMessage(entry, AGENT_DIALOGUE_MSG_CLOSE, nullptr, &hide);
  EXPECT_EQ(hide, 0u);
  EXPECT_TRUE(FrameIsFading(entry));
  RunTo(1300);
  EXPECT_FALSE(FrameIsValid(entry));
  EXPECT_EQ(m_world.leaves, 0u);
}

// NPC speech as the view queues it: the queue shows the entry, which
// starts and writes its line to the chat; a second line waiting hurries it.
TEST_F(GmAgentDialogueTest, TheSpeechQueueShowsEntriesOneAfterAnother) {
  uint32_t kind = 3;
  uint32_t queue = FrameCreate(m_parent, 0, 93, UiFrameQueueProc, &kind, nullptr);
  FrameSetRect(queue, {100, 300}, {400, 100});
  CharCliChatSpeech first = {AGENT, m_name.c_str(), m_line.c_str(), 0, 0};
  // One item serves both enqueue calls, so the second entry speaks the same line for the same
  // agent.
  UiPlacementItem item = {0, 0, GmAgentDialogueProc, &first};
  uint32_t entry = 0;
  FrameSendMessage(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &entry);
  ASSERT_NE(entry, 0u);
  RunTo(200);
  EXPECT_EQ(UiFrameQueueGetActive(), entry);
  ASSERT_EQ(m_world.chat.size(), 2u);
  EXPECT_EQ(m_world.chat[0], m_line);
  EXPECT_EQ(Seconds(entry), 3.5f);  // the reading time and a second more
  uint32_t second = 0;
  FrameSendMessage(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &second);
  // Long enough for the first entry to end and the second to start, which brings the chat from two
  // strings to four.
  RunTo(5500);
  EXPECT_FALSE(FrameIsValid(entry));
  EXPECT_EQ(UiFrameQueueGetActive(), second);
  EXPECT_EQ(m_world.chat.size(), 4u);
  FrameDestroy(queue);
}

}  // namespace
