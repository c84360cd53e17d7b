/*
 * Drives a real name creator through its frame messages and checks what it shows, marks and
 * reports. Make sets the account territory, creates the creator under an owner frame and hooks its
 * edit; Choose and Type then change a control and send the notice that a player's action would
 * cause. Results are read back from the child frames, the validity message and two recorders, one
 * for character marks and one for parent notices. The recorders write to globals that SetUp
 * clears, and the territory must be set before creation because the creator reads it only then.
 */
#include "yv/ui/controls/uinamecreator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// A global because the service replacement in SetUp is a lambda without captures.
uint32_t s_accountTerritory;
std::vector<uint32_t> s_marks;
uint32_t s_parentNotices;

// Stacked on the edit: the character marks the creator sends it.
int32_t MarkRecorder(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES) {
    auto *a = (const CtlEditCharAttributes *)param;
    // Copied, since the values point into a vector local to the creator's Validate. Each message
    // replaces the marks of the one before.
    s_marks.assign(a->values, a->values + a->count);
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
      ((const FrameNotifyRec *)param)->notifyId == NAME_CREATOR_NOTIFY_CHANGED)
    ++s_parentNotices;
  return FrameDefProc(hdr, param, extra);
}

class UiNameCreatorTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    UiServicesEdit()->gcGetAccountTerritory = [] { return s_accountTerritory; };
    s_marks.clear();
    s_parentNotices = 0;
    // Sits between the fixture's parent and the creator so that the creator's notices reach
    // ParentProc.
    m_owner = FrameCreate(m_parent, 0, 50, ParentProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {600, 500});
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    UiResetServices();
  }
  uint32_t Make(uint32_t territory, uint32_t type) {
    s_accountTerritory = territory;
    uint32_t c = FrameCreate(m_owner, 0, 1, UiNameCreatorProc, &type, nullptr);
    FrameSetRect(c, {0, 0}, {600, 500});
    // Attached after creation, so the marks of the creator's own first Validate are not recorded;
    // s_marks fills from the next change on.
    FrameAddClass(FrameGetChild(c, NAME_CREATOR_CHILD_EDIT), MarkRecorder, 0);
    return c;
  }
  // The rule checks of the shown rows, in child order.
  static std::vector<uint32_t> Rows(uint32_t creator) {
    std::vector<uint32_t> out;
    for (uint32_t child = FrameGetRelative(creator, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(creator, FRAME_RELATION_NEXT_CHILD, child)) {
      int32_t code = FrameGetCode(child);
      if (code >= NAME_CREATOR_CHILD_RULES && code < CHILD_RULES_CHECK_TERM && FrameIsShown(child))
        out.push_back((uint32_t)(code - NAME_CREATOR_CHILD_RULES));
    }
    return out;
  }
  static void Choose(uint32_t creator, uint32_t index) {
    uint32_t list = FrameGetChild(creator, NAME_CREATOR_CHILD_MODES);
    // The selection goes first because the creator reads the mode from the list while it handles
    // the notice. The tests send that notice themselves.
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void *)(uintptr_t)index, nullptr);
  }
  // The edit's change notice, as typing the text would give it.
  static void Type(uint32_t creator, const char16_t *name) {
    uint32_t edit = FrameGetChild(creator, NAME_CREATOR_CHILD_EDIT);
    CtlEditSetText(edit, name);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  static std::u16string RowText(uint32_t creator, uint32_t check) {
    uint32_t row = FrameGetChild(creator, NAME_CREATOR_CHILD_RULES + (int32_t)check);
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(row, 1), &coded);
    return coded.Ptr();
  }
  // The default equals the number the creator passes for texts without a length, so both sides
  // encode to the same string.
  static std::u16string Coded(uint32_t textId, uint32_t number = 0xFFFFFFFFu) {
    return TextEncodeIdArgs(textId, TEXT_PARAM_NUM_FIRST, number, 0);
  }
  static uint32_t Valid(uint32_t creator) {
    // Starts at a value that is neither 0 nor 1, so an unanswered message cannot look like a
    // result.
    uint32_t valid = 9;
    FrameSendMessage(creator, NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    return valid;
  }
  std::u16string Summary(uint32_t creator) {
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> text;
    // Reads the finished text with its number filled in, whereas RowText compares the coded form.
    CtlTextMlGetText(FrameGetChild(creator, NAME_CREATOR_CHILD_SUMMARY), &text);
    return text.Count() ? std::u16string(text.Ptr()) : u"";
  }

  uint32_t m_owner = 0;
};

// Check 2 is last in each expected list although its number is lower, because its table entry is
// last. Rows reads child order, so this covers position as well as selection.
TEST_F(UiNameCreatorTest, RuleRowsFollowTheModesMaskInTableOrder) {
  const struct {
    uint32_t territory, type;
    std::vector<uint32_t> rows;
  } CASES[] = {
      {5, NAME_CREATOR_CHARACTER, {0, 1, 3, 5, 2}},  // mode 0: mask 119
      {3, NAME_CREATOR_GUILD, {0, 1, 3, 5, 2}},      // mode 1
      {4, NAME_CREATOR_CHARACTER, {0, 1, 3, 5, 2}},  // mode 3
      {0, NAME_CREATOR_CHARACTER, {0, 1, 4, 2}},     // mode 2: mask 59
      {1, NAME_CREATOR_CHARACTER, {0, 1, 3, 2}},     // mode 4: mask 23
      {0, NAME_CREATOR_GUILD_TAG, {0, 1, 5, 2}},     // tags: mask 115
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << "territory " << c.territory << " type " << c.type);
    uint32_t creator = Make(c.territory, c.type);
    EXPECT_EQ(Rows(creator), c.rows);
    // Lets the next case start without the previous creator under the owner.
    FrameDestroy(creator);
  }
}

