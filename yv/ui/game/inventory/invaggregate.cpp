// The aggregate bag window: the carried bags of bag slots 0 to 3 at once,
// one bag panel under the other in a scrolling list, as separate blocks or
// (flag preference 87) as one continuous grid.
#include <initializer_list>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invstorage.h"

namespace {

// Frames nest as window, scrolling view, frame list, and one InvBagProc panel for each occupied
// bag slot. News about bags, or a change of the grid flag, clears the list and fills it again; a
// panel that changed size only makes the list lay itself out anew. ListLayout places the panels
// and ListMeasure reports the height they need, so the two have to apply the same spacing rules.
enum : uint32_t {
  PREF_MSG_FLAG = 0x1000013f,
  VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
  PLACE_FLAGS = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT,
  DEFAULT_WIDTH = 240,
  DEFAULT_HEIGHT = 200,
  MAX_WIDTH = 665,
  MAX_HEIGHT = 765,
};
constexpr float GAP = 4;
constexpr float EMPTY_PANEL = 1.0001f;  // a panel without rows measures 1

// Holds just the window's frame id. The list, the bags and the preference are looked up when
// needed, so no copy of them can fall behind.
struct Aggregate {
  uint32_t m_frame = 0;
};

// Read from the service on each call because the list's layout and measure callbacks are not given
// the Aggregate.
bool Grid() {
  return InvStorageSvc().prefGetFlag(INV_AGGREGATE_PREF_GRID) != 0;
}

// The list is the view's page, two steps down; 0 means there is no view, and callers must test for
// it.
uint32_t List(const Aggregate *a) {
  const uint32_t view = FrameGetChild(a->m_frame, INV_AGGREGATE_CHILD_VIEW);
  return view ? CtlViewGetPage(view) : 0;
}

// Panels stack from the top; in the grid they follow each other without a
// gap, and an empty one gives its line back.
void ListLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *rec) {
  const bool grid = Grid();
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  for (uint32_t i = 0; i < count; ++i) {
    const FrameRect before = margins;
    // Takes the panel's height off the top edge y1, so before.y1 - margins.y1 is the height it
    // used. An empty panel takes 1, which is within EMPTY_PANEL, and in the grid the old margins
    // come back for the next one.
    FrameMarginsPlace(items[i], PLACE_FLAGS, &margins, nullptr);
    if (!grid)
      FrameMarginsShrink(GAP, FRAME_MARGINS_TOP, &margins);
    else if (before.y1 - margins.y1 <= EMPTY_PANEL)
      margins = before;
  }
}

// Mirrors ListLayout, also adding up the space used. A spacing change made in one of them and not
// the other would give a scroll height that does not fit the panels.
void ListMeasure(uint32_t count, const uint32_t *items, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  const bool grid = Grid();
  FrameRect margins = {0, 0, rec->availWidth, rec->availHeight};
  FramePoint used = {0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const FrameRect before = margins;
    const FramePoint usedBefore = used;
    FrameMarginsMeasure(items[i], PLACE_FLAGS, &margins, &used, nullptr);
    if (!grid) {
      FrameMarginsReserve(GAP, FRAME_MARGINS_TOP, &margins, &used);
    } else if (used.y - usedBefore.y <= EMPTY_PANEL) {
      margins = before;
      used.y = usedBefore.y;
    }
  }
  // Drops the gap after the last block: panels 106 and 56 high give 106 + 4 + 56 + 4 = 170, less 4
  // is 166. An empty list stays at 0.
  if (!grid)
    used.y = used.y > GAP ? used.y - GAP : 0;
  *rec->desired = used;
}

