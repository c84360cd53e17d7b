// The animation monitor and its rows.
#include "yv/ui/game/gmanim.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"

namespace {

enum : uint32_t {
  HEADER_STYLE = 0x80300,
  HEADER_COLOR = 0xff80ffff,
  COLUMN_LAYOUT = 8,
  DIVIDER_STYLE = 0x300,
  VIEW_STYLE = 0x20300,
  ROW_STYLE = 0x300,
  ROW_CHILD_STYLE = 0x300,
  ROW_COLOR = 0xffffffff,
  DIALOG_FLAGS = 25,
  TEXT_LITERAL = 8,
  TEXT_NUMBER = 4,
};

// Where each column starts and how wide it is, in parts of the width.
constexpr float COLUMN_X[4] = {0, 0.1f, 0.45f, 0.625f};
// Three widths for four columns: ColumnWidth works out the last one from the whole width.
constexpr float COLUMN_W[3] = {0.085f, 0.335f, 0.16f};
constexpr const char16_t *HEADERS[4] = {u"Agent", u"Name", u"Sequence", u"Animation"};

// The controls take coded text, so plain text is wrapped as the argument of text 8. The result is
// a scratch text; use it before making the next.
const char16_t *Literal(const char16_t *text) {
  return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0u);
}

float ColumnWidth(uint32_t i, float w) {
  // At a width of 1000 the columns are 85, 335, 160 and 390 wide.
  return i < 3 ? COLUMN_W[i] * w : w - 0.61f * w;
}

// ---- Rows --------------------------------------------------------------------------

struct AnimRow {
  uint32_t m_frameId = 0;
  // The tallest height measured so far, which RowMeasure raises and nothing lowers.
  float m_maxHeight = 0;
};

// Used both for a new row and for later reports. The agent number is encoded here, while the three
// texts are passed on as they are and so must already be coded. A null report leaves the row
// unchanged.
void RowSet(uint32_t row, const GmAnimReport *r) {
  if (!r)
    return;
  CtlTextSetCodedText(FrameGetChild(row, 0),
                      TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, r->agent, 0u));
  CtlTextMlSetCodedText(FrameGetChild(row, 1), r->name);
  CtlTextSetCodedText(FrameGetChild(row, 2), r->sequence);
  CtlTextSetCodedText(FrameGetChild(row, 3), r->animation);
}

void RowCreate(AnimRow *row, const GmAnimReport *r) {
  const uint32_t frame = row->m_frameId;
  // The child code is the column number, and RowSet, RowLayout and RowMeasure find the texts by
  // it.
  for (int32_t code = 0; code < 4; ++code) {
    const uint32_t text = FrameCreate(frame, ROW_CHILD_STYLE, code,
                                      code == 1 ? CtlTextMlProc : CtlTextProc, nullptr, nullptr);
    // The name column is a CtlTextMlProc control with setters of its own, so the two kinds must
    // not be mixed up here or in RowSet.
    if (code == 1) {
      CtlTextMlSetColor(text, ROW_COLOR);
      CtlTextMlSetFormat(text, COLUMN_LAYOUT);
    } else {
      CtlTextSetColor(text, ROW_COLOR);
      CtlTextSetLayoutParam(text, COLUMN_LAYOUT);
    }
  }
  FrameSetMouseFlags(frame, 0, ~0u);
  // Comes last because RowSet looks up the children made above.
  RowSet(frame, r);
}

void RowLayout(const AnimRow *row, const FrameLayoutRec *layout) {
  const float w = layout->clientWidth, h = layout->clientHeight;
  for (uint32_t i = 0; i < 4; ++i) {
    const float cw = ColumnWidth(i, w);
    // The width turns negative only if the client width does. The clamp below still keeps the
    // rectangle at 0 or more.
    ASSERT_MSG(cw >= 0, "agentSize.x >= 0");
    if (uint32_t child = FrameGetChild(row->m_frameId, (int32_t)i))
      FrameSetRect(child, {COLUMN_X[i] * w, 0}, {std::max(cw, 0.0f), h});
  }
}

