// The guild client in a property context of its own, with its services
// faked: every send, UI message, chat line and log line is recorded in
// order.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "yv/guild/cli/guildcli.h"
#include "yv/net/cli/gcclient_test.h"

// A received record as the decoder lays it, with the guild's fields: a
// block as its bytes.
struct GuildRecord : GcRecord<GuildRecord> {
  using GcRecord::GcRecord;
  // A GUID whose bytes are all `fill`.
  GuildRecord &G(uint8_t fill) {
    // Appended raw, with no length before it: calls chain in the order the fields lie in the
    // record, and the handler takes the block back with Block(GUILD_GUID_BYTES).
    bytes.insert(bytes.end(), GUILD_GUID_BYTES, fill);
    return *this;
  }
  // One full word for each cape field, as ReadCape takes them, counting up from `first`: Cape(100)
  // gives 100, 101, 102 and so on, so a swapped or skipped field shows.
  GuildRecord &Cape(uint32_t first) {
    for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
      U(first + i);
    return *this;
  }
};

using GuildSeen = GcSeen;

// One captured send. The pointers among `fields` are dead once the send returns, so compare only
// the plain numbers there and use the copies in `text` and `guid`.
struct GuildSent {
  std::vector<MsgFieldValue> fields;
  std::u16string text;        // the name or text field
  std::vector<uint8_t> guid;  // the GUID field of 181 and 182
};

class GuildTest : public testing::Test {
protected:
  // The services are plain function pointers, so their lambdas cannot capture `this`; they reach
  // the running test through here. Set from SetUp to TearDown.
  static inline GuildTest *s_test;
  std::optional<GcUiContext> m_ui;
  GuildCliServices m_services = {};
  std::vector<GuildSent> m_sent;
  std::vector<GuildSeen> m_seen;
  std::vector<std::pair<uint32_t, std::u16string>> m_chat;
  std::vector<std::string> m_logs;

  // How many payload words a UI message carries, so that recording copies no more than was passed:
  // UI_MSG_GUILD_RESULT comes as {tx, code}, hence 2. A message whose payload is not one word
  // needs a case here, as the default is 1.
  static uint32_t Words(uint32_t message) {
    switch (message) {
      case UI_MSG_GUILD_OWN:
        return 2 + GUILD_CAPE_WORDS;
      case UI_MSG_GUILD_MEMBER_UPDATED:
        return 3;
      case UI_MSG_GUILD_INFO_FULL:
      case UI_MSG_GUILD_INFO:
      case UI_MSG_GUILD_FACTION:
      case UI_MSG_GUILD_LEVEL:
      case UI_MSG_GUILD_MOTD:
      case UI_MSG_GUILD_RESULT:
        return 2;
      case UI_MSG_GUILD_ALLIANCE_CLEARED:
      case UI_MSG_GUILD_CLEARED:
      case UI_MSG_GUILD_MISSIONS:
      case UI_MSG_GUILD_READY:
      case UI_MSG_GUILD_DE:
        return 0;
      default:
        return 1;
    }
  }

