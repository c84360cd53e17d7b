// The party search's rules on the party client's own records: what posting
// the own advertisement sends, which buttons a selected party offers, and
// the language filter and order of the list.
#include "yv/ui/game/party/ptsearch.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "yv/ui/game/party/ptsearchwin.h"

#include <algorithm>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frtip.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/ui/game/party/ptentry.h"
#include "yv/ui/controls/uismall.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/pt_test.h"

namespace {

// OWN and OTHER are search ids and also indexes into the fixture's eight entries, so they must
// stay below 8. DISTRICT and LANGUAGE are what the stubbed client reports as the player's own.
enum : uint32_t { OWN = 3, OTHER = 5, DISTRICT = 2, LANGUAGE = 4 };

// What the stubbed services answer from and record into. Tests change it between steps, and the
// next call through the seam sees the change at once.
struct SearchWorld {
  bool leader = true;
  uint32_t pref43 = 0;
  uint32_t territory = 1;
  // One element per message the party client sends, its fields copied because the caller's array
  // is only known to hold during the call.
  std::vector<std::vector<MsgFieldValue>> sent;
  // Runs parallel to sent: the description of a message 169, an empty string for the others. The
  // text is copied out of the pointer field while it is still valid.
  std::vector<std::u16string> texts;
  // The enumeration stub hands out pointers into this vector, so adding a hero may invalidate
  // those returned before.
  std::vector<CharCliHeroPoolEntry> heroes;
  std::vector<uint32_t> henchmen;
  std::vector<std::string> calls;
  // Answered for PT_MISSION_WORD_TYPE. The tab cases use 4 for a map that offers neither the
  // parties nor the heroes tab, and 0 for one that allows all three.
  uint32_t missionType = 0;
};

// Runs the real rules, window and party client on a party context built here. Only the edges are
// replaced: the search services, the mission words and the party client's send. So a test writes
// records into the context, acts, and then reads what was sent or called.
class PtSearchTest : public PtTest {
protected:
  // The stubs are plain function pointers and cannot capture the fixture, so they find the running
  // test's state here. SetUp must set it before any stub is called.
  static inline SearchWorld *s_search;
  SearchWorld m_search;
  PtSearchServices m_svc = {};
  const PtSearchServices *m_savedSvc = nullptr;
  PartyCliServices m_party = {};
  const PartyCliServices *m_savedParty = nullptr;
  PartyCliContext *m_context = nullptr;
  void *m_rigContext = nullptr;
  PartyCliParty m_own;
  // The context holds pointers to these, not copies, so a test can change a record in place and
  // the client sees it.
  PartyCliSearchEntry m_entries[8] = {};

  void SetUp() override {
    PtTest::SetUp();
    s_search = &m_search;
    m_util.territory = [] { return s_search->territory; };
    PtUtilSetServices(&m_util);
    m_svc.isLeader = [] { return s_search->leader; };
    m_svc.district = [] { return (int32_t)DISTRICT; };
    m_svc.districtLanguage = [] { return (uint32_t)LANGUAGE; };
    // Preferences other than 43, such as those for folded categories, read as 0.
    m_svc.prefFlag = [](uint32_t pref) { return pref == 43 ? s_search->pref43 : 0u; };
    // The chat filter censors "bad".
    m_svc.filterText = [](char16_t *text) {
      // Looking at three characters ahead stops the scan at the terminator, so texts shorter than
      // three characters are left alone.
      for (char16_t *p = text; p[0] && p[1] && p[2]; ++p)
        if (p[0] == u'b' && p[1] == u'a' && p[2] == u'd')
          p[0] = p[1] = p[2] = u'-';
    };
    m_svc.heroEnumPool = [](uint32_t *cursor) -> const CharCliHeroPoolEntry * {
      // The cursor is simply the next index: it moves on only when an entry is returned, and null
      // ends the enumeration.
      return *cursor < s_search->heroes.size() ? &s_search->heroes[(*cursor)++] : nullptr;
    };
    m_svc.henchmanEnum = [](uint32_t *cursor) {
      // Ends with 0, so a test cannot use 0 as a henchman's id.
      return *cursor < s_search->henchmen.size() ? s_search->henchmen[(*cursor)++] : 0u;
    };
    m_svc.heroAdd = [](uint32_t hero) {
      s_search->calls.push_back("add hero " + std::to_string(hero));
      return 0u;
    };
    m_svc.heroKick = [](uint32_t hero) {
      s_search->calls.push_back("kick hero " + std::to_string(hero));
      return 0u;
    };
    m_svc.setPrefFlag = [](uint32_t pref, uint32_t value) {
      s_search->calls.push_back("pref " + std::to_string(pref) + "=" + std::to_string(value));
    };
    // Has to come after the assignments above, since the entries are copied at this call.
    m_savedSvc = PtSearchSetServices(&m_svc);
    GmContextCreate();  // keeps the window's tab
    m_util.missionWord = [](uint32_t word) {
      // A party of 8 is the limit that all the size cases in these tests count with.
      return word == PT_MISSION_WORD_MAX_PARTY ? 8u
             : word == PT_MISSION_WORD_TYPE    ? s_search->missionType
                                               : 0u;
    };
    // Installed a second time because missionWord was added after the first call.
    PtUtilSetServices(&m_util);
    // Copies the services in force and swaps only send, so the rest of the party client goes on as
    // the rig set it up.
    m_party = *PartyCliGetServices();
    m_party.send = [](const MsgFieldValue *fields, uint32_t count) {
      s_search->sent.emplace_back(fields, fields + count);
      // Field 2 is read only for message 169, the one that carries a text there; message 173, for
      // example, has just two fields.
      s_search->texts.push_back(fields[0] == 169 ? (const char16_t *)fields[2] : u"");
    };
    m_savedParty = PartyCliSetServices(&m_party);
    m_context = (PartyCliContext *)PartyCliContextCreate();
    m_rigContext = PropContextGetSlot(PROP_SLOT_PARTY);  // the rig's own, put back below
    PropContextSetSlot(PROP_SLOT_PARTY, m_context);
    m_context->party.partyClient = &m_own;
    // Independent of SearchWorld::leader, which answers the search's own leader question. This bit
    // stays set even in the cases that do not lead.
    m_context->party.flags |= PARTY_FLAG_LEADER;
    // Eight slots cover the ids 0 to 7, and the loop clears them so that an id without a record
    // finds null.
    m_context->search.entries.SetCount(8);
    for (uint32_t i = 0; i < 8; ++i)
      m_context->search.entries[i] = nullptr;
  }
  void TearDown() override {
    // The own party and the entries are members of the fixture, so the context has to let go of
    // them before it is destroyed. The rest then undoes SetUp roughly backwards, with the services
    // restored after the context is gone.
    m_context->party.partyClient = nullptr;
    m_context->search.entries.SetCount(0);
    PropContextSetSlot(PROP_SLOT_PARTY, m_rigContext);
    PartyCliContextDestroy(m_context);
    PartyCliSetServices(m_savedParty);
    PtSearchSetServices(m_savedSvc);
    GmContextDestroy();
    PtTest::TearDown();
  }

