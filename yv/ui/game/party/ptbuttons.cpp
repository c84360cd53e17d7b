// The party windows' action buttons and the join panel.
#include "yv/ui/game/party/ptbuttons.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccreq.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Implements two party-window controls as frame procedures: an action button whose create param
// picks removing a member, leaving, a join-battle broadcast or a search toggle, and a panel for
// answering received invitations. Party and selection messages make a button work out its
// visibility, enabled state and tooltip afresh; a left press and release inside it, or the
// activate message, runs its action. The panel keeps no selection of its own but asks the roster
// view it hosts. Both reach the party through the shared table s_svc, which PtButtonSetServices
// rebuilds, so replaced functions also take effect for controls that exist already.
enum : uint32_t {
  BUTTON_STYLE = UI_BTN_STYLE_SKINNED,
  JOIN_BUTTON_STYLE = 0x20300,
  JOIN_VIEW_STYLE = 0x20200,
  HERO_ALL = 38,
  UI_MSG_JOIN_BATTLE = 0x1000019f,
  UI_MSG_SEARCH_CLOSED = 0x100001a5,
  UI_MSG_SEARCH_OPENED = 0x100001a7,
  UI_MSG_SEARCH_TOGGLE = 0x100001a8,
  TEXT_REMOVE = 1209,
  TEXT_CANCEL_INVITE = 1211,
  TEXT_NOT_LEADER = 51806,
  TEXT_OTHERS_HERO = 51805,
  TEXT_ACCEPT = 1219,
  TEXT_DECLINE = 1220,
  BUTTON_NOTIFY_CLICK = CTL_BTN_NOTIFY_CLICK,
};
constexpr float JOIN_BUTTON_MIN = 100;

const uint32_t CAPTIONS[PARTY_BUTTON_TYPES] = {1209, 1212, 79358, 57810};
// The entry for remove goes unused: PtButtonProc skips it because UpdateRemove picks that tooltip
// from leadership and selection.
const uint32_t TOOLTIPS[PARTY_BUTTON_TYPES] = {PT_TEXT_NONE, 39942, 79355, 52266};

// Party 0 is the own party in these calls. A lone player with one hero counts 1 + 0 + 1 = 2, which
// is enough for UpdateLeave to show the leave button.
uint32_t DefaultOwnMembers() {
  return PartyCliGetPlayerCount(0) + PartyCliGetHenchmanCount(0) + PartyCliGetHeroCount(0);
}

uint32_t DefaultActiveHero(uint32_t agent) {
  const CharCliHero *hero = CharCliHeroGetActiveByAgent(agent);
  return hero ? hero->hero : 0;
}

const PtButtonServices DEFAULT_SERVICES = {
    .isLeader = PartyCliIsLeader,
    .isLocked = PartyCliIsMembershipLocked,
    .ownMembers = DefaultOwnMembers,
    .kickHenchman = PartyCliKickHenchman,
    .kickHero = [](uint32_t hero) { CharCliHeroKickFromParty(hero); },
    .activeHero = DefaultActiveHero,
    .cancelInvite = PartyCliCancelInvite,
    .kickPlayer = PartyCliKickPlayer,
    .leave = PartyCliLeave,
    .acceptInvite = PartyCliAcceptInvite,
    .declineInvite = PartyCliDeclineInvite,
    // The party client's request that follows the redirect.
    .redirect = PartyCliObserveRequest,
    .setReady = PartyCliSetReady,
    .isReady = [](uint32_t player) { return PartyCliIsPlayerReady(0, player); },
    .recentCaller = [] {
      const PartyCliPlayer *caller = PartyCliGetMarkedPlayer(0);
      return caller ? caller->playerId : 0u;
    },
    .agentValid = AvValidate,
    .setTarget = AvSetTarget,
};
PtButtonServices s_svc = DEFAULT_SERVICES;
const PtButtonServices *s_given = &DEFAULT_SERVICES;

struct Button {
  uint32_t frame;
  // Set by a left press on this button and cleared by the next left release, so a release without
  // a press here does not run the action.
  uint32_t pressed;
  PartySelection m_selection;
  // Text id of the installed tooltip, 0 until SetTooltip first runs. It lets SetTooltip skip
  // repeated work.
  uint32_t tooltip;
  uint32_t m_type;
};

