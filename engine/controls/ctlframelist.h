// The frame list: an ordered list of item frames that the list creates as
// its children, each with a caller-chosen proc and child code by which it
// is known. Items stack from the top down, or as the caller's layout and
// measure functions say; an optional sort function keeps them in order
// (equal items stay in the order they came in). The selectable frame list,
// a class stacked on the frame list, adds a single selection that items
// take part in: an item gets message 71 when it becomes selected and 70
// when it loses the selection, and may notify 7 (select me) or 6 (give the
// selection up). UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"

enum : uint32_t {
  CTL_FRAMELIST_STYLE_RESERVE_HIDDEN = 0x2000,  // hidden items keep their room
  CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000,       // measures the widest item, not the room given
  CTL_FRAMELIST_STYLE_SELECT_NEXT = 0x8000,     // a lost selection moves to a neighbour
  CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000,   // the first item added is selected
};

enum : uint32_t {
  CTL_FRAMELIST_MSG_CLEAR = 70,
  CTL_FRAMELIST_MSG_ADD_ITEM = 71,               // param: const CtlFrameListItem *; extra: uint32_t * frame
  CTL_FRAMELIST_MSG_REMOVE_ITEM = 72,            // param: code (value)
  CTL_FRAMELIST_MSG_GET_RELATIVE_ITEM = 73,      // param: CtlFrameListRelative *
  CTL_FRAMELIST_MSG_GET_RELATIVE_SHOWN_ITEM = 74,  // param: CtlFrameListRelative *
  CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID = 75,      // param: code (value); extra: uint32_t *
  CTL_FRAMELIST_MSG_GET_ITEM_RECT = 76,          // param: code (value); extra: FrameRect *
  CTL_FRAMELIST_MSG_IS_EMPTY = 77,               // extra: uint32_t *
  CTL_FRAMELIST_MSG_IS_ITEM_SHOWN = 78,          // param: code (value); extra: uint32_t *
  CTL_FRAMELIST_MSG_MOVE_ITEM = 79,              // param: const CtlFrameListMove *
  CTL_FRAMELIST_MSG_SORT = 80,
  CTL_FRAMELIST_MSG_RESORT_ITEM = 81,            // param: code (value)
  CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC = 82,        // param: CtlFrameListLayoutFunc
  CTL_FRAMELIST_MSG_SET_MEASURE_FUNC = 83,       // param: CtlFrameListMeasureFunc
  CTL_FRAMELIST_MSG_SET_SORT_FUNC = 84,          // param: CtlFrameListSortFunc
  CTL_FRAMELIST_MSG_SHOW_ITEM = 85,              // param: const CtlFrameListShow *
  // The selectable frame list's.
  CTL_FRAMELIST_MSG_CLEAR_SELECTION = 86,
  CTL_FRAMELIST_MSG_GET_SELECTION = 87,          // extra: CtlFrameListSelection *
  CTL_FRAMELIST_MSG_SELECT_ITEM = 88,            // param: code (value)
};

// Messages an item of a selectable list gets.
enum : uint32_t {
  CTL_FRAMELIST_ITEM_MSG_DESELECT = 70,
  CTL_FRAMELIST_ITEM_MSG_SELECT = 71,
};

// Notifications to the list's parent; and those items send the list.
enum : uint32_t {
  CTL_FRAMELIST_NOTIFY_ITEM = 6,       // a: the item's FrameNotifyRec *
  CTL_FRAMELIST_NOTIFY_DESELECTED = 7, // a: the code that was selected
  CTL_FRAMELIST_NOTIFY_SELECTED = 8,   // a: the selected code
  CTL_FRAMELIST_ITEM_NOTIFY_GIVE_UP = 6,
  CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME = 7,
};

// Relations of the relative-item queries and of moves.
enum : uint32_t {
  CTL_FRAMELIST_NEXT = 0,   // after the sibling
  CTL_FRAMELIST_PREV = 1,   // before the sibling
  CTL_FRAMELIST_FIRST = 2,  // the front
  CTL_FRAMELIST_LAST = 3,   // the back
};

struct CtlFrameListItem {
  uint32_t style;  // gets 0x300
  uint32_t code;
  FrameProc proc;
  void *createParam;
};

struct CtlFrameListRelative {
  uint32_t relation;
  uint32_t siblingCode;  // for NEXT and PREV
  uint32_t *frameId;     // out, may be null; 0 when there is no such item
  uint32_t *code;        // out, may be null; 0 when there is no such item
};

struct CtlFrameListMove {
  uint32_t code;
  uint32_t relation;
  uint32_t siblingCode;  // for NEXT and PREV
};

struct CtlFrameListShow {
  uint32_t code;
  uint32_t show;
};

struct CtlFrameListSelection {
  uint32_t hasSelection;
  uint32_t code;
};

// The items the functions get: the shown ones in child order, or all of
// them under CTL_FRAMELIST_STYLE_RESERVE_HIDDEN.
typedef void (*CtlFrameListLayoutFunc)(uint32_t count, const uint32_t *items,
                                       const FrameLayoutRec *layout);
typedef void (*CtlFrameListMeasureFunc)(uint32_t count, const uint32_t *items,
                                        const FrameMeasureRec *measure);
// Non-zero when item a belongs after item b.
typedef uint32_t (*CtlFrameListSortFunc)(uint32_t itemA, uint32_t itemB);

// The frame list; no create param, no base class.
int32_t CtlFrameListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The selectable frame list, built on CtlFrameListProc.
int32_t CtlFrameListSelProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlFrameListClear(uint32_t frameId);
// Returns the item's frame.
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t style, uint32_t code, FrameProc proc,
                             void *createParam);
// The item must exist.
void CtlFrameListRemoveItem(uint32_t frameId, uint32_t code);
void CtlFrameListGetRelativeItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                 uint32_t *itemFrameId, uint32_t *itemCode);
// As CtlFrameListGetRelativeItem, passing over hidden items.
void CtlFrameListGetRelativeShownItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                      uint32_t *itemFrameId, uint32_t *itemCode);
// 0 when there is none.
uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code);
// In root units; the item must exist.
void CtlFrameListGetItemRect(uint32_t frameId, uint32_t code, FrameRect *itemRect);
// Hidden items count.
bool CtlFrameListIsEmpty(uint32_t frameId);
bool CtlFrameListIsItemShown(uint32_t frameId, uint32_t code);
void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, uint32_t relation, uint32_t siblingCode);
// Both do nothing without a sort function.
void CtlFrameListSort(uint32_t frameId);
void CtlFrameListResortItem(uint32_t frameId, uint32_t code);
void CtlFrameListSetLayoutFunc(uint32_t frameId, CtlFrameListLayoutFunc func);
void CtlFrameListSetMeasureFunc(uint32_t frameId, CtlFrameListMeasureFunc func);
// A function sorts the list at once.
void CtlFrameListSetSortFunc(uint32_t frameId, CtlFrameListSortFunc func);
void CtlFrameListShowItem(uint32_t frameId, uint32_t code, bool show);

void CtlFrameListClearSelection(uint32_t frameId);
// Whether there is a selection; its code in *selectedCode.
bool CtlFrameListGetSelection(uint32_t frameId, uint32_t *selectedCode);
// The item must exist and be shown.
void CtlFrameListSelectItem(uint32_t frameId, uint32_t code);