  static uint32_t Page(uint32_t win, uint32_t list) {
    // The tabs are pages of one control, and the list numbers (parties, heroes, henchmen) are its
    // page codes.
    return CtlPageGetPageFrame(FrameGetChild(win, PT_SEARCH_CHILD_LIST), (int32_t)list);
  }
  // Agent 0 means the hero waits in the pool, another value that he is in play. The returned
  // reference lasts only until the next hero is added.
  CharCliHeroPoolEntry &Hero(uint32_t hero, uint32_t profession, uint32_t agent = 0) {
    CharCliHeroPoolEntry h = {};
    h.hero = hero;
    h.agent = agent;
    h.level = 20;
    h.values[0] = profession;
    m_search.heroes.push_back(h);
    return m_search.heroes.back();
  }

  PartyCliSearchEntry &Entry(uint32_t id, uint32_t category = 1, const char16_t *text = u"") {
    PartyCliSearchEntry &e = m_entries[id];
    // Wipes the record first, so calling this again for an id drops the fields a test set on it;
    // set members, order and the like afterwards.
    e = {};
    e.searchId = id;
    e.kind = category;
    e.value16 = DISTRICT;
    e.value = LANGUAGE;
    // Copies at most PARTY_SEARCH_COMMENT_CHARS - 1 characters. The terminator is already there
    // from the wipe above.
    for (uint32_t i = 0; text[i] && i + 1 < PARTY_SEARCH_COMMENT_CHARS; ++i)
      e.comment[i] = text[i];
    m_context->search.entries[id] = &e;
    return e;
  }
  // Only adds requests and never takes one away, so a test that runs several cases has to empty
  // both bit arrays between them.
  void Asked(uint32_t id, uint32_t state) {
    auto set = [id](TArray<uint32_t> &bits) {
      if (bits.Count() == 0) {
        bits.SetCount(1);
        bits[0] = 0;
      }
      // One bit per search id in a single word: id 5 sets 0x20. That is enough for the eight ids
      // used here.
      bits[0] |= 1u << id;
    };
    if (state & PT_SEARCH_ASKED_US)
      set(m_context->search.requestFrom);
    if (state & PT_SEARCH_WE_ASKED)
      set(m_context->search.requestTo);
  }
};

TEST_F(PtSearchTest, PostingSendsOnlyWhatChanged) {
  const struct {
    const char *name;
    bool hasEntry;
    const char16_t *text;
    uint32_t category;
    // For 169 the fields are the message, the category, the text pointer and the target. The
    // pointer's value cannot be known beforehand, so 0 stands in its place.
    std::vector<MsgFieldValue> sent;  // without the text pointer
  } CASES[] = {
      {"same text and category", true, u"Need a healer", 1, {}},
      {"category only", true, u"Need a healer", 3, {173, 3}},
      {"new text", true, u"Need a monk", 1, {169, 1, 0, OTHER}},
      {"no entry yet", false, u"Need a healer", 1, {169, 1, 0, OTHER}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_search.sent.clear();
    m_search.texts.clear();
    // With own id 0 no record counts as the own one, although Entry below still fills OWN. That is
    // why the last case posts whole although the text is the same.
    m_context->search.ownSearchId = c.hasEntry ? (uint32_t)OWN : 0u;
    Entry(OWN, 1, u"Need a healer");
    Entry(OTHER);
    PtSearchPostOwn(c.text, c.category, OTHER);
    // An unchanged advertisement must send nothing at all, not just an equal entry again.
    if (c.sent.empty()) {
      EXPECT_TRUE(m_search.sent.empty());
      continue;
    }
    // Exactly one message: a changed text already carries the category, so no 173 may follow it.
    ASSERT_EQ(m_search.sent.size(), 1u);
    std::vector<MsgFieldValue> got = m_search.sent[0];
    if (got[0] == 169) {
      // The text is checked by its copy, then the pointer is zeroed to match the table.
      EXPECT_EQ(m_search.texts[0], c.text);
      got[2] = 0;
    }
    EXPECT_EQ(got, c.sent);
  }
}

TEST_F(PtSearchTest, ButtonsOfASelectedParty) {
  enum : uint32_t {
    REQUEST = PT_SEARCH_BTN_REQUEST,
    ACCEPT = PT_SEARCH_BTN_ACCEPT,
    DECLINE = PT_SEARCH_BTN_DECLINE,
    CANCEL = PT_SEARCH_BTN_CANCEL,
    WHISPER = PT_SEARCH_BTN_WHISPER,
    TRAVEL = PT_SEARCH_BTN_TRAVEL,
  };
  // The map takes 8; the own party has 4.
  const struct {
    const char *name;
    uint32_t id;
    bool leader;
    uint32_t requests, members, district;
    // Both masks are compared whole, so a button too many fails as surely as one missing.
    uint32_t show, enable;
  } CASES[] = {
      {"nothing selected", 0, true, 0, 2, DISTRICT, 0, 0},
      {"a party that fits", OTHER, true, 0, 4, DISTRICT, TRAVEL | WHISPER | REQUEST,
       TRAVEL | WHISPER | REQUEST},
      {"one member too many", OTHER, true, 0, 5, DISTRICT, TRAVEL | WHISPER | REQUEST,
       TRAVEL | WHISPER},
      {"asked us, too many", OTHER, true, 1, 5, DISTRICT,
       TRAVEL | WHISPER | ACCEPT | DECLINE, TRAVEL | WHISPER | DECLINE},
      {"we asked", OTHER, true, 2, 5, DISTRICT, TRAVEL | WHISPER | CANCEL,
       TRAVEL | WHISPER | CANCEL},
      {"both asked", OTHER, true, 3, 2, DISTRICT, TRAVEL | WHISPER, TRAVEL | WHISPER},
      {"another district", OTHER, true, 0, 2, DISTRICT + 1, TRAVEL | WHISPER | REQUEST,
       WHISPER | REQUEST},
      {"not leading", OTHER, false, 1, 2, DISTRICT, TRAVEL | WHISPER, TRAVEL | WHISPER},
      {"the own entry", OWN, true, 0, 2, DISTRICT, WHISPER, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    // Requests pile up in the bit arrays, so the case before would otherwise leak into this one.
    m_context->search.requestFrom.SetCount(0);
    m_context->search.requestTo.SetCount(0);
    m_context->search.ownSearchId = OWN;
    m_search.leader = c.leader;
    Entry(OWN);
    PartyCliSearchEntry &e = Entry(OTHER);
    e.value6 = c.members;
    e.value16 = c.district;
    Asked(OTHER, c.requests);
    // The own party counts 4 in every case, so an entry of 4 just fits (8) and one of 5 does not
    // (9). The last case still returns a greyed whisper, while nothing selected gives two empty
    // masks.
    PtSearchButtons b = PtSearchPartyButtons(c.id, 4);
    EXPECT_EQ(b.show, c.show);
    EXPECT_EQ(b.enable, c.enable);
  }
}

TEST_F(PtSearchTest, LanguageFilterAndOrder) {
  // The first row is hidden; each later row changes one of its conditions, and that alone must
  // make the entry visible.
  const struct {
    const char *name;
    uint32_t territory, pref43, language, requests;
    bool hidden;
  } FILTER[] = {
      {"another language", 2, 0, LANGUAGE + 1, 0, true},
      {"they asked", 2, 0, LANGUAGE + 1, PT_SEARCH_ASKED_US, false},
      {"we asked", 2, 0, LANGUAGE + 1, PT_SEARCH_WE_ASKED, false},
      {"every language wanted", 2, 1, LANGUAGE + 1, 0, false},
      {"other territory", 1, 0, LANGUAGE + 1, 0, false},
      {"same language", 2, 0, LANGUAGE, 0, false},
  };
  for (const auto &c : FILTER) {
    SCOPED_TRACE(c.name);
    m_search.territory = c.territory;
    m_search.pref43 = c.pref43;
    PartyCliSearchEntry e = {};
    e.value = c.language;
    EXPECT_EQ(PtSearchIsFiltered(e, c.requests), c.hidden);
  }

  // Requests first: both, ours, theirs, then the rest, each by the server's value.
  struct Row {
    uint32_t id, requests, order;
  };
  // Orders are picked to work against the groups: row 4 has order 7 but both requests, and row 5
  // has order 0 but none. Were the server's value compared first, 5 would lead instead of 4.
  std::vector<Row> rows = {{1, 0, 1}, {2, 1, 9}, {3, 2, 8}, {4, 3, 7}, {5, 0, 0}, {6, 2, 2}};
  // Seven records so that the ids 1 to 6 index them directly; index 0 is unused.
  std::vector<PartyCliSearchEntry> entries(7);
  for (const Row &r : rows)
    entries[r.id].value32 = r.order;
  std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
    // No two rows tie, so std::sort, which is not stable, can give only one result.
    return PtSearchCompare(entries[a.id], a.requests, entries[b.id], b.requests) < 0;
  });
  std::vector<uint32_t> ids;
  for (const Row &r : rows)
    ids.push_back(r.id);
  // Both asked: 4. We asked: 6 (order 2) before 3 (order 8). They asked: 2. The rest: 5 (order 0)
  // before 1 (order 1).
  EXPECT_EQ(ids, (std::vector<uint32_t>{4, 6, 3, 2, 5, 1}));
}

// The window on the same records: a click on a party selects it, the
// buttons follow, and enter in the description advertises the own party.
TEST_F(PtSearchTest, WindowSelectsAsksAndAdvertises) {
  // Starts without an own advertisement, since the request button acts differently then, as the
  // clicks below show.
  m_context->search.ownSearchId = 0;
  PartyCliSearchEntry &other = Entry(OTHER, 1, u"Need a healer");
  uint32_t win = FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  ASSERT_NE(win, 0u);
  uint32_t list = Page(win, PT_SEARCH_LIST_PARTIES);
  // Items of the parties list are children keyed by their search id.
  uint32_t item = FrameGetChild(list, OTHER);
  ASSERT_NE(item, 0u);
  uint32_t request = FrameGetChild(win, PT_SEARCH_CHILD_REQUEST);
  EXPECT_FALSE(FrameIsShown(request)) << "nothing selected yet";

  // The map takes 8; a party of 9 can be selected but not asked.
  for (auto [members, enabled] : {std::pair{4u, true}, std::pair{9u, false}}) {
    SCOPED_TRACE(members);
    other.value6 = members;
    // The record is changed in place first and the message sent after it, because the window takes
    // the new count when it hears of the change.
    Send(UI_MSG_PARTY_SEARCH_CHANGED, {(MsgFieldValue)&other, 1});
    // Looked up anew in case the change replaced the item's frame.
    item = FrameGetChild(list, OTHER);
    FrameNotifyParent(item, PT_SEARCH_ITEM_NOTIFY_SELECT, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(request));
    // A party of 9 is over the limit of 8 by itself, so this result does not depend on how many
    // members the own party has.
    EXPECT_EQ(FrameIsEnabled(request), enabled);
  }
  // Back to a size that can be asked, or the clicks below would meet a disabled button.
  other.value6 = 4;
  Send(UI_MSG_PARTY_SEARCH_CHANGED, {(MsgFieldValue)&other, 1});

  // Without an entry of its own, asking posts one aimed at the party.
  uint32_t editor = FrameGetChild(win, PT_SEARCH_CHILD_DESCRIPTION);
  uint32_t edit = FrameGetChild(editor, PT_SEARCH_DESC_CHILD_EDIT);
  CtlEditSetText(edit, u"Need a monk");
  m_search.sent.clear();
  m_search.texts.clear();
  FrameSendMessage(request, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  ASSERT_EQ(m_search.sent.size(), 1u);
  EXPECT_EQ(m_search.sent[0][0], 169u);
  // Field 3 is the target: the new advertisement is aimed at the selected party, so a single click
  // both advertises and asks.
  EXPECT_EQ(m_search.sent[0][3], (MsgFieldValue)OTHER);
  EXPECT_EQ(m_search.texts[0], u"Need a monk");

  // With one, it asks.
  m_context->search.ownSearchId = OWN;
  Entry(OWN, 1, u"Need a monk");
  m_search.sent.clear();
  m_search.texts.clear();
  FrameSendMessage(request, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  // With an own entry posted under the same text, only message 171 with the party's id goes out
  // and the advertisement is not sent again.
  EXPECT_EQ(m_search.sent, (std::vector<std::vector<MsgFieldValue>>{{171, OTHER}}));

  // Enter posts a changed description and checks "advertise".
  m_context->search.ownSearchId = 0;
  uint32_t advertise = FrameGetChild(win, PT_SEARCH_CHILD_ADVERTISE);
  // Unchecked by hand, so that the check found below can only come from the enter key.
  CtlBtnSetChecked(advertise, false);
  CtlEditSetText(edit, u"Need a ranger");
  m_search.sent.clear();
  m_search.texts.clear();
  // Sent from the edit field itself, so it has to pass through the description's frame to reach
  // the window.
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  EXPECT_TRUE(CtlBtnIsChecked(advertise));
  ASSERT_EQ(m_search.sent.size(), 1u);
  EXPECT_EQ(m_search.sent[0][0], 169u);
  EXPECT_EQ(m_search.texts[0], u"Need a ranger");

  // With an entry posted, choosing another category sends only that.
  m_context->search.ownSearchId = OWN;
  Entry(OWN, 1, u"Need a ranger");
  uint32_t drop = FrameGetChild(editor, PT_SEARCH_DESC_CHILD_CATEGORY);
  uint32_t count = 0;
  FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_COUNT, nullptr, &count);
  EXPECT_EQ(count, 5u);
  // Finds the item by its data, the category, rather than by its place in the list, so the test
  // does not depend on the order of the items.
  for (uint32_t i = 0; i < count; ++i) {
    CtlDropListData data = {i, 0};
    FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data, nullptr);
    if (data.data == 3)
      FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(uintptr_t)i, nullptr);
  }
  // Cleared after the selection was set, so that only what the notification causes is counted.
  m_search.sent.clear();
  FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECT, nullptr, nullptr);
  // The edit field still holds the posted text, so the whole entry is not sent again, just message
  // 173 with the category.
  EXPECT_EQ(m_search.sent, (std::vector<std::vector<MsgFieldValue>>{{173, 3}}));
  // The window goes while the context and the stubs are still installed, as it may use them when
  // it closes.
  FrameDestroy(win);
}

