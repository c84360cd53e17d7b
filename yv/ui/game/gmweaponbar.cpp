// The weapon-set bar and its slots.
#include "yv/ui/game/gmweaponbar.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/item/cli/itcli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/gmweaponbar_internal.h"
#include "yv/ui/uiicon.h"

namespace {

enum : uint32_t {
  ART_BACKGROUND = 144758,
  ART_LABELS = 143032,
  TEXTURE_FLAGS = 16,
  TEXTURE_OP = 7,
  MATERIAL_FLAGS = 0x3E2,
  LAYER_FLAGS_BACK = 2432,
  LAYER_FLAGS_FRONT = 2458,
  LAYER_FLAGS_ICON = 2432,
  RENDER_LAYER = 6,
  CONTENT_LAYER = 4,
  // Lies outside the code ranges that GmWeaponBarKeyCell maps, so an unbound set ends up with the
  // KEY_LABEL_NONE cell.
  KEY_NONE = 117,
  // The last cell of the five by five label sheet: column 4, row 4.
  KEY_LABEL_NONE = 24,
  LOGICAL_KEY_SET_FIRST = 129,  // + set
  EQUIP_MASK_WEAPONS = 0x3,
  DRAG_ITEM = 5,
  DROP_ACCEPT = 6,
  NAME_FLAGS = 255,
  // Outside the valid set range, so it can stand for "no selection waiting" in Bar::m_pending.
  NO_SET = 0xFFFFFFFF,
};

constexpr float CELL_UNITS = 52.0f;
constexpr float LABEL_UNITS = 24.0f;
constexpr float SCALE_REST = 0.75f;
constexpr float SCALE_ACTIVE = 1.0f;
// The way from rest to active is 0.25, so a full growth or shrink takes 0.125 seconds.
constexpr float SCALE_PER_SECOND = 2.0f;
constexpr float LABEL_CELL_UV = 0.1875f;  // 24 of 128 texels
// Measured in label cells, not texture units: 0.0390625 of a 24-texel cell moves the sample start
// by 0.9375 texel.
constexpr float LABEL_INSET = 0.0390625f;
constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// ---- Services ----------------------------------------------------------------------

const GmWeaponBarServices DEFAULT_SERVICES = {
    ItemCliHasInventory,
    ItemCliGetActiveWeaponSet,
    ItemCliGetWeaponSet,
    CharCliWeaponSetSelect,
    CharCliWeaponSetSwap,
    CharCliAgentGetControlled,
    CharCliAgentGetBundle,
    CharCliDropBundle,
    GmChatIsCallTargetKeyDown,
    PrefGetFlag,
    ItemCliCanEquip,
    ItemCliGetEquipSlotMask,
};
// Borrowed, not owned. The bar and its slots reach game state through this one table, so a swap
// affects them at once.
const GmWeaponBarServices *s_services = &DEFAULT_SERVICES;

const GmWeaponBarServices &Svc() {
  return *s_services;
}

// Without an inventory the answer is set 0, so callers always have a usable index.
uint32_t ActiveSet() {
  return Svc().hasInventory() ? Svc().activeSet() : 0;
}

void WeaponSet(uint32_t set, uint32_t pair[2]) {
  // Cleared first, so without an inventory the caller sees two empty hands instead of stale ids.
  pair[0] = pair[1] = 0;
  if (Svc().hasInventory())
    Svc().weaponSet(set, pair);
}

// The sets' preferences are consecutive, starting at GM_WEAPON_BAR_PREF_FIRST; OnPref reverses the
// same mapping.
bool SetEnabled(uint32_t set) {
  return Svc().prefFlag(GM_WEAPON_BAR_PREF_FIRST + set) != 0;
}

// ---- Class data --------------------------------------------------------------------

// The slots' background, shared while a bar exists.
HGrTexture s_bgTex;

// The caller owns the returned handle and closes it.
HGrTexture LoadTexture(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, TEXTURE_FLAGS);
}

