// The character client's context, its reset, and the player and class
// lookups.
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccobj.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccscore.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"

namespace {

constexpr uint32_t AMBIENT_FADE_MS = 500;

uint32_t NoPlayerId() {
  return 0;
}
void NoSound(uint32_t, uint32_t) {}
void NoClose(uint32_t) {}

uint32_t NoMapKind() {
  return CHAR_MAP_KIND_NONE;
}

// Every entry points at a real function, so callers go through s_services without testing for
// null, even when no mission client or sound system is installed.
const CharCliServices s_servicesDefault = {NoPlayerId, NoSound, NoClose, NoMapKind};
const CharCliServices *s_services = &s_servicesDefault;

// Takes the address of the pointer so that it can null it after the free; a second call on the
// same field then does nothing. Reset relies on this, because the context lives on afterwards.
void FreeText(char16_t **text) {
  if (*text)
    MemFree(*text);
  *text = nullptr;
}

// Infinity marks a point that is not set, since zero would be an ordinary coordinate.
CharCliPosition Unset() {
  return {INFINITY, INFINITY, 0, 0};
}

// The records hold raw owning pointers, so their texts and follower lists must go before the table
// is cleared. A player without followers has a null list, which delete accepts.
void FreePlayers(TArray<CharCliPlayer> *players) {
  for (uint32_t i = 0; i < players->Count(); ++i) {
    CharCliPlayer &p = (*players)[i];
    FreeText(&p.displayName);
    FreeText(&p.name);
    delete p.followers;
  }
  players->Clear();
}

// Shared by reset and destruction. It leaves titleTierTable alone because the tiers must survive a
// reset; the destroyer frees those itself.
void FreeTables(CharCliContext *c) {
  for (uint32_t i = 0; i < c->agentDisplays.Count(); ++i)
    FreeText(&c->agentDisplays[i].name);
  c->agentDisplays.Clear();
  for (uint32_t i = 0; i < c->markerTable.Count(); ++i)
    FreeText(&c->markerTable[i].name);
  c->markerTable.Clear();
  for (uint32_t i = 0; i < c->monsterClasses.Count(); ++i) {
    FreeText(&c->monsterClasses[i].name);
    delete c->monsterClasses[i].composites;
  }
  c->monsterClasses.Clear();
  FreePlayers(&c->players);
  for (uint32_t i = 0; i < c->titleTable.Count(); ++i) {
    FreeText(&c->titleTable[i].name);
    FreeText(&c->titleTable[i].description);
  }
  c->titleTable.Clear();
}

// All five texts of a challenge are owned by its record and are freed here, before the array
// forgets them.
void FreeChallenges(CharCliContext *c) {
  for (uint32_t i = 0; i < c->challengeSortArray.Count(); ++i) {
    CharCliChallenge &ch = c->challengeSortArray[i];
    FreeText(&ch.name);
    FreeText(&ch.text2);
    FreeText(&ch.text3);
    FreeText(&ch.description);
    FreeText(&ch.description2);
  }
  c->challengeSortArray.Clear();
}

void FreeAcctName(CharCliContext *c) {
  if (!c->acctNameData)
    return;
  FreeText(&c->acctNameData->name);
  delete c->acctNameData;
  c->acctNameData = nullptr;
}

void FreeAnims(CharCliContext *c) {
  for (uint32_t i = 0; i < c->animList.Count(); ++i)
    FreeText(&c->animList[i].text);
  c->animList.Clear();
}

void FreeQuestInfo(CharCliContext *c) {
  for (uint32_t i = 0; i < c->questInfoTable.Count(); ++i)
    FreeText(&c->questInfoTable[i].text);
  c->questInfoTable.Clear();
}

// Each handle is stopped with its fade time first and closed second, while it is still listed.
// Clearing the list afterwards keeps a later reset or destruction from closing the same handle
// twice.
void StopAmbientSounds(CharCliContext *c) {
  for (uint32_t i = 0; i < c->ambientSounds.Count(); ++i) {
    s_services->soundStop(c->ambientSounds[i], AMBIENT_FADE_MS);
    s_services->soundClose(c->ambientSounds[i]);
  }
  c->ambientSounds.Clear();
}

// The constructor of the one static instance installs the slot's creator and destroyer during
// static initialisation.
struct ContextRegistrar {
  ContextRegistrar() {
    PropSetCreateProc(PROP_SLOT_CHAR, CharCliContextCreate);
    PropSetDestroyProc(PROP_SLOT_CHAR, CharCliContextDestroy);
  }
} s_registrar;

}  // namespace

// The cast drops const only to fit the frame call's parameter type; senders pass their payload as
// read-only data.
void CharCliBroadcast(uint32_t uiMessage, const void *payload) {
  FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
}

// Keeps the pointer and does not copy the table, so the caller's struct must stay alive until
// another is installed. The returned pointer lets a caller put the earlier services back.
const CharCliServices *CharCliSetServices(const CharCliServices *services) {
  const CharCliServices *prev = s_services;
  s_services = services ? services : &s_servicesDefault;
  return prev;
}

