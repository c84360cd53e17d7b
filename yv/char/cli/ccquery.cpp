// Queries over the players, statistics, challenges, quest data, mission
// bits, markers and titles the server keeps in the context.
#include "yv/char/cli/ccquery.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"

namespace {

const char16_t s_empty[] = u"";

// For optional texts: callers can read the result without a null check. The empty string is
// static, so it stays valid.
const char16_t *OrEmpty(const char16_t *text) {
  return text ? text : s_empty;
}

}  // namespace

// ---------------------------------------------------------------------------
// Players

const char16_t *CharCliPlayerGetNameRaw(uint32_t playerId) {
  return CharCliPlayerGetName(playerId);
}

// Link 0 means no linked player and gives null. One step only: the linked player's own link is not
// followed.
const CharCliPlayer *CharCliPlayerGetLinkedData(uint32_t playerId) {
  uint32_t linked = CharCliPlayerGet(playerId)->linkedPlayer;
  return linked ? CharCliPlayerGet(linked) : nullptr;
}

// Returns 0 for no match, which is why the scan starts at 1. If two records share a name the lower
// id wins. Removing a player clears its agent but keeps its name, so a hit may be someone who has
// left the map.
uint32_t CharCliPlayerFindByName(const char16_t *text) {
  if (!text)
    return 0;
  CharCliContext *c = CharCliGetContext();
  for (uint32_t id = 1; id < c->players.Count(); ++id) {
    const char16_t *name = c->players[id].name;
    // Records created only because the table grew past them have no name and must be skipped
    // before the comparison.
    if (name && !StrCmp(name, text))
      return id;
  }
  return 0;
}

bool CharCliIsPvpCharacter() {
  CharCliContext *c = CharCliGetContext();
  // Until the own player id is known there is no info block to read, so the answer is false.
  if (!c->playerId)
    return false;
  return CharCliPlayerGetInfo(c->playerId)[CHAR_PLAYER_INFO_FLAGS] & CHAR_PLAYER_FLAG_PVP;
}

// Null until message 49 has created the record.
const CharCliAcctNameData *CharCliGetAccountNameData() {
  return CharCliGetContext()->acctNameData;
}

const char16_t *CharCliGetOwnDisplayName() {
  return CharCliGetContext()->ownDisplayName;
}

uint32_t CharCliAppearanceSetSlot(uint32_t slot, uint32_t value) {
  return CharDataAppearanceEncodeSlot(slot, value);
}

uint32_t CharCliAppearanceGetSlot(uint32_t slot, uint32_t word) {
  return CharDataAppearanceDecodeSlot(slot, word);
}

// The hero's constant record holds a text id, which has to be encoded before it can be used as a
// name.
const char16_t *CharCliHeroGetNameText(uint32_t hero) {
  return TextEncodeId(ConstHeroGet(hero)->name);
}

// ---------------------------------------------------------------------------
// Misc values

uint32_t CharCliGetPartyFormationValue() {
  return CharCliGetContext()->partyFormationValue;
}

uint32_t CharCliGetSummaryValue() {
  return CharCliGetContext()->summaryValue;
}

uint32_t CharCliGetCreateValue() {
  return CharCliGetContext()->createValue;
}

uint32_t CharCliGetEffectValueA() {
  return CharCliGetContext()->effectValueA;
}

uint32_t CharCliGetEffectValueB() {
  return CharCliGetContext()->effectValueB;
}

// The first pair of the agent wins: with 5:1, 6:2, 5:3 agent 5 gives 1. A result of 0 means no
// pair or a stored 0; callers cannot tell which.
uint32_t CharCliEffectFindAgent(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->effectAgents.Count(); ++i) {
    if (c->effectAgents[i].agent == agent)
      return c->effectAgents[i].value;
  }
  return 0;
}

