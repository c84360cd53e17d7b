// Queries of the character client: what the UI reads of the state the
// server keeps in the context. Cursors are owned by the caller, start at 0
// and advance with each entry returned. UI and game thread only.
#pragma once

#include <cstdint>

#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

enum : uint32_t {
  CHAR_CHALLENGE_NONE = 0xFFFFFFFF,  // end of an enumeration, no active one
  CHAR_NO_PROFESSION = 11,
  CHAR_TEXT_UNKNOWN_AGENT = 3,
  CHAR_TEXT_NUMBER = 4,
  CHAR_TEXT_TITLE_TIER_WITH_RANK = 10,
  CHAR_TEXT_TITLE_TIER_PLAIN = 11,
  CHAR_TEXT_RANK_TENTHS = 33145,
  CHAR_TEXT_TITLE_TIER_RANK = 33146,
  CHAR_SKILL_ENUM_LAST = 3432,
  CHAR_MISSION_BIT_ARRAYS = 5,
  CHAR_STAT_RANK = 9,
  CHAR_TEXT_RANK_GAINED = 84410,
  CHAR_CHAT_CHANNEL_NOTICE = 10,
};

// ---------------------------------------------------------------------------
// Agents. The agent must be a character agent unless said otherwise.

// The class words of the agent's class (its override when set) or of its
// base class: a monster class's words or a player's info block.
const uint32_t *CharCliAgentGetClassData(uint32_t agent);
const uint32_t *CharCliAgentGetBaseClassData(uint32_t agent);
uint32_t CharCliAgentGetFlags(uint32_t agent);
uint32_t CharCliAgentGetModelValue(uint32_t agent);
// Any agent; 0 without display data.
uint32_t CharCliAgentGetComposite(uint32_t agent);
uint32_t CharCliAgentGetEquipModel(uint32_t agent, uint32_t id);
uint32_t CharCliAgentGetEquipDye(uint32_t agent, uint32_t id);
// Any agent; the bundle it carries or 0.
uint32_t CharCliAgentGetBundle(uint32_t agent);
// Equipment by view slot 0 to 8.
uint32_t CharCliAgentGetProp(uint32_t agent, uint32_t prop);
bool CharCliAgentHasDisplay(uint32_t agent);
const CharCliMonsterClass *CharCliMinionGetClassData(uint32_t agent);
// The monster class's composites the character does not hide.
bool CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t *cursor, uint32_t *outId);
// Any agent: a literal name or a coded text.
const char16_t *CharCliAgentGetName(uint32_t agent);
// The coded name of a hero of the hero table.
const char16_t *CharCliHeroGetNameText(uint32_t hero);
// Relation to the local player: 1 own team, 2 animals, 3 foes, 4 to 6
// friendly kinds of monsters.
uint32_t CharCliAgentGetKind(uint32_t agent);
uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent);
// Whether targetAgent suits a skill of the target type (0 to 19, not 17).
bool CharCliCheckSkillTarget(uint32_t targetType, uint32_t targetAgent);

// The controlled character's facing vector; zeros without one.
void CharCliGetControlledPosition(float out[2]);
// An event hit it less than 2.5 s ago by the agent clock.
bool CharCliControlledHadRecentEvent();
// Its immobile bit; 0 without one.
uint32_t CharCliControlledGetFlag();

// ---------------------------------------------------------------------------
// Players

const char16_t *CharCliPlayerGetNameRaw(uint32_t playerId);
// The record of the player this one is linked to; null when none.
const CharCliPlayer *CharCliPlayerGetLinkedData(uint32_t playerId);
// First player id from 1 up whose name equals text exactly; 0 when none.
uint32_t CharCliPlayerFindByName(const char16_t *text);
bool CharCliIsPvpCharacter();
const CharCliAcctNameData *CharCliGetAccountNameData();
const char16_t *CharCliGetOwnDisplayName();
uint32_t CharCliAppearanceSetSlot(uint32_t slot, uint32_t value);
uint32_t CharCliAppearanceGetSlot(uint32_t slot, uint32_t word);

// ---------------------------------------------------------------------------
// Misc values

