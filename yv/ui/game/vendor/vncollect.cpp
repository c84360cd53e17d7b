// The collector's exchange page: the trophy a collector wants and how
// many, the matching stacks the player carries, and a reward of the
// player's choice for just enough of them, the smallest stacks first.
#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnservice.h"

namespace {

// Runs a trade in which the player gives a number of matching trophies for one chosen reward, or
// takes a reward for nothing when no trophy is asked. The page keeps the ids of the matching
// carried stacks in ascending order and updates that list from item events. Counting the list sets
// the enough flag, which together with a chosen reward enables the exchange button. An exchange
// picks the stacks afresh, smallest first, and marks the request as pending so that the answer is
// accepted.
enum : uint32_t {
  TEXT_NUMBER = 4,  // "%num1%"
  TEXT_EXCHANGE = 970,
  TEXT_TAKE = 971,
  TEXT_EXIT = 967,
  TEXT_SHORTFALL = 969,
  STYLE_IMAGE = 0x100,
  STYLE_COUNT = 0x28100,
  STYLE_SHORTFALL = 0x18100,
  STYLE_TEXT = 0x100,
  STYLE_BUTTON = 0x20100,
  STYLE_DETAIL = 0x3100,
  STYLE_LIST = 0x20100,
  STYLE_LIST_PAGE = 0x18100,
  STYLE_ROW = 0x2000,
  TEXT_STYLE_COUNT = 9,
  TEXT_STYLE_SHORTFALL = 2,
  TROPHY_FLAG_LOOT_DEF = 0x40,
  FLAG_ENOUGH = 0x1,
  FLAG_PENDING = 0x2,
  FLAG_LOOT_DEF = 0x4,
  MAX_COUNT = 255,  // counts travel as bytes
};

struct CollectPage {
  uint32_t m_frameId = 0;
  // FLAG_LOOT_DEF is settled once in Create and decides which lookup Matches uses. FLAG_ENOUGH is
  // kept by Count, and FLAG_PENDING lasts from a request to its answer.
  uint32_t flags = 0;
  // Stays 0 when no trophy is asked, which makes Count report enough straight away.
  uint32_t countNeeded = 0;
  uint32_t trophyDef = 0;
  uint32_t trophyItem = 0;
  bool trophyKnown = false;  // the trophy names a definition to match
  // Find searches this by halves, so new ids must go in at the index it returns, and the array
  // must not be sorted any other way.
  TArray<uint32_t> trophyStacks{64};  // ascending item id
};

uint32_t Child(const CollectPage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

uint32_t List(const CollectPage *p) {
  uint32_t view = Child(p, VN_COLLECT_CHILD_LIST);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

// An item matches when its definition equals the trophy's, looked up the same way for both. The
// lookup's own success is tested as well, so that the starting 0 in def is not taken for a match.
bool Matches(const CollectPage *p, uint32_t item) {
  if (!p->trophyKnown || !item)
    return false;
  uint32_t def = 0;
  const bool has = (p->flags & FLAG_LOOT_DEF) ? VnSvcEx().lootDef(item, &def) : VnSvcEx().itemDef(item, &def);
  return has && def == p->trophyDef;
}

// On a miss, index is the place where the item belongs. With stacks 5, 9 and 12, looking for 9
// gives true and 1; looking for 10 gives false and 2, and inserting it there keeps the order.
bool Find(const CollectPage *p, uint32_t item, uint32_t *index) {
  const uint32_t *begin = p->trophyStacks.Ptr(), *end = begin + p->trophyStacks.Count();
  const uint32_t *at = std::lower_bound(begin, end, item);
  *index = (uint32_t)(at - begin);
  return at != end && *at == item;
}

// Called after either half of the condition may have changed: the reward on a selection change,
// the enough flag from Count.
void UpdateButton(CollectPage *p) {
  const uint32_t detail = Child(p, VN_COLLECT_CHILD_DETAIL);
  const uint32_t reward = detail ? (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr) : 0;
  if (uint32_t button = Child(p, VN_COLLECT_CHILD_EXCHANGE))
    FrameEnable(button, reward && (p->flags & FLAG_ENOUGH));
}

void Count(CollectPage *p) {
  // Taking at most what remains keeps the unsigned value from wrapping below 0. A need of 10
  // against stacks of 4, 3 and 5 goes 10, 6, 3, 0; the loop ends as soon as the need is met.
  uint32_t remaining = p->countNeeded;
  for (uint32_t i = 0; i < p->trophyStacks.Count() && remaining; ++i)
    remaining -= std::min(remaining, VnSvc().itemQuantity(p->trophyStacks[i]));
  p->flags = remaining ? p->flags & ~FLAG_ENOUGH : p->flags | FLAG_ENOUGH;
  if (uint32_t shortfall = Child(p, VN_COLLECT_CHILD_SHORTFALL)) {
    // Read before FrameShow changes it, so that the page is laid out again only when the line
    // appears or disappears, not when its number changes.
    const bool was = FrameIsShown(shortfall);
    if (remaining) {
      const char16_t *name = VnSvc().itemName(p->trophyItem, 0, 1);
      CtlTextSetCodedText(shortfall, TextEncodeIdArgs(TEXT_SHORTFALL, TEXT_PARAM_NUM_FIRST, remaining,
                                                      TEXT_PARAM_CODED_FIRST, name ? name : u"", 0u));
    }
    FrameShow(shortfall, remaining > 0);
    if (was != (remaining > 0))
      FrameRecalcLayout(p->m_frameId);
  }
  UpdateButton(p);
}

void Create(CollectPage *p, const CharCliVendorTextList *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->head.kind == VN_KIND_COLLECT, "collect.service == CHAR_TRANSACTION_COLLECT");
  // A trophy of 0 means that nothing is asked for. The page then has no trophy image, count or
  // shortfall line, and the button takes the other caption.
  p->trophyItem = r->first;
  if (p->trophyItem) {
    // The number wanted is the stack size of the trophy item itself.
    p->countNeeded = VnSvc().itemQuantity(p->trophyItem);
    // Trophies with this flag are matched by loot definition, the others by item definition. The
    // choice has to be made before the carried items are compared further down.
    if (VnItemFlags(p->trophyItem) & TROPHY_FLAG_LOOT_DEF) {
      p->flags |= FLAG_LOOT_DEF;
      p->trophyKnown = VnSvcEx().lootDef(p->trophyItem, &p->trophyDef);
    } else {
      p->trophyKnown = VnSvcEx().itemDef(p->trophyItem, &p->trophyDef);
    }
    // The server's trophy names nothing to match: nobody carries it.
    if (!p->trophyKnown)
      LogMsgA(2, "vendor: collector's trophy %u has no definition", p->trophyItem);
    const GmCtlItemImageCreate image = {2, 0, p->trophyItem, 0};
    FrameCreate(frame, STYLE_IMAGE, VN_COLLECT_CHILD_TROPHY, GmCtlItemImageProc, (void *)&image, nullptr);
    // The arguments are pairs of a parameter kind and its value, closed by 0u.
    if (uint32_t count = VnMakeText(frame, STYLE_COUNT, VN_COLLECT_CHILD_COUNT, nullptr,
                                    TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, p->countNeeded, 0u)))
      FrameSetTextStyle(count, TEXT_STYLE_COUNT);
    if (uint32_t shortfall = VnMakeText(frame, STYLE_SHORTFALL, VN_COLLECT_CHILD_SHORTFALL, nullptr, nullptr)) {
      FrameSetTextStyle(shortfall, TEXT_STYLE_SHORTFALL);
      FrameShow(shortfall, false);
    }
  }
  if (uint32_t text = FrameCreate(frame, STYLE_TEXT, VN_COLLECT_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr))
    CtlTextMlSetCodedText(text, r->text ? r->text : u"");
  VnMakeButton(frame, STYLE_BUTTON, VN_COLLECT_CHILD_EXCHANGE, nullptr, p->trophyItem ? TEXT_EXCHANGE : TEXT_TAKE);
  VnMakeButton(frame, STYLE_BUTTON, VN_COLLECT_CHILD_EXIT, nullptr, TEXT_EXIT);
  FrameCreate(frame, STYLE_DETAIL, VN_COLLECT_CHILD_DETAIL, VnItemProc, nullptr, nullptr);
  if (uint32_t view = FrameCreate(frame, STYLE_LIST, VN_COLLECT_CHILD_LIST, UiCtlViewProc, nullptr, nullptr)) {
    const CtlViewPage page = {STYLE_LIST_PAGE, CtlFrameListSelProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  if (uint32_t list = List(p))
    for (uint32_t i = 0; i < r->count && r->words; ++i) {
      const uint32_t item = r->words[i];
      // A reward's id is its code in the list, so zero and repeated ids are left out and logged.
      if (!item || CtlFrameListGetItemFrameId(list, item)) {
        LogMsgA(2, "vendor: collector's reward %u left out", item);
        continue;
      }
      const VnItemInfo info = {item};
      CtlFrameListAddItem(list, STYLE_ROW, item, VnItemProc, (void *)&info);
    }
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  // Without a trophy the carried items do not matter, so neither the item messages nor the search
  // through the bags is needed.
  if (p->trophyItem) {
    for (uint32_t msg : {(uint32_t)UI_MSG_ITEM_PLACED, (uint32_t)UI_MSG_ITEM_REMOVED,
                         (uint32_t)UI_MSG_ITEM_CHANGED, (uint32_t)UI_MSG_ITEM_ICON_CHANGED})
      FrameRegisterMessage(frame, msg);
    // Every carried stack, however many the bags hold.
    TArray<uint32_t> items(64);
    VnCarriedItems(&items);
    for (uint32_t i = 0; i < items.Count(); ++i)
      if (Matches(p, items[i]))
        p->trophyStacks.Add(items[i]);
    // The carried items are added in the order they were listed, and Find depends on ascending ids
    // from here on.
    std::sort(p->trophyStacks.Ptr(), p->trophyStacks.Ptr() + p->trophyStacks.Count());
  }
  // Comes last because it works on the stacks and on the children made above. It also runs without
  // a trophy: the need of 0 sets the enough flag, so the button waits only for a reward.
  Count(p);
}

void Exchange(CollectPage *p) {
  const uint32_t detail = Child(p, VN_COLLECT_CHILD_DETAIL);
  const uint32_t reward = detail ? (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr) : 0;
  ASSERT_MSG(reward, "recvItem");
  if (!reward)
    return;
  std::vector<uint32_t> stacks, quantities;
  std::vector<uint8_t> counts;
  if (p->trophyItem) {
    // A copy is sorted, because the page's own array has to stay in id order for Find. The stable
    // sort leaves stacks of equal size in ascending id order.
    stacks.assign(p->trophyStacks.Ptr(), p->trophyStacks.Ptr() + p->trophyStacks.Count());
    std::stable_sort(stacks.begin(), stacks.end(), [](uint32_t a, uint32_t b) {
      return VnSvc().itemQuantity(a) < VnSvc().itemQuantity(b);
    });
    // Capped per stack so that the amount taken from it fits the byte it is sent in.
    for (uint32_t s : stacks)
      quantities.push_back(std::min(VnSvc().itemQuantity(s), (uint32_t)MAX_COUNT));
    std::vector<uint32_t> taken(stacks.size());
    // The stacks no longer cover the need: nothing goes.
    if (!VnCollectTake(quantities.data(), (uint32_t)stacks.size(), p->countNeeded, taken.data())) {
      LogMsgA(2, "vendor: %u trophies do not cover %u", (uint32_t)stacks.size(), p->countNeeded);
      return;
    }
    size_t used = 0;
    // Collects the leading nonzero amounts; the list of stacks is then cut to the same length, so
    // the two arrays given to the request match entry for entry.
    while (used < taken.size() && taken[used])
      counts.push_back((uint8_t)taken[used++]);
    stacks.resize(used);
  }
  const uint32_t received[1] = {reward};
  // Without a trophy the giving side is empty: no gold, no items and a null count array.
  const CharTransactSide give = {0, (uint32_t)stacks.size(), stacks.data(), stacks.empty() ? nullptr : counts.data()};
  const CharTransactSide recv = {0, 1, received, nullptr};
  // Set before the call, since OnResult drops an answer that finds the flag clear.
  p->flags |= FLAG_PENDING;
  VnSvc().transact(VN_KIND_COLLECT, give, recv);
}

void OnItemEvent(CollectPage *p, uint32_t msgId, const void *param) {
  // For this message param is the item id itself. It has to be handled before the code below reads
  // param as a pointer to words.
  if (msgId == UI_MSG_ITEM_ICON_CHANGED) {
    if ((uint32_t)(uintptr_t)param == p->trophyItem)
      if (uint32_t image = Child(p, VN_COLLECT_CHILD_TROPHY))
        FrameContentInvalidate(image);
    return;
  }
  const uint32_t *words = (const uint32_t *)param;
  if (!words)
    return;
  uint32_t index = 0;
  if (msgId == UI_MSG_ITEM_CHANGED) {
    // A change to a tracked stack may alter its quantity, so the total is counted again. Other
    // items are ignored here, even matching ones that are not in the array.
    if (Matches(p, words[0]) && Find(p, words[0], &index))
      Count(p);
    return;
  }
  const uint32_t item = words[1];
  // words[2] is the place the event is about. Events beyond the last basic bag slot are skipped,
  // as are items that do not match the trophy.
  if (words[2] > ITEM_BAG_SLOT_BASIC_LAST || !Matches(p, item))
    return;
  if (msgId == UI_MSG_ITEM_PLACED) {
    // A move between bags reports the stack again.
    if (Find(p, item, &index))
      return;
    // The failed Find above has left index at the right place for the new id.
    p->trophyStacks.Insert(item, index);
    // One more stack cannot undo a need that is already met, so the count is skipped then. A
    // removal below can, and is counted in either case.
    if (!(p->flags & FLAG_ENOUGH))
      Count(p);
  } else {
    if (Find(p, item, &index))
      p->trophyStacks.DeleteOrdered(index);
    Count(p);
  }
}

void OnNotify(CollectPage *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_COLLECT_CHILD_EXCHANGE:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Exchange(p);
      break;
    case VN_COLLECT_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_COLLECT_CHILD_LIST: {
      // Selecting a row copies its item into the detail frame, and the exchange reads its reward
      // from there. The button is updated after the detail has been filled or cleared, since it
      // asks the detail for the item.
      const uint32_t detail = Child(p, VN_COLLECT_CHILD_DETAIL);
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        if (uint32_t row = CtlFrameListGetItemFrameId(List(p), (uint32_t)(uintptr_t)n->a)) {
          VnItemInfo info = {0};
          FrameSendMessage(row, VN_ITEM_MSG_GET_INFO, nullptr, &info);
          if (detail)
            FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, &info, nullptr);
        }
        UpdateButton(p);
      } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
        VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
        UpdateButton(p);
      } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        // n->a holds the row's own notification. A double click on a reward is passed on as a
        // click on the exchange button.
        const auto *item = (const FrameNotifyRec *)n->a;
        if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
          VnSend(Child(p, VN_COLLECT_CHILD_EXCHANGE), CTL_BTN_MSG_CLICK, 0);
      }
      break;
    }
    default:
      break;
  }
}

