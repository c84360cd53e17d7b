// The list control: a table of rows and columns inside a frame. Each cell
// (an item) holds a coded text, a run of images from an image list, an
// opaque data block and a user value. The list keeps one selection, an
// optional header row, a vertical scroll bar child (code 0) and the item
// under the mouse, and reports everything to its parent by notification.
//
// Rows run downward from the top (upward from the bottom with
// CTL_LIST_STYLE_ORIGIN_BOTTOM); items are measured once until something
// marks them, and only the shown rows hold graphics models. The looks
// (borders, gaps, the selection highlight, text restyling) come from a
// class stacked above the list. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"

// ---------------------------------------------------------------------------
// Styles and constants

enum : uint32_t {
  CTL_LIST_STYLE_HEADER = 0x2000,         // row 0 is a fixed header row
  CTL_LIST_STYLE_SCROLL_LEFT = 0x4000,    // the scroll bar docks on the left
  CTL_LIST_STYLE_NO_SELECT = 0x8000,      // the selection stays -1
  CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000, // rows stack upward; not with HEADER
  CTL_LIST_STYLE_OWNER_DRAW = 0x20000,    // the parent measures and draws items
  CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000, // the scroll bar shows even when all fits
};

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr int32_t CTL_LIST_SCROLL_CODE = 0;  // child code of the scroll bar

// Item flags.
enum : uint32_t {
  CTL_LIST_ITEM_DISABLED = 0x1,     // not selectable, drawn as disabled
  CTL_LIST_ITEM_SINGLE_LINE = 0x2,  // text laid out on one line
};

// The item record of insert, get, set and find requests.
struct CtlListItem {
  enum : uint32_t {
    FIELD_DATA = 0x1,
    FIELD_FLAGS = 0x2,
    FIELD_IMAGES = 0x4,
    FIELD_INDEX = 0x8,
    FIELD_PARAM = 0x10,
    FIELD_TEXT = 0x20,
    FIELD_COLOR = 0x40,
  };
  uint32_t fieldMask;
  uint32_t dataBytes;
  void *data;
  uint32_t flags;
  uint32_t imageCount;
  uint32_t *images;
  uint32_t index;   // -1: the selection (get and find)
  uint32_t column;  // ignored with fewer than two columns
  uint32_t param;
  uint32_t textChars;  // capacity of text for a get request
  char16_t *text;      // a coded string when writing, the buffer when reading
  uint32_t color;      // ARGB
  uint32_t effects;    // text effect flags
};

// Create param of FrameCreate; null for one full-width column.
struct CtlListCreate {
  uint32_t columns;
  const float *widths;      // columns - 1 fractions of the content width
  CtlListItem *headerItems; // one per column; CTL_LIST_STYLE_HEADER only
};

// Answer to CtlListGetMetrics, zeroed before the request.
struct CtlListMetrics {
  FrameProc scrollClass;  // added on top of the scroll bar at creation
  float leftBorder;
  float bottomBorder;
  float rightBorder;
  float topBorder;
  float rowGap;
  float columnGap;
};

// ---------------------------------------------------------------------------
// Messages. Outputs arrive through extra, inputs through param ("the
// row": the parameter word itself).

enum : uint32_t {
  CTL_LIST_MSG_INSERT_ROW = 70,       // param: CtlListItem[columns]
  CTL_LIST_MSG_CLEAR = 71,
  CTL_LIST_MSG_DELETE_ROW = 72,       // param: the row, -1 the selection
  CTL_LIST_MSG_REFRESH_ITEMS = 73,    // param: CtlListField *
  CTL_LIST_MSG_FIND_ITEM = 74,        // param: CtlListItem *
  CTL_LIST_MSG_HIT_TEST = 75,         // param: CtlListHitTestRec *
  CTL_LIST_MSG_GET_ITEM = 76,         // param: CtlListItem *
  CTL_LIST_MSG_GET_ROW_COUNT = 77,    // extra: uint32_t *
  CTL_LIST_MSG_GET_METRICS = 78,      // extra: CtlListMetrics *, zeroed; a skin answers
  CTL_LIST_MSG_GET_SCROLL = 79,       // extra: uint32_t *
  CTL_LIST_MSG_GET_SELECTION = 80,    // extra: int32_t *
  CTL_LIST_MSG_ACTIVATE_ROW = 81,     // param: CtlListRowPoint *
  CTL_LIST_MSG_MOVE_ROW = 82,         // param: CtlListMoveRec *
  CTL_LIST_MSG_CONTEXT_ROW = 83,      // param: CtlListRowPoint *
  CTL_LIST_MSG_SET_IMAGE_LIST = 84,   // param: the handle or null
  CTL_LIST_MSG_SET_ITEM = 85,         // param: CtlListItem *
  CTL_LIST_MSG_SCROLL_TO = 86,        // param: the row
  CTL_LIST_MSG_SET_SCROLL_CLASS = 87, // param: a FrameProc
  CTL_LIST_MSG_SET_SELECTION = 88,    // param: the row or -1
  CTL_LIST_MSG_DRAW_TEXT = 89,        // param: CtlListDrawTextRec *
  CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90,
  CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91,
};

