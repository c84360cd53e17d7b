/*
 * Runs the real character select window on a frame rig and checks what it asks of the login
 * client, tells its parent, enables or opens, and stores as preferences. The login client is a
 * fake behind the two host tables. The parent frame turns each notification from the window into a
 * Notice, and the tests compare these as strings. A test fills m_login and the preferences first,
 * then calls Open, because the list is built and announced during creation. Login results come
 * back as posted network events that need a rig step to arrive.
 */
#include "yv/ui/char/charselect.h"

#include <gtest/gtest.h>

#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldrop.h"
#include "engine/event/event.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"
#include "yv/pref/prapi.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// The login client as the window sees it: the account's characters, the
// current one, and the requests made.
struct FakeLogin {
  // In the account's own order, which the tests often make differ from the expected display order.
  // An index past the end returns false.
  std::vector<GcCharacterSummary> characters;
  // Empty means no current character. A lookup with a null name falls back to this one.
  std::u16string current;
  uint32_t extraSlots = 0;
  // One "verb argument" string per request, in the order made, so comparing the whole vector also
  // catches requests that should not have happened.
  std::vector<std::string> calls;
};
// The host entries are plain function pointers made from lambdas without captures, so they can
// reach the running test's login data only through this global.
FakeLogin *g_login;

// Cuts each UTF-16 unit down to one char, which keeps the ASCII names used here intact. Null gives
// an empty string.
std::string Narrow(const char16_t *s) {
  std::string out;
  for (; s && *s; ++s)
    out += (char)*s;
  return out;
}

// Fills the whole id with idByte and counts eight summary bytes up from it, so that copies can be
// recognised: 0x30 gives an id of 0x30 throughout and data 0x30 to 0x37. The status lands in the
// value field.
GcCharacterSummary Character(const char16_t *name, uint8_t idByte, uint32_t status = 0) {
  GcCharacterSummary c = {};
  StrCopy(c.name, name, GC_CHARACTER_CHARS);
  memset(c.id, idByte, sizeof(c.id));
  c.bytes = 8;
  for (uint32_t i = 0; i < 8; ++i)
    c.data[i] = (uint8_t)(idByte + i);
  c.value = status;
  return c;
}

// A notification copied out of its message. play is filled for CHAR_SELECT_NOTIFY_PLAY and stays
// zero otherwise; name stays empty for kinds that carry nothing readable.
struct Notice {
  uint32_t id;
  std::string name;  // for the notifications that carry one
  CharPlayRecord play;
};

class CharSelectTest : public testing::Test {
protected:
  void SetUp() override {
    g_login = &m_login;
    UiCharHost *cards = UiCharHostGet();
    // The record is zeroed first, so an unknown name, or a null name with no current character,
    // comes back with an empty name. The check on want keeps an empty name from matching a record.
    cards->getCharacterSummary = [](const char16_t *name, GcCharacterSummary *out) {
      memset(out, 0, sizeof(*out));
      const std::u16string &want = name ? std::u16string(name) : g_login->current;
      for (const GcCharacterSummary &c : g_login->characters)
        if (!want.empty() && want == c.name)
          *out = c;
    };
    cards->playSound = [](uint32_t) {};
    CharSelectHost *host = CharSelectHostGet();
    host->getSummaryByIndex = [](uint32_t index, GcCharacterSummary *out) {
      if (index >= g_login->characters.size())
        return false;
      *out = g_login->characters[index];
      return true;
    };
    host->deleteCharacter = [](const char16_t *name) {
      g_login->calls.push_back("delete " + Narrow(name));
    };
    host->selectCharacter = [](const char16_t *name) {
      g_login->calls.push_back("select " + Narrow(name));
    };
    host->cancel = [](uint32_t code) { g_login->calls.push_back("cancel " + std::to_string(code)); };
    host->extraCharacterSlots = [] { return g_login->extraSlots; };

    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    UiRigOptions options = FrameRigOptions();
    // The rig's start callback is where the frame system's property context can be picked up. The
    // test body needs that same context to use frames and preferences from outside the rig.
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    // The test's own context is kept so that TearDown can put it back. The rig's context must be
    // current before the preferences start and the first frame is created.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    s_test = this;
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
  }
  // Undoes SetUp in an order that matters: frames go while their context and the fakes still
  // exist, preferences stop under the context they started in, and the host tables are reset
  // before g_login becomes null. The archive is closed after the rig is gone.
  void TearDown() override {
    FrameDestroy(m_parent);
    m_rig->Step(16);
    PropContextSet(s_eventProps);
    UiCtlTestStopPrefs();
    PropContextSet(m_savedProps);
    m_rig.reset();
    s_test = nullptr;
    UiCharHostReset();
    CharSelectHostReset();
    g_login = nullptr;
    HandleClose(m_archive);
  }

