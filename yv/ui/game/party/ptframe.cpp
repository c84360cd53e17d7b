// The party window and its body.
#include "yv/ui/game/party/ptframe.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// The formation and the observe panel both send ids 6 to 8 but mean different things by them, so
// an id can be read only together with the child code: 6 from the formation selects a mission, 6
// from the observe panel changes the party being watched.
enum : uint32_t {
  DLG_FLAGS_GAME = 0x5B,
  DLG_FLAGS_OUTPOST = 0x58,
  DLG_FLAGS_SMALL = 0x40,
  BODY_STYLE = 0x380,
  VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | 0x380,
  BODY_NOTIFY_6 = 6,
  BODY_NOTIFY_7 = 7,
  BODY_NOTIFY_8 = 8,
  FORMATION_MSG_ENTER = 72,
  FORMATION_MSG_WAITING = 73,
  OBSERVE_MSG_PARAM = 71,
  GAME_KEY_PARTY = 191,
  TINT_ALPHA = 0xBE,
};
// SMALL_WIDTH holds only at creation. Once PtFrameFitToContent resizes the window, MIN_WIDTH is
// its floor.
constexpr float SMALL_WIDTH = 150, MIN_WIDTH = 200, BASE_HEIGHT = 50, BODY_EXTRA = 100;

// Both members are null, so with this table CreateBody makes the roster view on every map.
// s_bodies never holds null and is read without a check.
const PtFrameBodyProcs DEFAULT_BODIES = {};
const PtFrameBodyProcs *s_bodies = &DEFAULT_BODIES;

// The roster of the own party fills the view; its party index outlives the
// create call.
const uint32_t OWN_PARTY = 0;

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

// Makes a single body. Observing is tested before the map kind, so an observer in an explorable
// area gets the observe panel; without a proc for it, the observer falls through to the same
// choice as a player.
void CreateBody(uint32_t frame) {
  const PtUtilServices &svc = PtUtilSvc();
  if (svc.isObserver() && s_bodies->observe) {
    FrameCreate(frame, BODY_STYLE, PT_FRAME_CHILD_OBSERVE, s_bodies->observe, nullptr, nullptr);
  } else if (svc.mapKind() == PT_MAP_EXPLORABLE || !s_bodies->formation) {
    // Without a formation panel the outpost shows the roster as well.
    CtlViewPage page = {0, PtRosterProc, (void *)&OWN_PARTY};
    FrameCreate(frame, VIEW_STYLE, PT_FRAME_CHILD_ROSTER_VIEW, UiCtlViewProc, &page, nullptr);
  } else {
    FrameCreate(frame, BODY_STYLE, PT_FRAME_CHILD_FORMATION, s_bodies->formation, nullptr,
                nullptr);
  }
}

// The order matters: the dialog class comes first because PtFrameSetTint asserts it, and the body
// comes before tint and title because both depend on which child exists.
void Create(uint32_t frame) {
  const PtUtilServices &svc = PtUtilSvc();
  bool outpost = svc.mapKind() == PT_MAP_OUTPOST;
  bool small = outpost && !PtUtilCanFormParty();
  FrameAddClass(frame, UiCtlDlgProc,
                !outpost ? DLG_FLAGS_GAME : small ? DLG_FLAGS_SMALL : DLG_FLAGS_OUTPOST);
  CreateBody(frame);
  // The observe child's user data holds the watched party. An outpost window without that child
  // gets no tint here.
  if (uint32_t observe = Child(frame, PT_FRAME_CHILD_OBSERVE))
    PtFrameSetTint(frame, FrameGetUserData(observe));
  else if (svc.mapKind() == PT_MAP_EXPLORABLE)
    PtFrameSetTint(frame, PartyCliGetPlayerPartyId());
  PtFrameUpdateTitle(frame);
  PtUtilRegisterPartyChangeMsgs(frame);
  if (small) {
    FrameSetDefSize(frame, (int32_t)SMALL_WIDTH, (int32_t)BASE_HEIGHT);
    FramePoint size;
    FrameMeasure(&size, frame, {SMALL_WIDTH, 0});
    FrameSetSize(frame, size);
  }
}

// CreateBody makes one body, so the search order does not decide anything. 0 means that no body
// exists.
uint32_t FirstBody(uint32_t frame) {
  for (uint32_t code : {PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION,
                        PT_FRAME_CHILD_OBSERVE})
    if (uint32_t body = Child(frame, code))
      return body;
  return 0;
}

