// The salvage window: the player chooses one of the upgrades mounted on the
// item, or its crafting materials, and the kit takes the item apart. Also
// the seam of the item-service windows.
#include "yv/ui/game/inventory/invsalvage.h"

#include <cstddef>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/itemcode.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/uiart.h"

namespace {

// Runs the salvage dialog. InvSalvageProc turns the six-word offer into a Salvage record and
// Create builds the buttons, texts and list from it; each list entry is a frame of its own, run by
// InvSalvageOptionProc with an Option record. A choice comes back from the list through
// ChildNotify to Select, which sets the detail text and the icon, and the salvage button leads
// through SalvageClicked to a request. Requests and title reads go through the replaceable table
// s_services, item reads through InvSvc. Both records live from the create message to the destroy
// message, so handlers must not touch them once the frame is destroyed.
enum : uint32_t {
  UI_MSG_SALVAGE_TOOL = 0x10000100,  // {target, tool}; zeros: forget them
  TITLE_SALVAGE_A = 45,
  TITLE_SALVAGE_B = 46,
  TOOL_KIND_NO_CHANCE = 6,
  ITEM_FLAGS_NO_MATERIALS = 0x1100,
  ITEM_FLAG_SALVAGE_ITSELF = 0x80000,
  EQUIP_SLOT_ARMOR_FIRST = 2,
  EQUIP_SLOT_ARMOR_LAST = 8,
  NAME_FLAGS_ALL = 255,
  NAME_FLAGS_PLAIN = 1,

  STYLE_CONFIRM = 0x254030,
  STYLE_CANCEL = 0x20000,
  STYLE_SALVAGE = 0x20300,
  STYLE_LIST = 0x18300,
  STYLE_ENTRY = 0x200,
  TEXT_CANCEL = 24,
  TEXT_YES = 25,
  TEXT_NO = 26,
  TEXT_SALVAGE = 38526,
  TEXT_LOSES_UPGRADES = 44177,
  TEXT_DESCRIBE_STACK = 50580,
  TEXT_DESCRIBE_UPGRADES = 38527,
  TEXT_DESCRIBE_PLAIN = 51162,
  TEXT_DETAIL_MATERIALS = 52136,
  TEXT_DETAIL_UPGRADE = 38528,
  TEXT_MATERIALS = 44176,

