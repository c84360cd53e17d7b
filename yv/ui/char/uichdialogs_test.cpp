#include <gtest/gtest.h>

#include "engine/frame/frplace.h"  // before the controls' test rig

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/event/event.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/ui/char/uichdelete.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichrename.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

struct Note {
  uint32_t id;
  std::u16string oldName, newName;
};
std::vector<Note> s_notes;
std::vector<std::pair<std::u16string, std::u16string>> s_requests;

int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const FrameNotifyRec *n = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && (n->notifyId == 6 || n->notifyId == 7)) {
    Note note = {n->notifyId, u"", u""};
    if (n->childCode == 15 && n->notifyId == 6)
      note.oldName = (const char16_t *)n->a;
    if (n->childCode == 19 && n->notifyId == 6) {
      const CharRenameResult *r = (const CharRenameResult *)n->a;
      note.oldName = r->oldName;
      note.newName = r->newName;
    }
    s_notes.push_back(note);
  }
  return FrameDefProc(hdr, param, extra);
}

const char16_t *OLD_NAME = u"Quiet Maple";

class CharDialogTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // coded texts are made on the test's thread
    s_notes.clear();
    s_requests.clear();
    UiCharHost *host = UiCharHostGet();
    host->renameCharacter = [](const char16_t *o, const char16_t *n) {
      s_requests.push_back({o, n});
    };
    host->renameCharacterConfirmed = host->renameCharacter;
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  void TearDown() override {
    UiCharHostReset();
    UiCtlTest::TearDown();
  }
  uint32_t Open(FrameProc proc, int32_t code) {
    uint32_t dialog = FrameCreate(m_owner, 0, code, proc, &m_namePtr, nullptr);
    FrameSetRect(dialog, {100, 100}, {450, 300});
    Steps();
    return dialog;
  }
  void TypeInto(uint32_t dialog, int32_t code, const std::u16string &text) {
    FrameSetFocus(FrameGetChild(dialog, code));
    for (char16_t c : text) {
      m_rig->Key('Q', true);
      m_rig->Type(std::u16string(1, c));
      m_rig->Key('Q', false);
      m_rig->Step(16);
    }
    Steps();
  }
  void Press(uint32_t dialog, int32_t code) {
    CtlBtnClick(FrameGetChild(dialog, code));
    Steps();
  }
  // The login client's answer to a rename, as it reaches the frames.
  void Answer(uint32_t kind, uint32_t result, const std::u16string &newName,
              const std::u16string &oldName) {
    uint8_t block[84] = {};
    BytePutLe32(block, result);
    for (size_t i = 0; i < newName.size(); ++i)
      BytePutLe16(block + 4 + 2 * i, newName[i]);
    for (size_t i = 0; i < oldName.size(); ++i)
      BytePutLe16(block + 44 + 2 * i, oldName[i]);
    ASSERT_TRUE(EventPostNetwork(m_rig->Context(), 0, kind, block, sizeof(block)));
    Steps();
  }
  bool Enabled(uint32_t dialog, int32_t code) {
    return FrameIsEnabled(FrameGetChild(dialog, code));
  }

  const char16_t *m_namePtr = OLD_NAME;
  uint32_t m_owner = 0;
};

