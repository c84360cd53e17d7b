// The candidate window.
#include "engine/controls/ctlimecand.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"

namespace {

constexpr uint32_t CAND_BACKGROUND = 0x80000000;
constexpr uint32_t CAND_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t CAND_BUTTON_STYLE = 0x20000;
constexpr uint32_t CAND_ENTRY_STYLE = 0x4300;
constexpr uint32_t CAND_PAGE_TEXT_STYLE = 0x90000;

// State kept between messages, describing the list shown last. It is made in CandCreated, updated
// in CandSetCandidates and freed on FRAME_MSG_DESTROY.
struct CtlImeCand {
  uint32_t frame = 0;
  // Index in the whole candidate list of the page's first entry. CandChildNotify adds an entry's
  // offset to it to get the candidate that was chosen.
  uint32_t pageStart = 0;
  // Offset within the page of the entry last told it is selected, or -1 for none. It is not an
  // index into the whole list.
  int32_t highlighted = -1;
  // Nonzero stacks the entries in a column, zero sets them in a row. Layout and measuring read it
  // here, not from the incoming list.
  uint32_t vertical = 0;
};

// Entries number themselves centred in their label column.
int32_t CandEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The record is changed in place before FrameDefProc gets the message, so whatever handles it
  // there sees the centring flag.
  if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER && param)
    ((FrameTextContentRec *)param)->alignFlags |= FRAME_TEXT_ALIGN_HCENTER;
  return FrameDefProc(hdr, param, extra);
}

// The values are matched to the style's fields by position: five procs, then six floats.
// Reordering the floats in the struct would still compile and would silently swap gaps and widths.
void CandDefaultStyle(CtlImeCandStyle *style) {
  *style = {CtlBtnProc, CtlBtnProc, CtlTextSelProc, CtlScrollProc, CtlTextProc,
            2.0f, 0.0f, 6.0f, 16.0f, 60.0f, 24.0f};
}

