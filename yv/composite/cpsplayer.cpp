/*
 * Assembles a player's model from composite parts: a skeleton, base parts chosen by the appearance
 * word, and item parts laid over them. Create settles on a race, sex and profession with complete
 * assets and loads the base parts; item, appearance, visibility and emblem changes then only set
 * bits in m_geometryChanged and m_textureChanged and mark the composite pending. Rebuild later
 * turns those bits into one geometry list and the paint calls, with one bit per component
 * throughout. Parts still loading keep a bit in m_loading and are picked up by a later Rebuild.
 * The free functions at the end make a display model or find a geometry file for a single item.
 */
#include "yv/composite/cpsplayer.h"

#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtexmod.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/const/tool/constitemcolor.h"

// For true arrays only; on a pointer it would give a wrong count.
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Indexed by profession; CompositePlayerScale asserts the range.
const float s_scaleBase[COMPOSITE_PROFESSIONS] = {1.0f,  1.05f, 1.0f,  0.95f, 1.03f, 1.05f,
                                                  1.05f, 1.0f,  1.03f, 1.0f,  1.0f};

// Helmets (slot-8 files) that hide the face.
const uint32_t s_faceHidingHats[] = {2784, 2795, 2804, 3548, 3668};

// Face and hair types come in pairs: sex 1 reads types 10 and 12, sex 0 reads 11 and 13.
enum : uint32_t {
  TYPE_SKELETON = 1,
  TYPE_SKELETON_ALT = 2,
  TYPE_EMBLEM = 9,
  TYPE_FACE = 10,  // + (1 - sex)
  TYPE_HAIR = 12,  // + (1 - sex)
  SLOT_HEAD = 4,
  SLOT_COSTUME_BODY = 7,
  SLOT_COSTUME_HEAD = 8,
  BODY_SET_HIDES_HEAD = 15,
  GROUPS = 3,
  PLAYER_CREATE_FLAGS = 0x100,
  ITEM_MODEL_RESOLUTION = 1,
};

const char16_t DEFAULT_MODEL[] = u"composite_default";

// 0 stands for an unknown id as well as for an item with no file for this sex.
uint32_t SexGeometry(uint32_t id, uint32_t sex) {
  const CompositeItem *item = CompositeFindItem(id);
  return item ? item->file[sex ? (uint32_t)COMPOSITE_FILE_SEX_OFFSET : 0u] : 0u;
}

// The first id of a list, 0 when empty.
uint32_t First(uint32_t type, uint32_t group, uint32_t profession) {
  uint32_t count = 0;
  const uint16_t *ids = CompositeGetDataFile(type, group, profession, &count);
  return count ? ids[0] : 0;
}

// An index past the end wraps: index 7 in a list of 5 gives entry 2. An empty list gives 0, and
// callers then fall back to First.
uint32_t Pick(uint32_t type, uint32_t group, uint32_t profession, uint32_t index) {
  uint32_t count = 0;
  const uint16_t *ids = CompositeGetDataFile(type, group, profession, &count);
  return count ? ids[index % count] : 0;
}

void LogCombination(const char *reason, uint32_t g, uint32_t s, uint32_t p) {
  LogMsgA(2, "Composite: %s [race %u, sex %u, profession %u]", reason, g, s, p);
}

// Why the assets of a combination are incomplete, or null.
const char *MissingAssets(uint32_t flags, uint32_t g, uint32_t s, uint32_t p) {
  // Checks what Create goes on to use, so that once this returns null the skeleton, face, hair,
  // colours and four body parts can be fetched without further tests. The first gap found is the
  // one reported.
  uint32_t skeleton = First(flags & COMPOSITE_CREATE_ALT_SKELETON ? TYPE_SKELETON_ALT : TYPE_SKELETON, g, p);
  if (!skeleton || !SexGeometry(skeleton, s))
    return "Missing skeleton";
  if (!First(TYPE_FACE + (1 - s), g, p))
    return "Missing face";
  if (!First(TYPE_HAIR + (1 - s), g, p))
    return "Missing hair";
  uint32_t count = 0;
  ConstColorSkinGet(g, s, p, &count);
  if (!count)
    return "Missing skin color";
  ConstColorHairGet(g, s, p, &count);
  if (!count)
    return "Missing hair color";
  for (uint32_t type : {3u, 4u, 5u, 6u}) {
    uint32_t id = First(type, g, p);
    if (!id)
      return "Missing base composite";
    if (!SexGeometry(id, s))
      return "Missing base geometry";
  }
  return nullptr;
}

uint32_t ComponentOfId(uint32_t id) {
  uint32_t type = CompositeFindType(id);
  // The range test keeps the type of an id that was not found away from the component table.
  return type < COMPOSITE_TYPES ? ConstCompositeGetComponent(type) : (uint32_t)COMPOSITE_COMPONENT_NONE;
}

