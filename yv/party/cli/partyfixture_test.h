// The party client in a property context of its own, with its services
// and the mission client's host faked: every send, UI message, chat line
// and view refresh is recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/text/text.h"
#include "yv/mission/cli/mcfixture_test.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/net/cli/gcclient_test.h"
#include "yv/party/cli/partycli.h"

// Runs the party client's receive handlers and requests with no connection behind them. Feed takes
// an encoded record, looks its handler up by the id in the first four bytes and calls it directly,
// so a test sees the handler's own return value. The fake services are lambdas without captures
// that reach the running test through the static s_test, and what they are handed ends up in the
// m_ vectors. OwnParty brings the client to a known party and then empties the notice lists.
struct PartyRecord : GcRecord<PartyRecord> {
  using GcRecord::GcRecord;
};

using PartySeen = GcSeen;

class PartyTest : public testing::Test {
protected:
  static inline PartyTest *s_test;
  MissionFake m_mission;
  MissionCliHost m_host = {};
  std::optional<GcUiContext> m_ui;
  PartyCliServices m_services = {};
  std::vector<std::vector<MsgFieldValue>> m_sent;
  std::vector<std::u16string> m_texts;  // the text field of each send
  std::vector<PartySeen> m_seen;
  std::vector<std::pair<uint32_t, std::u16string>> m_chat;
  std::vector<std::string> m_logs;
  std::vector<uint32_t> m_refreshed;  // agents; 0 for all of them

  // Words of each UI message's payload.
  static uint32_t Words(uint32_t message) {
    // The count has to match the payload the client really passes, as it decides how many words
    // are recorded: an entry result carries code, kind and text, so 3.
    switch (message) {
      case UI_MSG_PARTY_MARK:
      case UI_MSG_PARTY_ENTRY_RESULT:
      case UI_MSG_PARTY_TEXT:
        return 3;
      case UI_MSG_PARTY_HERO_REMOVED:
        return 4;
      case UI_MSG_PARTY_OWN:
      case UI_MSG_PARTY_QUEUE_RESULT:
      case UI_MSG_PARTY_REFUSED:
      case UI_MSG_PARTY_CANCEL_RESULT:
      case UI_MSG_PARTY_SEARCH_CHANGED:
      case UI_MSG_PARTY_UNLINKED:
      case UI_MSG_PARTY_EXTRA_SIZE:
      case UI_MSG_PARTY_INDEX_TEXT:
      case UI_MSG_PARTY_HENCHMAN_ADDED:
      case UI_MSG_PARTY_HENCHMAN_REMOVED:
      case UI_MSG_PARTY_HERO_ADDED:
      case UI_MSG_PARTY_MINION_ADDED:
      case UI_MSG_PARTY_MINION_REMOVED:
        return 2;
      default:
        // Relies on the player messages lying in one unbroken run of the enum.
        return message >= UI_MSG_PARTY_PLAYER_ADDED && message <= UI_MSG_PARTY_PLAYER_READY ? 2
                                                                                            : 1;
    }
  }

  void SetUp() override {
    s_test = this;
    MissionFake::s_fake = &m_mission;
    m_host = MissionFake::Host();
    MissionCliSetHost(&m_host);
    // Starts from a copy of the returned table, so an entry not replaced below keeps the value it
    // had there.
    m_services = *PartyCliSetServices(nullptr);
    m_services.send = [](const MsgFieldValue *fields, uint32_t count) {
      s_test->m_sent.emplace_back(fields, fields + count);
      // The texts live only during the call.
      uint32_t at = fields[0] == 163 ? 2 : fields[0] == 169 ? 2 : fields[0] == 160 ? 1 : 0;
      // Field 0 is the message id, so an index of 0 can mean "no text". One string is pushed for
      // each send, which keeps m_texts[i] beside m_sent[i].
      s_test->m_texts.push_back(at ? (const char16_t *)fields[at] : u"");
    };
    m_services.broadcast = [](uint32_t message, const void *payload) {
      s_test->m_seen.push_back(GcSeen::Of(message, payload, Words(message)));
    };
    m_services.displayCodedText = [](uint32_t commType, const char16_t *text) {
      s_test->m_chat.push_back({commType, text});
    };
    // A made-up mapping that tests can compute: player 11 has agent 1011.
    m_services.playerGetAgent = [](uint32_t playerId) { return playerId + 1000; };
    m_services.refreshCharView = [](uint32_t agent) { s_test->m_refreshed.push_back(agent); };
    m_services.refreshCharViews = [] { s_test->m_refreshed.push_back(0); };
    m_services.log = [](uint32_t, const char *text) { s_test->m_logs.push_back(text); };
    PartyCliSetServices(&m_services);
    m_ui.emplace();
  }
  void TearDown() override {
    // The context goes while the fakes can still answer, and s_test is cleared last because the
    // fake services dereference it.
    m_ui.reset();
    PartyCliSetServices(nullptr);
    MissionCliSetHost(nullptr);
    MissionFake::s_fake = nullptr;
    s_test = nullptr;
  }

public:
  static uint32_t Feed(const PartyRecord &r) {
    uint32_t id = ByteGetLe32(r.bytes.data());
    PartyCliRecvProc proc = PartyCliGetRecvProc(id);
    // Ids outside the party's table, such as 406 or 435, go to the mission client. With no handler
    // at all the test fails and gets 0, the same value as a handler that ends the connection.
    if (!proc)
      proc = MissionCliGetRecvProcForTest(id);
    EXPECT_TRUE(proc) << id;
    return proc ? proc(r.bytes.data(), nullptr) : 0;
  }
  // Writes the values in the order of the record's description. Records with a text need the
  // PartyRecord form.
  static uint32_t Feed(uint32_t id, std::vector<uint32_t> fields = {}) {
    PartyRecord r(id);
    for (uint32_t f : fields)
      r.U(f);
    return Feed(r);
  }
  static uint32_t (*MissionCliGetRecvProcForTest(uint32_t id))(const void *, void *);

protected:

  // The own party {id} with the players given; the player leads it when
  // `leader`.
  void OwnParty(uint32_t id, std::vector<uint32_t> players, bool leader) {
    // The party is filled between 472 and 473, and 440 comes last because it is a fault for a
    // party that does not exist. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(Feed(472, {id}), 1u);
    for (uint32_t p : players)
      ASSERT_EQ(Feed(465, {id, p, 0}), 1u);
    ASSERT_EQ(Feed(473, {id}), 1u);
    ASSERT_EQ(Feed(440, {id, leader ? 1u : 0u}), 1u);
    m_seen.clear();
    m_refreshed.clear();
  }

  std::vector<PartySeen> Seen(uint32_t message) const { return GcSeenOf(m_seen, message); }
  static std::u16string Text(uint32_t textId) { return TextEncodeId(textId); }
  static std::u16string Coded(MsgFieldValue word) {
    // A null word gives a readable mismatch in place of a crash.
    return word ? std::u16string((const char16_t *)word) : u"(none)";
  }
};

#include "yv/mission/cli/mcproto.h"
inline uint32_t (*PartyTest::MissionCliGetRecvProcForTest(uint32_t id))(const void *, void *) {
  return MissionCliGetRecvProc(id);
}