// The select window gives its dialogs no size of their own: each asks for
// one, at most 450 wide and tall enough for its lines and its buttons.
TEST_F(CharDialogTest, EachDialogAsksForItsSize) {
  const struct {
    const char *name;
    FrameProc proc;
    int32_t code;
    int32_t accept;
  } cases[] = {
      {"delete", CharDeleteProc, 15, 2},
      {"rename", CharRenameProc, 19, 1},
      {"confirmed rename", CharPaidRenameProc, 20, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t dialog = FrameCreate(m_owner, 48, c.code, c.proc, &m_namePtr, nullptr);
    Steps();
    FramePoint wide = {0, 0}, narrow = {0, 0}, button = {0, 0};
    FrameMeasure(&wide, dialog, {800, 600});
    FrameMeasure(&narrow, dialog, {300, 600});
    FrameMeasure(&button, FrameGetChild(dialog, c.accept), {450, 600});
    EXPECT_EQ(wide.x, 450);
    EXPECT_EQ(narrow.x, 300);
    EXPECT_GT(button.y, 0);
    EXPECT_GT(wide.y, button.y + FrameGetFontHeight(dialog));
    FrameDestroy(dialog);
  }
}

TEST_F(CharDialogTest, DeleteConfirmsOnlyTheCanonicalName) {
  const struct {
    const char16_t *typed;
    bool accepted;
  } CASES[] = {
      {u"Quiet Maple", true},
      {u"  quiet   MAPLE ", true},
      {u"Quiet Mapl", false},
      {u"Quiet Maples", false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    uint32_t dialog = Open(CharDeleteProc, 15);
    EXPECT_FALSE(Enabled(dialog, 2));
    TypeInto(dialog, 1, c.typed);
    EXPECT_EQ(Enabled(dialog, 2), c.accepted);
    FrameDestroy(dialog);
  }
  uint32_t dialog = Open(CharDeleteProc, 15);
  TypeInto(dialog, 1, u"quiet maple");
  Press(dialog, 2);
  ASSERT_EQ(s_notes.size(), 1u);
  EXPECT_EQ(s_notes[0].id, 6u);
  EXPECT_EQ(s_notes[0].oldName, OLD_NAME);
  EXPECT_FALSE(FrameIsValid(dialog));

  dialog = Open(CharDeleteProc, 15);
  Press(dialog, 3);
  ASSERT_EQ(s_notes.size(), 2u);
  EXPECT_EQ(s_notes[1].id, 7u);
  EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(CharDialogTest, RenameSendsOnceAndWaitsForTheAnswer) {
  uint32_t dialog = Open(CharRenameProc, 19);
  EXPECT_FALSE(Enabled(dialog, 1)) << "no name yet";
  TypeInto(dialog, 4, OLD_NAME);
  EXPECT_FALSE(Enabled(dialog, 1)) << "the old name again";
  TypeInto(dialog, 4, u"s");
  EXPECT_TRUE(Enabled(dialog, 1));

  Press(dialog, 1);
  ASSERT_EQ(s_requests.size(), 1u);
  EXPECT_EQ(s_requests[0].first, OLD_NAME);
  EXPECT_EQ(s_requests[0].second, u"Quiet Maples");
  EXPECT_FALSE(FrameIsEnabled(dialog));
  EXPECT_FALSE(FrameIsEffectivelyEnabled(FrameGetChild(dialog, 1)));
  EXPECT_TRUE(FrameGetChild(dialog, 2)) << "the wait dialog";
  // A second press, even one forced past the disabled button, sends nothing.
  FrameNotifyParent(FrameGetChild(dialog, 1), 6, nullptr, nullptr);
  EXPECT_EQ(s_requests.size(), 1u);

  // Answers for another rename or of another kind are not this one's.
  Answer(GC_KIND_RENAME_CHARACTER, 0, u"Other Name", OLD_NAME);
  Answer(GC_KIND_RENAME_CHARACTER_PAID, 0, u"Quiet Maples", OLD_NAME);
  EXPECT_FALSE(FrameIsEnabled(dialog));
  EXPECT_TRUE(s_notes.empty());

  // A refusal shows the error box and leaves the dialog open and enabled.
  Answer(GC_KIND_RENAME_CHARACTER, 25, u"Quiet Maples", OLD_NAME);
  EXPECT_TRUE(FrameIsValid(dialog));
  EXPECT_TRUE(FrameIsEnabled(dialog));
  EXPECT_FALSE(FrameGetChild(dialog, 2));
  EXPECT_TRUE(FrameGetChild(dialog, 3)) << "the error box";
  EXPECT_TRUE(s_notes.empty());
  FrameDestroy(FrameGetChild(dialog, 3));

  Press(dialog, 1);
  ASSERT_EQ(s_requests.size(), 2u);
  Answer(GC_KIND_RENAME_CHARACTER, 0, u"Quiet Maples", OLD_NAME);
  ASSERT_EQ(s_notes.size(), 1u);
  EXPECT_EQ(s_notes[0].id, 6u);
  EXPECT_EQ(s_notes[0].oldName, OLD_NAME);
  EXPECT_EQ(s_notes[0].newName, u"Quiet Maples");
  EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(CharDialogTest, ConfirmedRenameNeedsTheOldNameRetyped) {
  uint32_t dialog = Open(CharPaidRenameProc, 19);
  TypeInto(dialog, 5, u"Stone Heron");
  EXPECT_FALSE(Enabled(dialog, 1)) << "not confirmed";
  TypeInto(dialog, 4, u"quiet  maple");
  EXPECT_TRUE(Enabled(dialog, 1));

  Press(dialog, 1);
  EXPECT_TRUE(s_requests.empty()) << "the question comes first";
  uint32_t box = FrameGetChild(dialog, 13);
  ASSERT_TRUE(box);
  FrameNotifyParent(box, 11, nullptr, nullptr);  // yes
  Steps();
  ASSERT_EQ(s_requests.size(), 1u);
  EXPECT_EQ(s_requests[0].second, u"Stone Heron");
  EXPECT_FALSE(FrameIsEnabled(dialog));

  Answer(GC_KIND_RENAME_CHARACTER_PAID, 0, u"Stone Heron", OLD_NAME);
  ASSERT_EQ(s_notes.size(), 1u);
  EXPECT_EQ(s_notes[0].newName, u"Stone Heron");
  EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(CharDialogTest, RenameCancelNotifiesAndCloses) {
  uint32_t dialog = Open(CharRenameProc, 20);
  Press(dialog, 0);
  ASSERT_EQ(s_notes.size(), 1u);
  EXPECT_EQ(s_notes[0].id, 7u);
  EXPECT_FALSE(FrameIsValid(dialog));
  EXPECT_TRUE(s_requests.empty());
}

}  // namespace
