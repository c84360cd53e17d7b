// The item-service windows the game view opens around the inventory: the
// salvage window, the upgrade confirmation, the unclaimed items panel and
// the weapon-set switch window. Each is a floating dialog of the game view;
// start-up installs the procedures as the view's child classes of their
// dialog codes.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Salvage window (invsalvage.cpp) -----------------------------------------------

// Create param: uint32_t[6] {item shown, upgrade option 0, 1, 2, target
// item, tool item}; an option is an item id or 0.
int32_t InvSalvageProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A choice of the salvage window. Create param: the item (as uintptr_t),
// 0 for the materials without an item.
int32_t InvSalvageOptionProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  INV_SALVAGE_CHILD_CONFIRM = 0,  // the question before losing upgrades
  INV_SALVAGE_CHILD_CANCEL = 1,
  INV_SALVAGE_CHILD_SALVAGE = 2,
  INV_SALVAGE_CHILD_DETAIL = 3,
  INV_SALVAGE_CHILD_DESCRIPTION = 4,
  INV_SALVAGE_CHILD_LIST = 5,
  INV_SALVAGE_CHILD_ICON = 6,
};
enum : uint32_t {
  INV_SALVAGE_OPTIONS = 3,
  INV_SALVAGE_MATERIALS = 3,  // the choice code of the materials
  INV_SALVAGE_OPTION_MSG_ITEM = 73,  // param: the item id
  // Archive ids of the salvage art (tools/invsalvagegen.py): the window's
  // icons (64 x 64 cells of a 256 x 64 sheet) and the choices' pictures
  // (64 x 64 cells of a 256 x 256 sheet).
  INV_ART_SALVAGE_ICONS = 166171,
  INV_ART_SALVAGE_CHOICES = 166172,
};

// The chance in percent shown for an upgrade option, from the kit's tool
// kind and the character's tier numbers in the two salvage titles.
uint32_t InvSalvageChance(uint32_t toolKind, uint32_t tier45, uint32_t tier46);

// ---- Upgrade confirmation (invupgrade.cpp) -----------------------------------------

// Create param: uint32_t[4] {target item, confirm kind, answered item,
// upgrade item}.
int32_t InvUpgradeProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  INV_UPGRADE_CHILD_CANCEL = 0,
  INV_UPGRADE_CHILD_APPLY = 1,
  INV_UPGRADE_CHILD_PROMPT = 2,
  INV_UPGRADE_CHILD_DESCRIPTION = 3,
  INV_UPGRADE_CHILD_IMAGE = 4,
  INV_UPGRADE_CHILD_NAME = 5,
};

// ---- Unclaimed items panel (invunclaimed.cpp) --------------------------------------

// The items of the auxiliary bag slot, to drag into bags or accept at once.
int32_t InvAuxiliaryProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  INV_AUX_CHILD_ACCEPT_ALL = 0,
  INV_AUX_CHILD_SLOT_FIRST = 1,  // + position
};

// ---- Weapon-set switch window (invsetswitch.cpp) -----------------------------------

// Which of the four weapon sets take part in switching: box n (1 to 4)
// keeps flag preference 12 + n.
int32_t InvEquipSetProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  INV_EQUIP_SET_CHILD_TEXT = 0,
  INV_EQUIP_SET_CHILD_CHECK_FIRST = 1,  // boxes 1 to 4
};
enum : uint32_t {
  INV_EQUIP_SET_PREF_FIRST = 13,  // the flag preference of set 0
};

// ---- Seam (invsalvage.cpp) ---------------------------------------------------------

// The item client's requests and the character and preference reads these
// windows make beyond the inventory's own seam (InvSvc). A null member
// keeps the default.
struct InvSalvageServices {
  uint32_t (*titleTier)(uint32_t title);  // the tier number held, 0 without points
  void (*salvageCancel)();                // ItemCliSalvageCancel (119)
  void (*salvageMaterials)();             // ItemCliSalvageItem (121)
  void (*salvageUpgrade)(uint32_t index); // ItemCliSalvageComponent (122)
  void (*acceptUnclaimed)(int32_t bagSlot);  // ItemCliAcceptAuxBag (114)
  void (*upgradeDecline)();               // ItemCliCancelUpgrade (128)
  void (*upgradeAccept)();                // ItemCliConfirmUpgrade (129)
  uint32_t (*bagItemCount)(int32_t bagSlot);
  void (*nameText)(uint32_t item, uint32_t flags, const char16_t **name,
                   const char16_t **description);  // coded, either may be null
  const char16_t *(*displayName)(uint32_t item, uint32_t flags);  // coded
  uint32_t (*prefGetFlag)(uint32_t pref);
  void (*prefSetFlag)(uint32_t pref, uint32_t word);
};
const InvSalvageServices &InvSalvageSvc();
// Null puts the defaults back; returns the table installed before.
InvSalvageServices InvSalvageSetServices(const InvSalvageServices *services);
const InvSalvageServices *InvSalvageDefaultServices();
