// The gadget client's handlers on decoded records: the gadget table, the
// gadget agents and their views, the texts for the UI and the prop
// commands, with every call to the views, props and UI recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "net/msg/msgchannel.h"
#include "yv/char/cli/ccchat.h"
#include "yv/const/programmer/programmer.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/gadget/cli/gadgetfixture_test.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/gcconn.h"

namespace {

// One call to the services, as text: name and arguments.
std::vector<std::string> *s_calls;

// Flattens a call into one line that tests compare as text: open with 20 and 33 becomes "open 20
// 33". A text follows in quotes, and an empty one adds nothing. Units are narrowed to char, so
// test texts should stay ASCII.
void Call(const char *name, std::initializer_list<uint64_t> args, const std::u16string &text = {}) {
  std::string line = name;
  for (uint64_t a : args)
    line += " " + std::to_string(a);
  if (!text.empty())
    line += " \"" + std::string(text.begin(), text.end()) + "\"";
  s_calls->push_back(line);
}

// Makes a null text visible in the recorded line, where an empty one would vanish.
std::u16string Text(const char16_t *text) {
  return text ? std::u16string(text) : u"(null)";
}

// The pointer is kept rather than the five values, so a test can check that the tint is the
// constant table's own entry.
const float *s_lastTint;
GadgetCliPainterProc s_lastPainter;

// The entries are matched to the fields of GadgetCliServices by position, so their order must
// follow the struct.
const GadgetCliServices FAKE = {
    [](uint32_t message, const void *payload) {
      // The payload's type depends on the message id: the chat notice has its own struct and must
      // be told apart before the cast.
      if (message == UI_MSG_CHAT_NPC_INTERACT) {
        auto *n = (const CharCliChatNpcInteract *)payload;
        Call("npc", {n->kind, n->valueA, n->valueB}, Text(n->text));
      } else {
        auto *n = (const GadgetCliTextNotice *)payload;
        Call(message == UI_MSG_GADGET_TEXT ? "text" : "pending", {n->zero, n->value},
             Text(n->text));
      }
    },
    [](uint32_t agent, const AvGadgetRecord *r) {
      // The record's state field carries the flags of the gadget kind.
      Call("create", {agent, r->modelFile, r->state, r->scale, r->index});
    },
    [](uint32_t agent) { Call("destroy", {agent}); },
    [](uint32_t agent, uint32_t state) { Call("open", {agent, state}); },
    [](uint32_t agent, uint32_t state) { Call("close", {agent, state}); },
    [](uint32_t agent) { Call("launch", {agent}); },
    [](uint32_t agent, uint32_t color) { Call("color", {agent, color}); },
    [](uint32_t agent, uint32_t token) { Call("team", {agent, token}); },
    [](uint32_t agent, bool on) { Call("flag", {agent, on}); },
    [](uint32_t prop, uint32_t key, uint32_t flags) { Call("sequence", {prop, key, flags}); },
    [](uint32_t prop, const float tint[5]) {
      s_lastTint = tint;
      Call("tint", {prop});
    },
    [](uint32_t prop, uint32_t blit) { Call("restore", {prop, blit}); },
    [](uint32_t prop, uint32_t token, GadgetCliPainterProc painter) {
      s_lastPainter = painter;
      Call("painter", {prop, token, painter != nullptr});
    },
    [](uint32_t prop, uint32_t part, bool free) { Call("path", {prop, part, free}); },
    [](uint32_t prop, uint32_t state) { Call("sight", {prop, state}); },
};

// A decoded record's field: an integer in four bytes, or a text in its
// whole room of UTF-16 units.
struct Field {
  // Both constructors are implicit, so a test can list plain numbers and {text, room} pairs side
  // by side.
  Field(uint32_t v) : value(v) {}
  Field(const char16_t *t, uint32_t r) : text(t), room(r) {}
  uint32_t value = 0;
  const char16_t *text = nullptr;
  uint32_t room = 0;
};

// Lays out the message id, then the fields in order without gaps. A record for 266 takes 4 bytes
// of id, 16 for four integers and 64 for a name of 32 units, 84 in all.
std::vector<uint8_t> Record(uint32_t id, std::initializer_list<Field> fields) {
  std::vector<uint8_t> record(4);
  BytePutLe32(record.data(), id);
  for (const Field &f : fields) {
    size_t at = record.size();
    if (!f.text) {
      record.resize(at + 4);
      BytePutLe32(record.data() + at, f.value);
      continue;
    }
    // The new bytes are zero, which supplies both the terminator and the padding. The copy below
    // stops only at the text's own end, so a text must be shorter than its room.
    record.resize(at + 2 * f.room);
    for (size_t k = 0; f.text[k]; ++k)
      BytePutLe16(record.data() + at + 2 * k, f.text[k]);
  }
  return record;
}

class GadgetCliTest : public testing::Test {
protected:
  void SetUp() override {
    // The handlers and the factory find the gadget table through the current property context, so
    // it is created and set before any message or agent.
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    AgentSetWorldRect(-10000, -10000, 10000, 10000);
    // The entries of FAKE are plain function pointers and cannot capture the fixture; this global
    // leads them to its list.
    s_calls = &m_calls;
    GadgetCliSetServices(&FAKE);
    // The mission client answers for the teams.
    m_missionHost.broadcast = [](uint32_t, const void *) {};
    MissionCliSetHost(&m_missionHost);
  }
  void TearDown() override {
    // Agents go first, while FAKE is still installed: their removal calls viewDestroy, which would
    // otherwise reach the real agent views.
    AgentRemoveAll(true);
    GadgetCliSetServices(nullptr);
    MissionCliSetHost(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }

  // Expects 1 from the handler whatever it did with the message, so a command that is dropped
  // counts as handled too. Tests see the difference only in the recorded calls and the stored
  // state.
  static void Recv(uint32_t id, std::initializer_list<Field> fields) {
    std::vector<uint8_t> record = Record(id, fields);
    GadgetCliRecvProc proc = GadgetCliGetRecvProc(id);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc(record.data(), nullptr), 1u);
  }
  static void Gadget(uint32_t index, uint32_t model, uint32_t flags, uint32_t scale,
                     const char16_t *name) {
    Recv(266, {index, model, flags, scale, {name, GADGET_NAME_CHARS}});
  }
  static void AddAgent(uint32_t agent, uint32_t index, uint32_t def = YV_AGENTDEF_GADGET) {
    GadgetTestAddAgent(agent, index, def);
  }
  // Empties the list as it reads it, so each check covers just the calls since the previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(m_calls);
    return out;
  }

