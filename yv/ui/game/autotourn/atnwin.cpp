// The tournament window, its list page and its parties page.
#include "yv/ui/game/autotourn/atnwin.h"

#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grbuild.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/autotourn/atnmodel.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  UI_MSG_REGISTRATIONS = 0x10000114,
  UI_MSG_TOURNAMENTS = 0x1000015b,
  UI_MSG_PARTIES = 0x1000015c,

  // Control messages of the pages.
  MSG_BACK_SHOWN = 70,    // parties page: value = shown
  MSG_REFRESH = 71,       // parties page: refresh the lists; list page: registration marks
  MSG_SET_INSTANCE = 72,  // parties page: value = instance
  MSG_SET_SORT = 73,      // parties page: value = sort choice
  MSG_TOURN_CHANGED = 74, // parties page
  MSG_SET_TOURN = 75,     // parties page: value = tournament id
  MSG_LIST_REFRESH = 70,  // list page
  MSG_MAIN_STATE = 99,    // window: extra AtnMainState *

  NOTIFY_CLICKED = 6,
  NOTIFY_BACK = 6,
  NOTIFY_CLOSE = 7,
  NOTIFY_INSTANCE = 8,
  NOTIFY_SORT = 9,
  NOTIFY_LIST_CLOSE = 6,
  NOTIFY_LIST_VIEW = 7,
  NOTIFY_ENTRY_DOUBLE = 9,

  PREF_PARTY_SORT = 0,  // AutoTournPartySort
  PREF_FLAG_GROUP_1 = 0,
  PREF_FLAG_GROUP_2 = 1,

  TEXT_TITLE_AGENTLESS = 63120,
  TEXT_BACK = 27,
  TEXT_CLOSE = 40,
  TEXT_VIEW = 59774,
  TEXT_LIST_HEADING = 59773,
  TEXT_REGISTERED = 65453,
  TEXT_NO_PARTIES_0 = 61758,
  TEXT_NO_PARTIES = 61759,
  TEXT_TITLE_PERIOD_05 = 59860,
  TEXT_TITLE_PERIOD_1 = 59858,
  TEXT_TITLE_FORMAT = 73505,
  TEXT_INSTANCE_0 = 63454,
  TEXT_INSTANCE_OWN = 63060,
  TEXT_INSTANCE = 63059,
  TEXT_NAME_TAG = 2654,
  TEXT_NAME = 8,
  TEXT_SEED = 61757,
  TEXT_NO_SEED = 64873,
  TEXT_NUMBER = 4,
  TEXT_NO_NUMBER = 63455,
  TEXT_RECORD = 59857,
  TEXT_RATING = 59855,

  COLOR_TEXT = 0xFFF0F0F0,
  COLOR_GREY = 0xFFA0A0A0,
  COLOR_SELECTED = 0xFFFFEAB8,
  COLOR_PAIR_A = 0x40FFFFFF,
  COLOR_PAIR_B = 0x20FFFFFF,

  BUTTON_STYLE = 0x20100,
};
constexpr float ROW_HEIGHT = 32;
constexpr uint32_t BAND_MATERIAL_FLAGS = 0x3E0;  // as the controls' solid fills
constexpr uint32_t ART_ROW_STRIP = 294240;  // 64 x 64, the pair's edge from x 16

constexpr float TIMER_SECONDS = 5.0f;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float DROP_MIN_WIDTH = 160;

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

void Send(uint32_t frame, uint32_t msg, uintptr_t value = 0) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

uint32_t MakeButton(uint32_t parent, uint32_t code, uint32_t textId) {
  uint32_t button = FrameCreate(parent, BUTTON_STYLE, (int32_t)code, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(button, TextEncodeId(textId));
  return button;
}

uint32_t MakeText(uint32_t parent, uint32_t style, uint32_t code) {
  return FrameCreate(parent, style, (int32_t)code, CtlTextProc, nullptr, nullptr);
}

uint32_t MakeMarkup(uint32_t parent, uint32_t code) {
  return FrameCreate(parent, 0x300, (int32_t)code, CtlTextMlProc, nullptr, nullptr);
}

// A button is at least 120 wide and wider when its words need it.
float ButtonWidth(uint32_t button, float available) {
  FramePoint size = {0, 0};
  if (button)
    FrameMeasure(&size, button, {available, 0});
  return std::max(BUTTON_MIN_WIDTH, std::min(size.x, available));
}

void Place(uint32_t frame, float x, float y, float w, float h) {
  if (frame)
    FrameSetRect(frame, FramePoint{x, y}, FramePoint{std::max(w, 0.f), std::max(h, 0.f)});
}

// ---------------------------------------------------------------------------
// Detail pane: title, description, schedule, limits, optional number, cost.

enum : uint32_t {
  DETAIL_DESCRIPTION = 0,
  DETAIL_EXTRA = 1,
  DETAIL_COST = 2,
  DETAIL_TITLE = 3,
  DETAIL_LIMITS = 4,
  DETAIL_SCHEDULE = 5,
};
constexpr float LINE_INSET = 2;  // above and below each line of the detail pane

class CAtnTournamentDetail : public CUiWindow {
public:
  uint32_t tournamentId = 0;

  void OnCreate(void *) override {
    for (uint32_t code : {DETAIL_DESCRIPTION, DETAIL_EXTRA, DETAIL_COST, DETAIL_LIMITS,
                          DETAIL_SCHEDULE})
      MakeMarkup(m_frameId, code);
    FrameSetTextStyle(MakeText(m_frameId, 0x300, DETAIL_TITLE), 8);
  }

  bool Shown(uint32_t code) const {
    uint32_t child = Child(m_frameId, code);
    return child && FrameIsShown(child);
  }
  // Each line's text at this width, with room above and below it.
  float LineHeight(uint32_t code, float width) const {
    FramePoint size = {0, 0};
    FrameMeasure(&size, Child(m_frameId, code), {width, 0});
    return size.y + 2 * LINE_INSET;
  }
  void Refresh() {
    if (!tournamentId)
      return;
    AtnTourn t;
    if (!AtnGetTourn(tournamentId, &t)) {
      // Gone before the refresh: nothing to describe.
      for (uint32_t code = 0; code <= DETAIL_SCHEDULE; ++code)
        FrameShow(Child(m_frameId, code), false);
      FrameInvalidateLayout(m_frameId);
      return;
    }
    AtnDetailTexts texts;
    AtnBuildDetail(t, &texts);
    auto set = [&](uint32_t code, const char16_t *coded) {
      uint32_t child = Child(m_frameId, code);
      FrameShow(child, coded != nullptr);
      if (!coded)
        return;
      if (code == DETAIL_TITLE)
        CtlTextSetCodedText(child, coded);
      else
        CtlTextMlSetCodedText(child, coded);
    };
    set(DETAIL_EXTRA, texts.extra);
    set(DETAIL_COST, texts.cost);
    set(DETAIL_DESCRIPTION, texts.description);
    set(DETAIL_TITLE, texts.title);
    set(DETAIL_LIMITS, texts.limits);
    set(DETAIL_SCHEDULE, texts.schedule);
    FrameInvalidateLayout(m_frameId);
  }

  // From the top: the title, the description and a line's gap, the
  // schedule, the limits, the optional number and the cost.
  static constexpr uint32_t ORDER[] = {DETAIL_TITLE,  DETAIL_DESCRIPTION, DETAIL_SCHEDULE,
                                       DETAIL_LIMITS, DETAIL_EXTRA,       DETAIL_COST};

  float Height(float width) const {
    const float line = FrameGetFontHeight(m_frameId);
    float h = 0;
    for (uint32_t code : ORDER) {
      if (!Shown(code))
        continue;
      h += LineHeight(code, width);
      if (code == DETAIL_DESCRIPTION)
        h += line;
    }
    return h;
  }

  void OnLayout(const FrameLayoutRec *rec) override {
    const float line = FrameGetFontHeight(m_frameId);
    float top = rec->clientHeight;
    for (uint32_t code : ORDER) {
      if (!Shown(code))
        continue;
      const float h = LineHeight(code, rec->clientWidth);
      Place(Child(m_frameId, code), 0, top - h + LINE_INSET, rec->clientWidth, h - 2 * LINE_INSET);
      top -= h;
      if (code == DETAIL_DESCRIPTION)
        top -= line;
    }
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, Height(rec->availWidth)};
  }
};

