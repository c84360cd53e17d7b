// The drop list. Its items live here; the open list is a popup list
// control made afresh from them at every opening, so that an item added
// while it is open shows from the next opening on.
#include "engine/controls/ctldrop.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"

namespace {

// The buffer needs no terminator, because the comparison is given the count.
constexpr uint32_t DROP_TYPE_AHEAD_MAX = 32;
constexpr float DROP_TYPE_AHEAD_SECONDS = 1.0f;
constexpr float DROP_DEFAULT_MAX_HEIGHT = 2000;
// Reported as the right inset, which keeps the text clear of the button.
constexpr float DROP_BUTTON_INSET = 16;
constexpr uint32_t DROP_LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL;
constexpr uint32_t DROP_TIMER_TYPE_AHEAD = 0;
// A pick made inside the list's own message closes the list once that
// message is done with it.
constexpr uint32_t DROP_TIMER_CLOSE = 1;

constexpr uint32_t DROP_KEY_ESC = 9, DROP_KEY_ENTER = 20, DROP_KEY_SPACE = 21,
                   DROP_KEY_PAD_ENTER = 105, DROP_KEY_DOWN = 28, DROP_KEY_LEFT = 29,
                   DROP_KEY_RIGHT = 30, DROP_KEY_UP = 31;

// Shared by every drop list: a decode answer finds its item by id alone.
uint32_t s_dropRequestId = 0;

// One buffer holds both strings, each with its terminator. A coded string of one unit fills 2
// places, so the decoded text starts at offset 2.
struct DropItem {
  // Renewed at every decode request, so an answer to an earlier request no longer matches.
  uint32_t requestId = 0;
  int32_t offset = -1;  // of the decoded text in text; -1 until decoded
  uint32_t data = 0;
  TArray<char16_t> text{128};  // the coded string, then the decoded text
  uint32_t enabled = 1;

  // Points into the buffer and may go stale when text is appended to.
  const char16_t *Decoded() const { return offset >= 0 ? text.Ptr() + offset : nullptr; }
};

struct DropList {
  uint32_t frame = 0;
  // The items are owned: AddItem allocates them and FreeItems destroys them.
  TArray<DropItem *> items{8};
  char16_t typed[DROP_TYPE_AHEAD_MAX] = {};
  uint32_t typedCount = 0;
  float maxHeight = DROP_DEFAULT_MAX_HEIGHT;
  // An index into items, or -1 for none.
  int32_t selection = -1;
  CtlDropListSortFunc sort = nullptr;

