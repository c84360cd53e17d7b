/*
 * Applies the server's pet, player link and profession messages to tables in the character context
 * and tells the UI through broadcasts. CharCliPetRecv checks that a message carries enough values
 * and texts, then calls the matching handler. Handlers change the table before they broadcast, so
 * a listener that queries at once sees the new state. Pets and professions sit in arrays sorted by
 * agent id, and a lookup also yields the place to insert. The pet table owns its records and their
 * names. Outside services are reached through a replaceable host table.
 */
#include "yv/char/cli/ccpet.h"

#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"

namespace {

void DefaultPosition(float out[2], uint32_t agent) {
  AgentGetPosition2d(out, agent);
}

// Positional, in the member order of CharCliPetHost.
const CharCliPetHost DEFAULT_HOST = {
    CharCliBroadcast,
    AgentExists,
    AgentGetTeamToken,
    DefaultPosition,
    AvGetManualTarget,
    AvSetControlledAgent,
    AvSetMarker,
    // The server may name an agent the view has not made yet.
    [](uint32_t agent) {
      // Agent 0 skips the view check and goes straight to AvSetTarget; any other agent must
      // already have a view.
      if (agent && !AvValidate(agent)) {
        LogMsgA(2, "AvSetTarget (agent %u): no view of the agent, ignored", agent);
        return;
      }
      AvSetTarget(agent);
    },
    AgentGetTime,
    AgentTimerSet,
    CharCliAttribRefresh,
};

const CharCliPetHost *s_host = &DEFAULT_HOST;

// Carries a plain number in the payload pointer. The receiver casts it back and must not
// dereference it.
const void *Arg(uint32_t value) {
  return (const void *)(uintptr_t)value;
}

TArray<CharCliPet *> &Pets() {
  return CharCliGetContext()->petTable;
}

uint32_t PetLowerBound(uint32_t agent) {
  return CharCliLowerBoundByAgent(Pets(), agent);
}

// The index is written on a miss too, and is then the insertion point that keeps the order. With
// agents 3, 7 and 9, looking for 7 gives index 1, while looking for 8 gives null and index 2.
CharCliPet *FindPet(uint32_t agent, uint32_t *index = nullptr) {
  const uint32_t at = PetLowerBound(agent);
  if (index)
    *index = at;
  const TArray<CharCliPet *> &pets = Pets();
  return at < pets.Count() && pets[at]->agent == agent ? pets[at] : nullptr;
}

// The name comes from StrDup and goes back through MemFree, while the record was made with new.
// The caller must have taken the pet out of the table or be about to clear it.
void FreePet(CharCliPet *pet) {
  if (pet->name)
    MemFree(pet->name);
  delete pet;
}

uint32_t ProfessionLowerBound(uint32_t agent) {
  return CharCliLowerBound(CharCliGetContext()->professionTable, agent,
                           [](const CharCliProfession &entry) { return entry.agent; });
}

// Points into the array itself, so an insert or delete can make the result stale; look the agent
// up again after either.
CharCliProfession *FindProfession(uint32_t agent, uint32_t *index = nullptr) {
  TArray<CharCliProfession> &table = CharCliGetContext()->professionTable;
  const uint32_t at = ProfessionLowerBound(agent);
  if (index)
    *index = at;
  return at < table.Count() && table[at].agent == agent ? &table[at] : nullptr;
}

// The agent left the map: its pet goes as by a remove, its professions
// without a notice.
void AgentGone(uint32_t agent) {
  // PetRemove logs an agent without a pet, so the check keeps ordinary departures out of the log.
  if (FindPet(agent))
    PetRemove(agent);
  uint32_t index;
  if (FindProfession(agent, &index))
    CharCliGetContext()->professionTable.DeleteOrdered(index);
}

}  // namespace

// Returns nothing, unlike CharCliObjSetHost; a caller that wants to restore the old host reads it
// with CharCliPetHostGet first.
void CharCliPetSetHost(const CharCliPetHost *host) {
  s_host = host ? host : &DEFAULT_HOST;
}

const CharCliPetHost *CharCliPetDefaultHost() {
  return &DEFAULT_HOST;
}

const CharCliPetHost *CharCliPetHostGet() {
  return s_host;
}

// ---------------------------------------------------------------------------
// Pets

void PetAdd(uint32_t agent, uint32_t owner, const char16_t *name, uint32_t valueA, uint32_t valueB,
            uint32_t aiMode) {
  uint32_t index;
  // A second add for the same agent leaves the first record as it was and sends no notice.
  if (FindPet(agent, &index)) {
    LogMsgA(2, "PetAdd (agent %d, aiMode %d): Pet already added", agent, aiMode);
    return;
  }
  // A null name is stored as an empty string, and the target starts at 0 until PetSetTarget
  // changes it.
  CharCliPet *pet =
      new CharCliPet{agent, owner, StrDup(name ? name : u""), valueA, valueB, aiMode, 0};
  Pets().Insert(pet, index);
  // The payload lives on the stack, so listeners must copy what they need before they return.
  const uint32_t notice[2] = {agent, aiMode};
  s_host->broadcast(UI_MSG_CHAR_PET_ADDED, notice);
}

