/*
 * Applies server messages about challenges, mission bits, map markers, quest texts, rewards and
 * minimap drawing to the character context, and broadcasts the outcome to the UI. CharCliChalRecv
 * handles the challenge, bit and marker messages and hands any other id to QuestRecv, whose false
 * means that neither took it. Challenges and quest infos are kept sorted by id, while markers are
 * indexed directly by number. A handler checks the value count first, then changes the context,
 * then broadcasts, so notices show the new state. Text fields are owned copies, released with
 * FreeText or replaced through SetText.
 */
#include "yv/char/cli/ccchal.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/log.h"
#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"

namespace {

const CharCliChalHost DEFAULT_HOST = {
    CharCliBroadcast,
};
const CharCliChalHost *s_host = &DEFAULT_HOST;

// Infinity in both coordinates means that no position is known. FindOrInsert and message 80 store
// it, and SetMarker later overwrites it.
constexpr float NO_POINT = std::numeric_limits<float>::infinity();

// The pairs and the location bits of the mission bit sets.
enum { PAIR1_A, PAIR1_B, PAIR2_A, PAIR2_B, LOCATION_BITS };

float FloatOf(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// The old text is freed before the new one is copied, so text must not point into *slot. Null is
// stored as an empty string, so the slot holds a string of its own afterwards.
void SetText(char16_t **slot, const char16_t *text) {
  if (*slot)
    MemFree(*slot);
  *slot = StrDup(text ? text : u"");
}

void FreeText(char16_t **slot) {
  if (*slot)
    MemFree(*slot);
  *slot = nullptr;
}

TArray<CharCliChallenge> &Challenges() {
  return CharCliGetContext()->challengeSortArray;
}

uint32_t IdOf(const CharCliChallenge &challenge) {
  return challenge.id;
}

// On a miss *index is the place that keeps the array sorted, which FindOrInsert uses for its
// insert. The returned pointer goes into the array, so it must not be used after an insert or
// delete.
CharCliChallenge *Find(uint32_t id, uint32_t *index) {
  TArray<CharCliChallenge> &list = Challenges();
  *index = CharCliLowerBound(list, id, IdOf);
  return *index < list.Count() && list[*index].id == id ? &list[*index] : nullptr;
}

CharCliChallenge *Find(uint32_t id) {
  uint32_t index;
  return Find(id, &index);
}

// A new challenge takes the given flags; a known one keeps its own.
CharCliChallenge *FindOrInsert(uint32_t id, uint32_t flags) {
  uint32_t index;
  if (CharCliChallenge *found = Find(id, &index))
    return found;
  // The zeroed record has null text pointers, which SetText and FreeText take as nothing to free;
  // leftover bytes there would be passed to MemFree.
  CharCliChallenge fresh = {};
  fresh.id = id;
  fresh.flags = flags;
  fresh.marker = {NO_POINT, NO_POINT, 0, 0};
  fresh.map = CHAR_CHALLENGE_NO_MAP;
  return Challenges().Insert(fresh, index);
}

CharCliChallengeNotice NoticeOf(const CharCliChallenge &c) {
  return {c.id, c.marker.x, c.marker.y, c.marker.plane, c.marker.reserved, c.map, c.flags};
}

// For messages that may change a challenge but not create one. The operation name serves only the
// log line, and callers stop on null.
CharCliChallenge *Known(const char *operation, uint32_t id) {
  CharCliChallenge *challenge = Find(id);
  if (!challenge)
    LogMsgA(2, "%s (challenge %u): ptr, no such challenge, ignored", operation, id);
  return challenge;
}

// Takes the whole message, so v[0] is the id and the point starts at v[1]. Callers must have
// checked for at least five values.
void SetMarker(CharCliChallenge *c, const uint32_t *v) {
  c->marker = {FloatOf(v[1]), FloatOf(v[2]), v[3], 0};
  c->map = v[4];
}

// The texts are freed while the record still exists, since deleting the entry would lose the only
// pointers to them. The broadcast goes out even when the id was not in the list.
void Remove(uint32_t id) {
  CharCliContext *context = CharCliGetContext();
  uint32_t index;
  if (CharCliChallenge *c = Find(id, &index)) {
    FreeText(&c->name);
    FreeText(&c->text2);
    FreeText(&c->text3);
    FreeText(&c->description);
    FreeText(&c->description2);
    Challenges().DeleteOrdered(index);
    if (context->activeChallenge == id)
      context->activeChallenge = 0;
  }
  s_host->broadcast(UI_MSG_CHAR_CHALLENGE_REMOVED, &id);
}

// Bit words as the server sends them: a count, then that many words.
// Returns the words consumed, or 0 when the count runs past the values.
uint32_t LoadBits(CBitArray *bits, const uint32_t *v, uint32_t available) {
  // The empty case is tested first because available - 1 would wrap around at 0. A list with count
  // 0 is valid and returns 1, which keeps it apart from the failure value 0.
  if (!available || v[0] > available - 1)
    return 0;
  const uint32_t count = v[0];
  TArray<uint8_t> bytes;
  bytes.SetCount(count * 4);
  for (uint32_t i = 0; i < count; ++i) {
    // Splits each word low byte first, whatever the machine's byte order: 0x04030201 becomes 1, 2,
    // 3, 4.
    for (uint32_t b = 0; b < 4; ++b)
      bytes[i * 4 + b] = (uint8_t)(v[1 + i] >> (8 * b));
  }
  bits->SetBytes(bytes.Ptr(), count * 4);
  return count + 1;
}

// A text the message does not carry becomes an empty string; the slot's former text is not kept.
void Text(const CharRecvCall *call, uint32_t index, char16_t **slot) {
  SetText(slot, index < call->textCount ? call->texts[index] : nullptr);
}

// A number inside the table may still be an unused slot. Growing the table zeroes the gap, so slot
// 5 holds id 0 until MarkerSet writes 5 there.
CharCliMarker *PresentMarker(uint32_t marker) {
  TArray<CharCliMarker> &table = CharCliGetContext()->markerTable;
  return marker < table.Count() && table[marker].id == marker ? &table[marker] : nullptr;
}

void MarkerSet(const uint32_t *v, const char16_t *name) {
  const uint32_t marker = v[0];
  // The marker number becomes the table size, so this limit also bounds how much one message can
  // make the table grow.
  if (marker >= CHAR_MAX_MARKER_COUNT) {
    LogMsgA(2, "CharCliMarkerSet (marker %u): marker out of range, ignored", marker);
    return;
  }
  TArray<CharCliMarker> &table = CharCliGetContext()->markerTable;
  if (marker >= table.Count()) {
    const uint32_t old = table.Count();
    table.SetCount(marker + 1);
    // Setting marker 5 in a table of 3 zeroes slots 3 to 5. The null name this leaves is what lets
    // FreeText below skip a slot that was never set.
    memset(&table[old], 0, (size_t)(marker + 1 - old) * sizeof(CharCliMarker));
  }
  CharCliMarker &record = table[marker];
  FreeText(&record.name);
  record.id = marker;
  record.position = {FloatOf(v[1]), FloatOf(v[2]), v[3], 0};
  record.kind = v[4];
  record.values[0] = v[5];
  record.values[1] = v[6];
  record.spare = 0;
  record.name = StrDup(name ? name : u"");
  s_host->broadcast(UI_MSG_CHAR_MAP_MARKER, (const void *)(uintptr_t)marker);
}

CharCliQuestInfo *FindQuestInfo(uint32_t id, uint32_t *index) {
  TArray<CharCliQuestInfo> &table = CharCliGetContext()->questInfoTable;
  *index = CharCliLowerBound(table, id, [](const CharCliQuestInfo &info) { return info.id; });
  return *index < table.Count() && table[*index].id == id ? &table[*index] : nullptr;
}

// The entry takes c before b, so values 1, 2, 3 are stored as {4, 1, 3, 2}. When all three are
// zero the notice goes out with count 0 and a null list. Otherwise entries points into the local
// notice, so it is good only until this function returns.
void Reward(uint32_t message, uint32_t a, uint32_t b, uint32_t c) {
  CharCliRewardNotice notice = {0, 0, nullptr, {{4, a, c, b}}};
  if (a || b || c) {
    notice.count = 1;
    notice.entries = &notice.entry;
  }
  s_host->broadcast(message, &notice);
}

// Two signed 16-bit coordinates in one word, x in the low half: 0xfffe0003 is x 3, y -2.
CharCliMinimapKnot Knot(uint32_t packed) {
  return {(int16_t)(packed & 0xffff), (int16_t)(packed >> 16)};
}

// True means the message id belongs here, even when its values were too few or its record was
// missing; false is left for unknown ids.
bool QuestRecv(const CharRecvCall *call) {
  CharCliContext *context = CharCliGetContext();
  const uint32_t *v = call->values;
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliChalRecv(message %u): %u values, ignored", call->messageId,
            call->valueCount);
    return false;
  };
  const char16_t *text = call->textCount ? call->texts[0] : u"";
  switch (call->messageId) {
    case 188: {
      if (!has(2))
        return true;
      uint32_t index;
      // The first info for an id wins; a repeat changes nothing and posts nothing. The failed
      // search has set the index used for the insert.
      if (FindQuestInfo(v[0], &index))
        return true;
      context->questInfoTable.Insert({v[0], StrDup(text), v[1]}, index);
      // Passes the table's own copy of the text, not the message's, so the pointer lasts until
      // message 190 replaces that text.
      const CharCliQuestInfoNotice notice = {v[0], context->questInfoTable[index].text, v[1]};
      s_host->broadcast(UI_MSG_CHAR_QUEST_INFO_ADDED, &notice);
      return true;
    }
    case 189:
    case 190: {
      if (!has(1))
        return true;
      uint32_t index;
      CharCliQuestInfo *info = FindQuestInfo(v[0], &index);
      if (!info)
        return true;
      // Message 189 only adds the done bit and leaves the rest of the value alone; message 190
      // only replaces the text.
      if (call->messageId == 189) {
        info->value |= CHAR_QUEST_INFO_DONE;
      } else {
        FreeText(&info->text);
        info->text = StrDup(text);
      }
      const uint32_t id = v[0];
      s_host->broadcast(
          call->messageId == 189 ? UI_MSG_CHAR_QUEST_INFO_DONE : UI_MSG_CHAR_QUEST_INFO_TEXT, &id);
      return true;
    }
    case 78:
    case 108:
      if (has(3))
        Reward(call->messageId == 78 ? UI_MSG_CHAR_QUEST_REWARD_A : UI_MSG_CHAR_QUEST_REWARD_B,
               v[0], v[1], v[2]);
      return true;
    case 151: {
      if (!has(5))
        return true;
      // The two kinds are cut to their low two bits, so each is 0 to 3, and v[1] comes before
      // v[0]. The entry is listed only when v[2] or v[4] is nonzero.
      CharCliRewardKindNotice notice = {
          0, 0, nullptr, {v[1] & 3, v[0] & 3}, {{4, v[2], v[4], v[3]}}};
      if (v[2] || v[4]) {
        notice.count = 1;
        notice.entries = &notice.entry;
      }
      s_host->broadcast(UI_MSG_CHAR_QUEST_REWARD_C, &notice);
      return true;
    }
    case 153:
      // Records pile up here without a broadcast until message 152 sends them all with its text.
      if (has(4))
        context->accumRecordList.Add({{v[0], v[1], v[2], v[3]}});
      return true;
    case 152: {
      if (!has(1))
        return true;
      const CharCliRewardTextNotice notice = {text, context->accumRecordList.Count(),
                                              context->accumRecordList.Ptr(), v[0]};
      s_host->broadcast(UI_MSG_CHAR_QUEST_REWARD_TEXT, &notice);
      // Cleared only after the broadcast, because the notice points at the list's own storage. The
      // next batch then starts empty.
      context->accumRecordList.Clear();
      return true;
    }
    case 252: {
      if (!has(3))
        return true;
      // The bit number is a 16-bit field, so the upper half of the word is dropped.
      context->missionBitsC.BitSet(v[0] & 0xffff);
      CharCliRewardNotice notice = {0, 1, nullptr, {{4, v[1], 0, v[2]}}};
      notice.entries = &notice.entry;
      s_host->broadcast(UI_MSG_CHAR_MISSION_REWARD, &notice);
      return true;
    }
    // The order of the tests matters: has(3) makes v[2] readable and keeps valueCount - 3 from
    // wrapping. The limit on v[2] then protects the fixed knots array. With 5 values, at most 2
    // knots are accepted.
    case 146: {
      // {owner, path, knot count, knots}
      if (!has(3) || call->valueCount - 3 < v[2] || v[2] > CHAR_MINIMAP_KNOTS_MAX) {
        LogMsgA(2, "CharCliMinimapPath: %u values, ignored", call->valueCount);
        return true;
      }
      CharCliMinimapKnot knots[CHAR_MINIMAP_KNOTS_MAX];
      for (uint32_t i = 0; i < v[2]; ++i)
        knots[i] = Knot(v[3 + i]);
      const CharCliMinimapPathNotice notice = {v[0], v[1], v[2], knots};
      s_host->broadcast(UI_MSG_CHAR_MINIMAP_PATH, &notice);
      return true;
    }
    case 147: {
      if (!has(2))
        return true;
      const CharCliMinimapKnot knot = Knot(v[0]);
      const CharCliMinimapPingNotice notice = {knot.x, knot.y, v[1]};
      s_host->broadcast(UI_MSG_CHAR_MINIMAP_PING, &notice);
      return true;
    }
    case 251:
      if (!LoadBits(&context->missionBitsC, v, call->valueCount))
        LogMsgA(2, "CharCliMissionBitsC: %u values, ignored", call->valueCount);
      return true;
    default:
      return false;
  }
}

}  // namespace