// Rows never shrink: a row that was once three lines tall stays so.
FramePoint RowMeasure(AnimRow *row, const FrameMeasureRec *rec) {
  const float w = rec->availWidth;
  float h = row->m_maxHeight;
  for (uint32_t i = 0; i < 4; ++i) {
    const float cw = ColumnWidth(i, w);
    ASSERT_MSG(cw >= 0, "maxAgentSize.x >= 0");
    // Stays zero for a missing child, which then has no effect on the height.
    FramePoint size = {};
    if (uint32_t child = FrameGetChild(row->m_frameId, (int32_t)i))
      FrameMeasure(&size, child, {std::max(cw, 0.0f), 0});
    h = std::max(h, size.y);
  }
  // Measured heights of 14, 42 and 14 in turn give 14, 42 and 42.
  row->m_maxHeight = h;
  return {w, h};
}

// ---- Monitor -----------------------------------------------------------------------

struct AnimMonitor {
  // The record holds no rows: those live in the list, keyed by agent id. The procedure uses the
  // record mainly as a sign that creation succeeded.
  uint32_t m_frameId = 0;
};

// Finds the agent's row or adds one, then hands it the report, so there is one row per agent
// however many reports arrive.
void MonitorReport(uint32_t frame, const GmAnimReport *r) {
  const uint32_t list = GmAnimMonitorGetList(frame);
  if (!r || !list)
    return;
  // Remains 0 if the list has no row for this agent, which is how a new agent is recognised.
  uint32_t row = 0;
  FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(uintptr_t)r->agent, &row);
  if (!row) {
    row = CtlFrameListAddItem(list, ROW_STYLE, r->agent, GmAnimRowProc, (void *)r);
    // Shown when a row is added, not at each report, so a monitor the user closed stays closed
    // while known agents go on reporting.
    FrameShow(frame, true);
  }
  if (row)
    FrameSendMessage(row, GM_MSG_ANIM_REPORT, (void *)r, nullptr);
}

// Removes the agent's row if there is one, then sets the visibility afresh from what is left: the
// last row to go hides the monitor.
void MonitorGone(uint32_t frame, uint32_t agent) {
  const uint32_t list = GmAnimMonitorGetList(frame);
  if (!list)
    return;
  uint32_t row = 0;
  FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(uintptr_t)agent, &row);
  if (row)
    CtlFrameListRemoveItem(list, agent);
  uint32_t empty = 0;
  FrameSendMessage(list, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
  FrameShow(frame, !empty);
}

void MonitorCreate(uint32_t frame, const GmAnimReport *first) {
  FrameSetTitle(frame, Literal(u"Animation Monitor"));
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t header = FrameCreate(frame, HEADER_STYLE, GM_ANIM_CHILD_HEADER_FIRST + (int32_t)i,
                                        CtlTextProc, (void *)Literal(HEADERS[i]), nullptr);
    CtlTextSetColor(header, HEADER_COLOR);
    CtlTextSetLayoutParam(header, COLUMN_LAYOUT);
  }
  FrameCreate(frame, DIVIDER_STYLE, GM_ANIM_CHILD_DIVIDER, UiCtlDividerProc, nullptr, nullptr);
  const uint32_t view =
      FrameCreate(frame, VIEW_STYLE, GM_ANIM_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
  // The list is the view's page; GmAnimMonitorGetList looks for it as child 0 of the view's
  // content, and returns 0 as long as there is no view.
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  CtlViewSetPage(view, &page);
  FrameSetMouseFlags(view, 0, ~0u);
  FrameAddClass(frame, UiCtlDlgProc, DIALOG_FLAGS);
  // Reports and departures arrive as broadcasts, which the frame hears once registered.
  FrameRegisterMessage(frame, GM_MSG_ANIM_REPORT);
  FrameRegisterMessage(frame, GM_MSG_ANIM_GONE);
  // Hidden before the first report is handled, since adding its row shows the monitor again. The
  // other way round, a monitor created with a report would stay hidden.
  FrameShow(frame, false);
  if (first)
    MonitorReport(frame, first);
}

