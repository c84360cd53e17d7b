// The list control's layout, drawing and input: how rows are measured, how
// many fit, where each item goes, how the content is built, how scrolling
// follows the scroll bar, and how keys, mouse, wheel and drag-and-drop
// become notifications.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctllist_internal.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtrans.h"

namespace {

// The layer numbers double as bit positions: Draw tests them against dirtyLayers, so selection
// layer 4 is mask 16.
constexpr uint32_t LIST_ITEM_LAYER = FRAME_CONTENT_LAYER_TEXT;
constexpr uint32_t LIST_SELECTION_LAYER = 4;
constexpr uint32_t LIST_CONTENT_SELECTION = 1;
// A row may overshoot the content by this much and still count as shown;
// the end-of-list page uses the strict tolerance.
constexpr float LIST_SHOW_SLACK = 0.25f;
// With content 100 high and rows that add up to 100.2, CountVisible still shows the last row, but
// UpdateRowsAtEnd does not count it, so the list can scroll one row further.
constexpr float LIST_FIT_SLACK = 0.00001f;
// Room for the mark that DrawItem paints from 1 to 2 above the item's bottom edge, with one unit
// left free on either side.
constexpr float LIST_UNDECODED_HEIGHT = 3;

constexpr uint32_t LIST_KEY_RIGHT = 30, LIST_KEY_LEFT = 29, LIST_KEY_DOWN = 28, LIST_KEY_UP = 31;

bool ListHeader(const CtlList *list) { return FrameTestStyles(list->frame, CTL_LIST_STYLE_HEADER); }
bool ListBottom(const CtlList *list) {
  return FrameTestStyles(list->frame, CTL_LIST_STYLE_ORIGIN_BOTTOM);
}

CtlListMetrics ListMetrics(const CtlList *list) {
  CtlListMetrics metrics;
  CtlListGetMetrics(list->frame, &metrics);
  return metrics;
}

// Row index that takes the no-gap place at the start edge.
uint32_t FirstShownRow(const CtlList *list) { return list->first + (ListHeader(list) ? 1 : 0); }

// ---- Item operations --------------------------------------------------------------

FrameTextLayoutParams ListTextParams(FrameRect *bounds, FrameTextFlow *flow, float indent) {
  *bounds = {0, 0, 0, 0};
  *flow = {indent, 0};
  // The result points at the caller's bounds and flow, so both must outlive the text call that
  // uses it. Clearing bounds first leaves them at zero if nothing reports any.
  return {FRAME_TEXT_REPORT_BOUNDS | FRAME_TEXT_USE_FLOW, bounds, nullptr, nullptr, flow};
}

// Measures and draws items from the entry's own text and images. Both methods must use the same
// indent and single-line flag, or the text would wrap differently from the height reserved for it.
class ListNormalOps final : public CtlListOps {
public:
  FramePoint MeasureItem(CtlList *list, uint32_t, uint32_t, float availWidth, float availHeight,
                         CtlListEntry *entry) override {
    const char16_t *text = entry->Decoded();
    // RowHeight caches this placeholder size like any other, so the row stays this low until
    // STATE_MEASURED is cleared and the item is measured again.
    if (!text)
      return {0, LIST_UNDECODED_HEIGHT};
    float lineHeight = FrameGetFontHeight(list->frame);
    FrameRect rect = {0, 0, availWidth, availHeight}, bounds;
    FrameTextFlow flow;
    // Each image takes a square one line high ahead of the text: two images at a line height of 12
    // start the first line at 24.
    FrameTextLayoutParams params = ListTextParams(&bounds, &flow, lineHeight * entry->imageCount);
    float size[2] = {0, 0};
    FrameMeasureText(size, list->frame, text, (uint32_t)-1, &rect,
                     (entry->flags & CTL_LIST_ITEM_SINGLE_LINE) ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u,
                     FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    // An item is at least one line high, so empty or very low text still leaves room for the
    // images.
    return {size[0], size[1] > lineHeight ? size[1] : lineHeight};
  }

  void DrawItem(CtlList *list, uint32_t row, uint32_t, const FrameRect &rect, FramePoint,
                CtlListEntry *entry) override {
    uint32_t frame = list->frame;
    // An entry that still holds models only hands them to the content again; nothing is laid out
    // or built.
    if (entry->models.Count()) {
      FrameContentAddModels(frame, entry->models.Count(), entry->models.Ptr(), LIST_ITEM_LAYER);
      return;
    }
    const char16_t *text = entry->Decoded();
    if (!text) {
      // Still decoding: a thin line marks the place.
      HGrMaterial material = GrBuildSolidMaterial(0xFF000000, 0x3E0, 0);
      HGrModel model = nullptr;
      FrameContentAddMaterial(frame, {rect.x0, rect.y0 + 1, rect.x1, rect.y0 + 2}, material, {1, 1},
                              {0, 0}, LIST_ITEM_LAYER, &model);
      // The local handle is closed whether or not a model came back; the entry keeps only the
      // model.
      HandleCloseSafe(material);
      if (model)
        entry->models.Add(model);
      return;
    }
    float lineHeight = FrameGetFontHeight(frame);
    FrameRect bounds;
    FrameTextFlow flow;
    FrameTextLayoutParams params = ListTextParams(&bounds, &flow, lineHeight * entry->imageCount);
    uint32_t layoutFlags = (entry->flags & CTL_LIST_ITEM_SINGLE_LINE) ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
    // An item with its own colour is drawn directly. The others go through a message to the list's
    // own frame, so the handler of that message decides how each state looks.
    if (entry->fieldMask & CtlListItem::FIELD_COLOR) {
      FrameContentAddText(frame, text, (uint32_t)-1, rect, layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                          entry->effects, entry->color, &params, &entry->models, LIST_ITEM_LAYER);
    } else {
      // Selection is tested first, so an item that is both selected and disabled is sent as
      // selected.
      uint32_t msg = (int32_t)row == list->selection         ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                     : (entry->flags & CTL_LIST_ITEM_DISABLED) ? CTL_LIST_MSG_DRAW_TEXT_DISABLED
                                                               : CTL_LIST_MSG_DRAW_TEXT;
      CtlListDrawTextRec rec = {text, (uint32_t)-1, rect, layoutFlags, 0, 0, &params, &entry->models};
      FrameSendMessage(frame, msg, &rec, nullptr);
    }
    if (!list->imageList)
      return;
    // The text call fills bounds through params, and the images hang from the top of the text. A
    // handler of the draw-text messages must therefore pass params on, or bounds stay zero and the
    // images are placed against 0.
    float top = bounds.y1;
    const uint32_t *images = entry->Images();
    float x = 0;
    // Only images that fit whole are drawn: with a width of 30 and a line height of 12 they go at
    // 0 and 12, and a third, ending at 36, is dropped. The text indent still counts it.
    for (uint32_t i = 0; i < entry->imageCount && x + lineHeight <= rect.x1; ++i, x += lineHeight) {
      HGrModel model = nullptr;
      FrameContentAddImage(frame, {x, top - lineHeight, x + lineHeight, top}, list->imageList,
                           images[i], LIST_ITEM_LAYER, &model);
      if (model)
        entry->models.Add(model);
    }
  }
};

// Leaves measuring and drawing to the parent frame through notifications.
class ListOwnerOps final : public CtlListOps {
public:
  FramePoint MeasureItem(CtlList *list, uint32_t row, uint32_t column, float availWidth,
                         float availHeight, CtlListEntry *) override {
    FramePoint size = {0, 0};
    // The record points at a local, so the parent has to fill in the size during the notification.
    // If it does not, the item measures 0 by 0.
    CtlListMeasureItemRec rec = {(int32_t)row, (int32_t)column, availWidth, availHeight, &size};
    FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_MEASURE_ITEM, &rec, nullptr);
    return size;
  }
  void DrawItem(CtlList *list, uint32_t row, uint32_t column, const FrameRect &rect,
                FramePoint origin, CtlListEntry *entry) override {
    // The parent adds its models to the entry's own list, which lets PlaceRow move them and
    // ReleaseModels drop them just like those of normal items.
    CtlListDrawItemRec rec = {(int32_t)row, (int32_t)column, rect, origin, &entry->models};
    FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_DRAW_ITEM, &rec, nullptr);
  }
};