float DetailHeight(uint32_t detail, float width) {
  FramePoint size = {0, 0};
  if (detail)
    FrameMeasure(&size, detail, {width, 0});
  return size.y;
}

int32_t AtnDetailProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *d = UiCtlInstance<CAtnTournamentDetail>(hdr);
    if (hdr->msgId == 70)
      d->Refresh();
    else if (hdr->msgId == 71)
      d->tournamentId = (uint32_t)(uintptr_t)param;
  }
  return UiCtlInstanceProc<CAtnTournamentDetail>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Tournament list entries and the list with its detail pane.

enum : uint32_t {
  ENTRY_SELECTION = 0,
  ENTRY_TITLE = 1,
  ENTRY_REGISTERED = 2,

  MSG_ENTRY_RECORD = 89,      // param: const AtnTourn *
  MSG_ENTRY_REGISTERED = 90,  // param: flag

  ENTRY_TITLE_LAYOUT = 64,
};

class CAtnTournamentEntry : public CUiWindow {
public:
  uint32_t tournamentId = 0;

  void OnCreate(void *) override {
    uint32_t title = MakeText(m_frameId, 0x20300, ENTRY_TITLE);
    CtlTextSetColor(title, COLOR_TEXT);
    CtlTextSetLayoutParam(title, ENTRY_TITLE_LAYOUT);
    // The highlight lies behind the texts.
    if (uint32_t selection =
            FrameCreate(m_frameId, 0, ENTRY_SELECTION, GmCtlSelectionProc, nullptr, nullptr))
      FrameSetZOrder(selection, -1);
  }
  void Fill(const AtnTourn &t) {
    tournamentId = t.tournamentId;
    TextWordArray title;
    CtlTextSetCodedText(Child(m_frameId, ENTRY_TITLE), AtnTitleInto(&title, t));
  }
  void SetRegistered(bool registered) {
    uint32_t mark = Child(m_frameId, ENTRY_REGISTERED);
    if (registered && !mark) {
      mark = MakeText(m_frameId, 0x20300, ENTRY_REGISTERED);
      FrameSetTextStyle(mark, 2);
      CtlTextSetCodedText(mark, TextEncodeId(TEXT_REGISTERED));
      CtlTextSetColor(mark, COLOR_SELECTED);
      FrameInvalidateLayout(m_frameId);
    } else if (!registered && mark) {
      FrameDestroy(mark);
      FrameInvalidateLayout(m_frameId);
    }
  }
  void SetSelected(bool on) {
    CtlTextSetColor(Child(m_frameId, ENTRY_TITLE), on ? COLOR_SELECTED : COLOR_TEXT);
    Send(Child(m_frameId, ENTRY_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED, on);
  }
  void OnMouseOver(uintptr_t entered) override {
    Send(Child(m_frameId, ENTRY_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, entered != 0);
  }
  void OnMouseDown(const FrameMouseMsg *mouse) override {
    if (!mouse || mouse->button != 0)
      return;
    FrameNotifyParent(m_frameId,
                      (mouse->doubleClick & 1) ? (uint32_t)NOTIFY_ENTRY_DOUBLE
                                               : (uint32_t)CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME,
                      nullptr, nullptr);
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    float left = 0, bottom = 2, right = rec->clientWidth, top = rec->clientHeight - 2;
    Place(Child(m_frameId, ENTRY_SELECTION), left, bottom, right - left, top - bottom);
    left += 4, right -= 4, bottom += 2, top -= 2;
    if (uint32_t mark = Child(m_frameId, ENTRY_REGISTERED)) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, mark, {right - left, top - bottom});
      Place(mark, right - size.x, bottom, size.x, top - bottom);
      right -= size.x + 2;
    }
    Place(Child(m_frameId, ENTRY_TITLE), left, bottom, right - left, top - bottom);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, ROW_HEIGHT};
  }
};

int32_t AtnEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *e = UiCtlInstance<CAtnTournamentEntry>(hdr);
    switch (hdr->msgId) {
      case CTL_FRAMELIST_ITEM_MSG_DESELECT: e->SetSelected(false); break;
      case CTL_FRAMELIST_ITEM_MSG_SELECT: e->SetSelected(true); break;
      case MSG_ENTRY_RECORD:
        if (param)
          e->Fill(*(const AtnTourn *)param);
        break;
      case MSG_ENTRY_REGISTERED: e->SetRegistered(param != nullptr); break;
      default: break;
    }
  }
  return UiCtlInstanceProc<CAtnTournamentEntry>(hdr, param, extra);
}

enum : uint32_t {
  LIST_CODE_VIEW = 0,
  LIST_CODE_DETAIL = 1,
  LIST_VIEW_STYLE = 0x20000,
  LIST_ENTRIES_STYLE = 0x18000,
};

AtnTourn NeedTourn(uint32_t id, const char *what) {
  AtnTourn t = {};
  bool found = AtnGetTourn(id, &t);
  ASSERT_MSG(found, what);
  return t;
}

// Entries are known by their tournament id.
uint32_t TournamentSort(uint32_t itemA, uint32_t itemB) {
  const AtnTourn lhs = NeedTourn((uint32_t)FrameGetCode(itemA), "lhsTourn");
  const AtnTourn rhs = NeedTourn((uint32_t)FrameGetCode(itemB), "rhsTourn");
  return AtnTournamentCompare(lhs, rhs);
}

class CAtnTournamentList : public CUiWindow {
public:
  uint32_t selected = 0;

  uint32_t Entries() const { return CtlViewGetPage(Child(m_frameId, LIST_CODE_VIEW)); }

