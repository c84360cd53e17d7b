// What every skill display of the game UI shares: a skill's localized
// description (type line, description with its rank-scaled numbers,
// requirement line), the rank an agent has in a skill's attribute or title,
// the quarter-second number format, whether a skill may be used in the
// current map, and using a bar slot with an automatic target.
//
// Skill ids come from the server: an id past the skill table is logged and
// answered as no skill (text 1, rank 0, usable). Coded strings returned are
// scratch results (engine/text). Main thread.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

struct ConstSkill;

enum : uint32_t {
  GM_SKILL_TEXT_EMPTY = 1,
  GM_SKILL_TEXT_MISSING = 3,  // a type line no text describes
};

// ---- Descriptions ------------------------------------------------------------

// The whole description for the ranks lowRank to highRank.
const char16_t *GmSkillGetDescription(uint32_t skillId, uint32_t lowRank, uint32_t highRank,
                                      bool concise);
const char16_t *GmSkillGetDescriptionOf(const ConstSkill &skill, uint32_t lowRank,
                                        uint32_t highRank, bool concise);
// Fills buffer with the value scaled to both ranks: one number when they
// agree, the low and the high one otherwise, in green when the value scales.
const char16_t *GmSkillFormatValue(TextWordArray *buffer, int32_t value0, int32_t value15,
                                   uint32_t lowRank, uint32_t highRank);
// Text id of the type line: GM_SKILL_TEXT_EMPTY for none, GM_SKILL_TEXT_MISSING
// (logged) when no text exists. plain leaves out the elite, touch and half
// range variants. A flag the type has no line for is logged and left out.
uint32_t GmSkillGetTypeTextId(uint32_t skillId, bool plain);
uint32_t GmSkillGetTypeTextIdOf(const ConstSkill &skill, bool plain);
const char16_t *GmSkillGetTypeText(uint32_t skillId);
// Ranks 0 to 12 (attribute skills) or 0 to 15 (title skills), concise as
// the player prefers.
const char16_t *GmSkillGetDescriptionRange(uint32_t skillId);
const char16_t *GmSkillGetDescriptionAtRank(uint32_t skillId, uint32_t rank);
// The coded name of the skill's attribute; text 1 for none.
const char16_t *GmSkillGetAttributeName(uint32_t skillId);
float GmSkillGetActivation(uint32_t skillId);

// ---- Ranks and numbers ---------------------------------------------------------

// The agent's rank in the skill's attribute (as the character client keeps
// it) or title (0 to 15). Heroes have no title ranks; a title skill asked
// for any agent other than the controlled character is logged and gives 0.
uint32_t GmSkillGetAgentRank(uint32_t skillId, uint32_t agentId);
// Whole units and a quarter sign: 1.25 is "1" and U+00BC, 0.5 the half sign
// alone. Values above 0 show at least a quarter; negative ones show as 0.
const char16_t *GmSkillFormatQuarters(float value);

// ---- Use ----------------------------------------------------------------------

// Whether the current map lets the skill be used (map rules and sealed
// decks). Skill 0 is usable.
bool GmSkillIsUsableHere(uint32_t skillId);
// Uses the skill of bar slot hotKey (0 to 7) of the controlled agent with
// the best target: the manual target, the agent itself, then the automatic
// target (which becomes the manual one).
void GmSkillUseHotKey(uint32_t agentId, uint32_t hotKey);