// Points at a string of the running test, because a frame procedure has no way to capture one. It
// must be set before the catcher can receive a whisper.
std::u16string *g_whisperedTo;
int32_t WhisperCatcher(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == PT_SEARCH_MSG_WHISPER)
    *g_whisperedTo = param ? (const char16_t *)param : u"(none)";
  return FrameDefProc(hdr, param, extra);
}

// Whisper hands the chat the leader's name itself, as the chat reads it.
TEST_F(PtSearchTest, WhisperNamesTheSelectedPartysLeader) {
  std::u16string whispered;
  g_whisperedTo = &whispered;
  const uint32_t catcher = FrameCreate(m_host, 0, 9, WhisperCatcher, nullptr, nullptr);
  // The catcher is no relative of the window's buttons and hears the message only because it
  // registers for it.
  FrameRegisterMessage(catcher, PT_SEARCH_MSG_WHISPER);
  PartyCliSearchEntry &other = Entry(OTHER, 1, u"Need a healer");
  StrCopy(other.name, u"Mira Fen", PARTY_SEARCH_NAME_CHARS);
  uint32_t win = FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  ASSERT_NE(win, 0u);
  FrameNotifyParent(FrameGetChild(Page(win, PT_SEARCH_LIST_PARTIES), OTHER),
                    PT_SEARCH_ITEM_NOTIFY_SELECT, nullptr, nullptr);
  FrameSendMessage(FrameGetChild(win, PT_SEARCH_CHILD_WHISPER), CTL_BTN_MSG_CLICK, nullptr, nullptr);
  // The name must arrive as plain characters, exactly as it stands in the record, and not as coded
  // text.
  EXPECT_EQ(whispered, u"Mira Fen");
  FrameDestroy(win);
  FrameDestroy(catcher);
  // The string ends with this test, so the pointer must not outlast it.
  g_whisperedTo = nullptr;
}

