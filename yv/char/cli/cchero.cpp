/*
 * Keeps the client's records of heroes and of agents' morale in three lists on the character
 * client's context, changes them as server messages arrive and broadcasts most changes to the UI.
 * A pool entry is keyed by hero id and holds what is known of a hero; an active record is keyed by
 * agent id and exists while that hero is activated. The two are linked both ways: the active
 * record names its hero, and the pool entry's agent is nonzero while activated. A hero must
 * therefore be in the pool before it can be activated. The lists own their records, and the
 * queries hand out pointers into them, which last only until the record is removed.
 */
#include "yv/char/cli/cchero.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/programmer/programmer.h"

namespace {

constexpr uint32_t COSTUME_PROFESSION_COLUMNS = 10;  // column p: profession p + 1

// Used until another host is set. Its item callback reports failure, so TakePlayerLook leaves a
// pool entry untouched.
const CharCliHeroHost DEFAULT_HOST = {
    CharCliBroadcast,
    [](CharCliLookItem *) { return false; },
};

const CharCliHeroHost *s_host = &DEFAULT_HOST;

void Broadcast(uint32_t message, const void *payload) {
  s_host->broadcast(message, payload);
}

// The list must be in ascending key order. On a miss the index is where the key belongs, so
// callers can insert there and keep the order: with keys 3 and 8, looking for 5 returns null and
// index 1. The index may equal the count, hence the bounds test before the element is read.
template <typename T, typename Key>
T *FindIn(TArray<T *> &list, uint32_t key, Key keyOf, uint32_t *index) {
  *index = CharCliLowerBound(list, key, keyOf);
  return *index < list.Count() && keyOf(list[*index]) == key ? list[*index] : nullptr;
}

uint32_t AgentOf(const CharCliHero *h) {
  return h->agent;
}
uint32_t HeroOf(const CharCliHeroPoolEntry *h) {
  return h->hero;
}
uint32_t MoraleAgentOf(const CharCliMorale *m) {
  return m->agent;
}

CharCliHeroPoolEntry *FindPool(uint32_t hero) {
  uint32_t index;
  return FindIn(CharCliGetContext()->heroStorePool, hero, HeroOf, &index);
}

CharCliHero *FindActive(uint32_t agent, uint32_t *index) {
  return FindIn(CharCliGetContext()->heroStoreActive, agent, AgentOf, index);
}

CharCliHero *FindActive(uint32_t agent) {
  uint32_t index;
  return FindActive(agent, &index);
}

// Takes the activated record off the list; the pool record, when there is
// one, no longer names the agent.
void Deactivate(uint32_t index) {
  TArray<CharCliHero *> &active = CharCliGetContext()->heroStoreActive;
  CharCliHero *hero = active[index];
  // The record leaves the list before the broadcast, so a receiver that queries the active heroes
  // no longer finds it.
  active.DeleteOrdered(index);
  if (CharCliHeroPoolEntry *data = FindPool(hero->hero))
    data->agent = 0;
  else
    LogMsgA(2, "HeroDeactivate (agent %d): charHeroData missing for hero %d", hero->agent, hero->hero);
  // The payload is a copy on the stack because the record is freed first; a receiver must not keep
  // the pointer after the broadcast returns.
  const CharCliHero removed = *hero;
  delete hero;
  Broadcast(UI_MSG_CHAR_HERO_DEACTIVATED, &removed);
}

// The profession the costume tables take for the controlled character;
// 0 when it has none the tables know.
uint32_t ControlledProfession() {
  const uint32_t agent = CharCliAgentGetControlled();
  const CharCliProfession *row = CharCliGetContext()->professionTable.FindSorted(agent, nullptr);
  const uint32_t profession = row ? row->primary : 0;
  // Anything outside 1 to 10 becomes 0, since callers subtract 1 to get a table column: profession
  // 1 reads column 0, profession 10 column 9.
  return profession >= 1 && profession <= COSTUME_PROFESSION_COLUMNS ? profession : 0;
}

// Dresses the pool entry as the controlled player: armour first, then the costumes over it, then
// the player's name. If the host supplies no items, the entry keeps its old look and name.
void TakePlayerLook(CharCliHeroPoolEntry *data) {
  CharCliLookItem items[CHAR_LOOK_ITEM_SLOTS] = {};
  if (!s_host->playerItems(items))
    return;
  for (uint32_t i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
    const CharCliLookItem &item = items[CHAR_LOOK_SLOT_ARMOUR_FIRST + i];
    // The model id takes the low bits and the data byte starts at bit 16: model 0x1234 with byte 2
    // gives 0x21234. An empty slot is stored as 0, whatever its byte or dye.
    data->equipment[i] = item.modelFileId ? item.modelFileId | (item.dataByte5 << 16) : 0;
    data->dyes[i] = item.modelFileId ? item.dye & 0xffff : 0;
  }

  CharCliContext *c = CharCliGetContext();
  const uint32_t profession = ControlledProfession();
  if (profession) {
    const uint32_t column = profession - 1;
    const CharCliLookItem &body = items[CHAR_LOOK_SLOT_BODY_COSTUME];
    // A costume counts only when its visibility bit is set and the slot holds a model; a set of 0
    // leaves the armour words from the loop above as they are.
    const uint32_t bodySet = (c->statVisibility & CHAR_STAT_VIS_BODY_COSTUME) && body.modelFileId
                                 ? ConstCostumeFindBodySet(body.modelFileId, 0)
                                 : 0;
    if (bodySet) {
      // Armour words 0, 1, 3 and 4 from the set's parts 3, 1, 0 and 2.
      static const uint32_t SLOT_PART[][2] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};
      for (const auto &sp : SLOT_PART) {
        // The costume replaces both model and dye of the four words it covers. Word 2 is left
        // alone here, as it belongs to the hat below.
        data->equipment[sp[0]] =
            ConstCostumeGetBodyPart(bodySet, sp[1], column) | (body.dataByte5 << 16);
        data->dyes[sp[0]] = body.dye & 0xffff;
      }
    }
    const CharCliLookItem &hat = items[CHAR_LOOK_SLOT_HAT_COSTUME];
    const uint32_t hatSet = (c->statVisibility & CHAR_STAT_VIS_HAT_COSTUME) && hat.modelFileId
                                ? ConstCostumeFindHatSet(hat.modelFileId, 0)
                                : 0;
    if (hatSet) {
      data->equipment[2] = ConstCostumeGetHatModel(hatSet, column) | (hat.dataByte5 << 16);
      data->dyes[2] = hat.dye & 0xffff;
    }
  }