TEST_F(UiNameCreatorTest, SwitchingModesRebuildsTheRowsAndTheHint) {
  uint32_t creator = Make(1, NAME_CREATOR_CHARACTER);  // modes 4, 2
  uint32_t list = FrameGetChild(creator, NAME_CREATOR_CHILD_MODES);
  EXPECT_EQ(CtlDropListGetCount(list), 2u);
  EXPECT_TRUE(FrameIsShown(list));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(creator, NAME_CREATOR_CHILD_MODES_LABEL)));
  uint32_t hint = FrameGetChild(creator, NAME_CREATOR_CHILD_MODE_HINT);
  EXPECT_TRUE(FrameIsShown(hint));
  Choose(creator, 1);
  // Row 4 is created only now, yet has to stand before the older row 2.
  EXPECT_EQ(Rows(creator), (std::vector<uint32_t>{0, 1, 4, 2}));
  EXPECT_EQ(s_parentNotices, 1u);
  TArray<char16_t> coded;
  CtlTextGetCodedText(hint, &coded);
  EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(1176)));
  Choose(creator, 0);
  // Check 4's row hides; check 3's comes back before check 2's.
  EXPECT_EQ(Rows(creator), (std::vector<uint32_t>{0, 1, 3, 2}));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(creator, NAME_CREATOR_CHILD_RULES + 4)));
  // The lengths follow the mode: character names of mode 4 are 3 to 19.
  EXPECT_EQ(RowText(creator, 0), Coded(1180, 19));  // an empty name is not too long
  // An empty name breaks the minimum, so this is the failing text with the limit 3. The maximum
  // row above has passed and shows 1180.
  EXPECT_EQ(RowText(creator, 1), Coded(1181, 3));

  // One mode: no list, no label, the rows still show; mode 2 has no hint.
  uint32_t single = Make(0, NAME_CREATOR_CHARACTER);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(single, NAME_CREATOR_CHILD_MODES)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(single, NAME_CREATOR_CHILD_MODES_LABEL)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(single, NAME_CREATOR_CHILD_MODE_HINT)));
  EXPECT_EQ(Rows(single).size(), 4u);
}

TEST_F(UiNameCreatorTest, TagsNeverShowTheHintAndHaveTheirOwnScriptRow) {
  uint32_t tag = Make(1, NAME_CREATOR_GUILD_TAG);  // mode 4
  EXPECT_FALSE(FrameIsShown(FrameGetChild(tag, NAME_CREATOR_CHILD_MODE_HINT)));
  EXPECT_EQ(RowText(tag, 2), Coded(1204));  // an empty tag breaks no character rule
  EXPECT_EQ(RowText(tag, 1), Coded(1181, 2));
  Type(tag, u"AB1");  // tags take no digits
  // The digit fails the row shared by digits and foreign characters, which moves it from 1204 back
  // to 1203.
  EXPECT_EQ(RowText(tag, 2), Coded(1203));
  Type(tag, u"ABC");
  EXPECT_EQ(RowText(tag, 2), Coded(1204));
  uint32_t name = Make(1, NAME_CREATOR_GUILD);
  // Same mode and same check as the tag above, but guild names use the pair 1201 and 1202.
  EXPECT_EQ(RowText(name, 2), Coded(1202));
  EXPECT_EQ(RowText(name, 0), Coded(1180, 31));
}

TEST_F(UiNameCreatorTest, MarksSummaryAndValidity) {
  uint32_t creator = Make(0, NAME_CREATOR_CHARACTER);  // mode 2: 3 to 19, no digits
  m_table.Set(0, 1171, u"%num1% letters left");
  m_table.Set(0, 1172, u"no letters left");
  m_table.Set(0, 1173, u"too long");
  EXPECT_EQ(Valid(creator), 0u);  // empty: too short
  s_parentNotices = 0;
  Type(creator, u"Good Name");
  EXPECT_EQ(s_parentNotices, 1u);
  EXPECT_EQ(Valid(creator), 1u);
  // All nine characters are accepted, including the space, since mode 2 permits two words.
  EXPECT_EQ(s_marks, std::vector<uint32_t>(9, 0));
  EXPECT_EQ(Summary(creator), u"10 letters left");
  EXPECT_EQ(RowText(creator, 2), Coded(1198));

  Type(creator, u"Go2d Name");
  EXPECT_EQ(Valid(creator), 0u);
  EXPECT_EQ(s_marks, (std::vector<uint32_t>{0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RowText(creator, 2), Coded(1197));
  // The digit breaks only its own rule, and the length row keeps its passing text.
  EXPECT_EQ(RowText(creator, 0), Coded(1180, 19));

  // Too long: the summary says so whatever the letter count, and every
  // character past what the checker took is marked.
  const char16_t *LONG = u"Abcdefghij Abcdefghij Abcdefghij Abcdefghij";
  // The text has 43 characters, more than the 32 the checker is given, so marks from index 32 on
  // come from the creator itself.
  Type(creator, LONG);
  uint32_t length = 0;
  FrameSendMessage(creator, NAME_CREATOR_MSG_GET_LENGTH, nullptr, &length);
  ASSERT_GT(length, 32u);
  ASSERT_EQ(s_marks.size(), length);
  for (uint32_t i = 32; i < length; ++i)
    EXPECT_EQ(s_marks[i], 1u) << i;
  EXPECT_EQ(Valid(creator), 0u);
  EXPECT_EQ(RowText(creator, 0), Coded(1179, 19));
  EXPECT_EQ(Summary(creator), u"too long");
  char16_t name[8] = {};
  FrameSendMessage(creator, NAME_CREATOR_MSG_GET_NAME, (void *)8, name);
  EXPECT_EQ(std::u16string(name), u"Abcdefg");
}

}  // namespace
