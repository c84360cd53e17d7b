// The mission select window, its list entries and its foe panel.
#include "yv/ui/game/gmmissionsel.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlselection.h"

namespace {

// The fixed uint32_t base matches the style, font and text id parameters these values are passed
// to, so none of them needs a cast.
enum : uint32_t {
  BUTTON_STYLE = 0x20100,
  LIST_VIEW_STYLE = 0x20000,
  LIST_STYLE = CTL_FRAMELIST_STYLE_SELECT_NEXT | CTL_FRAMELIST_STYLE_SELECT_FIRST,
  FOES_STYLE = 0x100,
  ENTRY_VIEW_STYLE = 0x20100,
  NAME_STYLE = 0x80100,
  NAME_FONT = 8,
  DROP_STYLE = 0x100,
  IMAGE_STYLE = 0x100,
  TEXT_ACCEPT = 31436,
  TEXT_CANCEL = 24,
  TEXT_FOE_LABEL = 837,
  // Entry notifications to the list.
  ENTRY_NOTIFY_CLICKED = CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME,
  // The window does not get this directly: the list hands it on as CTL_FRAMELIST_NOTIFY_ITEM with
  // the entry's own notify record in `a`, and WindowNotify looks for this number there.
  ENTRY_NOTIFY_DOUBLE = 8,
};
constexpr float BUTTON_WIDTH = 100, ENTRY_HEIGHT = 100, FOES_HEIGHT = 160;
constexpr int32_t ENTRY_HIGHLIGHT_SORT = -1;
// Mission names and descriptions in the client data.
constexpr uint32_t MISSION_NAME_WORD = 29, MISSION_DESCRIPTION_WORD = 30;

// Gives a text id, not a text; callers wrap it in TextEncodeId. Mission 0 stands for the random
// choice and has no client data read, so it takes `randomText`. Other numbers index the mission
// table unchecked, so callers test `mission < MISSIONS` first.
uint32_t MissionText(uint32_t mission, uint32_t word, uint32_t randomText) {
  return mission ? ConstMissionGetClientData(mission)->words[word] : randomText;
}

// A page that is a markup text (the description views' pages).
uint32_t DescriptionPage(uint32_t view) {
  // Two steps down: the view's content frame, then the page in it, which has child code 0. Valid
  // once MakeDescription has set the page.
  return FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0);
}

// Returns the scrolling view, not the text inside it; use DescriptionPage to reach the text.
// `coded` becomes the page's create parameter and may be null, as in the foe panel, which fills
// the text in later through FoeDescription.
uint32_t MakeDescription(uint32_t parent, int32_t code, const char16_t *coded) {
  const uint32_t view = FrameCreate(parent, ENTRY_VIEW_STYLE, code, UiCtlViewProc, nullptr, nullptr);
  const CtlViewPage page = {0, CtlTextMlProc, (void *)coded};
  CtlViewSetPage(view, &page);
  return view;
}

// ---- List entry --------------------------------------------------------------------

void EntryCreate(uint32_t frame, uint32_t mission) {
  // Mission 0 passes and builds the random entry. A number beyond the table leaves the entry
  // without children, which is why EntryLayout tests each child before placing it.
  ASSERT_MSG(mission < MISSIONS, "mission < MISSIONS");
  if (mission >= MISSIONS)
    return;
  const uint32_t highlight = FrameCreate(frame, 0, GM_MISSION_ENTRY_CHILD_HIGHLIGHT,
                                         GmCtlSelectionProc, nullptr, nullptr);
  FrameSetZOrder(highlight, ENTRY_HIGHLIGHT_SORT);
  // Each child gets this same call, because EntryProc handles presses and hover on the entry's own
  // frame and the children cover it.
  FrameSetMouseFlags(highlight, 0, ~0u);
  const uint32_t view = MakeDescription(
      frame, GM_MISSION_ENTRY_CHILD_DESCRIPTION,
      TextEncodeId(MissionText(mission, MISSION_DESCRIPTION_WORD,
                               GM_SELECT_MISSION_TEXT_RANDOM_DESCRIPTION)));
  FrameSetMouseFlags(view, 0, ~0u);
  // The page is a frame of its own inside the view, so the call on the view does not cover it.
  FrameSetMouseFlags(DescriptionPage(view), 0, ~0u);
  const uint32_t name =
      FrameCreate(frame, NAME_STYLE, GM_MISSION_ENTRY_CHILD_NAME, CtlTextProc,
                  (void *)TextEncodeId(MissionText(mission, MISSION_NAME_WORD,
                                                   GM_SELECT_MISSION_TEXT_RANDOM_NAME)),
                  nullptr);
  FrameSetTextStyle(name, NAME_FONT);
  FrameSetMouseFlags(name, 0, ~0u);
  // The mission's picture control is not in this build: its place stays
  // empty.
  const uint32_t image =
      FrameCreate(frame, IMAGE_STYLE, GM_MISSION_ENTRY_CHILD_IMAGE, FrameDefProc, nullptr, nullptr);
  FrameSetMouseFlags(image, 0, ~0u);
}