// Start with the cursor at 0; it holds the index of the next entry. At the end out is zeroed and
// the cursor stays put, so further calls keep returning false until the list grows.
bool CharCliAnimEnum(uint32_t *cursor, CharCliAnim *out) {
  CharCliContext *c = CharCliGetContext();
  if (*cursor >= c->animList.Count()) {
    *out = {};
    return false;
  }
  *out = c->animList[(*cursor)++];
  return true;
}

// Agent 0 can mark the end because the receiver refuses to track it. Do not change the list during
// a walk: after reading 10 from 10, 20, 30, removing 10 shifts the rest down and the next call
// returns 30, skipping 20.
uint32_t CharCliIdListEnum(uint32_t *cursor) {
  CharCliContext *c = CharCliGetContext();
  if (*cursor >= c->trackedAgents.Count())
    return 0;
  return c->trackedAgents[(*cursor)++];
}

void CharCliHeroGetPartyFlag(uint32_t out[4]) {
  // Copies four words as raw bits starting at this field, so the field must stay 16 bytes long
  // without padding.
  memcpy(out, &CharCliGetContext()->heroFlagAllPoint, 4 * sizeof(uint32_t));
}

uint32_t CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t *low, uint32_t *high) {
  return CharDataExperienceGetSkillBounds(experience, low, high);
}

uint32_t CharCliGetCostTable(uint32_t index) {
  return CharDataGetValueTable(index);
}

const char16_t *CharCliFormatRank(uint32_t flags, uint32_t value) {
  // Bit 0 of the flags marks a value counted in tenths: 37 is passed as 3 and 7. The arguments are
  // pairs of a number and its value, and the closing 0 ends the list.
  if (flags & 1)
    return TextEncodeIdArgs(CHAR_TEXT_RANK_TENTHS, 1u, value / 10, 2u, value % 10, 0u);
  return TextEncodeIdArgs(CHAR_TEXT_NUMBER, 1u, value, 0u);
}

// Here the cursor holds the last id returned, not the next index, so the search resumes one above
// it and a cursor of 0 starts at skill 1.
bool CharCliSkillEnumByChapterProfession(uint32_t chapter, uint32_t profession, uint32_t *cursor,
                                         uint32_t *outId) {
  for (uint32_t id = *cursor + 1; id <= CHAR_SKILL_ENUM_LAST; ++id) {
    const ConstSkill *skill = ConstSkillGet(id);
    if (skill->usableBy == SKILL_USABLE_BY_PLAYER && skill->campaign == chapter &&
        skill->profession == profession) {
      *cursor = id;
      *outId = id;
      return true;
    }
  }
  *cursor = CHAR_SKILL_ENUM_LAST;
  return false;
}

// ---------------------------------------------------------------------------
// Statistics

uint32_t CharCliGetStat(uint32_t stat) {
  CharCliContext *c = CharCliGetContext();
  ASSERT_MSG(stat < CHAR_STATS, "stat < arrsize(context->stat)");
  return c->stat[stat].current;
}

// Compares statistics 1 and 3: 0 if the first is larger, 1 if the second is, and 4 for a tie,
// including when both are still zero.
uint32_t CharCliGetFactionAllegiance() {
  CharCliContext *c = CharCliGetContext();
  uint32_t a = c->stat[1].current;
  uint32_t b = c->stat[3].current;
  if (a == b)
    return 4;
  // Equal values have returned above, so this decides only between larger and smaller.
  return b >= a ? 1 : 0;
}

uint32_t CharCliGetFactionMaxA() {
  return CharCliGetContext()->factionMax[0];
}
uint32_t CharCliGetFactionMaxB() {
  return CharCliGetContext()->factionMax[1];
}
uint32_t CharCliGetFactionMaxC() {
  return CharCliGetContext()->factionMax[2];
}
uint32_t CharCliGetFactionMaxD() {
  return CharCliGetContext()->factionMax[3];
}

