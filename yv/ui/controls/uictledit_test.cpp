/*
 * Checks the skinned edit, the edit with a label and the auto-complete edit on live frames, and
 * the choice of input method image as a plain function call. The live cases create a frame, give
 * it a place, step the fixture and then read the opened art, the notifications, the placement or
 * the insets. NoticeParentProc serves as the label edit's parent and records in s_notices what
 * gets through to it.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctlautoedit.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

TEST(UiCtlEdit, InputMethodIndicatorImage) {
  // Mode 1 shows the language's own number, so 4 gives 4; from 0x10000 on the upper half counts,
  // so language 3 with 0x50000 gives 5 + 15 = 20.
  const struct {
    bool focus;
    uint32_t language, mode;
    int32_t image;
  } CASES[] = {
      {false, 2, 0x30001, -1},  // no focus, nothing
      {true, 0, 1, -1},         {true, 5, 1, -1},
      {true, 1, 0, 0},          // input off
      {true, 1, 1, 1},          {true, 4, 1, 4},
      {true, 2, 0, 0},          {true, 2, 0x10000, 5},
      {true, 2, 0x30001, 7},    {true, 3, 0x10000, 16},
      {true, 3, 0x50000, 20},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.focus << " " << c.language << " " << std::hex << c.mode);
    EXPECT_EQ(UiCtlImeIndicatorImage(c.focus, c.language, c.mode), c.image);
  }
  EXPECT_DEATH(UiCtlImeIndicatorImage(true, 1, 0x10000),
               "imeLang == IME_LANG_CHT \\|\\| imeLang == IME_LANG_CHS");
}

using UiCtlEditTest = UiCtlTest;

TEST_F(UiCtlEditTest, BackgroundLightsWithTheFocusUnlessReadOnly) {
  const struct {
    bool focus, readOnly;
    uint32_t art;
  } CASES[] = {{false, false, 134716}, {true, false, 134717}, {true, true, 134716}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.focus << c.readOnly);
    uint32_t edit = FrameCreate(m_parent, 0, 3, UiCtlEditProc, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    FrameSetRect(edit, {50, 50}, {200, 24});
    if (c.readOnly)
      FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, (void *)1, nullptr);
    if (c.focus)
      FrameSetFocus(edit);
    Steps();
    // Both ids are asked about, so a second background opened beside the right one fails too.
    EXPECT_EQ(Opened({134716, 134717}), std::set<uint32_t>{c.art});
    Restart();
  }
}

std::vector<std::string> s_notices;
// param is read as a notification only once the message id has matched, as other messages carry
// other data. An entry reads child code, colon, notification id.
int32_t NoticeParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId >= FRAME_NOTIFY_EX)
    s_notices.push_back(std::to_string(rec->childCode) + ":" + std::to_string(rec->notifyId));
  return FrameDefProc(hdr, param, extra);
}

TEST_F(UiCtlEditTest, LabelEditForwardsToItsEdit) {
  m_table.Set(0, 3, u"Name");
  const char16_t label[] = {UI_WORD_VALUE_BASE + 3, 0};
  uint32_t parent = FrameCreate(m_parent, 0, 2, NoticeParentProc, nullptr, nullptr);
  FrameSetRect(parent, {0, 0}, {600, 400});
  UiCtlLabelEditCreate create = {0, label};
  uint32_t frame = FrameCreate(parent, 0, 4, UiCtlLabelEditProc, &create, nullptr);
  FrameSetRect(frame, {20, 100}, {400, 30});
  // Text updates and frame steps take turns, so that the coded label has its text before its width
  // is measured below.
  for (int i = 0; i < 3; ++i) {
    UiTextGetSeam()->update(16);
    Steps(1);
  }
  uint32_t edit = FrameGetChild(frame, 0);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(FrameHasClass(edit, UiCtlEditProc));

  // Control messages 70 to 81 reach the edit.
  FrameSendMessage(frame, CTL_EDIT_MSG_SET_TEXT, (void *)u"Aurel", nullptr);
  uint32_t length = 0;
  FrameSendMessage(frame, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
  EXPECT_EQ(length, 5u);

  // The edit's notifications 6 to 11 go on to the parent as the label
  // edit's own; others stay.
  s_notices.clear();
  // 12 lies just past the forwarded range. The recorded code is 4, the label edit's own under this
  // parent, not the inner edit's 0.
  for (uint32_t id : {6u, 11u, 12u})
    FrameNotifyParent(edit, id, nullptr, nullptr);
  EXPECT_EQ(s_notices, (std::vector<std::string>{"4:6", "4:11"}));

  // The label stands left of the edit, the edit fills the rest.
  FramePoint labelSize = UiCtlLabelEditGetLabelSize(frame);
  EXPECT_GT(labelSize.x, 0);
  FramePoint editPos, editSize;
  FrameGetPlacement(edit, &editPos, &editSize, nullptr, nullptr);
  EXPECT_GT(editPos.x, labelSize.x);
  EXPECT_NEAR(editPos.x + editSize.x, 400, 0.5f);
  FrameDestroy(parent);
}

// The candidate list wears the list background, mirrored when there was no
// room below the edit and it opened upwards.
TEST_F(UiCtlEditTest, AutoCompleteListFlipsWhenItOpensUpwards) {
  // y grows upwards. At 400 there is room below, and the list has 4 at the bottom and 2 at the
  // top; at 2 it has to open upwards and the two swap.
  const struct {
    float y;
    float bottomInset, topInset;
  } CASES[] = {{400, 4, 2}, {2, 2, 4}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.y);
    uint32_t edit = FrameCreate(0, 0, 5, UiCtlEditAutoCompleteProc, nullptr, nullptr);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    FrameSetRect(edit, {100, c.y}, {200, 24});
    // Literal coded strings, back to back.
    const std::u16string candidates = std::u16string(u"\x03Kryta\x01") + u'\0' +
                                      u"\x03Kaineng\x01" + u'\0';
    // The length counts both terminators, which are added as characters because a literal turned
    // into a string drops its own.
    CtlEditAutoCompleteSetCandidates(edit, candidates.data(), (uint32_t)candidates.size());
    Steps(1);
    FrameSetFocus(edit);
    // Both candidates begin with K, so typing it leaves matches to show in the list.
    m_rig->Key('K', true);
    m_rig->Type(u"K");
    m_rig->Key('K', false);
    Steps(3);
    uint32_t list = FrameGetChild(edit, 0);
    ASSERT_TRUE(list);
    EXPECT_TRUE(FrameHasClass(list, UiCtlListBackProc));
    FrameRect insets;
    FrameGetInsets(&insets, list);
    EXPECT_EQ(insets.y0, c.bottomInset);
    EXPECT_EQ(insets.y1, c.topInset);
    FrameDestroy(edit);
    Restart();
  }
}

}  // namespace
