// The score chart window and the score summary of the HUD.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccscore.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/score/score.h"

namespace {

// ---- Window -----------------------------------------------------------------------------

enum : int32_t {
  // These codes name the children: WindowCreate creates them under the codes, FrameGetChild finds
  // them by code, and WindowNotify tells senders apart by code.
  CHILD_HISTORY = 0,
  CHILD_DROPLIST = 1,
  CHILD_SCROLLBAR = 2,
};
constexpr uint32_t SCROLLBAR_STYLE = 0x2000;
constexpr float DROPLIST_HEIGHT = 22;
constexpr float SCROLLBAR_HEIGHT = 16;
constexpr float GAP = 4;
constexpr FramePoint DEFAULT_SIZE = {520, 320};

// The kinds of the drop list, in display order, with their texts.
const struct {
  // The position in this table is also the item index in the drop list, so a selection of index 0
  // stands for kind 2. WindowCreate and WindowNotify both rely on that match.
  uint32_t kind;
  uint32_t textId;
} KINDS[] = {{2, 53736}, {0, 53227}, {1, 53228}};

// Lives outside the window record, so a chart window opened later starts with the kind chosen
// last. It starts as 2, the first entry of KINDS.
uint32_t s_lastScoreType = 2;

struct ChartWindow {
  uint32_t m_frameId = 0;
};

// The value travels in the pointer argument itself, not behind it, and ScoreHistoryProc casts it
// back. Without a chart child the message is dropped.
void SendChart(uint32_t window, uint32_t msg, uintptr_t value) {
  if (uint32_t chart = FrameGetChild(window, CHILD_HISTORY))
    FrameSendMessage(chart, msg, (void *)value, nullptr);
}

void WindowCreate(uint32_t frame) {
  const uint32_t drop = FrameCreate(frame, 0, CHILD_DROPLIST, UiCtlDropListProc, nullptr,
                                    u"ScoreDroplist");
  if (drop) {
    for (uint32_t i = 0; i < sizeof(KINDS) / sizeof(KINDS[0]); ++i) {
      CtlDropListAddItem(drop, TextEncodeId(KINDS[i].textId), KINDS[i].kind);
      // The selection is set by item index, not by kind, so kind 0 selects item 1.
      if (KINDS[i].kind == s_lastScoreType)
        CtlDropListSetSelection(drop, i);
    }
  }
  // The chart gets the address of this local and copies the kind while it handles its create
  // message, so the variable need not outlive this function.
  uint32_t kind = s_lastScoreType;
  FrameCreate(frame, 0, CHILD_HISTORY, ScoreHistoryProc, &kind, u"History");
  if (uint32_t bar =
          FrameCreate(frame, SCROLLBAR_STYLE, CHILD_SCROLLBAR, UiCtlScrollProc, nullptr,
                      u"Scrollbar")) {
    // The range stays empty until the chart reports its extent on its first layout, which leads to
    // FollowExtent.
    const CtlScrollRange range = {0, 0};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)0, nullptr);
  }
  FrameSetFormName(frame, u"ScoreChart");
}

// The chart can now be panned through v more units: the bar's range
// follows, and a view that sat at the end stays there.
void FollowExtent(uint32_t window, uint32_t v) {
  const uint32_t bar = FrameGetChild(window, CHILD_SCROLLBAR);
  if (!bar)
    return;
  // No history is longer than this; the range stays far from overflow.
  v = std::min<uint32_t>(v, 2 * CHAR_SCORE_MAX_SLICES);
  // Position and range are both read before the new range goes in, because the test for the end
  // below needs the old pair.
  const int32_t p = CtlScrollGetPos(bar);
  CtlScrollRange range = {0, 0};
  CtlScrollGetRange(bar, &range);
  // The range maximum is the extent plus 32. The sum is taken in 64 bits, and an unchanged extent
  // ends here without touching the bar.
  if ((int64_t)v + 32 == range.max)
    return;
  const CtlScrollRange grown = {0, (int32_t)v + 32};
  FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, (void *)&grown, nullptr);
  // The old extent is range.max - 32. With extent 100 the maximum is 132, and a position of 100 or
  // more counts as the end; when the extent grows to 102 the view moves along. The initial range
  // {0, 0} passes too, so a fresh chart with something to pan opens at its newest samples.
  if (p >= range.max - 32 && p < (int32_t)v) {
    // The bar is asked for a position 32 past its new maximum. The position it reports afterwards,
    // not the one asked for, goes to the chart, so the two agree.
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)(v + 64), nullptr);
    SendChart(window, SCORE_MSG_SET_SCROLL, (uintptr_t)std::max(CtlScrollGetPos(bar), 0));
  }
}

