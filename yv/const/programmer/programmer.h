// The fixed data the client's own code keeps beside the game tables:
// guild emblems and capes, observer and tournament names, streak classes
// and costume sets. Immutable; any thread may read.
#pragma once

#include <cstdint>

enum : uint32_t {
  GUILD_EMBLEMS = 174,
  GUILD_CAPE_SHAPES = 9,
  GUILD_CAPE_TRIMS = 32,
  GUILD_SERVICES = 15,
  OBSERVE_CATEGORIES = 10,
  TOURNAMENT_TICKETS = 32,
  STREAK_CLASSES = 12,
  STREAK_SOUNDS = 12,
  COSTUME_BODY_COUNT = 23,
  COSTUME_HAT_COUNT = 59,
  COSTUME_COLUMNS = 10,   // column p is profession p + 1
  COSTUME_BODY_PARTS = 4,
  COSTUME_AURA_NONE = 44,
};

// ---------------------------------------------------------------------------
// Guilds (constguild). Indexes past the end give a default entry.

uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetEmblemFile(uint32_t index);
// The emblems a player may choose.
uint32_t ConstGuildGetValidEmblemCount();
uint32_t ConstGuildGetCapeShapeCount();
// Two file ids.
const uint32_t *ConstGuildGetCapeShape(uint32_t index);
uint32_t ConstGuildGetCapeTrimCount();
uint32_t ConstGuildGetCapeTrim(uint32_t index);
// The price of a guild service; *second gets 0.
uint32_t ConstGuildGetService(uint32_t service, uint32_t *second);

// ---------------------------------------------------------------------------
// Observer mode and tournaments (constobserve, consttournament)

uint32_t ConstObserveGetCategoryName(uint32_t index);
// Text id of an observed game's type; 100298 for an unknown type.
uint32_t ConstObserveGetTypeName(uint32_t type);
uint32_t ConstTournamentGetTicketName(uint32_t index);
// The display text of a tournament of a kind, with its two numbers.
const char16_t *ConstTournamentFormatName(uint32_t kind, uint32_t first, uint32_t second);

// ---------------------------------------------------------------------------
// Streaks (conststreak)

struct ConstStreakClass {
  uint32_t flags;
  float width;
  uint32_t fileId;
  uint32_t color;
};
const ConstStreakClass *ConstStreakGetClass(uint32_t index);
void ConstStreakGetSound(uint32_t index, uint32_t *first, uint32_t *second);

// ---------------------------------------------------------------------------
// Costumes (constcostume). Sets count from 1.

// The set's aura (an index of the aura table; COSTUME_AURA_NONE: none).
uint32_t ConstCostumeGetBodyKey(uint32_t set);
uint32_t ConstCostumeGetBodyPart(uint32_t set, uint32_t slot, uint32_t column);
// The first body set whose slot-3 part in the column is compositeId; 0: none.
uint32_t ConstCostumeFindBodySet(uint32_t compositeId, uint32_t column);
uint32_t ConstCostumeGetHatKey(uint32_t set);
uint32_t ConstCostumeGetHatModel(uint32_t set, uint32_t column);
uint32_t ConstCostumeFindHatSet(uint32_t compositeId, uint32_t column);