void Notify(uint32_t frame, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case PT_FRAME_CHILD_ROSTER_VIEW:
      if (rec->notifyId == PT_VIEW_NOTIFY_PAGE) {
        // Starts at 0 so that a view that does not answer counts as unchanged. Asking also clears
        // the roster's mark, so ask once per notice.
        uint32_t changed = 0;
        FrameSendMessage(rec->childId, PT_BODY_MSG_CHANGED, nullptr, &changed);
        if (changed)
          PtFrameFitToContent(frame);
      }
      break;
    case PT_FRAME_CHILD_FORMATION:
      if (rec->notifyId == BODY_NOTIFY_6)
        FrameNotifyParent(frame, PT_FRAME_NOTIFY_SELECT_MISSION, rec->a, nullptr);
      else if (rec->notifyId == BODY_NOTIFY_7 || rec->notifyId == BODY_NOTIFY_8)
        PtFrameFitToContent(frame);
      break;
    case PT_FRAME_CHILD_OBSERVE:
      if (rec->notifyId == BODY_NOTIFY_6) {
        uint32_t party = (uint32_t)(uintptr_t)rec->a;
        // Store the party before retitling: PtFrameUpdateTitle reads it back from the child and
        // would otherwise name the previous one.
        FrameSetUserData(rec->childId, party);
        PtFrameSetTint(frame, party);
        PtFrameUpdateTitle(frame);
      } else if (rec->notifyId == BODY_NOTIFY_7) {
        FrameNotifyParent(frame, PT_FRAME_NOTIFY_OBSERVE, rec->a, nullptr);
      } else if (rec->notifyId == BODY_NOTIFY_8) {
        PtFrameFitToContent(frame);
      }
      break;
    default:
      break;
  }
}

void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  if (uint32_t body = FirstBody(frame))
    FrameSetRect(body, {0, 0}, {rec->clientWidth, rec->clientHeight});
}

}  // namespace

// Only CreateBody reads the table, so windows that already exist keep their bodies after a swap.
const PtFrameBodyProcs *PtFrameSetBodyProcs(const PtFrameBodyProcs *bodies) {
  const PtFrameBodyProcs *previous = s_bodies;
  s_bodies = bodies ? bodies : &DEFAULT_BODIES;
  return previous;
}

// Party 0, or a party without a team colour, sends colour 0 rather than nothing, so the colour of
// an earlier party is overwritten.
void PtFrameSetTint(uint32_t frame, uint32_t party) {
  ASSERT_MSG(FrameHasClass(frame, UiCtlDlgProc), "FrameHasClass(frame, UiCtlDlgProc)");
  uint32_t color = 0;
  if (uint32_t team = party ? PtUtilSvc().teamColor(party) : 0) {
    ConstColorGetTeamColor(&color, team);
    // Keeps the colour's low 24 bits and replaces the top byte: 0xFF336699 becomes 0xBE336699.
    color = (color & 0x00FFFFFF) | (uint32_t)TINT_ALPHA << 24;
  }
  FrameSendMessage(frame, UI_CTL_MSG_SET_TINT, &color, nullptr);
}

// Picks the title from the body present: the watched party's team title, the member count in a
// formation that can form a party, or the plain title. Must run again whenever one of these inputs
// changes.
void PtFrameUpdateTitle(uint32_t frame) {
  const PtUtilServices &svc = PtUtilSvc();
  const char16_t *title = nullptr;
  if (uint32_t observe = Child(frame, PT_FRAME_CHILD_OBSERVE)) {
    uint32_t party = FrameGetUserData(observe);
    title = party ? PtUtilGetTeamTitle(party) : nullptr;
  } else if (Child(frame, PT_FRAME_CHILD_FORMATION) && PtUtilCanFormParty()) {
    title = TextEncodeIdArgs(PT_TEXT_TITLE_COUNT, TEXT_PARAM_NUM_FIRST, PtUtilGetMemberCount(0),
                             TEXT_PARAM_NUM_FIRST + 1, PtUtilGetMaxPartySize(), 0u);
  }
  // A null and an empty title both fall back to the plain one, as when the observe panel has no
  // party yet.
  FrameSetTitle(frame, title && *title ? title : TextEncodeId(PT_TEXT_TITLE));
  if (svc.mapKind() == PT_MAP_EXPLORABLE) {
    uint32_t index = 0, osKey = 0;
    if (FrameEnumKeyRemap(GAME_KEY_PARTY, &index, &osKey))
      FrameSetHotkey(frame, ConstKeyGetName(osKey));
  }
}

