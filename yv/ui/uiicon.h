// Icons of the game UI: four bounded caches of icon textures (items, PvP
// items, PvP unlocks, skills) that evict the least recently used entry, and
// the composition of 56 x 56 skill and effect icons with their frame and
// state overlays into image lists.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frimglist.h"
#include "engine/gr/grtex.h"

enum : uint32_t {
  UI_ICON_SIZE = 56,
  UI_ICON_ITEM_CACHE = 54,
  UI_ICON_SKILL_CACHE = 64,
  // Broadcast by UiIconForgetItem; param: the item id. Listeners fetch the
  // icon again.
  UI_MSG_ITEM_ICON_CHANGED = 0x10000172,
  UI_ICON_ART_OVERLAYS = 104946,
  UI_ICON_ART_LOCKED = 122685,
};

// Flags of UiIconCreateImageList.
constexpr uint32_t UI_ICON_LIST_COMPRESSED = 0x1;

// Flags of UiIconComposeSkill.
enum : uint32_t {
  UI_ICON_SKILL_DISABLED = 0x1,  // the finished icon at a quarter of its saturation
  UI_ICON_SKILL_LOCKED = 0x4,    // the locked picture, whatever the skill
  UI_ICON_SKILL_MARK_A = 0x8,    // overlay 3
  UI_ICON_SKILL_MARK_B = 0x10,   // overlay 4
};

// The skill overlays from UiIconInit to UiIconShutdown; the game view and
// the character creation screens bracket their life with them. A second
// UiIconInit asserts "!s_overlaysSkills". Shutdown also empties the caches.
void UiIconInit();
void UiIconShutdown();

// New references the caller closes; a zero id or index asserts.
HGrTexture UiIconGetItem(uint32_t itemId);
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant);
HGrTexture UiIconGetPvpUnlock(uint32_t unlockIndex);
// Drops the item's icon and broadcasts UI_MSG_ITEM_ICON_CHANGED.
void UiIconForgetItem(uint32_t itemId);
// Drops the item's icon without telling anyone.
void UiIconDropItem(uint32_t itemId);

HFrameImageList UiIconCreateImageList(uint32_t imageCount, uint32_t flags);
// Skill 0: the empty slot's frame.
void UiIconComposeSkill(HFrameImageList list, uint32_t index, uint32_t skillId, uint32_t flags);
// Asserts "filename && filename[0]".
void UiIconComposeEffect(HFrameImageList list, uint32_t index, const char16_t *filename);

// ---- Seams ---------------------------------------------------------------------

// Where icons come from: the composite module's UI textures and archive
// art. Tests give fakes; null restores the real ones.
struct UiIconServices {
  HGrTexture (*itemIcon)(uint32_t itemId);
  HGrTexture (*pvpItemIcon)(uint32_t fileId, uint32_t itemFlags, uint32_t variant,
                            uint32_t material);
  HGrTexture (*pvpUnlockIcon)(uint32_t fileId, uint32_t itemFlags);
  HGrTexture (*loadArt)(uint32_t fileId, uint32_t textureFlags);
};
// Null restores the real ones; returns the previous ones.
UiIconServices UiIconSetServices(const UiIconServices *services);
// The real entries, which null restores (start-up installs them).
const UiIconServices *UiIconDefaultServices();