void WindowNotify(uint32_t window, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case CHILD_DROPLIST:
      if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
        const uint32_t index = (uint32_t)(uintptr_t)n->a;
        // The index comes from the control and is checked before it is used on the table; an index
        // outside it changes nothing.
        if (index < sizeof(KINDS) / sizeof(KINDS[0])) {
          s_lastScoreType = KINDS[index].kind;
          ASSERT_MSG(s_lastScoreType < SCORE_KIND_COUNT, "s_lastScoreType < CHAR_SCORES_TEAM");
          SendChart(window, SCORE_MSG_SET_KIND, s_lastScoreType);
        }
      }
      break;
    case CHILD_SCROLLBAR: {
      // Lets through just the ids that move the bar. This lets the default case below treat what
      // is left as a jump to the position held in n->a.
      if (n->notifyId < CTL_SCROLL_NOTIFY_LINE_NEXT || n->notifyId > CTL_SCROLL_NOTIFY_POSITION)
        break;
      const int32_t p = CtlScrollGetPos(n->childId);
      int32_t to = p;
      switch (n->notifyId) {
        // A line step is 32 chart units, one 30 second tick of the time axis; a page is 128 units,
        // four ticks or two minutes.
        case CTL_SCROLL_NOTIFY_LINE_NEXT: to = p + 32; break;
        case CTL_SCROLL_NOTIFY_LINE_PREV: to = p - 32; break;
        case CTL_SCROLL_NOTIFY_PAGE_NEXT: to = p + 128; break;
        case CTL_SCROLL_NOTIFY_PAGE_PREV: to = p - 128; break;
        default: to = (int32_t)(intptr_t)n->a; break;
      }
      CtlScrollSetPos(n->childId, to);
      // The position is read back from the bar after setting it, and raised to at least 0 because
      // SetScroll in the chart asserts against negative values.
      SendChart(window, SCORE_MSG_SET_SCROLL, (uintptr_t)std::max(CtlScrollGetPos(n->childId), 0));
      break;
    }
    case CHILD_HISTORY:
      if (n->notifyId == SCORE_NOTIFY_EXTENT)
        FollowExtent(window, (uint32_t)(uintptr_t)n->a);
      break;
    default:
      break;
  }
}

// y grows upwards, so the bar sits at the bottom and the drop list at the top. At 520 by 320 the
// chart starts at y 20 and is 274 high, ending at 294, four units below the drop list at 298. A
// window too low for this gives the chart height 0.
void WindowLayout(uint32_t frame, float w, float h) {
  if (uint32_t drop = FrameGetChild(frame, CHILD_DROPLIST))
    FrameSetRect(drop, {0, h - DROPLIST_HEIGHT}, {std::min(w, 200.0f), DROPLIST_HEIGHT});
  if (uint32_t bar = FrameGetChild(frame, CHILD_SCROLLBAR))
    FrameSetRect(bar, {0, 0}, {w, SCROLLBAR_HEIGHT});
  if (uint32_t chart = FrameGetChild(frame, CHILD_HISTORY))
    FrameSetRect(chart, {0, SCROLLBAR_HEIGHT + GAP},
                 {w, std::max(h - DROPLIST_HEIGHT - SCROLLBAR_HEIGHT - 2 * GAP, 0.0f)});
}

// ---- Summary ----------------------------------------------------------------------------

enum : int32_t {
  // The side codes double as the loop index in SummaryBuild, and FLASH_0 + side takes codes 2 and
  // 3, so SINGLE has to start at 4.
  SIDE_0 = 0,
  SIDE_1 = 1,
  FLASH_0 = 2,
  SINGLE = 4,
};
constexpr uint32_t SIDE_STYLES[2] = {0xa2300, 0xa8300};
constexpr uint32_t SINGLE_STYLE = 0xa4300;
constexpr uint32_t FLASH_STYLE = 0x20;

