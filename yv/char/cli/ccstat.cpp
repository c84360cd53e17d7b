/*
 * Turns decoded server messages about characters into client state and view work. CharCliStatRecv
 * switches on the message id, checks the value count and any index, then stores into the shared
 * CharCliContext, broadcasts a UI message, or calls out through the host table. Effects on the
 * agent view, models, sounds and preferences go through s_host, so CharCliStatSetHost can swap
 * them without touching the message logic. Stat deltas take a slower path: they gather in a
 * pending value, and CharCliStatFlush is scheduled to run after the view's sequences.
 */
#include "yv/char/cli/ccstat.h"

#include <cstring>

#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avmannequin.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/const.h"

namespace {

// The item client is not part of this build: without an item's data no
// item counts as a bundle and none carries a costume aura.
const CharCliStatHost DEFAULT_HOST = {
    CharCliBroadcast,
    [](uint32_t agent, uint32_t slot, uint32_t *item) {
      // The false return for an unknown character or slot is what makes Equip stop before it
      // changes anything.
      CharCliCharacter *character = CharCliCharacterGet(agent);
      if (!character || slot >= CHAR_EQUIP_SLOTS)
        return false;
      *item = character->equipment[slot];
      return true;
    },
    [](uint32_t agent, uint32_t slot, uint32_t item) {
      if (CharCliCharacter *character = CharCliCharacterGet(agent))
        CharCliCharacterSetEquipment(character, slot, item);
    },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t, uint32_t) -> uint32_t { return CHAR_AURA_NONE; },
    [](uint32_t aura) {
      // The range check has to come before ConstAuraGet, since its result is dereferenced at once;
      // it also stops CHAR_AURA_NONE if that value lies at or beyond AURAS.
      if (aura >= AURAS)
        return;
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ConstAuraGet(aura)->fileId, path);
      ModelPreload(path);
    },
    [](uint32_t agent, uint32_t aura, uint32_t on) { AvCharQueueAura(agent, aura, on != 0); },
    AvCharQueueEquip,
    AvCharQueueUnequip,
    CharCliAgentGetControlled,
    [](uint32_t agent, int32_t delta) { AvCharQueueNumberText(agent, (uint32_t)delta); },
    [](uint32_t agent, uint32_t kind, int32_t delta) {
      AvCharQueueResultText(agent, kind, (uint32_t)delta);
    },
    AvRunAfterSequences,
    // The downloader is not linked into the character client.
    [](uint32_t) {},
    AvSetCharStatModifier,
    AvSetCharTintFlag,
    AvCharSetProfessions,
    AvCharSetTargetMark,
    AvCharReapplyComposite,
    [](const CharRecvCall *call) { CharCliAgentPoolsRecv(call, AgentGetTime()); },
    AvCharQueueStatSet,
    [](uint32_t agent, uint32_t flags, bool change) {
      if (change)
        AvCharQueueStatusChange(agent, flags);
      else
        AvCharQueueStatus(agent, flags);
    },
    [](uint32_t agent, uint32_t flags) {
      if (CharCliCharacter *character = CharCliCharacterGet(agent))
        CharCliCharacterSetStatus(character, flags);
    },
    [](uint32_t agent, uint32_t classId) {
      CharCliCharacter *character = CharCliCharacterGet(agent);
      // False tells the class override message that nothing was stored, so it logs and leaves
      // scale and composite alone.
      if (!character)
        return false;
      character->classOverride = classId;
      return true;
    },
    AvSetCharScale,
    AvRebuildCharComposite,
    [](uint32_t agent) {
      // Starts at zero so that an agent the engine does not fill in reads as kind 0, which
      // ProjectileRecv reports as unknown.
      uint32_t def = 0;
      void *data = nullptr;
      AgentGetInfo(agent, &def, &data);
      return def;
    },
    AvCharQueueArrivalWait,
    AvGadgetAction,
    MannequinCreate,
    MannequinRelease,
    [](uint32_t index, const float facing[2], const float position[3]) {
      // The host entry takes facing before position, while AvMannequinPlace takes position first;
      // the swap here is deliberate and easy to undo by mistake.
      AvMannequinPlace(index, position, facing);
    },
    AvCharQueueEffectAtPoint,
    AvCharQueueProjectile,
    [](uint32_t agent, const float point[3], uint32_t flightTime, uint32_t a, uint32_t b) {
      AvGadgetFire(agent, point, flightTime, a, b);
    },
    [](uint32_t agent, uint32_t fileId) {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(fileId, path);
      AvSetCharLipSync(agent, path, CHAR_LIP_SYNC_FLAGS);
    },
    // Neither the sound system nor the preferences are linked into the
    // character client; the client's start-up installs them.
    [](uint32_t, const AgentPoint &) { return 0u; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
};