// An entry's member count tells whether both parties fit in one (the map
// takes 8); the own entry always "fits".
TEST_F(PtSearchTest, EntryCountPlaceAndRequests) {
  PartyCliSearchEntry &e = Entry(OTHER);
  const struct {
    const char *name;
    bool own;
    // The second count matters only by being zero or not: 1 and 2 both pick the columns with a
    // second number, and tip then chooses between the two.
    uint32_t ownMembers, members, second;
    bool tip;
    uint32_t text;
  } COUNTS[] = {
      {"room left", false, 3, 4, 0, false, 52271},
      {"exactly full", false, 4, 4, 0, false, 52272},
      {"one too many", false, 5, 4, 0, false, 52273},
      {"own entry, full", true, 5, 4, 0, false, 52271},
      {"second count, list", false, 3, 4, 1, false, 57788},
      {"second count, tooltip", false, 4, 4, 1, true, 57789},
      {"too many, second count", false, 6, 4, 2, false, 57792},
  };
  for (const auto &c : COUNTS) {
    SCOPED_TRACE(c.name);
    e.value6 = c.members;
    e.value7 = c.second;
    EXPECT_EQ(PtSearchCountText(c.own, c.ownMembers, e, c.tip), c.text);
  }
  // "Here" only for another party in the own district and language.
  const struct {
    const char *name;
    bool own;
    // Territory 2 swaps the pair of texts but not the rule for "here", so both answers are checked
    // there too.
    uint32_t district, language, territory, text;
  } PLACES[] = {
      {"here", false, DISTRICT, LANGUAGE, 1, 52270},
      {"own entry", true, DISTRICT, LANGUAGE, 1, 52269},
      {"other district", false, DISTRICT + 1, LANGUAGE, 1, 52269},
      {"other language", false, DISTRICT, LANGUAGE + 1, 1, 52269},
      {"here, territory 2", false, DISTRICT, LANGUAGE, 2, 57762},
      {"elsewhere, territory 2", false, DISTRICT + 1, LANGUAGE, 2, 57761},
  };
  for (const auto &c : PLACES) {
    SCOPED_TRACE(c.name);
    e.value16 = c.district;
    e.value = c.language;
    m_search.territory = c.territory;
    EXPECT_EQ(PtSearchLocationText(c.own, e), c.text);
  }
  // Icon and text are checked from the same bits, since the list shows the one and the tooltip the
  // other and they have to agree.
  const struct {
    uint32_t requests;
    int32_t icon;
    uint32_t text;
  } REQUESTS[] = {{0, -1, 0},
                  {PT_SEARCH_ASKED_US, 0, 57770},
                  {PT_SEARCH_WE_ASKED, 1, 57771},
                  {PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED, 2, 57772}};
  for (const auto &c : REQUESTS) {
    SCOPED_TRACE(c.requests);
    EXPECT_EQ(PtSearchRequestIcon(c.requests), c.icon);
    EXPECT_EQ(PtSearchRequestText(c.requests), c.text);
  }
  // The description's frame: none without text or mode, plain text, or the
  // mode texts (the own party's mode picks the other's).
  std::fill(std::begin(e.comment), std::end(e.comment), u'\0');
  // Both sources of a description are empty now; the steps below add the comment first and the
  // mode bit second.
  e.value3 = 0;
  EXPECT_EQ(PtSearchDescriptionText(false, e), 0u);
  e.comment[0] = u'x';
  EXPECT_EQ(PtSearchDescriptionText(false, e), 8u);
  e.value3 = 1;
  // The comment is still there, which shows that the mode bit wins over the plain text.
  EXPECT_EQ(PtSearchDescriptionText(true, e), 64898u);
  EXPECT_EQ(PtSearchDescriptionText(false, e), 64056u);
  m_context->party.flags |= PARTY_FLAG_MODE;
  // Only the own party's flag changed, not the entry, and the text moves from 64056 to 64057.
  EXPECT_EQ(PtSearchDescriptionText(false, e), 64057u);
  EXPECT_EQ(PtSearchLanguageShortText(3), 57799u);
  // 17 stands outside the run of 0 to 9 and has its own id, while 12 below has no short name.
  EXPECT_EQ(PtSearchLanguageShortText(17), 57806u);
  EXPECT_EQ(PtSearchLanguageShortText(12), (uint32_t)PT_TEXT_NONE);
}

