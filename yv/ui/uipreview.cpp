// Character preview lights, idle animations and equipment.
#include "yv/ui/uipreview.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlseq.h"
#include "yv/composite/cpsapi.h"
#include "yv/item/cli/itcli.h"

namespace {

// The item lookup gives null for id 0 and for ids that fail validation, so callers have one case
// to test for.
const UiPreviewServices REAL_SERVICES = {
    [](uint32_t itemId) -> const ItemCliData * {
      return itemId && ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr;
    },
    ModelFindSequence,
    ModelPlaySequenceIndex,
    CompositeSetSlotItem,
};
// The working copy that the preview code calls through, so a test can swap in other functions.
UiPreviewServices s_services = REAL_SERVICES;

// ---- Lights ----------------------------------------------------------------------

struct LightRow {
  uint8_t color[3];
  float intensity;
  float direction[3];
  uint8_t ambient[3];
};
const LightRow LIGHTS[2] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};

// Number of holders of the shared lights. The zone and both lights exist exactly while this is
// above zero.
uint32_t s_charLightRefCount;
int32_t s_materialVariant;
HGrLightZone s_lightZone;
HGrLight s_lights[2];

// ---- Idle animations ---------------------------------------------------------------

constexpr uint32_t IDLE_FIELD = 12;
struct IdleRow {
  // Unused places are zero and are skipped in the search. The letters fill seven of twelve places
  // and the rest are NUL.
  uint32_t types[4];
  char letters[IDLE_FIELD];
};
// Types of weapons and the animation classes they try, best first.
const IdleRow IDLE_ROWS[] = {
    {{1, 2, 12, 27}, "wstuhcr"}, {{5}, "bswuhcr"},  {{6}, "phbuscr"},  {{15}, "hbwsucr"},
    {{22}, "rswcubh"},           {{24}, "stuhbcr"}, {{26}, "crswuhb"}, {{28}, "tsrcubh"},
    {{32}, "dswtuhc"},           {{35}, "yhcwsur"}, {{36}, "atrswch"},
};
const char IDLE_OTHER[IDLE_FIELD] = "usthbcr";

// A type of 0 falls through to the general order; without the test on t it would match the padding
// of the first row that has any.
const char *IdleLetters(uint32_t type) {
  for (const IdleRow &row : IDLE_ROWS)
    for (uint32_t t : row.types)
      if (t && t == type)
        return row.letters;
  return IDLE_OTHER;
}

// Turns an id without item data into 0, the empty slot. A nonzero result therefore has data, which
// lets UiCharModelSetItem read the flags without checking again.
uint32_t KnownItem(uint32_t itemId) {
  return itemId && s_services.itemGetData(itemId) ? itemId : 0;
}

}  // namespace

