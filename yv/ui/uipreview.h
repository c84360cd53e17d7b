// What the character previews share (the creation and selection screens
// and the character window): a lighting rig of two directional lights in a
// light zone of its own, counted by its users; the idle animation that
// suits the weapon held; and the placement of equipment into a preview's
// composite with the two-handed weapon rule.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/model/model.h"

typedef HHandle HComposite;
typedef HHandle HGrLightZone;
typedef HHandle HGrModel;
struct ItemCliData;

enum : uint32_t {
  UI_PREVIEW_EQUIP_SLOTS = 9,
  UI_PREVIEW_SLOT_MAIN = 0,
  UI_PREVIEW_SLOT_OFF = 1,
  UI_PREVIEW_NO_ITEM_TYPE = 46,
  UI_PREVIEW_TWO_HANDED = 0x200000,  // item data flags
  UI_PREVIEW_IDLE_SEQUENCE_BASE = 0x8985FC25,  // 'a'; the letters follow
  UI_PREVIEW_IDLE_SEQUENCE_OTHER = 0x33E46F23,
};

// Flags of UiCharModelSetItem.
enum : uint32_t {
  UI_PREVIEW_HIDE_SLOT_4 = 0x1,
  UI_PREVIEW_IDLE_FLAG = 0x2,  // the idle animation plays with flags 18, else 16
  UI_PREVIEW_HIDE_SLOT_7 = 0x4,
  UI_PREVIEW_HIDE_SLOT_8 = 0x8,
};

// Every preview acquires the rig when it starts and releases it when it
// ends; the rig exists while one holds it. An unbalanced release asserts
// "s_charLightRefCount".
void UiCharModelAcquireLights();
void UiCharModelReleaseLights();
// Puts the models into the rig's light zone; asserts "count && models".
void UiCharModelApplyLights(uint32_t count, const HGrModel *models);
// The rig's zone while it exists, else null.
HGrLightZone UiCharModelGetLightZone();

// The idle sequence id of an animation class letter.
uint32_t UiCharModelIdleSequenceId(char letter);
// Starts the idle animation that suits the weapon (0: none); asserts
// "model".
void UiCharModelPlayIdle(HModel model, uint32_t weaponItemId, uint32_t flag);
// Shows one equip slot of a preview from the items of all nine; dyes may
// be null. Items the item client does not know are empty slots.
void UiCharModelSetItem(HComposite composite, HModel model,
                        const uint32_t items[UI_PREVIEW_EQUIP_SLOTS], const uint32_t *dyes,
                        uint32_t slot, uint32_t flags);

// ---- Seams ---------------------------------------------------------------------

// The item client, the model's sequences and the composite's slots; tests
// give fakes, null restores the real ones.
struct UiPreviewServices {
  const ItemCliData *(*itemGetData)(uint32_t itemId);  // null when unknown
  void (*findSequence)(HModel model, uint32_t sequenceId, uint32_t *count, uint32_t *first);
  void (*playSequenceIndex)(HModel model, uint32_t index, uint32_t playFlags);
  void (*setSlotItem)(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t dye);
};
// Null restores the real ones; returns the previous ones.
UiPreviewServices UiCharModelSetServices(const UiPreviewServices *services);
// The real entries, which null restores (start-up installs them).
const UiPreviewServices *UiCharModelDefaultServices();
