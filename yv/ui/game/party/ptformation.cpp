// The outpost's party panel and its invite line.
#include "yv/ui/game/party/ptformation.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// The STATE_ values are bits of Formation::state, and either one keeps the start button disabled.
// The NOTIFY_ codes go from the formation panel to its parent and the INVITE_NOTIFY_ codes from
// the invite panel to the formation panel, so the two sets may share the numbers 6 and 7.
enum : uint32_t {
  STATE_WAITING_LIST = 1,
  STATE_REQUEST = 2,
  START_STYLE = 0x20300,
  BOX_STYLE = 0x94000,
  INVITE_BUTTON_STYLE = 0x20100,
  INVITE_EDIT_STYLE = 0x92E100 & ~CTL_EDIT_STYLE_PASSWORD,
  VIEW_STYLE = 0x20300,
  ROSTER_PAGE_STYLE = 0x300,
  MISSION_FLAG_LIST = 0x100000,
  // The mask picks two bits but the expected value has just one, so the minimum applies when 0x100
  // is set and 0x80000 is clear. Flags 0x100 pass the test; 0x80100 and 0 do not.
  MISSION_FLAG_MIN_PARTY_MASK = 0x80100,
  MISSION_FLAG_MIN_PARTY = 0x100,
  MISSION_FLAG_ALT_CAPTION = 0x40000,
  MISSION_TYPE_ARENA = 4,
  MISSION_TYPE_LIST = 9,
  MISSION_TYPE_TOURNAMENT = 15,
  TEXT_OK = 25,
  TEXT_CANCEL = 26,
  TEXT_MISSION_LIST = 1214,
  TEXT_CHOOSE = 36701,
  TEXT_ENTER_ALT = 31436,
  TEXT_ENTER = 31437,
  TEXT_QUEUE_TOURNAMENT = 61768,
  TEXT_QUEUE = 61767,
  TEXT_TOO_FEW = 1223,
  TEXT_NO_NAME = 704,
  TEXT_LITERAL = 8,
  NOTIFY_SELECT_MISSION = 6,
  NOTIFY_JOIN_HEIGHT = 7,
  NOTIFY_REFIT = 8,
  INVITE_NOTIFY_SELECTION = 6,
  INVITE_NOTIFY_CHANGED = 7,
  RESULT_KIND_QUIET = 8,
  CANDIDATE_NONE = 0,
  CANDIDATE_AGENT = 1,
  CANDIDATE_PLAYER = 2,
  UI_MSG_TARGET = 0x10000020,
  UI_MSG_FORMATION_VALUE = 0x10000035,
};
constexpr float BUTTON_MIN_WIDTH = 120, INVITE_GAP = 2;

uint32_t DefaultTarget() {
  return AvGetTarget();
}

// Each call this code makes into the clock, character and party clients goes through this table
// where it has an entry, so that PtFormationSetServices can replace single functions.
const PtFormationServices DEFAULT_SERVICES = {
    .now = [] { return (uint32_t)TimeGetMs(); },
    .formationValue = CharCliGetPartyFormationValue,
    .target = DefaultTarget,
    .agentName = CharCliAgentGetName,
    .playerName = CharCliPlayerGetDisplayName,
    .playerAgent = CharCliPlayerGetAgent,
    .isLeader = PartyCliIsLeader,
    .isLocked = PartyCliIsMembershipLocked,
    .isActive = PartyCliIsPartyActive,
    .isEntering = PartyCliIsEntering,
    .activate = PartyCliQueueBegin,
    .deactivate = PartyCliQueueCancel,
    .enterMission = PartyCliEnterMission,
    .enterMissionAt = [](uint32_t mission, uint32_t argument) {
      PartyCliEnterMissionById(mission, argument, 0);
    },
    .cancelEntry = PartyCliCancelEntry,
    .requestMissionList = PartyCliRequestMissionList,
    .joinBattle = [](uint32_t key) { PartyCliJoinBattle(key, u""); },
    .inviteByName = PartyCliInviteByName,
    .inviteAgent = PartyCliInviteAgent,
    .invitePlayer = PartyCliInvitePlayer,
};
// The merged table that the code calls: the defaults, overlaid with the non-null members of
// *s_given.
PtFormationServices s_svc = DEFAULT_SERVICES;
// The table as the caller gave it, kept apart from the merged copy so that PtFormationSetServices
// can hand it back unchanged.
const PtFormationServices *s_given = &DEFAULT_SERVICES;

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

bool Shown(uint32_t frame) {
  return frame && FrameIsShown(frame);
}

// Mission data comes from the services of ptutil, not from s_svc; replacing the formation services
// leaves these values as they are.
uint32_t MissionWord(uint32_t word) {
  return PtUtilSvc().missionWord(word);
}

// Measures with no available size given, so the result is the height the frame asks for by itself,
// not the one it was last laid out with.
float LineHeight(uint32_t frame) {
  FramePoint size;
  FrameMeasure(&size, frame, {0, 0});
  return size.y;
}

// ---- Invite panel ----------------------------------------------------------

