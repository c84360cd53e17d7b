// Hero-commander slots and the commanders' services.
#include "yv/ui/game/party/gmherocmd.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/gmstatus.h"

namespace {

enum : uint32_t {
  // The roster position of a record that has none yet. The panel title tests for the same value,
  // ~0u.
  NO_ROSTER = ~0u,
  PARTY_OWN = 0,
  AGENT_TYPE_CHARACTER = 219,
};

// ---- Services ----------------------------------------------------------------------

bool DefaultPartyHero(uint32_t index, uint32_t *owner, uint32_t *hero) {
  const PartyCliHero *entry = PartyCliGetHero(PARTY_OWN, index);
  if (!entry)
    return false;
  *owner = entry->ownerId;
  *hero = entry->heroId;
  return true;
}

// Both commander sources reach the game through this table instead of calling it directly, so
// single entries can be replaced by GmCommanderSetServices.
const GmCommanderServices DEFAULT_SERVICES = {
    .partyHeroCount = [] { return PartyCliGetHeroCount(PARTY_OWN); },
    .partyHero = DefaultPartyHero,
    .localPlayerId = MissionCliGetPlayerId,
    .windowVisible = PrefIsWindowVisible,
    .heroAgent =
        [](uint32_t hero) {
          // A hero without pool data yields agent 0, which the callers below treat as no agent.
          const CharCliHeroPoolEntry *data = CharCliHeroGetData(hero);
          return data ? data->agent : 0u;
        },
    .activeHero = CharCliHeroGetActiveByAgent,
    .petGet = CharCliPetGet,
    .agentValid = AvValidate,
    .agentExists = AgentExists,
    .agentType = AvGetType,
    .allegiance = AvGetCharAllegiance,
    .agentName = CharCliAgentGetName,
    .professionText = [](uint32_t agent) { return AgentProfessionText(agent, true); },
    .currentTarget = AvGetTarget,
    .controlledAgent = CharCliAgentGetControlled,
    .bundle = CharCliAgentGetBundle,
    .itemName = [](uint32_t item) { return ItemCliGetName(item, 0, 0); },
    .mapKind = MissionCliGetMap,
    .setAiMode = CharCliAgentSetAiMode,
    .heroSetTarget = CharCliHeroSetTarget,
    .heroDropBundle = CharCliHeroDropBundle,
    .dropBundle = CharCliDropBundle,
    .statusBarProc = GmAgentStatusProc,
};
GmCommanderServices s_svc = DEFAULT_SERVICES;

// ---- Slots -------------------------------------------------------------------------

TArray<GmHeroCommander> &Records() {
  // The array is kept sorted by heroId, which Search relies on. Inserting or deleting shifts the
  // records, so a pointer into it is good only until the next such change.
  return GmContextGet()->heroCommanders;
}

// The index of the hero's record, or where it would go.
uint32_t Search(uint32_t hero, bool *found) {
  TArray<GmHeroCommander> &records = Records();
  // A binary search for the first id not below the hero's. With ids 3, 7 and 9, hero 7 is found at
  // 1, while hero 8 ends at 2, the place to insert it.
  uint32_t lo = 0, hi = records.Count();
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (records[mid].heroId < hero)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < records.Count() && records[lo].heroId == hero;
  return lo;
}

// Window preference of each slot's panel.
uint32_t SlotPref(uint32_t slot) {
  // The ids are not contiguous: slots 0 to 2 use 51 to 53, and slot 3 continues at 94.
  return slot < 3 ? 51 + slot : 91 + slot;
}

// The player's heroes in the party, in list order.
uint32_t PlayerHeroes(uint32_t heroes[DLG_AGENT_COMMANDERS]) {
  // The index in the result is the hero's roster position. Heroes of other players are skipped
  // without leaving a gap: if the player owns entries 0 and 2, they get positions 0 and 1.
  uint32_t player = s_svc.localPlayerId();
  uint32_t count = 0;
  for (uint32_t i = 0, n = s_svc.partyHeroCount(); i < n; ++i) {
    uint32_t owner = 0, hero = 0;
    if (!s_svc.partyHero(i, &owner, &hero) || owner != player)
      continue;
    // The server lists the heroes; more than the slots is its fault.
    if (count == DLG_AGENT_COMMANDERS) {
      LogMsgA(2, "hero commanders: more than %u heroes of the player in the party",
              (uint32_t)DLG_AGENT_COMMANDERS);
      break;
    }
    heroes[count++] = hero;
  }
  return count;
}

void FreeRecord(uint32_t index) {
  GmContext *context = GmContextGet();
  GmHeroCommander &record = context->heroCommanders[index];
  // The slot is cleared only while it still names this hero. This must come before the delete,
  // after which the reference no longer stands for this record.
  if (record.slot < DLG_AGENT_COMMANDERS && context->heroCommanderSlot[record.slot] == record.heroId)
    context->heroCommanderSlot[record.slot] = 0;
  context->heroCommanders.DeleteOrdered(index);
}

}  // namespace

