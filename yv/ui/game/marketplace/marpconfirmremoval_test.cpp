// The marketplace removal confirmation: its message, its answers and the
// context a caller keeps in it.
#include "yv/ui/game/marketplace/marketplace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frame_internal.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Drives the confirmation dialog through real frame messages under an owner frame that records
// what it is told. The fixture swaps the item name service for a fake that logs each request, and
// fills the string table with short messages, so the text can be compared whole. Open creates a
// dialog and runs the passes that decode its text; the tests then click, send messages or read the
// recorded notices. The recorders are reached through globals that are valid only between SetUp
// and TearDown.
enum : uint32_t { SWORD = 40, DYE = 41 };

struct Notice {
  uint32_t id, target, second;
};
// OwnerProc and the fake name service are plain functions with no access to the fixture, so they
// reach its vectors through these pointers.
std::vector<Notice> *g_notices;
std::vector<std::pair<uint32_t, uint32_t>> *g_named;

int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && g_notices) {
    auto *n = (const FrameNotifyRec *)param;
    // Records and consumes only notifications from FRAME_NOTIFY_EX upward; lower ones get the
    // default handling.
    if (n->notifyId >= FRAME_NOTIFY_EX) {
      auto *w = (const uint32_t *)n->a;
      // The words are copied out because the dialog keeps them on its stack. A notice without
      // words records 99 as its second value, which the check for 0 would catch.
      g_notices->push_back({n->notifyId, w ? w[0] : 0, w ? w[1] : 99});
      return 1;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Gives gtest a narrow string it can print when a comparison fails; units outside ASCII become
// question marks.
std::string Utf8(const std::u16string &s) {
  std::string out;
  for (char16_t c : s)
    out += c < 128 ? (char)c : '?';
  return out;
}

class MarpTest : public UiCtlTest {
protected:
  void SetUp() override {
    // The base comes first because the lines below use its string table and parent frame.
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_notices = &m_notices;
    g_named = &m_named;
    static const MarpServices FAKE = {
        [](uint32_t item, uint32_t flags) -> const char16_t * {
          g_named->push_back({item, flags});
          // Static, so the returned pointer outlives the call; it holds until the next name is
          // asked for.
          static std::u16string name;
          name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST,
                                  item == SWORD ? u"Iron Sword" : u"Dye", 0);
          return name.c_str();
        }};
    m_old = MarpSetServices(&FAKE);
    const uint32_t lang = m_table.Language();
    // Text 8 is nothing but its argument, so the fake's coded name decodes to the plain literal,
    // such as Iron Sword.
    m_table.Set(lang, 8, u"%str1%");
    // Serves reason 6, and the next entry serves reason 3: the two whose text is compared.
    m_table.Set(lang, 78779, u"Using %str1% ends its listing.");
    m_table.Set(lang, 78776, u"Placing %str1% ends its listing.");
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  void TearDown() override {
    // The owner goes while the recorders are still in place, since OwnerProc may run during
    // destruction. The globals are cleared last.
    FrameDestroy(m_owner);
    UiCtlTest::TearDown();
    MarpSetServices(&m_old);
    g_notices = nullptr;
    g_named = nullptr;
  }
  // Passing 0 as name exercises the fallback to the target.
  uint32_t Open(uint32_t target, uint32_t name, uint32_t reason) {
    MarpConfirmRemovalCreate create = {target, name, reason};
    const uint32_t dialog =
        FrameCreate(m_owner, 0, 5, MarpConfirmRemovalProc, &create, nullptr);
    FrameSetRect(dialog, {100, 100}, {300, 120});
    // The texts decode on the string table's passes.
    for (int i = 0; i < 5; ++i) {
      m_table.Update(10);
      m_rig->Step(10);
      PropContextSet(s_eventProps);
    }
    return dialog;
  }
  std::u16string Text(uint32_t dialog) {
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(dialog, MARP_CHILD_TEXT), &text);
    // An empty array yields an empty string, so its pointer is not read.
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }

  MarpServices m_old = {};
  uint32_t m_owner = 0;
  std::vector<Notice> m_notices;
  std::vector<std::pair<uint32_t, uint32_t>> m_named;
};

TEST_F(MarpTest, ReasonsHaveTheirTexts) {
  const uint32_t TEXTS[] = {78775, CONST_TEXT_NONE, 79421, 78776, 78777,
                            78778, 78779, 78779, 78779, 78779, CONST_TEXT_NONE};
  // The loop runs one past the last reason on purpose: 10 must give CONST_TEXT_NONE.
  for (uint32_t reason = 0; reason <= MARKETPLACE_CONFIRM_REMOVAL_REASONS; ++reason)
    EXPECT_EQ(MarpRemovalReasonText(reason), TEXTS[reason]) << reason;
}

TEST_F(MarpTest, ConfirmAndCancelAnswerWithTheTarget) {
  // The second case names an item other than its target, to show that the text follows the name
  // item while the notice carries the target.
  const struct {
    uint32_t target, name, reason;
    int32_t button;
    std::u16string text;
    uint32_t named, notify;
  } CASES[] = {
      {SWORD, 0, 6, MARP_CHILD_CONFIRM, u"Using Iron Sword ends its listing.", SWORD,
       MARP_NOTIFY_CONFIRMED},
      {SWORD, DYE, 3, MARP_CHILD_CANCEL, u"Placing Dye ends its listing.", DYE,
       MARP_NOTIFY_CANCELLED},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.reason);
    // Both cases share the fixture's vectors, so they are emptied to let each expect exactly one
    // entry.
    m_notices.clear();
    m_named.clear();
    const uint32_t dialog = Open(c.target, c.name, c.reason);
    EXPECT_EQ(Utf8(Text(dialog)), Utf8(c.text));
    // The name is asked for once per dialog, when it is created.
    ASSERT_EQ(m_named.size(), 1u);
    EXPECT_EQ(m_named[0].first, c.named);
    EXPECT_EQ(m_named[0].second, (uint32_t)MARP_NAME_FLAGS);
    CtlBtnClick(FrameGetChild(dialog, c.button));
    Steps(1);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].id, c.notify);
    EXPECT_EQ(m_notices[0].target, c.target);
    EXPECT_EQ(m_notices[0].second, 0u);
    EXPECT_FALSE(FrameIsValid(dialog)) << "either answer ends the dialog";
  }
}

