// Composite models as the character views, the character screens and the
// UI reach them: handles of player and monster composites, their equip
// slots, the per-frame rebuild, queries on composite ids and the UI
// textures of items. Main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "yv/composite/cpsplayer.h"

typedef HHandle HComposite;  // "HComposite" (monsters) or "HCompositePlayer"

constexpr uint32_t COMPOSITE_KEY = HandleKey("comp");

enum : uint32_t {
  UI_TEXTURE_COMPOSITE = 0x4,  // LoadUiTexture: the id is a composite id
  UI_TEXTURE_FROM_API = 0x20000000,
};

// ---------------------------------------------------------------------------
// Creation and lifetime

HComposite CompositeCreateMonster(uint32_t agentId, uint32_t classValue, const float position[3],
                                  HModel *model, float *scale);
HComposite CompositeCreateMonsterFromFiles(uint32_t modelFileId, uint32_t geometryFileId,
                                           const float position[3], HModel *model, float *scale);
// A player composite from the appearance word; when no assets fit any
// combination it has a stand-in model (logged) and never rebuilds.
HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HModel *model, float *scale);
// The player whose composite the calls below act on when given null.
void CompositeSetControlledPlayer(HComposite composite);
// Empties the texture caches and lets go of the controlled player.
void CompositeReleaseAll();
// A new handle of the composite's model.
HModel CompositeGetModel(HComposite composite);

// ---------------------------------------------------------------------------
// Slots and items

void CompositeSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dyeValue);
uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot);
// The dye value the slot's item was given (0 for its own colours).
uint32_t CompositeGetSlotDye(HComposite composite, uint32_t slot);
// A new handle of the model linked for the slot, or null.
HModel CompositeGetSlotModel(HComposite composite, uint32_t equipSlot);
uint32_t CompositeGetSlotClassFlags(HComposite composite, uint32_t equipSlot);
// The item client's data of the item changed.
void CompositeOnItemChanged(uint32_t itemId);
// A character's composite ids as the model's geometry.
void CompositeAttachCharacterGeometry(HComposite composite, uint32_t agentId);

// ---------------------------------------------------------------------------
// Players (null: the controlled player)

// 0 when the change needs a new composite (profession, group or sex).
uint32_t CompositeSetAppearance(HComposite composite, uint32_t appearance, float *scale);
void CompositeSetPlayerItem(HComposite composite, uint32_t id, uint32_t dyeValue, uint32_t flag);
void CompositeClearEmblem(HComposite composite);
void CompositeSetEmblem(HComposite composite, const CompositeTabard *tabard, uint32_t teamColorId);
void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId);
void CompositeGetSummary(HComposite composite, CompositeSummary *summary);
void CompositeClearItems(HComposite composite);
void CompositeSetVisibility(HComposite composite, uint32_t showBase, uint32_t hideBase,
                            uint32_t showItem, uint32_t hideItem);
uint32_t CompositeGetPlayerGeometry(uint32_t id);
HModel CompositeGetItemModel(uint32_t itemId, const float position[3]);
// The composite object behind a handle, for tests and the views.
CIComposite *CompositeFromHandle(HComposite composite);

// ---------------------------------------------------------------------------
// Composite ids

// The type field; COMPOSITE_TYPES for 0 and ids not in the data.
uint32_t CompositeGetType(uint32_t id);
bool CompositeIsItemType(uint32_t id);
bool CompositeMatches(uint32_t id, uint32_t profession, uint32_t type);
// Appends the files of the items to *files.
void CompositeGetFiles(uint32_t count, const uint32_t *ids, TArray<uint32_t> *files);
// Appends every released file, with the reduced companions of textures.
void CompositeGetAllFiles(TArray<uint32_t> *files);

// ---------------------------------------------------------------------------
// UI textures

HGrTexture CompositeLoadUiTexture(uint32_t fileId);
HGrTexture CompositeLoadUiTextureItem(uint32_t itemId);
HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags);
HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags, uint32_t dyeValue,
                                       uint32_t material);
HGrTexture LoadUiTexture(uint32_t fileId, uint32_t flags, uint32_t dyeValue, uint32_t material);
// The image of a model or image container's bytes (chunk 4003), or null
// when it is malformed; *container tells whether the bytes are such a
// container at all. The entry for outside bytes.
HGrTexture CompositeDecodeUiContainer(const void *data, uint32_t bytes, uint32_t textureFlags,
                                      bool *container);
// The texture (and mask, when the file has one) of a model file or an
// image container.
void LoadUiTextureFromFile(const char16_t *path, HGrTexture *texture, uint32_t textureFlags,
                           HGrTexture *mask, uint32_t maskFlags);