// Never null: CharCliStatSetHost puts the default back when given null, so callers use it
// unchecked. Only the pointer is kept, so an installed host must stay alive until it is replaced.
const CharCliStatHost *s_host = &DEFAULT_HOST;

// Maps a server equipment slot to the slot the agent view uses. Only 3 to 6 differ: 3 becomes 5, 4
// becomes 3, 5 becomes 6 and 6 becomes 4.
const uint32_t VIEW_SLOT[CHAR_EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

void Broadcast(uint32_t message, const void *payload) {
  s_host->broadcast(message, payload);
}

// Stores the new item first, then derives the bundle broadcast, the costume auras and the queued
// view change from the old and new items. Slot must be below CHAR_EQUIP_SLOTS, because it indexes
// VIEW_SLOT directly; item 0 means the slot becomes empty.
void Equip(uint32_t agent, uint32_t slot, uint32_t item) {
  uint32_t oldItem = 0;
  uint32_t oldFirst = 0;
  // Both old items must be read before setEquipment overwrites them. Slot 0 is read as well
  // because the bundle check below compares against it.
  if (!s_host->getEquipment(agent, slot, &oldItem) || !s_host->getEquipment(agent, 0, &oldFirst)) {
    LogMsgA(2, "CharCliEquip (agent %u, slot %u, item %u): not a character with an object", agent,
            slot, item);
    return;
  }
  s_host->setEquipment(agent, slot, item);

  // Only slot 0 carries bundles, and resending the same item announces nothing. Replacing one
  // bundle with another sends just the taken message, because the dropped branch is reached only
  // when the new item is no bundle.
  if (slot == 0 && item != oldFirst) {
    if (item && s_host->itemType(item) == CHAR_ITEM_TYPE_BUNDLE) {
      const uint32_t payload[] = {agent, item};
      Broadcast(UI_MSG_CHAR_BUNDLE_TAKEN, payload);
    } else if (oldFirst && s_host->itemType(oldFirst) == CHAR_ITEM_TYPE_BUNDLE) {
      Broadcast(UI_MSG_CHAR_BUNDLE_DROPPED, &agent);
    }
  }

  const uint32_t view = VIEW_SLOT[slot];
  // Tested against the view slot, not the server slot, as the costume constants belong to the
  // view's numbering.
  if (view == CHAR_VIEW_SLOT_COSTUME_BODY || view == CHAR_VIEW_SLOT_COSTUME_HAT) {
    // The old aura is switched off before the new one is switched on. In the opposite order, two
    // costumes sharing one aura would end with it off.
    if (oldItem) {
      const uint32_t aura = s_host->costumeAura(view, oldItem);
      if (aura != CHAR_AURA_NONE)
        s_host->queueAura(agent, aura, 0);
    }
    if (item) {
      const uint32_t aura = s_host->costumeAura(view, item);
      if (aura != CHAR_AURA_NONE) {
        s_host->preloadAura(aura);
        s_host->queueAura(agent, aura, 1);
      }
    }
  }
  if (item)
    s_host->queueEquip(agent, view, item);
  else
    s_host->queueUnequip(agent, view);
}

// Takes a full snapshot of CHAR_STATS values. Writing pending along with current discards deltas
// that were gathered but not yet flushed, since the snapshot replaces them.
void StatsSet(const uint32_t *values) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < CHAR_STATS; ++i) {
    CharCliStat &s = c->stat[i];
    // A stat whose current value is 0 is filled silently, so the first snapshot raises no change
    // messages. Going from 40 to 50 broadcasts; going from 0 to 50 does not.
    const bool changed = s.current && s.current != values[i];
    s.pending = s.current = values[i];
    // Pointed to, as the stat flush and every listener have it.
    if (changed)
      Broadcast(UI_MSG_CHAR_STAT_CHANGED, &i);
  }
}