  static int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && s_test) {
      const FrameNotifyRec *n = (const FrameNotifyRec *)param;
      // 1 is the child code Open gives the window.
      if (n->childCode == 1) {
        Notice notice = {n->notifyId, {}, {}};
        if (n->notifyId == CHAR_SELECT_NOTIFY_ADD_SLOT) {
          const CharSelectorAdd *add = (const CharSelectorAdd *)n->a;
          // An add without character info is an empty slot, written as "-".
          notice.name = add->info ? Narrow(add->info->name) : "-";
        } else if (n->notifyId == CHAR_SELECT_NOTIFY_REMOVE_SLOT ||
                   n->notifyId == CHAR_SELECT_NOTIFY_SELECTED) {
          notice.name = n->a ? Narrow((const char16_t *)n->a) : "null";
        } else if (n->notifyId == CHAR_SELECT_NOTIFY_CREATE) {
          // Here the pointer argument is the card index itself and must not be dereferenced.
          notice.name = std::to_string((uintptr_t)n->a);
        } else if (n->notifyId == CHAR_SELECT_NOTIFY_PLAY) {
          notice.play = *(const CharPlayRecord *)n->a;
          notice.name = Narrow(notice.play.characterName);
        } else if (n->notifyId == CHAR_SELECT_NOTIFY_STORE) {
          const uint32_t *store = (const uint32_t *)n->a;
          for (int i = 0; i < 3; ++i)
            notice.name += (i ? "," : "") + std::to_string(store[i]);
        }
        s_test->m_notices.push_back(notice);
      }
    }
    return FrameDefProc(hdr, param, extra);
  }

  // The window sends its first notifications while it is being created, so the tests can check
  // m_notices right after this returns.
  uint32_t Open() {
    m_window = FrameCreate(m_parent, 0x80, 1, CharSelectProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, {1024, 768});
    return m_window;
  }
  uint32_t Child(int32_t code) { return FrameGetChild(m_window, code); }
  // Message 70 goes to the button, not to the window, where the same number is
  // CHAR_SELECT_MSG_GET_CREATE_SLOT.
  void Press(int32_t code) { FrameSendMessage(Child(code), 70, nullptr, nullptr); }

  // A login-client result as it reaches the frames: event 35, re-broadcast.
  void Result(uint32_t kind, uint32_t result, const char16_t *name = nullptr) {
    // Four bytes of result code, then the name. The buffer starts zeroed, so a name shorter than
    // GC_CHARACTER_CHARS is terminated although only its characters are copied.
    std::vector<uint8_t> data(4 + 2 * GC_CHARACTER_CHARS);
    memcpy(data.data(), &result, 4);
    if (name)
      memcpy(data.data() + 4, name, 2 * StrLen(name));
    // Posting only queues the event; the step delivers it. The property context is set again after
    // the step, as it is after the other steps here, before frames or preferences are used.
    ASSERT_TRUE(EventPostNetwork(m_rig->Context(), 0, kind, data.data(), (uint32_t)data.size()));
    m_rig->Step(16);
    PropContextSet(s_eventProps);
  }

  // The notifications of one kind, as names.
  std::string Names(uint32_t id) {
    // Every match adds its name and a space, so "" means no such notification, and " " means
    // exactly one that carries no name.
    std::string out;
    for (const Notice &n : m_notices)
      if (n.id == id)
        out += n.name + " ";
    return out;
  }

  // Reads through the window's own reader, which stops at the first zero byte, so the padding does
  // not show up.
  std::vector<uint8_t> StoredOrder() {
    TArray<uint8_t> order;
    CharSelectReadOrderPref(&order);
    return std::vector<uint8_t>(order.Ptr(), order.Ptr() + order.Count());
  }
  void StoreOrder(std::vector<uint8_t> bytes) {
    // Pads as CharSelectSaveOrder does. The writer packs whole pairs, so an odd count would lose
    // its last byte: {3, 1, 3} becomes six bytes, that is the units 0x0103, 0x0003 and a
    // terminating 0.
    bytes.resize(bytes.size() + (bytes.size() & 1) + 2);
    TArray<uint8_t> order;
    order.Append(bytes.data(), (uint32_t)bytes.size());
    CharSelectWriteOrderPref(order);
  }

  static inline CharSelectTest *s_test = nullptr;
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  ScratchFolder m_scratch;
  FakeLogin m_login;
  HArchive m_archive = nullptr;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
  uint32_t m_window = 0;
  // Grows from the moment the window is created; a test that looks at a later step clears it
  // first.
  std::vector<Notice> m_notices;
};