  void OnCreate(void *) override {
    FrameCreate(m_frameId, 0x300, LIST_CODE_DETAIL, AtnDetailProc, nullptr, nullptr);
    const CtlViewPage page = {LIST_ENTRIES_STYLE, CtlFrameListSelProc, nullptr};
    if (uint32_t view = FrameCreate(m_frameId, LIST_VIEW_STYLE, LIST_CODE_VIEW, UiCtlViewProc,
                                    (void *)&page, nullptr))
      FrameAddClass(view, UiCtlTipProc, 0);
    CtlFrameListSetSortFunc(Entries(), TournamentSort);
  }
  void Select(uint32_t id) {
    AtnTourn t;
    selected = AtnGetTourn(id, &t) ? id : 0;
    uint32_t detail = Child(m_frameId, LIST_CODE_DETAIL);
    if (selected) {
      Send(detail, 71, selected);
      Send(detail, 70);
    }
    FrameShow(detail, selected != 0);
    FrameInvalidateLayout(m_frameId);
    FrameNotifyParent(m_frameId, 7, (void *)(uintptr_t)selected, nullptr);
  }
  // Entries are kept between refreshes: only the tournaments that came or
  // went are added or removed, so the selection and the scroll position
  // stay where the player left them.
  void Refresh() {
    const uint32_t entries = Entries();
    if (!entries)
      return;
    if (!AtnTournCount()) {
      CtlFrameListClear(entries);
      return;
    }
    const bool wasEmpty = CtlFrameListIsEmpty(entries);
    std::vector<AtnTourn> all;
    AtnTourn t;
    // An id of 0 is the server's mistake: such a record is not listed.
    for (uint32_t cursor = 0; AtnNextTourn(&cursor, &t);)
      if (t.tournamentId)
        all.push_back(t);
    std::sort(all.begin(), all.end(),
              [](const AtnTourn &a, const AtnTourn &b) { return a.tournamentId < b.tournamentId; });
    std::vector<uint32_t> ids, gone;
    for (const AtnTourn &tourn : all)
      ids.push_back(tourn.tournamentId);
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      if (!std::binary_search(ids.begin(), ids.end(), code))
        gone.push_back(code);
      CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    for (uint32_t id : gone)
      CtlFrameListRemoveItem(entries, id);
    for (const AtnTourn &tourn : all) {
      uint32_t entry = CtlFrameListGetItemFrameId(entries, tourn.tournamentId);
      if (!entry)
        entry = CtlFrameListAddItem(entries, 0, tourn.tournamentId, AtnEntryProc, nullptr);
      FrameSendMessage(entry, MSG_ENTRY_RECORD, (void *)&tourn, nullptr);
    }
    // A start time may have moved.
    CtlFrameListSort(entries);
    if (wasEmpty) {
      uint32_t first = 0, firstCode = 0;
      CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
      // Every record may have been refused (an id of 0): nothing to select.
      if (first)
        CtlFrameListSelectItem(entries, firstCode);
    }
    Send(Child(m_frameId, LIST_CODE_DETAIL), 70);
  }
  void MarkRegistered() {
    const uint32_t entries = Entries();
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      Send(item, MSG_ENTRY_REGISTERED, AtnRegisteredInstance(code) != 0);
      CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->childCode != (int32_t)LIST_CODE_VIEW)
      return;
    switch (n->notifyId) {
      case CTL_FRAMELIST_NOTIFY_ITEM:
        if (n->a && ((const FrameNotifyRec *)n->a)->notifyId == NOTIFY_ENTRY_DOUBLE)
          FrameNotifyParent(m_frameId, 6, nullptr, nullptr);
        break;
      // The detail pane goes with the selection.
      case CTL_FRAMELIST_NOTIFY_DESELECTED: Select(0); break;
      case CTL_FRAMELIST_NOTIFY_SELECTED: Select((uint32_t)(uintptr_t)n->a); break;
      default: break;
    }
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    const float line = FrameGetFontHeight(m_frameId);
    FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
    uint32_t detail = Child(m_frameId, LIST_CODE_DETAIL);
    if (detail && selected) {
      float h = DetailHeight(detail, rec->clientWidth);
      bool fits = h <= rec->clientHeight / 2;
      FrameShow(detail, fits);
      if (fits) {
        Place(detail, 0, 0, rec->clientWidth, h);
        r.y0 = h + line;
      }
    }
    Place(Child(m_frameId, LIST_CODE_VIEW), r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  }
};

int32_t AtnTournamentListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CAtnTournamentList>(hdr);
    if (hdr->msgId == 70)
      list->Refresh();
    else if (hdr->msgId == 71)
      list->MarkRegistered();
  }
  return UiCtlInstanceProc<CAtnTournamentList>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// List page: heading, list, view and close buttons.

class CAtnListPage : public CUiWindow {
public:
  uint32_t selected = 0;

  void OnCreate(void *) override {
    MakeButton(m_frameId, 0, TEXT_CLOSE);
    FrameEnable(MakeButton(m_frameId, 1, TEXT_VIEW), false);
    CtlTextSetCodedText(MakeText(m_frameId, 0x100, 2), TextEncodeId(TEXT_LIST_HEADING));
    FrameCreate(m_frameId, 0, 3, AtnTournamentListProc, nullptr, nullptr);
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    if (n->childCode == 0 && n->notifyId == NOTIFY_CLICKED) {
      FrameNotifyParent(m_frameId, NOTIFY_LIST_CLOSE, nullptr, nullptr);
    } else if (n->childCode == 1 && n->notifyId == NOTIFY_CLICKED) {
      FrameNotifyParent(m_frameId, NOTIFY_LIST_VIEW, (void *)(uintptr_t)selected, nullptr);
    } else if (n->childCode == 3 && n->notifyId == 6) {
      // A double click is the view button's click, which does nothing while
      // nothing is selected.
      Send(Child(m_frameId, 1), CTL_BTN_MSG_CLICK);
    } else if (n->childCode == 3 && n->notifyId == 7) {
      selected = (uint32_t)(uintptr_t)n->a;
      FrameEnable(Child(m_frameId, 1), selected != 0);
    }
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    const float line = FrameGetFontHeight(m_frameId);
    const float w = rec->clientWidth, h = rec->clientHeight;
    const float bh = line * 1.8f;
    Place(Child(m_frameId, 2), 0, h - line * 1.5f, w, line * 1.5f);
    const float closeWidth = ButtonWidth(Child(m_frameId, 0), w / 2);
    const float viewWidth = ButtonWidth(Child(m_frameId, 1), w / 2);
    Place(Child(m_frameId, 0), w - closeWidth, 0, closeWidth, bh);
    Place(Child(m_frameId, 1), w - closeWidth - 4 - viewWidth, 0, viewWidth, bh);
    Place(Child(m_frameId, 3), 0, bh + line, w, h - line * 2.5f - bh - line);
  }
};

// ---------------------------------------------------------------------------
// Party rows, groups and the party list.

class CAtnPartyRow : public CUiWindow {
public:
  uint32_t rowKind = 5;
  bool columns = false;

  void OnCreate(void *) override {
    MakeText(m_frameId, 0xa0000, 0);
    for (uint32_t code = 1; code <= 4; ++code)
      MakeText(m_frameId, 0xa4000, code);
    FrameSetMouseFlags(m_frameId, 0, ~0u);
  }
  void Fill(const AtnRow &row, const AtnParty &p) {
    rowKind = row.rowKind;
    TextWordArray name, wrapped;
    if (p.tag && p.tag[0])
      TextEncodeIdArgsInto(&name, TEXT_NAME_TAG, TEXT_PARAM_LITERAL_FIRST, p.name,
                           TEXT_PARAM_LITERAL_FIRST + 1, p.tag, 0);
    else
      TextEncodeIdArgsInto(&name, TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, p.name, 0);
    const char16_t *shown = name.Ptr();
    if (p.seed)
      shown = TextEncodeIdArgsInto(&wrapped, TEXT_SEED, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                                   TEXT_PARAM_NUM_FIRST, p.seed, 0);
    else if (row.stage != 0)
      shown = TextEncodeIdArgsInto(&wrapped, TEXT_NO_SEED, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
    CtlTextSetCodedText(Child(m_frameId, 0), shown);
    const uint32_t color =
        row.group == ATN_GROUP_ALL && row.stage == 2 ? COLOR_GREY : COLOR_TEXT;
    for (uint32_t code = 0; code <= 4; ++code)
      CtlTextSetColor(Child(m_frameId, code), color);
    columns = row.stage != 0;
    for (uint32_t code = 1; code <= 4; ++code)
      FrameShow(Child(m_frameId, code), columns);
    if (columns) {
      const AtnStats &s = p.stats[row.group == ATN_GROUP_ACTIVE ? 1 : 0];
      CtlTextSetCodedText(Child(m_frameId, 1),
                          p.number ? TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, p.number, 0)
                                   : TextEncodeId(TEXT_NO_NUMBER));
      CtlTextSetCodedText(Child(m_frameId, 2),
                          TextEncodeIdArgs(TEXT_RECORD, TEXT_PARAM_NUM_FIRST, s.s[0] + s.s[3],
                                           TEXT_PARAM_NUM_FIRST + 1, s.s[1],
                                           TEXT_PARAM_NUM_FIRST + 2, s.s[2], 0));
      char16_t digits[16];
      uint32_t v = s.s[4], n = 0;
      char16_t rev[16];
      do {
        rev[n++] = (char16_t)(u'0' + v % 10);
        v /= 10;
      } while (v && n < 15);
      while (n < 3)
        rev[n++] = u'0';
      for (uint32_t i = 0; i < n; ++i)
        digits[i] = rev[n - 1 - i];
      digits[n] = 0;
      CtlTextSetCodedText(Child(m_frameId, 3),
                          TextEncodeIdArgs(TEXT_RATING, TEXT_PARAM_NUM_FIRST, s.s[5],
                                           TEXT_PARAM_LITERAL_FIRST, digits, 0));
      CtlTextSetCodedText(Child(m_frameId, 4), TextEncodeId(AtnStatusText(p.status)));
    }
    FrameContentInvalidate(m_frameId);
    FrameInvalidateLayout(m_frameId);
  }
  void OnDraw(const FrameDrawRec *draw) override {
    uint32_t color = rowKind == 0 ? (uint32_t)COLOR_PAIR_A : rowKind == 2 ? (uint32_t)COLOR_PAIR_B : 0u;
    if (!color)
      return;
    if (draw->dirtyLayers & 1) {
      // One band covers both rows of a pair: this row's content and as
      // much again below it, where the second row's content lies.
      FrameRect r = draw->clientRect;
      const float h = r.y1 - r.y0;
      r.x0 += 4, r.x1 -= 4, r.y0 -= h;
      if (HGrMaterial band = GrBuildSolidMaterial(color, BAND_MATERIAL_FLAGS, 0)) {
        FrameContentAddMaterial(m_frameId, r, band, {1, 1}, {0, 0}, 0, nullptr);
        HandleCloseSafe(band);
      }
    }
    if (draw->dirtyLayers & 4) {
      // The pair's edge at the left, from just below this row's top to as
      // far into the row below.
      const FrameRect &f = draw->frameRect;
      const float top = f.y1 - 3, reach = top - f.y0;
      const FrameRect strip = {f.x0, f.y0 - reach, f.x0 + 48, top};
      FrameContentAddArt(m_frameId, strip, UiCtlArt(ART_ROW_STRIP).text, Coord2u(64, 64),
                         FramePoint{16, 0}, FramePoint{48, 64}, 7, 0, 2, nullptr);
    }
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, ROW_HEIGHT};
  }
  void OnGetInsets(FrameRect *insets) override {
    if (!insets)
      return;
    // A pair gets its extra space at its outer edges.
    if (rowKind == 0 || rowKind == 2)
      insets->x0 = 11, insets->y1 = 4;
    else if (rowKind == 1 || rowKind == 3)
      insets->x0 = 11, insets->y0 = 4;
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    float left = 4, right = rec->clientWidth - 4;
    const float h = rec->clientHeight;
    if (columns) {
      Place(Child(m_frameId, 1), left, 0, 40, h);
      left += 42;
      Place(Child(m_frameId, 4), right - 100, 0, 100, h);
      right -= 102;
      Place(Child(m_frameId, 2), right - 80, 0, 80, h);
      right -= 82;
      Place(Child(m_frameId, 3), right - 80, 0, 80, h);
      right -= 82;
    }
    Place(Child(m_frameId, 0), left, 0, right - left, h);
  }
};