const CharCliChalHost *CharCliChalSetHost(const CharCliChalHost *host) {
  const CharCliChalHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliChalHost *CharCliChalDefaultHost() {
  return &DEFAULT_HOST;
}

// Returns true for a message id handled here, even if the message was dropped as too short or out
// of range.
bool CharCliChalRecv(const CharRecvCall *call) {
  CharCliContext *context = CharCliGetContext();
  const uint32_t *v = call->values;
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliChalRecv(message %u): %u values, ignored", call->messageId,
            call->valueCount);
    return false;
  };
  switch (call->messageId) {
    case 73: {
      // {id, x, y, plane, map, flags, word}
      if (!has(7))
        return true;
      // c points into the sorted array, so no challenge may be inserted or removed between here
      // and the notice.
      CharCliChallenge *c = FindOrInsert(v[0], v[5]);
      Text(call, 0, &c->name);
      Text(call, 1, &c->text2);
      SetMarker(c, v);
      Text(call, 2, &c->text3);
      c->word = v[6];
      context->activeChallenge = v[0];
      const CharCliChallengeNotice notice = {v[0], c->marker.x, c->marker.y, c->marker.plane,
                                             0, c->map, v[5]};
      s_host->broadcast(UI_MSG_CHAR_CHALLENGE_ADDED, &notice);
      return true;
    }
    case 80: {
      // {id, flags, word}
      if (!has(3))
        return true;
      // The filled flag is this client's record that message 76 has delivered a description, so an
      // add that already claims it is refused before anything is created or changed.
      if (v[1] & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogMsgA(2,
                "CharCliChallengeAdd (challenge %u, flags %u): "
                "!(flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) failed, ignored",
                v[0], v[1]);
        return true;
      }
      CharCliChallenge *c = FindOrInsert(v[0], v[1]);
      // Replaces the flags of a challenge that was already known, which FindOrInsert leaves alone.
      // This also drops the filled flag, so message 84 is ignored until message 76 comes again.
      c->flags = v[1];
      Text(call, 0, &c->name);
      Text(call, 1, &c->text2);
      c->marker = {NO_POINT, NO_POINT, 0, 0};
      c->map = CHAR_CHALLENGE_NO_MAP;
      Text(call, 2, &c->text3);
      c->word = v[2];
      const CharCliChallengeNotice notice = NoticeOf(*c);
      s_host->broadcast(UI_MSG_CHAR_CHALLENGE_ADDED, &notice);
      return true;
    }
    case 76:
    case 84: {
      if (!has(1))
        return true;
      const char *operation =
          call->messageId == 76 ? "CharCliChallengeDescription" : "CharCliChallengeDescriptionText";
      CharCliChallenge *c = Known(operation, v[0]);
      if (!c)
        return true;
      if (call->messageId == 76) {
        c->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
        Text(call, 0, &c->description);
        Text(call, 1, &c->description2);
      } else {
        // A text before the description itself has nothing to add to.
        if (!(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
          return true;
        Text(call, 0, &c->description2);
      }
      // The notice is a copy, so clearing its map below leaves the challenge's stored map as it
      // was.
      CharCliChallengeNotice notice = NoticeOf(*c);
      notice.map = 0;  // the description carries no map
      s_host->broadcast(UI_MSG_CHAR_CHALLENGE_DESC, &notice);
      return true;
    }
    case 77:
    case 81:
    case 83: {
      // {id, x, y, plane, map}
      if (!has(5))
        return true;
      const char *operation = call->messageId == 77   ? "CharCliChallengeMarkerUpdate"
                              : call->messageId == 81 ? "CharCliChallengeActiveMarker"
                                                      : "CharCliChallengeSetActive";
      CharCliChallenge *c = Known(operation, v[0]);
      if (!c)
        return true;
      // All three messages store the new marker; they differ only in the flag, the active
      // challenge and the broadcast.
      SetMarker(c, v);
      uint32_t message = 0;
      if (call->messageId == 77) {
        c->flags |= CHAR_CHALLENGE_FLAG_POSITION;
        message = UI_MSG_CHAR_CHALLENGE_MARKER;
      } else if (call->messageId == 81) {
        // For a challenge that is not the active one the marker is stored but message stays 0, so
        // nothing is sent.
        if (context->activeChallenge == v[0])
          message = UI_MSG_CHAR_CHALLENGE_ACTIVE_MARKER;
      } else {
        context->activeChallenge = v[0];
        message = UI_MSG_CHAR_CHALLENGE_SET_ACTIVE;
      }
      if (message) {
        const CharCliChallengeNotice notice = NoticeOf(*c);
        s_host->broadcast(message, &notice);
      }
      return true;
    }
    case 74:
      if (!has(1))
        return true;
      // The challenge id doubles as its bit number. An id beyond the limit only skips the bit; the
      // challenge is still removed below.
      if (v[0] < CHAR_CHALLENGE_FLAG_BITS_MAX)
        context->flagBits.BitSet(v[0]);
      else
        LogMsgA(2, "CharCliChallengeComplete (challenge %u): flag bit out of range", v[0]);
      Remove(v[0]);
      return true;
    case 82:
      if (has(1))
        Remove(v[0]);
      return true;
    case 75:
      if (!LoadBits(&context->flagBits, v, call->valueCount))
        LogMsgA(2, "CharCliFlagBitsLoad: %u values, ignored", call->valueCount);
      return true;
    case 149: {
      // Check every list before loading any, so a short message leaves all five.
      uint32_t at = 0;
      // Walks the counts without storing anything. With values 1, X, 0, 0, 2, Y, Z, 0 the lists
      // start at 0, 2, 3, 4 and 7, and the walk ends at 8, the number of values.
      for (uint32_t i = 0; i < 5; ++i) {
        if (at >= call->valueCount || v[at] > call->valueCount - at - 1) {
          LogMsgA(2, "CharCliMissionBits: list %u runs past %u values, ignored", i,
                  call->valueCount);
          return true;
        }
        at += v[at] + 1;
      }
      at = 0;
      // LoadBits cannot return 0 here, since the walk above checked the same counts, so at moves
      // on by at least one per list.
      for (uint32_t i = 0; i < 5; ++i)
        at += LoadBits(&context->missionBits[i], v + at, call->valueCount - at);
      s_host->broadcast(UI_MSG_CHAR_MISSION_BITS, nullptr);
      return true;
    }
    case 150: {
      // {bit, flags}; the bit is a 16-bit field.
      if (!has(2))
        return true;
      const uint32_t bit = v[0] & 0xffff;
      const uint32_t flags = v[1];
      // Bit 2 of the flags picks the pair and bits 0 and 1 give the new state of its two sets; the
      // other pair is untouched. Flags 5 set the bit in PAIR2_A and clear it in PAIR2_B. pair[1]
      // relies on each B following its A in the enum.
      CBitArray *pair = &context->missionBits[(flags & 4) ? PAIR2_A : PAIR1_A];
      if (flags & 1)
        pair[0].BitSet(bit);
      else
        pair[0].BitClear(bit);
      if (flags & 2)
        pair[1].BitSet(bit);
      else
        pair[1].BitClear(bit);
      s_host->broadcast(UI_MSG_CHAR_MISSION_BITS, nullptr);
      return true;
    }
    case 154: {
      if (!has(2))
        return true;
      const uint32_t bit = v[0] & 0xffff;
      context->missionBits[LOCATION_BITS].BitSet(bit);
      const CharCliLocationBitNotice notice = {bit, v[1]};
      s_host->broadcast(UI_MSG_CHAR_LOCATION_BIT, &notice);
      return true;
    }
    case 141:
      // {marker, x, y, plane, kind, value A, value B}
      if (has(7))
        MarkerSet(v, call->textCount ? call->texts[0] : nullptr);
      return true;
    case 143:
    case 144:
    case 145: {
      // Clearing a marker needs only its number; the other two messages also carry the new value.
      if (!has(call->messageId == 143 ? 1 : 2))
        return true;
      CharCliMarker *record = PresentMarker(v[0]);
      if (!record)
        return true;
      if (call->messageId == 143) {
        // The name is freed before the memset, which would otherwise wipe the only pointer to it.
        FreeText(&record->name);
        memset(record, 0, sizeof *record);
      } else if (call->messageId == 144) {
        record->kind = v[1];
      } else {
        record->values[1] = v[1];
      }
      s_host->broadcast(UI_MSG_CHAR_MAP_MARKER, (const void *)(uintptr_t)v[0]);
      return true;
    }
    default:
      return QuestRecv(call);
  }
}
