// The friends window: which group an entry lands in, the add edits' limits,
// what a typed name asks the friend list, and the own status list.
#include "yv/ui/game/gmfriends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/friend/gcnotice_test.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Holds the requests made through the fake services as text, in call order, so one vector
// comparison checks which requests were made, with what arguments and in what order.
struct Calls {
  std::vector<std::string> log;
};
// The fakes are captureless lambdas stored as plain function pointers and cannot reach the
// fixture, so they log through this global, which SetUp points at the running test's m_calls.
Calls *g_calls;

// Casts each code unit to one char, so only ASCII text comes out intact; null gives an empty
// string. The one non-ASCII name in these tests passes through here just for a trace label.
std::string Utf8(const char16_t *s) {
  std::string out;
  for (; s && *s; ++s)
    out += (char)*s;
  return out;
}

// These services log and change nothing: a logged add, move or remove leaves the friend list as it
// was. Tests that need real entries create them through ServerEntry or FriendAdd.
const GmFriendsServices FAKE = {
    .serviceAvailable = [] { return true; },
    .reauthProc = nullptr,
    .playerName = [] { return u"Tavi Ren"; },
    .add = [](const char16_t *character, const char16_t *name, uint32_t category) -> FriendEntry * {
      g_calls->log.push_back("add " + Utf8(character) + "|" + Utf8(name) + " " +
                             std::to_string(category));
      return nullptr;
    },
    .move = [](uint32_t id, uint32_t category) {
      g_calls->log.push_back("move " + std::to_string(id) + " " + std::to_string(category));
    },
    .remove = [](uint32_t id) { g_calls->log.push_back("remove " + std::to_string(id)); },
    .setMyStatus = [](uint32_t s) { g_calls->log.push_back("status " + std::to_string(s)); },
    .whisper = [](const char16_t *name) { g_calls->log.push_back("whisper " + Utf8(name)); },
    .setName = [](uint32_t id, const char16_t *name) {
      g_calls->log.push_back("rename " + std::to_string(id) + " " + Utf8(name));
    },
    .territory = [] { return 0u; },
    // The filter masks one word.
    .filterText = [](char16_t *text, uint32_t) {
      // Works on a copy and writes it back without a terminator. That holds because the mask is as
      // long as the word, so the text keeps its length and its old terminator; a longer mask could
      // overrun the caller's buffer.
      std::u16string t = text;
      for (size_t at = t.find(u"ugly"); at != std::u16string::npos; at = t.find(u"ugly"))
        t.replace(at, 4, u"----");
      std::copy(t.begin(), t.end(), text);
    },
};

// Stacked on the rename dialog's edit: the character marks it is sent.
std::vector<uint32_t> *g_marks;
// Passes every message on to FrameDefProc, recorded or not, so watching the edit does not swallow
// anything it is sent.
int32_t MarkRecorder(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES && g_marks) {
    auto *a = (const CtlEditCharAttributes *)param;
    // Replaces the earlier marks, so the vector reflects the latest message alone; a count of 0
    // leaves it empty.
    g_marks->assign(a->values, a->values + a->count);
  }
  return FrameDefProc(hdr, param, extra);
}

