// The outpost's party panel: the invite line's repeat guard, the start
// button's minimum party check, and joining a battle once the party is
// queued.
#include "yv/ui/game/party/ptformation.h"

#include <map>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/game/party/pt_test.h"

namespace {

// Text id that stands in the map's name word. The minimum-party test gives it the text "Hall", so
// that name in the box shows the id was resolved through the text table.
enum : uint32_t { MAP_NAME_TEXT = 5000 };

// What the fake services read (words, clock, flags) and what they record. It is a member of the
// fixture, so each test starts with fresh values, but the cases inside one test share it.
struct FormWorld {
  // Mission word id to value; a word with no entry reads as 0.
  std::map<uint32_t, uint32_t> words;
  // Clock in milliseconds. It moves only when a test adds to it, so the gap between two clicks is
  // exact.
  uint32_t now = 10000;
  bool active = false;
  bool entering = false;
  // Requests in the order the panel made them, with their arguments as text, such as "enter at 12
  // 3". Calls() empties it.
  std::vector<std::string> calls;
  std::vector<std::u16string> names;
  // First word of each battle dialog message, in order: 1 when the party became active, 0 when it
  // joined a battle.
  std::vector<uint32_t> battleDialog;
};

class PtFormationTest : public PtTest {
protected:
  // The services are plain function pointers, so their lambdas can capture nothing and reach the
  // running test's state through this pointer.
  static inline FormWorld *s_form;
  FormWorld m_form;
  // Starts with null members, and those SetUp leaves null keep the default. A test that wants a
  // real request nulls that member and installs the set again.
  PtFormationServices m_svc = {};
  const PtFormationServices *m_savedSvc = nullptr;
  uint32_t m_listener = 0;

  // Stands in for the game view: it notes the battle dialog messages the panel sends and passes
  // every message on to the default handler.
  static int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == PT_UI_MSG_BATTLE_DIALOG && param)
      s_form->battleDialog.push_back((uint32_t)((const MsgFieldValue *)param)[0]);
    return FrameDefProc(hdr, param, extra);
  }

  // Leaves a map of type 0 with no minimum and room for eight, so a test states only the words it
  // cares about. A test that loops must set the words its cases depend on, because changes stay
  // from one case to the next.
  void SetUp() override {
    PtTest::SetUp();
    s_form = &m_form;
    m_form.words = {{PT_MISSION_WORD_TYPE, 0},      {PT_MISSION_WORD_FLAGS, 0},
                    {PT_MISSION_WORD_MIN_PARTY, 0}, {PT_MISSION_WORD_MAX_PARTY, 8},
                    {PT_MISSION_WORD_MAX_PLAYERS, 8}, {PT_MISSION_WORD_NAME, MAP_NAME_TEXT}};
    m_util.missionWord = [](uint32_t word) {
      auto it = s_form->words.find(word);
      return it == s_form->words.end() ? 0u : it->second;
    };
    PtUtilSetServices(&m_util);
    m_svc.now = [] { return s_form->now; };
    m_svc.formationValue = [] { return 0u; };
    m_svc.target = [] { return 0u; };
    // Leadership and the lock come from the base fixture's world, the rest from FormWorld.
    m_svc.isLeader = [] { return s_world->leader; };
    m_svc.isLocked = [] { return s_world->locked; };
    m_svc.isActive = [] { return s_form->active; };
    m_svc.isEntering = [] { return s_form->entering; };
    m_svc.activate = [] { s_form->calls.push_back("activate"); };
    m_svc.deactivate = [] { s_form->calls.push_back("deactivate"); };
    m_svc.enterMission = [](uint32_t a) { s_form->calls.push_back("enter " + std::to_string(a)); };
    m_svc.enterMissionAt = [](uint32_t m, uint32_t a) {
      s_form->calls.push_back("enter at " + std::to_string(m) + " " + std::to_string(a));
    };
    m_svc.cancelEntry = [] { s_form->calls.push_back("cancel"); };
    m_svc.requestMissionList = [] { s_form->calls.push_back("list"); };
    m_svc.joinBattle = [](uint32_t key) { s_form->calls.push_back("join " + std::to_string(key)); };
    m_svc.inviteByName = [](const char16_t *name) {
      s_form->calls.push_back("invite name");
      s_form->names.push_back(name);
    };
    m_svc.inviteAgent = [](uint32_t a) { s_form->calls.push_back("invite agent " + std::to_string(a)); };
    m_svc.invitePlayer = [](uint32_t p) { s_form->calls.push_back("invite player " + std::to_string(p)); };
    // The earlier set is kept so that TearDown can put it back; m_svc goes away with the fixture
    // and must not stay installed.
    m_savedSvc = PtFormationSetServices(&m_svc);
    m_listener = FrameCreate(m_parent, 0, 6, ListenerProc, nullptr, nullptr);
    FrameRegisterMessage(m_listener, PT_UI_MSG_BATTLE_DIALOG);
  }
  void TearDown() override {
    FrameDestroy(m_listener);
    PtFormationSetServices(m_savedSvc);
    PtTest::TearDown();
  }

  // Builds a new panel as child 1 of the host. Callers set the map words and party state first and
  // destroy the panel before building the next one, which uses the same child id.
  uint32_t Formation() {
    uint32_t f = FrameCreate(m_host, 0x380, 1, PtFormationProc, nullptr, nullptr);
    FrameSetRect(f, {0, 0}, {300, 400});
    return f;
  }
  // Takes the log and leaves it empty, so each check sees only the requests made since the
  // previous one.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    out.swap(m_form.calls);
    return out;
  }
  static void Inject(uint32_t msg, std::initializer_list<MsgFieldValue> words) { Send(msg, words); }
  // Returns the message box's displayed text, or an empty string if there is none.
  std::u16string BoxText(uint32_t box) {
    // The text is read only after a few rounds of table updates and frame steps, which give the
    // coded string time to be resolved and reach the page.
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> text;
    CtlTextMlGetText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_TEXT)), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
};

