// Inside the skill helpers: the pieces the tests reach without a character
// client or a world.
#pragma once

#include <cstdint>

struct CharCliTitle;
struct CharCliTitleTier;

// The rank a title's current tier gives: 30 x the tier's value / the
// title's divisor, at most 15. A tier marked in bit 0 or a divisor of 0
// (server data) is logged and gives 0.
uint32_t GmSkillRankOfTitleTier(const CharCliTitle &title, const CharCliTitleTier &tier);

// The target choice of a bar slot's use.
struct GmSkillTargetProcs {
  uint32_t (*manualTarget)();                               // AvGetManualTarget
  uint32_t (*autoTarget)();                                 // AvGetAutoTarget
  bool (*agentValid)(uint32_t agent);                       // AvValidate
  bool (*validFor)(uint32_t targetType, uint32_t agent);    // CharCliCheckSkillTarget
};
struct GmSkillTargetChoice {
  uint32_t target;
  bool becomesManual;  // the automatic target was taken
};
GmSkillTargetChoice GmSkillChooseTarget(uint32_t agentId, uint32_t targetType,
                                        const GmSkillTargetProcs &procs);
