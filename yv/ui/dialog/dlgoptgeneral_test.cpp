/*
 * These tests drive the general options page through the notifications its child controls would
 * send, then check the preferences, the fake language module and the lists. The fixture swaps in a
 * language table whose lambdas work on the running test's FakeLanguage, and puts the old table
 * back at the end. A test opens the page first, and those that pick a text language also deliver
 * the native names first, since the language lists stay disabled until then. A listener frame
 * beside the page records each chat filter broadcast.
 */
#include "yv/ui/dialog/dlgoptgeneral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frplace.h"
#include "yv/lang/langapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uilang.h"

namespace {

// The language module: text 0 and voice 0 now; every language but 7 may be
// chosen; a switch is refused with the reason in s_refusal (0: accepted).
struct FakeLanguage {
  // Indexed by use, so text and voice switch independently; a refused switch leaves the entry as
  // it was.
  int32_t current[LANGUAGE_USES] = {0, 0};
  uint32_t refusal = 0;
  std::vector<std::pair<uint32_t, uint32_t>> sets;  // {language, use}
};
// The fake procedures are plain function pointers and can capture nothing, so they reach the
// test's state through this pointer. It is valid only between SetUp and TearDown.
FakeLanguage *s_lang;

const DlgGeneralLanguageProcs FAKE_PROCS = {
    [](uint32_t use) { return s_lang->current[use]; },
    [](uint32_t language, uint32_t, uint32_t *) { return language != 7 && language < 11; },
    [](uint32_t language, uint32_t use, uint32_t *reason) {
      // The attempt is recorded before the refusal is looked at, so sets also holds refused
      // switches. A test that compares sets has to clear it first.
      s_lang->sets.push_back({language, use});
      if (s_lang->refusal) {
        // The caller may pass null when it does not want the reason.
        if (reason)
          *reason = s_lang->refusal;
        return false;
      }
      s_lang->current[use] = (int32_t)language;
      return true;
    },
};

std::vector<uint32_t> *s_filterBroadcasts;
// Frame procedure of a bare listener. It registers for the filter message on creation and
// unregisters on destruction; those two messages still go on to FrameDefProc, while a recorded
// broadcast ends here with 1.
int32_t FilterListener(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    FrameRegisterMessage(hdr->frameId, DLG_GENERAL_MSG_CHAT_FILTER);
  if (hdr->msgId == FRAME_MSG_DESTROY)
    FrameUnregisterMessage(hdr->frameId, DLG_GENERAL_MSG_CHAT_FILTER);
  if (hdr->msgId == DLG_GENERAL_MSG_CHAT_FILTER && s_filterBroadcasts) {
    // The broadcast passes a pointer to the filter value, not the value itself, so it is read
    // while the message is being handled.
    s_filterBroadcasts->push_back(*(const uint32_t *)param);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class DlgOptGeneralTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_lang = &m_lang;
    s_filterBroadcasts = &m_filters;
    // The earlier table is kept so that TearDown can put it back; otherwise the next user of the
    // page would call lambdas that read a null s_lang.
    m_before = DlgOptGeneralSetLanguageProcs(&FAKE_PROCS);
    // Every language's name, in every language.
    for (uint32_t in = 0; in < 11; ++in)
      for (uint32_t n = 0; n < 11; ++n)
        m_table.Set(in, LangGetNameTextId(n), u"name" + std::u16string(1, u'a' + n));
    FrameCreate(m_parent, 0, 8, FilterListener, nullptr, nullptr);
  }
  void TearDown() override {
    DlgOptGeneralSetLanguageProcs(m_before);
    s_lang = nullptr;
    s_filterBroadcasts = nullptr;
    UiCtlTest::TearDown();
  }
  // Creates the page as child 2 of the same parent that holds the listener as child 8, and gives
  // it a size. Child, Notify and IndexOf work on m_page, so this comes first in every test.
  uint32_t Open() {
    m_page = FrameCreate(m_parent, 0, 2, DlgOptGeneralProc, nullptr, nullptr);
    FrameSetRect(m_page, {0, 0}, {500, 700});
    return m_page;
  }
  uint32_t Child(int32_t code) { return FrameGetChild(m_page, code); }
  // The native names arrive.
  void Decode() {
    // The table update and the step after it belong together: the tests see the language lists
    // enabled only after both.
    m_table.Update(16);
    Steps(1);
  }
  // Plays the part of a child control: the notification goes out from the child's frame to the
  // page. The number travels inside the pointer argument and is not an address.
  void Notify(int32_t code, uint32_t id, uint32_t a = 0) {
    FrameNotifyParent(Child(code), id, (void *)(uintptr_t)a, nullptr);
  }
  // Finds a row by its item data, since a row's position depends on which languages are offered.
  // Returns ~0u when no row carries the data.
  uint32_t IndexOf(int32_t list, uint32_t data) {
    for (uint32_t i = 0; i < CtlDropListGetCount(Child(list)); ++i)
      if (CtlDropListGetItemData(Child(list), i) == data)
        return i;
    return ~0u;
  }
  FakeLanguage m_lang;
  std::vector<uint32_t> m_filters;
  const DlgGeneralLanguageProcs *m_before = nullptr;
  uint32_t m_page = 0;
};

TEST_F(DlgOptGeneralTest, LanguageListsWaitForTheNativeNames) {
  Open();
  EXPECT_FALSE(FrameIsEnabled(Child(DLG_GENERAL_CHILD_LANGUAGES)));
  EXPECT_FALSE(FrameIsEnabled(Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES)));
  Decode();
  EXPECT_TRUE(FrameIsEnabled(Child(DLG_GENERAL_CHILD_LANGUAGES)));
  EXPECT_TRUE(FrameIsEnabled(Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES)));
  // Language 7 is never offered; the current one is selected.
  EXPECT_EQ(IndexOf(DLG_GENERAL_CHILD_LANGUAGES, 7), ~0u);
  EXPECT_NE(IndexOf(DLG_GENERAL_CHILD_LANGUAGES, 1), ~0u);
  EXPECT_EQ(CtlDropListGetItemData(Child(DLG_GENERAL_CHILD_LANGUAGES),
                                   CtlDropListGetSelection(Child(DLG_GENERAL_CHILD_LANGUAGES))),
            0u);
  // Row 0 of the voice list is no language but the "follow the text" choice, marked by 0xFFFF. The
  // next test picks it by that index.
  EXPECT_EQ(CtlDropListGetItemData(Child(DLG_GENERAL_CHILD_AUDIO_LANGUAGES), 0), 0xFFFFu);
  EXPECT_FALSE(Child(DLG_GENERAL_CHILD_RATINGS)) << "only for territory 1";
}