  NOTIFY_CLICKED = 6,
  ENTRY_SELECTED_CELL = 13,
  ENTRY_MATERIALS_CELL = 3,
  ICON_CELL = 0,
  ART_LAYER = 0,
  STATE_LAYER = 1,
};
constexpr float BUTTON_WIDTH = 100, ICON_SIZE = 32, ICON_GAP = 4, ENTRY_HEIGHT = 56,
                IMAGE_W = 39, IMAGE_H = 48, CELL = 64, WINDOW_WIDTH = 380,
                WINDOW_HEIGHT = 170;

// ---- Seam --------------------------------------------------------------------------

uint32_t TitleTier(uint32_t title) {
  // Without points the function ends here, before the result of CharCliTitleGet is dereferenced.
  if (!CharCliTitleGetPoints(title))
    return 0;
  // The tier comes from the server: one it never named holds no number.
  const uint32_t tier = CharCliTitleGet(title)->words[2];
  if (!CharCliTitleTierFormat(tier, 0, false))
    return 0;
  return CharCliTitleTierGet(tier)->rank;
}

// Kept apart from the live table so that InvSalvageSetServices can start from it again. The
// lambdas capture nothing, which lets them convert to the plain function pointers of the struct.
const InvSalvageServices DEFAULT_SERVICES = {
    .titleTier = TitleTier,
    .salvageCancel = ItemCliSalvageCancel,
    .salvageMaterials = ItemCliSalvageItem,
    .salvageUpgrade = ItemCliSalvageComponent,
    .acceptUnclaimed = ItemCliAcceptAuxBag,
    .upgradeDecline = ItemCliCancelUpgrade,
    .upgradeAccept = ItemCliConfirmUpgrade,
    .bagItemCount =
        [](int32_t bag) {
          // Without an inventory, or for a bag number that is negative or past the last slot, the
          // count is 0 and the item client is not asked.
          return ItemCliHasInventory() && bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS
                     ? ItemCliGetBagItemCount(bag)
                     : 0u;
        },
    .nameText =
        [](uint32_t item, uint32_t flags, const char16_t **name, const char16_t **description) {
          ItemCliGetNameText(item, flags, 0, name, description);
        },
    .displayName = [](uint32_t item, uint32_t flags) { return ItemCliGetDisplayName(item, flags, 0); },
    .prefGetFlag = PrefGetFlag,
    .prefSetFlag = PrefSetFlag,
};
// The table in force. Svc and InvSalvageSvc return references to this one object, so a swap takes
// effect at the next call through either.
InvSalvageServices s_services = DEFAULT_SERVICES;

const InvSalvageServices &Svc() {
  return s_services;
}

void DrawCell(uint32_t frame, const FrameRect &rect, uint32_t fileId, Coord2u sheet,
              FramePoint cell, uint32_t index, uint32_t layer) {
  // Cells are numbered along the rows, and the division drops a partial cell at the right edge. A
  // 512 wide sheet of 52 x 64 cells holds 9 per row, so cell 13 is column 4 of row 1 and starts at
  // (208, 64). A cell wider than its sheet would make this 0 and the remainder below undefined.
  const uint32_t perRow = (uint32_t)(sheet.x / cell.x);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  FrameContentAddArt(frame, rect, path, sheet,
                     {(float)(index % perRow) * cell.x, (float)(index / perRow) * cell.y}, cell, 7,
                     0, layer, nullptr);
}

// ---- Option entry ------------------------------------------------------------------

enum : int32_t { ENTRY_CHILD_IMAGE = 0, ENTRY_CHILD_LABEL = 1, ENTRY_CHILD_DESCRIPTION = 2 };

// State of one list entry. An m_item of 0 stands for the materials without an item, and m_selected
// is 0 or 1 as the list last told the entry.
struct Option {
  uint32_t m_frame = 0;
  uint32_t m_item = 0;
  uint32_t m_selected = 0;
};

// The materials show a label of their own; an item its name and, on a
// second line, its description.
void OptionTexts(uint32_t item, const char16_t **label, const char16_t **description) {
  const ItemCliData *data = item && InvSvc().itemValid(item) ? InvSvc().itemData(item) : nullptr;
  *label = u"";
  *description = u"";
  // An id that is 0 or no longer valid ends up here too, so such an entry reads as the materials.
  // An item with the flag keeps its own picture and changes only its label.
  if (!data || (data->flags & ITEM_FLAG_SALVAGE_ITSELF)) {
    *label = TextEncodeId(TEXT_MATERIALS);
    return;
  }
  const char16_t *name = nullptr, *text = nullptr;
  Svc().nameText(item, NAME_FLAGS_PLAIN, &name, &text);
  // Names come from the server: one that does not decode is left out.
  if (name && TextValidateCoded(name))
    *label = name;
  if (text && TextValidateCoded(text))
    *description = text;
}

// Serves both creation and INV_SALVAGE_OPTION_MSG_ITEM. The children are looked up by code each
// time and a missing one is passed over, so a failed creation costs only that part of the entry.
void OptionSetItem(Option *o, uint32_t item) {
  o->m_item = item;
  const uint32_t image = FrameGetChild(o->m_frame, ENTRY_CHILD_IMAGE);
  if (image) {
    const GmCtlItemImageItem rec = {0, item, item ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&rec, nullptr);
    // With item 0 the image child is hidden, which leaves its place free for the materials picture
    // that OptionDraw paints on the entry itself.
    FrameShow(image, item != 0);
  }
  const char16_t *label = nullptr, *description = nullptr;
  OptionTexts(item, &label, &description);
  if (uint32_t frame = FrameGetChild(o->m_frame, ENTRY_CHILD_LABEL))
    CtlTextMlSetCodedText(frame, label);
  if (uint32_t frame = FrameGetChild(o->m_frame, ENTRY_CHILD_DESCRIPTION))
    CtlTextMlSetCodedText(frame, description);
  FrameContentInvalidate(o->m_frame);
}

void OptionCreate(Option *o, uint32_t item) {
  const GmCtlItemImageCreate image = {0, 0, item, item ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
  if (uint32_t frame = FrameCreate(o->m_frame, 0, ENTRY_CHILD_IMAGE, GmCtlItemImageProc,
                                   (void *)&image, nullptr)) {
    const float size[2] = {IMAGE_W, IMAGE_H};
    FrameSendMessage(frame, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, (void *)size, nullptr);
    FrameSetMouseFlags(frame, 0, ~0u);
  }
  FrameCreate(o->m_frame, 0, ENTRY_CHILD_LABEL, CtlTextMlProc, nullptr, nullptr);
  FrameCreate(o->m_frame, 0, ENTRY_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
  // Must come after the three children are created, because it finds them by their codes to fill
  // them.
  OptionSetItem(o, item);
}

// The selection is shown in two places: the image child gets it as its style, and the entry draws
// the slot art and the state background from m_selected. Both change here so that they agree.
void OptionSelect(Option *o, uint32_t selected) {
  o->m_selected = selected;
  if (uint32_t image = FrameGetChild(o->m_frame, ENTRY_CHILD_IMAGE))
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE, (void *)(uintptr_t)selected, nullptr);
  FrameContentInvalidate(o->m_frame);
}

// Centred in the entry's height: (56 - 48) / 2 = 4 up to (56 + 48) / 2 = 52, and from 4 to 43
// across. Drawing and layout both take it from here, which keeps the slot art exactly behind the
// image child.
FrameRect ImageRect() {
  return {4, (ENTRY_HEIGHT - IMAGE_H) / 2, 4 + IMAGE_W, (ENTRY_HEIGHT + IMAGE_H) / 2};
}

void OptionDraw(const Option *o, const FrameDrawRec *draw) {
  // Only layers marked dirty are filled again; art added to a layer that was not marked is not
  // this handler's business.
  if (draw->dirtyLayers & (1u << ART_LAYER)) {
    if (o->m_selected)
      DrawCell(o->m_frame, ImageRect(), InvSvc().backgroundVariant() ? INV_ART_SLOT_SHEET_ALT
                                                                     : INV_ART_SLOT_SHEET,
               Coord2u(512, 256), {52, 64}, ENTRY_SELECTED_CELL, ART_LAYER);
    if (!o->m_item) {
      const FrameRect r = ImageRect();
      const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
      // A square of IMAGE_W on both sides, so the square cell is not stretched to the taller
      // image. Around the centre (23.5, 28) it runs from 4 to 43 across and from 8.5 to 47.5 in
      // height.
      DrawCell(o->m_frame, {cx - IMAGE_W / 2, cy - IMAGE_W / 2, cx + IMAGE_W / 2, cy + IMAGE_W / 2},
               INV_ART_SALVAGE_CHOICES, Coord2u(256, 256), {CELL, CELL}, ENTRY_MATERIALS_CELL,
               ART_LAYER);
    }
  }
  if (draw->dirtyLayers & (1u << STATE_LAYER))
    UiArtAddStateBackground(o->m_frame, draw->clientRect, STATE_LAYER, o->m_selected != 0,
                            FrameIsMouseOver(o->m_frame), nullptr);
}

void OptionLayout(const Option *o, const FrameLayoutRec *rec) {
  const FrameRect image = ImageRect();
  if (uint32_t frame = FrameGetChild(o->m_frame, ENTRY_CHILD_IMAGE))
    FrameSetRect(frame, {image.x0, image.y0}, {IMAGE_W, IMAGE_H});
  // Text starts 12 past the image, at 43 + 12 = 55, and ends 4 before the right edge. In an entry
  // no wider than 59 the width becomes 0 instead of negative.
  const float left = image.x1 + 12;
  const float width = rec->clientWidth > left + 4 ? rec->clientWidth - left - 4 : 0;
  // Heights count from the bottom, so the label at half is the upper line. In an entry 56 high the
  // label covers 28 to 54 and the description 2 to 28.
  const float half = rec->clientHeight / 2;
  if (uint32_t label = FrameGetChild(o->m_frame, ENTRY_CHILD_LABEL))
    FrameSetRect(label, {left, half}, {width, half - 2});
  if (uint32_t description = FrameGetChild(o->m_frame, ENTRY_CHILD_DESCRIPTION))
    FrameSetRect(description, {left, 2}, {width, half - 2});
}

// ---- Window ------------------------------------------------------------------------

struct Salvage {
  uint32_t m_frame = 0;
  // Gives the name in the description and decides, by its flags and formula, whether the materials
  // are listed. The quantity and the name in the detail come from m_targetItem instead.
  uint32_t m_itemShown = 0;
  uint32_t m_targetItem = 0;
  // Item ids, 0 where nothing is offered. The position matters: it is also the entry's code in the
  // list and the index sent with the upgrade request.
  uint32_t m_option[INV_SALVAGE_OPTIONS] = {};
  // Starts as the materials and stays so when the offer holds no upgrade; otherwise Create moves
  // it to the first one offered.
  uint32_t m_selected = INV_SALVAGE_MATERIALS;
  // 1 if the target held more than one piece when the window opened. It is not refreshed as pieces
  // are used up, and the destroy message reads it to decide on the broadcast.
  uint32_t m_stack = 0;
  // The kit. Its removal closes the window, and its kind enters both the chance and the choice of
  // entries.
  uint32_t m_toolId = 0;
  // The cancel went out: neither the close box, Escape nor a second click
  // sends it again.
  bool m_cancelled = false;
};

// An item that is no longer valid counts as 0, so SalvageMaterials closes the window for it as it
// does for a last piece.
uint32_t Quantity(uint32_t item) {
  return InvSvc().itemValid(item) ? InvSvc().quantity(item) : 0;
}

uint32_t Flags(uint32_t item) {
  const ItemCliData *data = InvSvc().itemValid(item) ? InvSvc().itemData(item) : nullptr;
  return data ? data->flags : 0;
}

uint32_t ToolKind(const Salvage *s) {
  return InvSvc().itemValid(s->m_toolId) ? InvSvc().tool(s->m_toolId) : ITEM_TOOLS;
}

// Null stands for an invalid item, a missing name or one that does not decode; the callers put an
// empty string in its place before building a text.
const char16_t *CodedName(uint32_t item, uint32_t flags) {
  const char16_t *name = InvSvc().itemValid(item) ? InvSvc().itemName(item, flags, 0) : nullptr;
  return name && TextValidateCoded(name) ? name : nullptr;
}

// Worked out anew at each selection of an upgrade, with the kit and title tiers as they are then.
uint32_t Chance(const Salvage *s) {
  return InvSalvageChance(ToolKind(s), Svc().titleTier(TITLE_SALVAGE_A),
                          Svc().titleTier(TITLE_SALVAGE_B));
}

// Tells whether taking the materials would cost the player an upgrade, in which case
// SalvageClicked asks first.
bool AnyOption(const Salvage *s) {
  return s->m_option[0] || s->m_option[1] || s->m_option[2];
}

void Select(Salvage *s, uint32_t index) {
  // The list may name a code that was not offered, such as 2 when m_option[2] is 0, and the old
  // choice then stays. The bound before the array read matters, because the materials code 3 lies
  // just past the last option.
  if (index > INV_SALVAGE_MATERIALS || (index < INV_SALVAGE_OPTIONS && !s->m_option[index]))
    return;
  s->m_selected = index;
  // Create leaves the detail out for some armor and any frame may fail to be created, so both
  // children are tested before use.
  const uint32_t detail = FrameGetChild(s->m_frame, INV_SALVAGE_CHILD_DETAIL);
  const uint32_t icon = FrameGetChild(s->m_frame, INV_SALVAGE_CHILD_ICON);
  if (index == INV_SALVAGE_MATERIALS) {
    if (icon)
      FrameShow(icon, true);
    if (detail)
      CtlTextMlSetCodedText(detail, TextEncodeId(TEXT_DETAIL_MATERIALS));
  } else {
    if (detail) {
      const char16_t *name = CodedName(s->m_targetItem, NAME_FLAGS_PLAIN);
      CtlTextMlSetCodedText(detail, TextEncodeIdArgs(TEXT_DETAIL_UPGRADE, TEXT_PARAM_NUM_FIRST,
                                                     Chance(s), TEXT_PARAM_CODED_FIRST,
                                                     name ? name : u"", 0u));
    }
    if (icon)
      FrameShow(icon, false);
  }
  // The detail starts further right while the icon is shown, so a change of choice needs a new
  // layout.
  FrameInvalidateLayout(s->m_frame);
}

uint32_t MakeButton(uint32_t frame, int32_t code, uint32_t style, uint32_t text,
                    const char16_t *name) {
  const uint32_t button = FrameCreate(frame, style, code, UiCtlBtnProc, nullptr, name);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

// True for an item in equip slots 2 to 8 whose inventory belongs to an agent other than the
// controlled one; Create then makes no detail text. An item without data or without an inventory
// gives false.
bool ArmorOfAnotherInventory(uint32_t item) {
  const ItemCliData *data = InvSvc().itemValid(item) ? InvSvc().itemData(item) : nullptr;
  if (!data)
    return false;
  const uint32_t slot = InvSvc().typeEquipSlot(data->type);
  if (slot < EQUIP_SLOT_ARMOR_FIRST || slot > EQUIP_SLOT_ARMOR_LAST)
    return false;
  // Inventory 0 ends the test early, so no agent is looked up for it.
  const uint32_t inventory = InvSvc().itemInventory(item);
  return inventory && InvSvc().inventoryAgent(inventory) != InvSvc().controlledAgent();
}

// Needs no record: it draws one fixed cell over its whole area, and Select decides whether the
// frame is shown at all.
int32_t IconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *draw = (const FrameDrawRec *)param;
    if (draw && (draw->dirtyLayers & (1u << ART_LAYER)))
      DrawCell(hdr->frameId, draw->clientRect, INV_ART_SALVAGE_ICONS, Coord2u(256, 64),
               {CELL, CELL}, ICON_CELL, ART_LAYER);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// The item and kit fields are filled first because the helpers called further down read them from
// the record. Select comes after the children and options, since it looks up the former and checks
// its index against the latter.
void Create(Salvage *s, const uint32_t *words) {
  const uint32_t frame = s->m_frame;
  s->m_itemShown = words[0];
  s->m_targetItem = words[4];
  s->m_toolId = words[5];
  s->m_stack = Quantity(s->m_targetItem) > 1;
  MakeButton(frame, INV_SALVAGE_CHILD_CANCEL, STYLE_CANCEL, TEXT_CANCEL, u"Cancel");
  MakeButton(frame, INV_SALVAGE_CHILD_SALVAGE, STYLE_SALVAGE, TEXT_SALVAGE, u"Salvage");
  if (!ArmorOfAnotherInventory(s->m_targetItem))
    FrameCreate(frame, 0, INV_SALVAGE_CHILD_DETAIL, CtlTextMlProc, nullptr, u"Detail");
  bool any = false;
  // Read from the offer and not through AnyOption, because m_option is filled only in the list
  // loop further down while the description is needed before it.
  for (uint32_t i = 0; i < INV_SALVAGE_OPTIONS; ++i)
    any |= words[1 + i] != 0;
  // A stack takes precedence: its text is used even when upgrades are offered.
  const uint32_t describe = s->m_stack ? TEXT_DESCRIBE_STACK
                            : any      ? TEXT_DESCRIBE_UPGRADES
                                       : TEXT_DESCRIBE_PLAIN;
  const char16_t *shown = CodedName(s->m_itemShown, NAME_FLAGS_ALL);
  const char16_t *description =
      TextEncodeIdArgs(describe, TEXT_PARAM_CODED_FIRST, shown ? shown : u"", 0u);
  FrameCreate(frame, 0, INV_SALVAGE_CHILD_DESCRIPTION, CtlTextMlProc, (void *)description,
              u"Description");
  const uint32_t list =
      FrameCreate(frame, STYLE_LIST, INV_SALVAGE_CHILD_LIST, CtlFrameListSelProc, nullptr, u"Choices");
  bool first = true;
  for (uint32_t i = 0; i < INV_SALVAGE_OPTIONS; ++i) {
    // Stored before the test for a list, so that AnyOption still knows of the upgrade, and the
    // question is still asked, when the list could not be created.
    s->m_option[i] = words[1 + i];
    if (!s->m_option[i] || !list)
      continue;
    CtlFrameListAddItem(list, STYLE_ENTRY, i, InvSalvageOptionProc,
                        (void *)(uintptr_t)s->m_option[i]);
    // Only the first upgrade offered becomes the opening choice: an offer of {0, B, 0} opens on
    // code 1.
    if (first)
      s->m_selected = i;
    first = false;
  }
  const uint32_t shownFlags = Flags(s->m_itemShown);
  const uint32_t formula =
      InvSvc().itemValid(s->m_itemShown) ? InvSvc().formula(s->m_itemShown) : ITEM_FORMULAS_NONE;
  // The materials need all of these: neither bit of 0x1100 on the item shown, a formula, and a kit
  // of another kind than 6. One bit is enough to drop the entry, so flags of 0x100 alone leave
  // only the upgrades.
  if (list && !(shownFlags & ITEM_FLAGS_NO_MATERIALS) && formula != ITEM_FORMULAS_NONE &&
      ToolKind(s) != TOOL_KIND_NO_CHANCE) {
    // The entry carries the target itself only if its flag says so; otherwise 0 makes it draw the
    // general materials picture.
    const uint32_t item = Flags(s->m_targetItem) & ITEM_FLAG_SALVAGE_ITSELF ? s->m_targetItem : 0;
    CtlFrameListAddItem(list, STYLE_ENTRY, INV_SALVAGE_MATERIALS, InvSalvageOptionProc,
                        (void *)(uintptr_t)item);
  }
  if (const uint32_t icon = FrameCreate(frame, 0, INV_SALVAGE_CHILD_ICON, IconProc, nullptr, u"Icon"))
    FrameShow(icon, false);
  Select(s, s->m_selected);
  uint32_t entries = 0;
  // Asks the list what it really holds, so an entry that could not be created takes no room.
  // WINDOW_HEIGHT is the height without entries: three of them give 170 + 3 * 56 = 338.
  for (uint32_t code = 0; list && code <= INV_SALVAGE_MATERIALS; ++code)
    entries += CtlFrameListGetItemFrameId(list, code) != 0;
  FrameSetDefSize(frame, (int32_t)WINDOW_WIDTH, (int32_t)(WINDOW_HEIGHT + (float)entries * ENTRY_HEIGHT));
  // Lets Handle hear when the kit leaves the inventory.
  FrameRegisterMessage(frame, UI_MSG_ITEM_REMOVED);
}

// Disables the window and asks before the upgrades go with the materials.
void Confirm(Salvage *s) {
  // A box left from an earlier question goes first, so that the child code stands for one box
  // only.
  if (const uint32_t old = FrameGetChild(s->m_frame, INV_SALVAGE_CHILD_CONFIRM))
    FrameDestroy(old);
  const uint32_t box =
      FrameCreate(s->m_frame, STYLE_CONFIRM, INV_SALVAGE_CHILD_CONFIRM, DlgMsgProc, nullptr, nullptr);
  if (!box) {
    // SalvageClicked has already disabled the window. Without a box there would be no answer to
    // enable it again, so that happens here and nothing is sent.
    FrameEnable(s->m_frame, true);
    return;
  }
  FrameAddClass(box, UiCtlDlgProc, 0);
  DlgMsgSetText(box, TextEncodeId(TEXT_LOSES_UPGRADES));
  DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
  DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
}

// The direct click passes keepStack as true, the answered question as false, so after a Yes the
// window closes whatever the quantity. The quantity is read after the request: with 5 pieces the
// window stays, with 1 or an invalid item it closes.
void SalvageMaterials(Salvage *s, bool keepStack) {
  Svc().salvageMaterials();
  // A stack stays, disabled, for its next piece.
  if (!keepStack || Quantity(s->m_targetItem) <= 1)
    FrameDestroy(s->m_frame);
}

void Cancel(Salvage *s) {
  if (!s->m_cancelled) {
    // Set before the request, so a call that arrives while it is being sent finds the flag already
    // up.
    s->m_cancelled = true;
    Svc().salvageCancel();
  }
  // The destroy message releases the record, so nothing may read s after this.
  FrameDestroy(s->m_frame);
}

void SalvageClicked(Salvage *s) {
  // Disabled before anything is sent, so a second click cannot repeat the request. It is enabled
  // again only when the question is answered with No or dismissed, or cannot be shown.
  FrameEnable(s->m_frame, false);
  if (s->m_selected == INV_SALVAGE_MATERIALS) {
    if (AnyOption(s))
      Confirm(s);
    else
      SalvageMaterials(s, true);
    return;
  }
  // The choice is below INV_SALVAGE_OPTIONS here, so it is the position of the upgrade in the
  // offer.
  Svc().salvageUpgrade(s->m_selected);
  FrameDestroy(s->m_frame);
}

// The child code says which part of the window speaks and the notify id what happened; other pairs
// are ignored. The list passes the code of the chosen entry in n->a.
void ChildNotify(Salvage *s, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case INV_SALVAGE_CHILD_LIST:
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
        Select(s, (uint32_t)(uintptr_t)n->a);
      break;
    case INV_SALVAGE_CHILD_CANCEL:
      if (n->notifyId == NOTIFY_CLICKED)
        Cancel(s);
      break;
    case INV_SALVAGE_CHILD_SALVAGE:
      if (n->notifyId == NOTIFY_CLICKED)
        SalvageClicked(s);
      break;
    case INV_SALVAGE_CHILD_CONFIRM:
      if (n->notifyId == DLG_MSG_NOTIFY_YES)
        SalvageMaterials(s, false);
      else if (n->notifyId == DLG_MSG_NOTIFY_NO || n->notifyId == DLG_MSG_NOTIFY_CANCEL)
        FrameEnable(s->m_frame, true);
      break;
    default:
      break;
  }
}

// The description against the bottom, the buttons at the top right, the
// choices between them and the icon and detail above the choices.
void Layout(const Salvage *s, const FrameLayoutRec *rec) {
  const uint32_t frame = s->m_frame;
  const float line = FrameGetFontHeight(frame), half = line / 2;
  // The room still free. Each step below places its child against one edge and shrinks r, so the
  // order of the steps decides what lies next to what.
  FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t description = FrameGetChild(frame, INV_SALVAGE_CHILD_DESCRIPTION)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(description,
                      FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, &params);
    FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &r);
  }
  float buttonHeight = 0;
  // The buttons are placed in a copy, which leaves r whole. Afterwards r loses one strip at the
  // top, as high as the tallest button plus half a line.
  FrameRect band = r;
  for (int32_t code : {INV_SALVAGE_CHILD_CANCEL, INV_SALVAGE_CHILD_SALVAGE}) {
    const uint32_t button = FrameGetChild(frame, code);
    if (!button)
      continue;
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, BUTTON_WIDTH, 0, 0, 0, 0, 0};
    FrameMarginsPlace(button, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                      &band, &params);
    buttonHeight = params.outHeight > buttonHeight ? params.outHeight : buttonHeight;
  }
  FrameMarginsShrink(buttonHeight + half, FRAME_MARGINS_TOP, &r);
  if (uint32_t list = FrameGetChild(frame, INV_SALVAGE_CHILD_LIST)) {
    uint32_t entries = 0;
    for (uint32_t code = 0; code <= INV_SALVAGE_MATERIALS; ++code)
      entries += CtlFrameListGetItemFrameId(list, code) != 0;
    const float h = (float)entries * ENTRY_HEIGHT;
    // The list sits on the bottom edge of the free room. Shrinking r from the bottom by its
    // height, 112 for two entries, then puts the icon and detail above it.
    FrameSetRect(list, {r.x0, r.y0}, {r.x1 - r.x0, h});
    FrameMarginsShrink(h + half, FRAME_MARGINS_BOTTOM, &r);
  }
  const uint32_t icon = FrameGetChild(frame, INV_SALVAGE_CHILD_ICON);
  float left = r.x0;
  if (icon && FrameIsShown(icon)) {
    FrameSetRect(icon, {r.x0 + ICON_GAP, r.y0 + ICON_GAP}, {ICON_SIZE, ICON_SIZE});
    // Shown, the icon moves the detail 32 + 2 * 4 = 40 to the right; hidden, it takes no room.
    left += ICON_SIZE + 2 * ICON_GAP;
  }
  if (uint32_t detail = FrameGetChild(frame, INV_SALVAGE_CHILD_DETAIL))
    FrameSetRect(detail, {left, r.y0}, {r.x1 > left ? r.x1 - left : 0, line * 3.5f});
}