// vis is a bit index into the visibility mask: with mask 5, indices 0 and 2 are visible and 1 is
// not. It is checked first, as a shift beyond the word's width is undefined.
bool CharCliIsStatVisible(uint32_t vis) {
  ASSERT_MSG(vis < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
  return (CharCliGetContext()->statVisibility >> vis) & 1;
}

// Makes the collected pending values current and announces those that differ. It must be entered
// with pendingStat at exactly 1: the count drops to 0 before anything is copied, and any other
// start trips the assertion.
void CharCliStatFlush() {
  CharCliContext *c = CharCliGetContext();
  --c->pendingStat;
  ASSERT_MSG(!c->pendingStat, "!context->pendingStat");
  const CharCliWorldHost *host = CharCliWorldGetHost();
  for (uint32_t i = 0; i < CHAR_STATS; ++i) {
    CharCliStat &s = c->stat[i];
    if (s.pending == s.current)
      continue;
    // Stored before the broadcast, so a listener that asks for this statistic gets the new value.
    // Statistics with a higher index may still show their old values at that moment.
    s.current = s.pending;
    host->broadcast(UI_MSG_CHAR_STAT_CHANGED, &i, 1);
    if (i == CHAR_STAT_RANK) {
      // Rank 10 gives 5, ranks 11 to 15 give 10, and 16 or more gives 15.
      uint32_t tier = s.current < 11 ? 5 : s.current <= 15 ? 10 : 15;
      host->chatShow(TextEncodeIdArgs(CHAR_TEXT_RANK_GAINED, 1u, s.current, 2u, tier, 0u),
                     CHAR_CHAT_CHANNEL_NOTICE);
    }
  }
}

uint32_t CharCliGetStatVisibility() {
  return CharCliGetContext()->statVisibility;
}

// ---------------------------------------------------------------------------
// Challenges and quest data

namespace {

// A plain scan that does not rely on the array being sorted. Null means the id is not listed, and
// callers decide whether that is an error.
const CharCliChallenge *FindChallenge(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->challengeSortArray.Count(); ++i) {
    if (c->challengeSortArray[i].id == id)
      return &c->challengeSortArray[i];
  }
  return nullptr;
}

const CharCliQuestInfo *FindQuestInfo(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->questInfoTable.Count(); ++i) {
    if (c->questInfoTable[i].id == id)
      return &c->questInfoTable[i];
  }
  return nullptr;
}

}  // namespace

// Start with the cursor at 0. CHAR_CHALLENGE_NONE ends the walk, so it must not be treated as an
// id.
uint32_t CharCliChallengeEnum(uint32_t *cursor) {
  CharCliContext *c = CharCliGetContext();
  if (*cursor >= c->challengeSortArray.Count())
    return CHAR_CHALLENGE_NONE;
  return c->challengeSortArray[(*cursor)++].id;
}

// The id must be listed, as one from CharCliChallengeEnum is. Only text2 gets the empty string in
// place of null; the name is passed on as it is.
void CharCliChallengeGetText(uint32_t id, CharCliChallengeText *out) {
  const CharCliChallenge *ptr = FindChallenge(id);
  ASSERT_MSG(ptr, "ptr");
  out->name = ptr->name;
  out->text2 = OrEmpty(ptr->text2);
  out->flags = ptr->flags;
}

bool CharCliChallengeGetDescription(uint32_t id, CharCliChallengeDesc *out) {
  const CharCliChallenge *ptr = FindChallenge(id);
  ASSERT_MSG(ptr, "ptr");
  // Without this flag the description has not been filled in: the result is false and out is
  // untouched. An unknown id is an error instead and trips the assertion above.
  if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
    return false;
  out->description = OrEmpty(ptr->description);
  out->description2 = OrEmpty(ptr->description2);
  out->text3 = OrEmpty(ptr->text3);
  out->word = ptr->word;
  return true;
}

bool CharCliChallengeGetActive(uint32_t *outId, CharCliPosition *outPosition, uint32_t *outMap) {
  const CharCliChallenge *ptr = FindChallenge(CharCliGetContext()->activeChallenge);
  // Covers both no active challenge and an active id that is not in the list. The outputs are
  // still set, and the infinite position cannot be mistaken for a point on the map.
  if (!ptr) {
    *outId = 0;
    *outPosition = {INFINITY, INFINITY, 0, 0};
    *outMap = CHAR_CHALLENGE_NO_MAP;
    return false;
  }
  *outId = ptr->id;
  *outPosition = ptr->marker;
  *outMap = ptr->map;
  return true;
}

