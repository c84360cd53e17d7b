// The frame list and the selectable frame list. The order of the items is
// the frame system's child order; sorting moves children with
// FrameReorder, so nothing else has to be kept in step.
#include "engine/controls/ctlframelist.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"

namespace {

// Keeps an ordered set of child frames, stacks and measures them, and optionally tracks one
// selected child. Callers use the wrappers at the end, which pack their arguments into messages;
// CtlFrameListProc answers these through the helpers above it. CtlFrameListSelProc sits on top of
// that proc: it deals with the selection and hands the rest down with FrameDefProc. Each class has
// its own record, made on create and freed on destroy. Sending messages and notifications can run
// handlers that destroy the list, so several paths test FrameIsValid before going on.
constexpr uint32_t FRAMELIST_ITEM_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC;
constexpr uint32_t FRAMELIST_ITEMS_CHUNK = 50;

// State of the base class. A null function pointer is a normal state: no layoutFunc or measureFunc
// means the built-in stacking, and no m_sortHandler means that items stay where they were put.
struct CtlFrameList {
  uint32_t frame = 0;
  CtlFrameListLayoutFunc layoutFunc = nullptr;
  CtlFrameListMeasureFunc measureFunc = nullptr;
  CtlFrameListSortFunc m_sortHandler = nullptr;
};

// State of the selectable class. The selection is held by child code, not by frame, and
// hasSelection is kept apart from it because 0 can be an item's code.
struct CtlFrameListSel {
  uint32_t frame = 0;
  uint32_t hasSelection = 0;
  uint32_t code = 0;
};

uint32_t FrameListFirst(uint32_t list) { return FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); }
uint32_t FrameListLast(uint32_t list) { return FrameGetRelative(list, FRAME_RELATION_LAST_CHILD, 0); }
// Returns 0 past the last item, which is what ends the loops that walk the list.
uint32_t FrameListNext(uint32_t list, uint32_t item) {
  return FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, item);
}
uint32_t FrameListPrev(uint32_t list, uint32_t item) {
  return FrameGetRelative(list, FRAME_RELATION_PREV_CHILD, item);
}

// The item of a code that must be there.
uint32_t FrameListNeedItem(uint32_t list, uint32_t code, const char *what) {
  uint32_t item = FrameGetChild(list, (int32_t)code);
  // After the assert a missing item still comes back as 0, so callers test the result before using
  // it.
  ASSERT_MSG(item, what);
  return item;
}

// Layout and measuring both gather their items here, so they agree on which ones take up room.
void FrameListCollect(uint32_t list, uint32_t style, TArray<uint32_t> *items) {
  bool all = style & CTL_FRAMELIST_STYLE_RESERVE_HIDDEN;
  for (uint32_t item = FrameListFirst(list); item; item = FrameListNext(list, item))
    if (all || FrameIsShown(item))
      items->Add(item);
}

// ---- Order -----------------------------------------------------------------------

// Moves one item to its sorted place among its neighbours.
void FrameListResortOne(const CtlFrameList *fl, uint32_t item) {
  // Expects the other items to be in order already, since each scan stops at the first neighbour
  // that need not be passed. Only one direction is tried: backwards is looked at only when the
  // next item is in no conflict.
  ASSERT_MSG(fl->m_sortHandler, "m_sortHandler");
  if (!fl->m_sortHandler)
    return;
  uint32_t list = fl->frame;
  CtlFrameListSortFunc after = fl->m_sortHandler;
  uint32_t next = FrameListNext(list, item);
  uint32_t prev = FrameListPrev(list, item);
  // Moving towards the back: with 5 at the front of 5, 2, 3, 7 the scan passes 2 and 3, stops at
  // 7, and puts 5 after 3. An equal item also stops it, so the move is never longer than needed.
  if (next && after(item, next)) {
    uint32_t last = next;
    for (uint32_t q = FrameListNext(list, next); q && after(item, q); q = FrameListNext(list, q))
      last = q;
    FrameReorder(item, 0, last);
  } else if (prev && after(prev, item)) {
    uint32_t earliest = prev;
    for (uint32_t r = FrameListPrev(list, prev); r && after(r, item); r = FrameListPrev(list, r))
      earliest = r;
    FrameReorder(item, 1, earliest);
  }
  FrameInvalidateLayout(list);
}

