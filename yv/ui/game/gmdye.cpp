// The dye window, its dye slots and its preview doll.
#include "yv/ui/game/gmdye.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsplayer.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/const/tool/constitemcolor.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmdye_internal.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/uiapi.h"

namespace {

// The SLOT_ values are bit flags that GmDyeSlotProc ORs together. WINDOW_WIDTH and WINDOW_HEIGHT
// serve twice, as the default size set in CreateWindow and as the size answered to
// FRAME_MSG_MEASURE, so the two agree.
enum : uint32_t {
  TEXT_APPLY = 56283,
  TEXT_CANCEL = 24,
  TEXT_COLOR_JOIN = 9,
  SOUND_DYED = 91632,
  WARNING_COLOR = 0xFFFC423B,
  BUTTON_STYLE = UI_BTN_STYLE_SKINNED,
  PREVIEW_STYLE = 4160,
  SLOT_IMAGE_STYLE = 0x400,
  SLOT_DROP_STYLE = 0x800,
  DRAG_IMAGE_STYLE = 0x0A,
  SLOT_MOUSE_FLAGS = 25,
  ITEM_TYPE_DYE = 10,
  ITEM_FLAG_NO_DYE = 0x200,
  DROP_ACCEPT = 3,
  STAT_SHOW_SLOT_7 = 0x20,
  STAT_SHOW_SLOT_8 = 0x80,
  WINDOW_WIDTH = 400,
  WINDOW_HEIGHT = 600,
};
constexpr float SLOT_WIDTH = 52, SLOT_HEIGHT = 64, MARGIN = 8, BUTTON_HEIGHT = 28,
                WARNING_HEIGHT = 20;

// ---- Services ----------------------------------------------------------------------

void DefaultPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

// The entries are positional: their order has to match the fields of GmDyeServices, or a call
// through Svc() lands in the wrong function.
const GmDyeServices DEFAULT_SERVICES = {
    ItemCliValidate,
    ItemCliGetData,
    ItemCliGetQuantity,
    ItemCliGetColorComponents,
    ItemCliDyeItem,
    DefaultPlaySound,
    ItemCliHasInventory,
    ItemCliGetPlayerInventoryId,
    ItemCliGetEquippedItem,
    ItemCliGetTypeEquipSlot,
    CharCliGetStatVisibility,
    ItemCliGetItemInventoryId,
    GmItemGetInventoryAgent,
    CharCliAgentGetControlled,
    [] {
      // Zeroed first, so the appearance reads as 0 if the query writes nothing.
      CompositeSummary summary = {};
      CompositeGetSummary(nullptr, &summary);
      return summary.appearance;
    },
};
// The table that Svc() reads on each call, never null: GmDyeSetServices puts the defaults back
// when it is handed null.
const GmDyeServices *s_services = &DEFAULT_SERVICES;

const GmDyeServices &Svc() {
  return *s_services;
}

// Null for id 0 and for an id that itemKnown turns down. Callers look the item up afresh instead
// of keeping the pointer, so an item that has gone shows up as null at the next call.
const ItemCliData *Data(uint32_t item) {
  return item && Svc().itemKnown(item) ? Svc().itemData(item) : nullptr;
}

// A dye's colour word, 0 for an item that is not a dye.
uint32_t DyeColors(uint32_t item) {
  const ItemCliData *data = Data(item);
  if (!data || data->type != ITEM_TYPE_DYE)
    return 0;
  // The word counts only when the service also reports a non-zero second value; otherwise the dye
  // is treated as having no colours, and SlotTakes refuses it.
  uint32_t second = 0;
  const uint32_t word = Svc().colorComponents(item, &second);
  return second ? word : 0;
}

// Drag data starts with a 32-bit item id, the layout SlotPress uses for its own drags. A missing
// message or missing data gives 0, which Data() turns into null.
uint32_t DraggedItem(const FrameDragMsg *drag) {
  return drag && drag->data ? *(const uint32_t *)drag->data : 0;
}

// ---- The dye slot ------------------------------------------------------------------

struct DyeSlot {
  // The record behind one slot frame. m_style repeats the style last sent to the item image and
  // starts at the value CreateWindow creates the image with; if the two differed, SlotSetStyle
  // would skip a change that is needed.
  uint32_t m_frameId = 0;
  uint32_t m_style = SLOT_IMAGE_STYLE;
  uint32_t m_dyeId = 0;
};

void SlotSetStyle(DyeSlot *s, uint32_t style) {
  // Drag messages can repeat while the pointer stays over the slot, so the image is told only of
  // real changes.
  if (style == s->m_style)
    return;
  s->m_style = style;
  FrameSendMessage(s->m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE, (void *)(uintptr_t)style,
                   nullptr);
}

// The names of the dye's colours, lowest id first.
void SlotTooltip(DyeSlot *s) {
  uint32_t ids[4];
  // The low 16 bits hold up to four colour ids, one to a nibble, which is why four entries are
  // enough. An empty slot or a dye without colours gives 0 and loses its tooltip.
  const uint32_t n = s->m_dyeId ? GmDyeMixColors(DyeColors(s->m_dyeId) & 0xFFFF, ids) : 0;
  if (!n) {
    FrameClearTooltip(s->m_frameId);
    return;
  }
  const char16_t *text = TextEncodeId(ConstItemGetColorName(ids[0]));
  // Each round wraps the text so far together with the next name, so three colours become
  // join(join(a, b), c).
  for (uint32_t i = 1; i < n; ++i)
    text = TextEncodeIdArgs(TEXT_COLOR_JOIN, 10, text, 11,
                            TextEncodeId(ConstItemGetColorName(ids[i])), 0);
  // The tooltip takes its data size in bytes with the terminator included: a coded text of three
  // units is passed as (3 + 1) * 2 = 8 bytes.
  size_t length = 0;
  while (text[length])
    ++length;
  FrameSetTooltip(s->m_frameId, 0, UiTipTextProc, (void *)text,
                  (uint32_t)((length + 1) * sizeof(char16_t)));
  FrameSetTooltipPlacement(s->m_frameId, FRAME_TIP_TOP | FRAME_TIP_RIGHT,
                           FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {-20, -20});
}

// Changes the slot without telling the window. The window's own clear message comes here, since
// the window has already updated its list by then.
void SlotShow(DyeSlot *s, uint32_t dye) {
  s->m_dyeId = dye;
  const GmCtlItemImageItem item = {0, dye, dye ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
  FrameSendMessage(s->m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
  SlotTooltip(s);
}

// The path for changes that begin at the slot: a drop, the start of a drag or a removed item. The
// notification reaches SlotChanged, which brings the window's list and the mix up to date.
void SlotSet(DyeSlot *s, uint32_t dye) {
  SlotShow(s, dye);
  FrameNotifyParent(s->m_frameId, GM_DYE_NOTIFY_SLOT, (void *)(uintptr_t)dye, nullptr);
}

bool SlotTakes(const FrameDragMsg *drag) {
  // A dye may come from an item drag or from another dye slot; in both cases it has to resolve to
  // a non-zero colour word.
  if (!drag || (drag->type != GM_DYE_DRAG_ITEM && drag->type != GM_DYE_DRAG_DYE))
    return false;
  return DyeColors(DraggedItem(drag)) != 0;
}

void SlotPress(DyeSlot *s) {
  if (!s->m_dyeId)
    return;
  // A copy is taken because SlotSet below zeroes m_dyeId, while the drag still has to carry the
  // id.
  const uint32_t dye = s->m_dyeId;
  GmCtlItemImageCreate image = {DRAG_IMAGE_STYLE, 0, dye, GM_CTL_ITEM_TYPE_ITEM};
  FrameCreateDragFrame(0, GmCtlItemImageProc, &image, {SLOT_WIDTH, SLOT_HEIGHT},
                       {SLOT_WIDTH / 2, SLOT_HEIGHT / 2});
  FrameDragBegin(s->m_frameId, 0, 0, GM_DYE_DRAG_DYE, &dye, sizeof dye);
  // The slot is emptied as soon as the drag starts, not at the drop. Nothing puts the dye back at
  // FRAME_MSG_DRAG_END, so a drag that ends away from a slot is how a dye is taken out.
  SlotSet(s, 0);
}

// ---- The preview -------------------------------------------------------------------

struct Preview {
  // m_itemId follows the window's own m_itemId: the window passes it at creation, and
  // PreviewSetItem reports later changes. m_mix comes from the window through
  // GM_DYE_PREVIEW_MSG_MIX.
  uint32_t m_frameId = 0;
  uint32_t m_mix = 0;
  uint32_t m_itemId = 0;
};

void Doll(const Preview *p, uint32_t msg, const void *param) {
  // The preview sends to its own frame. GmDyePreviewProc does not handle the doll messages itself,
  // so they pass through FrameDefProc to the GmDollProc class beneath it.
  FrameSendMessage(p->m_frameId, msg, (void *)param, nullptr);
}

// Picks the view that shows an equipment slot; Dress uses the result for both the rotation and the
// camera. Slots 2 and 7 share a view, as do 4 and 8. A slot above 8 asserts and falls back to the
// default camera.
uint32_t SlotView(uint32_t slot) {
  switch (slot) {
    case 0: return 7;
    case 1: return 8;
    case 2: case 7: return 9;
    case 3: return 10;
    case 4: case 8: return 11;
    case 5: return 12;
    case 6: return 13;
    default:
      ASSERT_MSG(false, "No valid case for switch variable 'slot'");
      return DOLL_CAMERA_DEFAULT;
  }
}

// The player's equipment, then the item on its slot in the mix.
void Dress(Preview *p) {
  const ItemCliData *data = Data(p->m_itemId);
  // Without an item, itemSlot is one past the last slot, so the loop below skips no slot on its
  // account.
  const uint32_t itemSlot = data ? Svc().typeEquipSlot(data->type) : DOLL_EQUIP_SLOTS;
  const uint32_t visibility = Svc().statVisibility();
  const uint32_t inventory = Svc().hasInventory() ? Svc().playerInventory() : 0;
  for (uint32_t slot = 0; slot < DOLL_EQUIP_SLOTS; ++slot) {
    // The previewed item's slot is left for the end, where it is set with the mix. The visibility
    // bits hold back worn equipment only: a previewed item for slot 7 or 8 is set after the loop
    // whatever the bits say.
    if (slot == itemSlot || (slot == 7 && !(visibility & STAT_SHOW_SLOT_7)) ||
        (slot == 8 && !(visibility & STAT_SHOW_SLOT_8)))
      continue;
    // With no inventory each slot handled here is sent item 0.
    uint32_t shown = 0;
    const GmDollItem item = {inventory ? Svc().equippedItem(inventory, slot, &shown) : 0, slot,
                             0};
    Doll(p, DOLL_MSG_SET_ITEM, &item);
  }
  // Without an item, or with a type that has no slot on the doll, the rotation and camera stay as
  // they were.
  if (!data || itemSlot >= DOLL_EQUIP_SLOTS)
    return;
  const GmDollItem item = {p->m_itemId, itemSlot, p->m_mix};
  Doll(p, DOLL_MSG_SET_ITEM, &item);
  const uint32_t view = SlotView(itemSlot);
  const GmDollRotation rotation = {1, 1, view};
  Doll(p, DOLL_MSG_SET_ROTATION, &rotation);
  const GmDollCamera camera = {view, 0};
  Doll(p, DOLL_MSG_SET_CAMERA, &camera);
}

// Dresses the doll again so that the item carries the new mix, then colours the backdrop with the
// blend of the same colours. An empty mix still sends a colour, GM_DYE_SWATCH_NONE, which replaces
// the blend of the mix before it.
void SetMix(Preview *p, uint32_t mix) {
  p->m_mix = mix;
  Dress(p);
  uint32_t ids[4];
  const uint32_t n = GmDyeMixColors(mix, ids);
  uint8_t rgb[4][3];
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_MSG(i < 4, "rgbCount < arrsize(rgbColor)");
    ConstColorAdjustToRgb(ConstItemGetMaterialColor(0, ids[i]), rgb[i]);
  }
  const GmDollColor color = {GmDyeSwatchColor(rgb, n), 0};
  Doll(p, DOLL_MSG_SET_BACKGROUND_COLOR, &color);
}

void PreviewSetItem(Preview *p, uint32_t item) {
  // The item is stored before the parent hears of it, because the window answers with a new mix
  // message and SetMix then dresses the doll from m_itemId.
  p->m_itemId = item;
  Dress(p);
  FrameNotifyParent(p->m_frameId, GM_DYE_NOTIFY_PREVIEW, (void *)(uintptr_t)item, nullptr);
}

bool PreviewTakes(const FrameDragMsg *drag) {
  // Only item drags are taken, so a dye dragged out of a slot cannot become the item to be dyed.
  // The item must also be dyeable, not itself a dye, and lie in an inventory of the controlled
  // agent.
  if (!drag || drag->type != GM_DYE_DRAG_ITEM)
    return false;
  const uint32_t item = DraggedItem(drag);
  const ItemCliData *data = Data(item);
  if (!data || (data->flags & ITEM_FLAG_NO_DYE) || data->type == ITEM_TYPE_DYE)
    return false;
  const uint32_t inventory = Svc().itemInventory(item);
  return inventory && Svc().inventoryAgent(inventory) == Svc().controlledAgent();
}

// ---- The window --------------------------------------------------------------------

struct Dye {
  // The window's record holds the list that Apply sends. The slots and the preview keep copies for
  // display and report their changes by notification.
  uint32_t m_frameId = 0;
  uint32_t m_mix = 0;
  uint32_t m_dyeId[GM_DYE_SLOTS] = {};
  uint32_t m_itemId = 0;
};

uint32_t Child(const Dye *d, int32_t code) {
  return FrameGetChild(d->m_frameId, code);
}

// Derives the mix, the warning and the state of the Apply button from the window's item and dyes.
// It has to run after each change to either; otherwise Apply could stay enabled for a choice that
// GmDyeWarning refuses.
void Recompute(Dye *d) {
  GmDyeCheck check = {};
  check.hasItem = Data(d->m_itemId) != nullptr;
  if (const ItemCliData *data = Data(d->m_itemId)) {
    check.itemDyed = data->flags & ITEM_FLAG_DYED;
    check.itemColors = data->dye;
  }
  for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s)
    check.slotWords[s] = DyeColors(d->m_dyeId[s]);
  d->m_mix = GmDyeMix(check.slotWords);
  if (uint32_t preview = Child(d, GM_DYE_CHILD_PREVIEW))
    FrameSendMessage(preview, GM_DYE_PREVIEW_MSG_MIX, (void *)(uintptr_t)d->m_mix, nullptr);
  const uint32_t warning = GmDyeWarning(check);
  if (uint32_t text = Child(d, GM_DYE_CHILD_WARNING))
    CtlTextSetCodedText(text, warning ? TextEncodeId(warning) : u"");
  // Apply is enabled only when there is no warning, so the button and the text follow one verdict.
  if (uint32_t apply = Child(d, GM_DYE_CHILD_APPLY))
    FrameEnable(apply, warning == 0);
}

void SlotChanged(Dye *d, uint32_t s, uint32_t dye) {
  ASSERT_MSG(s < GM_DYE_SLOTS, "slot < arrsize(m_dyeId)");
  // A notification that repeats the known dye ends here.
  if (s >= GM_DYE_SLOTS || d->m_dyeId[s] == dye)
    return;
  if (dye) {
    // One stack of dye can fill several slots, but only as many as it has units. GmDyeFillSlot
    // zeroes the surplus entries in m_dyeId and returns them as bits; the matching slot frames are
    // then cleared by a message that sends no notification back.
    const uint32_t emptied = GmDyeFillSlot(d->m_dyeId, s, dye, Svc().quantity(dye));
    for (uint32_t i = 0; i < GM_DYE_SLOTS; ++i)
      if (emptied & (1u << i))
        if (uint32_t slot = Child(d, GM_DYE_CHILD_SLOT_FIRST + (int32_t)i))
          FrameSendMessage(slot, GM_DYE_SLOT_MSG_CLEAR, nullptr, nullptr);
  }
  d->m_dyeId[s] = dye;
  Recompute(d);
}

void Apply(Dye *d) {
  // Packs the filled slots to the front of the list in slot order. A dye used in two slots is
  // listed twice, once for each use.
  ASSERT_MSG(d->m_itemId, "m_itemId");
  uint32_t list[GM_DYE_SLOTS];
  uint32_t count = 0;
  for (uint32_t dye : d->m_dyeId)
    if (dye)
      list[count++] = dye;
  if (!d->m_itemId || !count)
    return;
  Svc().dyeItem(d->m_itemId, count, list);
  Svc().playSound(SOUND_DYED);
  // Last on purpose: destroying the frame also destroys the record d points to, so d must not be
  // touched afterwards.
  FrameDestroy(d->m_frameId);
}

void CreateWindow(Dye *d, const GmDyeCreate *create) {
  const uint32_t f = d->m_frameId;
  // The item and first dye are stored before any child is made, because the slots and the preview
  // are created from these fields. Creating a child sends no notification, so the window would not
  // learn the values from them.
  if (create) {
    d->m_dyeId[0] = create->firstDye;
    d->m_itemId = create->item;
  }
  if (uint32_t apply = FrameCreate(f, BUTTON_STYLE, GM_DYE_CHILD_APPLY, UiCtlBtnProc, nullptr,
                                    u"Apply"))
    CtlBtnSetCodedText(apply, TextEncodeId(TEXT_APPLY));
  if (uint32_t cancel = FrameCreate(f, BUTTON_STYLE, GM_DYE_CHILD_CANCEL, UiCtlBtnProc, nullptr,
                                     u"Cancel"))
    CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
  static const char16_t *const NAMES[GM_DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
  for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s) {
    GmCtlItemImageCreate image = {SLOT_IMAGE_STYLE, 0, d->m_dyeId[s],
                                  d->m_dyeId[s] ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
    FrameCreate(f, 0, GM_DYE_CHILD_SLOT_FIRST + (int32_t)s, GmDyeSlotProc, &image, NAMES[s]);
  }
  FrameCreate(f, PREVIEW_STYLE, GM_DYE_CHILD_PREVIEW, GmDyePreviewProc,
              (void *)(uintptr_t)d->m_itemId, u"Preview");
  if (uint32_t text = FrameCreate(f, 0, GM_DYE_CHILD_WARNING, CtlTextProc, nullptr,
                                  u"MixWarning"))
    CtlTextSetColor(text, WARNING_COLOR);
  FrameSetFormName(f, u"GmView-Dye");
  FrameSetDefSize(f, WINDOW_WIDTH, WINDOW_HEIGHT);
  // Recompute finds the children by their codes, so it comes after all of them exist.
  Recompute(d);
}

// Buttons along the bottom, the warning over them, the four slots over
// that and the doll filling the rest.
void LayoutWindow(const Dye *d, float w, float h) {
  // In a client area of 400 by 600, half is (400 - 24) / 2 = 188, which puts Apply at x = 8 and
  // Cancel at x = 204. The warning sits at y = 44, the slots at y = 72 and the preview at y = 144
  // with a height of 448.
  const float half = (w - 3 * MARGIN) / 2;
  // Sizes are clamped at 0, since a small window would otherwise give the buttons or the preview a
  // negative size.
  auto place = [&](int32_t code, float x, float y, float cw, float ch) {
    if (uint32_t child = Child(d, code))
      FrameSetRect(child, {x, y}, {std::max(cw, 0.0f), std::max(ch, 0.0f)});
  };
  place(GM_DYE_CHILD_APPLY, MARGIN, MARGIN, half, BUTTON_HEIGHT);
  place(GM_DYE_CHILD_CANCEL, 2 * MARGIN + half, MARGIN, half, BUTTON_HEIGHT);
  float y = 2 * MARGIN + BUTTON_HEIGHT;
  place(GM_DYE_CHILD_WARNING, MARGIN, y, w - 2 * MARGIN, WARNING_HEIGHT);
  y += WARNING_HEIGHT + MARGIN;
  const float slots = (float)GM_DYE_SLOTS;
  // Four slots and three gaps make 4 * 52 + 3 * 8 = 232, so at a width of 400 the slots start at x
  // = 84 and follow every 60.
  const float row = slots * SLOT_WIDTH + (slots - 1) * MARGIN;
  for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s)
    place(GM_DYE_CHILD_SLOT_FIRST + (int32_t)s,
          (w - row) / 2 + (float)s * (SLOT_WIDTH + MARGIN), y, SLOT_WIDTH, SLOT_HEIGHT);
  y += SLOT_HEIGHT + MARGIN;
  place(GM_DYE_CHILD_PREVIEW, MARGIN, y, w - 2 * MARGIN, h - y - MARGIN);
}

}  // namespace