  void SetUp() override {
    s_test = this;
    // Starting from a copy of the services in place leaves any entry not replaced below at its
    // usual value.
    m_services = *GuildCliSetServices(nullptr);
    m_services.send = [](const MsgFieldValue *fields, uint32_t count) {
      GuildSent sent = {{fields, fields + count}, u"", {}};
      // The texts live only during the call.
      const uint32_t id = (uint32_t)fields[0];
      // Index of the text among the words, 0 for none. Message 190 has its kind at 2 and so its
      // name at 3; 184, 186 and 187 carry no text; the rest have it right after id and tx.
      const uint32_t textAt = id == 190 ? 3 : id == 184 || id == 186 || id == 187 ? 0 : 2;
      if (id == 181 || id == 182) {
        const uint8_t *guid = (const uint8_t *)fields[2];
        sent.guid.assign(guid, guid + GUILD_GUID_BYTES);
      } else if (textAt && textAt < count) {
        sent.text = (const char16_t *)fields[textAt];
      }
      s_test->m_sent.push_back(sent);
    };
    m_services.broadcast = [](uint32_t message, const void *payload) {
      s_test->m_seen.push_back(GcSeen::Of(message, payload, Words(message)));
    };
    m_services.displayCodedText = [](uint32_t commType, const char16_t *text) {
      s_test->m_chat.push_back({commType, text});
    };
    m_services.characterName = [] { return (const char16_t *)u"Player"; };
    m_services.log = [](uint32_t, const char *text) { s_test->m_logs.push_back(text); };
    GuildCliSetServices(&m_services);
    // Built after the fakes are in, so anything it tells while starting would be recorded too.
    m_ui.emplace();
  }
  // The reverse of SetUp: the context goes while the fakes still answer, and s_test last, since
  // the fakes write through it.
  void TearDown() override {
    m_ui.reset();
    GuildCliSetServices(nullptr);
    s_test = nullptr;
  }

public:
  // Runs the handler from the real receive table directly, without a connection. The record's
  // first word is its message id and picks the handler; the handler's own result comes back. An id
  // with no handler fails the test and gives 0.
  static uint32_t Feed(const GuildRecord &r) {
    uint32_t id = ByteGetLe32(r.bytes.data());
    GuildCliRecvProc proc = GuildCliGetRecvProc(id);
    EXPECT_TRUE(proc) << id;
    return proc ? proc(r.bytes.data(), nullptr) : 0;
  }
  // For messages made of numbers alone; a GUID or text needs a GuildRecord built by hand.
  static uint32_t Feed(uint32_t id, std::vector<uint32_t> fields = {}) {
    GuildRecord r(id);
    for (uint32_t f : fields)
      r.U(f);
    return Feed(r);
  }

protected:
  // Guild information, short form, of guild `id` whose GUID bytes are `fill`.
  static uint32_t Info(uint32_t id, uint8_t fill, const std::u16string &name, uint32_t level = 1,
                       uint32_t faction = 4, uint32_t points = 0, uint32_t flags = 0) {
    // The order is the one RecvInfo reads: the cape lies between level and faction, and the flags
    // come last.
    return Feed(GuildRecord(291).U(id).G(fill).S(name, GUILD_NAME_CHARS).S(u"TAG", 6).U(level)
                    .Cape(100).U(faction).U(points).U(flags));
  }
  // The long form: territory, scores and standing too.
  static uint32_t InfoFull(uint32_t id, uint8_t fill, const std::u16string &name,
                           uint32_t territory, uint32_t score2, uint32_t score1,
                           uint32_t standing, uint32_t flags = 0) {
    return Feed(GuildRecord(292).U(id).G(fill).S(name, GUILD_NAME_CHARS).S(u"TAG", 6).U(30)
                    .U(territory).Cape(200).U(1).U(500).U(score2).U(score1).U(standing)
                    .U(flags));
  }
  static uint32_t OwnGuild(uint32_t id, uint8_t fill, uint32_t rank) {
    return Feed(GuildRecord(283).U(id).G(fill).U(rank));
  }
  static uint32_t Alliance(uint32_t id, uint8_t fill, uint32_t kind, uint32_t value = 0) {
    return Feed(GuildRecord(281).U(id).G(fill).U(kind).U(value));
  }
  static uint32_t Member(const std::u16string &name, uint32_t rank, uint32_t online = 1,
                         const std::u16string &charName = u"") {
    // After the four texts: 0 is the value RecvMember skips, 15 the minutes since last seen, 7 the
    // kept value, then online and rank.
    return Feed(GuildRecord(298).S(name, 20).S(charName, 20).S(u"third", 20).S(u"note", 64)
                    .U(0).U(15).U(7).U(online).U(rank));
  }
  static uint32_t Invitation(uint8_t fill, uint32_t kind, const std::u16string &guild = u"G") {
    return Feed(GuildRecord(294).G(fill).S(guild, GUILD_NAME_CHARS).S(u"TG", 6)
                    .S(u"Inviter", 20).U(1).U(2).U(kind));
  }

  std::vector<GuildSeen> Seen(uint32_t message) const { return GcSeenOf(m_seen, message); }
  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> out;
    for (const GuildSeen &s : m_seen)
      out.push_back(s.message);
    return out;
  }
  // A null word becomes a visible "(null)", so a missing text fails a comparison and does not
  // crash the test.
  static std::u16string Text(MsgFieldValue word) {
    return word ? std::u16string((const char16_t *)word) : u"(null)";
  }
};