// The party client's own request goes out: message 160 with the name in
// its field of 20 UTF-16 units, the terminator included.
TEST_F(PtFormationTest, InviteClicksWithinASecondSendOnce) {
  // Static because the send hook can capture nothing. Statics outlive the test, hence the clearing
  // below.
  static std::vector<std::vector<MsgFieldValue>> s_sent;
  static std::vector<std::u16string> s_sentNames;
  s_sent.clear();
  s_sentNames.clear();
  // A copy of the current services, so that only the send entry is replaced.
  PartyCliServices party = *PartyCliGetServices();
  party.send = [](const MsgFieldValue *fields, uint32_t count) {
    s_sent.emplace_back(fields, fields + count);
    // Field 1 is a pointer to the name. The text is copied during the send, as the pointer kept in
    // s_sent need not stay valid afterwards.
    if (fields[0] == 160)
      s_sentNames.emplace_back((const char16_t *)fields[1]);
  };
  const PartyCliServices *savedParty = PartyCliSetServices(&party);
  auto *context = (PartyCliContext *)PartyCliContextCreate();
  void *rigContext = PropContextGetSlot(PROP_SLOT_PARTY);  // the rig's own, put back below
  PropContextSetSlot(PROP_SLOT_PARTY, context);
  // Lives on the stack while the context points at it, so the pointer is cleared before the
  // context is destroyed.
  PartyCliParty own;
  own.partyId = 7;
  context->party.partyClient = &own;
  context->party.flags |= PARTY_FLAG_LEADER;
  // Null brings back the real entry, so a click runs through the party client down to the send
  // hook.
  m_svc.inviteByName = nullptr;
  PtFormationSetServices(&m_svc);

  // The limit is inclusive: 999 ms after a sent invite a click is dropped, at 1000 ms it goes out.
  // The guard belongs to the panel: the first case sends at 10000 and the second case's first
  // click comes at 10999, yet its new panel sends both clicks, at 10999 and 11999.
  const struct {
    uint32_t gap;
    size_t invites;
  } CASES[] = {{999, 1}, {1000, 2}, {5000, 2}};
  for (auto c : CASES) {
    SCOPED_TRACE(c.gap);
    uint32_t f = Formation();
    uint32_t invite = FrameGetChild(f, PT_FORM_CHILD_INVITE);
    uint32_t edit = FrameGetChild(invite, PT_INVITE_CHILD_EDIT);
    uint32_t button = FrameGetChild(invite, PT_INVITE_CHILD_BUTTON);
    ASSERT_TRUE(edit && button);
    EXPECT_TRUE(FrameIsShown(edit));
    // A name longer than a name may be goes out cut.
    CtlEditSetText(edit, u"Abcdefghijklmnopqrstuvwxy");
    FrameSendMessage(button, PT_INVITE_MSG_ACTIVATE, nullptr, nullptr);
    m_form.now += c.gap;
    // The edit is not filled again, so a second invite with the same name also shows that sending
    // leaves the text in place.
    FrameSendMessage(button, PT_INVITE_MSG_ACTIVATE, nullptr, nullptr);
    ASSERT_EQ(s_sent.size(), c.invites);
    for (size_t i = 0; i < c.invites; ++i) {
      EXPECT_EQ(s_sent[i][0], 160u);
      // 25 letters were typed and 19 arrive; with the terminator they fill the 20 units.
      EXPECT_EQ(s_sentNames[i], u"Abcdefghijklmnopqrs");
    }
    s_sent.clear();
    s_sentNames.clear();
    FrameDestroy(f);
  }
  // Undone in this order: the context lets go of the stack party, the rig's context returns to the
  // slot, and only then is the test's context destroyed.
  context->party.partyClient = nullptr;
  PropContextSetSlot(PROP_SLOT_PARTY, rigContext);
  PartyCliContextDestroy(context);
  PartyCliSetServices(savedParty);
}

