/*
 * Turns composite handles into the objects behind them and passes each call on. Calls for any
 * composite go through Resolve; calls for players go through Player, where a null handle stands
 * for the controlled player, of which s_controlledPlayer holds a handle of its own. The create
 * functions build an object with its model, wrap it in a handle and can give the caller a second
 * handle to the model. The last functions need no handle: they look up composite items by id for
 * their type, geometry and files.
 */
#include "yv/composite/cpsapi.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "yv/composite/cpscache.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/tool/constitemcolor.h"

namespace {

HComposite s_controlledPlayer = nullptr;

// The pointer is borrowed from the handle and holds only while the object lives. A null handle, or
// one that yields no object under COMPOSITE_KEY, asserts.
CIComposite *Resolve(HComposite composite) {
  ASSERT_MSG(composite, "composite");
  auto *object = static_cast<CIComposite *>(HandleGetObject(composite, COMPOSITE_KEY));
  ASSERT_MSG(object, "composite");
  return object;
}

// The player behind a handle, or the controlled player for null.
CICompositePlayer *Player(HComposite composite) {
  if (!composite)
    composite = s_controlledPlayer;
  // Fails when null is passed while no player is controlled; a caller that can be in that state
  // has to test for it first, as CompositeGetSummary does.
  ASSERT_MSG(composite, "composite || s_controlledPlayer");
  // The cast is checked at run time because a monster's handle resolves just as well; it gives
  // null here and asserts below.
  auto *player = dynamic_cast<CICompositePlayer *>(Resolve(composite));
  ASSERT_MSG(player, "player composite");
  return player;
}

// For callers that can work without a player: no controlled player gives null instead of an
// assert.
CICompositePlayer *ControlledOrNull() {
  return s_controlledPlayer ? dynamic_cast<CICompositePlayer *>(Resolve(s_controlledPlayer))
                            : nullptr;
}

// The object goes in as a CIComposite pointer whatever its derived type, which the static_cast in
// Resolve relies on.
HComposite Wrap(CIComposite *object, const char *typeName) {
  return HandleCreate(object, typeName, COMPOSITE_KEY, nullptr, nullptr);
}

}  // namespace

CIComposite *CompositeFromHandle(HComposite composite) {
  return Resolve(composite);
}

HComposite CompositeCreateMonster(uint32_t agentId, uint32_t classValue, const float position[3],
                                  HModel *model, float *scale) {
  auto *object = new CICompositeMonster;
  // Also records whether the model was built from a skeleton, which later decides if
  // CompositeAttachCharacterGeometry may change its geometry.
  object->m_model =
      CompositeMonsterModel(agentId, classValue, position, scale, &object->m_fromSkeleton);
  // The caller gets a handle of its own to close; the composite keeps m_model.
  if (model)
    *model = HandleDuplicate(object->m_model);
  return Wrap(object, "HComposite");
}

HComposite CompositeCreateMonsterFromFiles(uint32_t modelFileId, uint32_t geometryFileId,
                                           const float position[3], HModel *model, float *scale) {
  auto *object = new CICompositeMonster;
  object->m_model = CompositeMonsterModelFromFiles(modelFileId, geometryFileId, position,
                                                   &object->m_fromSkeleton);
  if (model)
    *model = HandleDuplicate(object->m_model);
  // Models named by file take no scale from the lookup, so the caller is told 1.
  if (scale)
    *scale = 1.0f;
  return Wrap(object, "HComposite");
}

HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HModel *model, float *scale) {
  auto *object = new CICompositePlayer;
  // Create reports through its result whether the model came from a skeleton, where the monster
  // functions use an out parameter.
  object->m_fromSkeleton = object->Create(flags, resolution, appearance, position, scale);
  if (model)
    *model = HandleDuplicate(object->m_model);
  return Wrap(object, "HCompositePlayer");
}

void CompositeSetControlledPlayer(HComposite composite) {
  HComposite previous = s_controlledPlayer;
  // The new handle is duplicated before the old one is closed, so naming the current player again
  // cannot drop its last reference in between. The caller's own handle stays the caller's.
  s_controlledPlayer = composite ? HandleDuplicate(composite) : nullptr;
  HandleCloseSafe(previous);
}

void CompositeReleaseAll() {
  CompositeTextureCacheClear();
  CompositeSetControlledPlayer(nullptr);
}

HModel CompositeGetModel(HComposite composite) {
  return HandleDuplicate(Resolve(composite)->m_model);
}

void CompositeSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dyeValue) {
  Resolve(composite)->SetSlotItem(slot, itemId, dyeValue);
}

uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot) {
  return Resolve(composite)->GetSlotItem(slot);
}

uint32_t CompositeGetSlotDye(HComposite composite, uint32_t slot) {
  ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
  const CompositeItemData &data = Resolve(composite)->GetSlotItemData(slot);
  // The dye value counts only with the dyed flag; without it the slot reports 0 whatever dyeValue
  // holds.
  return (data.flags & ITEM_FLAG_DYED) ? data.dyeValue : 0u;
}

HModel CompositeGetSlotModel(HComposite composite, uint32_t equipSlot) {
  return Resolve(composite)->GetSlotModel(equipSlot);
}

uint32_t CompositeGetSlotClassFlags(HComposite composite, uint32_t equipSlot) {
  CIComposite *object = Resolve(composite);
  ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
  return object->GetItemClassFlags(equipSlot);
}

