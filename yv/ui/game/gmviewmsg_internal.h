// What the switchboard's files share: reading records and the handlers of
// the rows kept beside the table.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/array.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewmsg.h"

namespace gmviewmsg {

// Word n of a record of 32-bit words.
inline uint32_t Word(const void *param, uint32_t index) {
  uint32_t value;
  memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

// Field n of a record the party and guild clients broadcast: a
// pointer-sized value per field.
inline uintptr_t Field(const void *param, uint32_t index) {
  uintptr_t value;
  memcpy(&value, (const uint8_t *)param + sizeof value * index, sizeof value);
  return value;
}

// How many codes a per-agent child range holds.
constexpr uint32_t AGENT_CODE_RANGE = 0x1000000;

// Agent ids come from the server: one outside a range's codes is logged
// and ignored.
bool AgentInRange(uint32_t agent, uint32_t msgId);

// Text a player or the server wrote, made safe as a literal parameter.
const char16_t *Literal(TArray<char16_t> *out, const char16_t *text);

// Prints a coded text in a chat channel.
void Print(uint32_t channel, const char16_t *coded);

// Creates a child of the view with the procedure installed for its code,
// or a bare frame that keeps its place while none is.
uint32_t CreateElement(uint32_t view, int32_t code, uint32_t style, const char16_t *name,
                       void *createArg);

// True while the player's HUD customisation hides the element.
bool HiddenByCustomization(int32_t code);

typedef void (*Handler)(uint32_t view, uint32_t msgId, void *param);

// Rows of gmviewmsgitem.cpp, gmviewmsgparty.cpp and gmviewmsgpromo.cpp.
void OnTargetsChanged(uint32_t view, uint32_t msgId, void *param);
void OnTradeTarget(uint32_t view, uint32_t msgId, void *param);
void OnItemIcons(uint32_t view, uint32_t msgId, void *param);
void OnItemPickedUp(uint32_t view, uint32_t msgId, void *param);
void OnSalvageOffer(uint32_t view, uint32_t msgId, void *param);
void OnSalvageEnd(uint32_t view, uint32_t msgId, void *param);
void OnSalvageAnswer(uint32_t view, uint32_t msgId, void *param);
void OnSalvageTool(uint32_t view, uint32_t msgId, void *param);
void OnTome(uint32_t view, uint32_t msgId, void *param);
void OnUpgradeStart(uint32_t view, uint32_t msgId, void *param);
void OnItemEquip(uint32_t view, uint32_t msgId, void *param);
void OnItemMove(uint32_t view, uint32_t msgId, void *param);
void OnUpgradeValues(uint32_t view, uint32_t msgId, void *param);
void OnUpgradeOpen(uint32_t view, uint32_t msgId, void *param);
void OnUpgradeClose(uint32_t view, uint32_t msgId, void *param);
void OnTemplate(uint32_t view, uint32_t msgId, void *param);

void OnPartyOwn(uint32_t view, uint32_t msgId, void *param);
void OnPartyHeroRemoved(uint32_t view, uint32_t msgId, void *param);
void OnPartyObserved(uint32_t view, uint32_t msgId, void *param);
void OnPartyPlayerAdded(uint32_t view, uint32_t msgId, void *param);
void OnPartyActive(uint32_t view, uint32_t msgId, void *param);
void OnPartyEntering(uint32_t view, uint32_t msgId, void *param);
void OnPartyBattle(uint32_t view, uint32_t msgId, void *param);
void OnPartyLock(uint32_t view, uint32_t msgId, void *param);
void OnPartySearchToggle(uint32_t view, uint32_t msgId, void *param);
void OnPartyEntryResult(uint32_t view, uint32_t msgId, void *param);
void OnPartySearchFrom(uint32_t view, uint32_t msgId, void *param);
void OnGuildInvitation(uint32_t view, uint32_t msgId, void *param);
void OnFriendChanged(uint32_t view, uint32_t msgId, void *param);
void OnGuildMemberUpdated(uint32_t view, uint32_t msgId, void *param);
void OnFeature(uint32_t view, uint32_t msgId, void *param);
void OnHeroActivated(uint32_t view, uint32_t msgId, void *param);
void OnHeroAiMode(uint32_t view, uint32_t msgId, void *param);
void OnChallenge(uint32_t view, uint32_t msgId, void *param);
void OnExamineTarget(uint32_t view, uint32_t msgId, void *param);
void OnExamineToggle(uint32_t view, uint32_t msgId, void *param);
void OnSkillUse(uint32_t view, uint32_t msgId, void *param);
void OnPrivileges(uint32_t view, uint32_t msgId, void *param);

void OnPromotion(uint32_t view, uint32_t msgId, void *param);

}  // namespace gmviewmsg