// A quad over (0, 0)-(size, size) showing the whole texture, stored upward
// as the frames draw.
HGrGeoset CreateQuad(float x0, float y0, float size) {
  // The member order and sizes must match QUAD_FVF: a position followed by one texture coordinate
  // pair.
  struct {
    float pos[3];
    float uv[2];
  } v[4];
  for (uint32_t i = 0; i < 4; ++i) {
    // Bit 0 of the index picks right, bit 1 picks top, giving bottom left, bottom right, top left,
    // top right. The v coordinate runs against y, so the top corners get v = 0.
    const bool right = i & 1, top = i >> 1;
    v[i] = {{x0 + (right ? size : 0), y0 + (top ? size : 0), 0},
            {right ? 1.0f : 0.0f, top ? 0.0f : 1.0f}};
  }
  // Two triangles with the same winding that share the diagonal between corners 1 and 2.
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  return GrGeosetCreate(4, QUAD_FVF, v, 6, indices, 0);
}

// Builds the matrix on the texture stack and hands it to the model's numbered slot. The push and
// pop leave the caller's texture transform as it was.
void SetTextureTransform(HGrModel model, uint32_t slot, float su, float sv, float tu, float tv) {
  const float scale[3] = {su, sv, 1}, move[3] = {tu, tv, 0};
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, move);
  GrModelSetTextureTransform(model, slot);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// ---- The slot ----------------------------------------------------------------------

struct Slot {
  float m_width = 0, m_height = 0;
  uint32_t m_frameId = 0;
  uint32_t m_set = 0;
  // Pixels per cell unit, refreshed in DrawSlot when the size changes. HitTest uses it, and until
  // the first draw assumes a 52 pixel cell.
  float m_sizeFactor = 1.0f;
  // Moves between SCALE_REST and SCALE_ACTIVE; it drives the drawn size, the model's alpha and the
  // clickable area.
  float m_scale = SCALE_REST;
  HGrModel m_model = nullptr;
  HGrMaterial m_cellMaterial = nullptr;
  HGrMaterial m_labelMaterial = nullptr;
  uint32_t m_items[2] = {};  // main hand, off hand
  bool m_active = false;
  // True exactly while the tick message is registered, which keeps TellActive from registering it
  // twice.
  bool m_animating = false;
  // The key whose label the current model shows. The start value matches no label, so the first
  // ApplyLabel with a model sets one.
  uint32_t m_keyCode = 0xFFFFFFFF;
};

void Redraw(Slot *s) {
  FrameContentInvalidateLayers(s->m_frameId, 1u << CONTENT_LAYER);
}

void ReadItems(Slot *s) {
  uint32_t pair[2] = {};
  WeaponSet(s->m_set, pair);
  s->m_items[0] = pair[0];
  s->m_items[1] = pair[1];
}

// Two halves of the background, then the off-hand and main-hand icons.
void BuildCellMaterial(Slot *s) {
  // The old material is released first, so the slot owns at most one. Callers must have m_items up
  // to date, because the icons are chosen from it.
  HandleCloseSafe(s->m_cellMaterial);
  s->m_cellMaterial = nullptr;
  HGrTexture textures[4];
  uint32_t ops[4], flags[4];
  int32_t sets[4], transforms[4];
  uint32_t n = 0;
  // The transform argument is the texture transform slot that BuildModel fills: 0 and 1 are the
  // background halves, 3 the icons. Slot 2 belongs to the label. At most four layers are added,
  // which is what the arrays hold.
  auto add = [&](HGrTexture texture, uint32_t layerFlags, int32_t transform) {
    textures[n] = texture;
    ops[n] = TEXTURE_OP;
    flags[n] = layerFlags;
    sets[n] = 0;
    transforms[n] = transform;
    ++n;
  };
  if (s_bgTex) {
    add(s_bgTex, LAYER_FLAGS_BACK, 0);
    add(s_bgTex, LAYER_FLAGS_FRONT, 1);
  }
  HGrTexture icons[2] = {};
  // Off hand first, so the main hand's icon comes last in the layer list. An empty hand, or an
  // icon that can't be had, adds no layer.
  for (uint32_t hand : {1u, 0u})
    if (s->m_items[hand] && (icons[hand] = UiIconGetItem(s->m_items[hand])))
      add(icons[hand], LAYER_FLAGS_ICON, 3);
  if (n)
    s->m_cellMaterial = GrMaterialCreate(n, textures, ops, flags, sets, transforms,
                                         MATERIAL_FLAGS, 0);
  // The icon handles were needed only to create the material. s_bgTex stays open because the bar
  // owns it and other slots use it.
  for (HGrTexture icon : icons)
    HandleCloseSafe(icon);
  // Submodel 0 is the cell quad, following the geometry order in BuildModel. Swapping the material
  // here avoids rebuilding the model when only the items change.
  if (s->m_model && s->m_cellMaterial)
    GrModelSetSubmodelMaterial(s->m_model, 0, s->m_cellMaterial);
}