// A new item, created last: before the first item or after the last when it
// belongs there, else among the others. Equal items stay in the order they
// came in, so the new one goes before the first only when that one belongs
// after it.
void FrameListPlaceNew(const CtlFrameList *fl, uint32_t item) {
  uint32_t list = fl->frame;
  CtlFrameListSortFunc after = fl->m_sortHandler;
  uint32_t first = FrameListFirst(list);
  // The new item is the last child, so the one before it is the last of the old items, or 0 when
  // the new item is alone.
  uint32_t last = FrameListPrev(list, item);
  // The test against first != item keeps a lone item from being compared with itself.
  if (first && first != item && after(first, item)) {
    FrameReorder(item, 1, first);
    FrameInvalidateLayout(list);
  } else if (last && !after(last, item)) {
    // Already after the last.
  } else if (first != item) {
    // Has only the backward scan to do, as nothing follows the new item. Adding 3 to 1, 3, 5
    // passes 5, stops at the equal 3 and gives 1, 3, 3, 5 with the new one second of the equals.
    FrameListResortOne(fl, item);
  }
}

// A bottom-up merge sort on the child list: runs of 1, 2, 4 ... items are
// merged pairwise by moving items of the second run in front of items of
// the first that belong after them.
void FrameListSortAll(const CtlFrameList *fl) {
  uint32_t list = fl->frame;
  CtlFrameListSortFunc after = fl->m_sortHandler;
  // A copy of the child order that is changed in step with each FrameReorder, so the merge can
  // index items instead of walking siblings. It is taken once, so the sort function must not add
  // or remove items.
  TArray<uint32_t> order(FRAMELIST_ITEMS_CHUNK);
  for (uint32_t item = FrameListFirst(list); item; item = FrameListNext(list, item))
    order.Add(item);
  uint32_t n = order.Count();
  bool moved = false;
  for (uint32_t width = 1; width < n; width *= 2) {
    // A start with no second run behind it is skipped, since a single run is already sorted. The
    // end of the second run is cut to n when the count is not a multiple of the run length.
    for (uint32_t start = 0; start + width < n; start += 2 * width) {
      uint32_t p = start, q = start + width, r = std::min(start + 2 * width, n);
      // p is the next unplaced item of the first run, q the head of the second and r its end. The
      // merge is over when either run is used up, because what remains is already in place.
      while (p != q && q != r) {
        // An item of the second run moves only when the first run's item strictly belongs after
        // it; equal items stay put, which makes the sort stable.
        if (after(order[p], order[q])) {
          uint32_t mover = order[q];
          FrameReorder(mover, 1, order[p]);
          // Shifts the rest of the first run up one slot, over the mover's old slot, so the mover
          // must be read out first. For 1, 3, 2 with p at 3 and q at 2, the 3 moves to the last
          // slot and 2 takes its place.
          order.Move(p + 1, p, q - p);
          order[p] = mover;
          // The first run has shifted by one, so both its head and the head of the second run
          // advance together.
          ++p;
          ++q;
          moved = true;
        } else {
          ++p;
        }
      }
    }
  }
  // An already sorted list costs comparisons only and asks for no new layout.
  if (moved)
    FrameInvalidateLayout(list);
}

// ---- Queries ---------------------------------------------------------------------

void FrameListRelative(uint32_t list, const CtlFrameListRelative *rel, bool shownOnly) {
  // Stays 0 when the sibling is missing, so both outputs then report no item.
  uint32_t item = 0;
  bool forward = true;
  switch (rel->relation) {
    case CTL_FRAMELIST_NEXT:
    case CTL_FRAMELIST_PREV: {
      uint32_t sibling = FrameGetChild(list, (int32_t)rel->siblingCode);
      ASSERT_MSG(sibling, "siblingFrameId");
      if (sibling) {
        forward = rel->relation == CTL_FRAMELIST_NEXT;
        item = forward ? FrameListNext(list, sibling) : FrameListPrev(list, sibling);
      }
      break;
    }
    case CTL_FRAMELIST_FIRST:
      item = FrameListFirst(list);
      break;
    case CTL_FRAMELIST_LAST:
      item = FrameListLast(list);
      // Hidden items at the back must be passed over towards the front; going forward from the
      // last item would find nothing.
      forward = false;
      break;
    DEFAULT_FATAL(msg.relation);
  }
  // Goes on in the direction of the query: NEXT and FIRST look towards the back, PREV and LAST
  // towards the front.
  while (shownOnly && item && !FrameIsShown(item))
    item = forward ? FrameListNext(list, item) : FrameListPrev(list, item);
  if (rel->frameId)
    *rel->frameId = item;
  // A code of 0 can also belong to a real item, so only the frame tells the two cases apart.
  if (rel->code)
    *rel->code = item ? (uint32_t)FrameGetCode(item) : 0;
}