uint32_t CharCliGetMapKind() {
  return s_services->missionMapKind();
}

void *CharCliContextCreate() {
  CharCliContext *c = new CharCliContext;
  // These two points have no initialiser in the struct, so without these assignments a new context
  // would hold indeterminate coordinates.
  c->heroFlagAllPoint = Unset();
  c->syncedPosition = Unset();
  AgentRegisterDef(YV_AGENTDEF_CHAR, CharCliCharacterFactory);
  return c;
}

void CharCliContextDestroy(void *object) {
  CharCliContext *c = (CharCliContext *)object;
  if (!c)
    return;
  // Many lists hold raw pointers to owned text and records, which deleting the context would not
  // release. Everything they own is therefore freed first, and the context itself goes last.
  CharCliCharactersFree();
  FreeAcctName(c);
  FreeAnims(c);
  FreeChallenges(c);
  FreeQuestInfo(c);
  FreeText(&c->ownDisplayName);
  StopAmbientSounds(c);
  FreeTables(c);
  CharCliAttribStatesClear(&c->attribStates);
  CharCliBuffStatesClear(&c->buffStates);
  CharCliHeroStoreClear(c);
  CharCliSkillStatesClear(&c->hotKeyStates);
  CharCliScoreClear(&c->scoreState);
  CharCliVendorReset();
  CharCliPetTablesFree(c);
  for (uint32_t i = 0; i < c->titleTierTable.Count(); ++i)
    FreeText(&c->titleTierTable[i].name);
  delete c;
}

CharCliContext *CharCliGetContext() {
  CharCliContext *c = (CharCliContext *)PropContextGetSlot(PROP_SLOT_CHAR);
  ASSERT(c);
  return c;
}

// Runs on a context that stays in use, so each freed pointer is nulled and each table emptied
// rather than destroyed. Pointers obtained earlier from CharCliPlayerGet or CharCliPlayerGetInfo
// must not be used after this call, as the players table is cleared.
void CharCliReset() {
  CharCliContext *c = CharCliGetContext();
  FreeAcctName(c);
  c->chatText.Clear();
  c->dialogText.Clear();
  c->accumIntList[0].Clear();
  c->accumIntList[1].Clear();
  c->accumMapInitData.Clear();
  c->accumMapInitDims[0] = c->accumMapInitDims[1] = 0;
  c->accumMapInitOffset = 0;
  c->accumRecordList.Clear();
  c->accumScoreList.Clear();
  c->agentPools.Clear();
  c->minionDisplays.Clear();
  c->heroFlagAllPoint = Unset();
  // The state modules free their own records before these lists are let go.
  CharCliAttribStatesClear(&c->attribStates);
  FreeAnims(c);
  CharCliBuffStatesClear(&c->buffStates);
  c->activeChallenge = 0;
  FreeChallenges(c);
  c->clientFlags = 0;
  c->requestedFileIds.Clear();
  FreeQuestInfo(c);
  c->trackedAgents.Clear();
  CharCliHeroStoreClear(c);
  c->effectAgents.Clear();
  c->statAnimValue = 0;
  // The word of event 25 outlives the map.
  c->eventArgs[0] = c->eventArgs[1] = c->eventArgs[3] = c->eventArgs[4] = 0;
  c->syncedPosition = Unset();
  c->pendingStat = 0;
  c->playerId = 0;
  // Only the reference is dropped. The character objects stay in characterList, which this
  // function does not touch.
  c->playerControlledChar = nullptr;
  c->partyFormationValue = 0;
  c->summaryValue = 0;
  c->createValue = 0;
  c->playerTeamToken = 0;
  FreeText(&c->ownDisplayName);
  CharCliPetTablesReset(c);
  c->skillAdrenalineUpdateArray.Clear();
  CharCliSkillStatesClear(&c->hotKeyStates);
  c->skillInventoryBits.Clear();
  c->skillUnlockedBits.Clear();
  c->skillCopyTable.Clear();
  StopAmbientSounds(c);
  for (CharCliStat &s : c->stat)
    s = {};
  // The fourth maximum, index 3, is left out on purpose: it is kept across maps.
  c->factionMax[0] = c->factionMax[1] = c->factionMax[2] = 0;
  c->statVisibility = 0;
  FreeTables(c);
  c->effectValueB = 0;
  c->effectValueA = 0;
}