  const char16_t *name = CharCliPlayerGetName(c->playerId);
  StrCopy(data->name, name ? name : u"", CHAR_HERO_NAME_CHARS);
}

// Message values arrive as 32-bit words, so a coordinate is taken over bit for bit, not converted:
// 0x3f800000 becomes 1.0.
float FloatOf(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// Reads four consecutive words, so the caller must have checked that they are there.
CharCliPosition PositionOf(const uint32_t *v) {
  return {FloatOf(v[0]), FloatOf(v[1]), v[2], v[3]};
}

}  // namespace

// The pointer is kept, not the contents, so the host must outlive its use; null brings back the
// default.
void CharCliHeroSetHost(const CharCliHeroHost *host) {
  s_host = host ? host : &DEFAULT_HOST;
}

// ---------------------------------------------------------------------------
// Queries

const CharCliHero *CharCliHeroEnumActive(uint32_t *cursor) {
  // The cursor is a plain index that the caller starts at 0. Removing a record during the walk
  // moves later ones down, so one may be skipped.
  TArray<CharCliHero *> &active = CharCliGetContext()->heroStoreActive;
  return *cursor < active.Count() ? active[(*cursor)++] : nullptr;
}

const CharCliHeroPoolEntry *CharCliHeroEnumPool(uint32_t *cursor) {
  TArray<CharCliHeroPoolEntry *> &pool = CharCliGetContext()->heroStorePool;
  return *cursor < pool.Count() ? pool[(*cursor)++] : nullptr;
}

uint32_t CharCliHeroGetActiveCount() {
  return CharCliGetContext()->heroStoreActive.Count();
}

uint32_t CharCliHeroGetPoolCount() {
  return CharCliGetContext()->heroStorePool.Count();
}

const CharCliHeroPoolEntry *CharCliHeroGetData(uint32_t hero) {
  return FindPool(hero);
}

const CharCliHero *CharCliHeroGetActiveByAgent(uint32_t agent) {
  return FindActive(agent);
}

bool CharCliHeroIsDisabled(uint32_t hero) {
  const CharCliHeroPoolEntry *data = FindPool(hero);
  return data && (data->flags & CHAR_HERO_FLAG_DISABLED);
}

// An agent without a record reads as 0, the same as one whose stored value is 0.
uint32_t CharCliMoraleGet(uint32_t agent) {
  uint32_t index;
  const CharCliMorale *morale =
      FindIn(CharCliGetContext()->moraleTable, agent, MoraleAgentOf, &index);
  return morale ? morale->value : 0;
}

// ---------------------------------------------------------------------------
// From the server

