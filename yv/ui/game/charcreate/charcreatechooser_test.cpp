/*
 * Drives the character chooser as the child of a test parent and checks what that parent hears.
 * The tests play the part of the cards and buttons: they send a child's message or notice by hand
 * and then read the global logs, which hold the notices, the chooser's enabled state at each one
 * and the sounds asked of the host. SetUp installs the host and empties the logs before it creates
 * the windows, so nothing from an earlier test is left in them.
 */
#include "yv/ui/game/charcreate/charcreatechooser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uikit.h"
#include "yv/ui/uicardselect.h"

namespace {

struct Note {
  uint32_t id;
  intptr_t a;
  bool operator==(const Note &) const = default;
};
std::vector<Note> g_notes;
std::vector<bool> g_enabledWhenTold;  // the chooser's state as the parent hears
std::vector<uint32_t> g_sounds;

// Reads the enabled state inside the handler, because a read after the call could not tell whether
// the chooser was disabled before or after it spoke. Notices below FRAME_NOTIFY_EX are not logged.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId >= FRAME_NOTIFY_EX) {
      g_notes.push_back({n->notifyId, (intptr_t)n->a});
      g_enabledWhenTold.push_back(FrameIsEnabled(n->childId));
    }
  }
  return FrameDefProc(hdr, param, extra);
}

class CharChooserTest : public testing::Test {
protected:
  void SetUp() override {
    UiRigOptions options = FrameRigOptions();
    options.start = [](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    // The rig's property context has to be current before the first window is created; TearDown
    // puts the saved one back.
    PropContextSet(s_eventProps);
    CharChooserHost host = {nullptr, CtlBtnProc, CtlTextProc,
                            [](uint32_t id) { g_sounds.push_back(id); }};
    CharChooserSetHost(&host);
    g_notes.clear();
    g_enabledWhenTold.clear();
    g_sounds.clear();
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    m_chooser = FrameCreate(m_parent, 0x80, 2, CharCreateChooserProc, nullptr, nullptr);
    FrameSetRect(m_chooser, {100, 100}, {800, 500});
    Step(16);
  }
  void TearDown() override {
    // The windows go first, and the rig runs one more step while the host is still installed.
    FrameDestroy(m_parent);
    m_rig->Step(16);
    CharChooserSetHost(nullptr);
    PropContextSet(m_savedProps);
    m_rig.reset();
  }
  void Step(uint32_t ms) {
    m_table.Update(16);
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  uint32_t Child(int32_t code) { return FrameGetChild(m_chooser, code); }
  int32_t Selection() {
    // No test expects -2, so a card list that leaves the result alone fails instead of passing as
    // card 0.
    int32_t selection = -2;
    FrameSendMessage(Child(CHAR_CHOOSER_CHILD_CARDS), CARDSELECT_MSG_GET_SELECTION, nullptr,
                     &selection);
    return selection;
  }

  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  UiStringTable m_table;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0, m_chooser = 0;
};

TEST_F(CharChooserTest, StartsOnTheWorldCardWithItsChildren) {
  for (int32_t code : {CHAR_CHOOSER_CHILD_TITLE, CHAR_CHOOSER_CHILD_CARDS, CHAR_CHOOSER_CHILD_BACK,
                       CHAR_CHOOSER_CHILD_NEXT})
    EXPECT_NE(Child(code), 0u) << code;
  EXPECT_EQ(Selection(), 0);
  EXPECT_TRUE(g_notes.empty());
}

TEST_F(CharChooserTest, ADoubleClickOnTheSecondCardChoosesAPvpCharacter) {
  uint32_t cards = Child(CHAR_CHOOSER_CHILD_CARDS);
  FrameSendMessage(cards, CARDSELECT_MSG_SELECT, (void *)(uintptr_t)1, nullptr);
  // A single click selects; only the double click answers.
  FrameNotifyParent(cards, CARDSELECT_NOTIFY_SELECT, (void *)0, (void *)1);
  EXPECT_TRUE(g_notes.empty());
  // The first value tells a double click (1) from a single one (0); the second is the card.
  FrameNotifyParent(cards, CARDSELECT_NOTIFY_SELECT, (void *)1, (void *)1);
  EXPECT_EQ(g_notes, (std::vector<Note>{{CHAR_CHOOSER_NOTIFY_CHOSEN, 1}}));
}

TEST_F(CharChooserTest, NextAnswersTheSelectedCard) {
  FrameNotifyParent(Child(CHAR_CHOOSER_CHILD_NEXT), 6, nullptr, nullptr);
  EXPECT_EQ(g_notes, (std::vector<Note>{{CHAR_CHOOSER_NOTIFY_CHOSEN, 0}}));
  EXPECT_EQ(g_sounds.size(), 1u);
}

TEST_F(CharChooserTest, BackDisablesTheChooserBeforeTheParentHearsOfIt) {
  FrameNotifyParent(Child(CHAR_CHOOSER_CHILD_BACK), 6, nullptr, nullptr);
  EXPECT_FALSE(FrameIsEnabled(m_chooser));
  EXPECT_EQ(g_notes, (std::vector<Note>{{CHAR_CHOOSER_NOTIFY_BACK, 0}}));
  EXPECT_EQ(g_enabledWhenTold, std::vector<bool>{false});
  // Next is expected to be disabled through its parent.
  EXPECT_FALSE(FrameIsEffectivelyEnabled(Child(CHAR_CHOOSER_CHILD_NEXT)));
}

}  // namespace