// A panel's style is fixed when it is added, so switching between blocks and grid needs new
// panels, not just a new layout. Empty slots are skipped; the slot is both the child code and the
// creation value InvBagProc reads, so codes may have holes such as 0, 1, 3.
void Rebuild(const Aggregate *a) {
  const uint32_t list = List(a);
  if (!list)
    return;
  CtlFrameListClear(list);
  const uint32_t style = Grid() ? INV_AGGREGATE_STYLE_GRID : INV_AGGREGATE_STYLE_BLOCKS;
  for (uint32_t slot = 0; slot < INV_AGGREGATE_BAG_SLOTS; ++slot)
    if (InvStorageSvc().bagId((int32_t)slot))
      CtlFrameListAddItem(list, style, slot, InvBagProc, (void *)(uintptr_t)slot);
  FrameRecalcLayout(list);
}

// The view must exist before List can find its page, and the list needs both callbacks before
// Rebuild adds the first panels.
void Create(Aggregate *a) {
  FrameSetMouseFlags(a->m_frame, MOUSE_FLAG_DROP, 0);
  CtlViewPage page = {0, CtlFrameListProc, nullptr};
  FrameCreate(a->m_frame, VIEW_STYLE, INV_AGGREGATE_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
  if (uint32_t list = List(a)) {
    CtlFrameListSetLayoutFunc(list, ListLayout);
    CtlFrameListSetMeasureFunc(list, ListMeasure);
  }
  FrameSetDefSize(a->m_frame, DEFAULT_WIDTH, DEFAULT_HEIGHT);
  FrameSetMaxSize(a->m_frame, MAX_WIDTH, MAX_HEIGHT);
  for (uint32_t msg : {(uint32_t)UI_MSG_ITEM_BAG_ADDED, (uint32_t)UI_MSG_ITEM_BAG_SLOTS_SWAPPED,
                       (uint32_t)UI_MSG_ITEM_BAG_REMOVED, (uint32_t)PREF_MSG_FLAG})
    FrameRegisterMessage(a->m_frame, msg);
  Rebuild(a);
}

}  // namespace

// The record is made after the default handling of the create message. Until it exists hdr->param
// is null, and messages go to the default.
int32_t InvAggregateProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    const int32_t result = FrameDefProc(hdr, param, extra);
    if (Aggregate *a = CtlRecordCreate<Aggregate>(hdr)) {
      a->m_frame = hdr->frameId;
      Create(a);
    }
    return result;
  }
  Aggregate *a = hdr->param ? CtlRecordGet<Aggregate>(hdr) : nullptr;
  if (!a)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *w = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Aggregate>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CHILD_NOTIFY: {
      // A panel that changed size (its notice comes up through the list
      // and the view) changes the list; the panels themselves stay.
      auto *n = (const FrameNotifyRec *)param;
      if (!n || n->notifyId < FRAME_NOTIFY_EX)
        break;
      // The list wraps a panel's notice in one of its own, whose a points to the inner record; the
      // code to compare is in that one.
      auto *item =
          n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM ? (const FrameNotifyRec *)n->a : nullptr;
      if (!item || item->notifyId != INV_BAG_NOTIFY_RESIZED)
        return 1;
      if (uint32_t list = List(a)) {
        FrameInvalidateLayout(list);
        FrameRecalcLayout(list);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t view = FrameGetChild(a->m_frame, INV_AGGREGATE_CHILD_VIEW))
          FrameSetRect(view, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired) {
        *rec->desired = {0, 0};
        if (uint32_t view = FrameGetChild(a->m_frame, INV_AGGREGATE_CHILD_VIEW))
          FrameMeasure(rec->desired, view, {rec->availWidth, rec->availHeight});
      }
      return 1;
    }
    case UI_MSG_ITEM_BAG_ADDED:
    case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
    // Panels hear this news too and destroy themselves when their slot is named; the rebuild makes
    // new ones for the bags now in place.
    case UI_MSG_ITEM_BAG_REMOVED:
      Rebuild(a);
      return 0;
    case PREF_MSG_FLAG:
      // Word 0 is the flag that changed; other flags cause no rebuild.
      if (w && w[0] == INV_AGGREGATE_PREF_GRID)
        Rebuild(a);
      return 0;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