struct Invite {
  uint32_t frame;
  // A copy of the roster's last selection. The parent is notified with a pointer to it, so it has
  // to live in the record and not on the stack.
  PartySelection m_selection;
  uint32_t kind;
  uint32_t m_inviteAgentId;
  uint32_t m_invitePlayerId;
  uint32_t lastClick;
  // False until the first click, so that click is accepted whatever the clock reads; lastClick
  // alone could not tell "never" from time 0.
  bool clicked;
};

// What can change the candidate or the right to invite: the target, the members of a party, its
// leader and its lock.
const uint32_t INVITE_MSGS[] = {UI_MSG_TARGET,
                                UI_MSG_PARTY_HENCHMAN_ADDED,
                                UI_MSG_PARTY_HENCHMAN_REMOVED,
                                UI_MSG_PARTY_HERO_ADDED,
                                UI_MSG_PARTY_HERO_REMOVED,
                                UI_MSG_PARTY_LEADER,
                                UI_MSG_PARTY_PLAYER_ADDED,
                                UI_MSG_PARTY_PLAYER_REMOVED,
                                UI_MSG_PARTY_LOCK};

// Clears the old candidate before testing the new agent, so an agent of 0 or one that may not be
// invited leaves none behind. PtUtilCanInvite also reports a player id; a nonzero one makes the
// invitation go by player, otherwise it goes by agent.
void SetCandidate(Invite *v, uint32_t agent) {
  v->kind = CANDIDATE_NONE;
  v->m_inviteAgentId = v->m_invitePlayerId = 0;
  uint32_t player = 0;
  if (!agent || !PtUtilCanInvite(agent, &player))
    return;
  if (player) {
    v->kind = CANDIDATE_PLAYER;
    v->m_invitePlayerId = player;
  } else {
    v->kind = CANDIDATE_AGENT;
    v->m_inviteAgentId = agent;
  }
}

bool CanInviteNow() {
  if (!s_svc.isLeader() || s_svc.isLocked())
    return false;
  // An arena mission skips both size limits below; leadership and an unlocked party are still
  // required.
  if (MissionWord(PT_MISSION_WORD_TYPE) == MISSION_TYPE_ARENA)
    return true;
  // Members and players are limited separately and both need a free place. With a maximum party of
  // 8, 7 members pass this half of the test and 8 fail it.
  return PtUtilGetMemberCount(0) < MissionWord(PT_MISSION_WORD_MAX_PARTY) &&
         PartyCliGetPlayerCount(0) < MissionWord(PT_MISSION_WORD_MAX_PLAYERS);
}

// Enables the button when there is something to invite, typed text or a candidate. Whether the
// button is visible is a separate matter, decided in InviteUpdate.
void InviteButtonState(Invite *v) {
  uint32_t button = Child(v->frame, PT_INVITE_CHILD_BUTTON);
  uint32_t edit = Child(v->frame, PT_INVITE_CHILD_EDIT);
  if (!button || !edit)
    return;
  FrameEnable(button, CtlEditGetTextLength(edit) != 0 || v->kind != CANDIDATE_NONE);
}

// Brings the edit hint, the visibility and the button state in line with the candidate and the
// party. Call it after each change to either; it does nothing while one of the two controls is
// missing.
void InviteUpdate(Invite *v) {
  bool can = CanInviteNow();
  uint32_t button = Child(v->frame, PT_INVITE_CHILD_BUTTON);
  uint32_t edit = Child(v->frame, PT_INVITE_CHILD_EDIT);
  if (!button || !edit)
    return;
  // Stays null without a candidate or without the right to invite, and is sent even then, so the
  // edit is told about the loss of a candidate too.
  const char16_t *hint = nullptr;
  if (can && v->kind != CANDIDATE_NONE) {
    const char16_t *name = v->kind == CANDIDATE_AGENT ? s_svc.agentName(v->m_inviteAgentId)
                                                      : s_svc.playerName(v->m_invitePlayerId);
    hint = name && *name ? TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, name, 0u)
                         : TextEncodeId(TEXT_NO_NAME);
  }
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_CODED_HINT, (void *)hint, nullptr);
  // Compare before the FrameShow calls: afterwards the visibility would already match and the
  // layout would not be renewed.
  if (FrameIsShown(edit) != can || FrameIsShown(button) != can)
    FrameInvalidateLayout(v->frame);
  // Edit and button are shown and hidden as a pair, which InviteLayout asserts.
  FrameShow(edit, can);
  FrameShow(button, can);
  InviteButtonState(v);
}

// Sends one invitation, at most one per PT_INVITE_REPEAT_MS. A typed name takes precedence over
// the targeted candidate.
void InviteClick(Invite *v) {
  uint32_t now = s_svc.now();
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFFB to 5 it gives 10. A
  // click dropped here does not renew lastClick, so repeated clicking cannot extend the wait.
  if (v->clicked && now - v->lastClick < PT_INVITE_REPEAT_MS)
    return;
  v->clicked = true;
  v->lastClick = now;
  char16_t name[PT_INVITE_NAME_CHARS + 1] = {};
  if (uint32_t edit = Child(v->frame, PT_INVITE_CHILD_EDIT))
    CtlEditGetText(edit, PT_INVITE_NAME_CHARS + 1, name);
  if (name[0]) {
    s_svc.inviteByName(name);
  } else if (v->kind == CANDIDATE_AGENT) {
    ASSERT_MSG(v->m_inviteAgentId, "m_inviteAgentId");
    s_svc.inviteAgent(v->m_inviteAgentId);
  } else if (v->kind == CANDIDATE_PLAYER) {
    ASSERT_MSG(v->m_invitePlayerId, "m_invitePlayerId");
    s_svc.invitePlayer(v->m_invitePlayerId);
  }
}

