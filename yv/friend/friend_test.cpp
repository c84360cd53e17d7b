// The friend list against the login client's notices and over the login
// client's fake session: the requests it sends, the entries and ids the
// notices leave, the UI messages, and notices the server gets wrong.
#include "yv/friend/friend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/friend/gcnotice_test.h"
#include "yv/net/cli/gcapi_internal.h"

namespace {

// A login request as the fake session saw it.
struct Sent {
  // Taken from m[0], the first value of each message; it selects how the fake send reads the
  // remaining values.
  uint32_t id;
  uint32_t code;  // the category code, or the status
  // Stays empty for a request that carries no GUID, which lets a test tell that apart from a GUID
  // of zeros.
  std::vector<uint8_t> guid;
  std::u16string first;   // character name, or the new friend name
  std::u16string second;  // friend name
};

// A UI message reduced to plain values while the broadcast runs. The payload points at an entry
// that a later notice may change or free, so tests compare these copies and not the entry's
// present state.
struct Heard {
  uint32_t message;
  uint32_t id;  // friend id of the entry or payload; 0 without
  // For a change this is the category, then the status, from before it. For a rename the first
  // slot holds the server's status code instead.
  uint32_t before[2];
  std::u16string name;
};

// These logs are file-wide because the fakes are plain function pointers and cannot capture a
// fixture. SetUp empties them, so no test sees what an earlier one left.
std::vector<Sent> s_sent;
std::vector<Heard> s_heard;
std::vector<std::pair<uint32_t, std::u16string>> s_shown;
// The handlers registered at the moment, not a history: unregistering takes the handler out again.
std::vector<EventProc> s_registered;

enum : uint32_t {
  SEND_ADD_FRIEND_BY_ID = 12,
  SEND_PLAYER_STATUS = 14,
  SEND_ADD_FRIEND = 26,
  SEND_RENAME = 27,
};

// The initializers are positional, so the lambdas have to stay in the order of the binding's
// members. The send entry records the request and reports success but never answers it; a test
// plays the server by delivering a notice itself.
const GcApiBinding FAKE_SESSION = {
    [](uint32_t *session) {
      *session = 1;
      return 0;
    },
    [](uint32_t) { return false; },
    [] { return true; },
    [](const MsgFieldValue *m, uint32_t count) {
      // Values arrive as integers, and strings and GUIDs as pointers cast to integers. They are
      // copied here so that the record stays valid after the sender's buffers are gone.
      Sent sent{(uint32_t)m[0], 0, {}, {}, {}};
      switch (sent.id) {
        case SEND_ADD_FRIEND:
          // The count includes the message id: id, one value not recorded here, category,
          // character name and friend name make five.
          EXPECT_EQ(count, 5u);
          sent.code = (uint32_t)m[2];
          sent.first = (const char16_t *)m[3];
          sent.second = (const char16_t *)m[4];
          break;
        case SEND_ADD_FRIEND_BY_ID:
          EXPECT_EQ(count, 4u);
          sent.code = (uint32_t)m[2];
          // A GUID travels as a pointer to 16 raw bytes without a length, so the size is fixed
          // here.
          sent.guid.assign((const uint8_t *)m[3], (const uint8_t *)m[3] + 16);
          break;
        case SEND_RENAME:
          EXPECT_EQ(count, 4u);
          sent.guid.assign((const uint8_t *)m[2], (const uint8_t *)m[2] + 16);
          sent.first = (const char16_t *)m[3];
          break;
        case SEND_PLAYER_STATUS:
          sent.code = (uint32_t)m[1];
          break;
      }
      s_sent.push_back(sent);
      return true;
    },
    [](uint32_t, const void *, uint32_t) { return true; },
    [](const void *, uint32_t) { return true; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Stands in for the UI broadcast and the event registration. The payload type depends on the
// message, so each case casts to the struct that belongs to its message.
const FriendServices FAKE = {
    [](uint32_t message, const void *payload) {
      // Everything starts at zero because a refusal has no payload: it matches no case below, and
      // the null or unused pointer is never read.
      Heard heard{message, 0, {0, 0}, {}};
      switch (message) {
        case UI_MSG_FRIEND_ADDED:
          heard.id = ((const FriendNoticeEntry *)payload)->entry->friendId;
          break;
        case UI_MSG_FRIEND_REMOVED:
          // A removal carries just the id, so the handler needs no access to an entry that is
          // going away.
          heard.id = *(const uint32_t *)payload;
          break;
        case UI_MSG_FRIEND_RENAMED:
          heard.name = ((const FriendNoticeRename *)payload)->name;
          heard.before[0] = ((const FriendNoticeRename *)payload)->statusCode;
          break;
        case UI_MSG_FRIEND_CHANGED: {
          const FriendNoticeChange *change = (const FriendNoticeChange *)payload;
          heard.id = change->entry->friendId;
          heard.before[0] = change->categoryBefore;
          heard.before[1] = change->statusBefore;
          break;
        }
      }
      s_heard.push_back(heard);
    },
    [](EventProc handler) { s_registered.push_back(handler); },
    [](EventProc handler) {
      for (size_t i = 0; i < s_registered.size(); ++i)
        if (s_registered[i] == handler)
          s_registered.erase(s_registered.begin() + (ptrdiff_t)i);
    },
};

// Only the third callback records anything; it takes every payload to be a coded text and keeps
// its type and string. The others satisfy the interface.
const CommCliServices FAKE_COMM = {
    [](const MsgFieldValue *, uint32_t) {},
    [](const char16_t *) {},
    [](uint32_t, const void *payload) {
      const CommCliCodedText *text = (const CommCliCodedText *)payload;
      s_shown.push_back({text->commType, text->text});
    },
    [](uint32_t) { return (const char16_t *)nullptr; },
};

// Seed 0 gives the all-zero GUID that means none was reported. Any other seed counts up from
// itself, so 7 gives 7, 8, up to 22, and two different seeds already differ in the first byte.
std::vector<uint8_t> Guid(uint8_t seed) {
  std::vector<uint8_t> guid(16);
  for (uint32_t i = 0; i < 16; ++i)
    guid[i] = seed ? (uint8_t)(seed + i) : 0;
  return guid;
}

using Data = GcNoticeData;

// Hands the notice straight to the handler, so tests need no FriendListInit or registration first.
// A test passes declared only when the stated length should differ from the bytes in data.
void Notice(uint32_t code, const Data &data, uint32_t declared = 0xffffffff) {
  GcNoticeDeliver(FriendListOnNotice, code, data, declared);
}

// Builds notice 38 in wire order: status at byte 0, category at 4, GUID at 8, character name at
// 24, friend name at 64, 104 bytes in total. The character name comes first here, the reverse of
// the status notice.
Data Result(uint32_t status, uint32_t category, uint8_t guid, const std::u16string &character,
            const std::u16string &name) {
  return Data()
      .Word(status)
      .Word(category)
      .Raw(Guid(guid))
      .Text(character, FRIEND_NAME_CHARS)
      .Text(name, FRIEND_NAME_CHARS);
}

// Builds notice 44: GUID at byte 0, friend name at 16, character name at 56 and the status last at
// 96, 100 bytes in total.
Data Status(uint8_t guid, const std::u16string &name, const std::u16string &character,
            uint32_t status) {
  return Data()
      .Raw(Guid(guid))
      .Text(name, FRIEND_NAME_CHARS)
      .Text(character, FRIEND_NAME_CHARS)
      .Word(status);
}

// Keeps the order of arrival, so comparing the whole vector also catches an extra, missing or
// swapped message.
std::vector<uint32_t> Messages() {
  std::vector<uint32_t> out;
  for (const Heard &h : s_heard)
    out.push_back(h.message);
  return out;
}

class FriendListTest : public testing::Test {
protected:
  // The fakes are installed before FriendClear so that nothing in the test can reach the real
  // session or UI. Clearing also puts the own status back to 4, and it sends no UI message, so the
  // logs are still empty when the test starts.
  void SetUp() override {
    s_sent.clear();
    s_heard.clear();
    s_shown.clear();
    s_registered.clear();
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    GcApiSetBinding(&FAKE_SESSION);
    FriendSetServices(&FAKE);
    CommCliSetServices(&FAKE_COMM);
    FriendClear();
  }
  void TearDown() override {
    // The table is emptied and the session stopped while the context and the fakes are still in
    // place. Only then do the defaults return, and the context is detached before it is destroyed.
    FriendClear();
    GcApiStop();
    GcApiSetBinding(nullptr);
    FriendSetServices(nullptr);
    CommCliSetServices(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }
  PropContext *m_context = nullptr;
  // Adds server friends named F1, F2, ... with GUIDs 1, 2, ...
  static void AddServerFriends(uint8_t count) {
    for (uint8_t i = 1; i <= count; ++i) {
      // The number is a single character, so this works for counts up to 9. Entry 1 becomes friend
      // name F1 with character name CF1; the two differ so that a lookup by the wrong name fails.
      std::u16string n = u"F" + std::u16string(1, (char16_t)(u'0' + i));
      Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_FRIEND, i, u"C" + n, n));
    }
  }
};

TEST_F(FriendListTest, ServerEntriesComeAndGoWithTheirIds) {
  Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_FRIEND, 7, u"Brisk Otter", u"Otter"));
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_FRIEND_ADDED});
  FriendEntry *otter = FriendFindByFriendName(u"Otter");
  ASSERT_NE(otter, nullptr);
  EXPECT_EQ(otter->friendId, 1u);
  EXPECT_EQ(s_heard[0].id, 1u);
  // A result notice has no field for the friend's status, so a new entry waits for notice 44 to
  // learn it.
  EXPECT_EQ(otter->status, (uint32_t)FRIEND_STATUS_NONE);
  EXPECT_EQ(otter->category, (uint32_t)FRIEND_CATEGORY_FRIEND);
  EXPECT_EQ(FriendFindByCharacterName(u"Brisk Otter"), otter);
  EXPECT_EQ(FriendFindByUserGuid(Guid(7).data()), otter);
  EXPECT_EQ(FriendGet(1), otter);

  // An existing entry removed by category 0 is a removal, not a change;
  // the next entry takes the freed id.
  AddServerFriends(3);  // ids 2, 3, 4
  s_heard.clear();
  // The friend name alone identifies the entry to remove; GUID and character name are left blank.
  // F2 has id 3 because Otter took 1 and F1 took 2.
  Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_NONE, 0, u"", u"F2"));
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_FRIEND_REMOVED});
  EXPECT_EQ(s_heard[0].id, 3u);
  // The entry has to vanish from all three lookups, or one of them would still return it after it
  // was freed.
  EXPECT_EQ(FriendFindByFriendName(u"F2"), nullptr);
  EXPECT_EQ(FriendFindByCharacterName(u"CF2"), nullptr);
  EXPECT_EQ(FriendFindByUserGuid(Guid(2).data()), nullptr);
  Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_IGNORED, 9, u"", u"Newt"));
  ASSERT_NE(FriendFindByFriendName(u"Newt"), nullptr);
  EXPECT_EQ(FriendFindByFriendName(u"Newt")->friendId, 3u);
  // Without a character name the friend name stands for it.
  EXPECT_EQ(FriendFindByCharacterName(u"Newt"), FriendFindByFriendName(u"Newt"));
  EXPECT_TRUE(FriendIsIgnored(u"Newt"));
  // Otter, F1 and F3 remain as friends; Newt counts only as ignored.
  EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 3u);
  EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), 1u);

  // Category 0 for a name without an entry changes nothing; a category
  // change of an existing one is a change that tells what it was.
  s_heard.clear();
  Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_NONE, 0, u"", u"Nobody"));
  Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_IGNORED, 0, u"Otter Two", u"Otter"));
  // Exactly one message proves that the notice for Nobody was silent, since the change belongs to
  // Otter.
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_FRIEND_CHANGED});
  EXPECT_EQ(s_heard[0].before[0], (uint32_t)FRIEND_CATEGORY_FRIEND);
  // The pointer from the start of the test still works because a change updates the entry in
  // place.
  EXPECT_EQ(otter->category, (uint32_t)FRIEND_CATEGORY_IGNORED);
  EXPECT_EQ(FriendFindByCharacterName(u"Otter Two"), otter);
  EXPECT_EQ(FriendFindByCharacterName(u"Brisk Otter"), nullptr);
  EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 2u);

  // The walk follows the ids, not the order of adding: Newt came last but sits third, in the slot
  // F2 left.
  uint32_t cursor = 0;
  std::vector<uint32_t> ids;
  while (const FriendEntry *entry = FriendEnum(&cursor))
    ids.push_back(entry->friendId);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(FriendListTest, StatusLocationAndRenameNotices) {
  AddServerFriends(2);
  FriendEntry *f1 = FriendFindByFriendName(u"F1");
  s_heard.clear();
  // A status past the four known ones is "none reported".
  Notice(FRIEND_NOTICE_STATUS, Status(0, u"F1", u"Changed", 9));
  EXPECT_EQ(f1->status, (uint32_t)FRIEND_STATUS_NONE);
  // The GUID in a status notice replaces the one on the entry, so seed 40 now finds F1 and seed 1
  // finds nothing.
  Notice(FRIEND_NOTICE_STATUS, Status(40, u"F1", u"", 2));
  EXPECT_EQ(f1->status, 2u);
  EXPECT_EQ(FriendFindByCharacterName(u"Changed"), f1);  // an empty name changes nothing
  EXPECT_EQ(FriendFindByUserGuid(Guid(40).data()), f1);
  EXPECT_EQ(FriendFindByUserGuid(Guid(1).data()), nullptr);
  Notice(FRIEND_NOTICE_LOCATION,
         Data().Text(u"F1", FRIEND_NAME_CHARS).Word(212).Word(1).Word(2).Word(3));
  EXPECT_EQ(f1->mapId, 212u);
  // Names without an entry change nothing.
  Notice(FRIEND_NOTICE_STATUS, Status(0, u"Nobody", u"X", 1));
  Notice(FRIEND_NOTICE_LOCATION,
         Data().Text(u"Nobody", FRIEND_NAME_CHARS).Word(5).Word(0).Word(0).Word(0));
  // One message for each of the three notices that named F1, and none for the two about Nobody.
  // The second tells a status before of 4, which is what the unknown status 9 had become.
  ASSERT_EQ(s_heard.size(), 3u);
  EXPECT_EQ(s_heard[1].before[1], (uint32_t)FRIEND_STATUS_NONE);

  // A rename is found by GUID; the answer is told in every case.
  s_heard.clear();
  // F1 is addressed by seed 40, the GUID its status notice gave it. Status 0 applies the new name
  // and tells a change, then the rename; status 5 tells the rename alone and leaves F2 as it was.
  Notice(FRIEND_NOTICE_RENAME, Data().Word(0).Raw(Guid(40)).Text(u"Renamed", FRIEND_NAME_CHARS));
  Notice(FRIEND_NOTICE_RENAME, Data().Word(5).Raw(Guid(2)).Text(u"Refused", FRIEND_NAME_CHARS));
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_FRIEND_CHANGED, UI_MSG_FRIEND_RENAMED,
                                               UI_MSG_FRIEND_RENAMED}));
  EXPECT_EQ(s_heard[1].name, u"Renamed");
  EXPECT_EQ(s_heard[2].before[0], 5u);
  EXPECT_EQ(FriendFindByFriendName(u"Renamed"), f1);
  EXPECT_EQ(FriendFindByFriendName(u"F1"), nullptr);
  EXPECT_NE(FriendFindByFriendName(u"F2"), nullptr);
}