// One instance of each serves all lists. They hold no state, since everything they need comes in
// with the call.
ListNormalOps s_listNormalOps;
ListOwnerOps s_listOwnerOps;

// ---- Measuring and fitting ----------------------------------------------------------

float RowHeight(CtlList *list, uint32_t r, float rowGap) {
  CtlListRow *row = list->rows[r];
  float height = 0;
  for (uint32_t c = 0; c < row->items.Count(); ++c) {
    CtlListEntry *entry = row->items[c];
    if (!(entry->state & CtlListEntry::STATE_MEASURED)) {
      entry->size = list->ops->MeasureItem(list, r, c, list->widths[c] * list->dims.x,
                                           list->dims.y, entry);
      entry->state |= CtlListEntry::STATE_MEASURED;
    }
    if (entry->size.y > height)
      height = entry->size.y;
  }
  // All items of a row share its height. The hit height also takes in the row gap, so the pointer
  // finds no dead strip between rows; row 0 has no gap to take in.
  for (uint32_t c = 0; c < row->items.Count(); ++c) {
    row->items[c]->size.y = height;
    row->items[c]->hitHeight = height + (r > 0 ? rowGap : 0);
  }
  return height;
}

// Finds how many data rows fill the last page by adding heights from the last row backwards. With
// content 50 high, rows of 12 and a gap of 2, the sums run 14, 28, 42, 56, so three fit.
// CtlListScrollToRow derives the furthest scroll position from this count.
void UpdateRowsAtEnd(CtlList *list, const CtlListMetrics &m) {
  bool header = ListHeader(list);
  uint32_t count = list->rows.Count();
  // The header stays in view at every scroll position, so its height is taken off first, while
  // stop keeps it out of the count.
  float sum = header && count ? RowHeight(list, 0, m.rowGap) : 0;
  uint32_t fit = 0;
  uint32_t stop = header ? 1 : 0;
  uint32_t noGap = FirstShownRow(list);
  for (uint32_t r = count; r > stop; --r) {
    uint32_t row = r - 1;
    sum += RowHeight(list, row, m.rowGap) + (row == noGap ? 0 : m.rowGap);
    if (sum > list->dims.y + LIST_FIT_SLACK)
      break;
    ++fit;
  }
  // A row taller than the content still counts as one, which keeps the last row reachable by
  // scrolling.
  if (fit < 1)
    fit = 1;
  // The bar hears of its page size only when it changes.
  if (fit != list->rowsAtEnd) {
    list->rowsAtEnd = fit;
    if (uint32_t bar = list->ScrollBar())
      CtlScrollSetSize(bar, fit);
  }
}