void InviteCreate(Invite *v) {
  // Party index 0 is the own party. The roster page receives the address of this value, so it is
  // static and remains valid after this function returns.
  static const uint32_t OWN_PARTY = 0;
  CtlViewPage page = {ROSTER_PAGE_STYLE, PtRosterProc, (void *)&OWN_PARTY};
  FrameCreate(v->frame, VIEW_STYLE, PT_INVITE_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
  FrameCreate(v->frame, INVITE_BUTTON_STYLE, PT_INVITE_CHILD_BUTTON, PtInviteButtonProc, nullptr,
              nullptr);
  uint32_t edit = FrameCreate(v->frame, INVITE_EDIT_STYLE, PT_INVITE_CHILD_EDIT, UiCtlEditProc,
                              nullptr, nullptr);
  if (edit)
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(PT_INVITE_NAME_CHARS + 1),
                     nullptr);
  // The registered messages report later changes only, so the present target is read once here.
  // The button and edit must exist by now, or InviteUpdate would return without doing anything.
  SetCandidate(v, s_svc.target());
  InviteUpdate(v);
  for (uint32_t msg : INVITE_MSGS)
    FrameRegisterMessage(v->frame, msg);
}

// The agent a party-change record is about.
uint32_t RecordAgent(uint32_t msg, const MsgFieldValue *rec) {
  // The second field depends on the message: a pointer to the member record for an addition, a
  // player id for a removed player, and an agent id for a removed henchman or hero. An addition
  // with a null pointer yields 0, which the caller never matches to a target.
  switch (msg) {
    case UI_MSG_PARTY_PLAYER_ADDED:
      return rec[1] ? s_svc.playerAgent(((const PartyCliPlayer *)rec[1])->playerId) : 0;
    case UI_MSG_PARTY_PLAYER_REMOVED:
      return s_svc.playerAgent((uint32_t)rec[1]);
    case UI_MSG_PARTY_HENCHMAN_ADDED:
      return rec[1] ? ((const PartyCliHenchman *)rec[1])->agentId : 0;
    case UI_MSG_PARTY_HERO_ADDED:
      return rec[1] ? ((const PartyCliHero *)rec[1])->agentId : 0;
    default:
      return (uint32_t)rec[1];
  }
}

void InviteMessage(Invite *v, uint32_t msg, const MsgFieldValue *rec) {
  switch (msg) {
    case UI_MSG_TARGET:
      // A message without a record counts as no target and clears the candidate.
      SetCandidate(v, rec ? (uint32_t)rec[0] : 0);
      InviteUpdate(v);
      break;
    case UI_MSG_PARTY_LEADER:
    case UI_MSG_PARTY_LOCK:
      InviteUpdate(v);
      break;
    default: {
      // The remaining messages are member changes; the first field is the party index, and changes
      // in parties other than the own one do not matter here.
      if (!rec || rec[0] != 0)
        break;
      // When the member who came or went is the current target, the answer of PtUtilCanInvite may
      // have changed, so the candidate is worked out again.
      uint32_t target = s_svc.target();
      if (target && RecordAgent(msg, rec) == target)
        SetCandidate(v, target);
      // Needed even if the target is not involved, because the member count decides whether the
      // party still has room.
      InviteUpdate(v);
      // InviteUpdate renews the layout only when the controls appear or vanish, but a member
      // change can alter the roster while they stay as they are.
      FrameInvalidateLayout(v->frame);
      break;
    }
  }
}

// Handles the three children. The selection takes a path through several frames: roster view, this
// panel, FormationNotify, then the remove button.
void InviteNotify(Invite *v, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case PT_INVITE_CHILD_BUTTON:
      if (rec->notifyId == PT_INVITE_NOTIFY_PRESSED)
        InviteClick(v);
      break;
    case PT_INVITE_CHILD_EDIT:
      switch (rec->notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED:
          InviteButtonState(v);
          break;
        // Escape discards the typed name, and the button state is recomputed at once because it
        // may have been enabled by that text alone.
        case CTL_EDIT_NOTIFY_ESCAPE:
          CtlEditSetText(rec->childId, u"");
          FrameSetUserData(rec->childId, 0);
          InviteButtonState(v);
          FrameSetFocus(0);
          break;
        // Enter goes through the button instead of calling InviteClick, which runs when the button
        // reports PT_INVITE_NOTIFY_PRESSED. A disabled button therefore blocks Enter as well.
        case CTL_EDIT_NOTIFY_ENTER:
          if (uint32_t button = Child(v->frame, PT_INVITE_CHILD_BUTTON))
            if (FrameIsEnabled(button))
              FrameSendMessage(button, PT_INVITE_MSG_ACTIVATE, nullptr, nullptr);
          FrameSetFocus(0);
          break;
        case CTL_EDIT_NOTIFY_TAB:
          FrameSetFocus(0);
          break;
        default:
          break;
      }
      break;
    case PT_INVITE_CHILD_VIEW:
      if (rec->notifyId == ROSTER_NOTIFY_SELECTION && rec->a) {
        // Copied before it is passed on, so the parent gets a pointer into this panel's record and
        // not into the sender's data.
        v->m_selection = *(const PartySelection *)rec->a;
        FrameNotifyParent(v->frame, INVITE_NOTIFY_SELECTION, &v->m_selection, nullptr);
      } else if (rec->notifyId == PT_VIEW_NOTIFY_PAGE) {
        // Starts at 0, so a view that leaves the answer untouched counts as unchanged and the
        // parent is not asked to refit.
        uint32_t changed = 0;
        FrameSendMessage(rec->childId, ROSTER_MSG_CHANGED, nullptr, &changed);
        if (changed)
          FrameNotifyParent(v->frame, INVITE_NOTIFY_CHANGED, nullptr, nullptr);
      }
      break;
    default:
      break;
  }
}