// Returns 1 for a message dealt with here and 0 for one that InvSalvageProc should pass to the
// default procedure.
int32_t Handle(Salvage *s, const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
      // The close box and Escape cancel as the button does.
      if (extra)
        *(uint32_t *)extra = 1;
      Cancel(s);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ChildNotify(s, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(s, (const FrameLayoutRec *)param);
      return 1;
    case UI_MSG_ITEM_REMOVED: {
      // The item id is the second word of the message, copied out bytewise so that its alignment
      // does not matter. Without a param nothing is compared, as the 0 kept here would match a
      // window opened without a kit.
      uint32_t item = 0;
      if (param)
        memcpy(&item, (const uint8_t *)param + 4, sizeof item);
      // The kit was used up or moved away.
      if (param && item == s->m_toolId)
        FrameDestroy(s->m_frame);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

// Single-precision 0.03 widened to double, as the chance was always
// figured; a sum of tiers past the whole chance shows 0, not a wrapped
// number.
uint32_t InvSalvageChance(uint32_t toolKind, uint32_t tier45, uint32_t tier46) {
  if (toolKind == TOOL_KIND_NO_CHANCE)
    return 0;
  // Tiers 2 and 3 give 0.5 - 0.15 in single-precision steps, a hair above 35 percent, and the cast
  // cuts it to 35. A tier sum of 16 still leaves 2.
  const double chance = (0.5 - (double)0.03f * ((double)tier45 + (double)tier46)) * 100.0;
  // A sum of 17 gives about -1. Converting a negative double to an unsigned integer is undefined
  // in C++, so the sign is tested before the cast.
  return chance > 0 ? (uint32_t)chance : 0u;
}

int32_t InvSalvageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Salvage *s = CtlRecordCreate<Salvage>(hdr);
      const int32_t result = FrameDefProc(hdr, param, extra);
      // On creation param points at the pointer the creator passed, hence the extra step to reach
      // the words.
      const uint32_t *words = param ? *(const uint32_t *const *)param : nullptr;
      if (s) {
        s->m_frame = hdr->frameId;
        static const uint32_t NONE[6] = {};
        if (!words)
          LogMsgA(2, "salvage: opened without an offer");
        // Without an offer Create still runs, on six zeros, so the record and children are set up
        // in the same way.
        Create(s, words ? words : NONE);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // The broadcast comes before CtlRecordDestroy because it depends on m_stack. For a stack it
      // is left out, so that target and kit stay remembered for the next piece.
      if (Salvage *s = hdr->param ? CtlRecordGet<Salvage>(hdr) : nullptr)
        if (!s->m_stack) {
          uint32_t forget[2] = {0, 0};
          FrameBroadcastMessage(UI_MSG_SALVAGE_TOOL, forget, nullptr);
        }
      CtlRecordDestroy<Salvage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Salvage *s = hdr->param ? CtlRecordGet<Salvage>(hdr) : nullptr;
  if (s && Handle(s, hdr, param, extra))
    return 1;
  return FrameDefProc(hdr, param, extra);
}

int32_t InvSalvageOptionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Option *o = CtlRecordCreate<Option>(hdr);
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (o) {
        o->m_frame = hdr->frameId;
        // Here the creator's pointer is itself the item id, so it is converted and not followed.
        OptionCreate(o, param ? (uint32_t)(uintptr_t) * (void *const *)param : 0u);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Option>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Option *o = hdr->param ? CtlRecordGet<Option>(hdr) : nullptr;
  if (!o)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // The entry only asks to be chosen. Its own look changes when the list's select message
      // arrives, so the list remains the one place that knows the choice.
      if (mouse && mouse->button == 0)
        FrameNotifyParent(o->m_frame, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_MOUSE_OVER:
      // The state background depends on the mouse, so it is drawn again; the message then goes on
      // to the default procedure.
      FrameContentInvalidate(o->m_frame);
      break;
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
      OptionSelect(o, 0);
      return 1;
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
      OptionSelect(o, 1);
      return 1;
    case INV_SALVAGE_OPTION_MSG_ITEM:
      OptionSetItem(o, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_DRAW:
      if (param)
        OptionDraw(o, (const FrameDrawRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        OptionLayout(o, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // Takes the full width offered and a fixed height. Create and Layout multiply the same
      // constant by the number of entries, so the three must stay in step.
      if (measure && measure->desired)
        *measure->desired = {measure->availWidth, ENTRY_HEIGHT};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Seam --------------------------------------------------------------------------

const InvSalvageServices &InvSalvageSvc() {
  return s_services;
}

InvSalvageServices InvSalvageSetServices(const InvSalvageServices *services) {
  InvSalvageServices previous = s_services;
  // Starts from the defaults and not from the table in force, so replacements from an earlier call
  // do not linger. Passing the returned copy back in restores the earlier table.
  s_services = DEFAULT_SERVICES;
  if (services) {
    // Walks both tables as plain arrays of pointers, which works only while each member is a
    // function pointer the size of a void pointer. A member of another kind would break the copy.
    void *const *from = (void *const *)services;
    void **to = (void **)&s_services;
    for (size_t i = 0; i < sizeof(InvSalvageServices) / sizeof(void *); ++i)
      if (from[i])
        to[i] = from[i];
  }
  return previous;
}

const InvSalvageServices *InvSalvageDefaultServices() {
  return &DEFAULT_SERVICES;
}