// The shown data rows of the last draw: [*start, *start + *count).
void ShownRows(const CtlList *list, uint32_t *start, uint32_t *count) {
  // The visible count includes the header: 6 with a header means 5 data rows, and 1 means none.
  bool header = ListHeader(list);
  *start = FirstShownRow(list);
  *count = list->visible > (header ? 1u : 0u) ? list->visible - (header ? 1 : 0) : 0;
}

// Counts the rows the content shows from first on (the header included).
void CountVisible(CtlList *list, const CtlListMetrics &m) {
  list->visible = 0;
  float d = 0;
  uint32_t count = list->rows.Count();
  uint32_t start = FirstShownRow(list);
  // The header comes before any data row. If it does not fit, visible stays 0 and no data row is
  // shown either.
  if (ListHeader(list) && count) {
    float h = RowHeight(list, 0, m.rowGap);
    if (h > list->dims.y + LIST_SHOW_SLACK)
      return;
    list->visible = 1;
    d = h;
  }
  for (uint32_t r = start; r < count; ++r) {
    // The first data row sits at the start edge without a gap; each later row brings one along.
    float h = RowHeight(list, r, m.rowGap) + (r == start ? 0 : m.rowGap);
    if (d + h > list->dims.y + LIST_SHOW_SLACK)
      break;
    ++list->visible;
    d += h;
  }
}

// Rounds to the nearest whole pixel: with a pixel size of 0.5, 1.3 becomes 1.5. A pixel size of
// zero or less leaves the value alone, which also avoids dividing by it.
float SnapPixel(float v) {
  float px = FrameGetPixelSize();
  return px > 0 ? std::floor(v / px + 0.5f) * px : v;
}