// Works out a minimum height, stores it as the default size, then resizes the window if it already
// has a width. With neither a formation nor an observe child the minimum stays 50, which is the
// case for a roster view.
void PtFrameFitToContent(uint32_t frame) {
  float h = BASE_HEIGHT;
  for (auto [code, msg] : {std::pair{PT_FRAME_CHILD_FORMATION, PT_BODY_MSG_FORMATION_HEIGHT},
                           std::pair{PT_FRAME_CHILD_OBSERVE, PT_BODY_MSG_OBSERVE_HEIGHT}}) {
    if (uint32_t body = Child(frame, code)) {
      // Stays 0 if the body does not answer, so that its full measured height counts.
      float rosterHeight = 0;
      FrameSendMessage(body, msg, nullptr, &rosterHeight);
      FramePoint measured;
      FrameMeasure(&measured, body, {0, 0});
      // The roster part is taken out and fixed room added: a body measuring 220 with a roster of
      // 20 gives 220 - 20 + 100 = 300.
      h = measured.y - rosterHeight + BODY_EXTRA;
      break;
    }
  }
  FrameSetDefSize(frame, (int32_t)MIN_WIDTH, (int32_t)std::lround(h));
  FramePoint size;
  FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
  // With no width there is nothing to measure against, so such a window takes only the default
  // size.
  if (size.x == 0)
    return;
  FramePoint measured;
  FrameMeasure(&measured, frame, {size.x, 0});
  // Measured at the current width, then raised to both floors: 180 by 260 with h = 300 becomes 200
  // by 300.
  FrameSetSize(frame, {std::max(measured.x, MIN_WIDTH), std::max(measured.y, h)});
}

int32_t PtFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
      // The window does not close itself; the parent gets the query's out pointer and decides.
      FrameNotifyParent(frame, PT_FRAME_NOTIFY_CLOSE, param, nullptr);
      return 1;
    case FRAME_MSG_CREATE:
      Create(frame);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notices that arrive while the window is being destroyed are dropped, since handling them
      // would measure and retitle a frame on its way out.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(frame))
        Notify(frame, rec);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(frame, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        uint32_t body = FirstBody(frame);
        ASSERT_MSG(body, "childFrame");
        FrameMeasure(rec->desired, body, {rec->availWidth, rec->availHeight});
        return 1;
      }
      break;
    // A formation gives its own answer. Otherwise the result is 1 for the observe panel and 0 for
    // the roster, so the caller must pass an out pointer.
    case PT_FRAME_MSG_PLACEMENT: {
      auto *out = (uint32_t *)extra;
      ASSERT_MSG(out, "placement");
      if (uint32_t formation = Child(frame, PT_FRAME_CHILD_FORMATION))
        return FrameSendMessage(formation, PT_FRAME_MSG_PLACEMENT, param, extra);
      *out = Child(frame, PT_FRAME_CHILD_OBSERVE) ? 1 : 0;
      return 1;
    }
    // Counts as handled even when there is no formation to pass it to; the next two messages work
    // the same way.
    case PT_FRAME_MSG_ENTER:
      if (uint32_t formation = Child(frame, PT_FRAME_CHILD_FORMATION))
        FrameSendMessage(formation, FORMATION_MSG_ENTER, param, extra);
      return 1;
    case PT_FRAME_MSG_OBSERVE:
      if (uint32_t observe = Child(frame, PT_FRAME_CHILD_OBSERVE))
        FrameSendMessage(observe, OBSERVE_MSG_PARAM, param, extra);
      return 1;
    case PT_FRAME_MSG_WAITING:
      if (uint32_t formation = Child(frame, PT_FRAME_CHILD_FORMATION))
        FrameSendMessage(formation, FORMATION_MSG_WAITING, param, extra);
      return 1;
    default:
      if (PtUtilIsPartyChangeMsg(hdr->msgId)) {
        auto *rec = (const MsgFieldValue *)param;
        // The title counts the members of party 0 only, so changes to other parties skip it. The
        // size is refitted for every change.
        if (rec && rec[0] == 0)
          PtFrameUpdateTitle(frame);
        PtFrameFitToContent(frame);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