// Adds to pending only and leaves current as it is. Floating text appears for a delta of zero or
// more, when an agent is controlled and the stat is 0, 1, 3, 5 or 11.
void StatAdd(uint32_t stat, int32_t delta) {
  CharCliContext *c = CharCliGetContext();
  if (stat >= CHAR_STATS) {
    LogMsgA(2, "CharCliStatAdd (stat %u, delta %d): stat out of range", stat, delta);
    return;
  }
  // The cast makes this a 32-bit addition that wraps, so a negative delta subtracts: pending 10
  // with delta -3 gives 7.
  c->stat[stat].pending += (uint32_t)delta;
  const uint32_t agent = s_host->controlledAgent();
  if (agent && delta >= 0) {
    switch (stat) {
      case 0:
        s_host->queueNumberText(agent, delta);
        break;
      case 1:
        s_host->queueResultText(agent, 0, delta);
        break;
      case 3:
        s_host->queueResultText(agent, 1, delta);
        break;
      case 5:
        s_host->queueResultText(agent, 3, delta);
        break;
      case 11:
        s_host->queueResultText(agent, 2, delta);
        break;
      default:
        break;
    }
  }
  // The flag keeps a burst of deltas to one scheduled flush: the first call sets it and schedules,
  // and later calls only add to pending while it is still set.
  if (!c->pendingStat) {
    c->pendingStat = 1;
    s_host->runAfterSequences(CharCliStatFlush);
  }
}

// Grows a table indexed by a server id to hold it, new records zeroed.
template <typename T>
bool GrowTo(TArray<T> &table, uint32_t id, uint32_t max, const char *op) {
  // Rejecting the id before growing bounds the memory one message can claim, and keeps id + 1 from
  // wrapping to 0.
  if (id >= max) {
    LogMsgA(2, "%s (id %u): id beyond %u", op, id, max);
    return false;
  }
  // With 3 records and id 5, the count becomes 6 and records 3 to 5 are zeroed. The zeroing
  // matters because ReplaceText frees any non-null pointer it finds in a record.
  if (id >= table.Count()) {
    const uint32_t old = table.Count();
    table.SetCount(id + 1);
    memset(&table[old], 0, sizeof(T) * (id + 1 - old));
  }
  return true;
}

// Owns the string behind text: the old copy is freed and a fresh one made. The value must not
// point into the old copy, which is gone before StrDup reads. A null value is stored as an empty
// string.
void ReplaceText(char16_t **text, const char16_t *value) {
  if (*text)
    MemFree(*text);
  *text = StrDup(value ? value : u"");
}

// Gives null for a text the message did not carry; ReplaceText accepts that.
const char16_t *Text(const CharRecvCall *call, uint32_t index) {
  return index < call->textCount ? call->texts[index] : nullptr;
}

// Extra values are accepted; only too few are logged and refused. It has to run before any read of
// call->values at an index below count.
bool HasValues(const CharRecvCall *call, uint32_t count) {
  if (call->valueCount >= count)
    return true;
  LogMsgA(2, "%s (message %u): %u values, %u expected", call->receiver, call->messageId,
          call->valueCount, count);
  return false;
}