// Grows the table on demand, so the result is never null. With 3 players held, asking for id 40
// sets the count to 41 and zeroes entries 3 to 40. The zeroing matters: FreePlayers later frees
// the text pointers and follower lists of every entry, including those no message ever filled.
CharCliPlayer *CharCliPlayerGet(uint32_t playerId) {
  ASSERT_MSG(!(playerId & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
  CharCliContext *c = CharCliGetContext();
  if (playerId >= c->players.Count()) {
    uint32_t from = c->players.Count();
    c->players.SetCount(playerId + 1);
    c->players.ZeroRange(from, playerId + 1 - from);
  }
  return &c->players[playerId];
}

// Takes the id from the mission client through the services, not from the context's playerId. Id 0
// returns early, since passing it on would grow the table with an entry for no player.
uint32_t CharCliAgentGetControlled() {
  uint32_t playerId = s_services->missionPlayerId();
  if (!playerId)
    return 0;
  return CharCliPlayerGet(playerId)->agent;
}

uint32_t CharCliPlayerGetAgent(uint32_t playerId) {
  return CharCliPlayerGet(playerId)->agent;
}

const uint32_t *CharCliPlayerGetInfo(uint32_t playerId) {
  return CharCliPlayerGet(playerId)->info;
}

namespace {
// The lookup that does not grow: an id past the end gives null, so a mere query for a name or
// title leaves the table's size unchanged.
const CharCliPlayer *FindPlayer(uint32_t playerId) {
  ASSERT_MSG(!(playerId & CHAR_CLASS_BASE_MASK), "!(playerId & CHAR_CLASS_BASE_MASK)");
  CharCliContext *c = CharCliGetContext();
  return playerId < c->players.Count() ? &c->players[playerId] : nullptr;
}
}  // namespace

const char16_t *CharCliPlayerGetName(uint32_t playerId) {
  const CharCliPlayer *p = FindPlayer(playerId);
  return p ? p->name : nullptr;
}

// The id is tested for zero first because playerId is 0 after a reset, and player 0 would
// otherwise pass for the local player.
const char16_t *CharCliPlayerGetDisplayName(uint32_t playerId) {
  CharCliContext *c = CharCliGetContext();
  // The local player may show a name of its own choosing.
  if (playerId && playerId == c->playerId && c->ownDisplayName)
    return c->ownDisplayName;
  const CharCliPlayer *p = FindPlayer(playerId);
  return p ? p->displayName : nullptr;
}

uint32_t CharCliPlayerGetTitle(uint32_t playerId) {
  const CharCliPlayer *p = FindPlayer(playerId);
  return p ? p->title : 0;
}

// Splits the word into its top four bits, which select the kind, and an index below them:
// 0x30000003 is player 3. The result always points at eight readable words, so callers need no
// null check.
const uint32_t *CharCliGetClassData(uint32_t classId) {
  // Agents and class changes may name a class the server has not
  // described (yet), or a class word of no known kind: its words read as
  // zero.
  static const CharCliMonsterClass s_undescribed = {};
  static_assert(sizeof(s_undescribed.words) >= sizeof(CharCliPlayer::info),
                "an undescribed class reads as zero words of either kind");
  uint32_t baseClass = classId & CHAR_CLASS_BASE_MASK;
  uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
  switch (baseClass) {
    case CHAR_CLASS_MONSTER_BASE: {
      CharCliContext *c = CharCliGetContext();
      return index < c->monsterClasses.Count() ? c->monsterClasses[index].words
                                               : s_undescribed.words;
    }
    case CHAR_CLASS_PLAYER_BASE:
      // The range is checked before the lookup because CharCliPlayerGetInfo grows the table to fit
      // its id. 0x30010000 has index 0x10000, fails the test and reads as zeros without allocating
      // anything.
      if (index < CHAR_MAX_PLAYER_COUNT)
        return CharCliPlayerGetInfo(index);
      break;
    default:
      break;
  }
  static uint32_t s_logged;
  // Only the last logged word is remembered, so a caller that asks for the same class repeatedly
  // writes one line. Two words asked for in turn are logged each time they alternate.
  if (s_logged != classId) {
    s_logged = classId;
    LogMsgA(2, "CharCliGetClassData: class word 0x%08x names no class, read as empty", classId);
  }
  return s_undescribed.words;
}

bool CharCliRecvAgentValid(const CharRecvCall *call, uint32_t index) {
  // An index beyond the message's values reads as 0 and is refused in the same way as an agent id
  // of 0.
  const uint32_t agent = index < call->valueCount ? call->values[index] : 0;
  if (agent && agent <= CHAR_MAX_AGENT_ID)
    return true;
  LogMsgA(2, "%s (message %u, agent %u): no such agent, dropped",
          call->receiver ? call->receiver : "CharCliRecv", call->messageId, agent);
  return false;
}

// Scans until the first character below STRING_CHAR_FIRST and accepts the text only if that
// character is the terminator. An empty text therefore passes, while a null text or an index past
// the message's texts fails. The function only reports; the caller must drop the message itself.
bool CharCliRecvLiteralValid(const CharRecvCall *call, uint32_t index) {
  const char16_t *text = index < call->textCount ? call->texts[index] : nullptr;
  uint32_t at = 0;
  while (text && text[at] >= STRING_CHAR_FIRST)
    ++at;
  if (text && !text[at])
    return true;
  // For a missing text both the character and the position are logged as 0.
  LogMsgA(2, "%s (message %u): text %u holds character %u at %u, dropped",
          call->receiver ? call->receiver : "CharCliRecv", call->messageId, index,
          text ? (uint32_t)text[at] : 0u, at);
  return false;
}