// Works by using up `r`: each placed child and each shrink takes its strip away, and the next
// child gets what is left, so the order of the calls is the layout. Margins follow the font: at a
// height of 15, `f` is 15 and `m` is 8, the half rounded up.
void EntryLayout(uint32_t frame, const FrameLayoutRec *layout) {
  const float w = layout->clientWidth, h = layout->clientHeight;
  const float f = FrameGetFontHeight(frame), m = std::ceil(f / 2);
  FrameRect r = {0, 0, w, h};
  if (uint32_t highlight = FrameGetChild(frame, GM_MISSION_ENTRY_CHILD_HIGHLIGHT)) {
    // Placed on a copy, because the highlight fills the whole entry and must not use up the space
    // of the other children.
    FrameRect all = r;
    FrameMarginsPlace(highlight, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &all,
                      nullptr);
  }
  if (uint32_t image = FrameGetChild(frame, GM_MISSION_ENTRY_CHILD_IMAGE)) {
    // The width is fixed to the client height, which makes the picture square: an entry 100 high
    // gives it 100 by 100 at the left, and the texts share the rest.
    FrameMarginsParams square = {FrameMarginsParams::INPUT_WIDTH_FIXED, h, 0, 0, 0, 0, 0};
    FrameMarginsPlace(image,
                      FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_LEFT, &r,
                      &square);
  }
  FrameMarginsShrink(m, FRAME_MARGINS_LEFT, &r);
  FrameMarginsShrink(m, FRAME_MARGINS_TOP, &r);
  FrameMarginsShrink(f, FRAME_MARGINS_BOTTOM, &r);
  if (uint32_t name = FrameGetChild(frame, GM_MISSION_ENTRY_CHILD_NAME))
    FrameMarginsPlace(name, FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &r,
                      nullptr);
  // The name has already taken its height from the top, so this is the gap between it and the
  // description.
  FrameMarginsShrink(f, FRAME_MARGINS_TOP, &r);
  if (uint32_t view = FrameGetChild(frame, GM_MISSION_ENTRY_CHILD_DESCRIPTION))
    FrameMarginsPlace(view, FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP,
                      &r, nullptr);
}

