// What the quest log's units share: tag helpers and the checks on the
// character client's records that every unit makes the same way.
#pragma once

#include <cstdint>

#include "yv/ui/game/quest/quest.h"

bool QuestTagEqual(const QuestTag &a, const QuestTag &b);
// Whether a challenge id has an entry code; logs the ones that have none.
bool QuestChallengeListable(uint32_t id);
// Whether the character client lists at least one mission objective.
bool QuestHasMissionQuest();
// The flags of a listed challenge; 0 for anything else.
uint32_t QuestChallengeFlags(const QuestTag &tag);
// The coded text when it is non-empty and valid, else null (logged).
const char16_t *QuestValidCoded(const char16_t *coded);
// The coded name of the current mission, or null.
const char16_t *QuestMissionName();
// The group of a listed tag.
void QuestGroupOfTag(const QuestTag &tag, QuestGroupInfo *out);