const GmCommanderServices &GmCommanderSvc() {
  return s_svc;
}

void GmCommanderSetServices(const GmCommanderServices *services) {
  // Starting from the defaults drops the overrides of an earlier call. Null therefore restores the
  // whole table, and a null member keeps its default.
  s_svc = DEFAULT_SERVICES;
  if (!services)
    return;
#define KEEP(member)    \
  if (services->member) \
    s_svc.member = services->member;
  KEEP(partyHeroCount) KEEP(partyHero) KEEP(localPlayerId) KEEP(windowVisible) KEEP(heroAgent)
  KEEP(activeHero) KEEP(petGet) KEEP(agentValid) KEEP(agentExists) KEEP(agentType)
  KEEP(allegiance) KEEP(agentName) KEEP(professionText) KEEP(currentTarget)
  KEEP(controlledAgent) KEEP(bundle) KEEP(itemName) KEEP(mapKind) KEEP(setAiMode)
  KEEP(heroSetTarget) KEEP(heroDropBundle) KEEP(dropBundle) KEEP(statusBarProc)
#undef KEEP
}

const GmCommanderServices *GmCommanderDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Returns the existing record or creates one in the first free slot: with slots 5, 0, 9 a new hero
// gets slot 1. The result is null when no slot is free.
GmHeroCommander *HeroCommanderAcquire(uint32_t hero) {
  bool found = false;
  uint32_t at = Search(hero, &found);
  if (found)
    return &Records()[at];
  GmContext *context = GmContextGet();
  uint32_t slot = 0;
  // A 0 marks a free slot, so hero id 0 can't hold one.
  while (slot < DLG_AGENT_COMMANDERS && context->heroCommanderSlot[slot])
    ++slot;
  ASSERT_MSG(slot < DLG_AGENT_COMMANDERS, "slotIndex < arrsize(context->heroCommanderSlot)");
  if (slot >= DLG_AGENT_COMMANDERS)
    return nullptr;
  context->heroCommanderSlot[slot] = hero;
  // The index from Search keeps the array sorted. The position stays NO_ROSTER until the caller
  // sets it.
  return Records().Insert({hero, NO_ROSTER, slot}, at);
}

GmHeroCommander *HeroCommanderAcquireFromParty(uint32_t hero) {
  uint32_t heroes[DLG_AGENT_COMMANDERS];
  uint32_t count = PlayerHeroes(heroes);
  uint32_t roster = NO_ROSTER;
  for (uint32_t i = 0; i < count && roster == NO_ROSTER; ++i)
    if (heroes[i] == hero)
      roster = i;
  // If the hero is not in the list, the record is still acquired and its position becomes
  // NO_ROSTER, which the title shows as 0.
  ASSERT_MSG(roster != NO_ROSTER, "rosterIndex != (unsigned)-1");
  GmHeroCommander *record = HeroCommanderAcquire(hero);
  if (record)
    record->commandState = roster;
  return record;
}

GmHeroCommander *HeroCommanderFind(uint32_t hero) {
  bool found = false;
  uint32_t at = Search(hero, &found);
  return found ? &Records()[at] : nullptr;
}

GmHeroCommander *HeroCommanderGetBySlot(uint32_t slot) {
  if (slot >= DLG_AGENT_COMMANDERS)
    return nullptr;
  uint32_t hero = GmContextGet()->heroCommanderSlot[slot];
  return hero ? HeroCommanderFind(hero) : nullptr;
}