// In the list, the icon follows the requests as they come and go; the own
// entry shows none.
TEST_F(PtSearchTest, ListEntriesFollowRequests) {
  m_context->search.ownSearchId = OWN;
  Entry(OWN);
  // The leader's professions come from the server: ones past the table
  // show as none.
  PartyCliSearchEntry &other = Entry(OTHER);
  other.values[0] = 200;
  other.values[1] = 11;
  EXPECT_EQ(PtSearchProfession(200), 0u);
  // 11 is the first value past the table and 10 the last one in it, so the two lines pin the limit
  // from both sides.
  EXPECT_EQ(PtSearchProfession(11), 0u);
  EXPECT_EQ(PtSearchProfession(10), 10u);
  // The window is built while the record still holds the professions 200 and 11, so creating the
  // entry has to cope with them.
  uint32_t win = FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  uint32_t list = Page(win, PT_SEARCH_LIST_PARTIES);
  // Reads an item as "icon shown/request bits", for example "1/1" for a party that asked us.
  auto icon = [&](uint32_t id) {
    uint32_t item = FrameGetChild(list, (int32_t)id);
    uint32_t shown = FrameIsShown(FrameGetChild(item, PT_SEARCH_ENTRY_CHILD_ICON));
    uint32_t requests = 0;
    FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_GET_REQUESTS, nullptr, &requests);
    return std::to_string(shown) + "/" + std::to_string(requests);
  };
  EXPECT_EQ(icon(OTHER), "0/0");
  // The client's record is changed before the message goes out: the message names only the party,
  // and its entry gets the state from the record.
  Asked(OTHER, PT_SEARCH_ASKED_US);
  Send(UI_MSG_PARTY_SEARCH_FROM, {OTHER});
  EXPECT_EQ(icon(OTHER), "1/1");
  Asked(OWN, PT_SEARCH_ASKED_US);
  Send(UI_MSG_PARTY_SEARCH_FROM, {OWN});
  // The entry reports no request even though the bit is set for its id, so the own party never
  // looks like one that asked itself.
  EXPECT_EQ(icon(OWN), "0/0");
  FrameDestroy(win);
}

// Another player's description is bounded by its record, censored, and
// shown as written: tags stay text.
TEST_F(PtSearchTest, EntryTextKeepsTagsAsText) {
  PartyCliSearchEntry &e = Entry(OTHER, 1, u"<c=#ff0000>red</c>");
  const char16_t name[] = u"Ana Lee";
  // The array's end includes the terminator, so the name in the record is closed.
  std::copy(std::begin(name), std::end(name), e.name);
  // Must be longer than PARTY_SEARCH_COMMENT_CHARS, as a later step expects a completely filled
  // comment to come back whole.
  char16_t text[64];
  PtSearchEntryText(e, text, 64);
  EXPECT_EQ(std::u16string(text), u"<c=#ff0000>red</c>");
  // Ten characters are nine letters and the terminator. The tail of the longer comment stays
  // behind it, so a reader that ran past the terminator would show it.
  std::copy_n(u"a bad one", 10, e.comment);
  PtSearchEntryText(e, text, 64);
  EXPECT_EQ(std::u16string(text), u"a --- one");
  // Filtering works in place, so it has to be done on the copy; the record is needed uncensored if
  // the filter level changes.
  EXPECT_EQ(std::u16string(e.comment), u"a bad one") << "the record stays as received";
  // A comment that fills its record without a terminator stops there.
  std::fill(std::begin(e.comment), std::end(e.comment), u'x');
  PtSearchEntryText(e, text, 64);
  EXPECT_EQ(std::u16string(text), std::u16string(PARTY_SEARCH_COMMENT_CHARS, u'x'));
  // A short buffer cuts the text.
  PtSearchEntryText(e, text, 4);
  // A buffer of 4 holds three characters, because the terminator takes the last place.
  EXPECT_EQ(std::u16string(text), u"xxx");
}

// The list puts parties with requests on top, then the server's order, and
// leaves out a party of another language that nobody asked.
TEST_F(PtSearchTest, ListOrderAndLanguageFilter) {
  // The language filter works only in territory 2; with the fixture's usual 1, party 7 would be
  // listed.
  m_search.territory = 2;
  const struct {
    uint32_t id, requests, order, language;
  } ROWS[] = {{1, 0, 1, LANGUAGE},     {2, PT_SEARCH_ASKED_US, 9, LANGUAGE},
              {4, PT_SEARCH_WE_ASKED, 8, LANGUAGE + 1}, {6, 0, 0, LANGUAGE},
              {7, 0, 0, LANGUAGE + 1}};
  for (const auto &r : ROWS) {
    PartyCliSearchEntry &e = Entry(r.id);
    e.value32 = r.order;
    e.value = r.language;
    // Must follow the assignments above in no special order, but come before the window is
    // created, which sorts by the requests it finds.
    Asked(r.id, r.requests);
  }
  uint32_t win = FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  ASSERT_NE(win, 0u);
  uint32_t list = Page(win, PT_SEARCH_LIST_PARTIES);
  // Positions exist only after the window has a size and the frames have run their layout, so both
  // calls come before the measuring.
  FrameSetRect(win, {0, 0}, {300, 400});
  Steps();
  std::vector<std::pair<float, uint32_t>> tops;
  for (const auto &r : ROWS) {
    uint32_t item = FrameGetChild(list, r.id);
    // Even the filtered party has an item: the filter hides it and does not remove it, which is
    // why it can appear later without being added again.
    ASSERT_NE(item, 0u);
    if (!FrameIsShown(item))
      continue;
    FramePoint pos;
    FrameGetPlacement(item, &pos, nullptr, nullptr, nullptr);
    // A larger y lies higher up, so the negated value sorts from top to bottom.
    tops.push_back({-pos.y, r.id});
  }
  std::sort(tops.begin(), tops.end());
  std::vector<uint32_t> ids;
  for (auto [top, id] : tops)
    ids.push_back(id);
  // 4 shows despite its language because we asked it, and leads the one that asked us, 2. Then
  // come 6 and 1 by the orders 0 and 1; 7 is filtered out.
  EXPECT_EQ(ids, (std::vector<uint32_t>{4, 2, 6, 1}));
  // Asking for every language shows the other party at once.
  m_search.pref43 = 1;
  // The stub's answer is changed first, since the window asks for the preference again when it
  // hears this message.
  Send(PT_SEARCH_MSG_PREF_CHANGED, {PT_SEARCH_PREF_ANY_LANGUAGE});
  EXPECT_TRUE(FrameIsShown(FrameGetChild(list, 7)));
  FrameDestroy(win);
}

}  // namespace