TEST_F(PtFormationTest, InviteLineOnlyForAnUnlockedLeaderWithRoom) {
  // The rig's party counts 0 members, so a maximum of 0 already means no room. Type 4 shows the
  // line even then, because the size is not looked at.
  const struct {
    const char *name;
    bool leader, locked;
    uint32_t type, maxParty;
    bool shown;
  } CASES[] = {
      {"leader", true, false, 0, 8, true},
      {"member", false, false, 0, 8, false},
      {"locked", true, true, 0, 8, false},
      {"full party", true, false, 0, 0, false},
      {"arena ignores the size", true, false, 4, 0, true},
  };
  for (auto c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.leader = c.leader;
    m_world.locked = c.locked;
    m_form.words[PT_MISSION_WORD_TYPE] = c.type;
    m_form.words[PT_MISSION_WORD_MAX_PARTY] = c.maxParty;
    uint32_t f = Formation();
    uint32_t invite = FrameGetChild(f, PT_FORM_CHILD_INVITE);
    EXPECT_EQ(FrameIsShown(FrameGetChild(invite, PT_INVITE_CHILD_EDIT)), c.shown);
    EXPECT_EQ(FrameIsShown(FrameGetChild(invite, PT_INVITE_CHILD_BUTTON)), c.shown);
    FrameDestroy(f);
  }
}

TEST_F(PtFormationTest, StartAsksToConfirmAPartyBelowTheMinimum) {
  // %str1% is the map's name, %num1% the largest party and %num2% the present size, which gives
  // "Hall: up to 8, you are 0".
  m_table.Set(0, 1223, u"%str1%: up to %num1%, you are %num2%");
  m_table.Set(0, MAP_NAME_TEXT, u"Hall");
  // A size of 0 is below the minimum of 4, so the first case asks. The second differs only by the
  // added bit 0x80000, which turns the check off.
  const struct {
    const char *name;
    uint32_t flags, minimum;
    bool asks;
  } CASES[] = {
      {"below the minimum", 0x100, 4, true},
      {"the minimum is not checked", 0x80100, 4, false},
      {"no minimum", 0x100, 0, false},
  };
  for (auto c : CASES) {
    SCOPED_TRACE(c.name);
    m_form.words[PT_MISSION_WORD_FLAGS] = c.flags;
    m_form.words[PT_MISSION_WORD_MIN_PARTY] = c.minimum;
    uint32_t f = Formation();
    uint32_t start = FrameGetChild(f, PT_FORM_CHILD_START);
    ASSERT_TRUE(start);
    EXPECT_TRUE(FrameIsShown(start));
    FrameSendMessage(start, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    uint32_t box = FrameGetChild(f, PT_FORM_CHILD_BOX_SMALL);
    EXPECT_EQ(box != 0, c.asks);
    if (box) {
      EXPECT_EQ(BoxText(box), u"Hall: up to 8, you are 0");
      EXPECT_TRUE(Calls().empty());
      // Plays the Yes press: the box reports to its parent, the panel, which only then sends the
      // entry.
      FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"enter 1"}));
    // One request at a time: the button waits for the answer.
    EXPECT_FALSE(FrameIsEnabled(start));
    // A refusal counts as the answer and gives the button back.
    Inject(UI_MSG_PARTY_REFUSED, {62, 0});
    EXPECT_TRUE(FrameIsEnabled(start));
    FrameDestroy(f);
  }
}