uint32_t CandChild(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// The extra children from the right edge leftward, with the gap each
// leaves on its left.
struct CandExtra {
  int32_t code;
  float gap;
};

// The order is the placement order: page text at the right edge, then next, prev and the scroll
// bar. Layout and measuring both use this array, so they count the same children and gaps.
void CandExtras(const CtlImeCandStyle &style, CandExtra out[4]) {
  out[0] = {CTL_IMECAND_CHILD_PAGE_TEXT, style.textGap};
  out[1] = {CTL_IMECAND_CHILD_NEXT, 0};
  out[2] = {CTL_IMECAND_CHILD_PREV, style.prevGap};
  out[3] = {CTL_IMECAND_CHILD_SCROLL, style.scrollGap};
}

// Makes every child the window will need, using the procs the style names. Later lists only show,
// hide and fill these children. The procs are read only here, so a style that changes afterwards
// does not replace them.
void CandCreated(const FrameMsgHdr *hdr) {
  uint32_t frame = hdr->frameId;
  auto *c = CtlRecordCreate<CtlImeCand>(hdr);
  if (!c)
    return;
  c->frame = frame;
  CtlImeCandStyle style;
  CtlImeCandGetStyle(frame, &style);
  uint32_t next = FrameCreate(frame, CAND_BUTTON_STYLE, CTL_IMECAND_CHILD_NEXT, style.nextProc,
                              nullptr, nullptr);
  CtlBtnSetText(next, u">");
  uint32_t prev = FrameCreate(frame, CAND_BUTTON_STYLE, CTL_IMECAND_CHILD_PREV, style.prevProc,
                              nullptr, nullptr);
  CtlBtnSetText(prev, u"<");
  for (int32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
       ++code) {
    uint32_t entry =
        FrameCreate(frame, CAND_ENTRY_STYLE, code, style.candidateProc, nullptr, nullptr);
    // Added on top after creation, so the numbers are centred whichever proc the style gave for
    // candidates.
    FrameAddClass(entry, CandEntryProc, 0);
  }
  FrameCreate(frame, 0, CTL_IMECAND_CHILD_SCROLL, style.scrollProc, nullptr, nullptr);
  FrameCreate(frame, CAND_PAGE_TEXT_STYLE, CTL_IMECAND_CHILD_PAGE_TEXT, style.pageTextProc,
              nullptr, nullptr);
}

void CandDraw(uint32_t frame, const FrameDrawRec *rec) {
  // Content is added only when bit 0 of the dirty layers is set.
  if (!rec || !(rec->dirtyLayers & 1))
    return;
  HGrMaterial material = GrBuildSolidMaterial(CAND_BACKGROUND, CAND_MATERIAL_FLAGS, 0);
  FrameContentAddMaterial(frame, rec->frameRect, material, {1, 1}, {0, 0}, 0, nullptr);
  HandleClose(material);
}

// Works in four steps: fill the entries, set up the paging controls and counter, move the
// highlight, then store the new state. The old state is needed until the end, because the
// highlight and the direction are compared with it.
void CandSetCandidates(CtlImeCand *c, const CtlImeCandidates *in) {
  uint32_t frame = c->frame;
  ASSERT_MSG(in, "candidates");
  if (!in)
    return;
  CtlImeCandidates cand = *in;
  // The list comes from the input method: a page larger than the window
  // holds is cut, not trusted.
  cand.pageSize = std::min(cand.pageSize, CTL_IMECAND_MAX_PAGE);
  cand.curPageSize = std::min(cand.curPageSize, CTL_IMECAND_MAX_PAGE);
  CtlImeCandStyle style;
  CtlImeCandGetStyle(frame, &style);
  float labelWidth = cand.vertical ? style.labelWidthVertical : style.labelWidthHorizontal;
  // A selection of -1 means the list has none. It then gets no paging controls, and its entries
  // are not selectable.
  bool hasSelection = cand.selection != -1;

  const char16_t *next = cand.strings;
  uint32_t label = cand.firstLabel;
  for (uint32_t i = 0; i < CTL_IMECAND_MAX_PAGE; ++i, ++label) {
    uint32_t entry = CandChild(frame, CTL_IMECAND_CHILD_CANDIDATE_FIRST + (int32_t)i);
    // The page size decides how many entries are visible and the current page size how many hold
    // text. With sizes 5 and 3, five entries show and the last two are disabled and blank.
    bool shown = i < cand.pageSize;
    FrameShow(entry, shown);
    if (!shown)
      continue;
    bool filled = i < cand.curPageSize;
    FrameEnable(entry, filled);
    CtlTextSelSetSelectable(entry, hasSelection);
    // Label 10 is drawn as 0, so ten entries starting at 1 read 1 to 9 and then 0.
    CtlTextSelSetNumber(entry, label == 10 ? 0 : (int32_t)label, labelWidth);
    if (filled && next) {
      CtlTextSelSetText(entry, next);
      // The strings lie back to back, each with its terminator. After "ab" the pointer moves 3
      // units, to the start of the next one. The caller must supply as many strings as the current
      // page size says.
      next += StrLen(next) + 1;
    } else {
      CtlTextSelSetText(entry, nullptr);
    }
  }

  // Paging is by buttons in a row and by scroll bar in a column, so at most one of the two is
  // shown.
  bool buttons = hasSelection && !cand.vertical;
  bool scroll = hasSelection && cand.vertical;
  uint32_t nextBtn = CandChild(frame, CTL_IMECAND_CHILD_NEXT);
  uint32_t prevBtn = CandChild(frame, CTL_IMECAND_CHILD_PREV);
  uint32_t bar = CandChild(frame, CTL_IMECAND_CHILD_SCROLL);
  uint32_t pageText = CandChild(frame, CTL_IMECAND_CHILD_PAGE_TEXT);
  FrameShow(nextBtn, buttons);
  FrameShow(prevBtn, buttons);
  FrameShow(bar, scroll);
  FrameShow(pageText, !cand.vertical);
  if (buttons) {
    // The sum is taken in 64 bits so that it cannot wrap. With 12 candidates, a page of 5 starting
    // at 5 gives 10 < 12 and enables the button, while the last page, 2 starting at 10, gives 12
    // and disables it.
    FrameEnable(nextBtn, (uint64_t)cand.pageStart + cand.curPageSize < cand.count);
    FrameEnable(prevBtn, cand.pageStart != 0);
  }
  if (scroll) {
    // The bar counts candidates, not pages. An empty list would give an upper end of -1, which is
    // raised to 0.
    CtlScrollSetRange(bar, 0, (int32_t)std::max<int64_t>((int64_t)cand.count - 1, 0));
    CtlScrollSetSize(bar, cand.pageSize);
    CtlScrollSetPos(bar, (int32_t)cand.pageStart);
  }
  if (!cand.vertical) {
    char16_t text[32];
    // Without a selection the counter shows pages, rounding the total up: start 10, page size 5
    // and 12 candidates give "3/3". With one it shows the selected candidate counted from 1, so
    // selection 6 of 12 reads "7/12".
    if (!hasSelection) {
      // An input method that reports no page size still gets a counter.
      uint32_t size = std::max(cand.pageSize, 1u);
      StrPrintf(text, 32, u"%u/%u", cand.pageStart / size + 1,
                (uint32_t)(((uint64_t)cand.count + size - 1) / size));
    } else {
      StrPrintf(text, 32, u"%u/%u", (uint32_t)cand.selection + 1, cand.count);
    }
    CtlTextSetText(pageText, text);
  }

  // Turns the selection into an offset on this page: selection 7 on a page starting at 5 gives 2.
  // A selection outside the filled part of the page leaves -1. The start is compared first, so the
  // unsigned subtraction cannot wrap.
  int32_t h = -1;
  if (hasSelection && cand.selection >= 0 && (uint32_t)cand.selection >= cand.pageStart &&
      (uint32_t)cand.selection - cand.pageStart < cand.curPageSize)
    h = (int32_t)((uint32_t)cand.selection - cand.pageStart);
  // Messages go out only when the offset changes, the old entry being told first. The same offset
  // on a new page keeps its highlight without a message.
  if (h != c->highlighted) {
    if (c->highlighted != -1)
      FrameSendMessage(CandChild(frame, CTL_IMECAND_CHILD_CANDIDATE_FIRST + c->highlighted),
                       CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr);
    if (h != -1)
      FrameSendMessage(CandChild(frame, CTL_IMECAND_CHILD_CANDIDATE_FIRST + h),
                       CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    c->highlighted = h;
  }
  // Must come before the new direction is stored, or the change would never be noticed.
  if (cand.vertical != c->vertical)
    FrameInvalidateLayout(frame);
  c->pageStart = cand.pageStart;
  c->vertical = cand.vertical;
}

void CandChildNotify(CtlImeCand *c, const FrameNotifyRec *rec) {
  int32_t code = rec->childCode;
  if (code >= CTL_IMECAND_CHILD_CANDIDATE_FIRST && code < CTL_IMECAND_CHILD_CANDIDATE_TERM) {
    if (rec->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
      // Offset 2 on a page starting at 10 picks candidate 12. The choice is sent before the
      // command that closes the list.
      GrDeviceInputMethodCommand(nullptr, IME_SELECT_CANDIDATE, 0,
                                 c->pageStart + (uint32_t)(code - CTL_IMECAND_CHILD_CANDIDATE_FIRST));
      GrDeviceInputMethodCommand(nullptr, IME_CLOSE_CANDIDATES, 0, 0);
    }
    return;
  }
  if (code == CTL_IMECAND_CHILD_NEXT && rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
    // Only the request goes out. The page shown here stays as it is until CandSetCandidates
    // receives a new list.
    OsImePageDown();
    return;
  }
  if (code == CTL_IMECAND_CHILD_PREV && rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
    OsImePageUp();
    return;
  }
  if (code != CTL_IMECAND_CHILD_SCROLL)
    return;
  uint32_t bar = rec->childId;
  // 64-bit arithmetic keeps the steps below from overflowing. The result is clamped to 32 bits
  // before it reaches the bar.
  int64_t start = c->pageStart, size = CtlScrollGetSize(bar), pos;
  switch (rec->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT: pos = start + 1; break;
    case CTL_SCROLL_NOTIFY_LINE_PREV: pos = start - 1; break;
    // A page step is one less than the page size, so one candidate stays in view: from 10 with
    // size 5 it goes to 14, and back from 10 to 6.
    case CTL_SCROLL_NOTIFY_PAGE_NEXT: pos = start + size - 1; break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV: pos = start - size + 1; break;
    case CTL_SCROLL_NOTIFY_POSITION: pos = (int32_t)(intptr_t)rec->a; break;
    default: return;
  }
  CtlScrollSetPos(bar, (int32_t)std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX));
  // Reads the position back from the bar instead of sending the computed one, so the input method
  // gets the value the bar actually holds.
  GrDeviceInputMethodCommand(nullptr, IME_SELECT_CANDIDATE_PAGE, 0,
                             (uint32_t)CtlScrollGetPos(bar));
}

// Places the extras from the right edge inward, then gives the entries the width that is left.
// Hidden children take neither width nor gap.
void CandLayout(const CtlImeCand *c, const FrameLayoutRec *rec) {
  uint32_t frame = c->frame;
  CtlImeCandStyle style;
  CtlImeCandGetStyle(frame, &style);
  float w = rec->clientWidth, h = rec->clientHeight;
  float right = w;
  CandExtra extras[4];
  CandExtras(style, extras);
  for (const CandExtra &e : extras) {
    uint32_t child = CandChild(frame, e.code);
    if (!FrameIsShown(child))
      continue;
    FramePoint size;
    FrameMeasure(&size, child, {right, h});
    FrameSetRect(child, {right - size.x, 0}, {size.x, h});
    // With a width of 200, a child 30 wide stands at 170, and a gap of 6 leaves 164 for the rest.
    // The limit at 0 keeps the remaining width from going negative.
    right = std::max(0.0f, right - (size.x + e.gap));
  }
  float x = 0, top = h;
  for (int32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
       ++code) {
    uint32_t entry = CandChild(frame, code);
    if (!FrameIsShown(entry))
      continue;
    FramePoint size;
    FrameMeasure(&size, entry, {right, h});
    if (c->vertical) {
      // Heights count up from the bottom and a rectangle starts at its lower edge, so the height
      // is taken off first. In a window 100 high, a first entry of 20 covers 80 to 100.
      top -= size.y;
      FrameSetRect(entry, {0, top}, {right, size.y});
    } else {
      FrameSetRect(entry, {x, 0}, {size.x, h});
      // Stops at the edge of the extras, so no later entry starts beyond it.
      x = std::min(x + size.x, right);
    }
  }
}

// Mirrors CandLayout and must change with it: a column takes the widest entry and the sum of
// heights, a row the sum of widths and the tallest entry.
void CandMeasure(const CtlImeCand *c, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  uint32_t frame = c->frame;
  CtlImeCandStyle style;
  CtlImeCandGetStyle(frame, &style);
  float w = rec->availWidth, h = rec->availHeight;
  FramePoint out = {c->vertical ? style.minWidthVertical : 0.0f, 0};
  for (int32_t code = CTL_IMECAND_CHILD_CANDIDATE_FIRST; code < CTL_IMECAND_CHILD_CANDIDATE_TERM;
       ++code) {
    uint32_t entry = CandChild(frame, code);
    if (!FrameIsShown(entry))
      continue;
    FramePoint size;
    FrameMeasure(&size, entry, {w, h});
    if (c->vertical) {
      out.x = std::max(out.x, size.x);
      out.y += size.y;
    } else {
      out.x += size.x;
      out.y = std::max(out.y, size.y);
    }
  }
  CandExtra extras[4];
  CandExtras(style, extras);
  for (const CandExtra &e : extras) {
    uint32_t child = CandChild(frame, e.code);
    if (!FrameIsShown(child))
      continue;
    // The gap is counted before measuring, so the child is offered only what the entries, earlier
    // extras and its own gap leave over. Only width is added, since layout stretches the extras to
    // the window's height.
    out.x += e.gap;
    FramePoint size;
    FrameMeasure(&size, child, {w - out.x, h});
    out.x += size.x;
  }
  *rec->desired = out;
}

}  // namespace

