// The switchboard's neighbours as this build has them.
#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/comm/commcli.h"
#include "yv/account/cli/acctcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmagentdialogue.h"
#include "yv/ui/game/gmnotice.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiunlock.h"

namespace {

// ITEM_NAME_FLAGS goes with each itemName request and ERROR_BOX_CODE with each errorBox call;
// neither can be chosen by users of the host table.
enum : uint32_t {
  ITEM_NAME_FLAGS = 255,
  ERROR_BOX_CODE = 6,
};

// Writes the player ids of the local player's party to players and returns how many were written.
// Without a party it returns 0 and leaves the array untouched.
uint32_t PartyPlayers(uint32_t *players, uint32_t max) {
  uint32_t party = PartyCliGetPlayerPartyId();
  if (!party)
    return 0;
  // i walks the party's slots while n counts ids written, so a slot without a record leaves no
  // gap: four slots with the second one empty give three ids and a result of 3.
  uint32_t count = PartyCliGetPlayerCount(party), n = 0;
  for (uint32_t i = 0; i < count && n < max; ++i)
    if (const PartyCliPlayer *player = PartyCliGetPlayer(party, i))
      players[n++] = player->playerId;
  return n;
}

// The itemFlags and itemType entries read the item's data without a check, so callers must have
// had itemValid accept the id first. The two validity entries turn id 0 away before asking the
// client.
const GmViewMsgHost DEFAULT_HOST = {
    .isGameMaster = MissionCliIsGameMaster,
    .sendChatText = CommCliSendText,
    .target = AvGetTarget,
    .agentValid = [](uint32_t agent) { return agent && AvValidate(agent); },
    .agentPlayerId = AvGetCharPlayerId,
    .agentName = CharCliAgentGetName,
    .camLookAtAgent = GmCamSetLookAtAgent,
    .setPrefFlag = PrefSetFlag,
    .avShowAll = AvShowAll,
    .itemValid = [](uint32_t item) { return item && ItemCliValidate(item); },
    .itemFlags = [](uint32_t item) { return ItemCliGetData(item)->flags; },
    .itemType = [](uint32_t item) { return (uint32_t)ItemCliGetData(item)->type; },
    .itemFormula = ItemCliGetFormula,
    .itemTool = ItemCliGetTool,
    .itemBagSlot = ItemCliGetItemBagSlot,
    .itemInventory = ItemCliGetItemInventoryId,
    .itemName = [](uint32_t item) { return ItemCliGetName(item, ITEM_NAME_FLAGS, 0); },
    .itemIconChanged = UiIconForgetItem,
    .salvageCancel = ItemCliSalvageCancel,
    .salvageConfirm = ItemCliSalvageConfirm,
    .salvageItem = ItemCliSalvageItem,
    .upgradeSelectTarget = ItemCliSelectUpgradeTarget,
    .upgradeItem = ItemCliUpgradeItem,
    .tradeCancel = TradeCliCancel,
    .tradeRequest = CharCliSendCommand72,
    .partyIsLeader = PartyCliIsLeader,
    .partyIsActive = PartyCliIsPartyActive,
    .partyPlayers = PartyPlayers,
    .friendAddRecent = GmFriendAddRecent,
    .partySearchName =
        [](uint32_t searchId) -> const char16_t * {
          // An unknown search id gives nullptr, which the caller has to handle.
          const PartyCliSearchEntry *entry = PartyCliGetSearchEntry(searchId);
          return entry ? entry->name : nullptr;
        },
    .errorBox =
        [](uint32_t view, const char16_t *text, bool flagged) {
          UiErrorBoxCreate(view, ERROR_BOX_CODE, text, flagged, false);
        },
    .challengeName =
        [](uint32_t challenge) {
          CharCliChallengeText text = {};
          CharCliChallengeGetText(challenge, &text);
          return text.name;
        },
    .featureUnlockType = UiAccountFeatureGetUnlockType,
    .unlockCount = UiAccountGetUnlockCount,
    .unlockName = UiAccountUnlockTypeGetName,
    .firstPromotion = AccountCliGetFirstPromotion,
    .statValue = CharCliGetStat,
    .guildPlayerName = GuildCliGetPlayerName,
    // The queued notices and NPC speech.
    .notifyEntryProc = GmNotifyTextProc,
    .hintEntryProc = GmHintProc,
    .unlockEntryProc = GmUnlockBlurbProc,
    .npcSpeechEntryProc = GmAgentDialogueProc,
};
// The message handlers reach the game clients through this pointer, so replacing the table
// redirects their calls at once. It is never null as long as it is only set by GmViewMsgSetHost.
const GmViewMsgHost *s_host = &DEFAULT_HOST;

}  // namespace

// Installs another table and returns the one in use before, so that a caller can put it back
// later. Only the pointer is kept: the table must outlive its use.
const GmViewMsgHost *GmViewMsgSetHost(const GmViewMsgHost *host) {
  const GmViewMsgHost *previous = s_host;
  // Null selects the built-in table again.
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

// Lets a caller copy the built-in entries and replace just a few of them.
const GmViewMsgHost *GmViewMsgDefaultHost() {
  return &DEFAULT_HOST;
}

// The reference is to the table installed at the time of the call; one that is held does not
// follow a later GmViewMsgSetHost.
const GmViewMsgHost &GmViewMsgGetHost() {
  return *s_host;
}
