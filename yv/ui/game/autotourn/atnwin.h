// The tournament window: the floating dialog "AutoTourn" of the game view.
// A list page of every tournament with a detail pane, and a parties page of
// one tournament instance that asks the server for its parties every 5 s
// while shown. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // Broadcast when the window opens ({1}) and closes ({0}).
  ATN_MSG_WINDOW_OPEN = 0x10000188,
  // Asked by the HUD: extra is a uint32_t * set to 1 while the window is shown.
  ATN_MSG_WINDOW_QUERY = 0x10000186,

  ATN_CHILD_PARTIES = 0,
  ATN_CHILD_LIST = 1,

  ATN_PAGE_PARTIES = 0,
  ATN_PAGE_LIST = 1,
  ATN_PAGE_NONE = 2,

  ATN_TIMER_PARTIES = 0,
  ATN_TIMER_CLOSE = 1,

  // Control message of the window: show a tournament alone; param points
  // to the record {tournament id} (uintptr_t words).
  ATN_MSG_SHOW_TOURNAMENT = 70,
};

int32_t AtnMainProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AtnListPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AtnPartiesPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The sort menu's icon frames (create argument: a pointer to the choice)
// and its button's art. The class builds its three image lists when first
// used and closes them at shut-down.
int32_t AtnSortIcon(const FrameMsgHdr *hdr, void *param, void *extra);
enum AtnSortIconList : uint32_t {
  ATN_SORT_LIST_ICON,
  ATN_SORT_LIST_BACKGROUND,
  ATN_SORT_LIST_HIGHLIGHT,
};
// The image an art request {part 1 to 5, choice} draws; false for none.
bool AtnSortIconImage(uint32_t part, uint32_t choice, AtnSortIconList *list, uint32_t *image);
// For tests: whether the three lists are open.
bool AtnSortIconListsOpen();

// For tests: the window's tournament, instance and page.
struct AtnMainState {
  uint32_t tournId, instanceId, page;
};
bool AtnMainGetState(uint32_t frame, AtnMainState *out);