void HeroDataAdd(uint32_t hero, uint32_t level, const uint32_t values[CHAR_HERO_VALUES],
                 bool disabled, uint32_t appearance,
                 const uint32_t equipment[CHAR_HERO_LOOK_SLOTS],
                 const uint32_t dyes[CHAR_HERO_LOOK_SLOTS], const char16_t *name) {
  TArray<CharCliHeroPoolEntry *> &pool = CharCliGetContext()->heroStorePool;
  uint32_t index;
  // Even when the hero is not found this call sets the index, which the insertion below relies on.
  // A duplicate is logged and the first entry stays unchanged.
  if (FindIn(pool, hero, HeroOf, &index)) {
    LogMsgA(2, "HeroDataAdd (hero %d, level %d): Hero already added", hero, level);
    return;
  }
  // Value-initialised, so the agent starts at 0, meaning not activated, and the name stays empty
  // when it is not copied below.
  CharCliHeroPoolEntry *data = new CharCliHeroPoolEntry{};
  data->hero = hero;
  data->level = level;
  memcpy(data->values, values, sizeof data->values);
  data->flags = disabled ? (uint32_t)CHAR_HERO_FLAG_DISABLED : 0;
  data->appearance = appearance;
  memcpy(data->equipment, equipment, sizeof data->equipment);
  memcpy(data->dyes, dyes, sizeof data->dyes);
  if (appearance && name)
    StrCopy(data->name, name, CHAR_HERO_NAME_CHARS);
  pool.Insert(data, index);
  Broadcast(UI_MSG_CHAR_HERO_ADDED, data);
}

void HeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
  CharCliHeroPoolEntry *data = FindPool(hero);
  if (!data) {
    LogMsgA(2, "HeroActivate (hero %d, agent %d): charHeroData missing, ignored", hero, agent);
    return;
  }
  uint32_t index;
  // Refuses both a hero that already has an agent and an agent that already has a hero. When the
  // first test fails, FindActive has run and set the index used for the insertion.
  if (data->agent || FindActive(agent, &index)) {
    LogMsgA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
            hero, agent, inventoryId, aiMode);
    return;
  }
  data->agent = agent;
  // The flag point starts at infinity, which tells it apart from a real position until
  // CommandMoveToPoint stores one.
  CharCliHero *active =
      new CharCliHero{hero, agent, inventoryId, aiMode, {INFINITY, INFINITY, 0, 0}, 0};
  CharCliGetContext()->heroStoreActive.Insert(active, index);
  Broadcast(UI_MSG_CHAR_HERO_ACTIVATED, active);
}

void HeroDeactivate(uint32_t agent) {
  uint32_t index;
  if (!FindActive(agent, &index)) {
    LogMsgA(2, "HeroDeactivate (agent %d): Hero not activated", agent);
    return;
  }
  Deactivate(index);
}

// Unlike HeroDeactivate, this stays silent when the agent is no active hero, since the message
// behind it is not consumed here and can concern other agents.
void HeroAgentGone(uint32_t agent) {
  uint32_t index;
  if (FindActive(agent, &index))
    Deactivate(index);
}

// The level lives in the pool entry, so the agent is first resolved to its hero id. Nothing is
// broadcast.
void HeroSetLevel(uint32_t agent, uint32_t level) {
  if (const CharCliHero *hero = FindActive(agent))
    if (CharCliHeroPoolEntry *data = FindPool(hero->hero))
      data->level = level;
}

void HeroDisable(uint32_t hero) {
  CharCliHeroPoolEntry *data = FindPool(hero);
  if (!data) {
    LogMsgA(2, "HeroDisable (hero %d): Hero not in hero pool", hero);
    return;
  }
  data->flags |= CHAR_HERO_FLAG_DISABLED;
  Broadcast(UI_MSG_CHAR_HERO_DISABLED, data);
}

void HeroEnable(uint32_t hero) {
  CharCliHeroPoolEntry *data = FindPool(hero);
  if (!data) {
    LogMsgA(2, "HeroEnable (hero %d): Hero not in hero pool", hero);
    return;
  }
  // Clears just this bit and keeps any other flags.
  data->flags &= ~CHAR_HERO_FLAG_DISABLED;
  Broadcast(UI_MSG_CHAR_HERO_ENABLED, data);
}

void HeroPoolSetValue(uint32_t hero, uint32_t value) {
  CharCliHeroPoolEntry *data = FindPool(hero);
  if (!data)
    return;
  // Replaces the fourth of the values that HeroDataAdd stored.
  data->values[3] = value;
  Broadcast(UI_MSG_CHAR_HERO_POOL_VALUE, data);
}

void HeroSetAiMode(uint32_t agent, uint32_t mode) {
  CharCliHero *active = FindActive(agent);
  if (!active)
    return;
  active->aiMode = mode;
  Broadcast(UI_MSG_CHAR_HERO_AI_MODE, active);
}

void HeroSetTarget(uint32_t agent, uint32_t target) {
  CharCliHero *active = FindActive(agent);
  if (!active)
    return;
  active->target = target;
  Broadcast(UI_MSG_CHAR_HERO_TARGET, active);
}