// Places the item without asking the sort function, so a later sort can move it again. Both
// lookups come before any change, so a missing item or sibling leaves the order as it was.
void FrameListMove(uint32_t list, const CtlFrameListMove *move) {
  uint32_t item = FrameListNeedItem(list, move->code, "itemFrameId");
  if (!item)
    return;
  uint32_t sibling = 0;
  if (move->relation == CTL_FRAMELIST_NEXT || move->relation == CTL_FRAMELIST_PREV) {
    sibling = FrameListNeedItem(list, move->siblingCode, "siblingFrameId");
    if (!sibling)
      return;
  }
  // The second argument of FrameReorder is 0 for after and 1 for before the given sibling. With
  // sibling 0 the same values mean the front and the back of the list.
  switch (move->relation) {
    case CTL_FRAMELIST_NEXT: FrameReorder(item, 0, sibling); break;
    case CTL_FRAMELIST_PREV: FrameReorder(item, 1, sibling); break;
    case CTL_FRAMELIST_FIRST: FrameReorder(item, 0, 0); break;
    case CTL_FRAMELIST_LAST: FrameReorder(item, 1, 0); break;
    DEFAULT_FATAL(msg.relation);
  }
  FrameInvalidateLayout(list);
}

// ---- Layout ----------------------------------------------------------------------

void FrameListLayout(const CtlFrameList *fl, uint32_t style, const FrameLayoutRec *rec) {
  TArray<uint32_t> items(FRAMELIST_ITEMS_CHUNK);
  FrameListCollect(fl->frame, style, &items);
  // A caller's function takes over the whole job, and is called for an empty list too, with a
  // count of 0.
  if (fl->layoutFunc) {
    fl->layoutFunc(items.Count(), items.Ptr(), rec);
    return;
  }
  // y runs upwards, so stacking starts at the client height and goes down. In a client height of
  // 100, items of 20 and 30 get bottoms at 80 and 50. Items that do not fit end up below 0.
  float width = rec->clientWidth, y = rec->clientHeight;
  for (uint32_t i = 0; i < items.Count(); ++i) {
    FramePoint size;
    FrameMeasure(&size, items[i], {width, 0});
    y -= size.y;
    FrameSetRect(items[i], {0, y}, {width, size.y});
  }
}

void FrameListMeasure(const CtlFrameList *fl, uint32_t style, const FrameMeasureRec *rec) {
  TArray<uint32_t> items(FRAMELIST_ITEMS_CHUNK);
  FrameListCollect(fl->frame, style, &items);
  // The caller's function comes before the test of rec->desired, so it has to deal with a null
  // desired itself.
  if (fl->measureFunc) {
    fl->measureFunc(items.Count(), items.Ptr(), rec);
    return;
  }
  if (!rec->desired)
    return;
  // Heights add up while the width is that of the widest item: 80 by 20 and 120 by 30 give 120 by
  // 50.
  FramePoint out = {0, 0};
  for (uint32_t i = 0; i < items.Count(); ++i) {
    FramePoint size;
    FrameMeasure(&size, items[i], {rec->availWidth, 0});
    out.x = std::max(out.x, size.x);
    out.y += size.y;
  }
  // Without the fit style the widest item is ignored and the list asks for all the width it was
  // offered. An empty list thus measures the offered width by 0, or 0 by 0 with the style.
  if (!(style & CTL_FRAMELIST_STYLE_FIT_WIDTH))
    out.x = rec->availWidth;
  *rec->desired = out;
}