// Reads the coded form rather than the displayed string, so the result can be compared directly
// with TextEncodeIdArgs. An empty array yields an empty string without its pointer being read.
std::u16string Coded(uint32_t text) {
  TArray<char16_t> coded(32);
  CtlTextGetCodedText(text, &coded);
  return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

// Announcements of the friend list are broadcast to the frames at once. The two hooks taking an
// EventProc do nothing, as the tests deliver notices themselves through GcNoticeDeliver.
const FriendServices QUIET = {
    [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    },
    [](EventProc) {},
    [](EventProc) {},
};

// Spreads the low 16 bits of the seed over the first two bytes, so seeds below 65536 give distinct
// ids. The fixed last byte keeps the id from being all zero even for seed 0.
std::vector<uint8_t> Guid(uint32_t seed) {
  std::vector<uint8_t> g(16, 0);
  g[0] = (uint8_t)seed;
  g[1] = (uint8_t)(seed >> 8);
  g[15] = 1;
  return g;
}

// The login server's answer that files a name under a category.
void ServerEntry(uint32_t category, uint32_t guid, const std::u16string &character,
                 const std::u16string &name) {
  // The character goes before the friend name here, while the status notice below has them the
  // other way round. Both are strings of the same type, so a swap would still compile.
  GcNoticeDeliver(FriendListOnNotice, FRIEND_NOTICE_RESULT,
                  GcNoticeData()
                      .Word(0)
                      .Word(category)
                      .Raw(Guid(guid))
                      .Text(character, FRIEND_NAME_CHARS)
                      .Text(name, FRIEND_NAME_CHARS));
}

void ServerStatus(uint32_t guid, const std::u16string &name, const std::u16string &character,
                  uint32_t status) {
  GcNoticeDeliver(FriendListOnNotice, FRIEND_NOTICE_STATUS,
                  GcNoticeData()
                      .Raw(Guid(guid))
                      .Text(name, FRIEND_NAME_CHARS)
                      .Text(character, FRIEND_NAME_CHARS)
                      .Word(status));
}

// Friend list, services and expanded mask are process-wide, so SetUp brings them to a known state
// before a test opens the window, and TearDown puts the default services back and empties the
// list.
class GmFriendsTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_calls = &m_calls;
    FriendClear();
    FriendSetServices(&QUIET);
    GmFriendsSetServices(&FAKE);
    // The mask has one bit per group, (1 << 5) - 1 = 31, and outlasts a window, so it is set anew
    // for each test.
    GmFriendsSetExpanded(FRIENDS_ALL_EXPANDED);
  }
  void TearDown() override {
    // The window goes first, while the fakes are still installed. A test that destroys its window
    // itself must set m_window to 0, or it would be destroyed twice.
    if (m_window)
      FrameDestroy(m_window);
    GmFriendsSetServices(nullptr);
    FriendSetServices(nullptr);
    FriendClear();
    UiCtlTest::TearDown();
  }
  void Open() {
    m_window = FrameCreate(m_parent, 0, 7, FriendsWindowProc, nullptr, nullptr);
  }
  // Walks from the window to its list child, then to that child's frame list at 0, where group g
  // has code g + 2: group 2 is item 4. Needs an open window.
  uint32_t Group(uint32_t g) {
    uint32_t list = FrameGetChild(FrameGetChild(m_window, FRIENDS_CHILD_LIST), 0);
    return CtlFrameListGetItemFrameId(list, FRIENDS_ITEM_GROUP_FIRST + g);
  }
  uint32_t GroupItem(uint32_t g, uint32_t code) {
    return CtlFrameListGetItemFrameId(FrameGetChild(Group(g), 0), code);
  }
  // The entries item is itself a frame list keyed by friend id, so a lookup that returns frame 0
  // means the friend is not shown in this group.
  bool Listed(uint32_t g, uint32_t friendId) {
    return CtlFrameListGetItemFrameId(GroupItem(g, FRIENDS_GROUP_ITEM_ENTRIES), friendId) != 0;
  }
  // Types a name into an add edit and presses Enter.
  void Type(uint32_t g, uint32_t code, const char16_t *text) {
    uint32_t edit = GroupItem(g, code);
    ASSERT_TRUE(edit);
    CtlEditSetText(edit, text);
    // Setting the text does not submit it; the name is taken up when the edit's parent gets the
    // Enter notification, sent here on the edit's behalf.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  }
  // Dereferences the lookup result unchecked, so the name must already be in the friend list.
  uint32_t IdOf(const char16_t *name) { return FriendFindByFriendName(name)->friendId; }

  Calls m_calls;
  uint32_t m_window = 0;
};

