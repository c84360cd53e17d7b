// The equipment doll: the middle of the inventory window. It shows one
// party member (the own character or a hero) with its nine equipment
// slots; the own character also gets the gold, the guild cape, the
// costume slots and the visibility toggles.
#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/text.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invwin.h"
#include "yv/ui/game/templates/templates.h"

namespace {

// The width and height serve both as the design size of the form and as the size the doll reports
// when measured, so the two stay equal.
enum : uint32_t {
  TEXT_EQUIP_SETS = 1160,
  TEXT_PVP_ITEM = 50515,
  TEXT_CAPE_LOW = 805,
  TEXT_CAPE_HIGH = 804,
  TEXT_SAVE_LOAD = 54245,
  STYLE_GOLD = GM_GOLD_STYLE_LEFT_TO_RIGHT | GM_GOLD_STYLE_CARRIED,
  TIP_ANCHOR = 10,
  TIP_ALIGN = 5,
  DOLL_WIDTH = 256,
  DOLL_HEIGHT = 300,
  UI_MATERIAL_FLAGS = 0x3E0,
};

// The empty-slot background of each equip slot.
const uint32_t EMPTY_BACKGROUND[INV_EQUIP_SLOTS] = {6, 7, 1, 3, 0, 5, 2, 14, 9};

// Where the children sit: two columns of slots around the model, the
// buttons and the toggles below it.
constexpr uint32_t FORM_LEFT = FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP;
constexpr uint32_t FORM_RIGHT = FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP;
constexpr uint32_t FORM_FILL = FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP |
                               FORM_ANCHOR_BOTTOM;
// Each row gives the child code, then x, y, width and height, then the anchors. Slots are 48 high
// at steps of 50, and the right column ends at 211 + 39 = 250, which leaves the same margin of 6
// as the left one. The number added to INV_DOLL_CHILD_SLOT_FIRST is the equip slot, not the
// position on screen, so rows may be reordered but the numbers may not change.
const FrameFormControl FORM[] = {
    {INV_DOLL_CHILD_BACKGROUND, 0, 0, DOLL_WIDTH, 256, FORM_FILL, 0, 0},
    {INV_DOLL_CHILD_DOLL, 50, 4, 156, 240, FORM_FILL, 0, 0},
    {INV_DOLL_CHILD_PVP_ITEM, 64, 4, 128, 22, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_SLOT_FIRST + 4, 6, 4, 39, 48, FORM_LEFT, 0, 0},     // helm
    {INV_DOLL_CHILD_SLOT_FIRST + 2, 6, 54, 39, 48, FORM_LEFT, 0, 0},    // chest
    {INV_DOLL_CHILD_SLOT_FIRST + 6, 6, 104, 39, 48, FORM_LEFT, 0, 0},   // gloves
    {INV_DOLL_CHILD_SLOT_FIRST + 3, 6, 154, 39, 48, FORM_LEFT, 0, 0},   // legs
    {INV_DOLL_CHILD_SLOT_FIRST + 5, 6, 204, 39, 48, FORM_LEFT, 0, 0},   // boots
    {INV_DOLL_CHILD_SLOT_FIRST + 0, 211, 4, 39, 48, FORM_RIGHT, 0, 0},  // primary hand
    {INV_DOLL_CHILD_SLOT_FIRST + 1, 211, 54, 39, 48, FORM_RIGHT, 0, 0}, // secondary hand
    {INV_DOLL_CHILD_SLOT_FIRST + 7, 211, 104, 39, 48, FORM_RIGHT, 0, 0},
    {INV_DOLL_CHILD_SLOT_FIRST + 8, 211, 154, 39, 48, FORM_RIGHT, 0, 0},
    {INV_DOLL_CHILD_CAPE, 211, 204, 39, 48, FORM_RIGHT, 0, 0},
    {INV_DOLL_CHILD_EQUIP_SETS, 64, 246, 128, 22, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_VIS_FIRST + 0, 6, 272, 24, 24, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_VIS_FIRST + 1, 32, 272, 24, 24, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_VIS_FIRST + 2, 58, 272, 24, 24, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_VIS_FIRST + 3, 84, 272, 24, 24, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_SAVE_LOAD, 112, 272, 24, 24, FORM_LEFT, 0, 0},
    {INV_DOLL_CHILD_GOLD, 142, 274, 108, 20, FORM_RIGHT, 0, 0},
};

// The children only the own character has.
const int32_t PLAYER_ONLY[] = {
    INV_DOLL_CHILD_EQUIP_SETS,     INV_DOLL_CHILD_GOLD,           INV_DOLL_CHILD_CAPE,
    INV_DOLL_CHILD_VIS_FIRST + 1,  INV_DOLL_CHILD_VIS_FIRST + 2,  INV_DOLL_CHILD_VIS_FIRST + 3,
    INV_DOLL_CHILD_SLOT_FIRST + 7, INV_DOLL_CHILD_SLOT_FIRST + 8,
};

// The state kept per doll frame. Zero stands for no agent, no inventory and an empty slot.
// m_inventory belongs to m_agent and changes only with it; m_slotItem remembers the item last read
// for each slot, which is how a slot is found again after its item has left.
struct Doll {
  uint32_t m_frame = 0;
  uint32_t m_agent = 0;
  uint32_t m_inventory = 0;
  uint32_t m_slotItem[INV_EQUIP_SLOTS] = {};
};

const InvWinServices &Svc() {
  return InvWinSvc();
}

// Children are looked up by code on each use. The result is 0 for a child that was not created,
// such as the PvP item button, so callers have to allow for that.
uint32_t Child(const Doll *d, int32_t code) {
  return FrameGetChild(d->m_frame, code);
}

// Puts the word into the pointer itself rather than passing an address. Frame 0 is ignored, so the
// result of a child lookup can be handed in unchecked.
void Send(uint32_t frame, uint32_t msgId, uint32_t word) {
  if (frame)
    FrameSendMessage(frame, msgId, (void *)(uintptr_t)word, nullptr);
}

// The test for 0 matters while nobody is shown: without it an empty doll would count as the player
// whenever there is no controlled agent either.
bool IsPlayer(const Doll *d) {
  return d->m_agent && d->m_agent == Svc().controlledAgent();
}

// Without a guild the level is 0, which makes UpdateCape treat the cape as not yet earned.
uint32_t PlayerGuildLevel() {
  uint32_t guild = Svc().playerGuildId();
  return guild ? Svc().guildLevel(guild) : 0;
}

// The tooltip takes its data as a block of bytes, so the coded text is measured first and its
// closing zero is counted in: 5 characters make (5 + 1) * 2 = 12 bytes. A frame of 0 is ignored.
void SetTextTip(uint32_t frame, uint32_t textId) {
  if (!frame)
    return;
  const char16_t *coded = TextEncodeId(textId);
  uint32_t length = 0;
  while (coded[length])
    ++length;
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
  FrameSetTooltipPlacement(frame, TIP_ANCHOR, TIP_ALIGN, {0, 0});
}

uint32_t Create(Doll *d, uint32_t style, int32_t code, FrameProc proc, void *param,
                const char16_t *name, int32_t z) {
  uint32_t child = FrameCreate(d->m_frame, style, code, proc, param, name);
  if (child)
    FrameSetZOrder(child, z);
  return child;
}

// Indexed by equip slot, in the same order as EMPTY_BACKGROUND and the slot child codes: index 4
// is the helm in all three.
const char16_t *const SLOT_NAMES[INV_EQUIP_SLOTS] = {
    u"PrimaryHand", u"SecondaryHand", u"ChestArmor", u"LegArmor", u"Helm",
    u"Boots",       u"Gloves",        u"Costume1",   u"Costume2",
};
// The index is also the toggle number handed to InvVisibilityStatusProc. Toggle 0, the cape, is
// missing from PLAYER_ONLY because UpdateCape decides when it shows.
const char16_t *const VIS_NAMES[INV_VIS_TOGGLES] = {u"VisCape", u"VisHelm", u"VisCostume1",
                                                     u"VisCostume2"};

// Sets the look and tip of the cape slot from the guild level, and shows the cape toggle only when
// the level is high enough and the own character is selected. The cape slot itself is shown or
// hidden by SelectMember.
void UpdateCape(Doll *d) {
  uint32_t level = PlayerGuildLevel();
  bool high = level >= INV_DOLL_CAPE_LEVEL;
  if (uint32_t vis = Child(d, INV_DOLL_CHILD_VIS_FIRST))
    FrameShow(vis, high && IsPlayer(d));
  if (uint32_t cape = Child(d, INV_DOLL_CHILD_CAPE)) {
    Send(cape, INV_SLOT_MSG_BACKGROUND, high ? INV_DOLL_CAPE_HIGH : INV_DOLL_CAPE_LOW);
    SetTextTip(cape, high ? TEXT_CAPE_HIGH : TEXT_CAPE_LOW);
  }
}

// Creates the children in their state before anyone is selected. Whether the character is a PvP
// one and the kind of map are read only here, so a doll keeps its buttons until it is created
// anew.
void CreateChildren(Doll *d) {
  const InvWinServices &svc = Svc();
  // The background starts without a picture; SetBackground supplies one when a member is selected.
  CtlImgImage none = {nullptr, {0, 0}, {1, 1}, {256, 256}};
  if (uint32_t background =
          Create(d, 0, INV_DOLL_CHILD_BACKGROUND, CtlImgProc, &none, u"Background", 0))
    FrameSetMouseFlags(background, 0, ~0u);
  if (uint32_t sets = Create(d, 0, INV_DOLL_CHILD_EQUIP_SETS, UiCtlBtnProc,
                             (void *)TextEncodeId(TEXT_EQUIP_SETS), u"ConfigEquipSets", 4))
    (void)sets;
  Create(d, 0, INV_DOLL_CHILD_DOLL, svc.agentDollProc, nullptr, u"Doll", 1);
  for (uint32_t e = 0; e < INV_EQUIP_SLOTS; ++e) {
    uint32_t slot = Create(d, 0, INV_DOLL_CHILD_SLOT_FIRST + (int32_t)e, svc.slotProc, nullptr,
                           SLOT_NAMES[e], 2);
    // One bit per slot, so slot 4 gets mask 16. InvDropEquips compares this mask with the slots
    // the dragged item fits.
    Send(slot, INV_SLOT_MSG_EQUIP_MASK, 1u << e);
  }
  if (uint32_t gold = Create(d, STYLE_GOLD, INV_DOLL_CHILD_GOLD, GmGoldProc, nullptr, u"Gold", 5))
    (void)gold;
  if (svc.isPvpCharacter() && svc.mapKind() == 0)
    Create(d, 0, INV_DOLL_CHILD_PVP_ITEM, UiCtlBtnProc, (void *)TextEncodeId(TEXT_PVP_ITEM),
           u"PvpItem", 3);
  Create(d, 0, INV_DOLL_CHILD_CAPE, svc.slotProc, nullptr, u"Cape", 2);
  // The menu is created for every character and merely hidden for a non-PvP one, so the messages
  // with its type and agent have somewhere to go in both cases.
  if (uint32_t menu = Create(d, svc.isPvpCharacter() ? 0u : (uint32_t)FRAME_STYLE_HIDDEN,
                             INV_DOLL_CHILD_SAVE_LOAD, svc.storageMenuProc, nullptr, u"SaveLoad",
                             3)) {
    Send(menu, TEMPLATES_STORAGE_MSG_SET_TYPE, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    SetTextTip(menu, TEXT_SAVE_LOAD);
  }
  for (uint32_t t = 0; t < INV_VIS_TOGGLES; ++t)
    Create(d, 0, INV_DOLL_CHILD_VIS_FIRST + (int32_t)t, InvVisibilityStatusProc,
           (void *)(uintptr_t)t, VIS_NAMES[t], 3);
}

// Loads the art for the own character or a hero and hands it to the background child. When the
// texture cannot be loaded, the image is still sent with a null material instead of leaving the
// last member's art in place.
void SetBackground(Doll *d, bool player) {
  uint32_t background = Child(d, INV_DOLL_CHILD_BACKGROUND);
  if (!background)
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(player ? INV_DOLL_ART_PLAYER : INV_DOLL_ART_HERO, path);
  HGrTexture texture = GrTextureLoad(path, 0);
  const uint32_t texOp = 7, layerFlags = 0x192;
  HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr,
                                                    nullptr, UI_MATERIAL_FLAGS, 0)
                                 : nullptr;
  // Only this function's own handle is closed, once the material has been created from the
  // texture. The material is closed the same way after the message, so the image control must hold
  // its own reference.
  HandleCloseSafe(texture);
  CtlImgImage image = {material, {0, 0}, {1, 1}, {256, 256}};
  FrameSendMessage(background, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
  HandleCloseSafe(material);
}

// Reads the slot from the item services again and sends item, flags and background to its child.
// The item is remembered before the child is looked up, so m_slotItem is right even without a
// frame. An empty slot leaves inEffect at 0 and therefore gets the inactive flag along with its
// empty picture.
void RefreshSlot(Doll *d, uint32_t e) {
  uint32_t inEffect = 0;
  uint32_t item = d->m_inventory ? Svc().equippedItem(d->m_inventory, e, &inEffect) : 0;
  d->m_slotItem[e] = item;
  uint32_t slot = Child(d, INV_DOLL_CHILD_SLOT_FIRST + (int32_t)e);
  if (!slot)
    return;
  Send(slot, INV_SLOT_MSG_ITEM, item);
  bool hero = d->m_agent && Svc().isActiveHero(d->m_agent);
  Send(slot, INV_SLOT_MSG_FLAGS, InvDollSlotFlags(e, inEffect, hero));
  Send(slot, INV_SLOT_MSG_BACKGROUND, item ? INV_DOLL_SLOT_FILLED : EMPTY_BACKGROUND[e]);
}

// Switches the whole doll to another member. The agent and its inventory are stored first because
// IsPlayer, UpdateCape and RefreshSlot all read them from the record. Agent 0 empties the slots
// and hides what only the player has.
void SelectMember(Doll *d, uint32_t agent) {
  // Selecting the same member again does nothing, so changes to its items must arrive through the
  // item messages.
  if (agent == d->m_agent)
    return;
  d->m_agent = agent;
  d->m_inventory = agent ? Svc().agentInventory(agent) : 0;
  bool player = IsPlayer(d);
  SetBackground(d, player);
  for (int32_t code : PLAYER_ONLY)
    if (uint32_t child = Child(d, code))
      FrameShow(child, player);
  UpdateCape(d);
  for (uint32_t e = 0; e < INV_EQUIP_SLOTS; ++e)
    RefreshSlot(d, e);
  Send(Child(d, INV_DOLL_CHILD_DOLL), AGENT_DOLL_MSG_SET_AGENT, agent);
  Send(Child(d, INV_DOLL_CHILD_SAVE_LOAD), TEMPLATES_STORAGE_MSG_SET_AGENT, agent);
}

// Refreshes the slots that showed the item or hold it now. The first test catches an item taken
// off, the second one just put on, and an item moved between two slots matches both. Item 0 is
// turned away because it would match every empty slot.
void RefreshItem(Doll *d, uint32_t item) {
  if (!item)
    return;
  for (uint32_t e = 0; e < INV_EQUIP_SLOTS; ++e) {
    uint32_t inEffect = 0;
    uint32_t now = d->m_inventory ? Svc().equippedItem(d->m_inventory, e, &inEffect) : 0;
    if (d->m_slotItem[e] == item || now == item)
      RefreshSlot(d, e);
  }
}

// Turns clicks on the buttons into the doll's own notices to its parent, and an item dropped on a
// slot into an equip request. The slot is not changed here; it follows when the item messages
// report the result.
void OnNotify(Doll *d, const FrameNotifyRec *rec) {
  int32_t code = rec->childCode;
  if (code == INV_DOLL_CHILD_EQUIP_SETS && rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
    FrameNotifyParent(d->m_frame, INV_DOLL_NOTIFY_EQUIP_SETS, nullptr, nullptr);
  } else if (code == INV_DOLL_CHILD_PVP_ITEM && rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
    FrameNotifyParent(d->m_frame, INV_DOLL_NOTIFY_PVP_ITEM, nullptr, nullptr);
  } else if (code >= INV_DOLL_CHILD_SLOT_FIRST &&
             code < INV_DOLL_CHILD_SLOT_FIRST + (int32_t)INV_EQUIP_SLOTS &&
             rec->notifyId == INV_SLOT_NOTIFY_EQUIP) {
    uint32_t item = (uint32_t)(uintptr_t)rec->a;
    // Nothing to equip, or nobody to equip it on.
    if (!item || !d->m_agent || item == d->m_slotItem[code - INV_DOLL_CHILD_SLOT_FIRST])
      return;
    // The request lives on the stack for the length of the broadcast, so a receiver has to copy
    // the words it wants to keep.
    uint32_t request[2] = {item, d->m_agent};
    FrameBroadcastMessage(UI_MSG_INV_EQUIP, request, nullptr);
  }
}

// The broadcasts the doll listens to, each with a case in InvEquipmentProc; a new one needs both.
// INV_DOLL_MSG_SELECT is absent because it is sent straight to the frame.
const uint32_t UI_MESSAGES[] = {
    UI_MSG_INV_SELECTED_AGENT, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_CHANGED,
    UI_MSG_GUILD_OWN,          UI_MSG_GUILD_CLEARED, UI_MSG_GUILD_LEVEL,
};

}  // namespace

// Combines independent bits, so a slot can carry several: an off-hand that is not in effect gets
// 0x80 for a weapon slot and 0x8 for inactive, together 0x88. Only the armour of an active hero is
// locked, never its weapons.
uint32_t InvDollSlotFlags(uint32_t equipSlot, uint32_t inEffect, bool activeHero) {
  uint32_t flags = inEffect ? 0u : (uint32_t)INV_SLOT_FLAG_INACTIVE;
  if (equipSlot <= 1)
    flags |= INV_SLOT_FLAG_WEAPON;
  // The range is checked first so that the shift below cannot run past the width of the mask.
  if (equipSlot < INV_EQUIP_SLOTS && activeHero && GmItemEquipMaskIsArmor(1u << equipSlot))
    flags |= INV_SLOT_FLAG_LOCKED;
  return flags;
}

int32_t InvEquipmentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    int32_t result = FrameDefProc(hdr, param, extra);
    if (Doll *d = CtlRecordCreate<Doll>(hdr)) {
      d->m_frame = hdr->frameId;
      FrameSetMouseFlags(d->m_frame, 0, ~0u);
      CreateChildren(d);
      FrameSetFormFromMemory(d->m_frame, u"Inventory-Equipment", DOLL_WIDTH, DOLL_HEIGHT,
                             (uint32_t)std::size(FORM), FORM);
      // Needs the children to exist. No agent is selected yet, so this leaves the cape toggle
      // hidden.
      UpdateCape(d);
      for (uint32_t msg : UI_MESSAGES)
        FrameRegisterMessage(d->m_frame, msg);
    }
    return result;
  }
  Doll *d = CtlRecordGet<Doll>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  const auto *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    // The record is gone after this, so d must not be used when the default handling runs.
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Doll>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CHILD_NOTIFY:
      // Notices below FRAME_NOTIFY_EX go on to the default handling. The others end here, even
      // those OnNotify has no use for.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(d, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {DOLL_WIDTH, DOLL_HEIGHT};
      return 1;
    }
    case INV_DOLL_MSG_SELECT:
      SelectMember(d, (uint32_t)(uintptr_t)param);
      return 1;
    // Answers a question: param points to the asker's variable, which receives the agent shown, or
    // 0 for nobody.
    case UI_MSG_INV_SELECTED_AGENT:
      if (param)
        *(uint32_t *)param = d->m_agent;
      return 1;
    case UI_MSG_ITEM_EQUIPPED:
    // The item is the second word here, after the inventory, but the first word of
    // UI_MSG_ITEM_CHANGED below. The inventory is not compared, since RefreshItem touches only
    // slots connected with that item.
    case UI_MSG_ITEM_UNEQUIPPED:
      if (words)
        RefreshItem(d, words[1]);
      return 1;
    case UI_MSG_ITEM_CHANGED:
      if (words)
        RefreshItem(d, words[0]);
      return 1;
    case UI_MSG_GUILD_OWN:
    case UI_MSG_GUILD_CLEARED:
      UpdateCape(d);
      return 1;
    case UI_MSG_GUILD_LEVEL:
      // Another guild's level is of no interest. The test for 0 keeps a message without a guild
      // from matching a player who has none.
      if (words && words[0] && words[0] == Svc().playerGuildId())
        UpdateCape(d);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