// Heights count from the bottom, so the headers at h - fh lie along the top edge. With h 200 and
// fh 14 they start at 186, and the divider and the view share the space below.
void MonitorLayout(uint32_t frame, const FrameLayoutRec *layout) {
  const float w = layout->clientWidth, h = layout->clientHeight;
  // Taken from the first header and used for all four, which have the same style.
  const float fh = FrameGetFontHeight(FrameGetChild(frame, GM_ANIM_CHILD_HEADER_FIRST));
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t header = FrameGetChild(frame, GM_ANIM_CHILD_HEADER_FIRST + (int32_t)i);
    FramePoint size = {};
    FrameMeasure(&size, header, {ColumnWidth(i, w), fh});
    FrameSetRect(header, {COLUMN_X[i] * w, h - fh}, size);
  }
  FrameRect m = {0, 0, w, h};
  // Takes the header strip off the top, so what is placed in m cannot cover the headers.
  FrameMarginsShrink(fh, FRAME_MARGINS_TOP, &m);
  if (uint32_t divider = FrameGetChild(frame, GM_ANIM_CHILD_DIVIDER))
    FrameMarginsPlace(divider,
                      FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP, &m,
                      nullptr);
  if (uint32_t view = FrameGetChild(frame, GM_ANIM_CHILD_VIEW))
    FrameMarginsPlace(view, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
}

}  // namespace

// Walks from the monitor to the view, its content and the list inside. Callers must be ready for
// 0.
uint32_t GmAnimMonitorGetList(uint32_t monitor) {
  const uint32_t view = FrameGetChild(monitor, GM_ANIM_CHILD_VIEW);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

int32_t GmAnimMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (AnimMonitor *m = CtlRecordCreate<AnimMonitor>(hdr)) {
        m->m_frameId = frame;
        // On creation param points to the place that holds the caller's pointer, hence the double
        // pointer; in GM_MSG_ANIM_REPORT it is the report itself.
        MonitorCreate(frame, param ? *(const GmAnimReport **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AnimMonitor>(hdr);
      break;
    // Returns without FrameDefProc. A report from an agent that has no row yet shows the monitor
    // again.
    case FRAME_MSG_CLOSE_QUERY:
      // Closing only hides it: the rows stay.
      FrameShow(frame, false);
      if (extra)
        *(uint32_t *)extra = 1;
      return 1;
    case FRAME_MSG_LAYOUT:
      if (CtlRecordGet<AnimMonitor>(hdr) && param) {
        MonitorLayout(frame, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case GM_MSG_ANIM_REPORT:
      if (CtlRecordGet<AnimMonitor>(hdr))
        MonitorReport(frame, (const GmAnimReport *)param);
      break;
    // Here param is the agent id itself, not a pointer.
    case GM_MSG_ANIM_GONE:
      if (CtlRecordGet<AnimMonitor>(hdr))
        MonitorGone(frame, (uint32_t)(uintptr_t)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmAnimRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (AnimRow *row = CtlRecordCreate<AnimRow>(hdr)) {
        row->m_frameId = hdr->frameId;
        // The report that MonitorReport gave to CtlFrameListAddItem arrives here, so a new row has
        // its texts from the start.
        RowCreate(row, param ? *(const GmAnimReport **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AnimRow>(hdr);
      break;
    case GM_MSG_ANIM_REPORT:
      // Needs no record, as RowSet finds the texts through the frame.
      RowSet(hdr->frameId, (const GmAnimReport *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (AnimRow *row = CtlRecordGet<AnimRow>(hdr); row && param) {
        RowLayout(row, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      // The result is written through rec->desired, so without it the message goes on to
      // FrameDefProc.
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        if (AnimRow *row = CtlRecordGet<AnimRow>(hdr)) {
          *rec->desired = RowMeasure(row, rec);
          return 1;
        }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