TEST(GmFriendsMapTest, GroupsAndStatusItems) {
  struct Case {
    uint32_t category, status, group;
  } cases[] = {
      {1, 1, 0}, {1, 3, 0}, {1, 0, 1}, {1, 4, 1}, {2, 1, 2},
      {2, 0, 2}, {3, 0, 3}, {4, 2, 4}, {0, 1, FRIENDS_GROUP_NONE},
  };
  // Status matters for category 1: 1 and 3 land in group 0, 0 and 4 in group 1. Categories 2 to 4
  // go to the group of the same number, and category 0 to none.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.status);
    EXPECT_EQ(GmFriendsGroupOf(c.category, c.status), c.group);
  }
  // Items are not in status order: item 1 is status 3 and item 3 is status 0. The loop checks both
  // directions, so the two mappings must stay inverses.
  const uint32_t statusOfItem[] = {1, 3, 2, 0};
  for (uint32_t item = 0; item < FRIENDS_STATUS_ITEMS; ++item) {
    EXPECT_EQ(GmFriendsStatusOfItem(item), statusOfItem[item]);
    EXPECT_EQ(GmFriendsItemOfStatus(statusOfItem[item]), item);
  }
}

TEST_F(GmFriendsTest, EntriesFillTheirGroupsAndFollowStatus) {
  ServerEntry(FRIEND_CATEGORY_FRIEND, 1, u"Ann Lee", u"Annie");
  ServerEntry(FRIEND_CATEGORY_IGNORED, 2, u"Rude Boy", u"Rude Boy");
  // This is the real FriendAdd, not the fake. The local category gets its entry at once, without a
  // server answer.
  FriendAdd(u"Cy Ode", u"Cy Ode", FRIEND_CATEGORY_LOCAL);
  Open();
  // No status notice has arrived yet, so Annie counts as offline and starts in group 1.
  EXPECT_TRUE(Listed(1, IdOf(u"Annie")));
  EXPECT_TRUE(Listed(2, IdOf(u"Rude Boy")));
  EXPECT_TRUE(Listed(3, IdOf(u"Cy Ode")));
  // A group shows while it has entries or an add edit to type into.
  EXPECT_TRUE(FrameIsShown(Group(1)));
  EXPECT_TRUE(FrameIsShown(Group(3)));
  // Group 4 has neither entries nor an add edit, so nothing makes it show.
  EXPECT_FALSE(FrameIsShown(Group(4)));
  // Coming online moves the friend to the online group; the offline group,
  // empty now, hides.
  ServerStatus(1, u"Annie", u"Ann Lee", 1);
  EXPECT_FALSE(Listed(1, IdOf(u"Annie")));
  EXPECT_TRUE(Listed(0, IdOf(u"Annie")));
  EXPECT_FALSE(FrameIsShown(Group(1)));
  // Whisper, make friend, remove and ignore reach the friend list; the
  // actions arrive from the entry's action button.
  uint32_t entry = CtlFrameListGetItemFrameId(GroupItem(0, 3), IdOf(u"Annie"));
  // The action travels as a number in the pointer parameter. As the fakes only log, Annie's entry
  // stays in place and can send all three actions in turn.
  FrameNotifyParent(entry, FRIENDS_ENTRY_NOTIFY_ACTION, (void *)(uintptr_t)FRIENDS_ACTION_WHISPER,
                    nullptr);
  FrameNotifyParent(entry, FRIENDS_ENTRY_NOTIFY_ACTION, (void *)(uintptr_t)FRIENDS_ACTION_IGNORE,
                    nullptr);
  FrameNotifyParent(entry, FRIENDS_ENTRY_NOTIFY_ACTION, (void *)(uintptr_t)FRIENDS_ACTION_REMOVE,
                    nullptr);
  uint32_t id = IdOf(u"Annie");
  // Whisper uses the character name, Ann Lee, and not the friend name Annie. Ignoring is a move to
  // category 2 rather than a removal followed by an add.
  EXPECT_EQ(m_calls.log, (std::vector<std::string>{"whisper Ann Lee", "move " + std::to_string(id) + " 2",
                                                    "remove " + std::to_string(id)}));
}