// Notifications to the parent; "record" ones pass a pointer as a.
enum : uint32_t {
  CTL_LIST_NOTIFY_DOUBLE_CLICK = 6,  // CtlListRowPoint {row, column, x, y}
  CTL_LIST_NOTIFY_ROW_DELETING = 7,  // a: the row
  CTL_LIST_NOTIFY_PRESS = 8,         // CtlListPressRec
  CTL_LIST_NOTIFY_DRAW_ITEM = 9,     // CtlListDrawItemRec
  CTL_LIST_NOTIFY_CLICK = 10,        // CtlListRowPoint
  CTL_LIST_NOTIFY_MEASURE_ITEM = 11, // CtlListMeasureItemRec
  CTL_LIST_NOTIFY_DRAG_END = 12,     // CtlListDragRec
  CTL_LIST_NOTIFY_DRAG_MOVE = 13,
  CTL_LIST_NOTIFY_DROP = 14,
  CTL_LIST_NOTIFY_DRAG_OVER = 15,
  CTL_LIST_NOTIFY_CONTEXT = 16,      // CtlListRowPoint
  CTL_LIST_NOTIFY_SELECT = 17,       // a: the selection, -1 for none
  CTL_LIST_NOTIFY_HOVER_ENTER = 18,  // CtlListHoverRec
  CTL_LIST_NOTIFY_HOVER_LEAVE = 19,  // CtlListHoverRec of the item left
};

// An item by row and column; -1 means all (refresh).
struct CtlListField {
  int32_t row;
  int32_t column;
};

// Point in list coordinates; row and column are written, -1 for none.
struct CtlListHitTestRec {
  float x, y;
  int32_t row;
  int32_t column;
};

// Messages 81 and 83 (point in list coordinates) and notifications 6, 10
// and 16 (point in the parent's). word is the column for 6, else unused.
struct CtlListRowPoint {
  int32_t row;
  uint32_t word;
  float x, y;
};

struct CtlListMoveRec {
  uint32_t srcIndex;
  uint32_t dstIndex;
};

struct CtlListPressRec {
  int32_t row;
  int32_t column;
  uint32_t param;
  float x, y;    // parent
  float ix, iy;  // item-local
  float width, height;
  uint32_t buttonState;
  uint32_t modifiers;
};

struct CtlListHoverRec {
  int32_t row;
  int32_t column;
  uint32_t param;
  float x, y;    // parent
  float ix, iy;  // item-local
};

struct CtlListDragRec {
  int32_t row;     // under the point, or -1
  uint32_t param;  // of the row's column-0 item, 0 without a row
  float x, y;      // parent
  float ix, iy;    // relative to the column-0 item's origin
  const void *drag;  // the frame's FrameDragMsg
};

// Owner draw: build the item's models (they get the item's transform).
struct CtlListDrawItemRec {
  int32_t row;
  int32_t column;
  FrameRect rect;  // item-local
  FramePoint position;
  TArray<HGrModel> *models;
};

// Owner draw: write the item's size (zeroed).
struct CtlListMeasureItemRec {
  int32_t row;
  int32_t column;
  float availWidth, availHeight;
  FramePoint *size;
};

// Messages 89-91: an item's text; models receive the line models.
struct CtlListDrawTextRec {
  const char16_t *text;
  uint32_t length;  // -1: up to the terminator
  FrameRect rect;   // item-local
  uint32_t layoutFlags;
  uint32_t effects;
  uint32_t color;
  FrameTextLayoutParams *params;
  TArray<HGrModel> *models;
};

// Create param: a CtlListCreate or null.
int32_t CtlListProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Wrappers

void CtlListInsertRow(uint32_t frameId, CtlListItem *items);
void CtlListClear(uint32_t frameId);
void CtlListDeleteRow(uint32_t frameId, uint32_t row);
void CtlListRefreshItems(uint32_t frameId, int32_t row, int32_t column);
// Writes the first matching row (or -1) into item->index.
void CtlListFindItem(uint32_t frameId, CtlListItem *item);
void CtlListHitTest(uint32_t frameId, float x, float y, int32_t *row, int32_t *column);
void CtlListGetItem(uint32_t frameId, CtlListItem *item);
uint32_t CtlListGetRowCount(uint32_t frameId);
void CtlListGetMetrics(uint32_t frameId, CtlListMetrics *metrics);
uint32_t CtlListGetScroll(uint32_t frameId);
int32_t CtlListGetSelection(uint32_t frameId);
void CtlListActivateRow(uint32_t frameId, int32_t row, float x, float y);
void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex);
void CtlListContextRow(uint32_t frameId, int32_t row, float x, float y);
void CtlListSetImageList(uint32_t frameId, HFrameImageList imageList);
void CtlListSetItem(uint32_t frameId, CtlListItem *item);
void CtlListScrollTo(uint32_t frameId, uint32_t row);
void CtlListSetScrollClass(uint32_t frameId, FrameProc proc);
void CtlListSetSelection(uint32_t frameId, uint32_t row);
