// The tables of this folder written at build time from consttables.txt.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace ConstData {

struct CapeShape {
  uint32_t files[2];
};
struct StreakSound {
  uint32_t words[2];
};
struct CostumeBodySet {
  uint32_t parts[COSTUME_COLUMNS][COSTUME_BODY_PARTS];
};
struct CostumeHatSet {
  uint32_t models[COSTUME_COLUMNS];
};
struct SealedDeckSet {
  uint32_t profession;
  uint32_t fixed[2];  // SKILLS: none
  const uint32_t *main;
  uint32_t mainCount;
  const uint32_t *oneOf[2];
  uint32_t oneOfCount[2];
  const uint32_t *secondary;
  uint32_t secondaryCount;
  uint32_t primary20;  // the split of a deck of 20
  uint32_t secondary20;
};
struct ConstKeyInfo {
  uint32_t name;
  uint32_t secondName;
};

extern const uint32_t s_emblem[GUILD_EMBLEMS + 1];  // the last is the default
extern const CapeShape s_capeShape[GUILD_CAPE_SHAPES];
extern const uint32_t s_capeTrim[GUILD_CAPE_TRIMS + 1];  // the last is the default
extern const ConstStreakClass s_streakClass[STREAK_CLASSES];
extern const StreakSound s_streakSound[STREAK_SOUNDS];
extern const CostumeBodySet s_costumeBody[COSTUME_BODY_COUNT];
extern const CostumeHatSet s_costumeHat[COSTUME_HAT_COUNT];
extern const SealedDeckSet s_sealedDeck[CHAR_PROFESSIONS - 1];
extern const uint32_t s_countryName[ADDRESS_COUNTRIES];
extern const uint32_t s_keyOrdinary[CONST_KEY_ORDINARY];
extern const ConstKeyInfo s_keyInfo[CONST_KEY_TERM - CONST_KEY_FIRST];

}  // namespace ConstData