// The taller of the two visible controls, or 0 when both are hidden, so a hidden line takes no
// height.
float InviteLineHeight(const Invite *v) {
  float h = 0;
  for (uint32_t code : {PT_INVITE_CHILD_BUTTON, PT_INVITE_CHILD_EDIT})
    if (uint32_t c = Child(v->frame, code); Shown(c))
      h = std::max(h, LineHeight(c));
  return h;
}

// The y axis points up: the invite line sits at y = 0 and the roster view fills the space above
// it. With a height of 200 and a line of 20, bottom becomes 22 and the view is 178 high.
void InviteLayout(Invite *v, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, bottom = 0;
  uint32_t button = Child(v->frame, PT_INVITE_CHILD_BUTTON);
  uint32_t edit = Child(v->frame, PT_INVITE_CHILD_EDIT);
  if (Shown(button)) {
    ASSERT_MSG(Shown(edit), "inviteEditFrame && FrameIsShown(inviteEditFrame)");
    float h = InviteLineHeight(v);
    FramePoint size;
    FrameMeasure(&size, button, {0, 0});
    // The button is at least 90 wide (120 * 0.75) but never wider than the panel. At width 300 a
    // button asking for 80 gets 90, and the edit keeps 210.
    float bw = std::min(w, std::max(size.x, BUTTON_MIN_WIDTH * 0.75f));
    FrameSetRect(edit, {0, 0}, {std::max(0.f, w - bw), h});
    FrameSetRect(button, {w - bw, 0}, {bw, h});
    bottom = h + INVITE_GAP;
  }
  if (uint32_t view = Child(v->frame, PT_INVITE_CHILD_VIEW); Shown(view))
    FrameSetRect(view, {0, bottom}, {w, std::max(0.f, rec->clientHeight - bottom)});
}

void InviteMeasure(Invite *v, FrameMeasureRec *rec) {
  FramePoint size = {rec->availWidth, 0};
  if (uint32_t view = Child(v->frame, PT_INVITE_CHILD_VIEW); Shown(view)) {
    FramePoint page;
    FrameMeasure(&page, view, {rec->availWidth, 0});
    size.y += page.y + INVITE_GAP;
  }
  size.y += InviteLineHeight(v);
  *rec->desired = size;
}

// ---- Formation panel -------------------------------------------------------

struct Formation {
  uint32_t frame;
  uint32_t state;
  // The battle to join once the party has become active, 0 for none. It is set by
  // PT_UI_MSG_JOIN_BATTLE, and used up or dropped when the activation succeeds or is refused.
  uint32_t battleKey;
  bool joinShown;
};

const uint32_t FORMATION_MSGS[] = {UI_MSG_FORMATION_VALUE,    UI_MSG_PARTY_ACTIVE,
                                   UI_MSG_PARTY_REFUSED,      UI_MSG_PARTY_MODE,
                                   UI_MSG_PARTY_LEADER,       UI_MSG_PARTY_LOCK,
                                   UI_MSG_PARTY_MISSION_LIST, UI_MSG_PARTY_ENTRY_RESULT,
                                   PT_UI_MSG_JOIN_BATTLE};

// The order of the tests matters: the mission list flag wins over a battle outpost, which wins
// over the mission type. In a battle outpost the alternative caption flag is never looked at.
uint32_t StartCaption() {
  uint32_t flags = MissionWord(PT_MISSION_WORD_FLAGS);
  uint32_t type = MissionWord(PT_MISSION_WORD_TYPE);
  if (flags & MISSION_FLAG_LIST)
    return TEXT_MISSION_LIST;
  if (PtUtilIsBattleOutpost())
    return type == MISSION_TYPE_TOURNAMENT ? TEXT_QUEUE_TOURNAMENT : TEXT_QUEUE;
  if (type == MISSION_TYPE_LIST)
    return TEXT_CHOOSE;
  return flags & MISSION_FLAG_ALT_CAPTION ? TEXT_ENTER_ALT : TEXT_ENTER;
}