// Reinterprets the bits instead of converting the number, so 0x3F800000 becomes 1.0. Copying with
// memcpy avoids the aliasing rules a pointer cast would break.
float FloatOf(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// {x, y, plane, 0} at values[at].
AgentPoint PointAt(const uint32_t *values, uint32_t at) {
  return {FloatOf(values[at]), FloatOf(values[at + 1]), (int32_t)values[at + 2], 0};
}

// The count check comes first because the index is itself values[0]. Callers pass the full number
// of values they are going to read.
bool MannequinValid(const CharRecvCall *call, uint32_t values) {
  if (!HasValues(call, values))
    return false;
  if (call->values[0] < AV_MANNEQUINS)
    return true;
  LogMsgA(2, "%s (index %u): mannequin beyond %u", call->receiver, call->values[0],
          AV_MANNEQUINS);
  return false;
}

void MannequinCreateRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  // The three lists have a fixed stride of CHAR_MANNEQUIN_ITEMS whatever count says, so the second
  // starts at v[3 + CHAR_MANNEQUIN_ITEMS] even when count is 1.
  const uint32_t count = v[2];
  // The agent view reads count entries of each list.
  if (count > CHAR_MANNEQUIN_ITEMS) {
    LogMsgA(2, "%s (index %u, count %u): more than %u items", call->receiver, v[0], count,
            CHAR_MANNEQUIN_ITEMS);
    return;
  }
  s_host->mannequinCreate(v[0], v[1], count, v + 3, v + 3 + CHAR_MANNEQUIN_ITEMS,
                          v + 3 + 2 * CHAR_MANNEQUIN_ITEMS);
}

// Routes by the kind of agent, as characters and gadgets fire through different view calls. The
// point fills v[1] to v[4], and v[5] is read as float bits for a character but as a plain integer
// for a gadget. Other kinds are ignored without a log.
void ProjectileRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  const AgentPoint point = PointAt(v, 1);
  switch (s_host->agentKind(v[0])) {
    case 0:
      LogMsgA(2, "%s (agent %u): the engine knows no such agent", call->receiver, v[0]);
      break;
    case YV_AGENTDEF_CHAR:
      s_host->queueProjectile(v[0], point, FloatOf(v[5]), v[6], v[7]);
      break;
    case YV_AGENTDEF_GADGET: {
      const float at[3] = {point.x, point.y, (float)point.plane};
      s_host->gadgetFire(v[0], at, v[5], v[6], v[7]);
      break;
    }
    default:
      break;
  }
}

// File ids from the server name a file in the archive: 0 names none.
bool FileIdValid(const CharRecvCall *call, uint32_t fileId) {
  if (fileId)
    return true;
  LogMsgA(2, "%s (message %u): no file id", call->receiver, call->messageId);
  return false;
}

void SoundRecv(const CharRecvCall *call) {
  // The point fills v[0] to v[3], which puts the file id at v[4]. A handle of 0 means no sound
  // started and is not recorded.
  const uint32_t handle = s_host->playSound3d(call->values[4], PointAt(call->values, 0));
  if (handle)
    CharCliGetContext()->ambientSounds.Add(handle);
}

// Preferences are written before either broadcast, so a listener that reads them back sees the
// reset values.
void SkillBarResetRecv(const uint32_t *v) {
  s_host->setPrefValue(CHAR_SKILL_BAR_PREF_VALUE, v[1]);
  s_host->setPrefValue(CHAR_SKILL_BAR_PREF_VALUE_B, CHAR_SKILL_BAR_PREF_VALUE_B_RESET);
  for (uint32_t pref = CHAR_SKILL_BAR_PREF_FLAG_FIRST; pref <= CHAR_SKILL_BAR_PREF_FLAG_LAST;
       ++pref)
    s_host->setPrefFlag(pref, 1);
  // The two payloads differ in form: this one carries the value itself inside the pointer, while
  // the next passes the address of v[0]. Listeners must decode them accordingly.
  Broadcast(UI_MSG_CHAR_SKILL_BAR_RESET, (const void *)(uintptr_t)v[1]);
  Broadcast(UI_MSG_CHAR_SKILL_BAR, &v[0]);
}