TEST_F(FriendListTest, LocalEntriesAndTheirWayToTheServer) {
  FriendEntry *bob = FriendAdd(u"Bob the Brave", u"Bob", FRIEND_CATEGORY_LOCAL);
  ASSERT_NE(bob, nullptr);
  // No server reports on a local entry, so it starts with status 1 rather than with none reported.
  EXPECT_EQ(bob->status, 1u);
  EXPECT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_FRIEND_ADDED});
  // The same friend name again: that entry, and nothing told.
  EXPECT_EQ(FriendAdd(u"Other", u"Bob", FRIEND_CATEGORY_LOCAL_2), bob);
  EXPECT_EQ(s_heard.size(), 1u);
  EXPECT_TRUE(s_sent.empty());

  AddServerFriends(1);
  // The id is copied first because the move below frees the entry, after which bob must not be
  // read.
  uint32_t bobId = bob->friendId;
  ASSERT_EQ(bobId, 1u);
  // Moving a local entry to the server's list asks for the add and drops the
  // entry at once; the server's entry takes the id freed last, its own.
  s_heard.clear();
  FriendMove(bobId, FRIEND_CATEGORY_FRIEND);
  // The server does not know a local entry yet, so the request carries both names; moving a server
  // entry sends its GUID instead.
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_EQ(s_sent[0].id, (uint32_t)SEND_ADD_FRIEND);
  EXPECT_EQ(s_sent[0].code, 1u);
  EXPECT_EQ(s_sent[0].first, u"Bob the Brave");
  EXPECT_EQ(s_sent[0].second, u"Bob");
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_FRIEND_REMOVED});
  EXPECT_EQ(s_heard[0].id, bobId);
  EXPECT_EQ(FriendFindByFriendName(u"Bob"), nullptr);
  Notice(FRIEND_NOTICE_RESULT, Result(0, FRIEND_CATEGORY_FRIEND, 3, u"Bob the Brave", u"Bob"));
  ASSERT_NE(FriendFindByFriendName(u"Bob"), nullptr);
  EXPECT_EQ(FriendFindByFriendName(u"Bob")->friendId, bobId);

  // Removing a local entry needs no server.
  s_sent.clear();
  FriendEntry *eve = FriendAdd(u"Eve", u"Eve", FRIEND_CATEGORY_LOCAL_2);
  // This frees the entry, so the check that follows looks it up by name and leaves the pointer
  // alone.
  FriendRemove(eve->friendId);
  EXPECT_EQ(FriendFindByFriendName(u"Eve"), nullptr);
  EXPECT_TRUE(s_sent.empty());
  EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL_2), 0u);
}