// Walks like CharCliChallengeEnum and shares its end mark, although the ids come from the quest
// table.
uint32_t CharCliQuestInfoEnum(uint32_t *cursor) {
  CharCliContext *c = CharCliGetContext();
  if (*cursor >= c->questInfoTable.Count())
    return CHAR_CHALLENGE_NONE;
  return c->questInfoTable[(*cursor)++].id;
}

void CharCliQuestInfoGet(uint32_t id, const char16_t **outText, uint32_t *outValue) {
  const CharCliQuestInfo *ptr = FindQuestInfo(id);
  ASSERT_MSG(ptr, "ptr");
  *outText = OrEmpty(ptr->text);
  *outValue = ptr->value;
}

// ---------------------------------------------------------------------------
// Mission and flag bits

namespace {

// Packs two bits into 0 to 3, with a counting 2 and b counting 1: set in a only gives 2, set in
// both gives 3.
uint32_t PairState(const CBitArray &a, const CBitArray &b, uint32_t bit) {
  return (a.BitTest(bit) ? 2 : 0) + (b.BitTest(bit) ? 1 : 0);
}

}  // namespace

const uint32_t *CharCliMapGetDims() {
  return CharCliGetContext()->mapDims;
}

const CBitArray *CharCliMapGetBits() {
  return &CharCliGetContext()->mapBits;
}

// The mission arrays are used in pairs: 0 and 1 here, 2 and 3 for the alternate state. Array 4
// stands alone as the location bits, so the order in the context matters.
uint32_t CharCliGetMissionState(uint32_t bit) {
  CharCliContext *c = CharCliGetContext();
  return PairState(c->missionBits[0], c->missionBits[1], bit);
}

uint32_t CharCliGetMissionStateAlt(uint32_t bit) {
  CharCliContext *c = CharCliGetContext();
  return PairState(c->missionBits[2], c->missionBits[3], bit);
}

// This and the accessors below return the context's own array, not a copy, so later changes to it
// show through the pointer.
const CBitArray *CharCliGetMissionBitsA() {
  return &CharCliGetContext()->missionBits[0];
}
const CBitArray *CharCliGetMissionBitsB() {
  return &CharCliGetContext()->missionBits[1];
}
const CBitArray *CharCliGetMissionBitsAltA() {
  return &CharCliGetContext()->missionBits[2];
}
const CBitArray *CharCliGetMissionBitsAltB() {
  return &CharCliGetContext()->missionBits[3];
}
const CBitArray *CharCliGetLocationBits() {
  return &CharCliGetContext()->missionBits[4];
}
const CBitArray *CharCliGetMissionBitsC() {
  return &CharCliGetContext()->missionBitsC;
}
const CBitArray *CharCliGetFlagBits() {
  return &CharCliGetContext()->flagBits;
}

// ---------------------------------------------------------------------------
// Markers and titles

namespace {

void CopyMarker(const CharCliMarker &m, CharCliMarkerInfo *out) {
  out->id = m.id;
  // x and y are moved as raw bits, since plain assignment to an integer word would turn 1.5 into
  // 1. Readers must copy the bits back the same way.
  memcpy(&out->words[0], &m.position.x, 4);
  memcpy(&out->words[1], &m.position.y, 4);
  out->words[2] = m.position.plane;
  out->words[3] = m.position.reserved;
  out->words[4] = m.kind;
  out->words[5] = m.values[0];
  out->words[6] = m.values[1];
  out->name = m.name;
}

}  // namespace

// Marker id 0 means an empty slot, which is stepped over. At the end out is left untouched, unlike
// in CharCliMarkerGet, which clears it first.
bool CharCliMarkerEnum(uint32_t *cursor, CharCliMarkerInfo *out) {
  CharCliContext *c = CharCliGetContext();
  while (*cursor < c->markerTable.Count()) {
    const CharCliMarker &m = c->markerTable[(*cursor)++];
    if (m.id) {
      CopyMarker(m, out);
      return true;
    }
  }
  return false;
}