// ---- Rules -------------------------------------------------------------------------

uint32_t GmDyeMixColors(uint32_t mix, uint32_t ids[4]) {
  // Unpacks the nibbles from the lowest up and skips zeros: 0x3005 gives ids {5, 3} and returns 2.
  // Entries from the returned count on are not written, so callers must not read them.
  uint32_t n = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (uint32_t id = (mix >> (4 * i)) & 0xF)
      ids[n++] = id;
  return n;
}

uint32_t GmDyeMix(const uint32_t words[4]) {
  // Appends the non-zero nibbles of each word, slot by slot and low nibble first, by shifting the
  // mix up: words 0x21 and 0x3 give 0x123.
  uint32_t mix = 0;
  for (uint32_t s = 0; s < 4; ++s)
    for (uint32_t word = words[s]; word; word >>= 4)
      if (uint32_t id = word & 0xF)
        mix = mix << 4 | id;
  // Only the last four colours fit. Words 0x21, 0x43 and 0x5 build 0x12345, and the mask leaves
  // 0x2345.
  return mix & 0xFFFF;
}

namespace {

// The non-zero colour ids of a 16-bit word, sorted.
uint32_t SortedColors(uint32_t word, uint32_t ids[4]) {
  const uint32_t n = GmDyeMixColors(word & 0xFFFF, ids);
  std::sort(ids, ids + n);
  return n;
}

}  // namespace

