// The mission select window (the floating dialog "SelectMission"): the
// player picks, from the list the party window hands over, the mission to
// start and the foes to meet there; either may be left to chance. Accepting
// tells the parent {mission, foe option value} (notification 6) and closes
// the window; cancelling closes it without an answer. No networking here.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct GmFoeOption {
  uint32_t value;        // what the answer reports
  uint32_t name;         // text id of the drop-list entry
  uint32_t description;  // text id
};

// The dialog's create argument.
struct GmSelectMissionRequest {
  const uint32_t *missions;  // mission ids in list order
  uint32_t missionCount;
  const GmFoeOption *foes;
  uint32_t foeCount;
};

// Notification 6 to the parent, a: const GmSelectMissionAnswer *.
struct GmSelectMissionAnswer {
  uint32_t mission;
  uint32_t foeValue;
};

enum : uint32_t {
  GM_SELECT_MISSION_NOTIFY_ANSWER = 6,
  // Foe panel messages.
  GM_FOE_PANEL_MSG_GET_VALUE = 70,    // extra: uint32_t *
  GM_FOE_PANEL_MSG_SET_MISSION = 71,  // param: the mission id, 0 for random
  // Texts.
  GM_SELECT_MISSION_TEXT_RANDOM_NAME = 841,
  GM_SELECT_MISSION_TEXT_RANDOM_DESCRIPTION = 840,
  GM_FOE_TEXT_RANDOM = 838,
  GM_FOE_TEXT_RANDOM_DESCRIPTION = 839,
};

enum : int32_t {
  GM_SELECT_MISSION_CHILD_ACCEPT = 0,
  GM_SELECT_MISSION_CHILD_CANCEL = 1,
  GM_SELECT_MISSION_CHILD_LIST_VIEW = 2,
  GM_SELECT_MISSION_CHILD_FOES = 3,
  GM_FOE_CHILD_DROP_LIST = 0,
  GM_FOE_CHILD_DESCRIPTION = 1,
  GM_FOE_CHILD_LABEL = 2,
  GM_FOE_CHILD_MISSION = 3,
  GM_MISSION_ENTRY_CHILD_HIGHLIGHT = 0,
  GM_MISSION_ENTRY_CHILD_DESCRIPTION = 1,
  GM_MISSION_ENTRY_CHILD_NAME = 2,
  GM_MISSION_ENTRY_CHILD_IMAGE = 3,
};

// Create argument: const GmSelectMissionRequest *.
int32_t GmSelectMissionProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The list of missions inside the window (a selectable frame list whose
// item codes are the mission ids, 0 for the random entry).
uint32_t GmSelectMissionGetList(uint32_t window);