struct AtnRowFill {
  AtnRow row;
  AtnParty party;
};

int32_t AtnPartyRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId == 70 && param) {
    const auto *fill = (const AtnRowFill *)param;
    UiCtlInstance<CAtnPartyRow>(hdr)->Fill(fill->row, fill->party);
  }
  return UiCtlInstanceProc<CAtnPartyRow>(hdr, param, extra);
}

constexpr uint32_t HEADER_TIP_FLAGS = 4096;
constexpr uint32_t HEADER_TEXT_STYLE = 3;

// The column header row: number, name, rating, record and status, at the
// widths of the rows' columns; the name column's title follows the
// tournament type.
class CAtnColumnHeader : public CUiWindow {
public:
  void OnCreate(void *) override {
    const struct {
      uint32_t code, style, text, tip;
    } COLUMNS[] = {{1, 0x84000, 59851, 61752}, {5, 0x84000, 61754, 61755},
                   {4, 0x84000, 59852, 61753}, {3, 0x84000, 59853, 61751},
                   {2, 0x82000, 59850, 0}};
    // The column titles take the header's own text style.
    FrameSetTextStyle(m_frameId, HEADER_TEXT_STYLE);
    for (const auto &c : COLUMNS) {
      uint32_t text = MakeText(m_frameId, c.style, c.code);
      CtlTextSetCodedText(text, TextEncodeId(c.text));
      CtlTextSetColor(text, COLOR_SELECTED);
      if (c.tip)
        SetTip(text, c.tip);
    }
    SetType(0);
  }
  void SetType(uint32_t type) {
    uint32_t name = Child(m_frameId, 2);
    CtlTextSetCodedText(name, TextEncodeId(type == 1 ? 59849 : 59850));
    SetTip(name, type == 1 ? 61749 : 61750);
  }
  static void SetTip(uint32_t frame, uint32_t textId) {
    if (!frame)
      return;
    const char16_t *coded = TextEncodeId(textId);
    FrameSetTooltip(frame, HEADER_TIP_FLAGS, UiTipTextProc, (void *)coded,
                    (uint32_t)((StrLen(coded) + 1) * sizeof(char16_t)));
    FrameSetTooltipPlacement(frame, 10, 3, {0, 0});
    FrameSetMouseFlags(frame, MOUSE_FLAG_MOVE, 0);
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    float left = 4, right = rec->clientWidth - 4;
    const float h = rec->clientHeight;
    Place(Child(m_frameId, 1), left, 0, 40, h);
    left += 42;
    Place(Child(m_frameId, 5), right - 100, 0, 100, h);
    right -= 102;
    Place(Child(m_frameId, 4), right - 80, 0, 80, h);
    right -= 82;
    Place(Child(m_frameId, 3), right - 80, 0, 80, h);
    right -= 82;
    Place(Child(m_frameId, 2), left, 0, right - left, h);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {rec->availWidth, FrameGetFontHeight(m_frameId) + 6};
  }
};

int32_t AtnColumnHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId == 70)
    UiCtlInstance<CAtnColumnHeader>(hdr)->SetType((uint32_t)(uintptr_t)param);
  return UiCtlInstanceProc<CAtnColumnHeader>(hdr, param, extra);
}

enum : uint32_t {
  PLIST_VIEW = 0,
  PLIST_EMPTY = 1,

  GROUP_HEADER = 0,
  GROUP_ROWS = 1,
  GROUP_ROWS_STYLE = 0x4200,

  MSG_GROUP_ADD_ROW = 71,  // param: const AtnRowFill *
  MSG_GROUP_BEGIN = 72,    // rows follow from the first
  MSG_GROUP_SETUP = 73,    // param: const uint32_t[2] {group, stage}
  MSG_GROUP_END = 74,      // rows past the last one given go
};

// The flag preference that keeps a group's collapsed state.
uint32_t CollapseFlag(uint32_t group) {
  uint32_t flag = group == ATN_GROUP_ACTIVE ? (uint32_t)PREF_FLAG_GROUP_1
                  : group == ATN_GROUP_ALL  ? (uint32_t)PREF_FLAG_GROUP_2
                                            : (uint32_t)PREF_FLAGS;
  ASSERT_MSG(flag != PREF_FLAGS, "prefFlag != PREF_FLAGS");
  return flag;
}

// A party group: a collapsible header and its rows. Rows are refilled in
// place, the n-th row of a refresh in the n-th row frame.
class CAtnPartyCategory : public CUiWindow {
public:
  uint32_t group = 3, stage = ATN_STAGE_UNKNOWN, rowCount = 0;

  uint32_t Rows() const { return Child(m_frameId, GROUP_ROWS); }

