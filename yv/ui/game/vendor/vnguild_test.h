// The guild and account-name pages' tests share this: the vendor window's
// rig and a scripted guild, character and login client that records the
// requests the pages send.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpstex.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/vendor/vendor_test.h"
#include "yv/ui/game/vendor/vnguild.h"
#include "yv/ui/game/vendor/vnguild_internal.h"

// The state behind the fake services: tests set the fields a page will ask for, and the fakes
// append what the page sends. The defaults describe a player with no guild, no cape and no account
// name.
struct VnGuildWorld {
  uint32_t guild = 0;
  uint32_t rank = 0;
  std::u16string guildName = u"Stone Oath";
  bool hasCape = false;
  std::array<uint32_t, 7> cape = {};
  uint32_t allianceLeader = 0;
  uint32_t allianceFaction = 0, alliancePoints = 0;
  // Indexed by stat number; the fake answers 0 for a stat of 8 or more.
  uint32_t stats[8] = {};
  uint32_t allegiance = 4;
  std::u16string playerName = u"Ada Quill";
  std::u16string account;  // empty: none
  std::vector<GcCharacterSummary> summaries;
  uint32_t randomNext = 0;
  // With {7, 3} scripted the calls return 7, 3, 2, 3, 4 and so on, because the counter goes on
  // from the number of values already used.
  std::vector<uint32_t> randoms;  // scripted; then a counter

  // One call as the page made it: the message number, then the numeric arguments in call order.
  // The strings are copies, empty for messages that carry none.
  struct Request {
    uint32_t message;
    std::vector<uint32_t> words;
    std::u16string name, tag;
  };
  std::vector<Request> requests;
  std::vector<std::pair<uint32_t, std::u16string>> notices;
  CharCliAcctNameData accountData = {};
  // What the designer's doll was told.
  std::vector<uint32_t> dollViews;
  uint32_t dollAgent = 0;
  std::vector<std::array<uint32_t, 7>> dollCapes;

  // Copies at most 20 characters. The record starts zeroed, so a shorter name is followed by
  // zeros.
  void Summary(const char16_t *name, uint32_t state = 0) {
    GcCharacterSummary s = {};
    s.state = state;
    for (uint32_t i = 0; i < 20 && name[i]; ++i)
      s.name[i] = name[i];
    summaries.push_back(s);
  }
};
// The services are plain function pointers and their lambdas can capture nothing, so they find the
// current test's world here. It is set only between SetUp and TearDown.
inline VnGuildWorld *g_vnGuild = nullptr;