  PropContext *m_context = nullptr;
  // Stays a member because the mission client is given its address; it must live until TearDown
  // takes it away.
  MissionCliHost m_missionHost = {};
  std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

TEST_F(GadgetCliTest, TableGrowsToTheIndexAndKeepsNamesUntilANewOne) {
  // A first message for index 3 grows the table to 4 entries and leaves 0 to 2 zeroed.
  Gadget(3, 77, 0, 150, u"Lever");
  ASSERT_EQ(GadgetCliGetGadgetCount(), 4u);
  for (uint32_t i = 0; i < 3; ++i) {
    const GadgetCliGadget *g = GadgetCliGetGadget(i);
    EXPECT_EQ(g->modelFile | g->flags | g->scale, 0u) << i;
    EXPECT_EQ(g->name, nullptr) << i;
  }
  const GadgetCliGadget *g = GadgetCliGetGadget(3);
  EXPECT_EQ(g->modelFile, 77u);
  EXPECT_EQ(g->scale, 150u);
  EXPECT_EQ(Text(g->name), u"Lever");

  Gadget(3, 78, 4, 100, u"");  // an empty name leaves the old one
  EXPECT_EQ(GadgetCliGetGadget(3)->modelFile, 78u);
  EXPECT_EQ(GadgetCliGetGadget(3)->flags, 4u);
  EXPECT_EQ(Text(GadgetCliGetGadget(3)->name), u"Lever");
  Gadget(3, 78, 4, 100, u"Gate");
  EXPECT_EQ(Text(GadgetCliGetGadget(3)->name), u"Gate");

  // 267 carries an index alone: it marks the kind as having no view and grows the table as 266
  // does, leaving the skipped entry 4 without flags.
  Recv(267, {5});
  ASSERT_EQ(GadgetCliGetGadgetCount(), 6u);
  EXPECT_EQ(GadgetCliGetGadget(5)->flags, GADGET_FLAG_NO_VIEW);
  EXPECT_EQ(GadgetCliGetGadget(4)->flags, 0u);

  // An index from the server does not make the table huge.
  for (uint32_t index : {(uint32_t)GADGET_INDEX_LIMIT, 0xffffffffu}) {
    // 4096 is the first index past the cap, and 0xffffffff is the one whose successor wraps to 0,
    // so a limit tested on index + 1 would let it through.
    Gadget(index, 1, 0, 100, u"Far");
    Recv(267, {index});
  }
  EXPECT_EQ(GadgetCliGetGadgetCount(), 6u);
  EXPECT_TRUE(Take().empty());
}

TEST_F(GadgetCliTest, OnlyGadgetsOfAViewedKindGetAViewAndItsCommands) {
  Gadget(1, 77, 0, 150, u"Lever");
  Recv(267, {2});  // a kind 266 never sent: no view
  AddAgent(10, 1);
  AddAgent(11, 2);
  AddAgent(12, 9);  // a kind the table does not hold
  AddAgent(13, 1, YV_AGENTDEF_CHAR);
  AddAgent(14, 0, YV_AGENTDEF_GADGET_AUX);
  // Of the five agents only 10 has a kind with a view: 11 is flagged, 12 is outside the table, and
  // 13 and 14 belong to other definitions.
  EXPECT_EQ(Take(), Calls{"create 10 77 0 150 1"});
  ASSERT_NE(GadgetCliGetAgent(11), nullptr);
  EXPECT_EQ(GadgetCliGetAgent(11)->flags, GADGET_FLAG_NO_VIEW);
  EXPECT_EQ(GadgetCliGetAgent(13), nullptr);
  EXPECT_EQ(GadgetCliGetAgent(14), nullptr);

  // Agent 99 does not exist at all; commands for it must be dropped like those for the others
  // without a view.
  for (uint32_t agent : {10u, 11u, 12u, 13u, 14u, 99u}) {
    Recv(272, {agent});
    Recv(277, {agent, 3});
    Recv(280, {agent, 0x21});
  }
  // State 0x21 is 33, with bit 0 set for open and bit 5 set for the flag, so 280 gives two calls.
  EXPECT_EQ(Take(), (Calls{"launch 10", "color 10 3", "open 10 33", "flag 10 1"}));
  // The state is stored for a gadget without a view too.
  EXPECT_EQ(GadgetCliGetAgent(11)->state, 0x21u);

  AgentRemoveAll(true);
  // Five agents are removed, but only the one that got a view has it destroyed.
  EXPECT_EQ(Take(), Calls{"destroy 10"});
}

TEST_F(GadgetCliTest, StateOpensOrClosesAndPassesBitFiveOnlyWhenItChanges) {
  Gadget(0, 5, 0, 100, u"Chest");
  AddAgent(20, 0);
  Take();
  // The cases run in order on one agent, each starting from the state the last one stored. The
  // first changes bit 5 from 0 to 1 and so passes the flag on. The second repeats 0x21, which
  // opens again but leaves the flag alone.
  const struct {
    uint32_t state;
    Calls calls;
  } cases[] = {
      {0x21, {"open 20 33", "flag 20 1"}},
      {0x21, {"open 20 33"}},
      {0x20, {"close 20 32"}},  // bit 0 from 1 to 0
      {0x00, {"close 20 0", "flag 20 0"}},
      {0x03, {"open 20 3"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.state);
    Recv(280, {20, c.state});
    EXPECT_EQ(Take(), c.calls);
    EXPECT_EQ(GadgetCliGetAgent(20)->state, c.state);
  }
  Recv(272, {20});  // launching clears bit 0
  EXPECT_EQ(Take(), Calls{"launch 20"});
  // The last case stored 0x03; without bit 0 that leaves 0x02, so the other bits survive a launch.
  EXPECT_EQ(GadgetCliGetAgent(20)->state, 0x02u);
}

TEST_F(GadgetCliTest, NamesComeFromTheAgentThenTheKind) {
  Gadget(0, 5, 0, 100, u"Chest");
  AddAgent(20, 0);
  AddAgent(21, 0);
  AddAgent(22, 0, YV_AGENTDEF_CHAR);
  EXPECT_EQ(Text(GadgetCliGetGadgetName(20)), u"Chest");
  Recv(278, {20, {u"Old chest", GADGET_NAME_CHARS}});
  // An empty name does not clear the one set just before, and the next message names an agent that
  // is not a gadget and is ignored.
  Recv(278, {20, {u"", GADGET_NAME_CHARS}});
  Recv(278, {22, {u"Ignored", GADGET_NAME_CHARS}});
  EXPECT_EQ(Text(GadgetCliGetGadgetName(20)), u"Old chest");
  // Agent 21 shares the kind but not the name, since 278 changes one agent and not the table.
  EXPECT_EQ(Text(GadgetCliGetGadgetName(21)), u"Chest");
  // The views ask through their services, which answer null for others.
  EXPECT_EQ(Text(GadgetCliViewServices()->name(20)), u"Old chest");
  EXPECT_EQ(GadgetCliViewServices()->name(22), nullptr);
  // Agent 22 exists with another definition and fails the second assertion; 99 is unknown and
  // fails the first.
  EXPECT_DEATH(GadgetCliGetGadgetName(22), "agentDef == YV_AGENTDEF_GADGET");
  EXPECT_DEATH(GadgetCliGetGadgetName(99), "result");
}

TEST_F(GadgetCliTest, TextsReachTheUiAndPiecesJoinUntilTheEnd) {
  Recv(268, {9, {u"Pull the lever", GADGET_TEXT_CHARS}});
  // The text sits between the kind and the two values in the record, while the recorded line puts
  // it last.
  Recv(269, {2, {u"Hail", GADGET_TEXT_CHARS}, 8, 9});
  Recv(270, {{u"ab", GADGET_TEXT_CHARS}});
  Recv(270, {{u"cd", GADGET_TEXT_CHARS}});
  EXPECT_EQ(Text(GadgetCliGetPendingText()), u"abcd");
  Recv(270, {{u"e", GADGET_TEXT_CHARS}});
  Recv(271, {7});
  // Nothing is pending after the first 271, yet the UI still gets a notice, with a null text.
  Recv(271, {8});
  EXPECT_EQ(Take(), (Calls{"text 0 9 \"Pull the lever\"", "npc 2 8 9 \"Hail\"",
                           "pending 0 7 \"abcde\"", "pending 0 8 \"(null)\""}));

  // The pending text stops growing at its cap; what fits still joins.
  std::u16string piece(GADGET_TEXT_CHARS - 1, u'x');
  // A piece is 121 characters, so 4096 / 121 gives 33 whole pieces, or 3993 characters.
  uint32_t pieces = GADGET_PENDING_TEXT_MAX / piece.size();
  // The five extra pieces do not fit in the 103 characters left and are dropped whole, not cut;
  // the single "y" afterwards still fits and makes 3994.
  for (uint32_t i = 0; i < pieces + 5; ++i)
    Recv(270, {{piece.c_str(), GADGET_TEXT_CHARS}});
  Recv(270, {{u"y", GADGET_TEXT_CHARS}});
  std::u16string expected;
  for (uint32_t i = 0; i < pieces; ++i)
    expected += piece;
  expected += u"y";
  EXPECT_EQ(Text(GadgetCliGetPendingText()), expected);
  Recv(271, {1});
  EXPECT_EQ(GadgetCliGetPendingText(), nullptr);
}

TEST_F(GadgetCliTest, PropCommandsReachTheMapProps) {
  // The last field, 3, 1 and 2 in turn, comes out as play flags 7, 3 and 4, and the middle one
  // picks the key from GADGET_PROP_SEQUENCE_KEYS.
  Recv(273, {9, 2, 3});
  Recv(273, {9, 1, 1});
  Recv(273, {9, 13, 2});
  Recv(273, {9, 24, 3});  // past the table: ignored
  // Colour 0 takes the paint off, restoring both blits, 1 and 2.
  Recv(274, {9, 0});
  Recv(274, {9, 8});  // not a team colour: ignored
  Recv(275, {9, 77});
  // Token 0 removes the painter, so the service gets a null one.
  Recv(275, {9, 0});
  // The last field selects parts and the one before gives their bits. 0x7 picks parts 0 to 2; 0x5
  // has bits 0 and 2 set, so those parts are not free and get sight state 2, while part 1 is free
  // and gets 1.
  Recv(276, {9, 0x5, 0x7});
  EXPECT_EQ(Take(), (Calls{"sequence 9 1025477234 7", "sequence 9 904310313 3",
                           "sequence 9 1858019780 4", "restore 9 1", "restore 9 2",
                           "painter 9 77 1", "painter 9 0 0", "path 9 0 0", "sight 9 2",
                           "path 9 1 1", "sight 9 1", "path 9 2 0", "sight 9 2"}));
  Recv(274, {9, 3});
  EXPECT_EQ(Take(), Calls{"tint 9"});
  EXPECT_EQ(s_lastTint, ConstColorGetTeamTint(3));
  Recv(275, {9, 77});
  EXPECT_EQ(s_lastPainter, GadgetCliPaintTeamTexture);
}

// 279 names a team by its token: one the mission client does not know is
// dropped rather than asserted; a known one reaches the view, whose colour
// the view asks for through the client's services.
TEST_F(GadgetCliTest, TeamsMustBeKnownToTheMissionClient) {
  Gadget(0, 5, 0, 100, u"Catapult");
  AddAgent(20, 0);
  Take();
  // No team has been announced yet, so token 77 must not reach the view.
  Recv(279, {20, 77});
  Recv(277, {20, 200});  // not a team colour either
  EXPECT_TRUE(Take().empty());
  uint32_t color = 0;
  EXPECT_FALSE(GadgetCliViewServices()->partyColor(77, &color));

  // 435 {team id, key, flags, colour, territory, name}.
  std::vector<uint8_t> team = Record(435, {4, 77, 0, 5, 0, {u"Reds", 20}});
  ASSERT_EQ(MissionCliGetRecvProc(435)(team.data(), nullptr), 1u);
  // The same message that was dropped above now goes through, as the team is known.
  Recv(279, {20, 77});
  EXPECT_EQ(Take(), Calls{"team 20 77"});
  EXPECT_TRUE(GadgetCliViewServices()->partyColor(77, &color));
  EXPECT_EQ(color, 5u);
  // Painting for an unknown team leaves the texture alone.
  GadgetCliPaintTeamTexture(nullptr, 78, 1);
}

TEST(GadgetMessages, EveryIdIsRegisteredOnTheGameChannel) {
  uint32_t largest = 0;
  MsgChannel *channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
  ASSERT_TRUE(channel);
  uint32_t recv = 0;
  // Counts an id only when the channel has its definition and the client a handler for it; 266 to
  // 280 inclusive makes 15.
  for (uint32_t id = GADGET_RECV_FIRST; id <= GADGET_RECV_LAST; ++id)
    recv += MsgChannelGetRecvDef(channel, id) != nullptr && GadgetCliGetRecvProc(id);
  EXPECT_EQ(recv, (uint32_t)GADGET_RECV_MESSAGES);
  MsgChannelRelease(channel);
}

}  // namespace