// ---- Selection -------------------------------------------------------------------

void FrameListDeselect(CtlFrameListSel *sel) {
  if (!sel->hasSelection)
    return;
  uint32_t code = sel->code;
  // The record is cleared before anyone is told, so a handler that asks for the selection already
  // finds none.
  sel->hasSelection = 0;
  sel->code = 0;
  // The item may no longer exist; the parent is then still told which code lost the selection.
  if (uint32_t item = FrameGetChild(sel->frame, (int32_t)code))
    FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_DESELECT, nullptr, nullptr);
  FrameNotifyParent(sel->frame, CTL_FRAMELIST_NOTIFY_DESELECTED, (void *)(uintptr_t)code, nullptr);
}

// Choosing the selected item again sends nothing. Otherwise the old selection goes first, before
// the new item is checked, so asking for a missing or hidden item leaves the list with no
// selection.
void FrameListSelect(CtlFrameListSel *sel, uint32_t code) {
  if (sel->hasSelection && sel->code == code)
    return;
  // Kept in a local because the notifications can destroy the list and its record with it;
  // validity is then tested without reading sel.
  uint32_t list = sel->frame;
  FrameListDeselect(sel);
  if (!FrameIsValid(list))
    return;
  uint32_t item = FrameListNeedItem(list, code, "itemFrameId");
  if (!item)
    return;
  ASSERT_MSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
  if (!FrameIsShown(item))
    return;
  // Set before the messages go out, so that their handlers see the new selection.
  sel->hasSelection = 1;
  sel->code = code;
  FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_SELECT, nullptr, nullptr);
  if (FrameIsValid(list))
    FrameNotifyParent(list, CTL_FRAMELIST_NOTIFY_SELECTED, (void *)(uintptr_t)code, nullptr);
}

// The selected item is going away: its neighbour takes the selection under
// CTL_FRAMELIST_STYLE_SELECT_NEXT, else it is cleared.
void FrameListMoveSelectionOn(CtlFrameListSel *sel, uint32_t style) {
  if (!sel->hasSelection)
    return;
  uint32_t list = sel->frame;
  // The item must still be a child here, since its neighbours are found from it. That is why
  // callers run this before they remove or hide it.
  uint32_t item = FrameGetChild(list, (int32_t)sel->code);
  uint32_t to = 0;
  if (item && (style & CTL_FRAMELIST_STYLE_SELECT_NEXT)) {
    // The nearest shown item towards the back is preferred, then the nearest towards the front.
    // With A shown, B hidden and C selected at the end, the selection goes to A.
    for (to = FrameListNext(list, item); to && !FrameIsShown(to); to = FrameListNext(list, to)) {
    }
    if (!to)
      for (to = FrameListPrev(list, item); to && !FrameIsShown(to); to = FrameListPrev(list, to)) {
      }
  }
  // FrameListSelect drops the old selection itself, so the parent hears of the loss before the
  // gain.
  if (to)
    FrameListSelect(sel, (uint32_t)FrameGetCode(to));
  else
    FrameListDeselect(sel);
}

}  // namespace