// Hands back the table that was in use, so a caller can restore it later. Null selects the real
// services.
UiPreviewServices UiCharModelSetServices(const UiPreviewServices *services) {
  const UiPreviewServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const UiPreviewServices *UiCharModelDefaultServices() {
  return &REAL_SERVICES;
}

// The first holder creates the lights, and their strength follows the material variant in force at
// that moment. Later calls add to the count and leave the lights as they are.
void UiCharModelAcquireLights() {
  s_materialVariant = ModelGetMaterialVariant();
  if (s_charLightRefCount++)
    return;
  // Models drawn with another material variant are lit at half strength.
  float scale = s_materialVariant ? 0.5f : 1.0f;
  s_lightZone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
  for (uint32_t i = 0; i < 2; ++i) {
    const LightRow &row = LIGHTS[i];
    s_lights[i] = GrLightCreateInZone(s_lightZone, GR_LIGHT_DIRECTIONAL, row.color,
                                      row.intensity * scale);
    GrLightSetAmbient(s_lights[i], row.ambient, scale);
    GrLightSetDirection(s_lights[i], row.direction, false);
  }
}

// Each call must pair with an earlier acquire. The last one closes the lights before their zone
// and clears the handles.
void UiCharModelReleaseLights() {
  ASSERT_MSG(s_charLightRefCount, "s_charLightRefCount");
  if (--s_charLightRefCount)
    return;
  for (HGrLight &light : s_lights) {
    HandleCloseSafe(light);
    light = nullptr;
  }
  HandleCloseSafe(s_lightZone);
  s_lightZone = nullptr;
}

void UiCharModelApplyLights(uint32_t count, const HGrModel *models) {
  ASSERT_MSG(s_charLightRefCount, "s_charLightRefCount");
  ASSERT_MSG(count && models, "count && models");
  GrModelsSetLightZone(count, models, s_lightZone);
}

// Null while nobody holds the lights.
HGrLightZone UiCharModelGetLightZone() {
  return s_lightZone;
}

// Letters count through the alphabet without k, v and z, which take the
// numbers of j, q and x.
uint32_t UiCharModelIdleSequenceId(char letter) {
  // Anything outside a to z, including the NUL padding of the idle rows, maps to the one general
  // sequence.
  if (letter < 'a' || letter > 'z')
    return UI_PREVIEW_IDLE_SEQUENCE_OTHER;
  if (letter == 'k')
    letter = 'j';
  else if (letter == 'v')
    letter = 'q';
  else if (letter == 'z')
    letter = 'x';
  // Closes the gaps left by k and v. For example, l is 11 - 1 = 10, right after j at 9, and z is
  // treated as x, giving 23 - 2 = 21. The results run from 0 for a to 22 for y.
  uint32_t n = (uint32_t)(letter - 'a') - (letter > 'k') - (letter > 'v');
  return UI_PREVIEW_IDLE_SEQUENCE_BASE + n;
}

// Tries the weapon type's letters in order and plays the first class the model has a sequence for.
// The loop also covers the NUL padding, so the general sequence is tried after the seven letters.
// If nothing is found, index 0 is played.
void UiCharModelPlayIdle(HModel model, uint32_t weaponItemId, uint32_t flag) {
  ASSERT_MSG(model, "model");
  const ItemCliData *data = weaponItemId ? s_services.itemGetData(weaponItemId) : nullptr;
  const char *letters = IdleLetters(data ? (uint32_t)data->type : (uint32_t)UI_PREVIEW_NO_ITEM_TYPE);
  uint32_t index = 0;
  for (uint32_t i = 0; i < IDLE_FIELD; ++i) {
    uint32_t count = 0, first = 0;
    s_services.findSequence(model, UiCharModelIdleSequenceId(letters[i]), &count, &first);
    if (count) {
      index = first;
      break;
    }
  }
  s_services.playSequenceIndex(model, index, flag ? 18 : 16);
}

void UiCharModelSetItem(HComposite composite, HModel model,
                        const uint32_t items[UI_PREVIEW_EQUIP_SLOTS], const uint32_t *dyes,
                        uint32_t slot, uint32_t flags) {
  // Dyes are optional; without the array each slot gets dye 0.
  auto dye = [&](uint32_t s) { return dyes ? dyes[s] : 0; };
  if ((slot == 4 && (flags & UI_PREVIEW_HIDE_SLOT_4)) || (slot == 7 && (flags & UI_PREVIEW_HIDE_SLOT_7)) ||
      (slot == 8 && (flags & UI_PREVIEW_HIDE_SLOT_8))) {
    // A hidden slot is emptied in the composite, whatever item the array holds for it.
    s_services.setSlotItem(composite, slot, 0, 0);
    return;
  }
  if (slot != UI_PREVIEW_SLOT_MAIN && slot != UI_PREVIEW_SLOT_OFF) {
    s_services.setSlotItem(composite, slot, KnownItem(items[slot]), dye(slot));
    return;
  }
  uint32_t idle = flags & UI_PREVIEW_IDLE_FLAG;
  // Both hands are looked up whichever of them changed, because a two-handed weapon decides what
  // the other hand may show.
  uint32_t main = KnownItem(items[UI_PREVIEW_SLOT_MAIN]);
  uint32_t off = KnownItem(items[UI_PREVIEW_SLOT_OFF]);
  if (main && (s_services.itemGetData(main)->flags & UI_PREVIEW_TWO_HANDED)) {
    // A two-handed weapon leaves no room for an off-hand item, so that slot is cleared even if the
    // array names one.
    s_services.setSlotItem(composite, UI_PREVIEW_SLOT_OFF, 0, 0);
    s_services.setSlotItem(composite, UI_PREVIEW_SLOT_MAIN, main, dye(UI_PREVIEW_SLOT_MAIN));
    UiCharModelPlayIdle(model, main, idle);
    return;
  }
  s_services.setSlotItem(composite, UI_PREVIEW_SLOT_OFF, off, dye(UI_PREVIEW_SLOT_OFF));
  s_services.setSlotItem(composite, UI_PREVIEW_SLOT_MAIN, main, dye(UI_PREVIEW_SLOT_MAIN));
  // Shows the stance of the hand that changed. With an off-hand change and a main weapon present,
  // the call below follows and its animation is the one that stays; without a main weapon, the
  // off-hand item's stance remains.
  UiCharModelPlayIdle(model, slot == UI_PREVIEW_SLOT_MAIN ? main : off, idle);
  // The main-hand weapon decides the stance.
  if (slot == UI_PREVIEW_SLOT_OFF && main)
    UiCharModelPlayIdle(model, main, idle);
}