void PetRemove(uint32_t agent) {
  uint32_t index;
  CharCliPet *pet = FindPet(agent, &index);
  if (!pet) {
    LogMsgA(2, "PetRemove (agent %d): Pet not added", agent);
    return;
  }
  // The pet is out of the table and freed before the notice, so a listener that asks for this
  // agent finds no pet.
  Pets().DeleteOrdered(index);
  FreePet(pet);
  s_host->broadcast(UI_MSG_CHAR_PET_REMOVED, Arg(agent));
}

void PetRename(uint32_t agent, const char16_t *name) {
  CharCliPet *pet = FindPet(agent);
  if (!pet) {
    LogMsgA(2, "PetRename (agent %d): Pet data not reported", agent);
    return;
  }
  // Copied before the old name is freed, because the argument may be the pet's own current name,
  // for instance from a CharCliPetGet copy.
  char16_t *copy = StrDup(name ? name : u"");
  if (pet->name)
    MemFree(pet->name);
  pet->name = copy;
  s_host->broadcast(UI_MSG_CHAR_PET_RENAMED, Arg(agent));
}

// An agent without a pet is skipped with no log line. Setting the mode it already has still
// broadcasts.
void PetSetAiMode(uint32_t agent, uint32_t mode) {
  CharCliPet *pet = FindPet(agent);
  if (!pet)
    return;
  pet->aiMode = mode;
  const uint32_t notice[2] = {agent, mode};
  s_host->broadcast(UI_MSG_CHAR_PET_AI_MODE, notice);
}

void PetSetTarget(uint32_t agent, uint32_t target) {
  CharCliPet *pet = FindPet(agent);
  if (!pet)
    return;
  pet->target = target;
  const uint32_t notice[2] = {agent, target};
  s_host->broadcast(UI_MSG_CHAR_PET_TARGET, notice);
}

// The cursor is a plain index: with two pets, calls from 0 return both and the third returns 0.
// Adding or removing a pet between calls can make the walk skip or repeat one.
uint32_t CharCliPetEnum(uint32_t *cursor, CharCliPet *out) {
  const TArray<CharCliPet *> &pets = Pets();
  if (*cursor >= pets.Count())
    return 0;
  *out = *pets[(*cursor)++];
  return out->agent;
}

// The copy is shallow: its name still belongs to the table, must not be freed, and goes stale when
// the pet is renamed or removed.
bool CharCliPetGet(uint32_t agent, CharCliPet *out) {
  const CharCliPet *pet = FindPet(agent);
  if (!pet)
    return false;
  *out = *pet;
  return true;
}

uint32_t CharCliPetGetOwner(uint32_t agent) {
  const CharCliPet *pet = FindPet(agent);
  return pet ? pet->owner : 0;
}

// ---------------------------------------------------------------------------
// Player links

void CharCliPlayerPartyValue(uint32_t player, uint32_t value) {
  CharCliPlayer *record = CharCliPlayerGet(player);
  record->followerValues[0] = player;
  record->followerValues[1] = value;
  if (!record->followers)
    return;
  // The UI may read the lists again while it hears; walk a copy.
  TArray<uint32_t> followers;
  followers.Append(record->followers->Ptr(), record->followers->Count());
  // Each notice names a follower, not the player whose value changed.
  for (uint32_t i = 0; i < followers.Count(); ++i)
    s_host->broadcast(UI_MSG_CHAR_PLAYER_LINKS, Arg(followers[i]));
}

void CharCliPlayerLink(uint32_t player, uint32_t linkedPlayer) {
  CharCliContext *c = CharCliGetContext();
  // Only the linking player's record is made here; a link to a player the
  // table does not hold would put the follower outside it.
  if (linkedPlayer && linkedPlayer >= c->players.Count() && linkedPlayer != player) {
    LogMsgA(2, "CharCliPlayerLink (player %d, linkedPlayer %d): Linked player not found", player,
            linkedPlayer);
    return;
  }
  // Fetched before any reference into the players array is taken, since making a record may grow
  // the array and move its entries.
  CharCliPlayer *record = CharCliPlayerGet(player);
  const uint32_t previous = record->linkedPlayer;
  if (previous == linkedPlayer)
    return;
  // Takes the player out of the old target's list first, so it is not listed as a follower in two
  // places. One hit is enough, as a player is added once per link.
  if (previous && previous < c->players.Count()) {
    TArray<uint32_t> *list = c->players[previous].followers;
    for (uint32_t i = 0; list && i < list->Count(); ++i) {
      if ((*list)[i] == player) {
        list->DeleteUnordered(i);
        break;
      }
    }
  }
  record->linkedPlayer = linkedPlayer;
  if (linkedPlayer) {
    CharCliPlayer &target = c->players[linkedPlayer];
    // The list is created with the first follower and stays allocated when it becomes empty again.
    if (!target.followers)
      target.followers = new TArray<uint32_t>(4);
    target.followers->Add(player);
  }
  s_host->broadcast(UI_MSG_CHAR_PLAYER_LINKS, Arg(player));
}