// Shows the start button to the leader of an unlocked party and disables it while a request or a
// mission list is pending. Call it after each change of f->state, since the bits have no effect on
// the button by themselves.
void UpdateStart(Formation *f) {
  uint32_t button = Child(f->frame, PT_FORM_CHILD_START);
  if (!button)
    return;
  bool show = s_svc.isLeader() && !s_svc.isLocked();
  if (FrameIsShown(button) != show) {
    FrameShow(button, show);
    FrameInvalidateLayout(f->frame);
  }
  FrameEnable(button, (f->state & (STATE_WAITING_LIST | STATE_REQUEST)) == 0);
  CtlBtnSetCodedText(button, TextEncodeId(StartCaption()));
}

// Starts or cancels, depending on what the party is doing now. In a battle outpost it toggles the
// queue; elsewhere it cancels a running entry, enters the mission, or first asks for the mission
// list if the map has one. The argument matters only for enterMission.
void MainAction(Formation *f, uint32_t argument) {
  if (PtUtilIsBattleOutpost()) {
    // The bit is set before the call here and in the other branches. Set afterwards, it would
    // overwrite the effect of an answer that arrives during the call and leave the button
    // disabled.
    f->state |= STATE_REQUEST;
    if (s_svc.isActive())
      s_svc.deactivate();
    else
      s_svc.activate();
  } else if (!(MissionWord(PT_MISSION_WORD_FLAGS) & MISSION_FLAG_LIST)) {
    f->state |= STATE_REQUEST;
    if (s_svc.isEntering())
      s_svc.cancelEntry();
    else
      s_svc.enterMission(argument);
  } else if (s_svc.isEntering()) {
    f->state |= STATE_REQUEST;
    s_svc.cancelEntry();
  } else {
    f->state |= STATE_WAITING_LIST;
    s_svc.requestMissionList();
  }
  UpdateStart(f);
}

// Opens a box with OK and Cancel, replacing an open one with the same child code. The code comes
// back in the notification, and FormationNotify uses it to choose the argument for MainAction.
uint32_t MessageBox(Formation *f, uint32_t code, const char16_t *coded) {
  if (uint32_t old = Child(f->frame, code))
    FrameDestroy(old);
  uint32_t box = FrameCreate(f->frame, BOX_STYLE, (int32_t)code, DlgMsgProc, nullptr, nullptr);
  if (!box)
    return 0;
  FrameAddClass(box, UiCtlDlgProc, 0);
  DlgMsgSetText(box, coded);
  DlgMsgSetYesText(box, TextEncodeId(TEXT_OK));
  DlgMsgSetNoText(box, TextEncodeId(TEXT_CANCEL));
  return box;
}

// A party below the mission's minimum is asked first. With a minimum of 4 and 2 members the box
// opens and nothing is sent; its OK button then calls MainAction with the same argument as the
// direct path.
void StartPressed(Formation *f) {
  uint32_t n = PtUtilGetMemberCount(0);
  if ((MissionWord(PT_MISSION_WORD_FLAGS) & MISSION_FLAG_MIN_PARTY_MASK) == MISSION_FLAG_MIN_PARTY &&
      n < MissionWord(PT_MISSION_WORD_MIN_PARTY)) {
    const char16_t *map = TextEncodeId(MissionWord(PT_MISSION_WORD_NAME));
    MessageBox(f, PT_FORM_CHILD_BOX_SMALL,
               TextEncodeIdArgs(TEXT_TOO_FEW, TEXT_PARAM_CODED_FIRST, map, TEXT_PARAM_NUM_FIRST,
                                MissionWord(PT_MISSION_WORD_MAX_PARTY), TEXT_PARAM_NUM_FIRST + 1,
                                n, 0u));
    return;
  }
  MainAction(f, 1);
}

// The party mode buttons exist while the map has a formation value.
void UpdateMode(Formation *f) {
  uint32_t panel = Child(f->frame, PT_FORM_CHILD_MODE);
  // A value of 0 removes the panel entirely; it is created again when a value returns.
  if (s_svc.formationValue() == 0) {
    if (panel) {
      FrameDestroy(panel);
      FrameInvalidateLayout(f->frame);
    }
    return;
  }
  if (!panel) {
    panel = FrameCreate(f->frame, 0, PT_FORM_CHILD_MODE, PtModePanelProc, nullptr, nullptr);
    if (!panel)
      return;
    FrameInvalidateLayout(f->frame);
  }
  // Unlike the start button, this panel stays visible to members who are not the leader and is
  // only disabled for them.
  FrameEnable(panel, s_svc.isLeader() && !s_svc.isLocked());
  FrameSendMessage(panel, PT_MODE_MSG_REFRESH, nullptr, nullptr);
}

// Shows or hides the join panel and tells the parent how much height it takes. Repeated calls with
// the same state do nothing, so the parent hears about real changes only.
void ShowJoin(Formation *f, bool shown) {
  if (f->joinShown == shown)
    return;
  f->joinShown = shown;
  float h = 0;
  for (uint32_t code : {PT_FORM_CHILD_JOIN, PT_FORM_CHILD_DIVIDER}) {
    if (uint32_t c = Child(f->frame, code)) {
      FrameShow(c, shown);
      if (shown)
        h += LineHeight(c);
    }
  }
  FrameInvalidateLayout(f->frame);
  // The height travels as a whole number in the pointer parameter, so a fraction is cut off: 33.7
  // arrives as 33. Hiding sends 0.
  FrameNotifyParent(f->frame, NOTIFY_JOIN_HEIGHT, (void *)(uintptr_t)h, nullptr);
}

