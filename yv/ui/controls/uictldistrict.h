// The district chooser. A map runs in several districts: copies per
// territory (server region), per language, and numbered instances within
// them. UiCtlDistrictProc is a compact control, one skinned drop list of
// the districts that matter now (the current territory and language with
// its numbered instances, a few other languages, one other district and an
// entry that opens the full choice); UiCtlDistrictDialogProc is the full
// choice, a small dialog with region, language and instance lists.
//
// Instance counts come from the district counts (yv/ui/uidistrict.h);
// both wait for UI_MSG_DISTRICT_COUNTS before they show numbers they do
// not know yet. With UI_DISTRICT_STYLE_TRAVEL the control is a travel
// control: a choice other than the map instance the player is in is
// confirmed and then asked for with UI_MSG_TRAVEL_DISTRICT; otherwise the
// control only reports the choice to its parent.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// One map instance. Territory -2 is the international one.
struct UiDistrict {
  uint32_t mission;   // DISTRICT_MISSION_NONE: none
  int32_t territory;  // DISTRICT_TERRITORY_NONE: none
  int32_t language;   // DISTRICT_LANGUAGE_NONE: none
  uint32_t instance;  // 0 any instance; DISTRICT_INSTANCE_NONE: none
};

enum : uint32_t {
  DISTRICT_MISSION_NONE = 877,
  DISTRICT_INSTANCE_NONE = 0xFFFFFFFFu,
  DISTRICT_REGIONS = 6,
};
enum : int32_t {
  DISTRICT_TERRITORY_INTERNATIONAL = -2,
  DISTRICT_TERRITORY_NONE = 7,
  DISTRICT_LANGUAGE_NONE = 18,
};

enum : uint32_t {
  UI_DISTRICT_STYLE_FILL_WIDTH = 0x1000,
  UI_DISTRICT_STYLE_TRAVEL = 0x2000,
};

// To the control and to the dialog: param const UiDistrict *, the current
// district (the dialog: the district to preset).
constexpr uint32_t UI_DISTRICT_MSG_SET = 70;
// From the control to its parent: a: const UiDistrict *, the choice.
constexpr uint32_t UI_DISTRICT_NOTIFY_CHOSEN = 6;
// From the dialog to the control; a: const UiDistrict * but for 71.
enum : uint32_t {
  UI_DISTRICT_DIALOG_NOTIFY_CHOSEN = 70,
  UI_DISTRICT_DIALOG_NOTIFY_CANCELLED = 71,
  UI_DISTRICT_DIALOG_NOTIFY_PREVIEW = 72,
};

// Child codes.
enum : int32_t {
  UI_DISTRICT_CHILD_LIST = 0,
  CHILD_SELECTION_DIALOG = 1,
  UI_DISTRICT_CHILD_CONFIRM = 2,
};
enum : int32_t {
  UI_DISTRICT_DIALOG_CHILD_OK = 0,
  UI_DISTRICT_DIALOG_CHILD_CANCEL = 1,
  UI_DISTRICT_DIALOG_CHILD_INSTANCES = 2,
  UI_DISTRICT_DIALOG_CHILD_LANGUAGES = 3,
  UI_DISTRICT_DIALOG_CHILD_REGIONS = 4,
};

// Wait flags of the control.
enum : uint32_t {
  UI_DISTRICT_WAIT_COUNTS = 0x01,
  UI_DISTRICT_WAIT_TRAVEL = 0x02,
  UI_DISTRICT_WAIT_DIALOG = 0x04,
  UI_DISTRICT_WAIT_CONFIRM = 0x08,
};

// Drop-list entry data of the compact control: territory, language, type
// and instance in one word.
enum : uint32_t {
  UI_DISTRICT_ENTRY_DISTRICT = 0,  // any instance
  UI_DISTRICT_ENTRY_DIALOG = 1,    // opens the dialog preset to it
  UI_DISTRICT_ENTRY_MORE = 2,      // opens the dialog for the current district
  UI_DISTRICT_ENTRY_INSTANCE = 3,
};
uint32_t UiDistrictEntryData(int32_t territory, int32_t language, uint32_t type, uint32_t instance);

// The region of a territory (DISTRICT_REGIONS for none), and back from a
// region and a language.
uint32_t UiDistrictGetRegion(int32_t territory);
int32_t UiDistrictGetTerritory(uint32_t region, int32_t language);

int32_t UiCtlDistrictProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDistrictDialogProc(const FrameMsgHdr *hdr, void *param, void *extra);