// ---------------------------------------------------------------------------
// Professions

void CharCliSecondaryProfessionBits(uint32_t agent, uint32_t bits) {
  // Does not create a record, so bits that arrive before CharCliProfessions has run for the agent
  // are logged and dropped.
  CharCliProfession *p = FindProfession(agent);
  if (!p) {
    LogMsgA(2,
            "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
            agent, bits);
    return;
  }
  p->secondaryBits = bits;
  const uint32_t notice[2] = {agent, bits};
  s_host->broadcast(UI_MSG_CHAR_SECONDARY_BITS, notice);
}

void CharCliProfessions(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag) {
  uint32_t index;
  CharCliProfession *p = FindProfession(agent, &index);
  if (!p) {
    // Inserting at the index from the lookup keeps the table sorted. An existing record is updated
    // in place and keeps its secondaryBits.
    CharCliGetContext()->professionTable.Insert(CharCliProfession{agent, 0, 0, 0, 0}, index);
    p = &CharCliGetContext()->professionTable[index];
  }
  // Reduced to 0 or 1, whatever nonzero value the message carried.
  p->flags = flag != 0;
  p->primary = primary;
  p->secondary = secondary;
  const uint32_t notice[3] = {agent, primary, secondary};
  s_host->broadcast(UI_MSG_CHAR_PROFESSIONS_SET, notice);
  // Runs after the record is written, so the refresh can already read the new professions.
  s_host->attribRefresh(agent);
}

uint32_t CharCliAgentGetProfessionFlag(uint32_t agent) {
  const CharCliProfession *p = FindProfession(agent);
  return p ? p->flags : 0;
}

// An agent without a record has no profession, not even 0; asking for 0 is true only if a record
// holds 0 in either place.
bool CharCliAgentHasProfession(uint32_t agent, uint32_t profession) {
  const CharCliProfession *p = FindProfession(agent);
  return p && (p->primary == profession || p->secondary == profession);
}

// ---------------------------------------------------------------------------
// Messages and lifetime

bool CharCliPetRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  // Must succeed before any value or text is read. Extra values are accepted, and a message that
  // is too short is logged but still counts as handled, except 249, which returns false either
  // way.
  auto has = [call](uint32_t values, uint32_t texts) {
    if (call->valueCount >= values && call->textCount >= texts)
      return true;
    LogMsgA(2, "CharCliPetRecv(message %u): %u values, %u texts, ignored", call->messageId,
            call->valueCount, call->textCount);
    return false;
  };
  switch (call->messageId) {
    case 98:
      if (has(2, 0))
        PetSetAiMode(v[0], v[1]);
      return true;
    case 99:
      if (has(2, 0))
        PetSetTarget(v[0], v[1]);
      return true;
    case 173:
      if (has(2, 0))
        CharCliObserveAgent(v[0], v[1]);
      return true;
    case 174:
      if (has(2, 0))
        CharCliObserveMarker(v[0], v[1]);
      return true;
    case 177:
      if (has(2, 0))
        CharCliPlayerPartyValue(v[0], v[1]);
      return true;
    case 178:
      if (has(2, 0))
        CharCliPlayerLink(v[0], v[1]);
      return true;
    case 179:
      // The counts are checked first, so the agent value at index 0 exists when its validity is
      // tested.
      if (has(5, 1) && CharCliRecvAgentValid(call, 0))
        PetAdd(v[0], v[1], call->texts[0], v[2], v[3], v[4]);
      return true;
    case 180:
      if (has(1, 0))
        PetRemove(v[0]);
      return true;
    case 181:
      if (has(1, 1))
        PetRename(v[0], call->texts[0]);
      return true;
    case 183:
      if (has(2, 0))
        CharCliSecondaryProfessionBits(v[0], v[1]);
      return true;
    case 184:
      if (has(4, 0))
        CharCliProfessions(v[0], v[1], v[2], v[3]);
      return true;
    case 249:
      if (has(1, 0))
        AgentGone(v[0]);
      return false;
    default:
      return false;
  }
}

void CharCliPetTablesReset(CharCliContext *context) {
  // Frees the pets without removed notices, so the UI does not hear of them one by one. Player
  // links are not touched here.
  for (uint32_t i = 0; i < context->petTable.Count(); ++i)
    FreePet(context->petTable[i]);
  context->petTable.Clear();
  context->professionTable.Clear();
  CharCliObserverClear(context, false);
}

void CharCliPetTablesFree(CharCliContext *context) {
  // The tables are emptied first; the second observer call, with destroy set, then deletes the
  // observer as well.
  CharCliPetTablesReset(context);
  CharCliObserverClear(context, true);
}