bool IsFaceHidingHat(uint32_t fileId) {
  for (uint32_t hat : s_faceHidingHats)
    if (hat == fileId)
      return true;
  return false;
}

// Colour of an appearance choice from the hair or skin table.
const uint8_t *AppearanceColor(bool hair, uint32_t value, uint32_t group, uint32_t sex,
                               uint32_t profession) {
  // The value counts through the choices of all groups for a profession, and the resolvers turn it
  // into a group and an index local to it. Profession 0 uses the value directly with the given
  // group.
  uint32_t local = value, g = group;
  if (profession) {
    if (hair)
      ConstCharResolveHairColor(value, profession, &local, &g);
    else
      ConstCharResolveSkinColor(value, profession, &local, &g);
  }
  uint32_t count = 0;
  const uint8_t *colors = hair ? ConstColorHairGet(g, sex, profession, &count)
                               : ConstColorSkinGet(g, sex, profession, &count);
  if (!count) {
    // The choice's group has no colours here: the searched group has.
    colors = hair ? ConstColorHairGet(group, sex, profession, &count)
                  : ConstColorSkinGet(group, sex, profession, &count);
  }
  if (!count) {
    // Neither has (a stand-in profession): the colours stay as they are.
    static const uint8_t UNCHANGED[COLOR_ADJUST_BYTES] = {128, 64, 0, 64, 128};
    return UNCHANGED;
  }
  // The table is a flat run of COLOR_ADJUST_BYTES per colour. The index wraps, so local 10 of 8
  // colours reads colour 2.
  return colors + COLOR_ADJUST_BYTES * (local % count);
}

}  // namespace

// Maps body -8..7 linearly onto a band of 0.08 either side of the profession's base, lowered by
// 0.06 when sex is set. Profession 0 with sex 0 spans 0.92 to 1.08, and body 0 gives 0.92 + 8 *
// 0.16 / 15, about 1.005.
float CompositePlayerScale(uint32_t profession, uint32_t sex, int32_t body) {
  ASSERT(profession < arrsize(s_scaleBase));
  float base = s_scaleBase[profession];
  float low = base - 0.08f, high = base + 0.08f;
  if (sex) {
    low -= 0.06f;
    high -= 0.06f;
  }
  float v = (float)(body + 8);
  return low + v * (high - low) / 15.0f;
}

namespace {

int32_t BodyValue(uint32_t appearance) {
  uint32_t raw = CompositeAppearanceSlot(appearance, CHAR_APPEARANCE_BODY);
  // The slot is a signed four-bit number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
  return raw >= 8 ? (int32_t)raw - 16 : (int32_t)raw;
}

}  // namespace

CICompositePlayer::CICompositePlayer() {
  // COMPOSITE_CLASS_NONE marks a component with no item geometry in the model, which is so for
  // each of them until the first Rebuild.
  std::memset(m_componentClassIndex, COMPOSITE_CLASS_NONE, sizeof(m_componentClassIndex));
}

CICompositePlayer::~CICompositePlayer() {
  // Components hold what ComponentLoad gave them until ComponentClear, so each one is cleared by
  // hand.
  for (uint32_t i = 0; i < COMPOSITE_COMPONENTS; ++i) {
    ComponentClear(&m_componentBase[i]);
    ComponentClear(&m_componentItem[i]);
  }
}

uint32_t CICompositePlayer::GetProfession() {
  // The profession in use, which after a substitution in Create differs from the one in the
  // appearance word.
  return m_profession;
}

void CICompositePlayer::LoadComponent(CompositeComponent *c, uint32_t index, uint32_t id) {
  bool real = true;
  ComponentLoad(c, id, m_sex, m_resolution, &real);
  // Not real means the component's content is not there yet; the bit makes Rebuild refresh it
  // until it is.
  if (!real)
    m_loading |= 1u << index;
}