void BuildModel(Slot *s) {
  HandleCloseSafe(s->m_model);
  s->m_model = nullptr;
  // The label sheet doesn't depend on items or size, so its material is made once and survives
  // model rebuilds.
  if (!s->m_labelMaterial) {
    HGrTexture labels = LoadTexture(ART_LABELS);
    const uint32_t op = TEXTURE_OP, flags = LAYER_FLAGS_ICON;
    const int32_t set = 0, transform = 2;
    s->m_labelMaterial = GrMaterialCreate(1, &labels, &op, &flags, &set, &transform,
                                          MATERIAL_FLAGS, 0);
    HandleCloseSafe(labels);
  }
  if (!s->m_cellMaterial)
    BuildCellMaterial(s);
  HGrGeoset cell = CreateQuad(0, 0, CELL_UNITS);
  // A 24 unit square from (28, 28) to (52, 52), the upper right corner of the cell, since y grows
  // upward.
  HGrGeoset label = CreateQuad(CELL_UNITS - LABEL_UNITS, CELL_UNITS - LABEL_UNITS, LABEL_UNITS);
  // This order fixes the submodel numbers; BuildCellMaterial relies on the cell being 0.
  HHandle geometry[2] = {cell, label};
  HGrMaterial materials[2] = {s->m_cellMaterial, s->m_labelMaterial};
  s->m_model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
  HandleCloseSafe(cell);
  HandleCloseSafe(label);
  if (!s->m_model)
    return;
  GrModelSetLayer(s->m_model, RENDER_LAYER);
  // Slots 0 and 1 each show half of the background's width: u from 0 to 0.5, then from 0.5 to 1.
  // Slot 3 leaves the icons unscaled.
  SetTextureTransform(s->m_model, 0, 0.5f, 1, 0, 0);
  SetTextureTransform(s->m_model, 1, 0.5f, 1, 0.5f, 0);
  SetTextureTransform(s->m_model, 3, 1, 1, 0, 0);
  s->m_keyCode = 0xFFFFFFFF;  // the new model has no label yet
}

uint32_t BoundKey(const Slot *s) {
  uint32_t index = 0, osKey = 0;
  // Asks once with index 0, so just the first key reported for the set is shown.
  if (FrameEnumKeyRemap(LOGICAL_KEY_SET_FIRST + s->m_set, &index, &osKey))
    return osKey;
  return KEY_NONE;
}

void ApplyLabel(Slot *s) {
  const uint32_t key = BoundKey(s);
  // With no model the key isn't recorded, so the label is still applied once a model exists.
  if (key == s->m_keyCode || !s->m_model)
    return;
  s->m_keyCode = key;
  const uint32_t cell = GmWeaponBarKeyCell(key);
  // Cells are numbered row by row, five to a row. Code 50 gives cell 1, so u starts at 1.0390625 *
  // 0.1875, texel 24.9375 of 128, and v at texel 0.9375.
  SetTextureTransform(s->m_model, 2, LABEL_CELL_UV, LABEL_CELL_UV,
                      ((float)(cell % 5) + LABEL_INSET) * LABEL_CELL_UV,
                      ((float)(cell / 5) + LABEL_INSET) * LABEL_CELL_UV);
}