void CommandMoveToPoint(uint32_t agent, const CharCliPosition &point) {
  CharCliHero *active = FindActive(agent);
  if (!active) {
    LogMsgA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", agent,
            (double)point.x, (double)point.y);
    return;
  }
  active->flagPoint = point;
  const CharCliHeroFlagNotice notice = {agent, point};
  Broadcast(UI_MSG_CHAR_HERO_FLAG, &notice);
}

// Sets the one point shared through the context; the heroes' own flag points are not changed.
void HeroSetFlagAll(const CharCliPosition &point) {
  CharCliGetContext()->heroFlagAllPoint = point;
  Broadcast(UI_MSG_CHAR_HERO_FLAG_ALL, &point);
}

void HeroSetAppearance(uint32_t hero, uint32_t appearance) {
  CharCliHeroPoolEntry *data = FindPool(hero);
  if (!data)
    return;
  // Zero clears equipment and dyes but leaves the name; any other value takes the look from the
  // player. Neither path broadcasts.
  data->appearance = appearance;
  if (!appearance) {
    memset(data->equipment, 0, sizeof data->equipment);
    memset(data->dyes, 0, sizeof data->dyes);
    return;
  }
  TakePlayerLook(data);
}

void MoraleSet(uint32_t agent, uint32_t value) {
  TArray<CharCliMorale *> &table = CharCliGetContext()->moraleTable;
  uint32_t index;
  CharCliMorale *morale = FindIn(table, agent, MoraleAgentOf, &index);
  if (!morale)
    morale = *table.Insert(new CharCliMorale{agent, 0}, index);
  // Runs for new and existing records alike, so an agent's first morale message creates the record
  // and fills it in one pass.
  morale->value = value;
  const CharCliMoraleNotice notice = {agent, value};
  Broadcast(UI_MSG_CHAR_MORALE, &notice);
}

// Unpacks a server message and passes it to the matching handler. True means the message is
// consumed; false leaves it for others, as with 98, 99 and 249, which are handled here all the
// same. The result does not depend on whether the message was well formed.
bool CharCliHeroRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  // Must come first in each condition, as it guards the reads of v. Extra values are accepted; too
  // few are logged and the handler is skipped.
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliHeroRecv(message %u): %u values, ignored", call->messageId, call->valueCount);
    return false;
  };
  switch (call->messageId) {
    case 98:
      if (has(2))
        HeroSetAiMode(v[0], v[1]);
      return false;  // pets hear it too
    case 99:
      if (has(2))
        HeroSetTarget(v[0], v[1]);
      return false;
    case 102:
      if (has(5))
        CommandMoveToPoint(v[0], PositionOf(v + 1));
      return true;
    case 103:
      if (has(4))
        HeroSetFlagAll(PositionOf(v));
      return true;
    case 114:
      // Index 1 is the position of the agent id among the values, after the hero id.
      if (has(4) && CharCliRecvAgentValid(call, 1))
        HeroActivate(v[0], v[1], v[2], v[3]);
      return true;
    // The 19 values lie at v[0] hero, v[1] level, v[2] to v[6] values, v[7] disabled, v[8]
    // appearance, v[9] to v[13] equipment and v[14] to v[18] dyes.
    case 115:
    case 116:
      // hero, level, five values, disabled, appearance, five equipment
      // words, five dyes; the name as the text.
      if (has(19))
        HeroDataAdd(v[0], v[1], v + 2, v[7] != 0, v[8], v + 9, v + 14,
                    call->textCount ? call->texts[0] : nullptr);
      return true;
    case 117:
      if (has(1))
        HeroDeactivate(v[0]);
      return true;
    case 118:
      if (has(1))
        HeroDisable(v[0]);
      return true;
    case 119:
      if (has(1))
        HeroEnable(v[0]);
      return true;
    case 121:
      if (has(2))
        HeroPoolSetValue(v[0], v[1]);
      return true;
    case 157:
      if (has(2) && CharCliRecvAgentValid(call, 0))
        MoraleSet(v[0], v[1]);
      return true;
    case 249:
      if (has(1))
        HeroAgentGone(v[0]);
      return false;
  }
  return false;
}

// The lists hold owning pointers, so the records are deleted before each list is emptied. It works
// on the context passed in, not the current one, and broadcasts nothing.
void CharCliHeroStoreClear(CharCliContext *context) {
  for (uint32_t i = 0; i < context->heroStoreActive.Count(); ++i)
    delete context->heroStoreActive[i];
  context->heroStoreActive.Clear();
  for (uint32_t i = 0; i < context->heroStorePool.Count(); ++i)
    delete context->heroStorePool[i];
  context->heroStorePool.Clear();
  for (uint32_t i = 0; i < context->moraleTable.Count(); ++i)
    delete context->moraleTable[i];
  context->moraleTable.Clear();
}