TEST_F(FriendListTest, RequestsForServerEntries) {
  AddServerFriends(1);
  FriendEntry *f1 = FriendFindByFriendName(u"F1");
  // A nonzero map id planted directly, so that its reset by the requests below can be seen at the
  // end.
  f1->mapId = 33;
  // Adds are the server's to make; a category past 4 travels as 3. The
  // login client sends one transaction at a time: each is dropped after
  // it was sent.
  struct Request {
    std::function<void()> call;
    // Requests without a category or status, such as the rename, expect 0 here because the fake
    // leaves the code untouched.
    uint32_t id, code;
    std::u16string first;
  } requests[] = {
      {[] { EXPECT_EQ(FriendAdd(u"Zed", u"Zed", FRIEND_CATEGORY_FRIEND), nullptr); },
       SEND_ADD_FRIEND, 1, u"Zed"},
      {[] { EXPECT_EQ(FriendAdd(u"Zed", u"Zed", 9), nullptr); }, SEND_ADD_FRIEND, 3, u"Zed"},
      {[f1] { FriendMove(f1->friendId, FRIEND_CATEGORY_IGNORED); }, SEND_ADD_FRIEND_BY_ID, 2, u""},
      {[f1] { FriendMove(f1->friendId, 7); }, SEND_ADD_FRIEND_BY_ID, 3, u""},
      {[f1] { FriendRemove(f1->friendId); }, SEND_ADD_FRIEND_BY_ID, 0, u""},
      {[f1] { FriendSetName(f1->friendId, u"New Name"); }, SEND_RENAME, 0, u"New Name"},
      {[] { FriendSetMyStatus(2); }, SEND_PLAYER_STATUS, 2, u""},
  };
  for (const Request &r : requests) {
    SCOPED_TRACE(r.id);
    s_sent.clear();
    r.call();
    GcApiStop();
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].id, r.id);
    EXPECT_EQ(s_sent[0].code, r.code);
    EXPECT_EQ(s_sent[0].first, r.first);
    // Only the add by id and the rename carry a GUID, and in both it must be the one F1 was added
    // with.
    if (!s_sent[0].guid.empty()) {
      EXPECT_EQ(s_sent[0].guid, Guid(1));
    }
  }
  // A local entry has no name on the server.
  s_sent.clear();
  FriendAdd(u"Loc", u"Loc", FRIEND_CATEGORY_LOCAL);
  FriendSetName(FriendFindByFriendName(u"Loc")->friendId, u"Ignored");
  EXPECT_TRUE(s_sent.empty());
  // The table waits for the server's answers; only the map id was reset.
  EXPECT_EQ(f1->category, (uint32_t)FRIEND_CATEGORY_FRIEND);
  EXPECT_EQ(f1->mapId, 0u);
  EXPECT_EQ(FriendFindByFriendName(u"Zed"), nullptr);
  // The own status is kept on the client and changes at once, unlike the entries, which wait for
  // an answer.
  EXPECT_EQ(FriendGetMyStatus(), 2u);
}

