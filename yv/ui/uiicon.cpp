// Icon caches and icon composition.
#include "yv/ui/uiicon.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicon_internal.h"

namespace {

// Turns the file id into its archive path in a local buffer, then loads the texture by that path,
// so art is found by id alone.
HGrTexture LoadArt(uint32_t fileId, uint32_t textureFlags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, textureFlags);
}

// The two lambdas pick the call form of CompositeLoadUiTextureFlags: four arguments for PvP items,
// two for PvP unlocks.
const UiIconServices REAL_SERVICES = {
    CompositeLoadUiTextureItem,
    [](uint32_t fileId, uint32_t itemFlags, uint32_t variant, uint32_t material) {
      return CompositeLoadUiTextureFlags(fileId, itemFlags, variant, material);
    },
    [](uint32_t fileId, uint32_t itemFlags) { return CompositeLoadUiTextureFlags(fileId, itemFlags); },
    LoadArt,
};
UiIconServices s_services = REAL_SERVICES;

constexpr uint32_t ICON_TEXTURE_FLAGS = 0x50;

}  // namespace

// ---- The caches ------------------------------------------------------------------

UiIconCache::UiIconCache(uint32_t maxCount) : m_maxCount(maxCount) {
  // The check in Find runs before the new node is linked, so even a limit of zero would leave one
  // entry held.
  ASSERT_MSG(maxCount, "maxCount");
}

// At exit the graphics core is gone: the nodes are freed, their textures
// were closed by UiIconShutdown.
UiIconCache::~UiIconCache() {
  for (Node *n = m_head; n;) {
    Node *next = n->next;
    delete n;
    n = next;
  }
}

HGrTexture UiIconCache::CreateIcon(uint32_t id) {
  return s_services.loadArt(id, ICON_TEXTURE_FLAGS);
}

// The base class has no paired icons; a cache read through GetIconPair overrides this.
HGrTexture UiIconCache::CreateIconPair(uint32_t, uint32_t) {
  return nullptr;
}

HGrTexture UiIconCache::GetIcon(uint32_t key) {
  ASSERT_MSG(key, "id");
  return Find(key, key, 0, false);
}

// Packs both numbers into one key, which stays distinct while variant is below
// ITEM_PVP_ITEM_COUNT. With a count of 340, index 2 and variant 1 give 681.
HGrTexture UiIconCache::GetIconPair(uint32_t index, uint32_t variant) {
  ASSERT_MSG(index, "id");
  return Find(index * ITEM_PVP_ITEM_COUNT + variant, index, variant, true);
}

// A hit is unlinked and a miss is built, then both go to the front of the recency list. The
// returned texture still belongs to the cache and is closed when its entry is evicted or removed.
// Whatever the create call returns is stored, so a null result is also kept until the entry goes.
HGrTexture UiIconCache::Find(uint32_t key, uint32_t index, uint32_t variant, bool pair) {
  Node *node;
  auto it = m_keys.find(key);
  if (it != m_keys.end()) {
    node = it->second;
    Unlink(node);
  } else {
    node = new Node{key, pair ? CreateIconPair(index, variant) : CreateIcon(index), nullptr, nullptr};
    m_keys[key] = node;
    // Counted from what the cache holds, so that icons forgotten or
    // dropped leave their room to others.
    if (m_keys.size() > m_maxCount && m_tail)
      Destroy(m_tail);
  }
  // The new node is linked only after the eviction, so m_tail there is the oldest other entry,
  // never the new one. With a limit of 54, the 55th key makes the map 55 long, the tail goes and
  // 54 remain.
  PushFront(node);
  return node->texture;
}

void UiIconCache::Remove(uint32_t key) {
  auto it = m_keys.find(key);
  if (it != m_keys.end())
    Destroy(it->second);
}

// Destroy unlinks the head each time, which moves m_head on until the list is empty.
void UiIconCache::Clear() {
  while (m_head)
    Destroy(m_head);
}

// A null prev means the node was the head and a null next that it was the tail, so the matching
// end pointer moves instead of a neighbour's link.
void UiIconCache::Unlink(Node *node) {
  (node->prev ? node->prev->next : m_head) = node->next;
  (node->next ? node->next->prev : m_tail) = node->prev;
  // PushFront does not set prev, so it relies on this reset.
  node->prev = node->next = nullptr;
}

void UiIconCache::PushFront(Node *node) {
  node->next = m_head;
  (m_head ? m_head->prev : m_tail) = node;
  m_head = node;
}

// Unlink and the erase still read the node, so the delete comes last.
void UiIconCache::Destroy(Node *node) {
  HandleCloseSafe(node->texture);
  Unlink(node);
  m_keys.erase(node->key);
  delete node;
}