// Play takes two steps: the button only sends the select request, disables the window and opens
// child 25. The record goes to the parent once the login client reports result 0.
TEST_F(CharSelectTest, PlayingSelectsThroughTheLoginClientThenHandsTheRecordUp) {
  m_login.characters = {Character(u"Cedar", 0x30), Character(u"Amber", 0x10)};
  Open();
  // Name order, empty slots up to the two every account has.
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "Amber Cedar ");
  // The second friend-status entry is "away" (item data 3).
  CtlDropListSetSelection(Child(17), 1);
  FrameSendMessage(m_window, CHAR_SELECT_MSG_SELECT, (void *)u"Cedar", nullptr);
  EXPECT_TRUE(FrameIsEnabled(Child(7)));
  Press(7);
  EXPECT_EQ(m_login.calls, std::vector<std::string>{"select Cedar"});
  EXPECT_TRUE(Child(25));
  EXPECT_FALSE(FrameIsEnabled(m_window));
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_PLAY), "");

  Result(GC_KIND_PLAY_CHARACTER, 0);
  EXPECT_TRUE(FrameIsEnabled(m_window));
  ASSERT_EQ(Names(CHAR_SELECT_NOTIFY_PLAY), "Cedar ");
  // Relies on the play notice being the last one recorded. The reference points into m_notices, so
  // nothing may be added while it is in use.
  const CharPlayRecord &play = m_notices.back().play;
  EXPECT_EQ(play.characterId[0], 0x30);
  EXPECT_EQ(play.characterId[15], 0x30);
  EXPECT_EQ(play.summaryBytes, 8u);
  EXPECT_EQ(play.summary[7], 0x37);
  EXPECT_EQ(play.statusOverride, 3u);
}

TEST_F(CharSelectTest, PlayOutcomesByStatusAndCurrentCharacter) {
  struct Case {
    const char *what;
    uint32_t status;
    const char16_t *current;
    std::vector<std::string> calls;
    const char *played;
    // Child expected after the message; 0 skips the check and does not assert that none opened.
    int32_t childOpened;
  };
  // Only a playable character that is not already current costs a request. The current one is
  // handed up at once, and both non-zero statuses open a child without asking the login client.
  const Case cases[] = {
      {"playable", 0, u"", {"select Birch"}, "", 25},
      {"the current character", 0, u"Birch", {}, "Birch ", 0},
      {"needs a new name", CHAR_SELECT_STATUS_RENAME, u"", {}, "", 20},
      {"refused", 9, u"", {}, "", 26},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_login.characters = {Character(u"Birch", 0x20, c.status)};
    m_login.current = c.current;
    m_login.calls.clear();
    m_notices.clear();
    Open();
    FrameSendMessage(m_window, CHAR_SELECT_MSG_PLAY, (void *)u"Birch", nullptr);
    EXPECT_EQ(m_login.calls, c.calls);
    EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_PLAY), c.played);
    if (c.childOpened) {
      EXPECT_TRUE(Child(c.childOpened));
    }
    // Child code 1 has to be free again under the same parent before the next case opens its
    // window.
    FrameDestroy(m_window);
    m_rig->Step(16);
    PropContextSet(s_eventProps);
  }
}