// Depends on the lock alone; members who do not lead the party see the search button too.
void UpdateSearchButton(Formation *f) {
  uint32_t button = Child(f->frame, PT_FORM_CHILD_SEARCH);
  bool show = !s_svc.isLocked();
  if (button && FrameIsShown(button) != show) {
    FrameShow(button, show);
    FrameInvalidateLayout(f->frame);
  }
}

// Builds the children that suit the outpost, then sets their state, then registers for messages.
// The Update functions look the children up by code and therefore have to run after the creation.
void FormationCreate(Formation *f) {
  if (PtUtilHasStartButton()) {
    if (uint32_t b = FrameCreate(f->frame, START_STYLE, PT_FORM_CHILD_START, UiCtlBtnProc,
                                 nullptr, nullptr))
      FrameShow(b, false);
  }
  if (PtUtilCanFormParty()) {
    FrameCreate(f->frame, 0, PT_FORM_CHILD_SEARCH, PtButtonProc,
                (void *)(uintptr_t)PARTY_BUTTON_SEARCH, nullptr);
    FrameCreate(f->frame, 0, PT_FORM_CHILD_INVITE, PtInvitePanelProc, nullptr, nullptr);
    FrameCreate(f->frame, 0, PT_FORM_CHILD_REMOVE, PtButtonProc,
                (void *)(uintptr_t)PARTY_BUTTON_REMOVE, nullptr);
    FrameCreate(f->frame, 0, PT_FORM_CHILD_LEAVE, PtButtonProc,
                (void *)(uintptr_t)PARTY_BUTTON_LEAVE, nullptr);
    if (uint32_t join = FrameCreate(f->frame, 0, PT_FORM_CHILD_JOIN, PtJoinPanelProc, nullptr,
                                    nullptr))
      FrameShow(join, false);
  }
  UpdateStart(f);
  UpdateSearchButton(f);
  UpdateMode(f);
  for (uint32_t msg : FORMATION_MSGS)
    FrameRegisterMessage(f->frame, msg);
  PtUtilRegisterPartyChangeMsgs(f->frame);
}

void FormationNotify(Formation *f, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case PT_FORM_CHILD_START:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        StartPressed(f);
      break;
    case PT_FORM_CHILD_REMOVE:
    case PT_FORM_CHILD_LEAVE:
      if (rec->notifyId == PARTY_BUTTON_NOTIFY_UPDATED)
        FrameNotifyParent(f->frame, NOTIFY_REFIT, nullptr, nullptr);
      break;
    case PT_FORM_CHILD_INVITE:
      if (rec->notifyId == INVITE_NOTIFY_SELECTION) {
        // The pointer still refers to the selection held by the invite panel; it is passed on as
        // it came.
        if (uint32_t remove = Child(f->frame, PT_FORM_CHILD_REMOVE))
          FrameSendMessage(remove, PARTY_BUTTON_MSG_SELECTION, rec->a, nullptr);
      } else if (rec->notifyId == INVITE_NOTIFY_CHANGED) {
        FrameNotifyParent(f->frame, NOTIFY_REFIT, nullptr, nullptr);
      }
      break;
    case PT_FORM_CHILD_JOIN:
      // The count comes as a pointer-sized value, so null means that no entries are left and the
      // panel is hidden.
      if (rec->notifyId == PT_JOIN_NOTIFY_COUNT)
        ShowJoin(f, rec->a != nullptr);
      break;
    // After a failed entry, OK repeats the action with argument 0, where the normal start and the
    // small-party box use 1.
    case PT_FORM_CHILD_BOX_FAILED:
      if (rec->notifyId == DLG_MSG_NOTIFY_YES)
        MainAction(f, 0);
      break;
    case PT_FORM_CHILD_BOX_SMALL:
      if (rec->notifyId == DLG_MSG_NOTIFY_YES)
        MainAction(f, 1);
      break;
    default:
      break;
  }
}

void BattleDialog(uint32_t show) {
  MsgFieldValue rec[1] = {show};
  FrameBroadcastMessage(PT_UI_MSG_BATTLE_DIALOG, rec, nullptr);
}