// Create and destroy are handled first because they make and free the record that the other
// messages need.
int32_t CtlFrameListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *fl = CtlRecordCreate<CtlFrameList>(hdr);
      fl->frame = frame;
      return 0;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlFrameList>(hdr);
      return 0;
    default:
      break;
  }
  // Leaves quietly when there is nothing to look a record up from, ahead of the assert below.
  if (!hdr->param)
    return 0;
  auto *fl = CtlRecordGet<CtlFrameList>(hdr);
  ASSERT_MSG(fl, "ptr");
  if (!fl)
    return 0;

  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      FrameListLayout(fl, hdr->style, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      FrameListMeasure(fl, hdr->style, (const FrameMeasureRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (FrameNotifyRec *)param;
      // Only notifications from FRAME_NOTIFY_EX up go on to the list's parent, wrapped so that the
      // item's own record arrives as the argument. Lower ones end here.
      if (rec->notifyId >= FRAME_NOTIFY_EX)
        FrameNotifyParent(frame, CTL_FRAMELIST_NOTIFY_ITEM, rec, nullptr);
      break;
    }
    case CTL_FRAMELIST_MSG_CLEAR:
      FrameDestroyChildren(frame);
      break;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
      auto *add = (const CtlFrameListItem *)param;
      ASSERT_MSG(add && add->proc, "msg.proc");
      if (!add || !add->proc)
        break;
      uint32_t item = FrameCreate(frame, add->style | FRAMELIST_ITEM_STYLE, (int32_t)add->code,
                                  add->proc, add->createParam, nullptr);
      // The frame is reported before sorting, and is 0 when creation failed.
      if (extra)
        *(uint32_t *)extra = item;
      // Creating the item runs its proc, which may destroy the list; fl must not be read before
      // the list is known to be valid.
      if (item && FrameIsValid(frame) && fl->m_sortHandler)
        FrameListPlaceNew(fl, item);
      break;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM:
      if (uint32_t item = FrameListNeedItem(frame, (uint32_t)(uintptr_t)param, "itemFrameId"))
        FrameDestroy(item);
      break;
    case CTL_FRAMELIST_MSG_GET_RELATIVE_ITEM:
    case CTL_FRAMELIST_MSG_GET_RELATIVE_SHOWN_ITEM:
      if (param)
        FrameListRelative(frame, (const CtlFrameListRelative *)param,
                          hdr->msgId == CTL_FRAMELIST_MSG_GET_RELATIVE_SHOWN_ITEM);
      break;
    case CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID:
      if (extra)
        *(uint32_t *)extra = FrameGetChild(frame, (int32_t)(uintptr_t)param);
      break;
    case CTL_FRAMELIST_MSG_GET_ITEM_RECT: {
      uint32_t item = FrameListNeedItem(frame, (uint32_t)(uintptr_t)param, "itemFrameId");
      if (!item || !extra)
        break;
      FramePoint pos, size, root;
      FrameGetPlacement(item, &pos, &size, nullptr, nullptr);
      // The item's position is relative to the list, so it is converted to the root frame, which 0
      // stands for, before the size is added to get the far corner.
      FrameConvertPoint(&root, frame, pos, 0);
      *(FrameRect *)extra = {root.x, root.y, root.x + size.x, root.y + size.y};
      break;
    }
    case CTL_FRAMELIST_MSG_IS_EMPTY:
      if (extra)
        *(uint32_t *)extra = FrameListFirst(frame) == 0;
      break;
    case CTL_FRAMELIST_MSG_IS_ITEM_SHOWN:
      if (extra) {
        uint32_t item = FrameGetChild(frame, (int32_t)(uintptr_t)param);
        *(uint32_t *)extra = item && FrameIsShown(item);
      }
      break;
    case CTL_FRAMELIST_MSG_MOVE_ITEM:
      if (param)
        FrameListMove(frame, (const CtlFrameListMove *)param);
      break;
    case CTL_FRAMELIST_MSG_SORT:
      if (fl->m_sortHandler)
        FrameListSortAll(fl);
      break;
    case CTL_FRAMELIST_MSG_RESORT_ITEM:
      if (fl->m_sortHandler)
        if (uint32_t item = FrameListNeedItem(frame, (uint32_t)(uintptr_t)param, "itemFrameId"))
          FrameListResortOne(fl, item);
      break;
    case CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC: {
      auto func = (CtlFrameListLayoutFunc)param;
      // Setting the same function again is no change and triggers no layout. A null one brings
      // back the built-in stacking.
      if (func != fl->layoutFunc) {
        fl->layoutFunc = func;
        FrameInvalidateLayout(frame);
      }
      break;
    }
    case CTL_FRAMELIST_MSG_SET_MEASURE_FUNC: {
      auto func = (CtlFrameListMeasureFunc)param;
      if (func != fl->measureFunc) {
        fl->measureFunc = func;
        // A new measure function can change the size the list asks for, so this needs a
        // recalculation and not just a new placing of the items.
        FrameRecalcLayout(frame);
      }
      break;
    }
    case CTL_FRAMELIST_MSG_SET_SORT_FUNC: {
      auto func = (CtlFrameListSortFunc)param;
      if (func != fl->m_sortHandler) {
        fl->m_sortHandler = func;
        // Taking the function away leaves the items in their present order.
        if (func)
          FrameListSortAll(fl);
      }
      break;
    }
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
      auto *show = (const CtlFrameListShow *)param;
      uint32_t item = show ? FrameListNeedItem(frame, show->code, "itemFrameId") : 0;
      if (!item)
        break;
      // The state before and after is compared so that showing a shown item, or hiding a hidden
      // one, costs no layout.
      bool was = FrameIsShown(item);
      FrameShow(item, show->show != 0);
      // With reserved room a hidden item still counts, so neither size nor positions change. The
      // item is checked because showing or hiding it can run handlers that destroy it.
      if (!(hdr->style & CTL_FRAMELIST_STYLE_RESERVE_HIDDEN) && FrameIsValid(item) &&
          was != FrameIsShown(item)) {
        FrameRecalcLayout(frame);
        FrameInvalidateLayout(frame);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t CtlFrameListSelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // Names CtlFrameListProc as the class below this one, which is where the FrameDefProc calls
      // here lead.
      return CtlClassQuery(hdr, param, extra, CtlFrameListProc);
    case FRAME_MSG_CREATE: {
      auto *sel = CtlRecordCreate<CtlFrameListSel>(hdr);
      sel->frame = frame;
      // The message goes on so that the base class can make its own record as well.
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlFrameListSel>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  auto *sel = CtlRecordGet<CtlFrameListSel>(hdr);
  ASSERT_MSG(sel, "ptr");
  if (!sel)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Requests from an item to the list stop here and are not forwarded to the parent. The child
      // code in the record says which item is asking.
      if (rec->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME) {
        FrameListSelect(sel, (uint32_t)rec->childCode);
        return 0;
      }
      if (rec->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_GIVE_UP) {
        // An item can give up only a selection it holds; from any other item the request is
        // ignored.
        if (sel->hasSelection && sel->code == (uint32_t)rec->childCode)
          FrameListMoveSelectionOn(sel, hdr->style);
        return 0;
      }
      break;
    }
    case CTL_FRAMELIST_MSG_CLEAR:
      // Done while the items still exist, so the selected one gets its deselect message before the
      // base class destroys it.
      FrameListDeselect(sel);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
      // The base class creates the item first, as it must exist to be selected.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (FrameIsValid(frame) && (hdr->style & CTL_FRAMELIST_STYLE_SELECT_FIRST)) {
        uint32_t first = FrameListFirst(frame);
        // First and last being the same means the list has exactly one item, hidden or not. The
        // rule therefore applies again to the next item added after the list was emptied.
        if (first && first == FrameListLast(frame))
          FrameListSelect(sel, (uint32_t)FrameGetCode(first));
      }
      return result;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM:
      // Runs before the base class destroys the item. With 1, 2, 3 and 2 selected, removing 2
      // selects 3 under the select-next style; removing 3 next selects 1.
      if (sel->hasSelection && sel->code == (uint32_t)(uintptr_t)param)
        FrameListMoveSelectionOn(sel, hdr->style);
      if (!FrameIsValid(frame))
        return 0;
      break;
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
      auto *show = (const CtlFrameListShow *)param;
      // Only hiding the selected item matters. It is still shown at this point, but the search
      // starts at its neighbours and so cannot choose it again.
      if (show && !show->show && sel->hasSelection && sel->code == show->code)
        FrameListMoveSelectionOn(sel, hdr->style);
      if (!FrameIsValid(frame))
        return 0;
      break;
    }
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION:
      FrameListDeselect(sel);
      return 0;
    case CTL_FRAMELIST_MSG_GET_SELECTION:
      if (extra)
        *(CtlFrameListSelection *)extra = {sel->hasSelection, sel->code};
      return 0;
    case CTL_FRAMELIST_MSG_SELECT_ITEM:
      FrameListSelect(sel, (uint32_t)(uintptr_t)param);
      return 0;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

namespace {

// The code travels as the pointer's value and is cast back by the receiver; it is never an address
// to read.
void FrameListSendCode(uint32_t frameId, uint32_t msgId, uint32_t code, void *extra = nullptr) {
  FrameSendMessage(frameId, msgId, (void *)(uintptr_t)code, extra);
}

}  // namespace

void CtlFrameListClear(uint32_t frameId) {
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
}

uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t style, uint32_t code, FrameProc proc,
                             void *createParam) {
  ASSERT_MSG(proc, "proc");
  CtlFrameListItem add = {style, code, proc, createParam};
  // Remains 0 if the list refuses the item, so 0 means that nothing was added.
  uint32_t item = 0;
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
  return item;
}

