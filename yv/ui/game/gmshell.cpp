/*
 * Gives the game's UI one set of entry points for skill icons, the camera, skill texts, preference
 * values and map kinds. The icon and camera calls pass straight to their own modules. The others
 * add decisions of their own: which rank a skill's text runs up to, which value table belongs to a
 * preference, and whether a map counts as locked for this character. The last is worked out from
 * the character's mission and flag bits at each call, so the answer can change as the character
 * progresses.
 */
#include "yv/ui/game/gmshell.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/pref/prconst.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmskhelpers.h"

// Works on true arrays only; a pointer would give a wrong count.
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

enum : uint32_t {
  PREF_AUTO_TOURN_PARTY_SORT = 0,
  PREF_SKILL_LIST_FILTER_RARITY = 16,
  PREF_SKILL_LIST_SORT_METHOD = 17,
  PREF_SKILL_LIST_VIEW_MODE = 18,
  RANK_ATTRIBUTE_MAX = 12,
  RANK_TITLE_MAX = 15,
  MAP_CAMPAIGN_GATE = 38,
  MAP_WORD_WORLD = 1,
  MAP_WORD_KIND = 3,
  MAP_WORD_FLAGS = 4,
  MAP_WORD_PREREQUISITE = 14,
  MAP_FLAG_GATED = 0x100,
  MAP_PREREQUISITE_NONE = 1440,
  KIND_CAMPAIGN_DONE = 5,
  KIND_LOCKED = 10,
};

// The first pair of each table gives the account default.
const PrefValueMapping MAP_AUTO_TOURN_PARTY_SORT[] = {{1, 0}, {0, 1}};
const PrefValueMapping MAP_SKILL_LIST_FILTER_RARITY[] = {{2, 2}, {0, 0}, {1, 1}};
// The two sides differ from 3 on: 3 pairs with 7, and 4 to 7 pair with 3 to 6, so one side cannot
// stand in for the other.
const PrefValueMapping MAP_SKILL_LIST_SORT_METHOD[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7},
                                                       {4, 3}, {5, 4}, {6, 5}, {7, 6}};
const PrefValueMapping MAP_SKILL_LIST_VIEW_MODE[] = {{2, 2}, {0, 0}, {1, 1}};

// The three campaign bits of word 3 each hold in either mission set.
bool CampaignDone() {
  const CBitArray *a = CharCliGetMissionBitsA();
  const CBitArray *b = CharCliGetMissionBitsAltA();
  for (uint32_t bit : {0x100000u, 0x200000u, 0x400000u}) {
    // An array of fewer than four words counts as having the bit unset instead of being read past
    // its end. The sets may complete each other, one holding the first bit and the other the
    // remaining two.
    bool inA = a->Count() > 3 && ((*a)[3] & bit);
    bool inB = b->Count() > 3 && ((*b)[3] & bit);
    if (!inA && !inB)
      return false;
  }
  return true;
}

}  // namespace

// ---- Skill icon cache ------------------------------------------------------------

void GmCtlSkillImageCacheAddRef() {
  SkillImageCacheAddRef();
}

void GmCtlSkillImageCacheRelease() {
  SkillImageCacheRelease();
}

void GmCtlSkillImageCacheTrim() {
  SkillImageCacheTrim();
}

void GmCtlSkillImageCachePreload(uint32_t count, const uint32_t *iconFileIdFirst) {
  if (!count)
    return;
  // An empty list has already returned, so a null pointer is accepted with a count of 0. The check
  // below still keeps a null from the preload if the assertion returns.
  ASSERT_MSG(iconFileIdFirst, "iconFileIdFirst");
  if (!iconFileIdFirst)
    return;
  SkillImagePreloadIcons(count, iconFileIdFirst);
}

// ---- Camera -----------------------------------------------------------------------

void GmApiSetCameraFov(float degrees) {
  GmCamSetFov(degrees);
}

void GmApiSetCameraRotationSpeed(float factor) {
  GmCamSetRotationSpeed(factor);
}

void GmApiGetGroundView(const float point[2], float yaw, float eye[3], float lookAt[3]) {
  GmCamGetGroundView(point, yaw, eye, lookAt);
}

// ---- Texts, preferences, maps --------------------------------------------------------

const char16_t *GmApiGetSkillConciseText(uint32_t skillId, bool concise) {
  // Ids past the table are the description's to log and answer.
  uint32_t high = RANK_TITLE_MAX;
  // The range test comes first so that the skill table is not asked for an id past its end. Skills
  // tied to a title describe ranks 0 to 15, the others 0 to 12.
  if (skillId >= SKILLS || ConstSkillGet(skillId)->title == SKILL_TITLE_NONE)
    high = RANK_ATTRIBUTE_MAX;
  return GmSkillGetDescription(skillId, 0, high, concise);
}

// Both outputs are cleared first, so an unknown preference gives a null table and a count of 0.
// The tables are static and not the caller's to free.
void GmPrefGetValueMapping(uint32_t pref, const PrefValueMapping **table, uint32_t *count) {
  *table = nullptr;
  *count = 0;
  switch (pref) {
    case PREF_AUTO_TOURN_PARTY_SORT:
      *table = MAP_AUTO_TOURN_PARTY_SORT;
      *count = arrsize(MAP_AUTO_TOURN_PARTY_SORT);
      break;
    case PREF_SKILL_LIST_FILTER_RARITY:
      *table = MAP_SKILL_LIST_FILTER_RARITY;
      *count = arrsize(MAP_SKILL_LIST_FILTER_RARITY);
      break;
    case PREF_SKILL_LIST_SORT_METHOD:
      *table = MAP_SKILL_LIST_SORT_METHOD;
      *count = arrsize(MAP_SKILL_LIST_SORT_METHOD);
      break;
    case PREF_SKILL_LIST_VIEW_MODE:
      *table = MAP_SKILL_LIST_VIEW_MODE;
      *count = arrsize(MAP_SKILL_LIST_VIEW_MODE);
      break;
    default:
      break;
  }
}

// The 0 returned for an id past the table is also a real kind, so a caller that must tell them
// apart checks the id itself, as GmLabelShowMapName does.
uint32_t GmMapGetDisplayKind(uint32_t mapId) {
  // Map ids come from the server.
  if (mapId >= MISSIONS) {
    LogMsgA(2, "UI: display kind asked for map %u, past the map table", mapId);
    return 0;
  }
  return GmMapGetDisplayKindOf(mapId, *ConstMissionGetClientData(mapId));
}

uint32_t GmMapGetDisplayKindOf(uint32_t mapId, const ConstMissionClientData &map) {
  // This map's kind comes from the campaign bits alone; its own kind word is not read.
  if (mapId == MAP_CAMPAIGN_GATE)
    return CampaignDone() ? KIND_CAMPAIGN_DONE : KIND_LOCKED;
  const uint32_t *words = map.words;
  const uint32_t world = words[MAP_WORD_WORLD];
  const uint32_t prerequisite = words[MAP_WORD_PREREQUISITE];
  // A map is locked only if all of these hold: world 4 or 5, the gated flag, mission state 0, and
  // a real prerequisite whose flag bit is unset. The comparison with 1440 must come before BitTest
  // so that the "none" value is not used as a bit index.
  if ((world == 4 || world == 5) && (words[MAP_WORD_FLAGS] & MAP_FLAG_GATED) &&
      CharCliGetMissionState(mapId) == 0 && prerequisite != MAP_PREREQUISITE_NONE &&
      !CharCliGetFlagBits()->BitTest(prerequisite))
    return KIND_LOCKED;
  return words[MAP_WORD_KIND];
}