// Confirming the start of a party below the minimum sends the party
// client's own request: message 164 {1}.
TEST_F(PtFormationTest, ConfirmedStartSendsTheEntryRequest) {
  static std::vector<std::vector<MsgFieldValue>> s_sent;
  s_sent.clear();
  PartyCliServices party = *PartyCliGetServices();
  party.send = [](const MsgFieldValue *fields, uint32_t count) {
    s_sent.emplace_back(fields, fields + count);
  };
  const PartyCliServices *savedParty = PartyCliSetServices(&party);
  auto *context = (PartyCliContext *)PartyCliContextCreate();
  void *rigContext = PropContextGetSlot(PROP_SLOT_PARTY);
  PropContextSetSlot(PROP_SLOT_PARTY, context);
  PartyCliParty own;
  own.partyId = 7;
  context->party.partyClient = &own;
  context->party.flags |= PARTY_FLAG_LEADER;
  // The real entry is used here, so the confirmed start can be followed down to the message
  // itself.
  m_svc.enterMission = nullptr;
  PtFormationSetServices(&m_svc);
  m_form.words[PT_MISSION_WORD_FLAGS] = 0x100;
  m_form.words[PT_MISSION_WORD_MIN_PARTY] = 4;

  uint32_t f = Formation();
  FrameSendMessage(FrameGetChild(f, PT_FORM_CHILD_START), CTL_BTN_MSG_CLICK, nullptr, nullptr);
  uint32_t box = FrameGetChild(f, PT_FORM_CHILD_BOX_SMALL);
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(s_sent.empty()) << "nothing before the answer";
  FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  // Compares the whole list, so a second message or an extra field would fail too.
  EXPECT_EQ(s_sent, (std::vector<std::vector<MsgFieldValue>>{{164, 1}}));
  FrameDestroy(f);
  context->party.partyClient = nullptr;
  PropContextSetSlot(PROP_SLOT_PARTY, rigContext);
  PartyCliContextDestroy(context);
  PartyCliSetServices(savedParty);
}

TEST_F(PtFormationTest, StartRunsTheMapsAction) {
  // Types 4 and 15 go through the battle queue, where the active flag picks between joining and
  // leaving. On type 0, bit 0x100000 asks for the mission list instead of entering, but an entry
  // under way comes first and is cancelled. The minimum stays 0, so no box gets in between.
  const struct {
    const char *name;
    uint32_t type, flags;
    bool active, entering;
    const char *call;
  } CASES[] = {
      {"enter", 0, 0, false, false, "enter 1"},
      {"cancel the entry", 0, 0, false, true, "cancel"},
      {"mission list", 0, 0x100000, false, false, "list"},
      {"cancel from the list", 0, 0x100000, false, true, "cancel"},
      {"queue", 4, 0, false, false, "activate"},
      {"leave the queue", 15, 0, true, false, "deactivate"},
  };
  for (auto c : CASES) {
    SCOPED_TRACE(c.name);
    m_form.words[PT_MISSION_WORD_TYPE] = c.type;
    m_form.words[PT_MISSION_WORD_FLAGS] = c.flags;
    m_form.active = c.active;
    m_form.entering = c.entering;
    uint32_t f = Formation();
    FrameSendMessage(FrameGetChild(f, PT_FORM_CHILD_START), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{c.call}));
    FrameDestroy(f);
  }
}