bool CICompositePlayer::Create(uint32_t flags, uint32_t resolution, uint32_t appearance,
                               const float position[3], float *scale) {
  m_flags = flags;
  m_resolution = resolution;
  m_appearance = appearance;
  // Race and profession are reduced to valid indices before they reach any table.
  uint32_t g0 = CompositeAppearanceSlot(appearance, CHAR_APPEARANCE_RACE) % GROUPS;
  uint32_t s0 = CompositeAppearanceSlot(appearance, CHAR_APPEARANCE_SEX);
  uint32_t p0 = CompositeAppearanceSlot(appearance, CHAR_APPEARANCE_PROFESSION) % COMPOSITE_PROFESSIONS;
  uint32_t g = g0, s = s0, p = p0;
  // Tries the races first, then the other sex, then the next profession. A request for race 1, sex
  // 0, profession 4 continues with races 2 and 0, then races 1, 2, 0 of sex 1, then race 1, sex 0
  // of profession 5.
  for (;;) {
    const char *missing = MissingAssets(flags, g, s, p);
    if (!missing)
      break;
    // Only the requested combination logs its gap; the ones tried after it stay quiet.
    if (g == g0 && s == s0 && p == p0)
      LogCombination(missing, g, s, p);
    g = (g + 1) % GROUPS;
    if (g == g0) {
      s ^= 1;
      if (s == s0) {
        p = (p + 1) % COMPOSITE_PROFESSIONS;
        // Back at the first profession, every combination has been tried. The composite then keeps
        // a default model and returns false without parts or a pending rebuild.
        if (p == p0) {
          // Content may still be downloading: show a stand-in model.
          LogMsgA(2, "Failed to find any composite assets");
          m_model = ModelCreateDefault(DEFAULT_MODEL, position);
          if (scale)
            *scale = 1.0f;
          return false;
        }
      }
    }
  }
  if (g != g0 || s != s0 || p != p0)
    LogCombination("Substituting", g, s, p);
  // The combination found is stored, while m_appearance keeps the word as requested. These must be
  // set before ApplyAppearance and LoadComponent, which read them.
  m_group = g;
  m_sex = s;
  m_profession = p;

  uint32_t skeleton = First(flags & COMPOSITE_CREATE_ALT_SKELETON ? TYPE_SKELETON_ALT : TYPE_SKELETON, g, p);
  uint32_t createFlags = PLAYER_CREATE_FLAGS;
  if (flags & COMPOSITE_CREATE_FULL_DETAIL)
    createFlags |= MODEL_CREATE_FULL_DETAIL;
  m_model = CompositeCreatePlayerModel(SexGeometry(skeleton, s), resolution, position, createFlags);
  float v = CompositePlayerScale(p, s, BodyValue(appearance));
  ModelSetScale(m_model, v);
  if (scale)
    *scale = v;
  ApplyAppearance();
  // Types 3 to 6 are the body parts that MissingAssets checked; each takes the skin colour as its
  // colour B.
  for (uint32_t type : {3u, 5u, 6u, 4u}) {
    uint32_t component = ConstCompositeGetComponent(type);
    LoadComponent(&m_componentBase[component], component, First(type, g, p));
    ComponentSetColorB(&m_componentBase[component], AppearanceColor(false,
        CompositeAppearanceSlot(appearance, CHAR_APPEARANCE_SKIN_COLOR), g, s, p));
  }
  // Marks components 0 to 7, so the first Rebuild sends the whole geometry list and paints each
  // visible part.
  m_geometryChanged = m_textureChanged = 0xff;
  MarkPending();
  return true;
}

// Face (component 0) and hair (component 2) from the appearance word.
void CICompositePlayer::ApplyAppearance() {
  // Loads into entries 0 and 2 as they stand; SetAppearance moves their old contents out
  // beforehand.
  uint32_t a = m_appearance, s = m_sex, p = m_profession;
  const uint8_t *hairColor =
      AppearanceColor(true, CompositeAppearanceSlot(a, CHAR_APPEARANCE_HAIR_COLOR), m_group, s, p);
  const uint8_t *skinColor =
      AppearanceColor(false, CompositeAppearanceSlot(a, CHAR_APPEARANCE_SKIN_COLOR), m_group, s, p);

  uint32_t face = CompositeAppearanceSlot(a, CHAR_APPEARANCE_FACE);
  uint32_t faceGroup = m_group;
  if (p) {
    // The face number runs on through the groups' lists. With 5 faces in group 0 and 4 in group 1,
    // face 7 becomes face 2 of group 1. A number past all lists stays with m_group, and Pick wraps
    // the remainder.
    for (uint32_t group = 0; group < GROUPS; ++group) {
      uint32_t count = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, group, p, s);
      if (face < count) {
        faceGroup = group;
        break;
      }
      face -= count;
    }
  }
  uint32_t faceId = Pick(TYPE_FACE + (1 - s), faceGroup, p, face);
  if (!faceId)
    faceId = First(TYPE_FACE + (1 - s), m_group, p);
  LoadComponent(&m_componentBase[0], 0, faceId);
  ComponentSetColorA(&m_componentBase[0], hairColor);
  ComponentSetColorB(&m_componentBase[0], skinColor);

  uint32_t style = CompositeAppearanceSlot(a, CHAR_APPEARANCE_HAIR_STYLE), styleGroup = m_group;
  if (p)
    ConstCharResolveHairStyle(style, p, &style, &styleGroup, s);
  uint32_t hairId = Pick(TYPE_HAIR + (1 - s), styleGroup, p, style);
  if (!hairId)
    hairId = First(TYPE_HAIR + (1 - s), m_group, p);
  LoadComponent(&m_componentBase[2], 2, hairId);
  // Hair takes only the hair colour; it has no skin part, which is why a skin change in
  // SetAppearance leaves out component 2.
  ComponentSetColorA(&m_componentBase[2], hairColor);
}