void SetTooltip(Button *b, uint32_t text) {
  if (b->tooltip == text)
    return;
  b->tooltip = text;
  const char16_t *coded = TextEncodeId(text);
  // The tooltip's size is given in bytes and includes the terminator: 5 units give (5 + 1) * 2 =
  // 12 bytes.
  uint32_t length = 0;
  while (coded[length])
    ++length;
  FrameSetTooltip(b->frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
}

// The remove button: who may remove whom.
void UpdateRemove(Button *b) {
  // PtButtonProc calls this without looking at the type, so for other buttons the check makes it a
  // no-op. UpdateLeave does the same.
  if (b->m_type != PARTY_BUTTON_REMOVE)
    return;
  bool locked = s_svc.isLocked();
  FrameShow(b->frame, !locked);
  const PartySelection &s = b->m_selection;
  bool leads = s_svc.isLeader();
  uint32_t self = PtUtilSvc().playerId();
  // A lock or an empty selection leaves the button disabled. A hero id carries its owner in the
  // upper 16 bits, so 2 << 16 | 200 belongs to player 2 and player 1 may not remove it, leader or
  // not. A leader may remove other players but not himself; henchmen and sent invitations need
  // just leadership.
  bool enabled = false;
  if (!locked && s.selected) {
    if (s.memberType == MEMBER_TYPE_HERO)
      enabled = s.id >> 16 == self;
    else if (s.memberType == MEMBER_TYPE_PLAYER)
      enabled = s.id != self && leads;
    else
      enabled = leads;
  }
  FrameEnable(b->frame, enabled);
  // The tooltip explains a refusal: another player's hero has its own text, and a non-leader is
  // told that he does not lead. A leader who selects himself keeps the plain remove text, since
  // the other would be untrue for him.
  uint32_t tip = TEXT_REMOVE;
  if (enabled)
    tip = s.memberType == MEMBER_TYPE_INVITE_OUT ? TEXT_CANCEL_INVITE : TEXT_REMOVE;
  else if (s.selected && s.memberType == MEMBER_TYPE_HERO)
    tip = TEXT_OTHERS_HERO;
  else if (s.selected)
    tip = s.memberType == MEMBER_TYPE_PLAYER && leads ? TEXT_REMOVE : TEXT_NOT_LEADER;
  SetTooltip(b, tip);
  FrameNotifyParent(b->frame, PARTY_BUTTON_NOTIFY_UPDATED, nullptr, nullptr);
}

void UpdateLeave(Button *b) {
  if (b->m_type != PARTY_BUTTON_LEAVE)
    return;
  FrameShow(b->frame, s_svc.ownMembers() >= 2 && !s_svc.isLocked());
  FrameNotifyParent(b->frame, PARTY_BUTTON_NOTIFY_UPDATED, nullptr, nullptr);
}

void Act(Button *b) {
  // The parent hears of the action before the checks, even when the remove button then refuses it.
  // The selection is read afterwards, so one that the parent sends while handling this
  // notification is the one acted on.
  FrameNotifyParent(b->frame, PARTY_BUTTON_NOTIFY_ACTION, nullptr, nullptr);
  switch (b->m_type) {
    case PARTY_BUTTON_REMOVE: {
      const PartySelection s = b->m_selection;
      // PARTY_BUTTON_MSG_ACTIVATE gets here without a mouse click, so the enabled state that
      // UpdateRemove worked out is tested again as the permission check.
      if (!s.selected || !FrameIsEnabled(b->frame))
        return;
      switch (s.memberType) {
        case MEMBER_TYPE_HENCHMAN:
          s_svc.kickHenchman(s.id);
          break;
        case MEMBER_TYPE_HERO: {
          uint32_t player = 0, agent = 0;
          PtUtilUnpackHeroId(s.id, &player, &agent);
          // A hero that left before the click has nothing left to kick.
          if (player == PtUtilSvc().playerId())
            if (uint32_t hero = s_svc.activeHero(agent))
              s_svc.kickHero(hero);
          break;
        }
        case MEMBER_TYPE_INVITE_OUT:
          s_svc.cancelInvite(s.id);
          break;
        case MEMBER_TYPE_PLAYER:
          s_svc.kickPlayer(s.id);
          break;
        default:
          break;
      }
      // Dropping the selection makes UpdateRemove disable the button, so a second click does
      // nothing until the parent sends a new selection.
      b->m_selection = {};
      UpdateRemove(b);
      break;
    }
    case PARTY_BUTTON_LEAVE:
      s_svc.leave();
      s_svc.kickHero(HERO_ALL);
      break;
    case PARTY_BUTTON_JOIN_BATTLE:
      FrameBroadcastMessage(UI_MSG_JOIN_BATTLE, nullptr, nullptr);
      break;
    case PARTY_BUTTON_SEARCH:
      FrameBroadcastMessage(UI_MSG_SEARCH_TOGGLE, nullptr, nullptr);
      break;
    default:
      break;
  }
}

const uint32_t BUTTON_MSGS[] = {UI_MSG_SEARCH_CLOSED,        UI_MSG_SEARCH_OPENED,
                                UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED,
                                UI_MSG_PARTY_HERO_ADDED,     UI_MSG_PARTY_HERO_REMOVED,
                                UI_MSG_PARTY_LEADER,         UI_MSG_PARTY_PLAYER_ADDED,
                                UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_LOCK};

// ---- Join panel -------------------------------------------------------------

struct Join {
  uint32_t frame;
};

uint32_t JoinChild(const Join *j, uint32_t code) {
  return FrameGetChild(j->frame, (int32_t)code);
}

// The selected received invitation's party, 0 when none.
uint32_t SelectedInvite(const Join *j) {
  PartySelection s = {};
  if (uint32_t view = JoinChild(j, PT_JOIN_CHILD_VIEW))
    FrameSendMessage(view, ROSTER_MSG_GET_SELECTION, nullptr, &s);
  if (!s.selected)
    return 0;
  // The view is created for incoming invitations only, so another member type would mean that the
  // panel hosts the wrong roster. The id must not be 0 because the callers read 0 as no selection.
  ASSERT_MSG(s.memberType == MEMBER_TYPE_INVITE_IN,
             "selection.memberType == MEMBER_TYPE_INVITE_IN");
  ASSERT_MSG(s.id, "selection.partyId");
  return s.id;
}

void JoinUpdate(Join *j) {
  bool leads = s_svc.isLeader();
  bool selected = SelectedInvite(j) != 0;
  bool changed = false;
  for (uint32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE}) {
    uint32_t button = JoinChild(j, code);
    if (!button)
      continue;
    // Compared before FrameShow overwrites the state. JoinLayout leaves hidden buttons out, so a
    // new layout is needed when their visibility changed, but not when a selection merely enables
    // or disables them.
    changed |= FrameIsShown(button) != leads;
    FrameShow(button, leads);
    FrameEnable(button, selected);
  }
  if (changed)
    FrameInvalidateLayout(j->frame);
}