bool CharCliMarkerGet(uint32_t id, CharCliMarkerInfo *out) {
  CharCliContext *c = CharCliGetContext();
  *out = {};
  if (id >= c->markerTable.Count() || !c->markerTable[id].id)
    return false;
  const CharCliMarker &marker = c->markerTable[id];
  // The table is indexed by marker id, so a used slot has to hold its own index.
  ASSERT_MSG(marker.id == id, "marker.markerId == markerId");
  CopyMarker(marker, out);
  return true;
}

// The index in the table is the title's id, and titles with zero points are skipped. Since 0 is a
// possible id here, the end is marked by CHAR_CHALLENGE_NONE.
uint32_t CharCliTitleEnum(uint32_t *cursor) {
  CharCliContext *c = CharCliGetContext();
  while (*cursor < c->titleTable.Count()) {
    uint32_t id = (*cursor)++;
    if (c->titleTable[id].words[1])
      return id;
  }
  return CHAR_CHALLENGE_NONE;
}

// The id must be inside the table; CharCliTitleGetPoints is the call that accepts one beyond it
// and answers 0.
const CharCliTitle *CharCliTitleGet(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  ASSERT_MSG(id < c->titleTable.Count(), "index < m_count");
  return &c->titleTable[id];
}

const char16_t *CharCliTitleGetName(uint32_t id) {
  return CharCliTitleGet(id)->name;
}

const char16_t *CharCliTitleGetDescription(uint32_t id) {
  return CharCliTitleGet(id)->description;
}

uint32_t CharCliTitleGetPoints(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  return id < c->titleTable.Count() ? c->titleTable[id].words[1] : 0;
}

// For ids known to be in the table. CharCliTitleTierFormat does its own check because its id may
// name a tier that never arrived.
const CharCliTitleTier *CharCliTitleTierGet(uint32_t id) {
  CharCliContext *c = CharCliGetContext();
  ASSERT_MSG(id < c->titleTierTable.Count(), "index < m_count");
  return &c->titleTierTable[id];
}

const char16_t *CharCliTitleTierFormat(uint32_t id, uint32_t variant, bool withRank) {
  // A player's title comes from the server and may name a tier it never
  // sent, or one below a later tier, left without a name, or a name that is
  // no coded string: no title.
  CharCliContext *c = CharCliGetContext();
  // The receipt of the tier has logged a broken name.
  if (id >= c->titleTierTable.Count() || !c->titleTierTable[id].name ||
      !TextValidateCoded(c->titleTierTable[id].name))
    return nullptr;
  const CharCliTitleTier *tier = &c->titleTierTable[id];
  // This path returns the tier's own text, while the ranked form below returns per-thread scratch.
  if (!withRank)
    return tier->name;
  // The rank's scratch text must be copied before the next encoding.
  static thread_local TextWordArray s_rank;
  // The returned text lives here, so the next ranked call on the same thread overwrites it;
  // callers must use or copy it first.
  static thread_local TextWordArray s_result;
  // The rank is appended, so without clearing, the rank of the previous call would stay in front
  // of it.
  s_rank.Clear();
  // Bit 0 of the tier's word selects tenths: with it set, rank 125 is shown as 12 and 5.
  TextAppendCoded(&s_rank, CharCliFormatRank(tier->word, tier->rank));
  TextEncodeIdInto(&s_result, variant ? CHAR_TEXT_TITLE_TIER_WITH_RANK : CHAR_TEXT_TITLE_TIER_PLAIN);
  // Argument 10 is the tier's name and 11 its rank, both already coded text; the 0 ends the list.
  return TextAppendIdArgs(&s_result, CHAR_TEXT_TITLE_TIER_RANK, 10u, tier->name, 11u,
                          s_rank.Ptr(), 0u);
}