TEST_F(PtFormationTest, BattleKeyWaitsUntilThePartyIsActive) {
  // Type 4 is a map whose start button queues for battle.
  m_form.words[PT_MISSION_WORD_TYPE] = 4;
  uint32_t f = Formation();
  // Not queued yet: the key is kept and the party queues.
  Inject(PT_UI_MSG_JOIN_BATTLE, {7});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"activate"}));
  // The fake activate only logs, so the test sets the flag and sends the activation message
  // itself.
  m_form.active = true;
  Inject(UI_MSG_PARTY_ACTIVE, {1});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"join 7"}));
  EXPECT_TRUE(m_form.battleDialog.empty());
  // The key is used once: the next activation opens the battle dialog.
  Inject(UI_MSG_PARTY_ACTIVE, {1});
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(m_form.battleDialog, (std::vector<uint32_t>{1}));
  // Already queued: joins at once.
  Inject(PT_UI_MSG_JOIN_BATTLE, {9});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"join 9"}));
  // The list adds up over the test: 1 from the activation without a key, then 0 from the direct
  // join. Joining with the kept key added nothing.
  EXPECT_EQ(m_form.battleDialog, (std::vector<uint32_t>{1, 0}));
  // A refusal drops a waiting key.
  m_form.active = false;
  Inject(PT_UI_MSG_JOIN_BATTLE, {5});
  Inject(UI_MSG_PARTY_REFUSED, {42, 0});
  // Drops the "activate" that key 5 caused, so the check below sees only what the next message
  // brings.
  Calls();
  Inject(UI_MSG_PARTY_ACTIVE, {0});
  EXPECT_TRUE(Calls().empty());
  FrameDestroy(f);
}

TEST_F(PtFormationTest, EntryFailureShownToTheLeaderOnly) {
  m_table.Set(0, 1300, u"No entry.");
  const char16_t *failed = TextEncodeId(1300);
  std::u16string text(failed);
  // A box needs a leader, a kind that is not quiet and some text. Kind 8 shows nothing even with
  // text, and a null and an empty string both count as no text.
  const struct {
    const char *name;
    bool leader;
    uint32_t kind;
    const char16_t *coded;
    bool box;
  } CASES[] = {
      {"leader", true, 3, text.c_str(), true},
      {"quiet kind", true, 8, text.c_str(), false},
      {"member", false, 3, text.c_str(), false},
      {"no text", true, 3, nullptr, false},
      {"empty text", true, 3, u"", false},
  };
  for (auto c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.leader = c.leader;
    uint32_t f = Formation();
    // The coded text travels as a pointer in the third field.
    Inject(UI_MSG_PARTY_ENTRY_RESULT, {5, c.kind, (MsgFieldValue)c.coded});
    uint32_t box = FrameGetChild(f, PT_FORM_CHILD_BOX_FAILED);
    EXPECT_EQ(box != 0, c.box);
    if (box) {
      EXPECT_EQ(BoxText(box), u"No entry.");
      FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
      // Yes tries the entry again with argument 0, where the start button sends 1.
      EXPECT_EQ(Calls(), (std::vector<std::string>{"enter 0"}));
    }
    FrameDestroy(f);
  }
}

TEST_F(PtFormationTest, EnterFromTheMissionListIgnoresUnknownMissions) {
  m_form.words[PT_MISSION_WORD_FLAGS] = 0x100000;
  uint32_t f = Formation();
  uint32_t start = FrameGetChild(f, PT_FORM_CHILD_START);
  FrameSendMessage(start, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"list"}));
  // Asking for the list holds the button just as an entry request does.
  EXPECT_FALSE(FrameIsEnabled(start));
  // Missions run from 0 to 876, so 877 is the first one out of range and must cause no request.
  MsgFieldValue bad[2] = {PT_MISSIONS, 1};
  FrameSendMessage(f, PT_FORM_MSG_ENTER, bad, nullptr);
  EXPECT_TRUE(Calls().empty());
  MsgFieldValue good[2] = {12, 3};
  FrameSendMessage(f, PT_FORM_MSG_ENTER, good, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enter at 12 3"}));
  EXPECT_FALSE(FrameIsEnabled(start));  // waiting for the answer
  // A lock message with 0 also ends the wait, as a refusal does.
  Inject(UI_MSG_PARTY_LOCK, {0});
  EXPECT_TRUE(FrameIsEnabled(start));
  FrameDestroy(f);
}

}  // namespace