void JoinCreate(Join *j) {
  for (auto [code, text] : {std::pair{PT_JOIN_CHILD_ACCEPT, TEXT_ACCEPT},
                            std::pair{PT_JOIN_CHILD_DECLINE, TEXT_DECLINE}}) {
    uint32_t button = FrameCreate(j->frame, JOIN_BUTTON_STYLE, (int32_t)code, UiCtlBtnProc,
                                  nullptr, nullptr);
    if (!button)
      continue;
    CtlBtnSetCodedText(button, TextEncodeId(text));
    FrameEnable(button, false);
  }
  // The roster gets the address of this value as its create param; static storage keeps that
  // address valid after JoinCreate returns.
  static const uint32_t OWN_PARTY = 0;
  CtlViewPage page = {ROSTER_STYLE_INCOMING_INVITES_ONLY, PtRosterProc, (void *)&OWN_PARTY};
  FrameCreate(j->frame, JOIN_VIEW_STYLE, PT_JOIN_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
  JoinUpdate(j);
  FrameRegisterMessage(j->frame, UI_MSG_PARTY_LEADER);
}

void JoinNotify(Join *j, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case PT_JOIN_CHILD_VIEW:
      if (rec->notifyId == ROSTER_NOTIFY_COUNT)
        FrameNotifyParent(j->frame, PT_JOIN_NOTIFY_COUNT, rec->a, nullptr);
      else if (rec->notifyId == ROSTER_NOTIFY_SELECTION)
        JoinUpdate(j);
      break;
    case PT_JOIN_CHILD_ACCEPT:
    case PT_JOIN_CHILD_DECLINE: {
      if (rec->notifyId != BUTTON_NOTIFY_CLICK)
        break;
      uint32_t party = SelectedInvite(j);
      if (!party)
        break;
      if (rec->childCode == PT_JOIN_CHILD_ACCEPT)
        s_svc.acceptInvite(party);
      else
        s_svc.declineInvite(party);
      // Both buttons go dead after an answer, so the same invitation is not answered twice. The
      // next selection notification or leader change runs JoinUpdate, which enables them again if
      // an invitation is selected.
      for (uint32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
        if (uint32_t button = JoinChild(j, code))
          FrameEnable(button, false);
      break;
    }
    default:
      break;
  }
}

// Buttons on the right, at least 100 wide; the view takes the rest.
void JoinLayout(Join *j, const FrameLayoutRec *rec) {
  float right = rec->clientWidth, h = rec->clientHeight;
  for (uint32_t code : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_ACCEPT}) {
    uint32_t button = JoinChild(j, code);
    if (!button || !FrameIsShown(button))
      continue;
    FramePoint size;
    FrameMeasure(&size, button, {0, 0});
    float w = std::max(size.x, JOIN_BUTTON_MIN);
    right -= w;
    FrameSetRect(button, {right, h - size.y}, {w, size.y});
    h -= size.y;
  }
  if (uint32_t view = JoinChild(j, PT_JOIN_CHILD_VIEW))
    FrameSetRect(view, {0, 0}, {rec->clientWidth, h});
}

}  // namespace