namespace {

class ItemIconCache : public UiIconCache {
public:
  ItemIconCache() : UiIconCache(UI_ICON_ITEM_CACHE) {}
  HGrTexture CreateIcon(uint32_t itemId) override { return s_services.itemIcon(itemId); }
};

// Only CreateIconPair is overridden, so this cache must be read with GetIconPair. The record
// supplies the file, flags and class; the variant comes from the key's second part.
class PvpItemIconCache : public UiIconCache {
public:
  PvpItemIconCache() : UiIconCache(UI_ICON_ITEM_CACHE) {}
  HGrTexture CreateIconPair(uint32_t index, uint32_t variant) override {
    const ConstItemPvp *record = ConstItemPvpGet(index);
    return s_services.pvpItemIcon(record->key, record->flags, variant, record->itemClass);
  }
};

class PvpUnlockIconCache : public UiIconCache {
public:
  PvpUnlockIconCache() : UiIconCache(UI_ICON_ITEM_CACHE) {}
  HGrTexture CreateIcon(uint32_t index) override {
    const ConstItemPvpUnlock *record = ConstItemPvpGetUnlock(index);
    return s_services.pvpUnlockIcon(record->key, record->modifiers);
  }
};

// Keyed by skill id, not by icon file: two skills that share a file take two entries.
class SkillIconCache : public UiIconCache {
public:
  SkillIconCache() : UiIconCache(UI_ICON_SKILL_CACHE) {}
  HGrTexture CreateIcon(uint32_t skillId) override {
    return s_services.loadArt(UiSkillGetIconFileId(skillId), ICON_TEXTURE_FLAGS);
  }
};

ItemIconCache s_items;
PvpItemIconCache s_pvpItems;
PvpUnlockIconCache s_pvpUnlocks;
SkillIconCache s_skills;

HFrameImageList s_overlaysSkills;
// Loaded by the first locked composition and kept until UiIconShutdown.
HGrTexture s_lockedSkill;

// The OVERLAY_ values index the images of s_overlaysSkills, and the COPY_ values are blit flags
// that send an overlay to layer 1, above the icon.
enum : uint32_t {
  OVERLAY_FRAME = 0,
  OVERLAY_EMPTY = 1,
  OVERLAY_ELITE = 2,
  OVERLAY_MARK_A = 3,
  OVERLAY_MARK_B = 4,
  OVERLAYS = 5,
  COPY_OVER = FRAME_IMAGE_BLIT_LAYER1,
  COPY_BLEND_OVER = FRAME_IMAGE_BLIT_LAYER1 | FRAME_IMAGE_BLIT_BLEND,
  SKILL_FLAG_ELITE = 0x4,
};

void AddOverlay(HFrameImageList list, uint32_t index, uint32_t overlay, uint32_t flags) {
  FrameImageListCopyImage(list, index, s_overlaysSkills, overlay, flags);
}

}  // namespace

const UiIconCache &UiIconGetCache(UiIconCacheKind kind) {
  switch (kind) {
    case UI_ICON_CACHE_ITEM: return s_items;
    case UI_ICON_CACHE_PVP_ITEM: return s_pvpItems;
    case UI_ICON_CACHE_PVP_UNLOCK: return s_pvpUnlocks;
    // Takes the skill kind and also any value outside the enum's caches.
    default: return s_skills;
  }
}

// Icons already cached stay as they are; only later builds use the new services. The previous set
// is returned by value, so it can be handed back to restore it.
UiIconServices UiIconSetServices(const UiIconServices *services) {
  const UiIconServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const UiIconServices *UiIconDefaultServices() {
  return &REAL_SERVICES;
}

// ---- Life ------------------------------------------------------------------------

void UiIconInit() {
  ASSERT_MSG(!s_overlaysSkills, "!s_overlaysSkills");
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(UI_ICON_ART_OVERLAYS, path);
  s_overlaysSkills = FrameImageListCreateFromArt(0, 7, 18, Coord2u(UI_ICON_SIZE, UI_ICON_SIZE),
                                                 Coord2u(256, 128), path, OVERLAYS);
}

// The nulled handles let UiIconInit pass its assertion again and the locked picture be loaded
// anew. The caches must be cleared here, because their destructors free nodes without closing
// textures.
void UiIconShutdown() {
  HandleCloseSafe(s_overlaysSkills);
  s_overlaysSkills = nullptr;
  HandleCloseSafe(s_lockedSkill);
  s_lockedSkill = nullptr;
  s_items.Clear();
  s_pvpItems.Clear();
  s_pvpUnlocks.Clear();
  s_skills.Clear();
}

// ---- Icons -----------------------------------------------------------------------

HGrTexture UiIconGetItem(uint32_t itemId) {
  ASSERT_MSG(itemId, "itemId");
  // The duplicate gives the caller a reference of its own, which survives the eviction of the
  // cache entry.
  return GrTextureDuplicate(s_items.GetIcon(itemId));
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant) {
  ASSERT_MSG(pvpIndex, "pvpIndex");
  return GrTextureDuplicate(s_pvpItems.GetIconPair(pvpIndex, variant));
}

HGrTexture UiIconGetPvpUnlock(uint32_t unlockIndex) {
  ASSERT_MSG(unlockIndex, "unlockIndex");
  return GrTextureDuplicate(s_pvpUnlocks.GetIcon(unlockIndex));
}

void UiIconForgetItem(uint32_t itemId) {
  // Removed before the broadcast, so a listener that fetches the icon while handling the message
  // gets a new one. The message goes out even if the item was not cached.
  s_items.Remove(itemId);
  FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, (void *)(uintptr_t)itemId, nullptr);
}