struct Summary {
  uint32_t m_frameId = 0;
  // The texts of the last record, kept to tell whether a side has changed. An empty array means
  // there was no text, which is different from an empty string.
  TArray<char16_t> lastText[2];
};

// One nonzero value is enough for the two-sided form; with both zero the record is shown as a
// single text from text1.
bool TwoSided(const CharCliChatTwoTexts *rec) {
  return rec->valueA || rec->valueB;
}

// The terminator is stored too, so the copy can go to StrCmp. A null text gives Count() 0, while
// an empty string gives Count() 1.
void Copy(TArray<char16_t> *out, const char16_t *text) {
  out->Trunc(0);
  if (!text)
    return;
  while (*text)
    out->Add(*text++);
  out->Add(0);
}

uint32_t MakeText(uint32_t frame, uint32_t style, int32_t code, int32_t font) {
  uint32_t text = FrameCreate(frame, style, code, CtlTextProc, nullptr, nullptr);
  if (text) {
    FrameSetTextStyle(text, font);
    CtlTextSetLayoutParam(text, 8);
  }
  return text;
}

// A missing child measures 0, so callers can add and compare heights without checking which
// children exist.
float MeasuredHeight(uint32_t frame, float w) {
  if (!frame)
    return 0;
  FramePoint size = {0, 0};
  FrameMeasure(&size, frame, {w, 1000});
  return size.y;
}

// Places the host's burst frame at a side's text. The text must already have its new placement, so
// SummaryBuild recalculates the layout first.
void Flash(uint32_t frame, int32_t side) {
  const ScoreHost *host = ScoreGetHost();
  const uint32_t text = FrameGetChild(frame, side);
  if (!text)
    return;
  FramePoint pos = {0, 0}, size = {0, 0};
  FrameGetPlacement(text, &pos, &size, nullptr, nullptr);
  // The old burst goes first because the new one takes the same child code.
  if (uint32_t old = FrameGetChild(frame, FLASH_0 + side))
    FrameDestroy(old);
  if (!host->burstProc)
    return;
  // The size handed to the burst is twice the text height, with the height taken as at least 24: a
  // text 10 high gives 48, one 30 high gives 60.
  float value = 2 * std::max(size.y, 24.0f);
  uint32_t flash = FrameCreate(frame, FLASH_STYLE, FLASH_0 + side, host->burstProc, &value, nullptr);
  if (!flash)
    return;
  // 12 units in from the text's outer end, halfway up.
  const float x = side == 0 ? pos.x + 12 : pos.x + size.x - 12;
  FrameSetRect(flash, {x, pos.y + size.y / 2}, {1, 1});
}

// Brings the children in line with the record, reusing texts that exist. The remembered texts are
// replaced after the flash test, since that test compares old with new.
void SummaryBuild(Summary *s, const CharCliChatTwoTexts *rec, bool flash) {
  const uint32_t frame = s->m_frameId;
  if (TwoSided(rec)) {
    const char16_t *texts[2] = {rec->text1, rec->text2};
    const uint32_t colours[2] = {rec->valueA, rec->valueB};
    for (int32_t side = 0; side < 2; ++side) {
      uint32_t text = FrameGetChild(frame, side);
      if (!text)
        text = MakeText(frame, SIDE_STYLES[side], side, 10);
      if (!text)
        continue;
      // A null text leaves what the side shows, but Copy below still empties its remembered text,
      // so the next text on that side will not flash.
      if (texts[side])
        CtlTextSetCodedText(text, texts[side]);
      if (colours[side]) {
        uint32_t argb = 0xFFFFFFFF;
        ConstColorGetTeamTextColor(&argb, colours[side]);
        CtlTextSetColor(text, argb);
      }
    }
    // Flash reads the placement of the text, so the layout has to be settled before the loop
    // below.
    FrameRecalcLayout(frame);
    for (int32_t side = 0; side < 2 && flash; ++side) {
      const TArray<char16_t> &last = s->lastText[side];
      // A side flashes when it had a text before and the new one differs; the first text after
      // creation does not.
      if (texts[side] && last.Count() && StrCmp(last.Ptr(), texts[side]) != 0)
        Flash(frame, side);
    }
  } else {
    // The side texts are removed so that they take no height under the single text.
    for (int32_t side = 0; side < 2; ++side)
      if (uint32_t text = FrameGetChild(frame, side))
        FrameDestroy(text);
    uint32_t single = FrameGetChild(frame, SINGLE);
    if (!single)
      single = MakeText(frame, SINGLE_STYLE, SINGLE, 8);
    if (single) {
      CtlTextSetCodedText(single, rec->text1 ? rec->text1 : u"");
      CtlTextSetColor(single, 0xFFFFFFFF);
    }
  }
  Copy(&s->lastText[0], rec->text1);
  Copy(&s->lastText[1], rec->text2);
  // The new texts may need another height, so the frame has to be laid out again.
  FrameInvalidateLayout(frame);
}