  void OnCreate(void *) override {
    FrameCreate(m_frameId, 0x300, GROUP_HEADER, UiCtlGroupHeaderProc,
                (void *)TextEncodeId(ATN_NO_TEXT), nullptr);
    FrameCreate(m_frameId, GROUP_ROWS_STYLE, GROUP_ROWS, CtlFrameListProc, nullptr, nullptr);
    // The mouse reaches the rows' columns and their tooltips.
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    FrameSetMouseFlags(Rows(), 0, ~0u);
  }
  bool Open() const {
    return group == ATN_GROUP_FLAT || !PrefGetFlag(CollapseFlag(group));
  }
  void Setup(uint32_t g, uint32_t s) {
    // The name is decoded anew only when it changes, not at every refresh.
    const bool renamed = g != group || s != stage;
    group = g, stage = s;
    uint32_t header = Child(m_frameId, GROUP_HEADER);
    FrameShow(header, g != ATN_GROUP_FLAT);
    if (g != ATN_GROUP_FLAT) {
      if (renamed)
        FrameSendMessage(header, UI_GROUP_MSG_SET_NAME, (void *)TextEncodeId(AtnGroupName(s, g)),
                         nullptr);
      Send(header, UI_GROUP_MSG_SET_OPEN, Open());
    }
    FrameShow(Rows(), Open());
    Relayout();
  }
  void Relayout() {
    FrameInvalidateLayout(m_frameId);
    FrameRecalcLayout(m_frameId);
  }
  void AddRow(const AtnRowFill &fill) {
    const uint32_t code = ++rowCount;
    uint32_t row = CtlFrameListGetItemFrameId(Rows(), code);
    if (!row)
      row = CtlFrameListAddItem(Rows(), 0, code, AtnPartyRowProc, nullptr);
    FrameSendMessage(row, 70, (void *)&fill, nullptr);
  }
  void EndRows() {
    for (uint32_t code = rowCount + 1; CtlFrameListGetItemFrameId(Rows(), code); ++code)
      CtlFrameListRemoveItem(Rows(), code);
    Relayout();
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->childCode != (int32_t)GROUP_HEADER || n->notifyId != UI_GROUP_NOTIFY_TOGGLED ||
        group == ATN_GROUP_FLAT)
      return;
    const bool open = n->a != nullptr;
    PrefSetFlag(CollapseFlag(group), !open);
    FrameShow(Rows(), open);
    Relayout();
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
    uint32_t header = Child(m_frameId, GROUP_HEADER);
    if (header && FrameIsShown(header))
      FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &r, nullptr);
    if (uint32_t rows = Rows(); rows && FrameIsShown(rows))
      FrameMarginsPlace(rows, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (!rec || !rec->desired)
      return;
    FrameRect r = {0, 0, rec->availWidth, rec->availHeight > 0 ? rec->availHeight : 0};
    FramePoint used = {0, 0};
    const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT;
    uint32_t header = Child(m_frameId, GROUP_HEADER);
    if (header && FrameIsShown(header))
      FrameMarginsMeasure(header, flags, &r, &used, nullptr);
    if (uint32_t rows = Rows(); rows && FrameIsShown(rows)) {
      FramePoint inner = {0, 0};
      FrameMarginsMeasure(rows, flags, &r, &inner, nullptr);
      used.y += inner.y;
    }
    *rec->desired = {rec->availWidth, used.y};
  }
};

int32_t AtnPartyCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *c = UiCtlInstance<CAtnPartyCategory>(hdr);
    switch (hdr->msgId) {
      case MSG_GROUP_ADD_ROW:
        if (param)
          c->AddRow(*(const AtnRowFill *)param);
        break;
      case MSG_GROUP_BEGIN: c->rowCount = 0; break;
      case MSG_GROUP_SETUP:
        if (param)
          c->Setup(((const uint32_t *)param)[0], ((const uint32_t *)param)[1]);
        break;
      case MSG_GROUP_END: c->EndRows(); break;
      default: break;
    }
  }
  return UiCtlInstanceProc<CAtnPartyCategory>(hdr, param, extra);
}

uint32_t GroupSort(uint32_t itemA, uint32_t itemB) {
  return (uint32_t)FrameGetCode(itemA) > (uint32_t)FrameGetCode(itemB);
}

class CAtnPartyList : public CUiWindow {
public:
  uint32_t m_instanceId = 0, m_tournId = 0, stage = ATN_STAGE_UNKNOWN, sort = 2;

  uint32_t View() const { return Child(m_frameId, PLIST_VIEW); }
  uint32_t Groups() const { return CtlViewGetPage(View()); }

  void OnCreate(void *) override {
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    if (uint32_t view =
            FrameCreate(m_frameId, LIST_VIEW_STYLE, PLIST_VIEW, UiCtlViewProc, (void *)&page, nullptr))
      FrameAddClass(view, UiCtlTipProc, 0);
    const CtlViewPage header = {0, AtnColumnHeaderProc, nullptr};
    CtlViewSetHeader(View(), &header);
    CtlFrameListSetSortFunc(Groups(), GroupSort);
    const CtlViewPage text = {0, CtlTextProc, nullptr};
    uint32_t empty =
        FrameCreate(m_frameId, LIST_VIEW_STYLE, PLIST_EMPTY, UiCtlViewProc, (void *)&text, nullptr);
    CtlTextSetColor(CtlViewGetPage(empty), COLOR_TEXT);
    FrameShow(empty, false);
  }
  void Clear() { CtlFrameListClear(Groups()); }
  static bool Read(void *param, uint32_t index, AtnParty *out) {
    auto *self = (CAtnPartyList *)param;
    return AtnGetParty(self->m_tournId, self->m_instanceId, index, out);
  }
  // The groups and their rows are filled again in place, so that the view
  // keeps its scroll position across the refreshes that come every few
  // seconds.
  void Refresh() {
    ASSERT_MSG(m_tournId, "m_tournId");
    AtnTourn t;
    if (!AtnGetTourn(m_tournId, &t)) {
      ASSERT_MSG(false, "tourn");
      return;
    }
    const uint32_t count = AtnPartyCount(m_tournId, m_instanceId);
    stage = AtnTournamentStage(t);
    CtlViewShowHeader(View(), count && stage);
    const uint32_t groups = Groups();
    TArray<AtnRow> rows(64);
    if (count)
      AtnFillRows(stage, sort, Read, this, &rows);
    bool used[3] = {};
    uint32_t group = ~0u, frame = 0;
    for (uint32_t i = 0; i < rows.Count(); ++i) {
      const AtnRow &row = rows[i];
      if (row.group != group) {
        if (frame)
          Send(frame, MSG_GROUP_END);
        group = row.group;
        frame = CtlFrameListGetItemFrameId(groups, group);
        if (!frame)
          frame = CtlFrameListAddItem(groups, 0, group, AtnPartyCategoryProc, nullptr);
        const uint32_t setup[2] = {group, stage};
        FrameSendMessage(frame, MSG_GROUP_SETUP, (void *)setup, nullptr);
        Send(frame, MSG_GROUP_BEGIN);
        if (group < 3)
          used[group] = true;
      }
      AtnRowFill fill = {row, {}};
      bool read = Read(this, row.party, &fill.party);
      ASSERT_MSG(read, "party");
      if (read)
        FrameSendMessage(frame, MSG_GROUP_ADD_ROW, &fill, nullptr);
    }
    if (frame)
      Send(frame, MSG_GROUP_END);
    for (uint32_t g = 0; g < 3; ++g)
      if (!used[g] && CtlFrameListGetItemFrameId(groups, g))
        CtlFrameListRemoveItem(groups, g);
    FrameShow(View(), count != 0);
    uint32_t empty = Child(m_frameId, PLIST_EMPTY);
    FrameShow(empty, count == 0);
    if (!count)
      CtlTextSetCodedText(CtlViewGetPage(empty),
                          TextEncodeId(stage == 0 ? TEXT_NO_PARTIES_0 : TEXT_NO_PARTIES));
    FrameInvalidateLayout(m_frameId);
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Place(View(), 0, 0, rec->clientWidth, rec->clientHeight);
    Place(Child(m_frameId, PLIST_EMPTY), 0, 0, rec->clientWidth, rec->clientHeight);
  }
};