const PtButtonServices &PtButtonSvc() {
  return s_svc;
}

const PtButtonServices *PtButtonSetServices(const PtButtonServices *services) {
  const PtButtonServices *previous = s_given;
  // Null restores the defaults. The merged table is rebuilt from them on each call, so functions
  // from an earlier table do not linger: a table that sets just isLeader replaces that one and
  // leaves the rest at their defaults. Members are copied here, so later edits to the caller's
  // table have no effect until it is set again.
  s_given = services ? services : &DEFAULT_SERVICES;
  s_svc = DEFAULT_SERVICES;
// A member added to PtButtonServices needs a KEEP entry below, or the caller's function for it is
// ignored.
#define KEEP(member)   \
  if (s_given->member) \
    s_svc.member = s_given->member;
  KEEP(isLeader) KEEP(isLocked) KEEP(ownMembers) KEEP(kickHenchman) KEEP(kickHero)
  KEEP(activeHero) KEEP(cancelInvite) KEEP(kickPlayer) KEEP(leave) KEEP(acceptInvite)
  KEEP(declineInvite) KEEP(redirect) KEEP(setReady) KEEP(isReady)
  KEEP(recentCaller) KEEP(agentValid) KEEP(setTarget)
#undef KEEP
  return previous;
}

const PtButtonServices *PtButtonDefaultServices() {
  return &DEFAULT_SERVICES;
}

int32_t PtButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= BUTTON_STYLE;
      // Our create param is the type, not the button's label.
      if (query->baseParam)
        *query->baseParam = nullptr;
      return CtlClassQuery(hdr, param, extra, UiCtlBtnProc);
    }
    case FRAME_MSG_CREATE:
      if (Button *b = CtlRecordCreate<Button>(hdr)) {
        // The create param arrives by address, so the type is read through it; without one the
        // button becomes type 0, remove.
        uint32_t type = param ? (uint32_t)*(const uintptr_t *)param : 0;
        ASSERT_MSG(type < PARTY_BUTTON_TYPES, "m_type < PARTY_BUTTON_TYPES");
        *b = {hdr->frameId, 0, {}, 0, type};
        CtlBtnSetCodedText(b->frame, TextEncodeId(CAPTIONS[type]));
        UpdateRemove(b);
        UpdateLeave(b);
        if (type != PARTY_BUTTON_REMOVE)
          SetTooltip(b, TOOLTIPS[type]);
        for (uint32_t msg : BUTTON_MSGS)
          FrameRegisterMessage(b->frame, msg);
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Button *b = CtlRecordGet<Button>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Button>(hdr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0)
        b->pressed = 1;
      break;
    case FRAME_MSG_MOUSE_UP:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && b->pressed) {
        // Cleared before the position is tested, so dragging off the button and releasing there
        // cancels the click.
        b->pressed = 0;
        if (m->inside)
          Act(b);
      }
      break;
    case PARTY_BUTTON_MSG_SELECTION:
      // A null param keeps the stored selection and just refreshes the button.
      if (param)
        b->m_selection = *(const PartySelection *)param;
      UpdateRemove(b);
      return 1;
    case PARTY_BUTTON_MSG_ACTIVATE:
      Act(b);
      return 1;
    case PARTY_BUTTON_MSG_GET_TOOLTIP:
      if (extra)
        *(uint32_t *)extra = b->tooltip;
      return 1;
    case UI_MSG_PARTY_HENCHMAN_ADDED:
    case UI_MSG_PARTY_HENCHMAN_REMOVED:
    case UI_MSG_PARTY_HERO_ADDED:
    case UI_MSG_PARTY_HERO_REMOVED:
    case UI_MSG_PARTY_PLAYER_ADDED:
    case UI_MSG_PARTY_PLAYER_REMOVED:
      UpdateLeave(b);
      return 1;
    case UI_MSG_PARTY_LEADER:
      UpdateRemove(b);
      return 1;
    case UI_MSG_PARTY_LOCK:
      UpdateLeave(b);
      UpdateRemove(b);
      return 1;
    case UI_MSG_SEARCH_CLOSED:
    case UI_MSG_SEARCH_OPENED:
      FrameContentInvalidate(b->frame);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtJoinPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Join *j = CtlRecordCreate<Join>(hdr)) {
      *j = {hdr->frameId};
      JoinCreate(j);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Join *j = CtlRecordGet<Join>(hdr);
  if (!j)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Join>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(j->frame))
        JoinNotify(j, rec);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        JoinLayout(j, (const FrameLayoutRec *)param);
      return 1;
    case UI_MSG_PARTY_LEADER:
      JoinUpdate(j);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