void ApplyTransform(Slot *s) {
  if (!s->m_model)
    return;
  const float sc = s->m_scale, w = s->m_width, h = s->m_height;
  // Fits the 52 unit cell to the shorter side of the frame, then shrinks it by the current scale.
  const float unit = sc * std::min(w, h) / CELL_UNITS;
  // The offset keeps the scaled cell centred in a square frame. At 52 by 52 and scale 0.75 it is
  // 6.5 on each axis, so the cell covers 6.5 to 45.5.
  const float scale[3] = {unit, unit, 1}, move[3] = {(1 - sc) * w / 2, (1 - sc) * h / 2, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, move);
  GrModelSetTransform(s->m_model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  // The scale also sets the alpha in the top byte, from 0 at rest to 255 when active, so size and
  // fade can't drift apart.
  const uint32_t color = (GmWeaponBarAlpha(sc) << 24) | 0xFFFFFF;
  GrModelSetColor(s->m_model, &color);
}

void SetTooltip(Slot *s) {
  const uint32_t main = s->m_items[0], off = s->m_items[1];
  // Empty hands must clear the tooltip, or the one for the previous items would stay.
  if (!main && !off) {
    FrameClearTooltip(s->m_frameId);
    return;
  }
  if (main && off) {
    GmTipItemCreateEx pair = {main, off, NAME_FLAGS};
    FrameSetTooltip(s->m_frameId, 0, GmTipItemPairProc, &pair, sizeof pair);
  } else {
    GmTipItemCreate one = {main ? main : off, NAME_FLAGS};
    FrameSetTooltip(s->m_frameId, 0, GmTipItemProc, &one, sizeof one);
  }
  FrameSetTooltipPlacement(s->m_frameId, FRAME_TIP_TOP | FRAME_TIP_LEFT,
                           FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {0, 0});
}

void DrawSlot(Slot *s, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & (1u << CONTENT_LAYER)))
    return;
  const float w = draw->clientSize[0], h = draw->clientSize[1];
  // A new size or a missing model forces a rebuild, so a failed creation is tried again on the
  // next draw.
  if (w != s->m_width || h != s->m_height || !s->m_model) {
    s->m_width = w;
    s->m_height = h;
    s->m_sizeFactor = std::min(w, h) / CELL_UNITS;
    BuildModel(s);
  }
  // Items come before the material, whose icons depend on them, and before the tooltip set further
  // down.
  ReadItems(s);
  BuildCellMaterial(s);
  s->m_active = s->m_set == ActiveSet();
  // The active cell grows over its neighbours, so it must lie above them.
  FrameSetZOrder(s->m_frameId, s->m_active ? 1 : 0);
  // While the shrink or growth runs the tick owns the scale.
  if (!s->m_animating)
    s->m_scale = s->m_active ? SCALE_ACTIVE : SCALE_REST;
  ApplyTransform(s);
  // Has to follow BuildModel, which resets m_keyCode so that the label is applied again to a new
  // model.
  ApplyLabel(s);
  SetTooltip(s);
  if (s->m_model)
    FrameContentAddModels(s->m_frameId, 1, &s->m_model, CONTENT_LAYER);
}

void Tick(Slot *s, float seconds) {
  const float step = SCALE_PER_SECOND * seconds;
  bool done;
  // The direction follows m_active on each tick, so a change halfway turns the motion around from
  // the current scale without a jump. The clamps land exactly on the end value, which makes the
  // comparisons for done reliable.
  if (s->m_active) {
    s->m_scale = std::min(s->m_scale + step, SCALE_ACTIVE);
    done = s->m_scale >= SCALE_ACTIVE;
  } else {
    s->m_scale = std::max(s->m_scale - step, SCALE_REST);
    done = s->m_scale <= SCALE_REST;
  }
  if (done) {
    s->m_animating = false;
    FrameUnregisterMessage(s->m_frameId, FRAME_MSG_TICK);
  }
  // Also needed on the last tick, to show the final scale.
  Redraw(s);
}

void TellActive(Slot *s, uint32_t set) {
  s->m_active = set == s->m_set;
  FrameSetZOrder(s->m_frameId, s->m_active ? 1 : 0);
  // The tick starts even for a slot that is already at its end scale; the first tick then clamps,
  // finds it done and unregisters.
  if (!s->m_animating) {
    s->m_animating = true;
    FrameRegisterMessage(s->m_frameId, FRAME_MSG_TICK);
  }
  Redraw(s);
}

// The item a drag of kind 5 carries, as the game view's drops read it.
uint32_t DraggedItem(const FrameDragMsg *drag) {
  // Zero means no usable item, and TakesWeapon refuses it.
  return drag && drag->type == DRAG_ITEM && drag->data ? *(const uint32_t *)drag->data : 0;
}

bool TakesWeapon(uint32_t item) {
  // Zero is rejected before the services are asked. Both the hover and the drop use this test, so
  // they agree on what a slot takes.
  return item && Svc().canEquip(item) && (Svc().equipSlotMask(item) & EQUIP_MASK_WEAPONS);
}