namespace {

// The hero and henchman tabs: which tabs the map and the pools allow, the
// tab the window opens on, and the buttons of a selected hero or henchman.
class PtSearchTabsTest : public PtSearchTest {
protected:
  // The window reads the map type, the pools and the stored tab while it is created, so a test
  // sets those before calling this.
  uint32_t Open() {
    return FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  }
  static bool Enabled(uint32_t win, uint32_t list) {
    return CtlPageIsPageEnabled(FrameGetChild(win, PT_SEARCH_CHILD_LIST), (int32_t)list);
  }
  // One letter per button in the order add hero, add henchman, remove: "E-d" means add hero is
  // enabled, add henchman hidden and remove greyed.
  static std::string Buttons(uint32_t win) {
    std::string out;
    for (uint32_t code : {PT_SEARCH_CHILD_ADD_HERO, PT_SEARCH_CHILD_ADD_HENCHMAN,
                          PT_SEARCH_CHILD_REMOVE}) {
      uint32_t b = FrameGetChild(win, (int32_t)code);
      out += !FrameIsShown(b) ? '-' : FrameIsEnabled(b) ? 'E' : 'd';
    }
    return out;
  }
  // Selects through the item's notification to its list, the way a click arrives, so that no mouse
  // position is needed.
  static void Click(uint32_t list, uint32_t id) {
    FrameNotifyParent(FrameGetChild(list, (int32_t)id), PT_SEARCH_ITEM_NOTIFY_SELECT, nullptr,
                      nullptr);
  }
};

TEST_F(PtSearchTabsTest, TabsFollowTheMapAndThePools) {
  // The window starts at the stored tab and takes the next one that is enabled, going round after
  // the last. Stored 2 without henchmen goes on to 0, and stored 1 without heroes to 2.
  const struct {
    const char *name;
    uint32_t missionType, stored;
    bool heroes, henchmen;
    const char *enabled;  // parties, heroes, henchmen
    uint32_t active;
  } CASES[] = {
      {"everything", 0, 1, true, true, "111", 1},
      {"no heroes: the next tab", 0, 1, false, true, "101", 2},
      {"henchmen only, wraps", 4, 0, false, true, "001", 2},
      {"stored henchmen, none: wraps to parties", 0, 2, true, false, "110", 0},
      {"nothing allowed keeps the stored tab", 4, 1, false, false, "000", 1},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_search.missionType = c.missionType;
    // Both pools are emptied first, or the heroes and henchmen of the case before would open tabs
    // that this one expects shut.
    m_search.heroes.clear();
    m_search.henchmen.clear();
    if (c.heroes)
      Hero(7, 2);
    if (c.henchmen)
      m_search.henchmen = {40};
    GmContextGet()->partySearchTab = c.stored;
    uint32_t win = Open();
    ASSERT_NE(win, 0u);
    std::string enabled;
    for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
      enabled += Enabled(win, list) ? '1' : '0';
    EXPECT_EQ(enabled, c.enabled);
    // The chosen tab is written back to the context. When nothing is enabled the stored value
    // stays, so it can be used again on another map.
    EXPECT_EQ(GmContextGet()->partySearchTab, c.active);
    FrameDestroy(win);
  }

  // The last henchman leaving the map moves an open window off that tab.
  m_search.missionType = 0;
  m_search.henchmen = {40};
  GmContextGet()->partySearchTab = PT_SEARCH_LIST_HENCHMEN;
  uint32_t win = Open();
  // The pool is emptied before the message, because the window counts the henchmen left when it
  // arrives.
  m_search.henchmen.clear();
  Send(0x10000037, {40});
  EXPECT_FALSE(Enabled(win, PT_SEARCH_LIST_HENCHMEN));
  // Moving on from the last tab goes round to the first, the parties, as in the cases above.
  EXPECT_EQ(GmContextGet()->partySearchTab, (uint32_t)PT_SEARCH_LIST_PARTIES);
  FrameDestroy(win);
}

TEST_F(PtSearchTabsTest, HeroAndHenchmanButtons) {
  Hero(7, 3);               // in the pool
  Hero(8, 1, /*agent*/ 90);  // in play
  m_search.henchmen = {40, 41};
  m_own.henchmen.SetCount(1);
  m_own.henchmen[0] = {};
  // Henchman 41 is already in the own party and 40 is not, which is what decides between "add" and
  // "remove".
  m_own.henchmen[0].agentId = 41;
  // Leading makes no difference for heroes, since a player adds and removes his own. Henchmen
  // belong to the party, so without the lead all three buttons are hidden.
  const struct {
    const char *name;
    uint32_t list, id;
    bool leader;
    const char *buttons;  // add hero, add henchman, remove: - hidden, d disabled, E enabled
    const char *call;     // what "remove" or "add hero" does
  } CASES[] = {
      {"hero in the pool", PT_SEARCH_LIST_HEROES, 7, true, "E-d", "add hero 7"},
      {"hero in play", PT_SEARCH_LIST_HEROES, 8, true, "d-E", "kick hero 8"},
      {"hero, not leading", PT_SEARCH_LIST_HEROES, 7, false, "E-d", "add hero 7"},
      {"henchman outside the party", PT_SEARCH_LIST_HENCHMEN, 40, true, "-Ed", "add henchman"},
      {"henchman in the party", PT_SEARCH_LIST_HENCHMEN, 41, true, "-dE", "kick henchman"},
      {"henchman, not leading", PT_SEARCH_LIST_HENCHMEN, 41, false, "---", ""},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_search.leader = c.leader;
    GmContextGet()->partySearchTab = c.list;
    uint32_t win = Open();
    ASSERT_NE(win, 0u);
    // A stored tab opens without a stored selection, so no button may show before the click.
    EXPECT_EQ(Buttons(win), "---") << "nothing selected yet";
    uint32_t page = Page(win, c.list);
    ASSERT_NE(FrameGetChild(page, (int32_t)c.id), 0u);
    Click(page, c.id);
    EXPECT_EQ(Buttons(win), c.buttons);
    m_search.calls.clear();
    m_search.sent.clear();
    // A double click presses the first enabled button.
    FrameNotifyParent(FrameGetChild(page, (int32_t)c.id), PT_SEARCH_ITEM_NOTIFY_ACTIVATE,
                      nullptr, nullptr);
    // Hero requests go through the search services and land in calls; henchman requests go out as
    // party messages and land in sent. The call is put together from both.
    std::string call = m_search.calls.empty() ? "" : m_search.calls[0];
    // A henchman request has two fields, the message and the agent id, so the id is checked here
    // as well.
    if (!m_search.sent.empty() && m_search.sent[0].size() == 2 && m_search.sent[0][1] == c.id)
      call = m_search.sent[0][0] == 158 ? "add henchman" : "kick henchman";
    EXPECT_EQ(call, c.call);
    FrameDestroy(win);
  }
  // Empties the own party's list again, before the fixture takes the context down.
  m_own.henchmen.SetCount(0);
}

TEST_F(PtSearchTabsTest, HeroesListByProfessionAndMarkPlay) {
  Hero(7, 3);
  Hero(8, 1, 90);
  Hero(9, 2);
  GmContextGet()->partySearchTab = PT_SEARCH_LIST_HEROES;
  uint32_t win = Open();
  FrameSetRect(win, {0, 0}, {300, 400});
  Steps();
  uint32_t page = Page(win, PT_SEARCH_LIST_HEROES);
  std::vector<std::pair<float, uint32_t>> rows;
  for (uint32_t id : {7u, 8u, 9u}) {
    FramePoint pos;
    FrameGetPlacement(FrameGetChild(page, (int32_t)id), &pos, nullptr, nullptr, nullptr);
    rows.push_back({-pos.y, id});
  }
  std::sort(rows.begin(), rows.end());
  // Sorted by profession 1, 2, 3, which gives heroes 8, 9, 7. That is neither the order of their
  // ids nor the order they were added in.
  EXPECT_EQ(rows[0].second, 8u);
  EXPECT_EQ(rows[1].second, 9u);
  EXPECT_EQ(rows[2].second, 7u);
  auto marked = [&](uint32_t id) {
    // Child 1 of a hero's item is the mark for being in play; it exists in either case and is
    // shown or hidden.
    return FrameIsShown(FrameGetChild(FrameGetChild(page, (int32_t)id), 1));
  };
  EXPECT_TRUE(marked(8));
  EXPECT_FALSE(marked(7));
  // The server puts hero 7 in play.
  m_search.heroes[0].agent = 91;
  // The message names only the hero, so the pool's record has to hold the new agent before it is
  // sent.
  Send(UI_MSG_CHAR_HERO_ACTIVATED, {7});
  EXPECT_TRUE(marked(7));
  FrameDestroy(win);
}

TEST_F(PtSearchTabsTest, LanguageCheckRefusalAndOpenQuery) {
  for (uint32_t territory : {1u, 2u}) {
    SCOPED_TRACE(territory);
    m_search.territory = territory;
    uint32_t win = Open();
    uint32_t language = FrameGetChild(win, PT_SEARCH_CHILD_LANGUAGE);
    // The check exists in both territories but shows only where the language filter applies.
    EXPECT_EQ(FrameIsShown(language), territory == 2);
    m_search.calls.clear();
    CtlBtnSetChecked(language, true);
    FrameNotifyParent(language, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    FrameNotifyParent(language, CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
    // The stored value follows the kind of notification and not the button's state, which stays
    // checked throughout. Exactly two calls also show that setting the check from code writes no
    // preference.
    EXPECT_EQ(m_search.calls, (std::vector<std::string>{"pref 43=1", "pref 43=0"}));
    FrameDestroy(win);
  }

  // The window answers that it is open, and only while it is.
  uint32_t open = 0;
  FrameBroadcastMessage(PT_SEARCH_MSG_IS_OPEN, nullptr, &open);
  // With no window open nobody answers, and the caller's zero has to stay as it was.
  EXPECT_EQ(open, 0u);
  uint32_t win = Open();
  FrameBroadcastMessage(PT_SEARCH_MSG_IS_OPEN, nullptr, &open);
  EXPECT_EQ(open, 1u);

  // A refused advertisement puts the check and the text back; other
  // refusals leave what the player typed.
  m_context->search.ownSearchId = 0;
  uint32_t advertise = FrameGetChild(win, PT_SEARCH_CHILD_ADVERTISE);
  uint32_t edit = FrameGetChild(FrameGetChild(win, PT_SEARCH_CHILD_DESCRIPTION),
                                PT_SEARCH_DESC_CHILD_EDIT);
  // Only 62 and 72 put things back; 5 is an example of a refusal that concerns something else.
  for (auto [code, reset] : {std::pair{5u, false}, std::pair{62u, true}, std::pair{72u, true}}) {
    SCOPED_TRACE(code);
    m_context->search.ownSearchId = OWN;
    Entry(OWN, 1, u"Posted");
    // Each round starts with the check and the text both differing from the posted entry, so a
    // reset shows in either of them.
    CtlBtnSetChecked(advertise, false);
    CtlEditSetText(edit, u"Typed");
    Send(PT_SEARCH_MSG_REFUSED, {code, 0});
    char16_t text[40] = {};
    CtlEditGetText(edit, 40, text);
    // After a reset the box is checked, not cleared, because the own entry is still posted.
    EXPECT_EQ(CtlBtnIsChecked(advertise), reset);
    EXPECT_EQ(std::u16string(text), reset ? u"Posted" : u"Typed");
  }
  FrameDestroy(win);
}

}  // namespace

namespace {

// Each category has a header; a category whose parties are all hidden by
// the language filter is hidden with it.
TEST_F(PtSearchTest, CategoryHeadersCountTheirParties) {
  m_search.territory = 2;
  Entry(1, 1).value = LANGUAGE;
  Entry(2, 1).value = LANGUAGE + 1;
  // The only party of category 0 speaks another language, while category 1 keeps one visible party
  // beside a filtered one.
  Entry(4, 0).value = LANGUAGE + 1;
  uint32_t win = FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  uint32_t list = Page(win, PT_SEARCH_LIST_PARTIES);
  FrameSetRect(win, {0, 0}, {300, 400});
  auto header = [&](uint32_t category) {
    // Headers use the negative child codes, -1 for category 0 and -2 for category 1, so they
    // cannot collide with the search ids of the parties in the same list.
    return FrameIsShown(FrameGetChild(list, -1 - (int32_t)category)) ? "shown" : "hidden";
  };
  Steps();
  EXPECT_STREQ(header(1), "shown");
  EXPECT_STREQ(header(0), "hidden") << "its only party is filtered";
  EXPECT_STREQ(header(2), "hidden") << "empty";
  // They ask us: the party shows, and so does its category.
  Asked(4, PT_SEARCH_ASKED_US);
  Send(UI_MSG_PARTY_SEARCH_FROM, {4});
  // The header's visibility is checked after the frames have run, as the list settles its
  // categories then.
  Steps();
  EXPECT_STREQ(header(0), "shown");
  // Folding a category remembers it in the preferences.
  m_search.calls.clear();
  FrameNotifyParent(FrameGetChild(list, -1 - 1), UI_GROUP_NOTIFY_TOGGLED, nullptr, nullptr);
  // Preference 40 belongs to category 1; the 1 says that it is folded.
  EXPECT_EQ(m_search.calls, (std::vector<std::string>{"pref 40=1"}));
  FrameDestroy(win);
}

}  // namespace

namespace {

// The local player's own entry offers the heroes not yet in play; nobody
// else's entry does.
TEST_F(PtSearchTest, PlayerEntryOffersHeroesToAdd) {
  const struct {
    const char *name;
    uint32_t playerId;
    std::vector<uint32_t> agents;  // one hero per entry; 0 not in play
    // A hidden list differs from none: with heroes in the pool the list is created even if all are
    // in play, so it can appear when one returns. Without any hero, or for another player, it is
    // not created.
    const char *list;              // "none", "hidden" or the item count
  } CASES[] = {
      {"own entry, a hero to add", 1, {0, 90}, "2"},
      {"another player's entry", 2, {0}, "none"},
      {"no heroes", 1, {}, "none"},
      {"every hero in play", 1, {90}, "hidden"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_search.heroes.clear();
    // The heroes get the ids 7, 8 and so on, so the first case has 7 waiting and 8 in play.
    for (uint32_t i = 0; i < c.agents.size(); ++i)
      Hero(7 + i, 1 + i, c.agents[i]);
    PartyCliPlayer member = {c.playerId, 0, PARTY_PLAYER_FLAG_01};
    // The create parameter has the same shape as the party's own messages: the party index, 0 for
    // the own party, then a pointer to the member.
    MsgFieldValue rec[2] = {0, (MsgFieldValue)&member};
    uint32_t entry = FrameCreate(m_host, 0x300, 1, PtPlayerEntryProc, rec, nullptr);
    ASSERT_NE(entry, 0u);
    uint32_t list = FrameGetChild(entry, PT_PLAYER_CHILD_ADD_HERO);
    uint32_t drop = list ? FrameGetChild(list, 0) : 0;
    uint32_t count = 0;
    if (drop)
      FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_COUNT, nullptr, &count);
    std::string got = !list ? "none" : !FrameIsShown(list) ? "hidden" : std::to_string(count);
    // One hero to add gives a count of 2, because hero 7 sits at index 1 behind another item.
    EXPECT_EQ(got, c.list);
    if (got == "2") {
      // Choosing the hero asks the server to add it.
      m_search.calls.clear();
      // Sets the selection before the notification, so the entry finds index 1 chosen whether it
      // reads the list or the parameter.
      FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, (void *)1, nullptr);
      FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECT, (void *)1, nullptr);
      EXPECT_EQ(m_search.calls, (std::vector<std::string>{"add hero 7"}));
    }
    FrameDestroy(entry);
  }
}

}  // namespace