void CompositeOnItemChanged(uint32_t itemId) {
  ASSERT_MSG(itemId, "itemId");
  CompositeItemData data = {};
  // The data is fetched once and shared by all composites; an item the service has no data for
  // changes nothing.
  if (!CompositeGetServices().itemGetData(itemId, &data))
    return;
  // The link is read after the call, so OnItemChanged must not destroy the composite it runs on.
  for (CIComposite *c = CompositeFirst(); c; c = c->m_allNext)
    c->OnItemChanged(itemId, data);
}

void CompositeAttachCharacterGeometry(HComposite composite, uint32_t agentId) {
  CIComposite *object = Resolve(composite);
  // A model made from a whole file keeps its own geometry.
  if (!object->m_fromSkeleton)
    return;
  // CompositeCharacterGeometry may write at most eight ids. Unknown items and items without a
  // first file are left out and the rest close up: of three ids with the second unknown, files
  // holds two entries. If none remain, the model is not touched.
  uint32_t ids[8] = {}, files[8] = {};
  uint32_t count = CompositeCharacterGeometry(agentId, ids), n = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (const CompositeItem *item = CompositeFindItem(ids[i]))
      if (item->file[0])
        files[n++] = item->file[0];
  if (n)
    ModelSetGeometryFileIds(object->m_model, n, files, nullptr);
}

uint32_t CompositeSetAppearance(HComposite composite, uint32_t appearance, float *scale) {
  return Player(composite)->SetAppearance(appearance, scale);
}

void CompositeSetPlayerItem(HComposite composite, uint32_t id, uint32_t dyeValue, uint32_t flag) {
  ASSERT_MSG(id, "id");
  Player(composite)->SetItem(id, dyeValue, flag ? (uint32_t)ITEM_FLAG_DYED : 0u, flag);
}

void CompositeClearEmblem(HComposite composite) {
  Player(composite)->ClearEmblem();
}

void CompositeSetEmblem(HComposite composite, const CompositeTabard *tabard, uint32_t teamColorId) {
  Player(composite)->SetEmblem(tabard, teamColorId);
}

void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId) {
  ASSERT_MSG(teamColorId, "teamColorId");
  Player(composite)->SetTeamColor(teamColorId);
}

void CompositeGetSummary(HComposite composite, CompositeSummary *summary) {
  ASSERT_MSG(summary, "summary");
  // With no player at all this gives an empty summary, where the other player calls would assert.
  if (!composite && !s_controlledPlayer) {
    *summary = CompositeSummary{};
    return;
  }
  Player(composite)->GetSummary(summary);
}

void CompositeClearItems(HComposite composite) {
  Player(composite)->ClearItems();
}

void CompositeSetVisibility(HComposite composite, uint32_t showBase, uint32_t hideBase,
                            uint32_t showItem, uint32_t hideItem) {
  Player(composite)->SetVisibility(showBase, hideBase, showItem, hideItem);
}

uint32_t CompositeGetPlayerGeometry(uint32_t id) {
  return CompositePlayerItemGeometry(id, ControlledOrNull());
}

HModel CompositeGetItemModel(uint32_t itemId, const float position[3]) {
  // Zeroed first, so an item whose lookup fills in nothing has no flags and fails the assert
  // below.
  CompositeItemData data = {};
  CompositeGetServices().itemGetData(itemId, &data);
  ASSERT_MSG(data.flags & ITEM_FLAG_COMPOSITE, "ItemCliGetData(itemId).flags & ITEM_FLAG_COMPOSITE");
  return CompositePlayerItemModel(ControlledOrNull(), itemId, position);
}

uint32_t CompositeGetType(uint32_t id) {
  return CompositeFindType(id);
}

bool CompositeIsItemType(uint32_t id) {
  uint32_t type = CompositeGetType(id);
  // Item types run from COMPOSITE_TYPE_FIRST_ITEM up to but not including COMPOSITE_TYPES.
  return type >= COMPOSITE_TYPE_FIRST_ITEM && type < COMPOSITE_TYPES;
}

bool CompositeMatches(uint32_t id, uint32_t profession, uint32_t type) {
  const CompositeItem *item = CompositeFindItem(id);
  return item && CompositeItemProfession(*item) == profession && CompositeItemType(*item) == type;
}

// Appends to files without clearing it or removing duplicates. Ids that are unknown or not items
// are logged and skipped, and those marked COMPOSITE_DATA_DEV are skipped silently.
void CompositeGetFiles(uint32_t count, const uint32_t *ids, TArray<uint32_t> *files) {
  for (uint32_t i = 0; i < count; ++i) {
    const CompositeItem *item = CompositeFindItem(ids[i]);
    if (!item || CompositeItemType(*item) < COMPOSITE_TYPE_FIRST_ITEM) {
      LogMsgA(2, "Non-item composite %u requested for manifest", ids[i]);
      continue;
    }
    if (item->data & COMPOSITE_DATA_DEV)
      continue;
    for (uint32_t file : item->file)
      if (file)
        files->Add(file);
  }
}

void CompositeGetAllFiles(TArray<uint32_t> *files) {
  uint32_t count = 0;
  const CompositeItem *items = CompositeGetItems(&count);
  // Starts at 1, leaving out entry 0, and unlike CompositeGetFiles takes in composites that are
  // not items.
  for (uint32_t id = 1; id < count; ++id) {
    if (items[id].data & COMPOSITE_DATA_DEV)
      continue;
    for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot) {
      uint32_t file = items[id].file[slot];
      if (!file)
        continue;
      files->Add(file);
      // A texture slot brings in the following file id too: 500 there adds 500 and 501, while in
      // another slot it adds 500 alone.
      if (CompositeFileIsTexture(slot))
        files->Add(file + 1);
    }
  }
}