// Returns 0, with nothing changed, when profession, race or sex differ: those need a new
// composite, since skeleton and parts depend on them. The scale is written only when a different
// word is accepted.
uint32_t CICompositePlayer::SetAppearance(uint32_t appearance, float *scale) {
  uint32_t old = m_appearance;
  if (old == appearance)
    return 1;
  auto slot = [](uint32_t word, uint32_t s) { return CompositeAppearanceSlot(word, s); };
  auto differs = [&](uint32_t s) { return slot(old, s) != slot(appearance, s); };
  if (differs(CHAR_APPEARANCE_PROFESSION) || differs(CHAR_APPEARANCE_RACE) ||
      differs(CHAR_APPEARANCE_SEX))
    return 0;
  m_appearance = appearance;
  float v = CompositePlayerScale(m_profession, m_sex, BodyValue(appearance));
  if (differs(CHAR_APPEARANCE_BODY))
    ModelSetScale(m_model, v);
  if (scale)
    *scale = v;
  const uint8_t *skinColor = AppearanceColor(
      false, slot(appearance, CHAR_APPEARANCE_SKIN_COLOR), m_group, m_sex, m_profession);
  if (differs(CHAR_APPEARANCE_SKIN_COLOR)) {
    // Empty components are left alone; colouring applies only to parts that are loaded.
    for (uint32_t c : {0u, 3u, 4u, 5u, 6u})
      if (m_componentBase[c].m_id)
        ComponentSetColorB(&m_componentBase[c], skinColor);
    m_textureChanged = 0xffff;
  }
  bool faceChanged = differs(CHAR_APPEARANCE_FACE);
  bool styleChanged = differs(CHAR_APPEARANCE_HAIR_STYLE);
  bool hairColorChanged = differs(CHAR_APPEARANCE_HAIR_COLOR);
  // Reloading only what changed keeps the other components' textures.
  CompositeComponent keep0 = m_componentBase[0], keep2 = m_componentBase[2];
  // The copies above now own the old contents. Emptying the entries by assignment, without
  // ComponentClear, keeps the coming load from touching what the copies hold.
  m_componentBase[0] = CompositeComponent{};
  m_componentBase[2] = CompositeComponent{};
  ApplyAppearance();
  // Of the old and the new face exactly one is cleared and the other ends up in the entry. The
  // face carries both hair and skin colour, so either change repaints it, but only another face
  // changes geometry.
  if (faceChanged || hairColorChanged || differs(CHAR_APPEARANCE_SKIN_COLOR)) {
    ComponentClear(&keep0);
    m_textureChanged |= 1;
    if (faceChanged)
      m_geometryChanged |= 1;
  } else {
    // Nothing about the face changed: the fresh load is dropped and the old contents return.
    ComponentClear(&m_componentBase[0]);
    m_componentBase[0] = keep0;
  }
  if (hairColorChanged || styleChanged) {
    ComponentClear(&keep2);
    // Bit value 4 is component 2. A new hair colour alone repaints it and leaves the geometry list
    // as it is.
    m_textureChanged |= 4;
    if (styleChanged)
      m_geometryChanged |= 4;
  } else {
    ComponentClear(&m_componentBase[2]);
    m_componentBase[2] = keep2;
  }
  MarkPending();
  return 1;
}