// The caller starts the cursor at 0 and calls until null comes back. Heroes come in slot order,
// not in order of id.
GmHeroCommander *HeroCommanderEnum(uint32_t *cursor) {
  ASSERT_MSG(cursor, "enumIndex");
  if (!cursor)
    return nullptr;
  GmContext *context = GmContextGet();
  while (*cursor < DLG_AGENT_COMMANDERS) {
    // Advanced before the checks, so that a skipped slot and a returned one are both left behind.
    uint32_t slot = (*cursor)++;
    if (!context->heroCommanderSlot[slot])
      continue;
    GmHeroCommander *record = HeroCommanderFind(context->heroCommanderSlot[slot]);
    ASSERT_MSG(record, "commander");
    if (record)
      return record;
  }
  return nullptr;
}

// Brings the records in line with the party. Departed heroes go first, which frees their slots for
// the new ones.
void HeroCommanderSync() {
  uint32_t heroes[DLG_AGENT_COMMANDERS];
  uint32_t count = PlayerHeroes(heroes);
  TArray<GmHeroCommander> &records = Records();
  // Runs backwards because FreeRecord shifts the later records down.
  for (uint32_t i = records.Count(); i-- > 0;) {
    bool kept = false;
    for (uint32_t j = 0; j < count && !kept; ++j)
      kept = heroes[j] == records[i].heroId;
    if (!kept)
      FreeRecord(i);
  }
  for (uint32_t i = 0; i < count; ++i) {
    GmHeroCommander *record = HeroCommanderAcquire(heroes[i]);
    if (!record)
      continue;
    record->commandState = i;
    if (s_svc.windowVisible(SlotPref(record->slot)))
      FrameBroadcastMessage(GM_MSG_HERO_COMMANDER_OPEN, (void *)(uintptr_t)heroes[i], nullptr);
  }
}

void HeroCommanderRelease(uint32_t hero) {
  bool found = false;
  uint32_t at = Search(hero, &found);
  if (!found)
    return;
  // Read before FreeRecord, because the record is gone afterwards.
  uint32_t removed = Records()[at].commandState;
  FreeRecord(at);
  TArray<GmHeroCommander> &records = Records();
  for (uint32_t i = 0; i < records.Count(); ++i) {
    GmHeroCommander &record = records[i];
    // Only positions behind the removed one move up: without position 1, positions 2 and 3 become
    // 1 and 2. Records without a position are left alone, since decrementing NO_ROSTER would turn
    // it into a number.
    if (record.commandState == NO_ROSTER || removed == NO_ROSTER || record.commandState <= removed)
      continue;
    --record.commandState;
    // Panels know their agent, not the hero id, so the broadcast carries the agent. It follows the
    // decrement because the title reads the new position.
    uint32_t agent = s_svc.heroAgent(record.heroId);
    ASSERT_MSG(agent, "heroData->agentId");
    if (agent)
      FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_TITLE, (void *)(uintptr_t)agent, nullptr);
  }
}

bool HeroCommanderIsAttackable(uint32_t agent) {
  // The order matters: 0 and invalid agents are turned away before their type and allegiance are
  // looked up.
  if (!agent || !s_svc.agentValid(agent) || s_svc.agentType(agent) != AGENT_TYPE_CHARACTER)
    return false;
  uint32_t allegiance = s_svc.allegiance(agent);
  return allegiance == 2 || allegiance == 3;
}

void HeroCommanderOnHeroAdded(uint32_t hero) {
  HeroCommanderAcquireFromParty(hero);
}

void HeroCommanderOnHeroRemoved(uint32_t agent) {
  // The caller gives an agent while the records are keyed by hero, so the hero is found by
  // comparing the agent of each record.
  const TArray<GmHeroCommander> &records = Records();
  for (uint32_t i = 0; i < records.Count(); ++i) {
    uint32_t hero = records[i].heroId;
    // Without the test for 0, a hero that has no agent would match agent 0 and be released.
    if (!agent || s_svc.heroAgent(hero) != agent)
      continue;
    // Sent before the release, while the hero's record and slot can still be looked up.
    FrameBroadcastMessage(GM_MSG_HERO_COMMANDER_CLOSE, (void *)(uintptr_t)hero, nullptr);
    HeroCommanderRelease(hero);
    // The release has changed the array, so the loop must not go on with its index.
    return;
  }
}
