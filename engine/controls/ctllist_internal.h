// The list control's records, shared by its two halves: rows, items and
// messages (ctllist.cpp), layout, drawing and input (ctllistdraw.cpp).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frimglist.h"

// One item: this record, then imageCount image indices, then dataBytes of
// data, in one zero-filled block whose capacities never change.
struct CtlListEntry {
  enum : uint32_t { STATE_MEASURED = 0x2 };
  FramePoint origin = {0, 0};  // bottom-left, list coordinates
  FramePoint size = {0, 0};
  float hitHeight = 0;
  uint32_t state = 0;
  TArray<HGrModel> models{64};
  uint32_t flags = 0;
  uint32_t param = 0;
  uint32_t color = 0;
  uint32_t effects = 0;
  uint32_t fieldMask = 0;
  uint32_t textId = 0;
  // The coded text with its terminator, then the decoded text with its own.
  TArray<char16_t> text{128};
  int32_t decodedOffset = -1;
  uint32_t dataBytes = 0;
  uint8_t *data = nullptr;
  uint32_t imageCount = 0;

  uint32_t *Images() { return (uint32_t *)(this + 1); }
  const uint32_t *Images() const { return (const uint32_t *)(this + 1); }
  const char16_t *Decoded() const {
    return decodedOffset >= 0 ? text.Ptr() + decodedOffset : nullptr;
  }
  void ReleaseModels();
};

struct CtlListRow {
  TArray<CtlListEntry *> items{64};  // one per column
};

struct CtlList;

// How items are measured and built: by the list itself, or by its parent
// (CTL_LIST_STYLE_OWNER_DRAW).
class CtlListOps {
public:
  virtual ~CtlListOps() = default;
  virtual void DrawItem(CtlList *list, uint32_t row, uint32_t column, const FrameRect &rect,
                        FramePoint origin, CtlListEntry *entry) = 0;
  virtual FramePoint MeasureItem(CtlList *list, uint32_t row, uint32_t column, float availWidth,
                                 float availHeight, CtlListEntry *entry) = 0;
};
CtlListOps *CtlListOpsFor(uint32_t style);

struct CtlList {
  CtlListOps *ops = nullptr;
  FramePoint layoutSize = {-1, -1};
  FramePoint dims = {0, 0};
  HFrameImageList imageList = nullptr;
  uint32_t rowsAtEnd = 1;
  uint32_t first = 0;
  TArray<CtlListRow *> rows{16};
  float scrollWidth = 0;
  int32_t selection = -1;
  CtlListField hover = {-1, -1};
  uint32_t visible = 0;
  TArray<float> widths{64};
  uint32_t frame = 0;
  uint32_t decodeHint = 0;  // row of the last decoded text that came back
  // The data rows that may hold models, so that a draw need not visit
  // every row; unknown after rows were added, removed or moved.
  uint32_t heldFirst = 0;
  uint32_t heldEnd = 0;
  bool heldUnknown = true;

  uint32_t ScrollBar() const;
  void MarkRow(uint32_t row) {
    CtlListRow *r = rows[row];
    for (uint32_t c = 0; c < r->items.Count(); ++c)
      r->items[c]->state &= ~CtlListEntry::STATE_MEASURED;
  }
};

void CtlListMarkAll(CtlList *list);
// Selects row (-1: none) as every selection change does; notify sends 17.
void CtlListSelect(CtlList *list, int32_t row, bool notify);

// ---- Layout half ----------------------------------------------------------------

void CtlListUpdateRowsAtEnd(CtlList *list);
// Clamps r and, when first changes, redraws and tells the scroll bar.
void CtlListScrollToRow(CtlList *list, int32_t r);
void CtlListSendScrollPos(CtlList *list);
void CtlListSelectionIntoView(CtlList *list);
// Frame messages the layout half handles (draw, layout, measure, input).
void CtlListDrawProc(CtlList *list, const FrameMsgHdr *hdr, void *param, void *extra);