int32_t AtnPartyListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CAtnPartyList>(hdr);
    switch (hdr->msgId) {
      case 70:
        list->Refresh();
        break;
      case 71: {
        const uint32_t *ids = (const uint32_t *)param;
        list->m_tournId = ids ? ids[0] : 0;
        list->m_instanceId = ids ? ids[1] : 0;
        list->Clear();
        AtnTourn t;
        if (AtnGetTourn(list->m_tournId, &t))
          Send(CtlViewGetHeader(list->View()), 70, t.type);
        break;
      }
      case 72:
        list->sort = (uint32_t)(uintptr_t)param;
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CAtnPartyList>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Parties page.

enum : uint32_t {
  PAGE_DETAIL = 0,
  PAGE_BACK = 1,
  PAGE_CLOSE = 2,
  PAGE_TITLE = 3,
  PAGE_INSTANCE = 4,
  PAGE_SORT = 5,
  PAGE_LIST = 6,

  TEXT_SORT_FLAT = 64053,   // choice 1
  TEXT_SORT_PAIRS = 64051,  // choice 0
  TEXT_SORT_PAIRS_TIP = 64052,
  TEXT_SORT_FLAT_TIP = 64054,
};

class CAtnViewParties : public CUiWindow {
public:
  uint32_t instanceCount = 0, m_instanceId = 0, stage = ATN_STAGE_UNKNOWN, m_tournId = 0;

  void OnCreate(void *) override {
    FrameSetTextStyle(MakeText(m_frameId, 0x80100, PAGE_TITLE), 8);
    FrameCreate(m_frameId, 0x100, PAGE_INSTANCE, UiCtlDropListProc, nullptr, nullptr);
    UiCtlDropMenuCreate menu = {nullptr, nullptr};
    uint32_t sort = FrameCreate(m_frameId, 0x100, PAGE_SORT, UiCtlDropMenuProc, &menu, nullptr);
    uint32_t button = 0;
    FrameSendMessage(sort, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
    if (button)
      FrameAddClass(button, AtnSortIcon, 0);
    MakeButton(m_frameId, PAGE_BACK, TEXT_BACK);
    MakeButton(m_frameId, PAGE_CLOSE, TEXT_CLOSE);
    FrameCreate(m_frameId, 0, PAGE_LIST, AtnPartyListProc, nullptr, nullptr);
    FrameCreate(m_frameId, 0x100, PAGE_DETAIL, AtnDetailProc, nullptr, nullptr);
  }
  bool BackShown() const { return FrameIsShown(Child(m_frameId, PAGE_BACK)); }
  void Vanished() {
    FrameNotifyParent(m_frameId, BackShown() ? NOTIFY_BACK : NOTIFY_CLOSE, nullptr, nullptr);
  }
  void RebuildDrop() {
    uint32_t drop = Child(m_frameId, PAGE_INSTANCE);
    Send(drop, CTL_DROPLIST_MSG_CLEAR);
    FrameShow(drop, instanceCount != 0);
    uint32_t registered = AtnRegisteredInstance(m_tournId);
    for (uint32_t i = 1; i <= instanceCount; ++i) {
      uint32_t textId = stage == 0 ? TEXT_INSTANCE_0
                                   : i == registered ? TEXT_INSTANCE_OWN : TEXT_INSTANCE;
      CtlDropListAdd add = {TextEncodeIdArgs(textId, TEXT_PARAM_NUM_FIRST, i, 0), i};
      FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, &add, nullptr);
    }
    if (m_instanceId && m_instanceId - 1 < instanceCount)
      Send(drop, CTL_DROPLIST_MSG_SET_SELECTION, m_instanceId - 1);
  }
  void Refresh() {
    AtnTourn t;
    if (!m_tournId || !m_instanceId)
      return;
    if (!AtnGetTourn(m_tournId, &t)) {
      Vanished();
      return;
    }
    Send(Child(m_frameId, PAGE_LIST), 70);
    Send(Child(m_frameId, PAGE_DETAIL), 70);
    const char16_t *title;
    if (t.period == 0 || t.period == 5)
      title = TextEncodeId(TEXT_TITLE_PERIOD_05);
    else if (t.period == 1)
      title = TextEncodeId(TEXT_TITLE_PERIOD_1);
    else
      title = TextEncodeIdArgs(TEXT_TITLE_FORMAT, TEXT_PARAM_CODED_FIRST,
                               ConstTournamentFormatName(t.formatKind, t.formatFirst,
                                                         t.formatSecond),
                               0);
    CtlTextSetCodedText(Child(m_frameId, PAGE_TITLE), title);
    FrameInvalidateLayout(m_frameId);
  }
  void SetInstance(uint32_t instance) {
    ASSERT_MSG(instance, "instanceId");
    m_instanceId = instance;
    if (instance - 1 < instanceCount)
      Send(Child(m_frameId, PAGE_INSTANCE), CTL_DROPLIST_MSG_SET_SELECTION, instance - 1);
    uint32_t ids[2] = {m_tournId, m_instanceId};
    FrameSendMessage(Child(m_frameId, PAGE_LIST), 71, ids, nullptr);
  }
  void UpdateSortShown() {
    FrameShow(Child(m_frameId, PAGE_SORT), stage != 0 && instanceCount != 0);
    FrameInvalidateLayout(m_frameId);
  }
  void SetSort(uint32_t choice) {
    PrefSetValue(PREF_PARTY_SORT, choice);
    uint32_t menu = Child(m_frameId, PAGE_SORT);
    Send(menu, UI_DROPMENU_MSG_SET_VALUE, choice);
    uint32_t button = 0;
    FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
    if (button) {
      const uint32_t tip = choice == 0   ? (uint32_t)TEXT_SORT_PAIRS_TIP
                           : choice == 1 ? (uint32_t)TEXT_SORT_FLAT_TIP
                                         : (uint32_t)ATN_NO_TEXT;
      if (tip == ATN_NO_TEXT) {
        FrameClearTooltip(button);
      } else {
        const char16_t *coded = TextEncodeId(tip);
        FrameSetTooltip(button, 0, UiTipTextProc, (void *)coded,
                        (uint32_t)((StrLen(coded) + 1) * sizeof(char16_t)));
      }
    }
    Send(Child(m_frameId, PAGE_LIST), 72, choice);
  }
  void TournChanged() {
    AtnTourn t;
    if (!AtnGetTourn(m_tournId, &t)) {
      Vanished();
      return;
    }
    Send(Child(m_frameId, PAGE_DETAIL), 70);
    uint32_t newStage = AtnTournamentStage(t);
    if (newStage != stage || t.instanceCount != instanceCount) {
      if (newStage != stage) {
        stage = newStage;
        UpdateSortShown();
      }
      stage = newStage;
      instanceCount = t.instanceCount;
      RebuildDrop();
    }
  }
  void SetTourn(uint32_t id) {
    m_tournId = id;
    Send(Child(m_frameId, PAGE_DETAIL), 71, id);
    AtnTourn t;
    if (AtnGetTourn(id, &t)) {
      instanceCount = t.instanceCount;
      stage = AtnTournamentStage(t);
    }
    RebuildDrop();
    UpdateSortShown();
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    if (n->childCode == PAGE_BACK && n->notifyId == NOTIFY_CLICKED)
      FrameNotifyParent(m_frameId, NOTIFY_BACK, nullptr, nullptr);
    else if (n->childCode == PAGE_CLOSE && n->notifyId == NOTIFY_CLICKED)
      FrameNotifyParent(m_frameId, NOTIFY_CLOSE, nullptr, nullptr);
    else if (n->childCode == PAGE_INSTANCE && n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
      FrameNotifyParent(m_frameId, NOTIFY_INSTANCE, (void *)((uintptr_t)n->a + 1), nullptr);
    else if (n->childCode == PAGE_SORT && n->notifyId == UI_DROPMENU_NOTIFY_FILL)
      FillSortMenu();
    else if (n->childCode == PAGE_SORT && n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
      FrameNotifyParent(m_frameId, NOTIFY_SORT, n->a, nullptr);
  }
  void FillSortMenu() {
    static const struct {
      uint32_t choice, textId;
    } ENTRIES[] = {{1, TEXT_SORT_FLAT}, {0, TEXT_SORT_PAIRS}};
    for (const auto &e : ENTRIES) {
      UiCtlDropMenuEntry entry = {
          e.choice, {nullptr, AtnSortIcon, (void *)&e.choice, TextEncodeId(e.textId)}};
      FrameSendMessage(Child(m_frameId, PAGE_SORT), UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
    }
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    const float line = FrameGetFontHeight(m_frameId);
    const float w = rec->clientWidth;
    float top = rec->clientHeight;
    uint32_t detail = Child(m_frameId, PAGE_DETAIL);
    float dh = DetailHeight(detail, w);
    Place(detail, 0, top - dh, w, dh);
    top -= dh + line;
    const float strip = line * 1.8f;
    uint32_t sort = Child(m_frameId, PAGE_SORT);
    const float sortWidth = FrameIsShown(sort) ? strip + 4 : 0;
    Place(sort, w - strip, top - strip, strip, strip);
    // The instance choice is as wide as its longest name needs.
    uint32_t drop = Child(m_frameId, PAGE_INSTANCE);
    FramePoint dropSize = {0, 0};
    if (drop)
      FrameMeasure(&dropSize, drop, {w / 2, strip});
    const float dropWidth = std::clamp(dropSize.x, DROP_MIN_WIDTH, std::max(DROP_MIN_WIDTH, w / 2));
    Place(drop, w - dropWidth - sortWidth, top - strip, dropWidth, strip);
    Place(Child(m_frameId, PAGE_TITLE), 0, top - strip, w - dropWidth - 4 - sortWidth, strip);
    top -= strip + line / 2;
    const float bh = line * 1.8f;
    const float closeWidth = ButtonWidth(Child(m_frameId, PAGE_CLOSE), w / 2);
    const float backWidth = ButtonWidth(Child(m_frameId, PAGE_BACK), w / 2);
    Place(Child(m_frameId, PAGE_CLOSE), w - closeWidth, 0, closeWidth, bh);
    Place(Child(m_frameId, PAGE_BACK), w - closeWidth - 4 - backWidth, 0, backWidth, bh);
    float bottom = bh + line;
    Place(Child(m_frameId, PAGE_LIST), 0, bottom, w, top - bottom);
  }
};

// ---------------------------------------------------------------------------
// The window.

class CAtnMain : public CUiWindow {
public:
  uint32_t m_instanceId = 0, m_tournId = 0, page = ATN_PAGE_NONE;

  uint32_t Parties() const { return Child(m_frameId, ATN_CHILD_PARTIES); }
  uint32_t List() const { return Child(m_frameId, ATN_CHILD_LIST); }

  void OnCreate(void *createParam) override {
    // Opened by an agent (the tournament keeper), the window bears its name:
    // the game view hands over the agent notice's record {agent}.
    const uint32_t agent = createParam ? *(const uint32_t *)createParam : 0;
    const char16_t *name = agent && AgentExists(agent) ? CharCliAgentGetName(agent) : nullptr;
    FrameSetTitle(m_frameId, name && TextValidateCoded(name) ? name
                                                            : TextEncodeId(TEXT_TITLE_AGENTLESS));
    FrameCreate(m_frameId, 0, ATN_CHILD_LIST, AtnListPageProc, nullptr, nullptr);
    FrameCreate(m_frameId, 0, ATN_CHILD_PARTIES, AtnPartiesPageProc, nullptr, nullptr);
    for (uint32_t message : {(uint32_t)UI_MSG_REGISTRATIONS, (uint32_t)UI_MSG_TOURNAMENTS,
                             (uint32_t)UI_MSG_PARTIES, (uint32_t)ATN_MSG_WINDOW_QUERY})
      FrameRegisterMessage(m_frameId, message);
    uintptr_t open[1] = {1};
    FrameBroadcastMessage(ATN_MSG_WINDOW_OPEN, open, nullptr);
    ShowList();
  }
  void OnDestroy() override {
    uintptr_t closed[1] = {0};
    FrameBroadcastMessage(ATN_MSG_WINDOW_OPEN, closed, nullptr);
  }
  void Rearm() {
    FrameKillTimer(m_frameId, ATN_TIMER_PARTIES);
    FrameSetTimer(m_frameId, ATN_TIMER_PARTIES, TIMER_SECONDS);
  }
  void RequestParties() {
    if (page == ATN_PAGE_PARTIES) {
      ASSERT_MSG(m_tournId, "m_tournId");
      ASSERT_MSG(m_instanceId, "m_instanceId");
      AtnRequestParties(m_tournId, m_instanceId);
    }
    Rearm();
  }
  void RefreshPage() {
    if (page == ATN_PAGE_PARTIES) {
      Send(Parties(), MSG_TOURN_CHANGED);
    } else if (page == ATN_PAGE_LIST) {
      Send(List(), MSG_LIST_REFRESH);
      Send(List(), MSG_REFRESH);
    }
  }
  void ShowList() {
    page = ATN_PAGE_LIST;
    FrameShow(List(), true);
    FrameShow(Parties(), false);
    RequestParties();
    RefreshPage();
  }
  void SetInstance(uint32_t a) {
    AtnTourn t = {};
    bool known = AtnGetTourn(m_tournId, &t);
    ASSERT_MSG(m_tournId, "m_tournId");
    uint32_t registered = a ? 0 : AtnRegisteredInstance(m_tournId);
    a = AtnChooseInstance(m_tournId, a, known ? t.instanceCount : 0, registered);
    m_instanceId = a;
    Send(Parties(), MSG_SET_INSTANCE, a);
    Send(Parties(), MSG_SET_SORT, PrefGetValue(PREF_PARTY_SORT));
  }
  // False when the window closed itself on the way (the tournament is
  // gone); this instance is freed then.
  bool ShowTournament(uint32_t id, uint32_t instance) {
    const uint32_t frame = m_frameId;
    m_tournId = id;
    Send(Parties(), MSG_SET_TOURN, id);
    SetInstance(instance);
    page = ATN_PAGE_PARTIES;
    FrameShow(Parties(), true);
    FrameShow(List(), false);
    RequestParties();
    RefreshPage();
    if (!FrameIsValid(frame))
      return false;
    Send(Parties(), MSG_REFRESH);
    if (!FrameIsValid(frame))
      return false;
    Rearm();
    return true;
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    const uint32_t value = (uint32_t)(uintptr_t)n->a;
    if (n->childCode == (int32_t)ATN_CHILD_PARTIES) {
      switch (n->notifyId) {
        case NOTIFY_BACK: ShowList(); break;
        case NOTIFY_CLOSE: CloseSoon(); break;
        case NOTIFY_INSTANCE: ShowTournament(m_tournId, value); break;
        case NOTIFY_SORT: {
          const uint32_t frame = m_frameId;
          Send(Parties(), MSG_SET_SORT, value);
          if (page == ATN_PAGE_PARTIES)
            Send(Parties(), MSG_REFRESH);
          if (FrameIsValid(frame))
            Rearm();
          break;
        }
        default: break;
      }
    } else if (n->childCode == (int32_t)ATN_CHILD_LIST) {
      if (n->notifyId == NOTIFY_LIST_CLOSE)
        CloseSoon();
      else if (n->notifyId == NOTIFY_LIST_VIEW && value)
        ShowTournament(value, 0);
    }
  }
  // A page asks to close from inside its own message: the window closes on
  // the next pass, once no page's procedure is running.
  void CloseSoon() {
    FrameKillTimer(m_frameId, ATN_TIMER_CLOSE);
    FrameSetTimer(m_frameId, ATN_TIMER_CLOSE, 0);
  }
  void OnTimer(const FrameTimerMsg *timer) override {
    if (timer && timer->timerId == ATN_TIMER_PARTIES)
      RequestParties();
    else if (timer && timer->timerId == ATN_TIMER_CLOSE)
      FrameClose(m_frameId);
  }
  void OnLayout(const FrameLayoutRec *rec) override {
    Place(List(), 0, 0, rec->clientWidth, rec->clientHeight);
    Place(Parties(), 0, 0, rec->clientWidth, rec->clientHeight);
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {560, 600};
  }
  // Without a remembered place the window would open in its parent's lower
  // left corner, over the skill bar: it opens centred at its measured size
  // instead, and stays centred until the player moves it.
  void OnMove(const FramePlacedRec *placed) override {
    if (m_placed || !placed)
      return;
    m_placed = true;
    FramePosition position = {};
    FrameGetPosition(m_frameId, &position);
    if (!(position.anchorFlags & FRAME_ANCHOR_UNPLACED))
      return;
    const float halfW = placed->width / 2, halfH = placed->height / 2;
    position = {0, halfW, halfH, halfW, halfH};
    FrameSetPosition(m_frameId, &position);
  }

private:
  bool m_placed = false;
};

const uintptr_t *Words(const void *param) {
  return (const uintptr_t *)param;
}

}  // namespace

int32_t AtnListPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && (hdr->msgId == 70 || hdr->msgId == 71))
    Send(Child(hdr->frameId, 3), hdr->msgId);
  return UiCtlInstanceProc<CAtnListPage>(hdr, param, extra);
}

int32_t AtnPartiesPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CAtnViewParties>(hdr);
    const uint32_t value = (uint32_t)(uintptr_t)param;
    switch (hdr->msgId) {
      case MSG_BACK_SHOWN:
        FrameShow(Child(hdr->frameId, PAGE_BACK), value != 0);
        FrameInvalidateLayout(hdr->frameId);
        break;
      case MSG_REFRESH: page->Refresh(); break;
      case MSG_SET_INSTANCE: page->SetInstance(value); break;
      case MSG_SET_SORT: page->SetSort(value); break;
      case MSG_TOURN_CHANGED: page->TournChanged(); break;
      case MSG_SET_TOURN: page->SetTourn(value); break;
      default: break;
    }
  }
  return UiCtlInstanceProc<CAtnViewParties>(hdr, param, extra);
}