int32_t CtlImeCandProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Handles the messages that must work without a record first. The second switch is reached only
  // when the record exists, so its handlers can use it unchecked.
  switch (hdr->msgId) {
    case FRAME_MSG_CREATED:
      if (hdr->param)
        CandCreated(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlImeCand>(hdr);
      return FrameDefProc(hdr, param, extra);
    case CTL_IMECAND_MSG_GET_STYLE:
      if (param)
        CandDefaultStyle((CtlImeCandStyle *)param);
      // Returns without calling FrameDefProc, so the defaults just written are the answer at this
      // level.
      return 1;
    default:
      break;
  }
  // The record is made once the frame is created: messages before that
  // find the slot empty.
  auto *c = hdr->param ? (CtlImeCand *)*hdr->param : nullptr;
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      CandDraw(hdr->frameId, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        CandChildNotify(c, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        CandLayout(c, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first, so the size CandMeasure writes is the one that remains.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param)
        CandMeasure(c, (const FrameMeasureRec *)param);
      return result;
    }
    case CTL_IMECAND_MSG_SET_CANDIDATES:
      CandSetCandidates(c, (const CtlImeCandidates *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The cast only fits the message's parameter type. The handler limits the page sizes in its own
// copy, so the caller's struct is not changed.
void CtlImeCandSetCandidates(uint32_t frameId, const CtlImeCandidates *candidates) {
  FrameSendMessage(frameId, CTL_IMECAND_MSG_SET_CANDIDATES, (void *)candidates, nullptr);
}

void CtlImeCandGetStyle(uint32_t frameId, CtlImeCandStyle *style) {
  ASSERT_MSG(style, "style");
  if (!style)
    return;
  // The struct is filled before the frame is asked, so a frame that does not answer the message
  // still yields usable values. Layout, measuring and each new list ask again, so changed gaps and
  // widths take effect on the next pass.
  CandDefaultStyle(style);
  FrameSendMessage(frameId, CTL_IMECAND_MSG_GET_STYLE, style, nullptr);
}