// Stacks the single text above the two sides. In a frame 60 high, with a single text of 20 and
// sides of 15, the single text lies at y 40 and the sides at y 25.
void SummaryLayout(uint32_t frame, float w) {
  const uint32_t single = FrameGetChild(frame, SINGLE);
  float h4 = 0;
  float top = 0;
  // The layout runs from the top edge down.
  FramePoint pos = {0, 0}, size = {0, 0};
  FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
  top = size.y;
  if (single) {
    h4 = MeasuredHeight(single, w);
    FrameSetRect(single, {0, top - h4}, {w, h4});
  }
  const uint32_t a = FrameGetChild(frame, SIDE_0), b = FrameGetChild(frame, SIDE_1);
  // Both sides get the height of the taller one, so they form one row.
  const float h = std::max(MeasuredHeight(a, w / 2), MeasuredHeight(b, w / 2));
  if (a)
    FrameSetRect(a, {0, top - h4 - h}, {w / 2, h});
  if (b)
    FrameSetRect(b, {w / 2, top - h4 - h}, {w / 2, h});
}

}  // namespace

uint32_t ScoreChartGetLastKind() {
  return s_lastScoreType;
}

// Cases that break go on to FrameDefProc; those that return 1 end the handling here.
int32_t ScoreChartProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (ChartWindow *w = CtlRecordCreate<ChartWindow>(hdr)) {
        w->m_frameId = frame;
        WindowCreate(frame);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ChartWindow>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        WindowNotify(frame, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        WindowLayout(frame, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = DEFAULT_SIZE;
        return 1;
      }
      break;
    // Passed on unchanged, so a sender needs to know just the window and not its chart child.
    case SCORE_MSG_SERIES_ENABLE:
      if (uint32_t chart = FrameGetChild(frame, CHILD_HISTORY))
        FrameSendMessage(chart, SCORE_MSG_SERIES_ENABLE, param, extra);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ScoreSummaryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Summary *s = CtlRecordCreate<Summary>(hdr)) {
        s->m_frameId = frame;
        FrameSetMouseFlags(frame, 0, ~0u);
        // On creation param points to the record pointer, while SCORE_MSG_SUMMARY below carries
        // the record itself. Without a record the summary starts with no text children.
        if (const auto *rec = param ? *(const CharCliChatTwoTexts *const *)param : nullptr)
          SummaryBuild(s, rec, false);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Summary>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        SummaryLayout(frame, layout->clientWidth);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        const float w = m->availWidth;
        // Uses the same widths as SummaryLayout, half for a side and full for the single text, so
        // the height asked for matches the height laid out.
        const float sides = std::max(MeasuredHeight(FrameGetChild(frame, SIDE_0), w / 2),
                                     MeasuredHeight(FrameGetChild(frame, SIDE_1), w / 2));
        *m->desired = {w, MeasuredHeight(FrameGetChild(frame, SINGLE), w) + sides};
        return 1;
      }
      break;
    case SCORE_MSG_SUMMARY:
      if (Summary *s = CtlRecordGet<Summary>(hdr); s && param)
        SummaryBuild(s, (const CharCliChatTwoTexts *)param, true);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