// Builds and positions one row, where a is the distance from the start edge and b the row's
// height. RowHeight must have run for the row, and the origins stored here are what hit testing
// and the highlight read later.
void PlaceRow(CtlList *list, const CtlListMetrics &m, uint32_t r, float a, float b) {
  // Testing against all bits fetches the whole style word in one call.
  uint32_t style = FrameTestStyles(list->frame, 0xFFFFFFFF);
  float x = m.leftBorder + ((style & CTL_LIST_STYLE_SCROLL_LEFT) ? list->scrollWidth : 0);
  // Y grows upwards. With content 100 high, a of 20 and b of 10, a list that starts at the top
  // puts the row's lower edge at 70, and one that starts at the bottom puts it at 20.
  float y = (style & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? a : list->dims.y - a - b;
  CtlListRow *row = list->rows[r];
  for (uint32_t c = 0; c < row->items.Count(); ++c) {
    CtlListEntry *entry = row->items[c];
    float width = list->widths[c] * list->dims.x;
    entry->origin = {SnapPixel(x), SnapPixel(y + m.bottomBorder)};
    // DrawItem appends to the entry's models, so the old ones must go first or they would pile up
    // with each draw.
    entry->ReleaseModels();
    list->ops->DrawItem(list, r, c, {0, 0, width, b}, entry->origin, entry);
    // Items are built at their own origin and moved into place, so that a
    // scroll never lays text out again.
    const float offset[3] = {entry->origin.x, entry->origin.y, 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    for (uint32_t i = 0; i < entry->models.Count(); ++i)
      GrModelSetTransform(entry->models[i], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    x += m.columnGap + width;
  }
}

void ReleaseRow(CtlList *list, uint32_t r) {
  CtlListRow *row = list->rows[r];
  for (uint32_t c = 0; c < row->items.Count(); ++c)
    row->items[c]->ReleaseModels();
}

// Recounts the shown rows, releases the models of rows that left the view, then rebuilds whichever
// layers are dirty. Between draws, heldFirst and heldEnd bound the data rows that may hold models,
// so a scroll in a long list need not visit every row.
void Draw(CtlList *list, const FrameDrawRec *rec) {
  CtlListMetrics m = ListMetrics(list);
  // The content size must come from a Layout for this same client size, or rows would be placed
  // against the wrong height.
  ASSERT_MSG(std::fabs(rec->clientSize[1] - list->dims.y - m.bottomBorder - m.topBorder) < 0.001f,
             "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
  bool header = ListHeader(list);
  CountVisible(list, m);
  uint32_t start, shown;
  ShownRows(list, &start, &shown);
  uint32_t count = list->rows.Count();
  uint32_t from = header ? 1 : 0, to = count;
  // When the held range is unknown, every data row has to be checked, as any of them may hold
  // models.
  if (!list->heldUnknown) {
    from = list->heldFirst > from ? list->heldFirst : from;
    to = list->heldEnd < count ? list->heldEnd : count;
  }
  for (uint32_t r = from; r < to; ++r)
    if (r < start || r >= start + shown)
      ReleaseRow(list, r);
  // The loop above leaves the header out, so its models are released here once it no longer fits.
  if (header && !list->visible && count)
    ReleaseRow(list, 0);
  if (list->heldUnknown) {
    list->heldFirst = start;
    list->heldEnd = start + shown;
  } else {
    // After the release, only rows both held before and shown now can still have models. If the
    // item layer is drawn, the range is widened to all shown rows below.
    list->heldFirst = list->heldFirst > start ? list->heldFirst : start;
    list->heldEnd = list->heldEnd < start + shown ? list->heldEnd : start + shown;
  }
  list->heldUnknown = false;

  if (rec->dirtyLayers & (1u << LIST_ITEM_LAYER)) {
    float a = 0;
    if (header && list->visible) {
      float h = RowHeight(list, 0, m.rowGap);
      PlaceRow(list, m, 0, 0, h);
      a = h;
    }
    for (uint32_t r = start; r < start + shown; ++r) {
      if (r != start)
        a += m.rowGap;
      float h = RowHeight(list, r, m.rowGap);
      PlaceRow(list, m, r, a, h);
      a += h;
    }
    list->heldFirst = start;
    list->heldEnd = start + shown;
  }

  // The highlight is a skin's to draw.
  int32_t sel = list->selection;
  // With a header, start is at least 1, so the header is never highlighted. The row's first item
  // supplies the position, as PlaceRow last stored it, and the highlight spans the full content
  // width.
  if ((rec->dirtyLayers & (1u << LIST_SELECTION_LAYER)) && sel >= 0 && (uint32_t)sel >= start &&
      (uint32_t)sel < start + shown) {
    const CtlListEntry *entry = list->rows[sel]->items[0];
    FrameRect rect = {entry->origin.x, entry->origin.y, entry->origin.x + list->dims.x,
                      entry->origin.y + entry->size.y};
    FrameContentAddRequest(list->frame, LIST_CONTENT_SELECTION, 0, rect, LIST_SELECTION_LAYER,
                           nullptr);
  }
}

// Works out the content size in two passes, because the bar depends on how many rows fit, and the
// bar's width in turn changes how text wraps.
void Layout(CtlList *list, uint32_t style, float w, float h) {
  bool marked = false;
  if (w != list->layoutSize.x || h != list->layoutSize.y) {
    CtlListMarkAll(list);
    list->layoutSize = {w, h};
    marked = true;
  }
  CtlListMetrics m = ListMetrics(list);
  FramePoint before = list->dims;
  list->dims = {w - (m.leftBorder + m.rightBorder + m.columnGap * list->widths.Count()),
                h - (m.bottomBorder + m.topBorder)};
  // This first count assumes no bar and sets the bar's page size, which the test below reads back.
  UpdateRowsAtEnd(list, m);

  uint32_t bar = list->ScrollBar();
  bool need = false;
  if (bar) {
    CtlScrollRange range = {0, 0};
    CtlScrollGetRange(bar, &range);
    // The bar is needed when a page is smaller than the range, both ends included: a range of 0 to
    // 9 is 10 rows, so a page of 4 shows the bar and a page of 10 hides it. The 64-bit arithmetic
    // keeps the difference from overflowing.
    need = (style & CTL_LIST_STYLE_SCROLL_ALWAYS) ||
           (int64_t)CtlScrollGetSize(bar) < (int64_t)range.max - range.min + 1;
    FrameShow(bar, need);
  }
  if (need) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, bar, {w, h});
    list->scrollWidth = size.x + FrameGetFontHeight(list->frame) * 0.25f;
    list->dims.x -= list->scrollWidth;
  } else {
    list->scrollWidth = 0;
  }
  // A narrower or wider content wraps text anew, whether or not the bar
  // came or went.
  if (list->dims.x != before.x || list->dims.y != before.y) {
    CtlListMarkAll(list);
    marked = true;
  }
  // The narrower content can make rows taller, so fewer may fit on the last page than the first
  // pass found.
  if (need)
    UpdateRowsAtEnd(list, m);
  // Clamps the current position again, since the last page may now hold more rows. The call
  // returns early if the row is unchanged, so the position is sent separately.
  CtlListScrollToRow(list, (int32_t)list->first);
  CtlListSendScrollPos(list);
  if (marked)
    FrameContentInvalidate(list->frame);
}

// Reports the size the list would like within the space offered. It asks the item operations
// directly and leaves the cached sizes alone, because the offered width may differ from the one
// laid out.
void Measure(CtlList *list, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  CtlListMetrics m = ListMetrics(list);
  uint32_t columns = list->widths.Count();
  float gaps = m.columnGap * (columns ? columns - 1 : 0);
  float availW = rec->availWidth - (m.leftBorder + m.rightBorder) - gaps;
  float availH = rec->availHeight - (m.bottomBorder + m.topBorder);
  FramePoint out = {0, 0};
  uint32_t noGap = FirstShownRow(list);
  for (uint32_t r = 0; r < list->rows.Count(); ++r) {
    CtlListRow *row = list->rows[r];
    float rowW = 0, rowH = 0;
    for (uint32_t c = 0; c < row->items.Count(); ++c) {
      FramePoint size =
          list->ops->MeasureItem(list, r, c, list->widths[c] * availW, availH, row->items[c]);
      rowW += size.x;
      if (size.y > rowH)
        rowH = size.y;
    }
    rowH += r == noGap ? 0 : m.rowGap;
    // Only whole rows count: with heights of 10, a gap of 2 and 25 available, the sums are 10, 22
    // and 34, so the height is 22. The width is that of the widest row counted.
    if (out.y + rowH > availH + LIST_FIT_SLACK)
      break;
    if (rowW > out.x)
      out.x = rowW;
    out.y += rowH;
  }
  out.x += gaps + m.leftBorder + m.rightBorder;
  out.y += m.bottomBorder + m.topBorder;
  *rec->desired = out;
}

// ---- Hit testing and input ---------------------------------------------------------

void ReportOutOfBounds(const CtlList *list) {
  char codes[256] = "";
  size_t used = 0;
  // An entry needs at most 13 bytes: a comma, 11 characters of number and the terminator. Stopping
  // with 16 left means no entry is cut off and used stays exact.
  for (uint32_t f = list->frame; f && used + 16 < sizeof(codes); f = FrameGetParent(f))
    used += (size_t)snprintf(codes + used, sizeof(codes) - used, ",%d", FrameGetCode(f));
  LogMsgA(2, "Field out of bounds %s", codes);
  ASSERT_ALWAYS("Field out of bounds");
}

// Left and lower edges belong to the item, right and upper edges do not, so a point on a shared
// edge hits one item only.
bool HitRow(const CtlList *list, uint32_t r, float x, float y, CtlListField *out) {
  const CtlListRow *row = list->rows[r];
  for (uint32_t c = 0; c < row->items.Count(); ++c) {
    const CtlListEntry *e = row->items[c];
    if (e->origin.x <= x && x < e->origin.x + list->widths[c] * list->dims.x && e->origin.y <= y &&
        y < e->origin.y + e->hitHeight) {
      *out = {(int32_t)r, (int32_t)c};
      return true;
    }
  }
  return false;
}

// Uses the origins and heights stored by the last draw and returns -1, -1 for a miss.
CtlListField HitTest(const CtlList *list, float x, float y) {
  CtlListField out = {-1, -1};
  // A scroll sets visible to 0, so nothing is hit until the next draw has placed the rows anew.
  if (!list->visible)
    return out;
  // Rows may have been removed since the last draw; without this check the loop below would index
  // past the end.
  if (list->rows.Count() < list->first + list->visible) {
    ReportOutOfBounds(list);
    return out;
  }
  // The header goes first because the first data row's hit height includes a gap that can reach
  // into it.
  if (ListHeader(list) && HitRow(list, 0, x, y, &out))
    return out;
  uint32_t start, shown;
  ShownRows(list, &start, &shown);
  for (uint32_t r = start; r < start + shown; ++r)
    if (HitRow(list, r, x, y, &out))
      return out;
  return out;
}

const CtlListEntry *EntryAt(const CtlList *list, CtlListField at) {
  if (at.row < 0 || at.column < 0 || (uint32_t)at.row >= list->rows.Count())
    return nullptr;
  const CtlListRow *row = list->rows[at.row];
  return (uint32_t)at.column < row->items.Count() ? row->items[at.column] : nullptr;
}

FramePoint ToParent(const CtlList *list, float x, float y) {
  FramePoint out;
  FrameConvertPoint(&out, list->frame, {x, y}, FrameGetParent(list->frame));
  return out;
}

// An entry that no longer exists, or the -1, -1 of no field, sends nothing, so callers need not
// check.
void NotifyHover(CtlList *list, uint32_t notifyId, CtlListField at, float x, float y) {
  const CtlListEntry *e = EntryAt(list, at);
  if (!e)
    return;
  FramePoint p = ToParent(list, x, y);
  CtlListHoverRec rec = {at.row, at.column, e->param, p.x, p.y, x - e->origin.x, y - e->origin.y};
  FrameNotifyParent(list->frame, notifyId, &rec, nullptr);
}

// Any button selects the row under the pointer, unless that item is disabled, and the selection
// happens before the parent is told. A double click replaces the press notification rather than
// adding to it.
void MouseDown(CtlList *list, const FrameMouseMsg *mouse) {
  CtlListField at = HitTest(list, mouse->x, mouse->y);
  const CtlListEntry *e = EntryAt(list, at);
  if (!e || (e->flags & CTL_LIST_ITEM_DISABLED))
    return;
  CtlListSelect(list, at.row, true);
  FramePoint p = ToParent(list, mouse->x, mouse->y);
  if (mouse->button == 0 && mouse->doubleClick) {
    CtlListRowPoint rec = {at.row, (uint32_t)at.column, p.x, p.y};
    FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_DOUBLE_CLICK, &rec, nullptr);
  } else if (mouse->button == 0 && mouse->buttonState == 1) {
    CtlListPressRec rec = {at.row,
                           at.column,
                           e->param,
                           p.x,
                           p.y,
                           mouse->x - e->origin.x,
                           mouse->y - e->origin.y,
                           list->widths[at.column] * list->dims.x,
                           e->hitHeight,
                           mouse->buttonState,
                           mouse->modifiers};
    FrameNotifyParent(list->frame, CTL_LIST_NOTIFY_PRESS, &rec, nullptr);
  }
}

void MouseMove(CtlList *list, float x, float y) {
  CtlListField at = HitTest(list, x, y);
  if (at.row == list->hover.row && at.column == list->hover.column)
    return;
  CtlListField old = list->hover;
  // The new field is stored before either notification, so a handler that reads hover sees the
  // current one. Leave is sent ahead of enter.
  list->hover = at;
  NotifyHover(list, CTL_LIST_NOTIFY_HOVER_LEAVE, old, x, y);
  NotifyHover(list, CTL_LIST_NOTIFY_HOVER_ENTER, at, x, y);
}

// Moves to the nearest row whose first item is enabled, without wrapping: from row 1 with row 2
// disabled, down lands on 3. If there is none, the selection is passed on unchanged.
void Key(CtlList *list, uint32_t key) {
  int32_t sel = list->selection;
  int32_t count = (int32_t)list->rows.Count();
  int32_t found = sel;
  if (key == LIST_KEY_DOWN || key == LIST_KEY_RIGHT) {
    // With no selection, down starts at the first row and up at the last.
    for (int32_t r = sel < 0 ? 0 : sel + 1; r < count; ++r) {
      const CtlListEntry *e = EntryAt(list, {r, 0});
      if (e && !(e->flags & CTL_LIST_ITEM_DISABLED)) {
        found = r;
        break;
      }
    }
  } else if (key == LIST_KEY_UP || key == LIST_KEY_LEFT) {
    for (int32_t r = sel < 0 ? count - 1 : sel - 1; r >= 0; --r) {
      const CtlListEntry *e = EntryAt(list, {r, 0});
      if (e && !(e->flags & CTL_LIST_ITEM_DISABLED)) {
        found = r;
        break;
      }
    }
  }
  CtlListSelect(list, found, true);
}

void Drag(CtlList *list, uint32_t notifyId, const FrameDragMsg *drag) {
  if (!drag)
    return;
  CtlListField at = HitTest(list, drag->x, drag->y);
  // A point outside all rows is still reported, with row -1 and zero offsets, so the parent can
  // tell a drag over empty space. Offsets are relative to the row's first item, whichever column
  // was hit.
  const CtlListEntry *e = EntryAt(list, {at.row, 0});
  FramePoint p = ToParent(list, drag->x, drag->y);
  CtlListDragRec rec = {at.row,
                        e ? e->param : 0,
                        p.x,
                        p.y,
                        e ? drag->x - e->origin.x : 0,
                        e ? drag->y - e->origin.y : 0,
                        drag};
  FrameNotifyParent(list->frame, notifyId, &rec, nullptr);
}

void ScrollNotify(CtlList *list, const FrameNotifyRec *rec) {
  if (!rec || rec->childId != list->ScrollBar())
    return;
  // The bar runs from top to bottom, while a list that starts at the bottom has its higher rows
  // further up, so every step changes sign.
  int32_t g = ListBottom(list) ? -1 : 1;
  int32_t first = (int32_t)list->first, visible = (int32_t)list->visible;
  switch (rec->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT:
      CtlListScrollToRow(list, first + g);
      break;
    case CTL_SCROLL_NOTIFY_LINE_PREV:
      CtlListScrollToRow(list, first - g);
      break;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT:
      // One row stays in view for orientation: with rows 10 to 14 shown, the next page starts at
      // 14.
      CtlListScrollToRow(list, first + g * (visible - 1));
      break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV:
      CtlListScrollToRow(list, first - g * (visible + 1));
      break;
    case CTL_SCROLL_NOTIFY_POSITION: {
      int32_t p = (int32_t)(intptr_t)rec->a;
      CtlListScrollToRow(list, ListBottom(list) ? (int32_t)list->rows.Count() - visible - p : p);
      break;
    }
    default:
      break;
  }
}

}  // namespace