uint32_t GmDyeWarning(const GmDyeCheck &check) {
  // The checks run in a fixed order and the first that applies wins; 0 means the dyes may be
  // applied. The later checks rely on the mix being non-zero.
  if (!check.hasItem)
    return GM_DYE_TEXT_NO_ITEM;
  const uint32_t mix = GmDyeMix(check.slotWords);
  if (!mix)
    return GM_DYE_TEXT_NO_DYE;
  bool single = false, multi = false;
  for (uint32_t word : check.slotWords) {
    // A word below 16 has one colour in its lowest nibble; a larger one reaches into the higher
    // nibbles. Words 0x3 and 0x21 together are therefore refused as single and multi.
    if (word && word < 16)
      single = true;
    else if (word >= 16)
      multi = true;
  }
  if (single && multi)
    return GM_DYE_TEXT_SINGLE_AND_MULTI;
  uint32_t ids[4];
  const uint32_t n = GmDyeMixColors(mix, ids);
  bool differs = false;
  for (uint32_t i = 1; i < n; ++i)
    differs |= ids[i] != ids[i - 1];
  // One dye of one colour passes, as n is 1. Two of the same, such as mix 0x33, are refused, while
  // 0x353 passes because neighbours differ.
  if (n >= 2 && !differs)
    return GM_DYE_TEXT_ONE_COLOR;
  // The colours are compared as sorted lists: counting them in two bits
  // each would let four of one colour pass for one of the next.
  if (check.itemDyed) {
    uint32_t mine[4], theirs[4];
    const uint32_t a = SortedColors(mix, mine), b = SortedColors(check.itemColors, theirs);
    // The lengths are compared first, because only the first b entries of theirs are filled. Order
    // does not matter: mix 0x35 equals item colours 0x53, both sorting to {3, 5}.
    if (a == b && std::equal(mine, mine + a, theirs))
      return GM_DYE_TEXT_SAME_COLORS;
  }
  return 0;
}

