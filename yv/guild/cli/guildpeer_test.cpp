// The guild messages on a real game connection against the scripted game
// server, whose tables are its own: a guild, a roster and an invitation
// built by the server's records, and the requests' bytes on the wire
// compared with Python's struct.pack.
#include <string>
#include <vector>

#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcserver_test.h"

namespace {

// The running test's m_seen, for the broadcast lambda, which as a plain function pointer cannot
// capture `this`.
std::vector<std::pair<uint32_t, std::vector<MsgFieldValue>>> *s_seen;

class GuildServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    // A return in the base SetUp only leaves that function, so its skip or failure has to be
    // checked before going on here.
    if (IsSkipped() || HasFatalFailure())
      return;
    // 281 is the lowest id in the guild's receive table; the callback registers both the send and
    // the receive table.
    EnsureTables(281, [] { GuildCliRegisterMessages(); });
    StartUiContext();
    s_seen = &m_seen;
    m_services = *GuildCliSetServices(nullptr);  // sends on the game connection
    m_services.broadcast = [](uint32_t message, const void *payload) {
      std::vector<MsgFieldValue> words;
      // Only a result's two words, tx and code, are kept. Other messages are recorded with no
      // words, since their payloads differ in length and some have none.
      if (message == UI_MSG_GUILD_RESULT)
        words.assign((const MsgFieldValue *)payload, (const MsgFieldValue *)payload + 2);
      s_seen->push_back({message, words});
    };
    m_services.displayCodedText = [](uint32_t, const char16_t *) {};
    m_services.characterName = [] { return (const char16_t *)u"Player"; };
    GuildCliSetServices(&m_services);
  }
  void TearDown() override {
    // SetUp can return before the services are replaced. Where they are taken back, it is done
    // before the base class tears down.
    if (m_props) {
      GuildCliSetServices(nullptr);
    }
    GameServerTest::TearDown();
  }

  GuildCliServices m_services = {};
  std::vector<std::pair<uint32_t, std::vector<MsgFieldValue>>> m_seen;
};

TEST_F(GuildServerTest, ServerBuildsTheGuildAndRequestsGoOutAsTheServerReadsThem) {
  // 32 hex digits make the 16 bytes of a GUID, here each 0x55; the invitation's are each 0xaa.
  const std::string guid = "\"" + std::string(32, '5') + "\"";
  const std::string invitation = "\"" + std::string(32, 'a') + "\"";
  // In message 292, 45 is the level, 3 the territory, 1 to 7 with 600 in sixth place the cape, 1
  // and 500 the faction and its points, 11, 12 and 13 score2, score1 and standing, 2 the flags.
  // 600 would not fit a byte, so it proves the sixth cape field is 16 bits wide. The four
  // recv_bytes steps match the four requests that pass their checks.
  ASSERT_NO_FATAL_FAILURE(Serve(
      ServerSend(292, "5, " + guid + ", \"Wolves\", \"WLF\", 45, 3, 1, 2, 3, 4, 5, 600, 7, 1, 500, "
                               "11, 12, 13, 2") + ", " +
      ServerSend(283, "5, " + guid + ", 4") + ", " +
      ServerSend(298, "\"Ann\", \"\", \"third\", \"hello\", 0, 15, 7, 1, 3") + ", " +
      ServerSend(306, "\"Meet at dusk\", \"Ann\"") + ", " +
      ServerSend(294, invitation + ", \"Bears\", \"BRS\", \"Cid\", 1, 2, 0") + ", " +
      "{\"op\": \"recv_bytes\"}, {\"op\": \"recv_bytes\"}, {\"op\": \"recv_bytes\"}, "
      "{\"op\": \"recv_bytes\"}",
      "itempeer.py"));
  // The invitation is the last record sent, so once it is there the earlier ones have been
  // handled.
  ASSERT_TRUE(PumpUntil([] { return GuildCliGetInvitation(1) != nullptr; }));
  EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
  EXPECT_EQ(GuildCliGetPlayerRank(), 4u);
  // Guild id 0 reads the player's own guild, here 5.
  EXPECT_EQ(std::u16string(GuildCliGetGuildName(0)), u"Wolves");
  EXPECT_EQ(std::u16string(GuildCliGetGuildTag(0)), u"WLF");
  EXPECT_EQ(GuildCliGetGuildTerritory(0), 3u);
  EXPECT_EQ(GuildCliGetGuildScore2(0), 11u);
  EXPECT_EQ(GuildCliGetGuildStanding(0), 13u);
  EXPECT_EQ(GuildCliGetHostGuildId(), 5u);
  ASSERT_NE(GuildCliGetGuildCape(0), nullptr);
  EXPECT_EQ(GuildCliGetGuildCape(0)[5], 600u);
  EXPECT_EQ(GuildCliGetPlayerGuildGuid()[0], 0x55);
  ASSERT_NE(GuildCliGetMemberData(1), nullptr);
  // The record's second name was empty, and the member's charName shows the first name in its
  // place.
  EXPECT_EQ(std::u16string(GuildCliGetMemberData(1)->charName), u"Ann");
  // Ann, of rank 3, counts as an officer.
  EXPECT_EQ(GuildCliGetOfficerCount(), 1u);
  EXPECT_EQ(std::u16string(GuildCliGetMotd()), u"Meet at dusk");
  EXPECT_EQ(std::u16string(GuildCliGetInvitation(1)->guildTag), u"BRS");

  // Drops what the records above caused, so the last check sees the requests' messages alone.
  m_seen.clear();
  GuildCliInviteGuild(1, u"Foxes");  // refused: rank 4
  GuildCliInviteMember(2, u"Dee");
  GuildCliAcceptInvitation(3, 1);
  GuildCliNamedRequestKind0(4, u"Bears");
  GuildCliLeaderValueRequest(5, 9);  // refused as well
  GuildCliSetMotd(6, u"Be there");
  // Six calls but four packets, as two are refused before sending. The id goes out as 16 bits with
  // 0x8000 set, the tx as 32, a text as its 16-bit length and then its units, and the GUID with no
  // length. The last byte of 181 is the kind of the stored invitation, 0.
  ASSERT_NO_FATAL_FAILURE(ExpectSentAsPacked(
      4,
      "def text(s):\n"
      "    return struct.pack('<H', len(s)) + s.encode('utf-16-le')\n"
      "print((struct.pack('<HIH', 180 | 0x8000, 2, 3) + 'Dee'.encode('utf-16-le') +\n"
      "       bytes([1])).hex())\n"
      "print((struct.pack('<HI', 181 | 0x8000, 3) + bytes([0xaa] * 16) + bytes([0])).hex())\n"
      "print((struct.pack('<HIB', 190 | 0x8000, 4, 0) + text('Bears')).hex())\n"
      "print((struct.pack('<HI', 189 | 0x8000, 6) + text('Be there')).hex())\n"));
  using Words = std::vector<MsgFieldValue>;
  // Each refusal carries the tx of its own call, 1 and 5, and the four sent requests tell the UI
  // nothing.
  EXPECT_EQ(m_seen, (std::vector<std::pair<uint32_t, Words>>{
                        {UI_MSG_GUILD_RESULT, Words{1, GUILD_RESULT_RANK}},
                        {UI_MSG_GUILD_RESULT, Words{5, GUILD_RESULT_RANK}}}));
}

}  // namespace