TEST_F(GmFriendsTest, AddEditsStopAtTheLimits) {
  struct Case {
    uint32_t friends, ignored;
    bool friendEdit, ignoredEdit;
  } cases[] = {{99, 19, true, true}, {100, 19, false, true}, {99, 20, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.friends << " friends, " << c.ignored << " ignored");
    FriendClear();
    // Two letters keep up to 100 names distinct: i = 27 gives FBb and i = 99 gives FVd.
    for (uint32_t i = 0; i < c.friends; ++i)
      ServerEntry(FRIEND_CATEGORY_FRIEND, 1 + i, u"F", u"F" + std::u16string(1, u'A' + i % 26) +
                                                         std::u16string(1, u'a' + i / 26));
    // Ids start at 200, above the highest friend id of 100, so the two categories never share one.
    for (uint32_t i = 0; i < c.ignored; ++i)
      ServerEntry(FRIEND_CATEGORY_IGNORED, 200 + i, u"I", u"I" + std::u16string(1, u'A' + i));
    // Confirms that no entries were merged or dropped; otherwise the cases would not sit exactly
    // at the limits.
    ASSERT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), c.friends);
    ASSERT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), c.ignored);
    Open();
    uint32_t friendEdit = GroupItem(0, FRIENDS_GROUP_ITEM_ADD_FRIEND);
    uint32_t ignoredEdit = GroupItem(2, FRIENDS_GROUP_ITEM_ADD_IGNORED);
    // The friends here are all offline and listed in group 1, yet the edit in group 0 closes at
    // 100: the limit counts the category, not the group's own entries.
    EXPECT_EQ(FrameIsEnabled(friendEdit), c.friendEdit);
    EXPECT_EQ(CtlFrameListIsItemShown(FrameGetChild(Group(0), 0), FRIENDS_GROUP_ITEM_ADD_FRIEND),
              c.friendEdit);
    EXPECT_EQ(FrameIsEnabled(ignoredEdit), c.ignoredEdit);
    EXPECT_EQ(
        CtlFrameListIsItemShown(FrameGetChild(Group(2), 0), FRIENDS_GROUP_ITEM_ADD_IGNORED),
        c.ignoredEdit);
    // Only one window may exist at a time, so each case must destroy its own before the next one
    // opens.
    FrameDestroy(m_window);
    m_window = 0;
  }
}

TEST_F(GmFriendsTest, TypedNamesAreNormalisedAndKnownNamesMove) {
  ServerEntry(FRIEND_CATEGORY_IGNORED, 2, u"Rude Boy", u"Rude Boy");
  Open();
  Type(0, FRIENDS_GROUP_ITEM_ADD_FRIEND, u"Rude Boy");
  // The edit waits for the friend list's answer.
  EXPECT_FALSE(FrameIsEnabled(GroupItem(0, FRIENDS_GROUP_ITEM_ADD_FRIEND)));
  // The fake move gives no answer, so the edit would stay locked; this broadcast plays the refusal
  // that unlocks it.
  FrameBroadcastMessage(UI_MSG_FRIEND_REFUSED, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(GroupItem(0, FRIENDS_GROUP_ITEM_ADD_FRIEND)));
  Type(0, FRIENDS_GROUP_ITEM_ADD_FRIEND, u"  ann   lee ");
  Type(2, FRIENDS_GROUP_ITEM_ADD_IGNORED, u"spam bot");
  // Rude Boy is already known as ignored, so typing him as a friend moves him to category 1
  // instead of adding him. New names are trimmed, inner spaces collapsed and words capitalised,
  // then used as both character and friend name.
  EXPECT_EQ(m_calls.log,
            (std::vector<std::string>{"move " + std::to_string(IdOf(u"Rude Boy")) + " 1",
                                      "add Ann Lee|Ann Lee 1", "add Spam Bot|Spam Bot 2"}));
}

TEST_F(GmFriendsTest, StatusListSetsTheOwnStatus) {
  Open();
  uint32_t panel =
      CtlFrameListGetItemFrameId(FrameGetChild(FrameGetChild(m_window, 0), 0), FRIENDS_ITEM_STATUS);
  uint32_t list = FrameGetChild(panel, 2);
  ASSERT_TRUE(list);
  // The parameter is the item index, not a status: item 1 maps to status 3, which is what the log
  // must show.
  FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void *)(uintptr_t)1, nullptr);
  EXPECT_EQ(m_calls.log, (std::vector<std::string>{"status 3"}));
}

// The character client hands out the display name as coded text: the panel
// shows the name it decodes to, not its code words as characters; a plain
// name stands as it is.
const char16_t *g_ownName;

