// The drop list: a one-line field showing the selected item's text that
// opens, on demand, a list control (child code 0) to pick an item from by
// mouse, keys or type-ahead. Item texts are coded strings, decoded as they
// arrive and again when the language changes; a caller's comparison may
// keep the items sorted. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_DROPLIST_STYLE_TYPE_AHEAD = 0x1000,   // takes the focus when opened; type-ahead
  CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000,  // list rows laid out on one line
};

constexpr int32_t CTL_DROPLIST_LIST_CODE = 0;  // child code of the open list

// Messages. Outputs arrive through extra, inputs through param ("value":
// the parameter word itself).
enum : uint32_t {
  CTL_DROPLIST_MSG_ADD_ITEM = 70,           // param: const CtlDropListAdd *
  CTL_DROPLIST_MSG_ADD_DISABLED_ITEM = 71,  // param: const CtlDropListAdd *
  CTL_DROPLIST_MSG_CLEAR = 72,
  CTL_DROPLIST_MSG_CLOSE = 73,
  CTL_DROPLIST_MSG_GET_COUNT = 74,          // extra: uint32_t *
  CTL_DROPLIST_MSG_GET_METRICS = 75,        // extra: CtlDropListMetrics *, zeroed; a subclass answers
  CTL_DROPLIST_MSG_GET_SELECTION = 76,      // extra: int32_t *
  CTL_DROPLIST_MSG_GET_ITEM_TEXT = 77,      // param: CtlDropListText *
  CTL_DROPLIST_MSG_GET_ITEM_DATA = 78,      // param: CtlDropListData * (data written)
  CTL_DROPLIST_MSG_OPEN = 79,
  CTL_DROPLIST_MSG_SET_MAX_HEIGHT = 80,     // param: const float *
  CTL_DROPLIST_MSG_SET_SELECTION = 81,      // value: index, -1 the last item
  CTL_DROPLIST_MSG_SET_SORT_FUNC = 82,      // param: CtlDropListSortFunc
  CTL_DROPLIST_MSG_SET_ITEM_DATA = 83,      // param: const CtlDropListData *, index -1 the last
  CTL_DROPLIST_MSG_DRAW_TEXT = 84,          // param: const FrameTextContentRec *
};

// Notifications to the parent.
enum : uint32_t {
  CTL_DROPLIST_NOTIFY_SELECT = 6,  // a: the new index, chosen by the user
  CTL_DROPLIST_NOTIFY_CLOSED = 7,
  CTL_DROPLIST_NOTIFY_OPENED = 8,
};

struct CtlDropListAdd {
  const char16_t *codedText;
  uint32_t data;
};

struct CtlDropListText {
  uint32_t index;
  uint32_t maxChars;
  char16_t *buffer;
};

struct CtlDropListData {
  uint32_t index;
  uint32_t data;
};

// A subclass's answer to CTL_DROPLIST_MSG_GET_METRICS.
struct CtlDropListMetrics {
  FrameProc listProc;  // null: the default popup list
  float xOffset;
  float extraWidth;
  float offsetBelow;
  float offsetAbove;
};

// Non-zero when A goes before B.
typedef uint32_t (*CtlDropListSortFunc)(const char16_t *textA, uint32_t dataA,
                                        const char16_t *textB, uint32_t dataB);

// Create param: coded strings back to back, each terminated, ended by an
// empty one; or null.
int32_t CtlDropListProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlDropListAddItem(uint32_t frameId, const char16_t *codedText, uint32_t data);
void CtlDropListAddDisabledItem(uint32_t frameId, const char16_t *codedText, uint32_t data);
void CtlDropListClear(uint32_t frameId);
void CtlDropListClose(uint32_t frameId);
uint32_t CtlDropListGetCount(uint32_t frameId);
int32_t CtlDropListGetSelection(uint32_t frameId);
// The decoded text, or an empty string while undecoded; always terminated.
void CtlDropListGetItemText(uint32_t frameId, uint32_t index, char16_t *buffer, uint32_t maxChars);
uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index);
void CtlDropListOpen(uint32_t frameId);
void CtlDropListSetMaxHeight(uint32_t frameId, float height);
void CtlDropListSetSelection(uint32_t frameId, uint32_t index);
void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func);
void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t data);
bool CtlDropListIsOpen(uint32_t frameId);