  // Looked up afresh instead of being stored, so it is 0 as soon as the list is gone.
  uint32_t List() const { return FrameGetChild(frame, CTL_DROPLIST_LIST_CODE); }
};

// ---- Items -------------------------------------------------------------------------

void Decode(DropList *drop, DropItem *item) {
  item->requestId = ++s_dropRequestId;
  FrameSetCodedText(drop->frame, item->text.Ptr(), item->requestId);
}

// The item joins the list before its decoding is asked for, so DecodedText can find it by id
// however soon the answer comes.
void AddItem(DropList *drop, const char16_t *coded, uint32_t data, uint32_t enabled) {
  auto *item = new (MEM_ALLOC(sizeof(DropItem), 0)) DropItem;
  item->text.Append(coded, StrLen(coded) + 1);
  item->data = data;
  item->enabled = enabled;
  drop->items.Add(item);
  Decode(drop, item);
}

// The items were built in place in heap memory, so each needs its destructor called and its memory
// freed separately.
void FreeItems(DropList *drop) {
  for (uint32_t i = 0; i < drop->items.Count(); ++i) {
    drop->items[i]->~DropItem();
    MemFree(drop->items[i]);
  }
  drop->items.Clear();
}

// An item still decoding goes before nothing.
bool Before(const DropList *drop, const DropItem *a, const DropItem *b) {
  const char16_t *ta = a->Decoded(), *tb = b->Decoded();
  return ta && tb && drop->sort(ta, a->data, tb, b->data) != 0;
}

// In place, middle element as pivot, the ranges left to do on a stack of
// our own.
void Sort(DropList *drop) {
  // Without a sort function the items keep the order they were added in.
  if (!drop->sort || drop->items.Count() < 2)
    return;
  DropItem **v = drop->items.Ptr();
  struct Range {
    int32_t lo, hi;
  };
  TArray<Range> stack;
  stack.Add({0, (int32_t)drop->items.Count() - 1});
  while (stack.Count()) {
    Range r = stack.Pop();
    if (r.lo >= r.hi)
      continue;
    // Held as a pointer, not an index, because the swaps may move the pivot.
    DropItem *pivot = v[r.lo + (r.hi - r.lo) / 2];
    int32_t i = r.lo, j = r.hi;
    while (i <= j) {
      // The scans stop at items equal to the pivot. The sort function must therefore be a strict
      // "goes before": one that puts an item before itself would let i run past the range.
      while (Before(drop, v[i], pivot))
        ++i;
      while (Before(drop, pivot, v[j]))
        --j;
      if (i <= j) {
        DropItem *t = v[i];
        v[i] = v[j];
        v[j] = t;
        ++i;
        --j;
      }
    }
    // The scans have crossed, so j is below i and the two parts can be sorted apart. For C, A, B
    // the pivot is A: C and A swap to give A, C, B, leaving the ranges 0 to 0 and 1 to 2, and the
    // second of these then swaps into A, B, C.
    stack.Add({r.lo, j});
    stack.Add({i, r.hi});
  }
}

void Redraw(DropList *drop) { FrameContentInvalidate(drop->frame); }

// ---- The open list ---------------------------------------------------------------------

CtlDropListMetrics Metrics(const DropList *drop) {
  // Starts from zeros, so when nothing answers the message there are no offsets and Open uses
  // DropPopupProc.
  CtlDropListMetrics metrics = {};
  FrameSendMessage(drop->frame, CTL_DROPLIST_MSG_GET_METRICS, nullptr, &metrics);
  return metrics;
}

int32_t DropPopupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlListProc;
      break;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (const FrameContentRequest *)param;
      // Replaces the plain background, which a control's base would swallow, with opaque black.
      // Returning 1 ends the request here.
      if (request && request->kind == 0) {
        FrameContentAddRect(hdr->frameId, request->rect, 0xff000000, 0, request->layer,
                            request->model);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Rides on the open list: the row under a mouse moving freely is selected.
int32_t DropHoverProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *mouse = (const FrameMouseMsg *)param;
  // With a button held the choice is left to the drop list's own mouse handling.
  if (hdr->msgId == FRAME_MSG_MOUSE_MOVE && mouse && mouse->buttonState == 0) {
    int32_t row = -1;
    CtlListHitTest(hdr->frameId, mouse->x, mouse->y, &row, nullptr);
    if (row >= 0)
      CtlListSetSelection(hdr->frameId, (uint32_t)row);
  }
  return FrameDefProc(hdr, param, extra);
}

// Called at opening, at every layout and after a change of the maximum height. Without an open
// list it does nothing.
void PlaceList(DropList *drop) {
  uint32_t list = drop->List();
  if (!list)
    return;
  CtlDropListMetrics m = Metrics(drop);
  FramePoint size;
  FrameGetPlacement(drop->frame, nullptr, &size, nullptr, nullptr);
  FramePoint want;
  // The list may ask for any height up to maxHeight at the field's width.
  FrameMeasure(&want, list, {size.x, drop->maxHeight});
  // The left edge moves by xOffset and the width shrinks by as much, so the right edge stays at
  // the field's, plus extraWidth. A field 200 wide with an offset of 10 gives a list from 10 to
  // 200.
  float width = size.x - m.xOffset + m.extraWidth;
  // Y grows upwards from the field's bottom edge. A list 120 high with no offset gets y -120, so
  // it ends where the field begins.
  float y = m.offsetBelow - want.y;  // its top at the field's bottom
  FramePoint screen;
  // Frame 0 stands for the screen here, so a negative y means the list would run off the bottom.
  FrameConvertPoint(&screen, drop->frame, {0, y}, 0);
  if (screen.y < 0)
    y = size.y + m.offsetAbove;  // no room below: above the field
  FrameSetRect(list, {m.xOffset, y}, {width, want.y});
}

// Does nothing when the list is already open. The rows go in before the list is placed, because
// its height is measured from them, and the parent is told last, when the list is complete.
void Open(DropList *drop, uint32_t style) {
  if (drop->List())
    return;
  ASSERT_MSG(!FrameGetChild(drop->frame, CTL_DROPLIST_LIST_CODE),
             "!FrameGetChild(frameId, CTL_LIST)");
  CtlDropListMetrics m = Metrics(drop);
  uint32_t list = FrameCreate(drop->frame, DROP_LIST_STYLE, CTL_DROPLIST_LIST_CODE,
                              m.listProc ? m.listProc : DropPopupProc, nullptr, nullptr);
  if (!list)
    return;
  FrameAddClass(list, DropHoverProc, 0);
  // Rows go in by item order, so at opening a row number is also an item index; Choose is later
  // given row numbers on that footing.
  for (uint32_t i = 0; i < drop->items.Count(); ++i) {
    const DropItem *item = drop->items[i];
    CtlListItem row = {};
    row.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS;
    row.flags = ((style & CTL_DROPLIST_STYLE_SINGLE_LINE) ? (uint32_t)CTL_LIST_ITEM_SINGLE_LINE : 0u) |
                (item->enabled ? 0u : (uint32_t)CTL_LIST_ITEM_DISABLED);
    // The start of the buffer is the coded string, so the list is handed that and not the decoded
    // text.
    row.text = (char16_t *)item->text.Ptr();
    CtlListInsertRow(list, &row);
  }
  if (drop->selection != -1)
    CtlListSetSelection(list, (uint32_t)drop->selection);
  PlaceList(drop);
  if (style & CTL_DROPLIST_STYLE_TYPE_AHEAD) {
    FrameExpectKeyRelease(drop->frame, 1);
    // Typed keys have to reach the drop list itself, where Key collects them. Losing this focus
    // closes the list again.
    FrameSetFocus(drop->frame);
  }
  Redraw(drop);
  FrameNotifyParent(drop->frame, CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
}

void Close(DropList *drop, uint32_t style) {
  // Done even when no list is open, so a close still pending cannot shut a list opened later.
  FrameKillTimer(drop->frame, DROP_TIMER_CLOSE);
  uint32_t list = drop->List();
  if (!list)
    return;
  // The list's destruction reaches us as notification 3 and is passed on.
  FrameDestroy(list);
  if (style & CTL_DROPLIST_STYLE_TYPE_AHEAD)
    FrameForgetKeyRelease(drop->frame);
  Redraw(drop);
}

// The open list holds the items of its opening only: a later item has no
// row there to select.
void ShowInList(DropList *drop, int32_t index) {
  uint32_t list = drop->List();
  // With 3 rows and a fourth item added since, index 3 is left alone; -1 is passed on to clear the
  // selection.
  if (list && (index == -1 || (uint32_t)index < CtlListGetRowCount(list)))
    CtlListSetSelection(list, (uint32_t)index);
}

// A selection changed by the user.
void Choose(DropList *drop, int32_t index) {
  // Choosing the same item again sends no notification.
  if (index == drop->selection)
    return;
  drop->selection = index;
  Redraw(drop);
  FrameNotifyParent(drop->frame, CTL_DROPLIST_NOTIFY_SELECT, (void *)(intptr_t)index, nullptr);
  // Comes after the notification, in which the parent may have closed the list; ShowInList looks
  // it up again.
  ShowInList(drop, index);
}

// The list's row under a point of the drop list, or -1.
int32_t RowAt(DropList *drop, float x, float y) {
  uint32_t list = drop->List();
  if (!list)
    return -1;
  FramePoint p;
  // The hit test wants the point in the list's own coordinates.
  FrameConvertPoint(&p, drop->frame, {x, y}, list);
  int32_t row = -1;
  CtlListHitTest(list, p.x, p.y, &row, nullptr);
  return row;
}

// ---- Keys ----------------------------------------------------------------------------

bool TypeAhead(DropList *drop, uint32_t key) {
  // A full buffer takes no more characters, but the key still counts as consumed.
  if (drop->typedCount >= DROP_TYPE_AHEAD_MAX)
    return true;
  // Key codes are used directly as characters. Space has a code of its own and needs translating.
  drop->typed[drop->typedCount++] = key == DROP_KEY_SPACE ? u' ' : (char16_t)key;
  // Restarted at each key, so the prefix is dropped one second after the last key and not after
  // the first.
  FrameKillTimer(drop->frame, DROP_TIMER_TYPE_AHEAD);
  FrameSetTimer(drop->frame, DROP_TIMER_TYPE_AHEAD, DROP_TYPE_AHEAD_SECONDS);
  for (uint32_t i = 0; i < drop->items.Count(); ++i) {
    const char16_t *text = drop->items[i]->Decoded();
    // The length test keeps texts shorter than the prefix out of the comparison. After "b" and
    // "o", the first item whose text starts with "bo" in either case is chosen, and items not yet
    // decoded are passed over.
    if (text && StrLen(text) >= drop->typedCount &&
        !StrCmpI(text, drop->typed, drop->typedCount)) {
      Choose(drop, (int32_t)i);
      break;
    }
  }
  return true;
}

// True when the key is consumed.
bool Key(DropList *drop, uint32_t style, uint32_t key) {
  bool open = drop->List() != 0;
  int32_t count = (int32_t)drop->items.Count();
  switch (key) {
    case DROP_KEY_ESC:
    case DROP_KEY_ENTER:
    case DROP_KEY_PAD_ENTER:
      // With the list closed these keys are not consumed and go on to the default proc.
      if (!open)
        return false;
      Close(drop, style);
      return true;
    case DROP_KEY_DOWN:
    case DROP_KEY_RIGHT:
      if (!open) {
        // The first press only opens the list; the selection moves from the next one on.
        Open(drop, style);
      } else if (count) {
        // Stops at the end: with 3 items and selection 2, next is 3, the choice stays 2 and Choose
        // returns without a notification. From -1 it goes to item 0.
        int32_t next = drop->selection + 1;
        Choose(drop, next < count ? next : count - 1);
      }
      return true;
    case DROP_KEY_UP:
    case DROP_KEY_LEFT:
      if (!open)
        return false;
      // Stops at item 0. With nothing selected it starts from the last item.
      if (drop->selection > 0)
        Choose(drop, drop->selection - 1);
      else if (drop->selection < 0 && count)
        Choose(drop, count - 1);
      return true;
    default:
      // While the list is open with type-ahead on, every key not handled above counts as typed
      // text.
      if (!open || !(style & CTL_DROPLIST_STYLE_TYPE_AHEAD))
        return false;
      return TypeAhead(drop, key);
  }
}

// ---- Messages --------------------------------------------------------------------------

void DecodedText(DropList *drop, const FrameDecodedText *msg) {
  for (uint32_t i = 0; i < drop->items.Count(); ++i) {
    DropItem *item = drop->items[i];
    // An answer to a request that Redecode has since replaced matches no item and is dropped.
    if (item->requestId != msg->key)
      continue;
    ASSERT_MSG(item->offset == -1, "ptr->offset == (unsigned)-1");
    if (item->offset != -1)
      return;
    // A missing text is stored as an empty one, so the item still counts as decoded.
    const char16_t *text = msg->text ? msg->text : u"";
    // Taken before the append: the current count is where the new text will begin.
    item->offset = (int32_t)item->text.Count();
    item->text.Append(text, StrLen(text) + 1);
    // Items can only be ordered once their texts are known, so each arrival sorts again. The
    // layout follows because Measure depends on the decoded texts.
    Sort(drop);
    Redraw(drop);
    FrameRecalcLayout(drop->frame);
    return;
  }
}

// Goes back to the coded strings and asks for every text again. Items still waiting get a new id
// as well, so only the newest answer is accepted.
void Redecode(DropList *drop) {
  for (uint32_t i = 0; i < drop->items.Count(); ++i) {
    DropItem *item = drop->items[i];
    if (!item->text.Count())
      continue;
    if (item->offset >= 0) {
      // Cuts the buffer back to the coded string; otherwise the next answer would be appended
      // behind the old text.
      item->text.Trunc((uint32_t)item->offset);
      item->offset = -1;
    }
    Decode(drop, item);
  }
}

void Measure(DropList *drop, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  // One line high and at least as wide as it is high, even with no items or none decoded.
  float line = FrameGetFontHeight(drop->frame);
  float width = line;
  FrameRect rect = {0, 0, rec->availWidth, rec->availHeight};
  // The widest decoded item sets the width, so the field need not change size with the selection.
  for (uint32_t i = 0; i < drop->items.Count(); ++i) {
    const char16_t *text = drop->items[i]->Decoded();
    if (!text)
      continue;
    float size[2] = {0, 0};
    FrameMeasureText(size, drop->frame, text, (uint32_t)-1, &rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                     nullptr);
    if (size[0] > width)
      width = size[0];
  }
  *rec->desired = {width, line};
}

// Shows only the selected item, and nothing while its text is still being decoded.
void Draw(DropList *drop, const FrameDrawRec *rec) {
  if (!(rec->dirtyLayers & (1u << FRAME_CONTENT_LAYER_TEXT)))
    return;
  if (drop->selection < 0 || (uint32_t)drop->selection >= drop->items.Count())
    return;
  const char16_t *text = drop->items[drop->selection]->Decoded();
  if (!text)
    return;
  FrameTextContentRec shown = {text, (uint32_t)-1, {0, 0, rec->clientSize[0], rec->clientSize[1]},
                               0, 0, 0, nullptr, nullptr};
  // Sent as a message to the drop list itself, so that a class stacked above can draw the text its
  // own way. Otherwise CtlDropListProc adds the record.
  FrameSendMessage(drop->frame, CTL_DROPLIST_MSG_DRAW_TEXT, &shown, nullptr);
}

void Background(uint32_t frame, bool open, const FrameContentRequest *request) {
  FrameRect r = request->rect;
  // The button is a square at the right end, as wide as the field is high: a field of 200 by 40
  // has its button from 160 to 200.
  float side = r.y1 - r.y0;
  FrameContentAddRect(frame, {r.x0, r.y0, r.x1 - side, r.y1}, 0xff202020, 0, request->layer,
                      request->model);
  // The colour depends on whether the list is open, which is why opening and closing both redraw.
  FrameContentAddRect(frame, {r.x1 - side, r.y0, r.x1, r.y1}, open ? 0xff8080ff : 0xff404040, 0,
                      request->layer, nullptr);
}

void Create(DropList *drop, const char16_t *strings) {
  // The strings lie one after another, each with its terminator, and an empty one ends the series.
  // A null pointer gives no items.
  for (const char16_t *s = strings; s && *s; s += StrLen(s) + 1)
    AddItem(drop, s, 0, 1);
  drop->selection = drop->items.Count() ? 0 : -1;
  // Asks for the scale message that sets off Redecode.
  FrameRegisterMessage(drop->frame, FRAME_MSG_UI_SCALE);
}

}  // namespace

int32_t CtlDropListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *drop = CtlRecordCreate<DropList>(hdr);
      if (!drop)
        return FrameDefProc(hdr, param, extra);
      drop->frame = frame;
      Create(drop, (const char16_t *)(param ? *(void **)param : nullptr));
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      // The items are freed while the record that holds them still exists.
      CtlRecordDestroy<DropList>(hdr, [](DropList *drop) { FreeItems(drop); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *drop = CtlRecordGet<DropList>(hdr);
  // A message that comes without a record is left to the default proc, so the cases below can use
  // drop freely.
  if (!drop)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (const FrameContentRequest *)param;
      if (!request || request->kind != 0)
        break;
      Background(frame, drop->List() != 0, request);
      return 1;
    }
    case FRAME_MSG_DRAW:
      if (param)
        Draw(drop, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, DROP_BUTTON_INSET, 0};
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default proc goes first, so that the size Measure writes is the one that stays.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param)
        Measure(drop, (const FrameMeasureRec *)param);
      return result;
    }
    case FRAME_MSG_LAYOUT:
      PlaceList(drop);
      break;
    case FRAME_MSG_DECODED_TEXT:
      if (param)
        DecodedText(drop, (const FrameDecodedText *)param);
      break;
    case FRAME_MSG_UI_SCALE:
      Redecode(drop);
      break;
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      // The other timer is the type-ahead one: when it runs out, the next key starts a new prefix.
      if (timer && timer->timerId == DROP_TIMER_CLOSE)
        Close(drop, hdr->style);
      else
        drop->typedCount = 0;
      break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        break;
      // A press on the field toggles the list.
      if (drop->List())
        Close(drop, hdr->style);
      else
        Open(drop, hdr->style);
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      // The press began on the field: the held button picks in the list.
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || !(mouse->buttonState & 1))
        break;
      int32_t row = RowAt(drop, mouse->x, mouse->y);
      // Marks the row in the open list only. The drop list's own selection waits for the button's
      // release.
      if (row >= 0)
        CtlListSetSelection(drop->List(), (uint32_t)row);
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        break;
      int32_t row = RowAt(drop, mouse->x, mouse->y);
      // A release off the rows keeps the list open, so a plain click on the field opens it and a
      // second one closes it.
      if (row < 0)
        break;
      Choose(drop, row);
      Close(drop, hdr->style);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (!rec || rec->childCode != CTL_DROPLIST_LIST_CODE)
        break;
      // Placing the list is left to the layout message, which calls PlaceList.
      if (rec->notifyId == FRAME_NOTIFY_RESIZED) {
        // Its rows grew as their texts arrived: placed again next layout.
        FrameInvalidateLayout(frame);
      } else if (rec->notifyId == FRAME_NOTIFY_CHILD_DESTROYING) {
        // The closing is reported from here alone, so the parent hears of it once however the list
        // came to be destroyed.
        Redraw(drop);
        FrameNotifyParent(frame, CTL_DROPLIST_NOTIFY_CLOSED, nullptr, nullptr);
      } else if ((rec->notifyId == CTL_LIST_NOTIFY_CLICK ||
                  rec->notifyId == CTL_LIST_NOTIFY_CONTEXT) &&
                 rec->a) {
        int32_t row = ((const CtlListRowPoint *)rec->a)->row;
        // The row is checked against the items as they are now before it is used as an index.
        if (row >= 0 && (uint32_t)row < drop->items.Count()) {
          Choose(drop, row);
          FrameSetTimer(frame, DROP_TIMER_CLOSE, 0);
        }
      }
      break;
    }
    case FRAME_MSG_FOCUS:
      // A null parameter means the focus is leaving.
      if (!param)
        Close(drop, hdr->style);
      break;
    case FRAME_MSG_SHOW:
      if (!param)
        Close(drop, hdr->style);
      break;
    case FRAME_MSG_KEY_DOWN: {
      auto *key = (const FrameKeyRec *)param;
      if (key && Key(drop, hdr->style, key->key))
        return 1;
      break;
    }
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_DISABLED_ITEM: {
      auto *add = (const CtlDropListAdd *)param;
      ASSERT_MSG(add && add->codedText, "text");
      if (add && add->codedText)
        AddItem(drop, add->codedText, add->data, hdr->msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
      break;
    }
    case CTL_DROPLIST_MSG_CLEAR:
      // The popup goes first, so no rows are left standing for items that are gone.
      Close(drop, hdr->style);
      FreeItems(drop);
      drop->selection = -1;
      Redraw(drop);
      FrameRecalcLayout(frame);
      break;
    case CTL_DROPLIST_MSG_CLOSE:
      Close(drop, hdr->style);
      break;
    case CTL_DROPLIST_MSG_GET_COUNT:
      if (extra)
        *(uint32_t *)extra = drop->items.Count();
      break;
    case CTL_DROPLIST_MSG_GET_SELECTION:
      if (extra)
        *(int32_t *)extra = drop->selection;
      break;
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
      auto *msg = (CtlDropListText *)param;
      if (!msg || !msg->buffer || !msg->maxChars)
        break;
      // An index out of range or a text not yet decoded gives an empty string.
      const char16_t *text =
          msg->index < drop->items.Count() ? drop->items[msg->index]->Decoded() : nullptr;
      StrCopy(msg->buffer, text ? text : u"", msg->maxChars);
      break;
    }
    case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
      auto *msg = (CtlDropListData *)param;
      ASSERT_MSG(msg && msg->index < drop->items.Count(), "msg->index < prop->items.Count()");
      if (msg && msg->index < drop->items.Count())
        msg->data = drop->items[msg->index]->data;
      break;
    }
    case CTL_DROPLIST_MSG_OPEN:
      Open(drop, hdr->style);
      break;
    case CTL_DROPLIST_MSG_SET_MAX_HEIGHT:
      if (param)
        drop->maxHeight = *(const float *)param;
      PlaceList(drop);
      break;
    case CTL_DROPLIST_MSG_SET_SELECTION: {
      // An index of -1 asks for the last item: 2 when there are 3. Unlike Choose, this path sends
      // the parent no notification.
      uint32_t index = (uint32_t)(uintptr_t)param;
      if (index == (uint32_t)-1)
        index = drop->items.Count() - 1;  // -1 again when there are none
      ASSERT_MSG(index == (uint32_t)-1 || index < drop->items.Count(),
                 "selection == (unsigned)-1 || selection < prop->items.Count()");
      if (index != (uint32_t)-1 && index >= drop->items.Count())
        break;
      drop->selection = (int32_t)index;
      Redraw(drop);
      ShowInList(drop, drop->selection);
      break;
    }
    case CTL_DROPLIST_MSG_SET_SORT_FUNC: {
      auto func = (CtlDropListSortFunc)param;
      // Setting the same function again does not sort, and setting null keeps the present order.
      bool changed = func != drop->sort;
      drop->sort = func;
      if (changed && func) {
        Sort(drop);
        Redraw(drop);
      }
      break;
    }
    case CTL_DROPLIST_MSG_SET_ITEM_DATA: {
      auto *msg = (const CtlDropListData *)param;
      if (!msg)
        break;
      // Here too -1 means the last item. With no items the subtraction wraps to the largest value,
      // and the range test below turns it away.
      uint32_t index = msg->index == (uint32_t)-1 ? drop->items.Count() - 1 : msg->index;
      ASSERT_MSG(msg->index == (uint32_t)-1 || msg->index < drop->items.Count(),
                 "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
      if (index < drop->items.Count())
        drop->items[index]->data = msg->data;
      break;
    }
    case CTL_DROPLIST_MSG_DRAW_TEXT:
      if (param)
        FrameContentAddTextRecord(frame, (const FrameTextContentRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers ----------------------------------------------------------------------------

void CtlDropListAddItem(uint32_t frameId, const char16_t *codedText, uint32_t data) {
  ASSERT_MSG(frameId, "frameId");
  // The record lives only for the send; AddItem copies the text while handling the message.
  CtlDropListAdd add = {codedText, data};
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &add, nullptr);
}

void CtlDropListAddDisabledItem(uint32_t frameId, const char16_t *codedText, uint32_t data) {
  ASSERT_MSG(frameId, "frameId");
  CtlDropListAdd add = {codedText, data};
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_DISABLED_ITEM, &add, nullptr);
}

void CtlDropListClear(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
}

void CtlDropListClose(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

uint32_t CtlDropListGetCount(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  // Stands as the answer if the frame does not fill it in.
  uint32_t count = 0;
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_COUNT, nullptr, &count);
  return count;
}

int32_t CtlDropListGetSelection(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  int32_t selection = -1;
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, &selection);
  return selection;
}