TEST_F(MarpTest, TheCallersContextIsReadBack) {
  const uint32_t dialog = Open(SWORD, 0, 7);
  uint32_t target = 0;
  FrameSendMessage(dialog, MARP_MSG_GET_TARGET, nullptr, &target);
  EXPECT_EQ(target, (uint32_t)SWORD);
  FrameSendMessage(dialog, MARP_MSG_SET_AGENT, (void *)(uintptr_t)77, nullptr);
  const uint32_t slot[2] = {3, 12};
  FrameSendMessage(dialog, MARP_MSG_SET_INVENTORY_SLOT, (void *)slot, nullptr);
  // A second set replaces the first, so 78 must come back and not 77.
  FrameSendMessage(dialog, MARP_MSG_SET_AGENT, (void *)(uintptr_t)78, nullptr);
  uint32_t agent = 0, back[2] = {};
  FrameSendMessage(dialog, MARP_MSG_GET_AGENT, nullptr, &agent);
  FrameSendMessage(dialog, MARP_MSG_GET_INVENTORY_SLOT, nullptr, back);
  EXPECT_EQ(agent, 78u);
  EXPECT_EQ(back[0], 3u);
  EXPECT_EQ(back[1], 12u);
  // Closing the window counts as declining.
  FrameGetRecord(dialog)->msg.Send(FRAME_MSG_CLOSE_QUERY, nullptr, nullptr);
  // A count of one also shows that none of the set and get messages above notified the owner.
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].id, (uint32_t)MARP_NOTIFY_CANCELLED);
  // The close query leaves the dialog alive, so the test destroys it itself.
  FrameDestroy(dialog);
}

TEST_F(MarpTest, ReadingContextNeverSetIsAnAssertion) {
  const uint32_t dialog = Open(SWORD, 0, 6);
  uint32_t agent = 0;
  // The death test runs its statement in a child process and matches the assertion's message
  // there, so this process still has its dialog to destroy afterwards.
  EXPECT_DEATH(FrameSendMessage(dialog, MARP_MSG_GET_AGENT, nullptr, &agent), "m_contextAgentId");
  FrameDestroy(dialog);
}

}  // namespace