void CtlFrameListRemoveItem(uint32_t frameId, uint32_t code) {
  FrameListSendCode(frameId, CTL_FRAMELIST_MSG_REMOVE_ITEM, code);
}

void CtlFrameListGetRelativeItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                 uint32_t *itemFrameId, uint32_t *itemCode) {
  // The output pointers travel inside the record and the list writes straight through them; a null
  // one is skipped.
  CtlFrameListRelative rel = {relation, siblingCode, itemFrameId, itemCode};
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_GET_RELATIVE_ITEM, &rel, nullptr);
}

void CtlFrameListGetRelativeShownItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode,
                                      uint32_t *itemFrameId, uint32_t *itemCode) {
  CtlFrameListRelative rel = {relation, siblingCode, itemFrameId, itemCode};
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_GET_RELATIVE_SHOWN_ITEM, &rel, nullptr);
}

uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code) {
  uint32_t item = 0;
  FrameListSendCode(frameId, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, code, &item);
  return item;
}

void CtlFrameListGetItemRect(uint32_t frameId, uint32_t code, FrameRect *itemRect) {
  ASSERT_MSG(itemRect, "itemRect");
  if (!itemRect)
    return;
  *itemRect = {0, 0, 0, 0};
  // The rectangle was zeroed first, so a missing item yields an empty one at the origin.
  FrameListSendCode(frameId, CTL_FRAMELIST_MSG_GET_ITEM_RECT, code, itemRect);
}