// Puts a composite item into the component its type belongs to. An unknown id, another
// profession's item, a DEV item or a type without a component is logged and leaves the composite
// unchanged.
void CICompositePlayer::SetItem(uint32_t id, uint32_t dyeValue, uint32_t itemFlags,
                                uint32_t material) {
  const CompositeItem *found = CompositeFindItem(id);
  if (!found) {
    LogMsgA(2, "Composite item %u is not in the composite data", id);
    return;
  }
  const CompositeItem &item = *found;
  if (CompositeItemProfession(item) != m_profession) {
    LogMsgA(2, "Composite item %u is not compatible with character profession %u", id, m_profession);
    return;
  }
  if (item.data & COMPOSITE_DATA_DEV) {
    LogMsgA(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build", id);
    return;
  }
  uint32_t c = ConstCompositeGetComponent(CompositeItemType(item));
  if (c == COMPOSITE_COMPONENT_NONE) {
    LogMsgA(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
    return;
  }
  // The same id again keeps the loaded component and only recolours and repaints it.
  if (m_componentItem[c].m_id != id) {
    // The bit may still be set for the item being replaced; LoadComponent sets it again if the new
    // one is not ready.
    m_loading &= ~(1u << c);
    LoadComponent(&m_componentItem[c], c, id);
    m_geometryChanged |= 1u << c;
  }
  if (!ConstItemColorIsIdentity(dyeValue, itemFlags)) {
    float adjust[COLOR_ADJUST_FLOATS];
    ConstItemColorDecode(dyeValue, itemFlags, material, adjust);
    ComponentSetColor(&m_componentItem[c], adjust);
  }
  // The costume lookups take profession - 1, which for profession 0 would wrap around to the
  // largest value.
  if (m_profession >= 1) {
    uint32_t column = m_profession - 1;
    if (ConstCostumeFindBodySet(id, column) == BODY_SET_HIDES_HEAD)
      SetVisibility(0, 7, 0, 7);
    uint32_t hat = ConstCostumeFindHatSet(id, column);
    if (hat == 10 || hat == 12 || hat == 13 || hat == 16 || hat == 17)
      SetVisibility(0, 1, 0, 1);
  }
  m_textureChanged |= 1u << c;
  MarkPending();
}

void CICompositePlayer::SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItem,
                                      uint32_t hideItem) {
  // Each argument is a mask with one bit per component: 7 covers components 0 to 2, 1 only
  // component 0. Show is applied after hide and wins where both name a bit. Visible bits 0xff with
  // a hide mask of 7 become 0xf8.
  uint16_t base = (uint16_t)((m_baseVisible & ~hideBase) | showBase);
  uint16_t item = (uint16_t)((m_itemVisible & ~hideItem) | showItem);
  // Only components whose visibility really flips are marked, so repeating a call costs no
  // repaint.
  uint16_t changed = (uint16_t)((base ^ m_baseVisible) | (item ^ m_itemVisible));
  m_baseVisible = base;
  m_itemVisible = item;
  m_geometryChanged |= changed;
  m_textureChanged |= changed;
  MarkPending();
}

// Slot 7's costume and slot 8's helmet decide whether the head shows.
void CICompositePlayer::ApplyHeadCostumes() {
  if (m_slotItemData[SLOT_COSTUME_BODY].fileId == COMPOSITE_COSTUME_HIDES_HEAD) {
    SetVisibility(0, 7, 0, 7);
  } else {
    // Everything is shown before the hat hides the face again, so the result depends only on the
    // two slots and not on what was hidden before.
    SetVisibility(7, 0, 7, 0);
    if (IsFaceHidingHat(m_slotItemData[SLOT_COSTUME_HEAD].fileId))
      SetVisibility(0, 1, 0, 1);
  }
}

// Does not mark the composite pending; the caller does, either directly or through SetVisibility.
void CICompositePlayer::ClearItemComponent(uint32_t component) {
  ComponentClear(&m_componentItem[component]);
  m_loading &= ~(1u << component);
  m_geometryChanged |= 1u << component;
  m_textureChanged |= 1u << component;
}

void CICompositePlayer::ApplySlot(uint32_t slot) {
  if (slot == SLOT_COSTUME_HEAD) {
    // The head slot takes over from items in components 1 and 2, so those go before visibility is
    // settled.
    ClearItemComponent(1);
    ClearItemComponent(2);
    ApplyHeadCostumes();
    return;
  }
  if (slot == SLOT_COSTUME_BODY) {
    ApplyHeadCostumes();
    return;
  }
  const CompositeItemData &data = m_slotItemData[slot];
  // The two costume slots have returned by now and may be empty; any other slot must hold an item
  // here.
  ASSERT_MSG(data.fileId, "itemData.fileId");
  // With the composite flag, fileId is an id in the composite data. Without it the base class
  // handles the slot.
  if (data.flags & ITEM_FLAG_COMPOSITE)
    SetItem(data.fileId, data.dyeValue, data.flags, data.material);
  else
    CIComposite::ApplySlot(slot);
}

void CICompositePlayer::RefreshSlot(uint32_t slot) {
  const CompositeItemData &data = m_slotItemData[slot];
  // Unlike ApplySlot, this accepts an empty slot and leaves it to the base class.
  if ((data.flags & ITEM_FLAG_COMPOSITE) && data.fileId)
    SetItem(data.fileId, data.dyeValue, data.flags, data.material);
  else
    CIComposite::RefreshSlot(slot);
}

// The slot's data must still describe the item being removed: both the visibility and the
// component to clear are worked out from it.
void CICompositePlayer::RemoveItem(uint32_t slot) {
  if (slot == SLOT_COSTUME_BODY) {
    if (m_slotItemData[SLOT_COSTUME_BODY].fileId == COMPOSITE_COSTUME_HIDES_HEAD)
      SetVisibility(7, 0, 7, 0);
    // Showing the head above also showed the face, which a face-hiding hat still worn in slot 8
    // must cover again.
    if (IsFaceHidingHat(m_slotItemData[SLOT_COSTUME_HEAD].fileId))
      SetVisibility(0, 1, 0, 1);
    return;
  }
  if (slot == SLOT_COSTUME_HEAD) {
    if (IsFaceHidingHat(m_slotItemData[SLOT_COSTUME_HEAD].fileId))
      SetVisibility(1, 0, 1, 0);
    // The mirror case: the face bit just shown is hidden again while the costume in slot 7 covers
    // the whole head.
    if (m_slotItemData[SLOT_COSTUME_BODY].fileId == COMPOSITE_COSTUME_HIDES_HEAD)
      SetVisibility(0, 7, 0, 7);
    return;
  }
  const CompositeItemData &data = m_slotItemData[slot];
  if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
    CIComposite::RemoveItem(slot);
    return;
  }
  // The component follows from the item's type and not from the slot number.
  uint32_t c = ComponentOfId(data.fileId);
  if (c == COMPOSITE_COMPONENT_NONE) {
    LogMsgA(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
            data.fileId);
    return;
  }
  ClearItemComponent(c);
  // The hair and component 1 share the head: one goes with the other.
  if (c == 1)
    ClearItemComponent(2);
  else if (c == 2)
    ClearItemComponent(1);
  MarkPending();
}