namespace {

// The status line says who may advertise and what the leader advertised:
// the text chosen and its arguments, as coded words.
TEST_F(PtSearchTest, StatusLineByLeaderAndEntry) {
  const char16_t *leader = u"";  // the rig's party has no named leader
  const struct {
    const char *name;
    bool leader, entry;
    const char16_t *description;
    uint32_t text;
  } CASES[] = {
      {"leading", true, true, u"Need a monk", 52135},
      {"not leading, no entry", false, false, u"", 57318},
      {"not leading, an entry", false, true, u"Need a monk", 57317},
      {"not leading, a bare entry", false, true, u"", 57764},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_search.leader = c.leader;
    m_context->search.ownSearchId = c.entry ? (uint32_t)OWN : 0u;
    // The record is filled in every case, but with own id 0 it does not count as posted, so the
    // line must say that there is no entry.
    Entry(OWN, 1, c.description);
    uint32_t win = FrameCreate(m_host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
    TArray<char16_t> coded;
    // Compares the coded form and not the finished sentence, so the test depends on the text's id
    // and arguments but not on a language's wording.
    CtlTextGetCodedText(FrameGetChild(win, PT_SEARCH_CHILD_STATUS), &coded);
    // The text comes back as an array, and the terminator is added so it can be read as a string
    // below.
    coded.Add(0);
    // 52135 takes no arguments, 57318 the leader's name, and the other two the name and the
    // description. The bare entry still passes its empty description as the second argument.
    const char16_t *want =
        c.text == 52135   ? TextEncodeId(c.text)
        : c.text == 57318 ? TextEncodeIdArgs(c.text, TEXT_PARAM_LITERAL_FIRST, leader, 0u)
                          : TextEncodeIdArgs(c.text, TEXT_PARAM_LITERAL_FIRST, leader,
                                             TEXT_PARAM_LITERAL_FIRST + 1, c.description, 0u);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(want));
    FrameDestroy(win);
  }
}

}  // namespace