TEST_F(CharSelectTest, AccountWithoutCharactersGoesStraightToCreation) {
  Open();
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "- - ");
  // Creation for card 0 is requested during Open, without a button press.
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_CREATE), "0 ");
  EXPECT_TRUE(FrameIsShown(Child(11)));
  EXPECT_TRUE(FrameIsShown(Child(8)));
  EXPECT_FALSE(FrameIsShown(Child(7)));
  EXPECT_FALSE(FrameIsEnabled(Child(8)));
  EXPECT_FALSE(FrameIsEnabled(Child(12)));
}

TEST_F(CharSelectTest, StoreButtonAsksForTheStoreFrontPage) {
  m_login.characters = {Character(u"Amber", 1)};
  m_login.current = u"Amber";
  Open();
  ASSERT_TRUE(Child(18));
  EXPECT_TRUE(FrameIsEnabled(Child(18)));
  Press(18);
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_STORE), "0,0,0 ");
}

// Two characters fill the two base slots and extraSlots is 0, so no empty card is left to create
// on. The current character is selected on opening, which enables child 12, the delete button.
TEST_F(CharSelectTest, FullAccountCannotCreate) {
  m_login.characters = {Character(u"Amber", 1), Character(u"Birch", 2)};
  m_login.current = u"Amber";
  Open();
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_SELECTED), "Amber ");
  EXPECT_FALSE(FrameIsEnabled(Child(10)));
  EXPECT_FALSE(FrameIsEnabled(Child(11)));
  EXPECT_TRUE(FrameIsEnabled(Child(12)));
}

TEST_F(CharSelectTest, DamagedCustomOrderIsRepairedAndSavedBack) {
  m_login.characters = {Character(u"Amber", 1), Character(u"Birch", 2), Character(u"Cedar", 3)};
  m_login.extraSlots = 2;
  // Cedar's byte repeats Amber's: it takes the smallest free position.
  StoreOrder({3, 1, 3});
  Open();
  // Amber's 3 gives position 2 and Birch's 1 gives position 0. Cedar's 3 is taken, so it gets
  // position 1, and the empty slot, which has no byte, gets position 3.
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "Birch Cedar Amber - ");
  // The repaired bytes stay in name order: Amber 3, Birch 1, Cedar 2. The empty slot is not
  // stored.
  EXPECT_EQ(StoredOrder(), (std::vector<uint8_t>{3, 1, 2}));
}

TEST_F(CharSelectTest, DeletedCharacterLeavesTheOthersInTheirPlaces) {
  m_login.characters = {Character(u"Amber", 1), Character(u"Birch", 2), Character(u"Cedar", 3)};
  m_login.extraSlots = 2;
  StoreOrder({3, 4, 1});  // Cedar, (empty), Amber, Birch
  m_login.current = u"Birch";
  Open();
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "Cedar - Amber Birch ");
  Press(12);
  ASSERT_TRUE(Child(15));
  // Stands in for the confirmation child, which passes the name up as notification 6. Only then
  // does the delete request go out, and child 24 stays open until the result arrives.
  FrameNotifyParent(Child(15), 6, (void *)u"Birch", nullptr);
  EXPECT_EQ(m_login.calls, std::vector<std::string>{"delete Birch"});
  ASSERT_TRUE(Child(24));

  m_notices.clear();
  // The record stays in the account's table and is only marked deleted, so the window has to skip
  // it when it rebuilds the list.
  m_login.characters[1].state = GC_SUMMARY_DELETED;
  m_login.current = u"";
  Result(GC_KIND_DELETE_CHARACTER, 0, u"Birch");
  EXPECT_FALSE(Child(24));
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_REMOVE_SLOT), "Birch ");
  // Birch's byte is removed from {3, 4, 1}, leaving {3, 1}: Amber keeps position 2 and Cedar
  // position 0. With the old bytes, Cedar would read Birch's 4 and move to the last place.
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "Cedar - Amber - ");
}

TEST_F(CharSelectTest, RefusedOrCancelledDeleteKeepsTheList) {
  m_login.characters = {Character(u"Amber", 1)};
  Open();
  m_notices.clear();
  // Result 1 ends the delete quietly, while 58 opens child 26. The quiet one is tested first,
  // before the other can have opened that child.
  Result(GC_KIND_DELETE_CHARACTER, 1, u"Amber");
  EXPECT_FALSE(Child(26));
  Result(GC_KIND_DELETE_CHARACTER, 58, u"Amber");
  EXPECT_TRUE(Child(26));
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_REMOVE_SLOT), "");
}