int32_t AtnMainProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *w = UiCtlInstance<CAtnMain>(hdr);
    switch (hdr->msgId) {
      // The game view opens the window on a tournament's notice: the record
      // is {tournament id}.
      case ATN_MSG_SHOW_TOURNAMENT:
        if (!param || !Words(param)[0])
          break;
        if (w->ShowTournament((uint32_t)Words(param)[0], 0))
          Send(w->Parties(), MSG_BACK_SHOWN, 0);
        break;
      case UI_MSG_REGISTRATIONS:
        if (w->page == ATN_PAGE_LIST)
          Send(w->List(), MSG_REFRESH);
        break;
      // A page whose tournament vanished sends the window back to the list
      // or closes it: nothing of the window is used after that.
      case UI_MSG_TOURNAMENTS: {
        const uint32_t frame = hdr->frameId;
        w->RefreshPage();
        if (!FrameIsValid(frame))
          break;
        if (w->page == ATN_PAGE_PARTIES)
          Send(w->Parties(), MSG_REFRESH);
        if (FrameIsValid(frame))
          w->Rearm();
        break;
      }
      case UI_MSG_PARTIES:
        if (param && Words(param)[0] == w->m_tournId && Words(param)[1] == w->m_instanceId) {
          const uint32_t frame = hdr->frameId;
          if (w->page == ATN_PAGE_PARTIES)
            Send(w->Parties(), MSG_REFRESH);
          if (FrameIsValid(frame))
            w->Rearm();
        }
        break;
      case MSG_MAIN_STATE:
        if (extra)
          *(AtnMainState *)extra = {w->m_tournId, w->m_instanceId, w->page};
        break;
      case ATN_MSG_WINDOW_QUERY:
        ASSERT_MSG(extra, "isShown");
        if (extra)
          *(uint32_t *)extra = 1;
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CAtnMain>(hdr, param, extra);
}