void FormationMessage(Formation *f, uint32_t msg, const MsgFieldValue *rec) {
  switch (msg) {
    case UI_MSG_PARTY_ACTIVE: {
      uint32_t key = f->battleKey;
      // Cleared before joinBattle, so one request joins at most once, even if another activation
      // message arrives during the call.
      f->battleKey = 0;
      if (key)
        s_svc.joinBattle(key);
      else if (rec && rec[0] == 1)
        BattleDialog(1);
      break;
    }
    case UI_MSG_PARTY_REFUSED:
      f->state &= ~STATE_REQUEST;
      // Without this a later activation, started for another reason, would join the battle of the
      // refused attempt.
      f->battleKey = 0;
      UpdateStart(f);
      break;
    case UI_MSG_FORMATION_VALUE:
    case UI_MSG_PARTY_MODE:
      UpdateMode(f);
      break;
    case UI_MSG_PARTY_LEADER:
      UpdateStart(f);
      UpdateMode(f);
      break;
    case UI_MSG_PARTY_LOCK:
      f->state &= ~STATE_REQUEST;
      UpdateStart(f);
      UpdateSearchButton(f);
      break;
    case UI_MSG_PARTY_MISSION_LIST:
      // The list has arrived and the leader now has to choose, so the waiting bit stays set and
      // the start button stays disabled. PT_FORM_MSG_ENTER, or PT_FORM_MSG_WAITING with a null
      // param, clears it.
      f->state = (f->state & ~STATE_REQUEST) | STATE_WAITING_LIST;
      UpdateStart(f);
      FrameNotifyParent(f->frame, NOTIFY_SELECT_MISSION, rec ? (void *)rec[0] : nullptr, nullptr);
      break;
    case UI_MSG_PARTY_ENTRY_RESULT: {
      // The request is over whatever the result; only the box below is limited to the leader and
      // to results that are not quiet.
      f->state &= ~STATE_REQUEST;
      UpdateStart(f);
      if (!rec || !s_svc.isLeader() || rec[1] == RESULT_KIND_QUIET)
        break;
      // The text comes with the server's answer: one that is missing or
      // does not decode is not worth a box.
      auto *coded = (const char16_t *)rec[2];
      if (coded && coded[0] && TextValidateCoded(coded))
        MessageBox(f, PT_FORM_CHILD_BOX_FAILED, coded);
      break;
    }
    // An active party joins at once and the battle dialog is closed. Otherwise the key is stored
    // and the start button is clicked, which leads through StartPressed and MainAction to the
    // activation; UI_MSG_PARTY_ACTIVE then joins with the stored key.
    case PT_UI_MSG_JOIN_BATTLE: {
      uint32_t key = rec ? (uint32_t)rec[0] : 0;
      if (s_svc.isActive()) {
        s_svc.joinBattle(key);
        BattleDialog(0);
      } else {
        // Stored before the click, because the activation message must find the key even if it
        // comes while the click is being handled.
        f->battleKey = key;
        if (uint32_t start = Child(f->frame, PT_FORM_CHILD_START))
          FrameSendMessage(start, CTL_BTN_MSG_CLICK, nullptr, nullptr);
      }
      break;
    }
    default:
      break;
  }
}

// Works inward from both ends: top moves down past the mode and join panels, bottom moves up past
// the button row, and the invite panel gets what remains. With height 400, line height 20 and a
// mode panel of 30, top becomes 400 - (10 + 30) = 360.
void FormationLayout(Formation *f, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, top = rec->clientHeight, bottom = 0;
  float half = LineHeight(f->frame) / 2;
  if (uint32_t mode = Child(f->frame, PT_FORM_CHILD_MODE); Shown(mode)) {
    FramePoint size;
    FrameMeasure(&size, mode, {w, 0});
    top -= half + size.y;
    FrameSetRect(mode, {0, top}, {w, size.y});
  }
  // Invitations along the top, under a divider.
  if (f->joinShown) {
    if (uint32_t join = Child(f->frame, PT_FORM_CHILD_JOIN)) {
      FramePoint size;
      FrameMeasure(&size, join, {w, 0});
      top -= half + size.y;
      FrameSetRect(join, {0, top}, {w, size.y});
      // A second half line, below the join panel; FormationMeasure therefore adds a whole line for
      // it but only half a line for the mode panel.
      top -= half;
    }
  }
  // The buttons along the bottom, right to left: search, start, leave, remove.
  float right = w;
  for (uint32_t code : {PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_START, PT_FORM_CHILD_LEAVE,
                        PT_FORM_CHILD_REMOVE}) {
    uint32_t c = Child(f->frame, code);
    if (!Shown(c))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {0, 0});
    // At width 500 a search button asking for 100 is widened to 120 and starts at 380; a start
    // button of 150 then starts at 230. Hidden buttons are skipped and leave no hole.
    float bw = std::max(size.x, BUTTON_MIN_WIDTH);
    right -= bw;
    FrameSetRect(c, {right, 0}, {bw, size.y});
    bottom = std::max(bottom, size.y);
  }
  if (uint32_t invite = Child(f->frame, PT_FORM_CHILD_INVITE); Shown(invite))
    FrameSetRect(invite, {0, bottom}, {w, std::max(0.f, top - bottom)});
}

// Adds up the same parts and gaps that FormationLayout hands out. Change the two together, or the
// invite panel will get more or less than the height it asked for.
void FormationMeasure(Formation *f, FrameMeasureRec *rec) {
  float h = 0, rowH = 0;
  for (uint32_t code : {PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_START, PT_FORM_CHILD_LEAVE,
                        PT_FORM_CHILD_REMOVE})
    if (uint32_t c = Child(f->frame, code); Shown(c))
      rowH = std::max(rowH, LineHeight(c));
  h += rowH;
  if (uint32_t invite = Child(f->frame, PT_FORM_CHILD_INVITE); Shown(invite)) {
    FramePoint size;
    FrameMeasure(&size, invite, {rec->availWidth, 0});
    h += size.y;
  }
  if (uint32_t mode = Child(f->frame, PT_FORM_CHILD_MODE); Shown(mode)) {
    FramePoint size;
    FrameMeasure(&size, mode, {rec->availWidth, 0});
    h += size.y + LineHeight(f->frame) / 2;
  }
  if (f->joinShown)
    if (uint32_t join = Child(f->frame, PT_FORM_CHILD_JOIN)) {
      FramePoint size;
      FrameMeasure(&size, join, {rec->availWidth, 0});
      h += size.y + LineHeight(f->frame);
    }
  *rec->desired = {rec->availWidth, h};
}

}  // namespace