// Accepts one answer per request: the flag is cleared first, then the message id decides between
// the sound and the error box.
void OnResult(CollectPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || words[0] != VN_KIND_COLLECT || !(p->flags & FLAG_PENDING))
    return;
  p->flags &= ~FLAG_PENDING;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_CRAFT]);
    return;
  }
  // Clears away the box of an earlier failure, whose child code the new one takes over.
  if (uint32_t old = Child(p, VN_COLLECT_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_COLLECT_CHILD_ERROR, TextEncodeId(VnTransactErrorText(words[0], words[1])),
                   false, false);
}

// The trophy and its counts head the page beside the collector's words;
// the buttons sit at the bottom with the chosen reward above them while
// the list keeps room enough.
void Layout(const CollectPage *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  float top = h - m;
  // With a trophy the text starts at 120, leaving room for the image and count; at a page width of
  // 380 it gets 380 - 120 - 6 = 254. Without one it starts at the margin and gets 368.
  const float textX = p->trophyItem ? 120 : m;
  if (uint32_t image = Child(p, VN_COLLECT_CHILD_TROPHY))
    FrameSetRect(image, {m, top - 40}, {40, 40});
  if (uint32_t count = Child(p, VN_COLLECT_CHILD_COUNT))
    FrameSetRect(count, {m + 44, top - 24}, {60, 24});
  if (uint32_t shortfall = Child(p, VN_COLLECT_CHILD_SHORTFALL); shortfall && FrameIsShown(shortfall))
    FrameSetRect(shortfall, {m, top - 64}, {textX - m, 20});
  if (uint32_t text = Child(p, VN_COLLECT_CHILD_TEXT))
    FrameSetRect(text, {textX, top - 64}, {std::max(0.0f, w - textX - m), 64});
  top -= 64 + m;
  const float buttons = VnPlaceButtons(Child(p, VN_COLLECT_CHILD_EXIT), Child(p, VN_COLLECT_CHILD_EXCHANGE), w, m);
  float low = buttons + 2 * m;
  if (uint32_t detail = Child(p, VN_COLLECT_CHILD_DETAIL)) {
    // The detail is shown when at least 90 would remain above its 104, so the free band must be
    // 194 or more. At exactly 194 the detail and its gap use 110 and the list gets 84. Otherwise
    // the detail is hidden and the list takes the whole band, but the hidden frame still holds the
    // chosen reward.
    const bool room = top - low - 104 >= 90;
    if (FrameIsShown(detail) != room)
      FrameShow(detail, room);
    if (room) {
      FrameSetRect(detail, {m, low}, {w - 2 * m, 104});
      low += 104 + m;
    }
  }
  if (uint32_t list = Child(p, VN_COLLECT_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

// Takes from the stacks in the order given, so the caller's sorting decides which go first. A need
// of 10 from 3, 4, 8 and 20 fills counts with 3, 4, 3 and 0 and returns true. counts must have
// room for n entries, and all are written even when the result is false. A need of 0 succeeds with
// zeros.
bool VnCollectTake(const uint32_t *quantities, uint32_t n, uint32_t needed, uint32_t *counts) {
  uint32_t remaining = needed;
  for (uint32_t i = 0; i < n; ++i) {
    counts[i] = std::min(remaining, quantities[i]);
    remaining -= counts[i];
  }
  return remaining == 0;
}

int32_t VnCollectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (CollectPage *p = CtlRecordCreate<CollectPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        Create(p, param ? *(const CharCliVendorTextList *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CollectPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // The item and vendor messages below work on this record, so a frame without one is left to the
  // default handling.
  CollectPage *p = CtlRecordGet<CollectPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, (const uint32_t *)param);
      break;
    case UI_MSG_ITEM_PLACED:
    case UI_MSG_ITEM_REMOVED:
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_ITEM_ICON_CHANGED:
      // param is passed on untyped because its meaning depends on the message: an id for the icon
      // change, a pointer to words for the others.
      OnItemEvent(p, hdr->msgId, param);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {380, 460};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