bool AtnMainGetState(uint32_t frame, AtnMainState *out) {
  *out = {0, 0, ATN_PAGE_NONE + 1};
  if (frame)
    FrameSendMessage(frame, MSG_MAIN_STATE, nullptr, out);
  return out->page <= ATN_PAGE_NONE;
}

// ---------------------------------------------------------------------------
// The sort menu's icons: the entries' icon frames, and the menu's button,
// which asks for its art through the same class.

namespace {

constexpr uint32_t ART_SORT_ICONS = 293024;        // 128 x 32, four 24 x 24 images
constexpr uint32_t ART_SORT_BACKGROUNDS = 293022;  // 64 x 64, three 24 x 24 images
constexpr uint32_t ART_SORT_HIGHLIGHT = 152636;    // one 32 x 32 image
constexpr float SORT_ICON_SIDE = 24;

HFrameImageList s_iconImageList;
HFrameImageList s_backgroundImageList;
HFrameImageList s_highlightImageList;

struct SortIcon {
  uint32_t choice = 0;
  bool hover = false;
};

// The entries' icon frames have a record; the button the class is added
// to has an empty slot.
SortIcon *IconOf(const FrameMsgHdr *hdr) {
  return hdr->param ? (SortIcon *)*hdr->param : nullptr;
}

}  // namespace

bool AtnSortIconImage(uint32_t part, uint32_t choice, AtnSortIconList *list, uint32_t *image) {
  switch (part) {
    case 1: *list = ATN_SORT_LIST_BACKGROUND; *image = 2; return true;
    case 2: *list = ATN_SORT_LIST_BACKGROUND; *image = 1; return true;
    case 3: *list = ATN_SORT_LIST_HIGHLIGHT; *image = 0; return true;
    case 4:
    case 5:
      if (choice > 1)
        return false;
      *list = ATN_SORT_LIST_ICON;
      *image = (choice == 0 ? 2 : 0) + (part == 4 ? 1 : 0);
      return true;
    default:
      return false;
  }
}

bool AtnSortIconListsOpen() {
  return s_iconImageList && s_backgroundImageList && s_highlightImageList;
}

int32_t AtnSortIcon(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_iconImageList, "!s_iconImageList");
      ASSERT_MSG(!s_backgroundImageList, "!s_backgroundImageList");
      ASSERT_MSG(!s_highlightImageList, "!s_highlightImageList");
      s_iconImageList = UiCtlCreateImageList(19, 7, 18, Coord2u(24, 24), Coord2u(128, 32),
                                             ART_SORT_ICONS, 4);
      s_backgroundImageList = UiCtlCreateImageList(19, 7, 18, Coord2u(24, 24), Coord2u(64, 64),
                                                   ART_SORT_BACKGROUNDS, 3);
      s_highlightImageList = UiCtlCreateImageList(21, 14, 0x100000, Coord2u(32, 32),
                                                  Coord2u(32, 32), ART_SORT_HIGHLIGHT, 1);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      for (HFrameImageList *list :
           {&s_iconImageList, &s_backgroundImageList, &s_highlightImageList}) {
        HandleCloseSafe(*list);
        *list = nullptr;
      }
      break;
    case FRAME_MSG_CREATE: {
      // Added to the menu's button it has no create argument and no record.
      auto *choice = param ? *(const uint32_t **)param : nullptr;
      if (!choice)
        break;
      if (SortIcon *icon = CtlRecordCreate<SortIcon>(hdr)) {
        icon->choice = *choice;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      if (IconOf(hdr))
        CtlRecordDestroy<SortIcon>(hdr);
      break;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (!request || request->kind < 1 || request->kind > 5)
        break;
      AtnSortIconList which;
      uint32_t image;
      if (AtnSortIconImage(request->kind, request->value, &which, &image)) {
        HFrameImageList list = which == ATN_SORT_LIST_ICON         ? s_iconImageList
                               : which == ATN_SORT_LIST_BACKGROUND ? s_backgroundImageList
                                                                   : s_highlightImageList;
        if (list)
          FrameContentAddImage(hdr->frameId, request->rect, list, image, request->layer,
                               request->model);
      }
      return 1;
    }
    case FRAME_MSG_DRAW: {
      SortIcon *icon = IconOf(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (!icon || !draw)
        break;
      if (draw->dirtyLayers & 0x1)
        FrameContentAddRequest(hdr->frameId, icon->hover ? 4 : 5, icon->choice, draw->frameRect,
                               0, nullptr);
      return 1;
    }
    case FRAME_MSG_EX: {
      SortIcon *icon = IconOf(hdr);
      if (!icon)
        break;
      icon->hover = param != nullptr;
      FrameContentInvalidate(hdr->frameId);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (!IconOf(hdr) || !measure || !measure->desired)
        break;
      *measure->desired = {SORT_ICON_SIDE, SORT_ICON_SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