uint32_t CICompositePlayer::GetItemClassFlags(uint32_t slot) {
  const CompositeItemData &data = GetSlotItemData(slot);
  if (!data.fileId)
    return 0;
  if (!(data.flags & ITEM_FLAG_COMPOSITE))
    return CIComposite::GetItemClassFlags(slot);
  uint32_t c = ComponentOfId(data.fileId);
  if (c == COMPOSITE_COMPONENT_NONE) {
    LogMsgA(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
            data.fileId);
    return 0;
  }
  // Rebuild records where the item's geometry sits in the model's list, and the class flags are
  // read at that position. The answer therefore describes the last rebuild, and is 0 for an item
  // that is hidden or has no geometry.
  uint8_t index = m_componentClassIndex[c];
  return index == COMPOSITE_CLASS_NONE ? 0 : m_classFlags[index];
}

uint32_t CICompositePlayer::AcceptLinkModel(HModel model) {
  // Only composites created with COMPOSITE_CREATE_LOADED_LINKS wait for a linked model to load;
  // others take it at once.
  if (m_flags & COMPOSITE_CREATE_LOADED_LINKS)
    return ModelIsLoaded(model);
  return 1;
}

uint32_t CICompositePlayer::Rebuild() {
  // Components 0 to 2 are repainted as a set: a change in component 1 alone, mask 2, becomes mask
  // 7.
  if (m_textureChanged & 7)
    m_textureChanged |= 7;
  uint32_t rv = CIComposite::Rebuild();
  ASSERT_MSG(rv, "rv");
  for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
    if (!(m_loading & (1u << c)))
      continue;
    // A missing base or item counts as done, so a bit left over from a cleared component also goes
    // away here.
    bool baseDone = true, itemDone = true;
    if (m_componentBase[c].m_id)
      ComponentRefresh(&m_componentBase[c], &baseDone);
    if (m_componentItem[c].m_id)
      ComponentRefresh(&m_componentItem[c], &itemDone);
    if (baseDone && itemDone) {
      m_loading &= ~(1u << c);
      // Base and item are both ready now. Setting the bits before the test below brings them into
      // the model in this same pass.
      m_geometryChanged |= 1u << c;
      m_textureChanged |= 1u << c;
    }
  }
  // Returns before the class indices are reset, so they stay valid for the geometry already in the
  // model. A zero result means that some component is still loading.
  if (!m_geometryChanged && !m_textureChanged)
    return m_loading == 0;

  std::memset(m_componentClassIndex, COMPOSITE_CLASS_NONE, sizeof(m_componentClassIndex));
  uint32_t geometry[COMPOSITE_GEOMETRIES];
  uint32_t count = 0;
  for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
    const CompositeComponent &base = m_componentBase[c];
    const CompositeComponent &item = m_componentItem[c];
    bool baseCounts = (m_baseVisible & (1u << c)) && base.m_id;
    bool itemCounts = (m_itemVisible & (1u << c)) && item.m_id;
    bool overlay = false;
    uint32_t itemGeometry = itemCounts ? ComponentGetGeometry(&item, &overlay) : 0;
    // An item's geometry replaces the base part unless it is an overlay, when both are listed. An
    // item without geometry leaves the base part in place and is only painted.
    if (baseCounts && (!itemGeometry || overlay)) {
      bool unused;
      if (uint32_t g = ComponentGetGeometry(&base, &unused))
        geometry[count++] = g;
    }
    if (itemGeometry) {
      // Taken before the append, so it is the item's own position. If component 0 adds its base
      // and component 3 a base and an overlay item, the entries are 0, 1 and 2, and component 3
      // records 2.
      m_componentClassIndex[c] = (uint8_t)count;
      geometry[count++] = itemGeometry;
    }
    if (m_textureChanged & (1u << c)) {
      // The base is painted first so that the item's texture lands on top of it, even where the
      // item's geometry has replaced the base part.
      if (baseCounts)
        ComponentPaint(&base, m_model, m_profession, m_sex, c, m_resolution);
      if (itemCounts)
        ComponentPaint(&item, m_model, m_profession, m_sex, c, m_resolution);
    }
  }
  // The list is collected in full even for a texture change, since the class indices need it, but
  // it is sent only when geometry changed. An empty list leaves the model's geometry as it was.
  if (count && m_geometryChanged) {
    ModelSetGeometryFileIds(m_model, count, geometry, nullptr);
    std::memcpy(m_geometryIds, geometry, sizeof(geometry[0]) * count);
    m_geometryCount = count;
  }
  m_geometryChanged = m_textureChanged = 0;
  return m_loading == 0;
}

