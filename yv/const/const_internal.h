// The tables themselves, written at build time from consttables.txt. Only
// the accessor units of this folder read them.
#pragma once

#include <cstdint>

#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "base/os/exe/errdump/errassert.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace ConstData {

struct TextFileIds {
  uint32_t ids[CONST_TEXT_FILES];
};
struct MaterialColors {
  uint8_t bytes[ITEM_COLORS * 5];
};
struct ColorAdjustBytes {
  uint8_t bytes[5];
};

extern const TextFileIds s_fileId[CONST_TEXT_LANGUAGES];
extern const ConstFont s_font[CONST_FONTS];
extern const ConstMissionChapterData s_missionChapterData[CHAPTERS];
extern const ConstMissionClientData s_missionClientData[MISSIONS];
extern const ConstMissionWorldMissions s_worldMissions[MISSION_WORLDS];
extern const ConstSkill s_skill[SKILLS];
extern const uint32_t s_energyTable[SKILL_ENERGY_COSTS];
extern const ConstTxtStyle s_textStyle[TEXT_STYLES];
extern const ConstStore s_store[STORE_ENTRIES];
extern const ConstItemPvp s_itemPvp[ITEM_PVP_ITEM_COUNT];
extern const ConstItemPvpUnlock s_itemPvpUnlock[ITEM_PVP_UNLOCK_COUNT];
extern const uint32_t s_itemAttribute[ITEM_ATTRIBUTES];
extern const ConstItemBook s_itemBook[ITEM_BOOKS];
extern const MaterialColors s_itemMaterialColor[ITEM_MATERIALS];
extern const uint32_t s_itemDescription[ITEM_DESCRIPTIONS];
extern const ConstItemElement s_itemElement[ITEM_ELEMENTS];
extern const ConstItemFormula s_itemFormula[ITEM_FORMULAS];
extern const uint32_t s_starterItem[MISSION_CHAPTER_COUNT * ITEM_STARTER_TYPES * CHAR_PROFESSIONS];
extern const uint32_t s_starterSecond[MISSION_CHAPTER_COUNT * ITEM_STARTER_TYPES * CHAR_PROFESSIONS];
extern const ConstAttrib s_attrib[ATTRIBUTES];
extern const ConstTitle s_titleClientData[TITLES];
extern const ConstHero s_heroClientData[HEROES];
extern const ConstWorldData s_worldData[WORLDS];
extern const ConstGlow s_glow[GLOWS];
extern const ConstNpcBang s_npcBang[NPC_BANGS];
extern const ConstEffect s_effect[EFFECTS];
extern const ConstAura s_aura[AURAS];
extern const ConstEula s_eula[EULAS];
extern const ConstFeat s_feat[FEATS];
extern const ConstFeatData s_featData[FEAT_DATA];
extern const ColorAdjustBytes s_colorHair[2 * COLOR_HAIR_ENTRIES];
extern const ColorAdjustBytes s_colorSkin[2 * COLOR_SKIN_ENTRIES];
extern const uint32_t s_colorHairFlags[COLOR_HAIR_ENTRIES];
extern const uint32_t s_colorSkinFlags[COLOR_SKIN_ENTRIES];
extern const ConstTxtEmb s_txtEmb[TEXTEMBS];

// World-map image files per world and kind; count 0 for worlds without.
struct WorldMapFiles {
  uint32_t count;
  const uint32_t *files;
};
extern const WorldMapFiles s_worldMapChunk[WORLDS];
extern const WorldMapFiles s_worldMapParchment[WORLDS];
extern const WorldMapFiles s_worldMapSatellite[WORLDS];

}  // namespace ConstData

// Sorts row pointers by key in place: a quick sort with an explicit stack
// of at most 32 pending ranges and the middle element as pivot. The larger
// side waits on the stack while the smaller is sorted, so 32 ranges cover
// any table that fits in memory.
template <typename Row, typename Key>
void ConstSortRows(const Row **rows, uint32_t count, Key key) {
  struct Range {
    int32_t lo, hi;
  };
  Range stack[32];
  uint32_t depth = 0;
  int32_t lo = 0;
  int32_t hi = (int32_t)count - 1;
  for (;;) {
    while (lo < hi) {
      const auto pivot = key(rows[lo + (hi - lo) / 2]);
      int32_t i = lo;
      int32_t j = hi;
      while (i <= j) {
        while (key(rows[i]) < pivot) ++i;
        while (pivot < key(rows[j])) --j;
        if (i <= j) {
          const Row *swap = rows[i];
          rows[i++] = rows[j];
          rows[j--] = swap;
        }
      }
      ASSERT(depth < arrsize(stack));
      if (j - lo < hi - i) {
        stack[depth++] = {i, hi};
        hi = j;
      } else {
        stack[depth++] = {lo, j};
        lo = i;
      }
    }
    if (!depth) break;
    --depth;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
  }
}