TEST_F(DlgOptGeneralTest, ARefusedTextLanguageKeepsTheOldOneAndSaysWhy) {
  Open();
  Decode();
  // A refusal for LANGUAGE_REFUSED_USE restores the list silently; the other two reasons also open
  // an error box.
  const struct {
    uint32_t reason;
    bool box;
  } CASES[] = {{LANGUAGE_REFUSED_RESTRICTED, true}, {LANGUAGE_REFUSED_STORE, true},
               {LANGUAGE_REFUSED_USE, false}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.reason);
    m_lang.refusal = c.reason;
    uint32_t index = IndexOf(DLG_GENERAL_CHILD_LANGUAGES, 2);
    // Sending the notification does not move the list by itself, so the selection is set first.
    // Only then does the later check prove that the page moved it back.
    CtlDropListSetSelection(Child(DLG_GENERAL_CHILD_LANGUAGES), index);
    Notify(DLG_GENERAL_CHILD_LANGUAGES, CTL_DROPLIST_NOTIFY_SELECT, index);
    EXPECT_EQ(m_lang.current[LANGUAGE_USE_TEXT], 0);
    EXPECT_EQ(CtlDropListGetSelection(Child(DLG_GENERAL_CHILD_LANGUAGES)),
              (int32_t)IndexOf(DLG_GENERAL_CHILD_LANGUAGES, 0));
    uint32_t box = Child(DLG_GENERAL_CHILD_ERROR);
    EXPECT_EQ(box != 0, c.box);
    // The box is removed so that the next case does not find the one left by this case.
    if (box)
      FrameDestroy(box);
  }
  // Accepted, with the voice following the text: both switch.
  m_lang.refusal = 0;
  PrefSetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT, 1);
  m_lang.sets.clear();
  Notify(DLG_GENERAL_CHILD_LANGUAGES, CTL_DROPLIST_NOTIFY_SELECT,
         IndexOf(DLG_GENERAL_CHILD_LANGUAGES, 2));
  EXPECT_EQ(m_lang.sets, (std::vector<std::pair<uint32_t, uint32_t>>{
                             {2, LANGUAGE_USE_TEXT}, {2, LANGUAGE_USE_AUDIO}}));
  // Choosing "follow the text" while already following changes nothing.
  m_lang.sets.clear();
  Notify(DLG_GENERAL_CHILD_AUDIO_LANGUAGES, CTL_DROPLIST_NOTIFY_SELECT, 0);
  EXPECT_TRUE(m_lang.sets.empty());
  EXPECT_NE(PrefGetFlag(DLG_GENERAL_PREF_FLAG_AUDIO_MATCH_TEXT), 0u);
}