CtlListOps *CtlListOpsFor(uint32_t style) {
  if (style & CTL_LIST_STYLE_OWNER_DRAW)
    return &s_listOwnerOps;
  return &s_listNormalOps;
}

void CtlListUpdateRowsAtEnd(CtlList *list) { UpdateRowsAtEnd(list, ListMetrics(list)); }

// Tells the bar where the list stands. A list that starts at the bottom is mirrored: of 20 rows
// with 5 on the last page, first 0 gives position 15 and first 15 gives 0.
void CtlListSendScrollPos(CtlList *list) {
  uint32_t bar = list->ScrollBar();
  if (!bar)
    return;
  int32_t pos = (int32_t)list->first;
  if (ListBottom(list)) {
    pos = (int32_t)list->rows.Count() - (int32_t)list->rowsAtEnd - (int32_t)list->first;
    if (pos < 0)
      pos = 0;
  }
  CtlScrollSetPos(bar, pos);
}

// Makes data row r the first one shown, limited so that the last page stays full: 21 rows
// including a header, with 5 on the last page, allow at most 15. The lower limit comes second, so
// a list shorter than a page ends at 0.
void CtlListScrollToRow(CtlList *list, int32_t r) {
  int32_t maxFirst =
      (int32_t)list->rows.Count() - (int32_t)list->rowsAtEnd - (ListHeader(list) ? 1 : 0);
  if (r > maxFirst)
    r = maxFirst;
  if (r < 0)
    r = 0;
  if ((uint32_t)r == list->first)
    return;
  list->first = (uint32_t)r;
  // The stored origins no longer match, so hit tests must fail until Draw counts and places the
  // rows again.
  list->visible = 0;
  FrameContentInvalidate(list->frame);
  CtlListSendScrollPos(list);
}

