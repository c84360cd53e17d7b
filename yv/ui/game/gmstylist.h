// The stylist: the player changes face, hair style, hair colour, skin
// colour and body size, optionally with a change of sex, previews it on a
// character doll and applies it with one makeover use of the account. The
// game view opens it as its floating dialog "HairStyle". UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_STYLIST_FEATURE_MAKEOVER = 101,   // account feature: a makeover
  GM_STYLIST_FEATURE_SEX_CHANGE = 102, // account feature: a makeover with a change of sex
  GM_STYLIST_BODY_SIZE_MAX = 15,
};

// Children.
enum : int32_t {
  GM_STYLIST_CHILD_APPLY = 0,
  GM_STYLIST_CHILD_CANCEL = 1,
  GM_STYLIST_CHILD_RANDOM = 3,
  GM_STYLIST_CHILD_PREVIEW = 4,
  GM_STYLIST_CHILD_INFO = 10,
  GM_STYLIST_CHILD_COST = 11,
  GM_STYLIST_CHILD_OTHER_SEX = 12,
  GM_STYLIST_CHILD_HELM = 13,
  GM_STYLIST_CHILD_HAIR_STYLE = 14,
  GM_STYLIST_CHILD_HAIR_COLOR = 15,
  GM_STYLIST_CHILD_FACE = 16,
  GM_STYLIST_CHILD_SKIN_COLOR = 17,
  GM_STYLIST_CHILD_SIZE = 18,
  GM_STYLIST_CHILD_BOX = 19,  // the confirmation or information box
};

// Option picker messages.
enum : uint32_t {
  GM_STYLIST_PICKER_MSG_BASE = 84,     // param: the base appearance
  GM_STYLIST_PICKER_MSG_SELECT = 85,   // param: the index
  GM_STYLIST_PICKER_MSG_LARGEST = 86,  // param: the largest index (-1: none)
  GM_STYLIST_PICKER_MSG_SLOT = 87,     // param: the appearance slot
  GM_STYLIST_PICKER_MSG_REFRESH = 88,
  GM_STYLIST_PICKER_MSG_GET_STATE = 0x7ffffff2,  // extra: GmStylistPickerState *
  GM_STYLIST_PICKER_NOTIFY_PICKED = 8,           // a: the index
};

// Preview messages; each param is the value.
enum : uint32_t {
  GM_STYLIST_PREVIEW_MSG_FACE = 85,
  GM_STYLIST_PREVIEW_MSG_OTHER_SEX = 86,
  GM_STYLIST_PREVIEW_MSG_HAIR_COLOR = 87,
  GM_STYLIST_PREVIEW_MSG_HAIR_STYLE = 88,
  GM_STYLIST_PREVIEW_MSG_BODY_SIZE = 89,
  GM_STYLIST_PREVIEW_MSG_SKIN_COLOR = 90,
  GM_STYLIST_PREVIEW_MSG_SHOW_HELM = 91,
};

struct GmStylistPickerState {
  uint32_t selected;
  int32_t largest;
  uint32_t slot;
  uint32_t base;
};

int32_t GmStylistProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmStylistPickerProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmStylistPreviewProc(const FrameMsgHdr *hdr, void *param, void *extra);
// One choice of a picker: a doll on a square.
int32_t GmStylistOptionItemProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A value stepped past either end of 0 .. largest: largest + 1 becomes 0,
// anything larger (a step below 0 wraps to a large number) the largest.
uint32_t GmStylistWrap(uint32_t value, uint32_t largest);

// The hair style a hair-colour swatch shows for an appearance: some styles
// hide the colour and are shown as one that does not.
uint32_t GmStylistPreviewHairStyle(uint32_t appearance);

// The player's current appearance with the given values set: a value past
// its range (hair style 64, the others 32, body size 16) leaves its slot;
// flipSex turns the sex over.
uint32_t GmStylistComposeAppearance(uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor,
                                    uint32_t face, uint32_t bodySize, bool flipSex);

// ---- Seam -------------------------------------------------------------------------
// What the window asks and sends: the account, character, mission and item
// clients, the player's composite and the UI's sound by default. Null
// members keep the defaults.
struct GmStylistServices {
  uint32_t (*appearance)();                            // the player's composite summary
  uint32_t (*featureRemaining)(uint32_t feature);      // AccountCliFeatureGetRemaining
  bool (*isGameMaster)();                              // MissionCliIsGameMaster
  void (*requestHairstyle)(uint32_t appearance);       // CharCliRequestHairstyle
  void (*playSound)(uint32_t fileId);                  // UiPlaySound of the file
  uint32_t (*random)();                                // RandomUnsigned
  uint32_t (*playerInventory)();                       // ItemCliGetPlayerInventoryId
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot, uint32_t *shown);
  uint32_t (*typeEquipSlot)(uint32_t type);            // ItemCliGetTypeEquipSlot
  uint32_t (*statVisibility)();                        // CharCliGetStatVisibility
};
// Returns the table installed before (the defaults when none was).
const GmStylistServices *GmStylistSetServices(const GmStylistServices *services);
// The real entries, which null restores (start-up installs them).
const GmStylistServices *GmStylistDefaultServices();