TEST_F(CharSelectTest, SortModeTwoPutsPvpFirst) {
  // A summary of one zero byte decodes (appearance 0, not PvP); one of
  // three bytes does not, and sorts after it in spite of its name.
  GcCharacterSummary amber = Character(u"Amber", 1), birch = Character(u"Birch", 2);
  birch.bytes = 1;
  birch.data[0] = 0;
  amber.bytes = 3;
  // A version-6 record whose packed word has the PvP bit (9), chapter 1.
  GcCharacterSummary cedar = Character(u"Cedar", 3);
  const uint8_t record[37] = {6, 0, 0, 0, 0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0};
  memcpy(cedar.data, record, sizeof(record));
  cedar.bytes = sizeof(record);
  m_login.characters = {birch, amber, cedar};
  m_login.extraSlots = 2;
  PrefSetEnum(0, CHAR_SORT_PVP_FIRST);
  Open();
  // The groups decide before the names: Cedar 0 (PvP), Birch 1 (not PvP), Amber 2 (unreadable),
  // the empty slot 3.
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "Cedar Birch Amber - ");
}

TEST_F(CharSelectTest, SortChoiceIsStoredAndRebuildsTheList) {
  GcCharacterSummary amber = Character(u"Amber", 1), birch = Character(u"Birch", 2);
  amber.bytes = 3;  // does not decode
  birch.bytes = 1;
  birch.data[0] = 0;
  m_login.characters = {amber, birch};
  // Puts Birch at position 0 and Amber at 1. The last case returns to this order, which shows that
  // the other sort modes did not overwrite it.
  StoreOrder({2, 1});
  Open();
  EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), "Birch Amber ");
  const struct {
    uint32_t mode;
    const char *names;
  } cases[] = {{CHAR_SORT_NAME, "Amber Birch "}, {CHAR_SORT_PVP_FIRST, "Birch Amber "},
               {CHAR_SORT_CUSTOM, "Birch Amber "}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    m_notices.clear();
    // The sort control passes its drop list's choice up as notification 6.
    FrameNotifyParent(Child(23), 6, (void *)(uintptr_t)c.mode, nullptr);
    EXPECT_EQ(PrefGetEnum(0), c.mode);
    // A single space means the list was cleared exactly once per choice.
    EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_CLEAR_SLOTS), " ");
    EXPECT_EQ(Names(CHAR_SELECT_NOTIFY_ADD_SLOT), c.names);
  }
}

TEST_F(CharSelectTest, SortLabelSitsLeftOfItsListHalfALineApart) {
  Open();
  uint32_t sort = Child(23);
  // No text data here: give the label words of its own.
  CtlTextSetText(FrameGetChild(sort, 1), u"Order by");
  FrameSetRect(sort, {0, 0}, {600, 60});
  FrameRecalcLayout(sort);
  m_rig->Step(16);
  PropContextSet(s_eventProps);
  FramePoint labelPos, labelSize, listPos, listSize;
  FrameGetPlacement(FrameGetChild(sort, 1), &labelPos, &labelSize, nullptr, nullptr);
  FrameGetPlacement(FrameGetChild(sort, 0), &listPos, &listSize, nullptr, nullptr);
  // Without real sizes, the position checks below could pass on an empty layout.
  ASSERT_GT(labelSize.x, 0);
  ASSERT_GT(listSize.x, 0);
  float gap = FrameGetFontHeight(sort) / 2;
  EXPECT_GT(gap, 0);
  EXPECT_EQ(labelPos.x, 0);
  EXPECT_NEAR(labelPos.y, (60 - labelSize.y) / 2, 0.5f);  // centred
  EXPECT_NEAR(listPos.x, labelSize.x + gap, 0.5f);
  // y grows upwards from the bottom edge, so position plus height reaching 60 means the list
  // touches the top.
  EXPECT_NEAR(listPos.y + listSize.y, 60, 0.5f);  // along the top
  EXPECT_LT(listSize.x, 600 - labelSize.x - gap);  // its own width, not the rest

  // Measured, it asks for the same row.
  FramePoint wanted;
  FrameMeasure(&wanted, sort, {600, 60});
  EXPECT_NEAR(wanted.x, labelSize.x + gap + listSize.x, 0.5f);
}

}  // namespace