namespace {

// An invitation's entry counts its party and carries the members' tooltip
// from two members on; a party of one has neither.
TEST_F(PtSearchTest, PartyEntryTooltipFromTwoMembers) {
  PartyCliParty party;
  party.partyId = 9;
  // Parties are looked up by their id as the index, so id 9 needs ten slots.
  m_context->party.parties.SetCount(10);
  for (uint32_t i = 0; i < 10; ++i)
    m_context->party.parties[i] = nullptr;
  m_context->party.parties[9] = &party;
  // The id itself is passed in the pointer-sized create parameter, not the address of this
  // variable.
  uintptr_t id = 9;
  for (uint32_t players : {1u, 2u}) {
    SCOPED_TRACE(players);
    // The entry counts the players when it is created, so the party is filled first and a new
    // entry made for each size.
    party.players.SetCount(players);
    for (uint32_t i = 0; i < players; ++i)
      party.players[i] = {4 + i, 0, 0};
    uint32_t entry = FrameCreate(m_host, 0, 1, PtPartyEntryProc, (void *)id, nullptr);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(FrameHasTooltip(entry), players == 2);
    EXPECT_EQ(FrameIsShown(FrameGetChild(entry, PT_PARTY_CHILD_COUNT)), players == 2);
    FrameDestroy(entry);
  }
  // The party lives on this test's stack, so the context's table must drop it before the test
  // returns.
  m_context->party.parties.SetCount(0);
}

}  // namespace