uint32_t GmDyeFillSlot(uint32_t slots[4], uint32_t s, uint32_t d, uint32_t quantity) {
  // uses starts at 1 because slot s itself takes a unit. With quantity 2, slots {d, 0, d, 0} and s
  // = 1, slot 0 uses the second unit and slot 2 is emptied: the result is {d, d, 0, 0} and the
  // return value is 4. With quantity 1 the dye simply moves to s.
  uint32_t uses = 1, emptied = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    if (i == s || slots[i] != d)
      continue;
    if (uses >= quantity) {
      slots[i] = 0;
      emptied |= 1u << i;
    } else {
      ++uses;
    }
  }
  slots[s] = d;
  return emptied;
}

uint32_t GmDyeSwatchColor(const uint8_t bgr[][3], uint32_t count) {
  if (!count)
    return GM_DYE_SWATCH_NONE;
  uint32_t color = 0xFF000000;
  for (uint32_t c = 0; c < 3; ++c) {
    // Averages how far each channel falls short of 255. The division rounds the shortfall down and
    // so the colour up: 200 and 101 lack 55 + 154 = 209, half is 104, and the channel becomes 151.
    // Channel 0 goes into the lowest byte.
    uint32_t lack = 0;
    for (uint32_t i = 0; i < count; ++i)
      lack += 255u - bgr[i][c];
    color |= (255u - lack / count) << (8 * c);
  }
  return color;
}