void Drop(Slot *s, const FrameDragMsg *drag) {
  const uint32_t item = DraggedItem(drag);
  if (!TakesWeapon(item))
    return;
  // The equip request carries only item and agent, no set, so this slot's set must be active
  // first. If it still isn't when the parent's selection returns, the drop ends without equipping.
  if (s->m_set != ActiveSet()) {
    uint32_t set = s->m_set;
    FrameNotifyParent(s->m_frameId, GM_WEAPON_BAR_NOTIFY_SELECT, &set, nullptr);
    if (!FrameIsValid(s->m_frameId) || s->m_set != ActiveSet())
      return;
  }
  uint32_t rec[2] = {item, Svc().controlledAgent()};
  if (rec[1])  // no character to equip while none is controlled
    FrameBroadcastMessage(GM_MSG_EQUIP_REQUEST, rec, nullptr);
}

void HitTest(const Slot *s, const FrameHitTestRec *hit) {
  if (!hit->result)
    return;
  // The same square ApplyTransform draws, not the whole frame, because neighbouring frames
  // overlap. In a 52 pixel frame at rest, half is 19.5, so hits run from 6.5 to 45.5.
  const float half = CELL_UNITS * s->m_sizeFactor * s->m_scale / 2;
  const float cx = hit->width / 2, cy = hit->height / 2;
  *hit->result = std::fabs(hit->x - cx) <= half && std::fabs(hit->y - cy) <= half ? 1 : 0;
}

void SlotNotice(Slot *s, uint32_t msgId, const void *param) {
  auto word = [&](uint32_t i) { return param ? ((const uint32_t *)param)[i] : 0u; };
  switch (msgId) {
    case UI_MSG_ITEM_ACTIVE_SET:
      // Word 1 holds the set, as TellSlots writes it.
      TellActive(s, word(1));
      break;
    case UI_MSG_ITEM_WEAPON_SET:
      if (word(1) == s->m_set) {
        ReadItems(s);
        BuildCellMaterial(s);
        SetTooltip(s);
        Redraw(s);
      }
      break;
    case UI_MSG_ITEM_ICON_CHANGED: {
      // Here param is the item id itself, not a pointer to a record.
      const uint32_t item = (uint32_t)(uintptr_t)param;
      // The zero check matters because an empty hand is stored as zero too.
      if (item && (item == s->m_items[0] || item == s->m_items[1])) {
        BuildCellMaterial(s);
        Redraw(s);
      }
      break;
    }
    default:
      break;
  }
}

// UI_MSG_ITEM_ACTIVE_SET is absent because the bar sends it to its slots directly through
// TellSlots.
const uint32_t SLOT_MESSAGES[] = {UI_MSG_ITEM_ICON_CHANGED, UI_MSG_ITEM_WEAPON_SET,
                                  FRAME_MSG_KEY_REMAP};

// ---- The bar -----------------------------------------------------------------------

struct Bar {
  uint32_t m_frameId = 0;
  uint32_t m_current = 0;
  // The set asked for but not yet answered. While it is set, Select ignores further requests.
  uint32_t m_pending = NO_SET;
};

const uint32_t BAR_MESSAGES[] = {PREF_MSG_FLAG, UI_MSG_ITEM_ACTIVE_SET, UI_MSG_ITEM_WEAPON_BAR};

// Yields 0 for a set without a slot frame, which is normal for a disabled set; callers test for
// it.
uint32_t SlotFrame(const Bar *bar, uint32_t set) {
  return FrameGetChild(bar->m_frameId, GM_WEAPON_BAR_CHILD_SLOT + (int32_t)set);
}

void TellSlots(const Bar *bar, uint32_t set) {
  // Same layout as the notice BarNotice reads: the set is in word 1.
  uint32_t rec[2] = {0, set};
  for (uint32_t i = 0; i < GM_WEAPON_BAR_SETS; ++i)
    if (uint32_t slot = SlotFrame(bar, i))
      FrameSendMessage(slot, UI_MSG_ITEM_ACTIVE_SET, rec, nullptr);
}

// The set number travels in the creation pointer itself, and GmWeaponBarSlotProc reads it back
// when the frame is created.
void CreateSlot(Bar *bar, uint32_t set) {
  static const char16_t *const NAMES[GM_WEAPON_BAR_SETS] = {u"Slot1", u"Slot2", u"Slot3",
                                                           u"Slot4"};
  FrameCreate(bar->m_frameId, 0, GM_WEAPON_BAR_CHILD_SLOT + (int32_t)set, GmWeaponBarSlotProc,
              (void *)(uintptr_t)set, NAMES[set]);
}