TEST_F(DlgOptGeneralTest, ControlsWriteTheirPreferences) {
  Open();
  Steps(2);
  // Check boxes, plain and inverted.
  const struct {
    int32_t code;
    uint32_t flag;
    bool inverted;
  } CHECKS[] = {{8, 22, false}, {7, 23, true}, {22, 60, true}, {12, 86, false}};
  // For an inverted box the flag means the opposite of the tick: checking code 7 clears flag 23,
  // and unchecking it sets the flag.
  for (const auto &c : CHECKS) {
    SCOPED_TRACE(c.code);
    Notify(c.code, CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(PrefGetFlag(c.flag) != 0, !c.inverted);
    Notify(c.code, CTL_BTN_NOTIFY_UNCHECKED);
    EXPECT_EQ(PrefGetFlag(c.flag) != 0, c.inverted);
  }
  // Sliders write on release only.
  uint32_t before = PrefGetValue(DLG_GENERAL_PREF_VALUE_CAMERA_FOV);
  // The value sent always differs from the stored one, so an early write could not go unnoticed.
  Notify(DLG_GENERAL_CHILD_CAMERA_FOV, CTL_SLIDER_NOTIFY_CHANGED, before == 60 ? 61 : 60);
  EXPECT_EQ(PrefGetValue(DLG_GENERAL_PREF_VALUE_CAMERA_FOV), before);
  Notify(DLG_GENERAL_CHILD_CAMERA_FOV, CTL_SLIDER_NOTIFY_RELEASED, 70);
  EXPECT_EQ(PrefGetValue(DLG_GENERAL_PREF_VALUE_CAMERA_FOV), 70u);
  Notify(DLG_GENERAL_CHILD_FLOATER_SCALE, CTL_SLIDER_NOTIFY_RELEASED, 40);
  EXPECT_EQ(PrefGetValue(DLG_GENERAL_PREF_VALUE_FLOATER_SCALE), 40u);
  // Lists.
  Notify(DLG_GENERAL_CHILD_CLOCK, CTL_DROPLIST_NOTIFY_SELECT, 1);
  EXPECT_EQ(PrefGetValue(DLG_GENERAL_PREF_VALUE_CLOCK), 1u);
  Notify(DLG_GENERAL_CHILD_FILTER, CTL_DROPLIST_NOTIFY_SELECT, 2);
  EXPECT_EQ(PrefGetChatFilter(), 2u);
  // Exactly one broadcast is expected for one selection, carrying the new filter.
  EXPECT_EQ(m_filters, std::vector<uint32_t>{2});
}

}  // namespace