// Scrolls by the least amount: a row before the view becomes the first, one after it the last.
// With first 3 and 5 shown, position 9 scrolls to 5, which shows 5 to 9. Before a draw has counted
// the rows it does nothing.
void CtlListSelectionIntoView(CtlList *list) {
  if (list->selection < 0 || !list->visible)
    return;
  // Scroll positions count data rows: the header is not one of them.
  uint32_t start, shown;
  ShownRows(list, &start, &shown);
  int32_t header = ListHeader(list) ? 1 : 0;
  int32_t pos = list->selection - header;
  if (pos < (int32_t)list->first)
    CtlListScrollToRow(list, pos);
  else if (shown && pos >= (int32_t)(list->first + shown))
    CtlListScrollToRow(list, pos - (int32_t)shown + 1);
}

// Routes frame messages to the functions above. Cases that read param check it for null first,
// here or in the function they call.
void CtlListDrawProc(CtlList *list, const FrameMsgHdr *hdr, void *param, void *) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
      CtlListMetrics m = ListMetrics(list);
      uint32_t bar = list->ScrollBar();
      if (m.scrollClass && bar)
        FrameAddClass(bar, m.scrollClass, 0);
      break;
    }
    case FRAME_MSG_DRAW:
      if (param)
        Draw(list, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param) {
        auto *rec = (const FrameLayoutRec *)param;
        Layout(list, hdr->style, rec->clientWidth, rec->clientHeight);
      }
      break;
    case FRAME_MSG_MEASURE:
      if (param)
        Measure(list, (const FrameMeasureRec *)param);
      break;
    case FRAME_MSG_TEXT_STYLE:
      // Cached heights depend on the font, so they are dropped before the layout is recalculated
      // from them.
      CtlListMarkAll(list);
      FrameInvalidateLayout(list->frame);
      FrameRecalcLayout(list->frame);
      FrameContentInvalidate(list->frame);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      ScrollNotify(list, (const FrameNotifyRec *)param);
      break;
    case CTL_LIST_MSG_HIT_TEST:
      if (auto *rec = (CtlListHitTestRec *)param) {
        CtlListField at = HitTest(list, rec->x, rec->y);
        rec->row = at.row;
        rec->column = at.column;
      }
      break;
    // DrawItem sends these to the list's own frame, and this is where they are drawn by default.
    // All three look alike here; only the message id carries the state.
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
      if (auto *rec = (const CtlListDrawTextRec *)param)
        FrameContentAddText(list->frame, rec->text, rec->length, rec->rect, rec->layoutFlags,
                            FRAME_TEXT_STYLE_DEFAULT, rec->effects, rec->color, rec->params,
                            rec->models, LIST_ITEM_LAYER);
      break;
    case FRAME_MSG_KEY_DOWN:
      if (param)
        Key(list, ((const FrameKeyRec *)param)->key);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (param)
        MouseDown(list, (const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      // Releasing a button acts on the selected row, not on the one under the pointer, and does
      // nothing without a selection.
      if (!mouse || list->selection < 0)
        break;
      if (mouse->button == 0)
        CtlListActivateRow(list->frame, list->selection, mouse->x, mouse->y);
      else if (mouse->button == 2)
        CtlListContextRow(list->frame, list->selection, mouse->x, mouse->y);
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      // Hover does not change while a button is held.
      if (mouse && mouse->buttonState == 0)
        MouseMove(list, mouse->x, mouse->y);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      // A null param means the pointer has left. There is no position to report, so the leave is
      // sent with 0, 0.
      if (!param && list->hover.row >= 0) {
        CtlListField old = list->hover;
        list->hover = {-1, -1};
        NotifyHover(list, CTL_LIST_NOTIFY_HOVER_LEAVE, old, 0, 0);
      }
      break;
    case FRAME_MSG_MOUSE_WHEEL: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse)
        break;
      int32_t g = ListBottom(list) ? -1 : 1;
      // For wheel messages the button field carries the signed wheel movement. Only its sign
      // counts, so each message scrolls one row.
      int32_t delta = (int32_t)mouse->button;
      CtlListScrollToRow(list, (int32_t)list->first + (delta <= 0 ? g : -g));
      break;
    }
    case FRAME_MSG_DRAG_END:
      Drag(list, CTL_LIST_NOTIFY_DRAG_END, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DRAG_MOVE:
      Drag(list, CTL_LIST_NOTIFY_DRAG_MOVE, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DROP:
      Drag(list, CTL_LIST_NOTIFY_DROP, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DRAG_OVER:
      Drag(list, CTL_LIST_NOTIFY_DRAG_OVER, (const FrameDragMsg *)param);
      break;
    default:
      break;
  }
}