inline const VnGuildServices VN_GUILD_FAKE = {
    .guildId = [] { return g_vnGuild->guild; },
    .rank = [] { return g_vnGuild->rank; },
    .guildName = [](uint32_t) -> const char16_t * { return g_vnGuild->guildName.c_str(); },
    .guildCape = [](uint32_t) -> const uint32_t * {
      // A cape needs both a guild and the flag; otherwise the page gets null, as for a guild
      // without one.
      return g_vnGuild->guild && g_vnGuild->hasCape ? g_vnGuild->cape.data() : nullptr;
    },
    .allianceLeader = [] { return g_vnGuild->allianceLeader; },
    .allianceFaction =
        [](uint32_t *faction, uint32_t *points) {
          *faction = g_vnGuild->allianceFaction;
          *points = g_vnGuild->alliancePoints;
        },
    .stat = [](uint32_t stat) { return stat < 8 ? g_vnGuild->stats[stat] : 0u; },
    .allegiance = [] { return g_vnGuild->allegiance; },
    .playerId = [] { return 3u; },
    .playerName = [](uint32_t) -> const char16_t * { return g_vnGuild->playerName.c_str(); },
    .playerDisplayName =
        [](uint32_t) -> const char16_t * {
          // Static because the caller receives a bare pointer that must outlive the call. The next
          // call overwrites the text.
          static std::u16string coded;
          coded = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, g_vnGuild->playerName.c_str(), 0u);
          return coded.c_str();
        },
    .controlledAgent = [] { return 17u; },
    .accountName = []() -> const CharCliAcctNameData * {
      if (g_vnGuild->account.empty())
        return nullptr;
      // Pointed at the string anew on each call, since a test that changes the account name may
      // move its buffer.
      g_vnGuild->accountData.name = g_vnGuild->account.data();
      return &g_vnGuild->accountData;
    },
    .summary =
        [](uint32_t index, GcCharacterSummary *out) {
          // Past the end the output is left untouched and false is returned, so a caller can count
          // up until it fails.
          if (index >= g_vnGuild->summaries.size())
            return false;
          *out = g_vnGuild->summaries[index];
          return true;
        },
    .registerGuild =
        [](uint32_t fee, const char16_t *name, const char16_t *tag) {
          g_vnGuild->requests.push_back({53, {fee}, name, tag});
        },
    .buyService =
        [](uint32_t service, uint32_t price, uint32_t count, const uint32_t *) {
          // Records the number of items but not the list itself.
          g_vnGuild->requests.push_back({51, {service, price, count}, u"", u""});
        },
    .contribute =
        [](uint32_t a, uint32_t b, uint32_t c) { g_vnGuild->requests.push_back({52, {a, b, c}, u"", u""}); },
    .buyTabard =
        [](uint32_t cost, const CharGuildTabard &t) {
          // Eight words: the cost, then the five values, the word and the last field of the wire
          // cape.
          g_vnGuild->requests.push_back(
              {55, {cost, t.values[0], t.values[1], t.values[2], t.values[3], t.values[4], t.word, t.last}, u"", u""});
        },
    .setAccountName =
        [](uint32_t kind, const char16_t *name) { g_vnGuild->requests.push_back({77, {kind}, name, u""}); },
    .displayText =
        [](uint32_t channel, const char16_t *coded) { g_vnGuild->notices.push_back({channel, coded}); },
    .random =
        [] {
          VnGuildWorld *w = g_vnGuild;
          return w->randomNext < w->randoms.size() ? w->randoms[w->randomNext++] : w->randomNext++;
        },
    .formatGold =
        [](uint32_t amount, uint32_t) -> const char16_t * {
          static std::u16string coded;
          // Drops the flag and codes the amount as a number in text 4, so a test can build the
          // same string to compare.
          coded = TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u);
          return coded.c_str();
        },
    .agentDollProc =
        [](const FrameMsgHdr *hdr, void *param, void *extra) {
          // The agent id travels in the pointer argument itself, while the camera and the cape
          // come as pointers to records and are skipped when null.
          if (hdr->msgId == AGENT_DOLL_MSG_SET_AGENT)
            g_vnGuild->dollAgent = (uint32_t)(uintptr_t)param;
          else if (hdr->msgId == AGENT_DOLL_MSG_SET_CAMERA && param)
            g_vnGuild->dollViews.push_back(((const GmDollCamera *)param)->slot);
          else if (hdr->msgId == AGENT_DOLL_MSG_SET_CAPE && param) {
            const auto *t = (const CompositeTabard *)param;
            g_vnGuild->dollCapes.push_back(
                {t->color[0], t->color[1], t->color[2], t->capeShape, t->capeTrim, t->emblem, t->pattern});
          }
          return FrameDefProc(hdr, param, extra);
        },
};

class VnGuildTest : public VnTest {
protected:
  void SetUp() override {
    VnTest::SetUp();
    // Set before the table is installed and cleared only after the old one is back, so no fake can
    // be called while the pointer is null.
    g_vnGuild = &m_guild;
    m_oldGuild = VnGuildSetServices(&VN_GUILD_FAKE);
  }
  void TearDown() override {
    VnGuildSetServices(&m_oldGuild);
    g_vnGuild = nullptr;
    VnTest::TearDown();
  }

  // The page of one record in a window of the size asked.
  uint32_t Open(const VendorServiceRecord *r, float width = 420, float height = 520) {
    m_window = OpenWindow({r});
    FrameSetRect(m_window, {10, 10}, {width, height});
    Steps();
    return Page(m_window, 0);
  }
  // Sends the notification straight to the parent, whatever the button's state. A test that cares
  // whether a click is possible has to check Enabled first.
  static void Click(uint32_t button) {
    ASSERT_TRUE(button);
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  }
  static void Type(uint32_t edit, const char16_t *text) {
    ASSERT_TRUE(edit);
    CtlEditSetText(edit, text);
    // The page reacts to this notification, so it is sent by hand after the text is in place.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  static void Refuse(uint32_t kind, uint32_t code) {
    // The words live only for the length of the broadcast, so a page has to read them while
    // handling the message.
    uint32_t words[2] = {kind, code};
    FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_OPEN, words, nullptr);
  }
  static void Done(uint32_t kind) {
    FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_CLOSE, &kind, nullptr);
  }
  // A missing frame counts as disabled, so expecting false does not prove that the button exists.
  static bool Enabled(uint32_t frame) { return frame && FrameIsEnabled(frame); }
  static bool Shown(uint32_t frame) { return frame && FrameIsShown(frame); }

  VnGuildWorld m_guild;
  uint32_t m_window = 0;
  // The table that was installed before, put back by TearDown so that later tests do not run on
  // these fakes.
  VnGuildServices m_oldGuild = {};
};