TEST_F(FriendListTest, ARefusalIsShownAndTold) {
  // Any nonzero status would be a refusal; the rest of the notice is well formed, so the code 23
  // alone keeps the entry out.
  Notice(FRIEND_NOTICE_RESULT, Result(23, FRIEND_CATEGORY_FRIEND, 1, u"C", u"Unknown"));
  EXPECT_EQ(FriendFindByFriendName(u"Unknown"), nullptr);
  EXPECT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_FRIEND_REFUSED});
  ASSERT_EQ(s_shown.size(), 1u);
  EXPECT_EQ(s_shown[0].first, 7u);
  TArray<char16_t> name;
  // The expected text is built from the code's text id and the friend name, not the character name
  // C. The name goes in escaped, and its buffer must live until the encoding is done.
  EXPECT_EQ(s_shown[0].second,
            std::u16string(TextEncodeIdArgs(CommCliGetCodeTextId(23), TEXT_PARAM_LITERAL_FIRST,
                                            TextEscapeMarkup(&name, u"Unknown"), 0)));
}

// The login server's data is outside input: notices that break their form
// change nothing.
TEST_F(FriendListTest, MalformedNoticesChangeNothing) {
  AddServerFriends(1);
  s_heard.clear();
  std::u16string full(FRIEND_NAME_CHARS, u'x');  // no terminator in the field
  // A notice that would be accepted as it stands, so a case that cuts it fails because of the cut
  // and nothing else.
  Data whole = Result(0, FRIEND_CATEGORY_FRIEND, 2, u"C", u"Fine");
  struct Case {
    const char *what;
    uint32_t code;
    Data data;
    // The length the notice claims. A result notice claiming 60 ends before the friend name at
    // byte 64; 70 bytes claiming 104 end inside that name; a status notice claiming 96 stops right
    // where the status begins.
    uint32_t declared;
  } cases[] = {
      {"category past the server's three", FRIEND_NOTICE_RESULT, Result(0, 3, 2, u"C", u"Three"),
       0xffffffff},
      {"category far out", FRIEND_NOTICE_RESULT, Result(0, 0x80000000, 2, u"C", u"Far"),
       0xffffffff},
      {"friend name unterminated", FRIEND_NOTICE_RESULT,
       Result(0, FRIEND_CATEGORY_FRIEND, 2, u"C", full), 0xffffffff},
      {"character name unterminated", FRIEND_NOTICE_RESULT,
       Result(0, FRIEND_CATEGORY_FRIEND, 2, full, u"Name"), 0xffffffff},
      {"declared beyond what arrived", FRIEND_NOTICE_RESULT,
       Data{std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + 70)}, 104},
      {"cut before the friend name", FRIEND_NOTICE_RESULT, whole, 60},
      {"status notice cut before the status", FRIEND_NOTICE_STATUS, Status(0, u"F1", u"C", 1), 96},
      {"location without its map", FRIEND_NOTICE_LOCATION, Data().Text(u"F1", FRIEND_NAME_CHARS),
       0xffffffff},
      {"rename without its name", FRIEND_NOTICE_RENAME, Data().Word(0).Raw(Guid(1)), 0xffffffff},
      {"empty", FRIEND_NOTICE_RESULT, Data(), 0xffffffff},
  };
  // One table serves every case, because each must leave it exactly as found; a case that slipped
  // through would also upset the counts of those after it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Notice(c.code, c.data, c.declared);
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    // Category 3 exists on this client only, so the server must not be able to create such an
    // entry.
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_LOCAL), 0u);
    EXPECT_EQ(FriendFindByFriendName(u"F1")->status, (uint32_t)FRIEND_STATUS_NONE);
  }
  // A notice of another module is not this module's.
  Notice(45, whole);
  EXPECT_TRUE(s_heard.empty());
}

TEST_F(FriendListTest, InitAndShutdownBracketTheNotices) {
  // Entries are added before the start so that the check after it shows FriendListInit emptying
  // the table.
  AddServerFriends(2);
  FriendListInit();
  EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 0u);
  EXPECT_EQ(FriendGetMyStatus(), (uint32_t)FRIEND_STATUS_NONE);
  EXPECT_EQ(s_registered, std::vector<EventProc>{FriendListOnNotice});
  AddServerFriends(1);
  s_heard.clear();
  FriendListShutdown();
  EXPECT_TRUE(s_registered.empty());
  EXPECT_TRUE(s_heard.empty());  // emptied without UI messages
  // Shutdown sends a single request, the own status 0, and asks nothing of the server about the
  // entry it drops.
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_EQ(s_sent[0].id, (uint32_t)SEND_PLAYER_STATUS);
  EXPECT_EQ(s_sent[0].code, 0u);
  uint32_t cursor = 0;
  EXPECT_EQ(FriendEnum(&cursor), nullptr);
  // Ids start again from the freed ones: the first entry takes id 1 back.
  AddServerFriends(1);
  EXPECT_EQ(FriendFindByFriendName(u"F1")->friendId, 1u);
}

}  // namespace
