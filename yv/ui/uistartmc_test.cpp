// The social clients the game UI's start reaches: the mission client's
// leave steps reset the comm, guild and trade clients, and the root frame's
// comm entries are the comm client's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "yv/comm/commcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uistate.h"

namespace {

std::vector<std::u16string> s_forwarded;

TEST(UiStartMissionClient, LeaveStepsResetTheCommAndTradeClients) {
  UiStartMissionClient();
  const MissionCliHost *host = MissionCliHostOf();
  void *trade = TradeCliContextCreate();
  PropContextSetSlot(PROP_SLOT_TRADE, trade);

  CommCliServices comm = {};
  comm.send = [](const MsgFieldValue *, uint32_t) {};
  comm.sendLoginText = [](const char16_t *text) { s_forwarded.push_back(text); };
  CommCliSetServices(&comm);
  CommCliSendText(u"kept", 0);
  uint8_t forward[8];
  BytePutLe32(forward, COMM_RECV_FORWARD);
  BytePutLe32(forward + 4, 0);
  host->resetClient(MISSION_RESET_TRADE);  // not the comm client's step
  CommCliForwardText(forward, nullptr);
  host->resetClient(MISSION_RESET_COMM);
  CommCliForwardText(forward, nullptr);
  EXPECT_EQ(s_forwarded, std::vector<std::u16string>{u"kept"});
  CommCliSetServices(nullptr);

  TradeCliGetContext()->flags = TRADE_FLAG_OPEN | TRADE_FLAG_GOLD;
  host->resetClient(MISSION_RESET_COMM);
  EXPECT_EQ(TradeCliGetContext()->flags, (uint32_t)(TRADE_FLAG_OPEN | TRADE_FLAG_GOLD));
  host->resetClient(MISSION_RESET_TRADE);
  EXPECT_EQ(TradeCliGetContext()->flags, 0u);
  PropContextSetSlot(PROP_SLOT_TRADE, nullptr);
  TradeCliContextDestroy(trade);
  UiSetMissionClientReady(false);

  EXPECT_EQ(UiShell().commCliShutdown, &CommCliShutdown);
}

// The guild step forgets the guild ids of the map that was left; the
// alliance stays for the next one.
TEST(UiStartMissionClient, GuildStepForgetsTheGuildIds) {
  UiStartMissionClient();
  const MissionCliHost *host = MissionCliHostOf();
  void *guild = GuildCliContextCreate();
  PropContextSetSlot(PROP_SLOT_GUILD, guild);
  GuildCliContext *c = GuildCliGetContext();
  c->guildId = 5;
  c->rank = 3;
  c->redirectWord = 9;
  c->guilds.Add(nullptr);
  EXPECT_EQ(host->guildRedirectWord(), 9u);
  host->resetClient(MISSION_RESET_TRADE);
  EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
  host->resetClient(MISSION_RESET_GUILDS);
  EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
  EXPECT_EQ(GuildCliGetPlayerRank(), 0u);
  EXPECT_EQ(c->guilds.Count(), 0u);
  EXPECT_EQ(host->guildRedirectWord(), 9u);
  PropContextSetSlot(PROP_SLOT_GUILD, nullptr);
  GuildCliContextDestroy(guild);
  UiSetMissionClientReady(false);

  EXPECT_EQ(UiShell().guildClear, &GuildCliClear);
}

}  // namespace
