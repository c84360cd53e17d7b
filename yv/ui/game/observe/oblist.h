// The observable-game list: games grouped into collapsible categories, one
// entry line per game, and a card under the list with the selected game's
// teams, mission and running time.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  OB_LIST_CHILD_VIEW = 0,
  OB_LIST_CHILD_CARD = 1,

  // Messages of the list.
  OB_LIST_MSG_ADD = 70,         // param: const MissionCliObservableGame *
  OB_LIST_MSG_CLEAR = 71,
  OB_LIST_MSG_GET_KEYS = 72,    // param: OB_KEYS_*; extra: TArray<uint32_t> *
  OB_LIST_MSG_REMOVE = 73,      // param: game key
  OB_LIST_MSG_SELECT_FIRST = 74,  // extra: uint32_t * key

  OB_KEYS_COLLAPSED = 1,
  OB_KEYS_EXPANDED = 2,
  OB_KEYS_ALL = 3,

  // Notifications of the list to its parent.
  OB_LIST_NOTIFY_TOGGLED = 6,
  OB_LIST_NOTIFY_DOUBLE_CLICK = 7,
  OB_LIST_NOTIFY_SELECTION = 8,  // a: game key or 0

  OB_CARD_MSG_SHOW = 71,  // param: game key, 0 clears
};

int32_t ObGameListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The frame list of categories inside the list (tests).
uint32_t ObGameListGetCategories(uint32_t list);
int32_t ObGameCardProc(const FrameMsgHdr *hdr, void *param, void *extra);