void CtlDropListGetItemText(uint32_t frameId, uint32_t index, char16_t *buffer, uint32_t maxChars) {
  ASSERT_MSG(frameId, "frameId");
  // The buffer is left as it was when it is null or maxChars is 0.
  CtlDropListText msg = {index, maxChars, buffer};
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, &msg, nullptr);
}

uint32_t CtlDropListGetItemData(uint32_t frameId, uint32_t index) {
  ASSERT_MSG(frameId, "frameId");
  // The 0 is what the caller gets for an index out of range.
  CtlDropListData msg = {index, 0};
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, &msg, nullptr);
  return msg.data;
}

void CtlDropListOpen(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

void CtlDropListSetMaxHeight(uint32_t frameId, float height) {
  ASSERT_MSG(frameId, "frameId");
  // The height travels by address because the handler reads a float through the pointer.
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &height, nullptr);
}

void CtlDropListSetSelection(uint32_t frameId, uint32_t index) {
  ASSERT_MSG(frameId, "frameId");
  // The index travels in the pointer itself, and the handler casts it back to 32 bits, so -1
  // survives the trip.
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(uintptr_t)index, nullptr);
}

void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func) {
  ASSERT_MSG(frameId, "frameId");
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SORT_FUNC, (void *)func, nullptr);
}

void CtlDropListSetItemData(uint32_t frameId, uint32_t index, uint32_t data) {
  ASSERT_MSG(frameId, "frameId");
  CtlDropListData msg = {index, data};
  FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_ITEM_DATA, &msg, nullptr);
}

bool CtlDropListIsOpen(uint32_t frameId) {
  ASSERT_MSG(frameId, "frameId");
  // The list exists only while it is open, so finding the child is the whole test. No message is
  // sent.
  return frameId && FrameGetChild(frameId, CTL_DROPLIST_LIST_CODE) != 0;
}