void UiIconDropItem(uint32_t itemId) {
  s_items.Remove(itemId);
}

// ---- Composition -----------------------------------------------------------------

HFrameImageList UiIconCreateImageList(uint32_t imageCount, uint32_t flags) {
  const Coord2u size(UI_ICON_SIZE, UI_ICON_SIZE);
  HFrameImageList list;
  if (flags & UI_ICON_LIST_COMPRESSED) {
    list = FrameImageListCreate(15, 7, 18, size, imageCount);
    FrameImageListAddLayer(list, 0, 7, 18);
  } else {
    list = FrameImageListCreate(21, 0, 0x100000, size, imageCount);
    FrameImageListAddLayer(list, 0, 7, 0);
  }
  FrameImageListSetParams(list, 2, 0);
  return list;
}

// The base picture is chosen first: locked wins over any skill id, and skill 0 gives the empty
// slot. Marks and the disabled look then apply to all three cases.
void UiIconComposeSkill(HFrameImageList list, uint32_t index, uint32_t skillId, uint32_t flags) {
  if (flags & UI_ICON_SKILL_LOCKED) {
    if (!s_lockedSkill)
      s_lockedSkill = s_services.loadArt(UI_ICON_ART_LOCKED, 0);
    FrameImageListBlitImage(list, index, s_lockedSkill, Coord2u(0, 0), 0, 0);
    // The frame is copied without the blend bit, so it has to come before the elite frame and the
    // marks that blend over it.
    AddOverlay(list, index, OVERLAY_FRAME, COPY_OVER);
  } else if (skillId) {
    // The 64 x 64 icon loses its 4-unit border.
    FrameImageListBlitImage(list, index, s_skills.GetIcon(skillId), Coord2u(4, 4), 0, 0);
    AddOverlay(list, index, OVERLAY_FRAME, COPY_OVER);
    if (ConstSkillGet(skillId)->flags & SKILL_FLAG_ELITE)
      AddOverlay(list, index, OVERLAY_ELITE, COPY_BLEND_OVER);
  } else {
    AddOverlay(list, index, OVERLAY_EMPTY, COPY_OVER);
  }
  if (flags & UI_ICON_SKILL_MARK_B)
    AddOverlay(list, index, OVERLAY_MARK_B, COPY_BLEND_OVER);
  if (flags & UI_ICON_SKILL_MARK_A)
    AddOverlay(list, index, OVERLAY_MARK_A, COPY_BLEND_OVER);
  // Reads the image back, lowers its saturation to 0.25 and blits it with flags 0, as the icon
  // was. Without the layer 1 bit the overlays are not redrawn.
  if (flags & UI_ICON_SKILL_DISABLED) {
    FramePoint size, pos;
    HGrTexture composed = FrameImageListCreateImageTexture(list, index, &size, &pos);
    GrTextureAdjustColor(composed, 0, 1, 0, 0.25f, 1);
    FrameImageListBlitImage(list, index, composed, Coord2u(0, 0), 0, 0);
    HandleCloseSafe(composed);
  }
}

void UiIconComposeEffect(HFrameImageList list, uint32_t index, const char16_t *filename) {
  ASSERT_MSG(filename && filename[0], "filename && filename[0]");
  // Effect icons bypass the caches: the texture is loaded for each call and closed once it is
  // blitted. Unlike a skill icon it is taken from its corner, with no border cut off.
  HGrTexture texture = GrTextureLoad(filename, ICON_TEXTURE_FLAGS);
  FrameImageListBlitImage(list, index, texture, Coord2u(0, 0), 0, 0);
  HandleCloseSafe(texture);
  AddOverlay(list, index, OVERLAY_FRAME, COPY_OVER);
}