void CICompositePlayer::SetEmblem(const CompositeTabard *tabard, uint32_t teamColorId) {
  uint32_t emblem = First(TYPE_EMBLEM, m_group, m_profession);
  if (!emblem) {
    LogMsgA(2, "Composite: no emblems found for profession %u", m_profession);
    return;
  }
  // The tabard is painted directly into the model's texture 2, so the model must already have one.
  // The reference obtained here is closed after painting.
  HGrTexture texture = nullptr;
  ModelGetTexture(m_model, 2, &texture, nullptr);
  if (!texture) {
    LogMsgA(2, "Composite: emblem texture not found in model for profession %u", m_profession);
    return;
  }
  CompositePaintTabard(texture, m_resolution, teamColorId, tabard);
  HandleClose(texture);
  if (teamColorId) {
    uint32_t argb = 0;
    ConstColorGetTeamColor(&argb, teamColorId);
    // Each colour byte is scaled to 0..1: 0xFF8000 gives 1.0, about 0.502 and 0.0.
    const float color[4] = {(float)((argb >> 16) & 0xff) / 255.0f,
                            (float)((argb >> 8) & 0xff) / 255.0f, (float)(argb & 0xff) / 255.0f,
                            0.0f};
    ModelSetShaderParam(m_model, 3, color);
  }
  CompositeComponent &c = m_componentBase[COMPOSITE_EMBLEM_COMPONENT];
  // Compared before LoadComponent replaces the id. The same emblem with another tabard or colour
  // needs only a repaint.
  if (c.m_id != emblem)
    m_geometryChanged |= 1u << COMPOSITE_EMBLEM_COMPONENT;
  LoadComponent(&c, COMPOSITE_EMBLEM_COMPONENT, emblem);
  m_textureChanged |= 1u << COMPOSITE_EMBLEM_COMPONENT;
  MarkPending();
}

void CICompositePlayer::SetTeamColor(uint32_t teamColorId) {
  // A null tabard leaves just the team colour for the painter; the emblem component is still
  // loaded if it was absent.
  SetEmblem(nullptr, teamColorId);
}

void CICompositePlayer::ClearEmblem() {
  ComponentClear(&m_componentBase[COMPOSITE_EMBLEM_COMPONENT]);
  m_geometryChanged |= 1u << COMPOSITE_EMBLEM_COMPONENT;
  m_textureChanged |= 1u << COMPOSITE_EMBLEM_COMPONENT;
  MarkPending();
}

void CICompositePlayer::GetSummary(CompositeSummary *summary) {
  *summary = CompositeSummary{};
  summary->appearance = m_appearance;
  // The order is fixed and skipped slots leave no gap: with only slots 2 and 3 worn they become
  // entries 0 and 1. At most five entries are written.
  for (uint32_t slot : {4u, 2u, 6u, 3u, 5u}) {
    const CompositeItemData &data = m_slotItemData[slot];
    if (!data.fileId || !(data.flags & ITEM_FLAG_COMPOSITE))
      continue;
    uint32_t n = summary->count++;
    summary->ids[n] = data.fileId;
    summary->dyes[n] = data.dyeValue;
    // An undyed item reports material 0, and a dyed one without a material reports 43, so 0 always
    // means undyed here.
    summary->materials[n] = (data.flags & ITEM_FLAG_DYED) ? (data.material ? data.material : 43u) : 0u;
  }
}