int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // On creation `param` points to the create parameter, hence the one dereference. The
      // parameter is no real pointer but the mission number itself, so the null given for the
      // first entry reads as mission 0, the random one.
      EntryCreate(frame, (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr));
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        // The click goes first so that the list can select this entry before the double click is
        // reported; accepting reads the list's selection. The parent may destroy the entry while
        // handling the click, so the frame is checked before it is used again.
        FrameNotifyParent(frame, ENTRY_NOTIFY_CLICKED, nullptr, nullptr);
        if (FrameIsValid(frame) && (mouse->doubleClick & 1))
          FrameNotifyParent(frame, ENTRY_NOTIFY_DOUBLE, nullptr, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      FrameSendMessage(FrameGetChild(frame, GM_MISSION_ENTRY_CHILD_HIGHLIGHT),
                       GM_CTL_SELECTION_MSG_SET_HOVER, param, nullptr);
      break;
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
      // Both messages end in one, with 1 for select and 0 for deselect as its parameter.
      FrameSendMessage(FrameGetChild(frame, GM_MISSION_ENTRY_CHILD_HIGHLIGHT),
                       GM_CTL_SELECTION_MSG_SET_SELECTED,
                       (void *)(uintptr_t)(hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT), nullptr);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param) {
        EntryLayout(frame, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    // An entry takes all the width offered and a fixed height, whatever the length of its
    // description; the view around the text deals with the overflow.
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {rec->availWidth, ENTRY_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Foe panel ---------------------------------------------------------------------

struct FoePanel {
  uint32_t m_frameId = 0;
  // Copied from the request in its order, so the panel does not need the request after creation.
  // The drop list has the random choice at position 0, which puts option i at position i + 1.
  TArray<GmFoeOption> m_foeOptions{21};
};

// `index` is a position in the drop list, not in m_foeOptions: 0 shows the random text, 3 shows
// the description of option 2. A position past the end leaves the present text as it is.
void FoeDescription(FoePanel *p, uint32_t index) {
  uint32_t text = GM_FOE_TEXT_RANDOM_DESCRIPTION;
  if (index) {
    ASSERT_MSG(index - 1 < p->m_foeOptions.Count(), "foeOptionIndex < m_foeOptions.Count()");
    if (index - 1 >= p->m_foeOptions.Count())
      return;
    text = p->m_foeOptions[index - 1].description;
  }
  const uint32_t view = FrameGetChild(p->m_frameId, GM_FOE_CHILD_DESCRIPTION);
  CtlTextMlSetCodedText(DescriptionPage(view), TextEncodeId(text));
}

// The random item must be added first and the options in array order, since FoeDescription and
// FoeValue both subtract one from the position. The mission text stays empty until
// GM_FOE_PANEL_MSG_SET_MISSION names one.
void FoeCreate(FoePanel *p, const GmSelectMissionRequest *req) {
  const uint32_t frame = p->m_frameId;
  for (uint32_t i = 0; i < req->foeCount; ++i)
    p->m_foeOptions.Add(req->foes[i]);
  const uint32_t drop =
      FrameCreate(frame, DROP_STYLE, GM_FOE_CHILD_DROP_LIST, UiCtlDropListProc, nullptr, nullptr);
  MakeDescription(frame, GM_FOE_CHILD_DESCRIPTION, nullptr);
  FrameCreate(frame, NAME_STYLE, GM_FOE_CHILD_LABEL, CtlTextProc,
              (void *)TextEncodeId(TEXT_FOE_LABEL), nullptr);
  const uint32_t mission =
      FrameCreate(frame, NAME_STYLE, GM_FOE_CHILD_MISSION, CtlTextProc, nullptr, nullptr);
  FrameSetTextStyle(mission, NAME_FONT);
  CtlDropListAddItem(drop, TextEncodeId(GM_FOE_TEXT_RANDOM), 0);
  for (uint32_t i = 0; i < p->m_foeOptions.Count(); ++i)
    CtlDropListAddItem(drop, TextEncodeId(p->m_foeOptions[i].name), 0);
  CtlDropListSetSelection(drop, 0);
  FoeDescription(p, 0);
}

// Position 3 gives option 2. Position 0, or a negative one for no selection, draws an option
// instead: with 4 options a random number of 10 gives 10 % 4 = 2. The draw is made anew on each
// call, so ask once per answer. The remainder needs at least one option, which WindowCreate
// ensures by refusing a request with none.
uint32_t FoeValue(FoePanel *p) {
  const int32_t selected =
      CtlDropListGetSelection(FrameGetChild(p->m_frameId, GM_FOE_CHILD_DROP_LIST));
  uint32_t index = selected > 0 ? (uint32_t)selected - 1 : 0;
  if (selected <= 0)
    index = RandomUnsigned() % p->m_foeOptions.Count();
  ASSERT_MSG(index < p->m_foeOptions.Count(), "foeOptionIndex < m_foeOptions.Count()");
  return index < p->m_foeOptions.Count() ? p->m_foeOptions[index].value : 0;
}

// From the top: the mission's name, the label and the drop list in a row,
// the description.
void FoeLayout(FoePanel *p, const FrameLayoutRec *layout) {
  const uint32_t frame = p->m_frameId;
  const float f = FrameGetFontHeight(frame), m = std::ceil(f / 2);
  FrameRect r = {0, 0, layout->clientWidth, layout->clientHeight};
  FrameMarginsShrink(m, FRAME_MARGINS_LEFT, &r);
  FrameMarginsShrink(f, FRAME_MARGINS_TOP, &r);
  FrameMarginsShrink(m, FRAME_MARGINS_BOTTOM, &r);
  const uint32_t line = FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
  if (uint32_t mission = FrameGetChild(frame, GM_FOE_CHILD_MISSION))
    FrameMarginsPlace(mission, line, &r, nullptr);
  FrameMarginsShrink(m, FRAME_MARGINS_LEFT, &r);
  FrameMarginsShrink(m, FRAME_MARGINS_TOP, &r);
  const uint32_t drop = FrameGetChild(frame, GM_FOE_CHILD_DROP_LIST);
  // The drop list is measured before the label because its height sets the height of the row they
  // share.
  FramePoint dropSize = {};
  FrameMeasure(&dropSize, drop, {r.x1 - r.x0, r.y1 - r.y0});
  if (uint32_t label = FrameGetChild(frame, GM_FOE_CHILD_LABEL)) {
    FramePoint labelSize = {};
    FrameMeasure(&labelSize, label, {r.x1 - r.x0, dropSize.y});
    // y grows upwards, so the row's lower edge is the top less its height: 150 - 20 = 130.
    // FrameSetRect leaves `r` alone; the shrink below takes only the label's width and a gap,
    // which keeps the drop list in the same row.
    FrameSetRect(label, {r.x0, r.y1 - dropSize.y}, {labelSize.x, dropSize.y});
    FrameMarginsShrink(labelSize.x + m, FRAME_MARGINS_LEFT, &r);
  }
  FrameMarginsPlace(drop, line, &r, nullptr);
  // The left edge is still past the label here, so the description stands under the drop list, set
  // in by `m` on both sides.
  FrameMarginsShrink(m, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP, &r);
  if (uint32_t view = FrameGetChild(frame, GM_FOE_CHILD_DESCRIPTION))
    FrameMarginsPlace(view, FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP,
                      &r, nullptr);
}

int32_t FoePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (FoePanel *p = CtlRecordCreate<FoePanel>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The request is read only during creation, while the caller still holds it.
        if (auto *req = param ? *(const GmSelectMissionRequest **)param : nullptr)
          FoeCreate(p, req);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<FoePanel>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == GM_FOE_CHILD_DROP_LIST &&
          rec->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
        if (FoePanel *p = CtlRecordGet<FoePanel>(hdr))
          FoeDescription(p, (uint32_t)(uintptr_t)rec->a);
      break;
    case FRAME_MSG_LAYOUT:
      if (FoePanel *p = CtlRecordGet<FoePanel>(hdr); p && param) {
        FoeLayout(p, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {rec->availWidth, FOES_HEIGHT};
        return 1;
      }
      break;
    // The answer goes through `extra`, a uint32_t of the sender's. Without a record it is not
    // written, so the sender should preset it, as Accept does.
    case GM_FOE_PANEL_MSG_GET_VALUE:
      ASSERT_MSG(extra, "selectedOptionValue");
      if (FoePanel *p = CtlRecordGet<FoePanel>(hdr); p && extra)
        *(uint32_t *)extra = FoeValue(p);
      return 1;
    // The window sends this when the list's selection changes. Mission 0 is valid and shows the
    // random name.
    case GM_FOE_PANEL_MSG_SET_MISSION: {
      const uint32_t mission = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(mission < MISSIONS, "mission < MISSIONS");
      if (mission < MISSIONS)
        CtlTextSetCodedText(FrameGetChild(hdr->frameId, GM_FOE_CHILD_MISSION),
                            TextEncodeId(MissionText(mission, MISSION_NAME_WORD,
                                                     GM_SELECT_MISSION_TEXT_RANDOM_NAME)));
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Window ------------------------------------------------------------------------

struct SelectMission {
  uint32_t m_frameId = 0;
  // Holds only real missions, from 1 to MISSIONS - 1. The random entry is in the list control but
  // not here, so a draw from this array cannot give 0.
  TArray<uint32_t> m_missionList{64};
};

// Server data: missions beyond the table are left out; a list with
// nothing left, or without foe options, opens no window.
bool WindowCreate(SelectMission *w, const GmSelectMissionRequest *req) {
  const uint32_t frame = w->m_frameId;
  // Opened without a request (the view's dialog table can show any of
  // its dialogs bare): nothing to choose from.
  if (!req)
    return false;
  // 0 is dropped as well as numbers past the table, because it is the code of the random entry:
  // {0, 12, MISSIONS} leaves just {12}.
  for (uint32_t i = 0; i < req->missionCount; ++i) {
    if (req->missions[i] && req->missions[i] < MISSIONS)
      w->m_missionList.Add(req->missions[i]);
    else
      LogMsgA(2, "mission select: mission %u", req->missions[i]);
  }
  // Both random draws, the mission in Accept and the foe in FoeValue, divide by these counts, so
  // neither may be zero. The test comes before any child is made.
  if (!w->m_missionList.Count() || !req->foeCount || !req->foes) {
    LogMsgA(2, "mission select: %u missions, %u foe options", w->m_missionList.Count(),
            req->foeCount);
    return false;
  }
  FrameCreate(frame, BUTTON_STYLE, GM_SELECT_MISSION_CHILD_ACCEPT, UiCtlBtnProc,
              (void *)TextEncodeId(TEXT_ACCEPT), nullptr);
  FrameCreate(frame, BUTTON_STYLE, GM_SELECT_MISSION_CHILD_CANCEL, UiCtlBtnProc,
              (void *)TextEncodeId(TEXT_CANCEL), nullptr);
  const uint32_t view = FrameCreate(frame, LIST_VIEW_STYLE, GM_SELECT_MISSION_CHILD_LIST_VIEW,
                                    UiCtlViewProc, nullptr, nullptr);
  const CtlViewPage page = {LIST_STYLE, CtlFrameListSelProc, nullptr};
  CtlViewSetPage(view, &page);
  // Made before the list gets its entries, so that a selection reported while the list fills
  // already finds a panel to show the name.
  FrameCreate(frame, FOES_STYLE, GM_SELECT_MISSION_CHILD_FOES, FoePanelProc, (void *)req, nullptr);
  // The list is the view's page, so it can be looked up only after CtlViewSetPage.
  const uint32_t list = GmSelectMissionGetList(frame);
  // The random entry: code 0 and a null parameter, which EntryProc reads as mission 0. The entries
  // below use the mission number as both code and parameter, so the selected code is the mission.
  CtlFrameListAddItem(list, 0, 0, EntryProc, nullptr);
  for (uint32_t i = 0; i < w->m_missionList.Count(); ++i)
    CtlFrameListAddItem(list, 0, w->m_missionList[i], EntryProc,
                        (void *)(uintptr_t)w->m_missionList[i]);
  return true;
}

// Settles both random choices here, so that the receiver gets an actual mission and an actual foe
// value.
void Accept(SelectMission *w) {
  const uint32_t frame = w->m_frameId;
  uint32_t code = 0;
  const bool haveSelection = CtlFrameListGetSelection(GmSelectMissionGetList(frame), &code);
  ASSERT_MSG(haveSelection, "haveSelection");
  if (!haveSelection)
    return;
  // The foe value starts as -1 and keeps it if the panel does not answer.
  GmSelectMissionAnswer answer = {code, (uint32_t)-1};
  if (!code)
    answer.mission = w->m_missionList[RandomUnsigned() % w->m_missionList.Count()];
  FrameSendMessage(FrameGetChild(frame, GM_SELECT_MISSION_CHILD_FOES), GM_FOE_PANEL_MSG_GET_VALUE,
                   nullptr, &answer.foeValue);
  // `answer` lives on this stack frame, so the receiver must copy what it needs before returning.
  // It may also destroy the window, and `w` with it, hence the check below and no use of `w` after
  // this.
  FrameNotifyParent(frame, GM_SELECT_MISSION_NOTIFY_ANSWER, &answer, nullptr);
  if (FrameIsValid(frame))
    FrameDestroy(frame);
}

void WindowNotify(SelectMission *w, const FrameNotifyRec *rec) {
  const uint32_t frame = w->m_frameId;
  switch (rec->childCode) {
    case GM_SELECT_MISSION_CHILD_ACCEPT:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        Accept(w);
      break;
    case GM_SELECT_MISSION_CHILD_CANCEL:
      // Closes without GM_SELECT_MISSION_NOTIFY_ANSWER; the parent gets no answer from this path.
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameDestroy(frame);
      break;
    case GM_SELECT_MISSION_CHILD_LIST_VIEW:
      if (rec->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        // `rec->a` carries the selected entry's code, which is its mission number, and is passed
        // on unchanged.
        FrameSendMessage(FrameGetChild(frame, GM_SELECT_MISSION_CHILD_FOES),
                         GM_FOE_PANEL_MSG_SET_MISSION, rec->a, nullptr);
      } else if (rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && rec->a &&
                 ((const FrameNotifyRec *)rec->a)->notifyId == ENTRY_NOTIFY_DOUBLE) {
        // A double click presses the accept button instead of calling Accept, so both ways run
        // through the same notification. The entry has asked to be selected before this arrives.
        FrameSendMessage(FrameGetChild(frame, GM_SELECT_MISSION_CHILD_ACCEPT), CTL_BTN_MSG_CLICK,
                         nullptr, nullptr);
      }
      break;
    default:
      break;
  }
}

// The buttons side by side in the lower right corner, the foe panel above
// them, the list over the rest.
void WindowLayout(uint32_t frame, const FrameLayoutRec *layout) {
  const float w = layout->clientWidth, h = layout->clientHeight;
  FrameRect r = {0, 0, w, h};
  float row = 0;
  // The order matters: cancel is placed first and takes the corner, accept then goes to its left.
  for (int32_t code : {GM_SELECT_MISSION_CHILD_CANCEL, GM_SELECT_MISSION_CHILD_ACCEPT}) {
    if (uint32_t button = FrameGetChild(frame, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED, BUTTON_WIDTH, 0,
                                   0, 0, 0, 0};
      FrameMarginsPlace(button, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM,
                        &r, &params);
      row = std::max(row, params.outHeight);
    }
  }
  // Placing the buttons narrowed `r`, so it starts again from the full client area and loses the
  // button row over its whole width. With a height of 500 and buttons 24 high, the foe panel takes
  // 160 above them and the list gets the remaining 316.
  r = {0, 0, w, h};
  FrameMarginsShrink(row, FRAME_MARGINS_BOTTOM, &r);
  if (uint32_t foes = FrameGetChild(frame, GM_SELECT_MISSION_CHILD_FOES))
    FrameMarginsPlace(foes, FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_BOTTOM,
                      &r, nullptr);
  if (uint32_t view = FrameGetChild(frame, GM_SELECT_MISSION_CHILD_LIST_VIEW))
    FrameMarginsPlace(view, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

}  // namespace

// Returns 0 when the window has no list view, as after a refused request.
uint32_t GmSelectMissionGetList(uint32_t window) {
  const uint32_t view = FrameGetChild(window, GM_SELECT_MISSION_CHILD_LIST_VIEW);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

int32_t GmSelectMissionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (SelectMission *w = CtlRecordCreate<SelectMission>(hdr)) {
        // Set before WindowCreate, which reads the frame from the record, as do the notifications
        // its new children may send.
        w->m_frameId = frame;
        if (!WindowCreate(w, param ? *(const GmSelectMissionRequest **)param : nullptr)) {
          // Nothing to choose from: the window goes on the next pass.
          FrameFadeOpacity(frame, 0, 0, 0, FRAME_FADE_DESTROY);
        }
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SelectMission>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (SelectMission *w = CtlRecordGet<SelectMission>(hdr); w && param)
        WindowNotify(w, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      // A refused window still has its record until it goes, so a layout can come with no children
      // made; WindowLayout looks each one up and skips those missing.
      if (CtlRecordGet<SelectMission>(hdr) && param) {
        WindowLayout(frame, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