// ---- Frame procedures ----------------------------------------------------------------

int32_t GmDyeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Dye *d = CtlRecordCreate<Dye>(hdr)) {
        d->m_frameId = hdr->frameId;
        // The create message's param points to the pointer given to FrameCreate, so one
        // dereference yields the GmDyeCreate, or null when none was given.
        CreateWindow(d, (const GmDyeCreate *)(param ? *(void **)param : nullptr));
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Dye>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  Dye *d = CtlRecordGet<Dye>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
      if (auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {(float)WINDOW_WIDTH, (float)WINDOW_HEIGHT};
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        LayoutWindow(d, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Notifications that arrive while the window is being destroyed are left to the default
      // handler, so no closing child sets off a recompute or an Apply.
      if (!n || FrameIsDestroying(d->m_frameId))
        break;
      if (n->childCode == GM_DYE_CHILD_APPLY && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        Apply(d);
        return 1;
      }
      if (n->childCode == GM_DYE_CHILD_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        FrameDestroy(d->m_frameId);
        return 1;
      }
      if (n->childCode >= GM_DYE_CHILD_SLOT_FIRST &&
          n->childCode < GM_DYE_CHILD_SLOT_FIRST + (int32_t)GM_DYE_SLOTS &&
          n->notifyId == GM_DYE_NOTIFY_SLOT) {
        SlotChanged(d, (uint32_t)(n->childCode - GM_DYE_CHILD_SLOT_FIRST),
                    (uint32_t)(uintptr_t)n->a);
        return 1;
      }
      if (n->childCode == GM_DYE_CHILD_PREVIEW && n->notifyId == GM_DYE_NOTIFY_PREVIEW) {
        // The preview has already checked and shown this item, or 0 after a removal, so the window
        // only records it and recomputes.
        d->m_itemId = (uint32_t)(uintptr_t)n->a;
        Recompute(d);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmDyeSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmCtlItemImageProc);
    case FRAME_MSG_CREATE:
      if (DyeSlot *s = CtlRecordCreate<DyeSlot>(hdr)) {
        s->m_frameId = hdr->frameId;
        auto *create = (const GmCtlItemImageCreate *)(param ? *(void **)param : nullptr);
        // Only recorded here: the base class draws the image from the same parameter, and the
        // window already has this dye in its list.
        s->m_dyeId = create ? create->id : 0;
        FrameSetMouseFlags(hdr->frameId, SLOT_MOUSE_FLAGS, ~SLOT_MOUSE_FLAGS);
        FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_REMOVED);
      }
      {
        // The item image takes the same create parameter: let it make its
        // record before the tooltip goes on.
        const int32_t result = FrameDefProc(hdr, param, extra);
        if (DyeSlot *s = CtlRecordGet<DyeSlot>(hdr))
          SlotTooltip(s);
        return result;
      }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DyeSlot>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  DyeSlot *s = CtlRecordGet<DyeSlot>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0 && s->m_dyeId) {
        SlotPress(s);
        return 1;
      }
      break;
    }
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      const bool takes = SlotTakes(drag);
      if (drag && drag->accept && takes)
        *drag->accept = DROP_ACCEPT;
      // Run on each drag-over, so a drag that cannot be dropped also removes a highlight left by
      // an earlier one.
      SlotSetStyle(s, takes ? SLOT_IMAGE_STYLE | SLOT_DROP_STYLE : SLOT_IMAGE_STYLE);
      return 1;
    }
    case FRAME_MSG_DRAG_HOVER:
      if (!param)
        SlotSetStyle(s, SLOT_IMAGE_STYLE);
      break;
    case FRAME_MSG_DROP: {
      auto *drag = (const FrameDragMsg *)param;
      SlotSetStyle(s, SLOT_IMAGE_STYLE);
      // The drop is checked again instead of relying on the last drag-over.
      if (SlotTakes(drag))
        SlotSet(s, DraggedItem(drag));
      return 1;
    }
    case FRAME_MSG_DRAG_MOVE:
      return 1;
    case FRAME_MSG_DRAG_END:
      FrameDestroyDragFrame();
      return 1;
    case GM_DYE_SLOT_MSG_CLEAR:
      SlotShow(s, 0);
      return 1;
    case UI_MSG_ITEM_REMOVED:
      // The second word of the message is the removed item's id. SlotSet is used, not SlotShow, so
      // the window drops the dye from its list too. The message then goes on to the base class.
      if (param && s->m_dyeId && ((const uint32_t *)param)[1] == s->m_dyeId)
        SlotSet(s, 0);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmDyePreviewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      // The doll has to be set up before the appearance and equipment messages below, which are
      // sent to this same frame.
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      if (Preview *p = CtlRecordCreate<Preview>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The create pointer carries the item id itself, not an address: CreateWindow casts
        // m_itemId into it.
        p->m_itemId = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_DROP, 0);
        FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_REMOVED);
        FrameSendMessage(hdr->frameId, DOLL_MSG_SET_APPEARANCE,
                         (void *)(uintptr_t)Svc().appearance(), nullptr);
        Dress(p);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Preview>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  Preview *p = CtlRecordGet<Preview>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case GM_DYE_PREVIEW_MSG_MIX:
      SetMix(p, (uint32_t)(uintptr_t)param);
      return 1;
    case GM_DYE_PREVIEW_MSG_FORGET:
      // Drops the item without notifying the parent, unlike PreviewSetItem.
      p->m_itemId = 0;
      Dress(p);
      return 1;
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      if (drag && drag->accept && PreviewTakes(drag)) {
        *drag->accept = DROP_ACCEPT;
        return 1;
      }
      break;
    }
    case FRAME_MSG_DROP: {
      auto *drag = (const FrameDragMsg *)param;
      if (PreviewTakes(drag)) {
        PreviewSetItem(p, DraggedItem(drag));
        return 1;
      }
      break;
    }
    case UI_MSG_ITEM_REMOVED:
      if (param && p->m_itemId && ((const uint32_t *)param)[1] == p->m_itemId)
        PreviewSetItem(p, 0);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const GmDyeServices *GmDyeSetServices(const GmDyeServices *services) {
  // Keeps the pointer, not a copy, so the table must outlive its use here. The returned table can
  // be handed back later to restore the earlier state.
  const GmDyeServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmDyeServices *GmDyeDefaultServices() {
  return &DEFAULT_SERVICES;
}