uint32_t CharCliGetPartyFormationValue();
uint32_t CharCliGetSummaryValue();
uint32_t CharCliGetCreateValue();
uint32_t CharCliGetEffectValueA();
uint32_t CharCliGetEffectValueB();
uint32_t CharCliEffectFindAgent(uint32_t agent);
// False and a zeroed result at the end.
bool CharCliAnimEnum(uint32_t *cursor, CharCliAnim *out);
uint32_t CharCliIdListEnum(uint32_t *cursor);
void CharCliHeroGetPartyFlag(uint32_t out[4]);
uint32_t CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t *low, uint32_t *high);
uint32_t CharCliGetCostTable(uint32_t index);
// A coded text: tenths when flag bit 0 is set, else the plain number.
const char16_t *CharCliFormatRank(uint32_t flags, uint32_t value);
// Next playable skill after *cursor of the chapter and profession; false
// past the last skill.
bool CharCliSkillEnumByChapterProfession(uint32_t chapter, uint32_t profession, uint32_t *cursor,
                                         uint32_t *outId);

// ---------------------------------------------------------------------------
// Statistics

uint32_t CharCliGetStat(uint32_t stat);
uint32_t CharCliGetFactionAllegiance();
uint32_t CharCliGetFactionMaxA();
uint32_t CharCliGetFactionMaxB();
uint32_t CharCliGetFactionMaxC();
uint32_t CharCliGetFactionMaxD();
bool CharCliIsStatVisible(uint32_t vis);
// Runs once the agent view has played the queued action sequences after
// a statistic changed: every pending value that differs becomes current
// and the UI hears of it.
void CharCliStatFlush();
uint32_t CharCliGetStatVisibility();

// ---------------------------------------------------------------------------
// Challenges and quest data

uint32_t CharCliChallengeEnum(uint32_t *cursor);
struct CharCliChallengeText {
  const char16_t *name;
  const char16_t *text2;
  uint32_t flags;
};
void CharCliChallengeGetText(uint32_t id, CharCliChallengeText *out);
struct CharCliChallengeDesc {
  const char16_t *description;
  const char16_t *description2;
  const char16_t *text3;
  uint32_t word;
};
bool CharCliChallengeGetDescription(uint32_t id, CharCliChallengeDesc *out);
bool CharCliChallengeGetActive(uint32_t *outId, CharCliPosition *outPosition, uint32_t *outMap);
uint32_t CharCliQuestInfoEnum(uint32_t *cursor);
void CharCliQuestInfoGet(uint32_t id, const char16_t **outText, uint32_t *outValue);

// ---------------------------------------------------------------------------
// Exploration, mission and flag bits

const uint32_t *CharCliMapGetDims();
const CBitArray *CharCliMapGetBits();
// (bit in A ? 2 : 0) + (bit in B ? 1 : 0) of mission pair 1 or 2.
uint32_t CharCliGetMissionState(uint32_t bit);
uint32_t CharCliGetMissionStateAlt(uint32_t bit);
const CBitArray *CharCliGetMissionBitsA();
const CBitArray *CharCliGetMissionBitsB();
const CBitArray *CharCliGetMissionBitsAltA();
const CBitArray *CharCliGetMissionBitsAltB();
const CBitArray *CharCliGetLocationBits();
const CBitArray *CharCliGetMissionBitsC();
const CBitArray *CharCliGetFlagBits();

// The server's coded exploration map (messages 139, then 138 until the
// announced bytes are in) and its reveals (message 140). Bad sizes and
// positions are dropped with a log line.
void CharCliMapInitBegin(uint32_t gridX, uint32_t gridY, uint32_t bytes);
void CharCliMapInitData(uint32_t bytes, const uint8_t *data);
void CharCliMapExplore(uint32_t x, uint32_t y);
// Decodes accumMapInitData into mapBits for accumMapInitDims.
void CharCliMapApply();
// Their receivers; false for the other messages.
bool CharCliMapRecv(const CharRecvCall *call);

// ---------------------------------------------------------------------------
// Markers and titles

struct CharCliMarkerInfo {
  uint32_t id;
  uint32_t words[7];
  const char16_t *name;
};
bool CharCliMarkerEnum(uint32_t *cursor, CharCliMarkerInfo *out);
bool CharCliMarkerGet(uint32_t id, CharCliMarkerInfo *out);
uint32_t CharCliTitleEnum(uint32_t *cursor);
const CharCliTitle *CharCliTitleGet(uint32_t id);
const char16_t *CharCliTitleGetName(uint32_t id);
const char16_t *CharCliTitleGetDescription(uint32_t id);
uint32_t CharCliTitleGetPoints(uint32_t id);
const CharCliTitleTier *CharCliTitleTierGet(uint32_t id);
// The coded tier name (with its rank when asked); null for a tier the
// server has not named.
const char16_t *CharCliTitleTierFormat(uint32_t id, uint32_t variant, bool withRank);
