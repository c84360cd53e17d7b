// The feat board window and its cycle pages.
#include "yv/ui/game/feat/feat.h"

#include <algorithm>

#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"

namespace {

// Shows a window with a title above one page per cycle, each page listing ranked entries. Showing
// a board stores its index and sends a request; the answer arrives later as
// UI_MSG_MISSION_FEAT_BOARD, and Fill then reads the entries one by one and passes them to the
// matching page as messages. The refresh timer and a page switch repeat the request for the page
// in view. Outside data is reached through the table s_services, which FeatSetServices can
// replace, so tests can run the same window on invented data.
enum : uint32_t {
  PAGES_STYLE = 0,
  PAGE_VIEW_STYLE = 0x20000,
  HEADING_STYLE = 0x24300,
  LIST_STYLE = 0x4300,
  MISSIONS_NONE = 877,
  MISSION_WORD_NAME = 29,
};

constexpr float BOARD_WIDTH = 400, BOARD_HEIGHT = 340;

// Indexed by cycle, in the same order as CYCLE_HEADINGS: these label the page tabs and the tooltip
// line, the others head the page itself.
const uint32_t CYCLE_TEXTS[FEAT_CYCLES] = {31715, 31843, 58890};
const uint32_t CYCLE_HEADINGS[FEAT_CYCLES] = {32232, 32233, 58891};

// Also the base for partial replacements. FeatSetServices walks this struct as an array of
// pointers, so every member has to stay a plain pointer.
const FeatServices DEFAULT_SERVICES = {
    .request = MissionCliRequestFeatBoard,
    .entry = MissionCliGetFeatEntry,
    .board = ConstFeatGet,
    .agentExists = AgentExists,
    .agentName = CharCliAgentGetName,
    .mapName =
        [] {
          const uint32_t mission = MissionCliGetMissionId();
          // Ids from MISSIONS_NONE up are never looked up. They give name 0, as does a mission
          // without client data, and the tooltip then uses text 1.
          const ConstMissionClientData *map = mission < MISSIONS_NONE ? ConstMissionGetClientData(mission) : nullptr;
          return map ? map->words[MISSION_WORD_NAME] : 0u;
        },
};
FeatServices s_services = DEFAULT_SERVICES;

struct FeatBoard {
  uint32_t m_frameId = 0;
  // FEAT_BOARDS is one past the last valid index and means that no board has been shown yet.
  uint32_t board = FEAT_BOARDS;
};

uint32_t Pages(uint32_t window) {
  return FrameGetChild(window, FEAT_CHILD_PAGES);
}

// Create adds the pages with the cycle as their code, so the page number serves as the cycle.
// Without a page control the preset 0 stands, and a negative answer also becomes cycle 0.
uint32_t CurrentCycle(uint32_t window) {
  int32_t page = 0;
  if (uint32_t pages = Pages(window))
    FrameSendMessage(pages, CTL_PAGE_MSG_GET_CURRENT_PAGE, nullptr, &page);
  return page < 0 ? 0u : (uint32_t)page;
}

// Asks for the shown page again and waits another 30 s before the next time.
void Refresh(FeatBoard *b) {
  // Dropping the running timer first means a page switch or a new board pushes the next refresh a
  // full interval away.
  FrameKillTimer(b->m_frameId, FEAT_TIMER_REFRESH);
  if (b->board < FEAT_BOARDS)
    FeatSvc().request(b->board, CurrentCycle(b->m_frameId));
  FrameSetTimer(b->m_frameId, FEAT_TIMER_REFRESH, FEAT_REFRESH_SECONDS);
}

// words[0] is an agent id and words[1] the board index. Agent 0, an unknown agent or one without a
// name leaves the window title as it was.
void ShowBoard(FeatBoard *b, const uint32_t *words) {
  // An index from the server outside the table shows nothing new.
  if (!words || words[1] >= FEAT_BOARDS)
    return;
  // Must be stored before Refresh runs, because Refresh requests whatever board is recorded here.
  b->board = words[1];
  const ConstFeatData *record = FeatSvc().board(b->board);
  const uint32_t agent = words[0];
  if (agent && FeatSvc().agentExists(agent))
    if (const char16_t *name = FeatSvc().agentName(agent))
      FrameSetTitle(b->m_frameId, name);
  if (uint32_t title = FrameGetChild(b->m_frameId, FEAT_CHILD_TITLE))
    CtlTextMlSetCodedText(title, record ? TextEncodeId(record->name) : TextEncodeId(1));
  Refresh(b);
}

// The notice's category is the board and its board field is the cycle: category 4, board 0 fills
// the first page of board 4. A late answer for a board no longer shown is dropped here.
void Fill(FeatBoard *b, const MissionCliFeatBoardNotice *n) {
  if (!n || n->category != b->board || n->board >= FEAT_CYCLES)
    return;
  const uint32_t page = FeatBoardGetPage(b->m_frameId, n->board);
  if (!page)
    return;
  // Without this the old rows would stay after a refresh, since the page skips any rank it already
  // holds.
  FrameSendMessage(page, FEAT_PAGE_MSG_CLEAR, nullptr, nullptr);
  // The first null entry ends the list, so the entries have to be numbered from 0 without holes.
  for (uint32_t index = 0;; ++index) {
    const MissionCliFeatEntry *entry = FeatSvc().entry(n->category, n->board, index);
    if (!entry)
      break;
    FrameSendMessage(page, FEAT_PAGE_MSG_ADD, (void *)entry, nullptr);
  }
}

void Create(FeatBoard *b) {
  const uint32_t frame = b->m_frameId;
  FrameCreate(frame, 0, FEAT_CHILD_TITLE, CtlTextMlProc, nullptr, nullptr);
  const uint32_t pages = FrameCreate(frame, PAGES_STYLE, FEAT_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
  // Without pages there is nothing to fill, so the window does not register for the notice either.
  if (!pages)
    return;
  for (uint32_t cycle = 0; cycle < FEAT_CYCLES; ++cycle) {
    // The cycle travels as a number inside the pointer, not as an address; the create handler of
    // FeatCyclePageProc turns it back.
    const CtlViewPage page = {0, FeatCyclePageProc, (void *)(uintptr_t)cycle};
    const uint32_t text = FeatGetCycleText(cycle);
    const CtlPageItem item = {text ? TextEncodeId(text) : nullptr, PAGE_VIEW_STYLE, (int32_t)cycle, UiCtlViewProc,
                              (void *)&page};
    CtlPageAddPage(pages, &item);
  }
  FrameRegisterMessage(frame, UI_MSG_MISSION_FEAT_BOARD);
}

// The title on top, a line's gap, the pages in the rest.
void Layout(uint32_t window, float width, float height) {
  // Y grows upwards, so the title hangs from the top edge. With height 340, a title 20 high and a
  // font height of 16, the title sits at y 320 and the pages fill 0 to 304.
  float top = height;
  if (uint32_t title = FrameGetChild(window, FEAT_CHILD_TITLE)) {
    FramePoint size = {};
    FrameMeasure(&size, title, {width, height});
    FrameSetRect(title, {0, top - size.y}, {width, size.y});
    top -= size.y + FrameGetFontHeight(window);
  }
  if (uint32_t pages = Pages(window))
    FrameSetRect(pages, {0, 0}, {width, std::max(0.0f, top)});
}

// ---- Cycle page -------------------------------------------------------------------------

void PageLayout(uint32_t page, float width, float height, FramePoint *desired) {
  // Serves both measuring and placing: with desired set, nothing is moved. The heading gets half a
  // line above and below: at height 200, half 8 and heading 20, it sits at y 172 and the list
  // starts downwards from 164.
  const float half = FrameGetFontHeight(page) / 2;
  float top = height, used = 0;
  if (uint32_t heading = FrameGetChild(page, FEAT_PAGE_CHILD_HEADING)) {
    FramePoint size = {};
    FrameMeasure(&size, heading, {width, 10000});
    if (!desired)
      FrameSetRect(heading, {0, top - half - size.y}, {width, size.y});
    used += size.y + 2 * half;
  }
  if (uint32_t list = FrameGetChild(page, FEAT_PAGE_CHILD_LIST)) {
    FramePoint size = {};
    FrameMeasure(&size, list, {width, 10000});
    if (!desired)
      FrameSetRect(list, {0, top - used - size.y}, {width, size.y});
    used += size.y;
  }
  if (desired)
    *desired = {width, used};
}

}  // namespace

const FeatServices &FeatSvc() {
  return s_services;
}

// Null restores the defaults. Otherwise the given members are laid over the defaults, not over the
// previous set, and null members keep their default. The old table is returned by value, so a
// caller can hand it back later to restore it.
FeatServices FeatSetServices(const FeatServices *services) {
  FeatServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  for (size_t i = 0; i < sizeof(FeatServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const FeatServices *FeatDefaultServices() {
  return &DEFAULT_SERVICES;
}

uint32_t FeatGetCycleText(uint32_t cycle) {
  return cycle < FEAT_CYCLES ? CYCLE_TEXTS[cycle] : 0;
}

// The preset value makes a window that does not answer read as having no board.
uint32_t FeatBoardGetBoard(uint32_t window) {
  uint32_t board = FEAT_BOARDS;
  FrameSendMessage(window, FEAT_MSG_GET_BOARD, nullptr, &board);
  return board;
}

// Goes down two levels, from the page control to the view and from the view to the cycle page
// inside it. A missing link gives 0.
uint32_t FeatBoardGetPage(uint32_t window, uint32_t cycle) {
  const uint32_t pages = Pages(window);
  const uint32_t view = pages ? CtlPageGetPageFrame(pages, (int32_t)cycle) : 0;
  return view ? CtlViewGetPage(view) : 0;
}

// Creation and destruction are handled before the record is fetched, since it does not exist
// before the one or after the other. Messages that find no record get the default handling.
int32_t FeatBoardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (FeatBoard *b = CtlRecordCreate<FeatBoard>(hdr)) {
        b->m_frameId = hdr->frameId;
        Create(b);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<FeatBoard>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  FeatBoard *b = CtlRecordGet<FeatBoard>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FEAT_MSG_SHOW_BOARD:
    case UI_MSG_FEAT_BOARD:
      ShowBoard(b, (const uint32_t *)param);
      return 1;
    case FEAT_MSG_GET_BOARD:
      if (extra)
        *(uint32_t *)extra = b->board;
      return 1;
    // Breaks instead of returning, so the default handling sees the notice too.
    case UI_MSG_MISSION_FEAT_BOARD:
      Fill(b, (const MissionCliFeatBoardNotice *)param);
      break;
    case FRAME_MSG_TIMER:
      if (param && ((const FrameTimerMsg *)param)->timerId == FEAT_TIMER_REFRESH) {
        Refresh(b);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // ShowBoard requested only the cycle in view, so a newly opened page has to ask for its own
      // entries.
      if (n && n->childCode == FEAT_CHILD_PAGES && n->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
        Refresh(b);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        Layout(b->m_frameId, rec->clientWidth, rec->clientHeight);
      return 1;
    // The smaller of design size and available space wins on each axis: 300 by 500 available gives
    // 300 by 340.
    case FRAME_MSG_MEASURE:
      // The board opens at its design size.
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {std::min(BOARD_WIDTH, rec->availWidth), std::min(BOARD_HEIGHT, rec->availHeight)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Keeps no record of its own; the children are found by their codes on every message.
int32_t FeatCyclePageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t page = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // param points at the slot holding the create value, and that value is the cycle number
      // itself.
      const uint32_t cycle = param ? (uint32_t)(uintptr_t) * (void **)param : 0;
      if (uint32_t heading = FrameCreate(page, HEADING_STYLE, FEAT_PAGE_CHILD_HEADING, CtlTextProc,
                                         (void *)TextEncodeId(cycle < FEAT_CYCLES ? CYCLE_HEADINGS[cycle] : 1),
                                         nullptr))
        FrameSetTextStyle(heading, 8);
      FrameCreate(page, LIST_STYLE, FEAT_PAGE_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
      return result;
    }
    case FEAT_PAGE_MSG_ADD: {
      const auto *entry = (const MissionCliFeatEntry *)param;
      const uint32_t list = FrameGetChild(page, FEAT_PAGE_CHILD_LIST);
      if (!entry || !list)
        return 1;
      // The server's list names each rank once; a repeat keeps the first.
      if (CtlFrameListGetItemFrameId(list, entry->entryIndex)) {
        LogMsgA(2, "feat board: rank %u listed twice", entry->entryIndex);
        return 1;
      }
      // The rank becomes the item's code, which is what the duplicate check above looks up.
      CtlFrameListAddItem(list, 0, entry->entryIndex, FeatEntryProc, (void *)entry);
      return 1;
    }
    case FEAT_PAGE_MSG_CLEAR:
      if (uint32_t list = FrameGetChild(page, FEAT_PAGE_CHILD_LIST))
        CtlFrameListClear(list);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        PageLayout(page, rec->clientWidth, rec->clientHeight, nullptr);
      return 1;
    case FRAME_MSG_MEASURE:
      // Height 0 is enough here, because it only matters when children are placed.
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        PageLayout(page, rec->availWidth, 0, rec->desired);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