void Select(Bar *bar, uint32_t set) {
  ASSERT_MSG(set < GM_WEAPON_BAR_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
  if (set >= GM_WEAPON_BAR_SETS || bar->m_pending != NO_SET || !SetEnabled(set))
    return;
  if (set != bar->m_current) {
    // The slots start animating before the answer arrives. m_pending is stored before the service
    // call, so an answer delivered during that call would still find it; stored afterwards, it
    // would block later selections.
    TellSlots(bar, set);
    bar->m_pending = set;
    Svc().select(set);
  } else if (Svc().agentBundle(Svc().controlledAgent())) {
    // Choosing the set already in use, while the controlled agent carries a bundle, drops the
    // bundle.
    Svc().dropBundle();
  }
  // Runs after either branch: with the key down, the chosen set's items also go to the swap
  // service, unless both hands are empty.
  if (Svc().callTargetKeyDown()) {
    uint32_t pair[2] = {};
    WeaponSet(set, pair);
    if (pair[0] || pair[1])
      Svc().swap(Svc().controlledAgent(), pair[0], pair[1]);
  }
}

void Cycle(Bar *bar, bool forward) {
  // Counts from the requested set if one is waiting, though Select refuses the result until the
  // answer comes.
  uint32_t start = bar->m_pending != NO_SET ? bar->m_pending : bar->m_current;
  if (start >= GM_WEAPON_BAR_SETS)
    start = ActiveSet();
  ASSERT_MSG(start < GM_WEAPON_BAR_SETS, "currSlot < ITEM_PLAYER_EQUIP_SETS");
  if (start >= GM_WEAPON_BAR_SETS)
    return;
  uint32_t mask = 0;
  for (uint32_t i = 0; i < GM_WEAPON_BAR_SETS; ++i)
    if (SetEnabled(i))
      mask |= 1u << i;
  const uint32_t next = GmWeaponBarNextSet(start, forward, mask);
  // With no set enabled, GmWeaponBarNextSet hands back the start, whose bit is clear, so nothing
  // is selected.
  if (mask & (1u << next))
    Select(bar, next);
}

void LayoutBar(const Bar *bar, float width, float height) {
  const GmWeaponBarGrid grid = GmWeaponBarLayout(width, height);
  for (uint32_t i = 0; i < GM_WEAPON_BAR_SETS; ++i) {
    // The position comes from the set number, so a disabled set leaves a gap instead of moving the
    // others.
    if (uint32_t slot = SlotFrame(bar, i)) {
      float origin[2];
      GmWeaponBarSlotOrigin(grid, height, i, origin);
      FrameSetRect(slot, {origin[0], origin[1]}, {grid.cell, grid.cell});
    }
  }
}

void OnPref(Bar *bar, uint32_t pref) {
  if (pref < GM_WEAPON_BAR_PREF_FIRST || pref >= GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_BAR_SETS)
    return;
  const uint32_t set = pref - GM_WEAPON_BAR_PREF_FIRST;
  // Comparing the preference with the existing frame makes a repeated notice harmless: no second
  // slot is created and none is destroyed twice.
  const uint32_t slot = SlotFrame(bar, set);
  if (SetEnabled(set) && !slot)
    CreateSlot(bar, set);
  else if (!SetEnabled(set) && slot)
    FrameDestroy(slot);
  FrameInvalidateLayout(bar->m_frameId);
}

void BarNotice(Bar *bar, uint32_t msgId, const void *param) {
  auto word = [&](uint32_t i) { return param ? ((const uint32_t *)param)[i] : 0u; };
  switch (msgId) {
    case PREF_MSG_FLAG:
      OnPref(bar, word(0));
      break;
    case UI_MSG_ITEM_ACTIVE_SET:
      if (word(1) == bar->m_pending) {
        bar->m_current = word(1);
        TellSlots(bar, bar->m_current);
      }
      // An answer ends the wait whichever set it names, so Select accepts requests again.
      bar->m_pending = NO_SET;
      break;
    case UI_MSG_ITEM_WEAPON_BAR:
      // Gives up the waiting request and returns the slots to the last confirmed set, undoing the
      // early change made by Select.
      bar->m_pending = NO_SET;
      TellSlots(bar, bar->m_current);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Rules -------------------------------------------------------------------------

GmWeaponBarGrid GmWeaponBarLayout(float width, float height) {
  // Written as a negation so that NaN is caught along with zero and negative heights, before the
  // division below.
  if (!(height > 0))
    return {4, 1, 0};
  // The four cells can form 1x4, 2x2 or 4x1 grids, with ratios c * c / 4 of 0.25, 1 and 4; the
  // nearest wins. A tie keeps fewer columns: ratio 2.5 is 1.5 from both 1 and 4, so two columns
  // stay.
  const float ratio = width / height;
  uint32_t columns = 1;
  float best = std::fabs(0.25f - ratio);
  for (uint32_t c : {2u, 4u}) {
    const float d = std::fabs((float)(c * c) / 4.0f - ratio);
    if (d < best)
      best = d, columns = c;
  }
  const uint32_t rows = 4 / columns;
  // Neighbours overlap by a quarter cell, so four columns span 3.25 cells. An area of 325 by 100
  // gives one row with a cell of 100.
  const float cell = std::min(width / ((float)columns - (float)(columns - 1) * 0.25f),
                              height / ((float)rows - (float)(rows - 1) * 0.25f));
  return {columns, rows, cell};
}

void GmWeaponBarMeasure(float width, float height, float size[2]) {
  const GmWeaponBarGrid g = GmWeaponBarLayout(width, height);
  // The inverse of the cell formula: four columns of 100 measure 400 - 75 = 325. The result hugs
  // the grid and drops unused space.
  size[0] = (float)g.columns * g.cell - (float)(g.columns - 1) * g.cell / 4;
  size[1] = (float)g.rows * g.cell - (float)(g.rows - 1) * g.cell / 4;
}

void GmWeaponBarSlotOrigin(const GmWeaponBarGrid &grid, float height, uint32_t index,
                           float origin[2]) {
  // The step of 0.75 cell equals the drawn size at rest, so resting cells just touch while the
  // active one overlaps its neighbours.
  origin[0] = 0.75f * grid.cell * (float)(index % grid.columns);
  // y grows upward, so the first row is placed at the top. With two columns, height 175 and cell
  // 100, index 0 gets y = 75 and index 2 gets y = 0.
  origin[1] = height - 0.75f * grid.cell * (float)(index / grid.columns) - grid.cell;
}

uint32_t GmWeaponBarAlpha(float scale) {
  // Maps 0.75 to 0 and 1.0 to 255, rounding down: 0.875 gives 127. The clamp keeps the result
  // within the one byte ApplyTransform shifts it into.
  const float a = std::floor((scale - SCALE_REST) * 4.0f * 255.0f);
  return (uint32_t)std::clamp(a, 0.0f, 255.0f);
}

uint32_t GmWeaponBarKeyCell(uint32_t code) {
  // Codes 32 to 43 take cells 10 to 21. The two ranges further down share cells 0 to 8, so 49 and
  // 96 both give cell 0.
  if (code >= 32 && code <= 43)
    return code - 32 + 10;
  if (code == 48 || code == 95)
    return 9;
  if (code >= 49 && code <= 57)
    return code - 49;
  if (code >= 96 && code <= 104)
    return code - 96;
  return KEY_LABEL_NONE;
}

// The start must be below GM_WEAPON_BAR_SETS: a larger one is never met again, and the loop would
// not end with an empty mask. Cycle checks this first.
uint32_t GmWeaponBarNextSet(uint32_t start, bool forward, uint32_t enabledMask) {
  uint32_t set = start;
  do {
    // Going back adds one less than the count instead of subtracting, so 0 wraps to 3 without
    // unsigned underflow. Forward from 0 with sets 0 and 3 enabled passes 1 and 2 and stops at 3.
    set = (set + (forward ? 1 : GM_WEAPON_BAR_SETS - 1)) % GM_WEAPON_BAR_SETS;
  } while (set != start && !(enabledMask & (1u << set)));
  return set;
}

// ---- Frame procedures ----------------------------------------------------------------

int32_t GmWeaponBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Bar *bar = CtlRecordCreate<Bar>(hdr);
      if (!bar)
        break;
      bar->m_frameId = hdr->frameId;
      bar->m_current = ActiveSet();
      // The background is shared through one static handle, so only one bar is expected at a time.
      // It is loaded before the slots are created because their materials use it.
      ASSERT_MSG(!s_bgTex, "!s_bgTex");
      if (!s_bgTex)
        s_bgTex = LoadTexture(ART_BACKGROUND);
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      for (uint32_t set = 0; set < GM_WEAPON_BAR_SETS; ++set)
        if (SetEnabled(set))
          CreateSlot(bar, set);
      for (uint32_t msg : BAR_MESSAGES)
        FrameRegisterMessage(hdr->frameId, msg);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Bar>(hdr);
      HandleCloseSafe(s_bgTex);
      // BuildCellMaterial and the next bar's creation both test this handle, so it must not keep a
      // closed value.
      s_bgTex = nullptr;
      break;
    case FRAME_MSG_LAYOUT:
      if (Bar *bar = CtlRecordGet<Bar>(hdr); bar && param) {
        auto *rec = (const FrameLayoutRec *)param;
        LayoutBar(bar, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        float size[2];
        GmWeaponBarMeasure(rec->availWidth, rec->availHeight, size);
        *rec->desired = {size[0], size[1]};
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Bar *bar = CtlRecordGet<Bar>(hdr); bar && param) {
        auto *n = (const FrameNotifyRec *)param;
        // The slot passes the address of its set number, hence the null check before reading it.
        if (n->notifyId == GM_WEAPON_BAR_NOTIFY_SELECT && n->a) {
          Select(bar, *(const uint32_t *)n->a);
          return 1;
        }
      }
      break;
    case GM_WEAPON_BAR_MSG_SELECT:
      if (Bar *bar = CtlRecordGet<Bar>(hdr))
        Select(bar, (uint32_t)(uintptr_t)param);
      return 1;
    case GM_WEAPON_BAR_MSG_CYCLE:
      if (Bar *bar = CtlRecordGet<Bar>(hdr))
        Cycle(bar, param != nullptr);
      return 1;
    default:
      if (Bar *bar = CtlRecordGet<Bar>(hdr))
        BarNotice(bar, hdr->msgId, param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmWeaponBarSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  // Creation and destruction come first, apart from the messages below, which need an existing
  // slot record.
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Slot *s = CtlRecordCreate<Slot>(hdr);
      if (!s)
        break;
      s->m_frameId = hdr->frameId;
      // param points at the creation value given by CreateSlot. The modulo keeps the set usable as
      // an index, and a missing param falls back to set 0.
      s->m_set = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr) % GM_WEAPON_BAR_SETS;
      // Read here so that the tooltip is right before the first draw.
      ReadItems(s);
      SetTooltip(s);
      FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_DROP, 0);
      for (uint32_t msg : SLOT_MESSAGES)
        FrameRegisterMessage(hdr->frameId, msg);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      // The slot owns these three handles; the shared background is left to the bar.
      CtlRecordDestroy<Slot>(hdr, [](Slot *s) {
        HandleCloseSafe(s->m_model);
        HandleCloseSafe(s->m_cellMaterial);
        HandleCloseSafe(s->m_labelMaterial);
      });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Slot *s = CtlRecordGet<Slot>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      DrawSlot(s, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_TICK:
      if (param)
        Tick(s, ((const FrameTickRec *)param)->smoothed);
      break;
    case FRAME_MSG_KEY_REMAP:
      ApplyLabel(s);
      Redraw(s);
      break;
    case FRAME_MSG_HIT_TEST_CLIENT:
      if (param) {
        HitTest(s, (const FrameHitTestRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // The slot doesn't change sets itself. It asks the bar, whose Select decides whether the
      // request is allowed.
      if (mouse && mouse->button == 0) {
        uint32_t set = s->m_set;
        FrameNotifyParent(s->m_frameId, GM_WEAPON_BAR_NOTIFY_SELECT, &set, nullptr);
        return 1;
      }
      break;
    }
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      if (drag && drag->accept && TakesWeapon(DraggedItem(drag))) {
        *drag->accept = DROP_ACCEPT;
        return 1;
      }
      break;
    }
    case FRAME_MSG_DROP:
      if (param)
        Drop(s, (const FrameDragMsg *)param);
      return 1;
    default:
      SlotNotice(s, hdr->msgId, param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Stores the pointer, not a copy, so the table must outlive its use here. Null brings back the
// defaults, and the returned table lets the caller restore the earlier one.
const GmWeaponBarServices *GmWeaponBarSetServices(const GmWeaponBarServices *services) {
  const GmWeaponBarServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmWeaponBarServices *GmWeaponBarDefaultServices() {
  return &DEFAULT_SERVICES;
}