TEST_F(GmFriendsTest, StatusPanelShowsTheOwnNameCodedOrPlain) {
  // The text is nothing but its first argument, so the coded name below must decode to exactly
  // Tavi Ren.
  m_table.Set(m_table.Language(), 2729, u"%str1%");
  const std::u16string coded =
      TextEncodeIdArgs(2729, TEXT_PARAM_LITERAL_FIRST, u"Tavi Ren", 0u);
  GmFriendsServices svc = FAKE;
  svc.playerName = [] { return g_ownName; };
  GmFriendsSetServices(&svc);
  for (const char16_t *own : {coded.c_str(), u"Tavi Ren"}) {
    SCOPED_TRACE(own == coded.c_str() ? "coded" : "plain");
    g_ownName = own;
    Open();
    // Decoded text need not be there right after the window opens, so the string table and the
    // frames get a few rounds before the name is read.
    for (int i = 0; i < 3; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    uint32_t panel = CtlFrameListGetItemFrameId(FrameGetChild(FrameGetChild(m_window, 0), 0),
                                                FRIENDS_ITEM_STATUS);
    uint32_t name = FrameGetChild(panel, 0);
    ASSERT_TRUE(name);
    TArray<char16_t> shown(32);
    CtlTextGetText(name, &shown);
    EXPECT_EQ(shown.Count() ? std::u16string(shown.Ptr()) : std::u16string(), u"Tavi Ren");
    FrameDestroy(m_window);
    m_window = 0;
  }
}

TEST_F(GmFriendsTest, OneWindowAtATime) {
  Open();
  // The death test runs the second creation in a child process, so the first window survives here
  // for TearDown. The plus signs are escaped because the expected message is a regular expression.
  EXPECT_DEATH(FrameCreate(m_parent, 0, 8, FriendsWindowProc, nullptr, nullptr),
               "!s_instanceCount\\+\\+");
}

TEST_F(GmFriendsTest, RenameMarksWhatTheFiltersChangeAndWaitsForTheServer) {
  ServerEntry(FRIEND_CATEGORY_FRIEND, 1, u"Ann Lee", u"Annie");
  Open();
  const uint32_t id = IdOf(u"Annie");
  uint32_t entry = CtlFrameListGetItemFrameId(GroupItem(1, 3), id);
  FrameNotifyParent(entry, FRIENDS_ENTRY_NOTIFY_ACTION, (void *)(uintptr_t)FRIENDS_ACTION_RENAME,
                    nullptr);
  uint32_t dialog = FrameGetChild(Group(1), FRIENDS_GROUP_CHILD_RENAME);
  ASSERT_TRUE(dialog);
  auto child = [&](uint32_t code) { return FrameGetChild(dialog, (int32_t)code); };
  uint32_t edit = child(FRIENDS_RENAME_CHILD_EDIT), ok = child(FRIENDS_RENAME_CHILD_OK),
           cancel = child(FRIENDS_RENAME_CHILD_CANCEL), error = child(FRIENDS_RENAME_CHILD_ERROR);
  char16_t current[32] = {};
  CtlEditGetText(child(FRIENDS_RENAME_CHILD_CURRENT), 32, current);
  EXPECT_EQ(std::u16string(current), u"Annie");
  EXPECT_FALSE(FrameIsEnabled(ok));
  std::vector<uint32_t> marks;
  g_marks = &marks;
  // Added after the dialog is built, so the recorder sees the marks sent from here on.
  FrameAddClass(edit, MarkRecorder, 0);

  struct Case {
    const char16_t *typed;
    std::vector<uint32_t> marks;
    uint32_t errorText;  // 0: the error line is hidden
    bool okEnabled;
  } cases[] = {
      {u"so ugly", {0, 0, 0, 1, 1, 1, 1}, 1275, false},  // the chat filter
      {u"A\uD55Cz", {0, 1, 0}, 715, false},  // a letter the territory does not allow
      {u"", {}, 0, false},
      {u"Ann Two", {}, 0, true},
  };
  // For "so ugly" the filter returns "so ----", which differs at positions 3 to 6, hence three
  // zeros and four ones. An empty name has no marks and no error, but still keeps OK disabled.
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.typed));
    // The stray 9 proves that a message arrived: if none were sent, the cases expecting no marks
    // would fail instead of passing on an old empty vector.
    marks = {9};
    CtlEditSetText(edit, c.typed);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(FrameIsShown(error), c.errorText != 0);
    if (c.errorText) {
      EXPECT_EQ(Coded(error), TextEncodeIdArgs(c.errorText, TEXT_PARAM_LITERAL_FIRST, c.typed, 0u));
    }
    EXPECT_EQ(FrameIsEnabled(ok), c.okEnabled);
  }
  // The dialog still receives messages below, so recording stops before the local vector goes
  // away.
  g_marks = nullptr;

  // OK asks the login server and locks the dialog until it answers.
  FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  // The last case left "Ann Two" in the edit with OK enabled, so that is the name sent.
  EXPECT_EQ(m_calls.log, std::vector<std::string>{"rename " + std::to_string(id) + " Ann Two"});
  EXPECT_FALSE(FrameIsEnabled(edit) || FrameIsEnabled(ok) || FrameIsEnabled(cancel));
  // A refusal shows its text and lets the player try again.
  FriendNoticeRename refused = {u"Ann Two", 5};
  FrameBroadcastMessage(UI_MSG_FRIEND_RENAMED, &refused, nullptr);
  EXPECT_TRUE(FrameIsEnabled(edit) && FrameIsEnabled(cancel));
  EXPECT_TRUE(FrameIsShown(error));
  EXPECT_EQ(Coded(error), TextEncodeIdArgs(CommCliGetCodeTextId(5), TEXT_PARAM_LITERAL_FIRST,
                                           u"Ann Two", 0u));
  // An entry gone meanwhile is not renamed.
  FriendClear();
  FrameNotifyParent(ok, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  // The dialog is still open, but its friend id no longer finds an entry, so the log keeps just
  // the first request.
  EXPECT_EQ(m_calls.log.size(), 1u);
  // Success closes the dialog.
  FriendNoticeRename done = {u"Ann Two", 0};
  FrameBroadcastMessage(UI_MSG_FRIEND_RENAMED, &done, nullptr);
  EXPECT_FALSE(FrameIsValid(dialog));
}

}  // namespace