// Messages whose first value is the agent they act on; an id that names no
// agent goes no further.
bool ActsOnAgent(uint32_t id) {
  switch (id) {
    case 54:
    case 72:
    case 109:
    case 110:
    case 111:
    case 148:
    case 158:
    case 165:
    case 167:
    case 168:
    case 170:
    case 175:
    case 241:
    case 242:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CharCliStatSetHost(const CharCliStatHost *host) {
  s_host = host ? host : &DEFAULT_HOST;
}

const CharCliStatHost &CharCliStatDefaultHost() {
  return DEFAULT_HOST;
}

// A slot outside the table is returned unchanged, so callers need no range check of their own.
uint32_t CharCliEquipViewSlot(uint32_t slot) {
  return slot < CHAR_EQUIP_SLOTS ? VIEW_SLOT[slot] : slot;
}

// Returns true when the message id belongs here, even if its content was refused and logged. False
// means only that the id is not handled.
bool CharCliStatRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  CharCliContext *c = CharCliGetContext();
  // HasValues must run first, so that the agent in value 0 exists before CharCliRecvAgentValid
  // looks at it.
  if (ActsOnAgent(call->messageId) && (!HasValues(call, 1) || !CharCliRecvAgentValid(call, 0)))
    return true;
  switch (call->messageId) {
    case 109:
    case 110: {
      // Message 109 updates just slots 0 and 1 and needs three values; 110 carries every slot
      // after the agent.
      const uint32_t slots = call->messageId == 109 ? 2u : (uint32_t)CHAR_EQUIP_SLOTS;
      if (!HasValues(call, 1 + slots))
        return true;
      for (uint32_t slot = 0; slot < slots; ++slot)
        Equip(v[0], slot, v[1 + slot]);
      return true;
    }
    case 111:
      if (!HasValues(call, 3))
        return true;
      // Equip indexes VIEW_SLOT with the slot, so a slot taken from the message is bounded here.
      if (v[1] >= CHAR_EQUIP_SLOTS) {
        LogMsgA(2, "CharCliEquip (agent %u, slot %u, item %u): slot out of range", v[0], v[1],
                v[2]);
        return true;
      }
      Equip(v[0], v[1], v[2]);
      return true;
    case 234:
      if (HasValues(call, CHAR_STATS))
        StatsSet(v);
      return true;
    case 235:
    case 236:
    case 237:
    case 238:
      if (!HasValues(call, 1))
        return true;
      // The four ids are consecutive and so are the UI messages: 237 fills factionMax[2] and
      // broadcasts UI_MSG_CHAR_FACTION_MAX_A + 2.
      c->factionMax[call->messageId - 235] = v[0];
      Broadcast(UI_MSG_CHAR_FACTION_MAX_A + (call->messageId - 235), nullptr);
      return true;
    case 239:
      if (HasValues(call, 2))
        StatAdd(v[0], (int32_t)v[1]);
      return true;
    case 240: {
      if (!HasValues(call, 2))
        return true;
      // v[1] is the mask of bits to replace and v[0] their new values. With 1100 stored, mask 0110
      // and value 0010, the kept part is 1000 and the result 1010. Bits of v[0] outside the mask
      // are set too.
      c->statVisibility = v[0] | (c->statVisibility & ~v[1]);
      const uint32_t payload[] = {v[1], c->statVisibility};
      Broadcast(UI_MSG_CHAR_STAT_VISIBILITY, payload);
      return true;
    }
    case 244: {
      if (!HasValues(call, 3) ||
          !GrowTo(c->titleTierTable, v[0], CHAR_MAX_TITLE_TIER_COUNT, "CharCliTitleTierSet"))
        return true;
      CharCliTitleTier &tier = c->titleTierTable[v[0]];
      tier.word = v[1];
      tier.rank = v[2];
      ReplaceText(&tier.name, Text(call, 0));
      // The name is already stored at this point; a failed check is only logged and does not undo
      // the change.
      if (!TextValidateCoded(tier.name))
        LogMsgA(2, "CharCliTitleTierSet (tier %u): the name is no coded string", v[0]);
      return true;
    }
    case 245: {
      if (!HasValues(call, 2))
        return true;
      if (v[0] >= CHAR_MAX_PLAYER_COUNT) {
        LogMsgA(2, "CharCliPlayerTitleSet (player %u, title %u): player beyond %u", v[0], v[1],
                CHAR_MAX_PLAYER_COUNT);
        return true;
      }
      CharCliPlayerGet(v[0])->title = v[1];
      Broadcast(UI_MSG_CHAR_PLAYER_TITLE, v);
      return true;
    }
    case 246:
      if (!HasValues(call, 2))
        return true;
      // Updates only a title that has a non-empty description, so a record that exists merely
      // because GrowTo made room for a higher id is skipped.
      if (v[0] < c->titleTable.Count() && c->titleTable[v[0]].description &&
          c->titleTable[v[0]].description[0]) {
        c->titleTable[v[0]].words[1] = v[1];
        // The title id travels as the pointer value itself, so listeners must not dereference it.
        Broadcast(UI_MSG_CHAR_TITLE_CHANGED, (const void *)(uintptr_t)v[0]);
      }
      return true;
    case 247: {
      if (!HasValues(call, 9) ||
          !GrowTo(c->titleTable, v[0], CHAR_MAX_TITLE_COUNT, "CharCliTitleSet"))
        return true;
      CharCliTitle &title = c->titleTable[v[0]];
      // The copy length comes from the field, not the message. The nine values checked above leave
      // eight after the id, so words must not grow beyond that without raising the check.
      memcpy(title.words, v + 1, sizeof title.words);
      ReplaceText(&title.name, Text(call, 0));
      ReplaceText(&title.description, Text(call, 1));
      Broadcast(UI_MSG_CHAR_TITLE_CHANGED, (const void *)(uintptr_t)v[0]);
      return true;
    }
    case 91:
      if (HasValues(call, 1))
        c->clientFlags = v[0];
      return true;
    case 106: {
      if (!HasValues(call, 1))
        return true;
      TArray<uint32_t> &ids = c->requestedFileIds;
      // The list stays sorted, which the lower-bound search relies on, and each id is requested
      // once. With 10 and 30 stored, id 20 gets index 1 and is inserted between them; a second 20
      // finds itself and stops.
      const uint32_t index = CharCliLowerBound(ids, v[0], [](uint32_t id) { return id; });
      if (index < ids.Count() && ids[index] == v[0])
        return true;
      ids.Insert(v[0], index);
      s_host->requestFile(v[0]);
      return true;
    }
    case 112:
      if (!HasValues(call, 1))
        return true;
      c->partyFormationValue = v[0];
      Broadcast(UI_MSG_CHAR_PARTY_FORMATION, &c->partyFormationValue);
      return true;
    case 124:
      if (HasValues(call, 1))
        c->summaryValue = v[0];
      return true;
    case 125:
      // Accepted without effect, so that the caller does not take it for an unhandled message.
      return true;
    case 148:
      if (!HasValues(call, 2))
        return true;
      for (uint32_t i = 0; i < c->effectAgents.Count(); ++i) {
        if (c->effectAgents[i].agent == v[0])
          c->effectAgents[i].value = v[1];
      }
      c->effectAgents.Add({v[0], v[1]});
      Broadcast(UI_MSG_CHAR_EFFECT_AGENT, v);
      return true;
    case 243:
      if (HasValues(call, 1))
        c->playerTeamToken = v[0];
      return true;
    case 253:
      if (!HasValues(call, 2))
        return true;
      // The message order is B, then A. The broadcast passes the raw values, so listeners see that
      // order and not the field order.
      c->effectValueB = v[0];
      c->effectValueA = v[1];
      Broadcast(UI_MSG_CHAR_EFFECT_VALUES, v);
      return true;
    case 54: {
      if (!HasValues(call, 3))
        return true;
      float base, modifier;
      memcpy(&base, &v[1], sizeof base);
      memcpy(&modifier, &v[2], sizeof modifier);
      s_host->setStatModifier(v[0], base, modifier);
      return true;
    }
    case 72:
      if (HasValues(call, 2))
        s_host->setTintFlag(v[0], v[1]);
      return true;
    case 92:
      // The zero test is needed because controlledAgent gives 0 when there is none, which would
      // otherwise match an agent of 0. The marked agent is value 1 and is validated separately.
      if (HasValues(call, 3) && v[0] && v[0] == s_host->controlledAgent() &&
          CharCliRecvAgentValid(call, 1))
        s_host->setTargetMark(v[1], v[2]);
      return true;
    case 167:
      if (HasValues(call, 3))
        s_host->setProfessions(v[0], v[1], v[2]);
      return true;
    case 191:
      if (!HasValues(call, 1) || !v[0])
        return true;
      s_host->reapplyComposite(v[0]);
      if (v[0] == s_host->controlledAgent())
        Broadcast(UI_MSG_CHAR_CONTROLLED_LOOK, (const void *)(uintptr_t)v[0]);
      return true;
    case 158: {
      if (!HasValues(call, 3))
        return true;
      // The pools receive the whole call, before the same two numbers are queued for the view as
      // floats.
      s_host->pools(call);
      float a, b;
      memcpy(&a, &v[1], sizeof a);
      memcpy(&b, &v[2], sizeof b);
      s_host->queueStatSet(v[0], 0, a, b);
      return true;
    }
    case 241:
    case 242:
      if (!HasValues(call, 2))
        return true;
      s_host->pools(call);
      // Both messages carry the same flags; 242 differs only in having the view queue them as a
      // change. The character's stored status is set in either case.
      s_host->queueStatus(v[0], v[1], call->messageId == 242);
      s_host->setStatus(v[0], v[1]);
      return true;
    case 175: {
      if (!HasValues(call, 2))
        return true;
      // Class 0 clears the override and stays 0; any other class is offset by
      // CHAR_CLASS_MONSTER_BASE, so 5 becomes the base plus 5.
      const uint32_t classId = v[1] ? v[1] + CHAR_CLASS_MONSTER_BASE : 0;
      // The range test comes first, and its short circuit keeps an out-of-range class from ever
      // reaching the character.
      if (v[1] >= CHAR_MAX_MONSTER_CLASS_COUNT || !s_host->setClassOverride(v[0], classId)) {
        LogMsgA(2, "CharCliClassOverride (agent %u, class %u): no such character or class", v[0],
                v[1]);
        return true;
      }
      // An override applies the new class's scale, while clearing it rebuilds the composite
      // instead.
      if (classId)
        s_host->setScale(v[0], classId);
      else
        s_host->rebuildComposite(v[0]);
      return true;
    }
    case 130: {
      if (!HasValues(call, 2))
        return true;
      // The payload swaps the message order, putting v[1] before v[0], and adds whether v[1] is
      // set in the unlocked bits. It lives on the stack, so a listener must copy whatever it wants
      // to keep.
      const uint32_t payload[] = {v[1], v[0], c->skillUnlockedBits.BitTest(v[1]) ? 1u : 0u};
      Broadcast(UI_MSG_CHAR_AGENT_SKILL, payload);
      return true;
    }
    case 135:
      if (MannequinValid(call, 3 + 3 * CHAR_MANNEQUIN_ITEMS))
        MannequinCreateRecv(call);
      return true;
    case 136:
      if (MannequinValid(call, 1))
        s_host->mannequinRelease(v[0]);
      return true;
    case 137: {
      if (!MannequinValid(call, 6))
        return true;
      const float position[3] = {FloatOf(v[1]), FloatOf(v[2]), FloatOf(v[3])};
      const float facing[2] = {FloatOf(v[4]), FloatOf(v[5])};
      s_host->mannequinPlace(v[0], facing, position);
      return true;
    }
    case 162:
      if (HasValues(call, 8))
        s_host->queueEffectAtPoint(PointAt(v, 0), v[4], v[5], v[6], v[7]);
      return true;
    case 165:
      if (HasValues(call, 8))
        ProjectileRecv(call);
      return true;
    case 169:
      if (HasValues(call, 5) && FileIdValid(call, v[4]))
        SoundRecv(call);
      return true;
    case 170:
      if (HasValues(call, 2) && FileIdValid(call, v[1]))
        s_host->setLipSync(v[0], v[1]);
      return true;
    case 224:
      if (HasValues(call, 2))
        SkillBarResetRecv(v);
      return true;
    case 168:
      if (!HasValues(call, 3))
        return true;
      // An agent that is neither character nor gadget, including one of unknown kind 0, is passed
      // over silently.
      switch (s_host->agentKind(v[0])) {
        case YV_AGENTDEF_CHAR:
          s_host->queueArrivalWait(v[0], v[1], v[2]);
          break;
        case YV_AGENTDEF_GADGET:
          s_host->gadgetAction(v[0], v[1], v[2]);
          break;
        default:
          break;
      }
      return true;
    default:
      return false;
  }
}