// Installs a table of services and returns the one given before, so a caller can restore it later.
// Null stands for the defaults. The functions are copied here, so later edits to the given table
// have no effect until it is set again.
const PtFormationServices *PtFormationSetServices(const PtFormationServices *services) {
  const PtFormationServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  // Starting from the defaults keeps functions of the previous table from surviving where the new
  // one has a null member.
  s_svc = DEFAULT_SERVICES;
#define KEEP(member)   \
  if (s_given->member) \
    s_svc.member = s_given->member;
  KEEP(now) KEEP(formationValue) KEEP(target) KEEP(agentName) KEEP(playerName) KEEP(playerAgent) KEEP(isLeader)
  KEEP(isLocked) KEEP(isActive) KEEP(isEntering) KEEP(activate) KEEP(deactivate)
  KEEP(enterMission) KEEP(enterMissionAt) KEEP(cancelEntry) KEEP(requestMissionList)
  KEEP(joinBattle) KEEP(inviteByName) KEEP(inviteAgent) KEEP(invitePlayer)
#undef KEEP
  return previous;
}

const PtFormationServices *PtFormationDefaultServices() {
  return &DEFAULT_SERVICES;
}

int32_t PtInvitePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The record is filled in before InviteCreate, which needs the frame id and the cleared
    // candidate. If no record is created, the panel stays empty and later messages go to the
    // default handler.
    if (Invite *v = CtlRecordCreate<Invite>(hdr)) {
      *v = {hdr->frameId, {}, CANDIDATE_NONE, 0, 0, 0, false};
      FrameAddClass(v->frame, UiCtlPanelProc, 0);
      InviteCreate(v);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Invite *v = CtlRecordGet<Invite>(hdr);
  if (!v)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Invite>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications that arrive while the panel is being destroyed are swallowed, so they cannot
      // start work on children that are going away.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(v->frame))
        InviteNotify(v, rec);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        InviteLayout(v, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        InviteMeasure(v, rec);
        return 1;
      }
      break;
    default:
      // Messages from 0x10000000 up are the UI messages, such as UI_MSG_TARGET; lower ones that
      // are not handled above go to the default handler.
      if (hdr->msgId >= 0x10000000) {
        InviteMessage(v, hdr->msgId, (const MsgFieldValue *)param);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PtFormationProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Formation *f = CtlRecordCreate<Formation>(hdr)) {
      *f = {hdr->frameId, 0, 0, false};
      FormationCreate(f);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Formation *f = CtlRecordGet<Formation>(hdr);
  if (!f)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Formation>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(f->frame))
        FormationNotify(f, rec);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        FormationLayout(f, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        FormationMeasure(f, rec);
        return 1;
      }
      break;
    // Answers the parent's placement query from two facts: 3 where no party can be formed,
    // otherwise 4 with the join panel shown and 2 without it.
    case PT_FRAME_MSG_PLACEMENT: {
      auto *out = (uint32_t *)extra;
      ASSERT_MSG(out, "placement");
      *out = !PtUtilCanFormParty() ? 3 : f->joinShown ? 4 : 2;
      return 1;
    }
    // Reports the height the invite panel wants without a given width, or 0 if that panel does not
    // exist.
    case PT_BODY_MSG_FORMATION_HEIGHT: {
      auto *out = (float *)extra;
      if (!out)
        return 1;
      *out = 0;
      if (uint32_t invite = Child(f->frame, PT_FORM_CHILD_INVITE)) {
        FramePoint size;
        FrameMeasure(&size, invite, {0, 0});
        *out = size.y;
      }
      return 1;
    }
    // The choice from the mission list. A missing record or an index from PT_MISSIONS up is
    // ignored and leaves the state alone.
    case PT_FORM_MSG_ENTER: {
      auto *rec = (const MsgFieldValue *)param;
      // The mission comes from the mission list the server sent.
      if (!rec || rec[0] >= PT_MISSIONS)
        return 1;
      // Trades one bit for the other in a single step: from waiting (1) the state becomes request
      // (2), so the start button stays disabled until the answer arrives.
      f->state = (f->state | STATE_REQUEST) & ~STATE_WAITING_LIST;
      s_svc.enterMissionAt((uint32_t)rec[0], (uint32_t)rec[1]);
      UpdateStart(f);
      return 1;
    }
    // Lets the sender set or clear the waiting bit, with a null param meaning that no list is
    // awaited any longer.
    case PT_FORM_MSG_WAITING:
      if (param)
        f->state |= STATE_WAITING_LIST;
      else
        f->state &= ~STATE_WAITING_LIST;
      UpdateStart(f);
      return 1;
    default:
      // Party change messages are registered for as well, but they go to the default handler and
      // not to FormationMessage.
      if (hdr->msgId >= 0x10000000 && !PtUtilIsPartyChangeMsg(hdr->msgId)) {
        FormationMessage(f, hdr->msgId, (const MsgFieldValue *)param);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