// The game view opens the window with no size of its own until the player
// has placed it: the window asks for one that shows the status panel and
// the groups, which an empty list alone would not.
TEST_F(GmFriendsTest, OpensWithRoomForItsContentWithoutAStoredSize) {
  ServerEntry(FRIEND_CATEGORY_FRIEND, 1, u"Ann Lee", u"Annie");
  ServerEntry(FRIEND_CATEGORY_IGNORED, 2, u"Rude Boy", u"Rude Boy");
  m_window = FrameCreate(m_parent, FRAME_STYLE_POPUP, 7, FriendsWindowProc, nullptr, u"Friends");
  FrameAddClass(m_window, UiCtlDlgProc, 89);
  Steps(4);
  uint32_t list = FrameGetChild(m_window, FRIENDS_CHILD_LIST);
  ASSERT_TRUE(list);
  FramePoint room = {};
  FrameGetPlacement(list, nullptr, &room, nullptr, nullptr);
  FramePoint content = {};
  // Measures the content at the width the list was actually given, so the height compared below is
  // the one needed in this layout.
  FrameMeasure(&content, FrameGetChild(list, 0), {room.x, 0});
  // Without this, a content height of 0 would let the height comparison below pass trivially.
  EXPECT_GT(content.y, 0);
  EXPECT_GE(room.x, 200);
  EXPECT_GE(room.y, content.y);
  FramePoint screen = {};
  FrameGetPlacement(m_parent, nullptr, &screen, nullptr, nullptr);
  FramePoint size = {};
  FrameGetPlacement(m_window, nullptr, &size, nullptr, nullptr);
  // The requested size must also stay within the parent, so asking for more room cannot push the
  // window past the screen.
  EXPECT_LE(size.x, screen.x);
  EXPECT_LE(size.y, screen.y);
}