void CICompositePlayer::ClearItems() {
  // Only the loaded components go; m_slotItemData keeps its entries.
  for (CompositeComponent &c : m_componentItem)
    ComponentClear(&c);
  m_geometryChanged = m_textureChanged = 0xffff;
  MarkPending();
}

uint32_t CompositePlayerItemGeometry(uint32_t id, const CICompositePlayer *composite) {
  const CompositeItem *found = CompositeFindItem(id);
  if (!found || CompositeItemType(*found) < COMPOSITE_TYPE_FIRST_ITEM) {
    LogMsgA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
    return 0;
  }
  // A display file is preferred because it does not depend on sex. Otherwise the composite's sex
  // decides, with sex 0 when there is no composite.
  uint32_t file = found->file[COMPOSITE_FILE_DISPLAY];
  if (!file)
    file = SexGeometry(id, composite && composite->m_sex ? 1 : 0);
  if (!file)
    LogMsgA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.", id);
  return file;
}

// Makes a model of one item apart from any player. The item must be a composite one; if its parts
// cannot be found, the default model is returned.
HModel CompositePlayerItemModel(const CICompositePlayer *composite, uint32_t itemId,
                                const float position[3]) {
  ASSERT_MSG(itemId, "itemId");
  CompositeItemData data = {};
  CompositeGetServices().itemGetData(itemId, &data);
  ASSERT_MSG(data.flags & ITEM_FLAG_COMPOSITE, "data.flags & ITEM_FLAG_COMPOSITE");
  uint32_t id = data.fileId;
  const CompositeItem *found = CompositeFindItem(id);
  if (!found || CompositeItemType(*found) < COMPOSITE_TYPE_FIRST_ITEM) {
    LogMsgA(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
    return ModelCreateDefault(DEFAULT_MODEL, position);
  }
  const CompositeItem &item = *found;
  // A display file is a complete model, so it needs no skeleton, geometry list or painting.
  if (uint32_t display = item.file[COMPOSITE_FILE_DISPLAY]) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(display, path);
    return ModelCreate(path, position, 0, nullptr);
  }
  uint32_t sex = composite ? composite->m_sex : 0;
  uint32_t geometry = SexGeometry(id, sex);
  if (!geometry) {
    // An item made for one sex only is shown on that sex. The changed value is used from here on,
    // so that skeleton, textures and geometry match.
    sex ^= 1;
    geometry = SexGeometry(id, sex);
  }
  if (!geometry) {
    LogMsgA(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
    return ModelCreateDefault(DEFAULT_MODEL, position);
  }
  uint32_t profession = CompositeItemProfession(item);
  uint32_t chapter = profession && profession < COMPOSITE_PROFESSIONS
                         ? ConstCharGetProfessionChapter(profession)
                         : 0;
  // Chapters count from 1 and groups from 0: chapter 2 reads group 1. Profession 0 or one out of
  // range has no chapter and uses group 0.
  uint32_t group = chapter ? chapter - 1 : 0;
  uint32_t skeleton = First(TYPE_SKELETON, group, profession);
  if (!skeleton || !SexGeometry(skeleton, sex)) {
    LogMsgA(2, "Composite: Failed to find skeleton for composite item %u", id);
    return ModelCreateDefault(DEFAULT_MODEL, position);
  }
  HModel model = CompositeCreatePlayerModel(SexGeometry(skeleton, sex), ITEM_MODEL_RESOLUTION,
                                            position, COMPOSITE_MODEL_ARMOR_ONLY);
  ModelSetGeometryFileIds(model, 1, &geometry, nullptr);
  CompositeComponent component = {};
  // No readiness flag is asked for, because no Rebuild follows for this model: it is painted once,
  // with what is there now.
  ComponentLoad(&component, id, sex, ITEM_MODEL_RESOLUTION, nullptr);
  if (!ConstItemColorIsIdentity(data.dyeValue, data.flags)) {
    float adjust[COLOR_ADJUST_FLOATS];
    ConstItemColorDecode(data.dyeValue, data.flags, data.material, adjust);
    ComponentSetColor(&component, adjust);
  }
  ComponentPaint(&component, model, profession, sex, ConstCompositeGetComponent(CompositeItemType(item)),
                 ITEM_MODEL_RESOLUTION);
  // The component is only needed for painting, and as a local it must be cleared by hand before it
  // goes out of scope.
  ComponentClear(&component);
  return model;
}