bool CtlFrameListIsEmpty(uint32_t frameId) {
  uint32_t empty = 0;
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
  return empty != 0;
}

bool CtlFrameListIsItemShown(uint32_t frameId, uint32_t code) {
  // A missing item and a hidden one both give false.
  uint32_t shown = 0;
  FrameListSendCode(frameId, CTL_FRAMELIST_MSG_IS_ITEM_SHOWN, code, &shown);
  return shown != 0;
}

void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
  CtlFrameListMove move = {code, relation, siblingCode};
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_MOVE_ITEM, &move, nullptr);
}

void CtlFrameListSort(uint32_t frameId) {
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
}

void CtlFrameListResortItem(uint32_t frameId, uint32_t code) {
  FrameListSendCode(frameId, CTL_FRAMELIST_MSG_RESORT_ITEM, code);
}

void CtlFrameListSetLayoutFunc(uint32_t frameId, CtlFrameListLayoutFunc func) {
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SET_LAYOUT_FUNC, (void *)func, nullptr);
}

void CtlFrameListSetMeasureFunc(uint32_t frameId, CtlFrameListMeasureFunc func) {
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SET_MEASURE_FUNC, (void *)func, nullptr);
}

void CtlFrameListSetSortFunc(uint32_t frameId, CtlFrameListSortFunc func) {
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SET_SORT_FUNC, (void *)func, nullptr);
}

void CtlFrameListShowItem(uint32_t frameId, uint32_t code, bool show) {
  CtlFrameListShow rec = {code, show ? 1u : 0u};
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SHOW_ITEM, &rec, nullptr);
}

// The selection messages are handled by the selectable class only; a plain frame list ignores
// them.
void CtlFrameListClearSelection(uint32_t frameId) {
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
}

bool CtlFrameListGetSelection(uint32_t frameId, uint32_t *selectedCode) {
  ASSERT_MSG(selectedCode, "selectedCode");
  // Starts as no selection, so a list that does not answer gives false and code 0. As 0 may be a
  // real code, callers should go by the return value.
  CtlFrameListSelection sel = {0, 0};
  FrameSendMessage(frameId, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &sel);
  if (selectedCode)
    *selectedCode = sel.code;
  return sel.hasSelection != 0;
}

void CtlFrameListSelectItem(uint32_t frameId, uint32_t code) {
  FrameListSendCode(frameId, CTL_FRAMELIST_MSG_SELECT_ITEM, code);
}
