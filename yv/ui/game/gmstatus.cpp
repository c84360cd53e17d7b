// The agent status control and its ready mark.
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmstatus_internal.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmcoreaction.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

// Filled by position, so the order must follow the members of GmAgentStatusServices.
const GmAgentStatusServices REAL_SERVICES = {
    AvValidate,
    AvGetType,
    AvIsCharKnown,
    AvGetCharFlags,
    AvGetCharComboState,
    AvGetCharTeamColor,
    AvGetCharEnergy,
    AvGetCharHealth,
    AvGetManualTarget,
    MissionCliGetMap,
    MissionCliIsObserver,
    CharCliPlayerGetAgent,
    CharCliAgentGetControlled,
    PartyCliGetPlayerPartyId,
    [](uint32_t party, uint32_t player) {
      // The lookup insists on a place for the position, which is not needed here; the party is
      // tested first, so no lookup is made for party 0.
      uint32_t position = 0;
      return party && PartyCliFindPlayer(party, player, &position);
    },
    PartyCliIsPlayerReady,
    GmChatIsCallTargetKeyDown,
    CharCliCallTarget,
};
// The control reads the game through this table alone, so GmAgentStatusSetServices can swap what
// it sees.
GmAgentStatusServices s_services = REAL_SERVICES;

enum : uint32_t {
  VIEW_CHARACTER = 219,
  MAP_OUTPOST = 0,
  CHAR_STATE_DEAD = 0x10,
  UI_MSG_TARGETS = 0x10000020,
  UI_MSG_PLAYER_READY = 0x10000127,
  MOUSE_TAKEN = MOUSE_FLAG_LEFT | MOUSE_FLAG_MOVE,
  // The stat bar's skins and colour ids the control uses.
  SKIN_DISABLED = 2,
  SKIN_ENERGY = 3,
  SKIN_HEALTH = 5,
  SKIN_HEALTH_REGEN = 1,  // record flag 0x400
  SKIN_HEALTH_POISON = 0,  // record flag 0x1
  SKIN_HEALTH_DEGEN = 7,   // record flag 0x40
  SKIN_UNKNOWN = 8,
  SKIN_NONE = 9,
  COLOR_NONE = 8,
  COLOR_INVALID_AGENT = 7,
  STAT_FLAG_POISON = 0x1,
  STAT_FLAG_NO_NUMBER = 0x10,
  STAT_FLAG_SCALED = 0x20,
  STAT_FLAG_DEGEN = 0x40,
  STAT_FLAG_REGEN = 0x400,
  // Call-out kinds.
  CALL_DEAD = 0,
  CALL_ENERGY = 1,
  CALL_HEALTH = 5,
  BAR_STYLE = 0x8100,
  BAR_STYLE_TALL = 0x18100,
  BAR_STYLE_DIMMED = 0x20000,
  DOLL_STYLE = 0x100,
  DOLL_STYLE_NO_DOTS = 0x1100,
  DOLL_STYLE_DIMMED = 0x4000,
  DOLL_STYLE_WIDE = 0x8000,
  DOTS_STYLE = 0x100,
  CORE_ACTIONS_STYLE = 0x100,
  READY_SIDE = 24,
  // The same 12 units that Layout gives the energy bar when both bars are there.
  BOTH_BARS_EXTRA = 12,
};
constexpr uint32_t BAR_STYLES = AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH;

// The state of one control. Either id is 0 when there is none. The flags drive the doll's colour
// and the bars' states, and SetAgent recomputes them except for the disabled one.
struct Status {
  uint32_t m_frameId = 0;
  uint32_t agentId = 0;
  uint32_t playerId = 0;
  uint32_t flags = 0;
};

uint32_t Child(const Status *s, int32_t code) {
  return FrameGetChild(s->m_frameId, code);
}

bool Has(const Status *s, uint32_t style) {
  return FrameTestStyles(s->m_frameId, style) != 0;
}

// Frame 0 is skipped, so callers can send to a child that the style left out without testing for
// it.
void Send(uint32_t frame, uint32_t msg, uintptr_t word) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)word, nullptr);
}

bool IsCharacter(uint32_t agent) {
  return agent && s_services.viewType(agent) == VIEW_CHARACTER;
}

// ---- Bars -----------------------------------------------------------------------

void ClearBar(uint32_t bar, uint32_t skin) {
  // Empties the bar but opens its limit to the full length, so no part of it is marked off while
  // there is nothing to show.
  Send(bar, CTL_PROGRESS_MSG_SET_VALUE, 0);
  Send(bar, CTL_PROGRESS_MSG_SET_CODED_TEXT, 0);
  Send(bar, UI_BAR_MSG_STAT_LOW_MAX, AGENT_STATUS_BAR_MAX);
  Send(bar, UI_BAR_MSG_STAT_RATE, 0);
  Send(bar, UI_BAR_MSG_STAT_SKIN, skin);
  Send(bar, UI_BAR_MSG_STAT_COLOR_ID, COLOR_NONE);
}

void ShowBar(const Status *s, uint32_t bar, const AvCharStat &stat, float divisor, float minShown,
             float scale, uint32_t skin, uint32_t colorId) {
  GmAgentStatusBar b = GmAgentStatusCalcBar(stat, divisor, minShown, scale);
  bool numbers = Has(s, AGENT_STATUS_STYLE_BARS_ONLY);
  Send(bar, CTL_PROGRESS_MSG_SET_VALUE, b.value);
  // Only the bars-only style has numbers; the others never had a text to
  // take away, and an empty one would redraw the text every tick.
  if (numbers)
    Send(bar, CTL_PROGRESS_MSG_SET_CODED_TEXT,
         (uintptr_t)TextEncodeIdArgs(AGENT_STATUS_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, b.number, 0u));
  Send(bar, UI_BAR_MSG_STAT_LOW_MAX, b.limit);
  // The rate is signed, so it is widened through intptr_t to keep a loss negative in the message
  // word.
  Send(bar, UI_BAR_MSG_STAT_RATE, (uintptr_t)(intptr_t)(numbers ? b.rate : 0));
  Send(bar, UI_BAR_MSG_STAT_SKIN, skin);
  Send(bar, UI_BAR_MSG_STAT_COLOR_ID, colorId);
}

// The tests run from the strongest state down: disabled beats unknown, and the energy is read just
// for an agent whose character is known. The health bar follows the same order.
void RefreshEnergy(const Status *s) {
  uint32_t bar = Child(s, AGENT_STATUS_CHILD_ENERGY);
  if (!bar)
    return;
  if (s->flags & AGENT_STATUS_FLAG_DISABLED)
    return ClearBar(bar, SKIN_DISABLED);
  if (!s->agentId || !s_services.charKnown(s->agentId))
    return ClearBar(bar, SKIN_UNKNOWN);
  AvCharStat stat = {};
  s_services.energy(s->agentId, &stat);
  // The two zeros mean no smallest number and no scaling, so an empty energy bar reads 0.
  ShowBar(s, bar, stat, 0.33f, 0, 0, SKIN_ENERGY, COLOR_NONE);
}

void RefreshHealth(const Status *s) {
  uint32_t bar = Child(s, AGENT_STATUS_CHILD_HEALTH);
  if (!bar)
    return;
  if (s->flags & AGENT_STATUS_FLAG_DISABLED)
    return ClearBar(bar, SKIN_DISABLED);
  if (!s->agentId || !s_services.charKnown(s->agentId)) {
    if (!Has(s, AGENT_STATUS_STYLE_UNKNOWN_FULL))
      return ClearBar(bar, SKIN_UNKNOWN);
    // The style asks for a full bar in place of the unknown skin, so a made-up stat goes through
    // the same path as a real one.
    AvCharStat full = {1, 1, 0, 1, 0};
    return ShowBar(s, bar, full, 2, 1, 0, SKIN_HEALTH, COLOR_NONE);
  }
  AvCharStat stat = {};
  s_services.health(s->agentId, &stat);
  uint32_t skin, colorId = COLOR_NONE;
  // Team colour replaces the condition skins altogether: a poisoned agent keeps the plain health
  // skin in its team's colour.
  if (Has(s, AGENT_STATUS_STYLE_TEAM_COLOR)) {
    skin = SKIN_HEALTH;
    colorId = s_services.agentValid(s->agentId) ? s_services.teamColor(s->agentId)
                                                : (uint32_t)COLOR_INVALID_AGENT;
    // The bar knows colour ids up to "none"; a server's stray value is none.
    if (colorId > UI_BAR_COLOR_IDS)
      colorId = COLOR_NONE;
  } else if (stat.status & STAT_FLAG_DEGEN) {
    // The order of the tests settles overlaps: a status of 0x41 shows the 0x40 skin, and 0x401
    // shows the 0x1 skin.
    skin = SKIN_HEALTH_DEGEN;
  } else if (stat.status & STAT_FLAG_POISON) {
    skin = SKIN_HEALTH_POISON;
  } else {
    skin = (stat.status & STAT_FLAG_REGEN) ? SKIN_HEALTH_REGEN : SKIN_HEALTH;
  }
  // A scaled bar ends at 80 percent of its length, and its value shrinks by the same factor.
  float scale = (stat.status & STAT_FLAG_SCALED) ? 0.8f : 0.0f;
  ShowBar(s, bar, stat, 2, 1, scale, skin, colorId);
}

// Runs on each tick and after a change of agent or of the enabled state, so it must stay cheap and
// repeatable.
void RefreshBars(const Status *s) {
  RefreshEnergy(s);
  RefreshHealth(s);
}

// ---- Look ---------------------------------------------------------------------------

uint32_t DollColor(const Status *s) {
  // The first match wins, so a dead agent that is also the target gets the dead colour. Selection
  // counts just with the selection style.
  if (s->flags & AGENT_STATUS_FLAG_DISABLED)
    return AGENT_STATUS_COLOR_DISABLED;
  if (s->flags & AGENT_STATUS_FLAG_DEAD)
    return AGENT_STATUS_COLOR_DEAD;
  if (s->flags & AGENT_STATUS_FLAG_VIEW_GONE)
    return AGENT_STATUS_COLOR_GONE;
  if ((s->flags & AGENT_STATUS_FLAG_SELECTED) && Has(s, AGENT_STATUS_STYLE_SELECTION))
    return AGENT_STATUS_COLOR_TARGET;
  return AGENT_STATUS_COLOR_PLAIN;
}

// Pushes the flags out to the children and changes none itself, so it must be called after a flag
// has been changed.
void RefreshLook(const Status *s) {
  if (Has(s, AGENT_STATUS_STYLE_SELECTION))
    for (int32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
      uint32_t bar = Child(s, code);
      Send(bar, UI_BAR_MSG_STAT_STATE0, (s->flags & AGENT_STATUS_FLAG_MOUSE_OVER) != 0);
      Send(bar, UI_BAR_MSG_STAT_STATE1, (s->flags & AGENT_STATUS_FLAG_SELECTED) != 0);
    }
  // The agent doll takes a colour only when made with its backdrop.
  uint32_t doll = Child(s, AGENT_STATUS_CHILD_DOLL);
  if (doll && FrameTestStyles(doll, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)) {
    GmDollColor color = {DollColor(s), 0};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_BACKGROUND, &color, nullptr);
  }
}

// The second argument of FrameSetMouseFlags adds flags and the third clears them; ~0u clears the
// lot.
void TakeMouse(const Status *s, bool take) {
  if (take)
    FrameSetMouseFlags(s->m_frameId, MOUSE_TAKEN, 0);
  else
    FrameSetMouseFlags(s->m_frameId, 0, ~0u);
}

// ---- Agent --------------------------------------------------------------------------

void RefreshReadyMark(const Status *s) {
  uint32_t mark = Child(s, AGENT_STATUS_CHILD_READY);
  if (mark)
    FrameShow(mark, s_services.playerReady(s_services.partyId(), s->playerId));
}

// Party members other than the local player show whether they are ready
// while the party waits in an outpost.
void MakeReadyMark(Status *s) {
  // The old mark goes first in either case, so a change of player cannot leave the former player's
  // mark behind or make two.
  if (uint32_t old = Child(s, AGENT_STATUS_CHILD_READY))
    FrameDestroy(old);
  uint32_t party = s_services.partyId();
  // The agent is compared with the controlled one, so SetAgent has to store the new agentId before
  // it comes here.
  bool wanted = s->playerId && s_services.inParty(party, s->playerId) &&
                s->agentId != s_services.controlledAgent() &&
                s_services.mapKind() == MAP_OUTPOST && !s_services.isObserving();
  if (!wanted) {
    // Without a mark there is nothing to update, so the ready message is given up as well.
    FrameUnregisterMessage(s->m_frameId, UI_MSG_PLAYER_READY);
    return;
  }
  uint32_t mark = FrameCreate(s->m_frameId, 0, AGENT_STATUS_CHILD_READY, GmAgentStatusReadyProc,
                              nullptr, nullptr);
  if (mark)
    FrameSetZOrder(mark, 1);
  FrameRegisterMessage(s->m_frameId, UI_MSG_PLAYER_READY);
  // The message reports later changes; this call sets the state the mark starts with.
  RefreshReadyMark(s);
}

// The one way an agent gets into the control, from Create and from both set messages. It stores
// the ids, rebuilds the flags from the current game state, tells the children, and then refreshes
// bars and layout. Nothing but the disabled flag is carried over.
void SetAgent(Status *s, uint32_t agent, uint32_t player, bool byPlayer) {
  // On a real change the bars drop the former agent's skin and colour; RefreshBars at the end
  // gives them the new ones. Setting the same agent again skips this.
  if (agent != s->agentId)
    for (int32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
      uint32_t bar = Child(s, code);
      Send(bar, UI_BAR_MSG_STAT_COLOR_ID, COLOR_NONE);
      Send(bar, UI_BAR_MSG_STAT_SKIN, SKIN_NONE);
    }
  s->agentId = agent;
  s->playerId = player;
  uint32_t flags = s->flags & AGENT_STATUS_FLAG_DISABLED;
  // charKnown is asked first, so the flags are read just for a known character.
  if (agent && s_services.charKnown(agent) && (s_services.charFlags(agent) & CHAR_STATE_DEAD))
    flags |= AGENT_STATUS_FLAG_DEAD;
  if (agent && s_services.manualTarget() == agent)
    flags |= AGENT_STATUS_FLAG_SELECTED;
  if (FrameIsMouseOver(s->m_frameId))
    flags |= AGENT_STATUS_FLAG_MOUSE_OVER;
  if (Has(s, AGENT_STATUS_STYLE_TRACK_VIEW) && !s_services.agentValid(agent))
    flags |= AGENT_STATUS_FLAG_VIEW_GONE;
  s->flags = flags;
  RefreshLook(s);
  Send(Child(s, AGENT_STATUS_CHILD_CORE_ACTIONS), CORE_ACTION_MSG_SET_AGENT, agent);
  Send(Child(s, AGENT_STATUS_CHILD_DOLL), AGENT_DOLL_MSG_SET_AGENT, agent);
  if (uint32_t dots = Child(s, AGENT_STATUS_CHILD_DOTS)) {
    Send(dots, AGENT_STATUS_MSG_SET_AGENT, agent);
    FrameShow(dots, !(s->flags & AGENT_STATUS_FLAG_DISABLED));
  }
  // The mark belongs to a player, so it is rebuilt when the control was set by player and left
  // alone otherwise.
  if (byPlayer)
    MakeReadyMark(s);
  TakeMouse(s, true);
  RefreshBars(s);
  // The doll's place depends on the kind of agent, and hidden dots or a new mark change the room,
  // so the children are placed again.
  FrameInvalidateLayout(s->m_frameId);
}

void SetSelected(Status *s, bool selected) {
  if (selected)
    s->flags |= AGENT_STATUS_FLAG_SELECTED;
  else
    s->flags &= ~AGENT_STATUS_FLAG_SELECTED;
  RefreshLook(s);
}

void OnTargetsChanged(Status *s) {
  // The test of agentId keeps an empty control from matching when there is no target either.
  bool selected = s->agentId && s_services.manualTarget() == s->agentId;
  // Outside an outpost the flag follows the target both ways.
  if (s_services.mapKind() != MAP_OUTPOST) {
    SetSelected(s, selected);
    return;
  }
  // In an outpost the selection only moves onto the control; the parent
  // hears of it.
  if (!selected || (s->flags & AGENT_STATUS_FLAG_SELECTED))
    return;
  // The flag is set before the parent is told, so a further target message finds it set and does
  // not notify again. Losing the target leaves it; AGENT_STATUS_MSG_SET_SELECTED with null clears
  // it.
  SetSelected(s, true);
  FrameNotifyParent(s->m_frameId, AGENT_STATUS_NOTIFY_SELECTED, (void *)1, nullptr);
}

// The dots are hidden while disabled and the bars turn to the disabled skin. Layout gives hidden
// dots no room.
void Enable(Status *s, bool enabled) {
  if (enabled)
    s->flags &= ~AGENT_STATUS_FLAG_DISABLED;
  else
    s->flags |= AGENT_STATUS_FLAG_DISABLED;
  if (uint32_t dots = Child(s, AGENT_STATUS_CHILD_DOTS))
    FrameShow(dots, enabled);
  // A disabled control still takes clicks in an outpost; elsewhere the mouse passes it by.
  TakeMouse(s, enabled || s_services.mapKind() == MAP_OUTPOST);
  RefreshBars(s);
  RefreshLook(s);
}

// Works out the select flags, sends call-outs if the key is held, then broadcasts the selection. A
// call-out does not replace the selection; both happen on the same click.
void Click(Status *s, const FrameMouseMsg *mouse) {
  if (mouse->button != 0)
    return;
  uint32_t selectFlags;
  if (Has(s, AGENT_STATUS_STYLE_BARS_ONLY)) {
    // In the bars-only style a double click keeps FLAG_NO_INTERACT, whereas the other styles drop
    // it, so there a double click may interact.
    selectFlags = (mouse->doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK : 0u) |
                  UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
    if (Has(s, BAR_STYLES) && s_services.calloutHeld() && s->agentId &&
        s_services.charKnown(s->agentId)) {
      // A dead agent gets the one call for that; a living one gets a call for each bar the style
      // has, so with both bars two calls go out, health first.
      if (s->flags & AGENT_STATUS_FLAG_DEAD) {
        s_services.callTarget(CALL_DEAD, s->agentId);
      } else {
        if (Has(s, AGENT_STATUS_STYLE_SHOW_HEALTH))
          s_services.callTarget(CALL_HEALTH, s->agentId);
        if (Has(s, AGENT_STATUS_STYLE_SHOW_ENERGY))
          s_services.callTarget(CALL_ENERGY, s->agentId);
      }
    }
  } else {
    selectFlags = mouse->doubleClick
                      ? UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK
                      : UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
  }
  // A player is selected by player id even when the agent is known; the agent id is used when the
  // control was set by agent.
  if (s->playerId) {
    UiMsgGameSelect rec = {selectFlags, s->playerId};
    FrameBroadcastMessage(UI_MSG_GAME_SELECT_PLAYER, &rec, nullptr);
  } else {
    UiMsgGameSelect rec = {selectFlags, s->agentId};
    FrameBroadcastMessage(UI_MSG_GAME_SELECT, &rec, nullptr);
  }
  // Sent on each left click, also when the control is selected already, unlike the notification in
  // OnTargetsChanged.
  if (s_services.mapKind() == MAP_OUTPOST)
    FrameNotifyParent(s->m_frameId, AGENT_STATUS_NOTIFY_SELECTED, (void *)1, nullptr);
}

// ---- Create, layout, measure --------------------------------------------------------

void Create(const FrameMsgHdr *hdr, void *param) {
  Status *s = CtlRecordCreate<Status>(hdr);
  if (!s)
    return;
  s->m_frameId = hdr->frameId;
  // The message parameter points at the creation word, which is itself a pointer to the agent id.
  // Null at either level means no agent.
  const uint32_t *rec = param ? *(const uint32_t **)param : nullptr;
  uint32_t agent = rec ? *rec : 0;
  uint32_t style = hdr->style;
  uint32_t barStyle = (style & AGENT_STATUS_STYLE_TALL) ? BAR_STYLE_TALL : BAR_STYLE;
  if (style & AGENT_STATUS_STYLE_DIMMED)
    barStyle |= BAR_STYLE_DIMMED;
  if (style & AGENT_STATUS_STYLE_CORE_ACTIONS)
    FrameCreate(hdr->frameId, CORE_ACTIONS_STYLE, AGENT_STATUS_CHILD_CORE_ACTIONS, GmCoreActionProc,
                nullptr, nullptr);
  for (auto [bit, code] : {std::pair{(uint32_t)AGENT_STATUS_STYLE_SHOW_ENERGY, AGENT_STATUS_CHILD_ENERGY},
                           std::pair{(uint32_t)AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT_STATUS_CHILD_HEALTH}}) {
    if (!(style & bit))
      continue;
    uint32_t bar = FrameCreate(hdr->frameId, barStyle, code, UiCtlProgressStatProc, nullptr, nullptr);
    if (!bar)
      continue;
    // Puts the bars behind the other children, which Layout places over them.
    FrameSetZOrder(bar, -1);
    // The bar's maximum must be the scale GmAgentStatusCalcBar computes in, or a full stat would
    // not fill it.
    CtlProgressSetMax(bar, AGENT_STATUS_BAR_MAX);
    // Bars and dots give up the mouse, so that clicks on them reach this control.
    FrameSetMouseFlags(bar, 0, ~0u);
  }
  if (!(style & AGENT_STATUS_STYLE_BARS_ONLY)) {
    if (!(style & AGENT_STATUS_STYLE_NO_DOTS)) {
      // The dots receive a pointer to the agent id, the same form this control takes at creation.
      uint32_t dots = FrameCreate(hdr->frameId, DOTS_STYLE, AGENT_STATUS_CHILD_DOTS,
                                  GmAgentStatusDotProc, &agent, nullptr);
      FrameSetMouseFlags(dots, 0, ~0u);
    }
    uint32_t dollStyle = (style & AGENT_STATUS_STYLE_NO_DOTS) ? DOLL_STYLE_NO_DOTS : DOLL_STYLE;
    if (style & AGENT_STATUS_STYLE_DIMMED)
      dollStyle |= DOLL_STYLE_DIMMED;
    if (style & AGENT_STATUS_STYLE_UNKNOWN_FULL)
      dollStyle |= DOLL_STYLE_WIDE;
    FrameCreate(hdr->frameId, dollStyle, AGENT_STATUS_CHILD_DOLL, GmAgentDollProc, nullptr,
                nullptr);
  }
  // Comes after the children are made, since it sends the agent to them; a child created later
  // would miss it.
  SetAgent(s, agent, 0, false);
  // A control without bars has nothing to refresh each tick, and GmAgentStatusProc asserts that
  // ticks come just with a bar style.
  if (style & BAR_STYLES)
    FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
  for (uint32_t msg : {(uint32_t)UI_MSG_AGENT_VIEW_CREATED, (uint32_t)UI_MSG_AGENT_VIEW_DESTROYED,
                       (uint32_t)UI_MSG_CHAR_STATUS, (uint32_t)UI_MSG_TARGETS})
    FrameRegisterMessage(hdr->frameId, msg);
}

void Layout(const Status *s, const FrameLayoutRec *rec) {
  // m is the room still left. It is passed through the steps below and shrunk between them, so the
  // order of the blocks decides where each child ends up.
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t actions = Child(s, AGENT_STATUS_CHILD_CORE_ACTIONS)) {
    FrameMarginsPlace(actions, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER,
                      &m, nullptr);
    FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &m);
  }
  uint32_t energy = Child(s, AGENT_STATUS_CHILD_ENERGY);
  uint32_t health = Child(s, AGENT_STATUS_CHILD_HEALTH);
  if (energy) {
    if (health) {
      // The energy bar gets a fixed 12 units at the bottom and has to be placed before the health
      // bar, which fills what m offers.
      FrameMarginsParams params = {FrameMarginsParams::INPUT_HEIGHT_FIXED, 0, 12, 0, 0, 0, 0};
      FrameMarginsPlace(energy, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_WIDTH |
                                    FRAME_MARGINS_USE_HEIGHT, &m, &params);
    } else {
      FrameMarginsPlace(energy, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
    }
  }
  if (health)
    FrameMarginsPlace(health, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
  if (energy || health) {
    // Keeps the mark, dots and doll clear of the ends of the bars they lie on.
    FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &m);
    FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &m);
  }
  if (uint32_t mark = Child(s, AGENT_STATUS_CHILD_READY))
    FrameMarginsPlace(mark, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER,
                      &m, nullptr);
  uint32_t dots = Child(s, AGENT_STATUS_CHILD_DOTS);
  // Disabled controls hide their dots, and hidden dots must not push the doll aside.
  if (dots && FrameIsShown(dots)) {
    FrameMarginsPlace(dots, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER,
                      &m, nullptr);
    FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &m);
  }
  if (uint32_t doll = Child(s, AGENT_STATUS_CHILD_DOLL)) {
    // Characters have the doll at the left; an agent of another kind has it in the middle. The
    // unknown-full style uses the left place for either.
    if (Has(s, AGENT_STATUS_STYLE_UNKNOWN_FULL) || IsCharacter(s->agentId)) {
      FrameMarginsShrink(2, FRAME_MARGINS_LEFT, &m);
      FrameMarginsPlace(doll, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &m, nullptr);
    } else {
      FrameMarginsPlace(doll, FRAME_MARGINS_CENTER, &m, nullptr);
    }
  }
}

FramePoint Measure(const Status *s, float w, float h) {
  FramePoint size;
  if (Has(s, AGENT_STATUS_STYLE_TALL)) {
    // The longer side is kept and the shorter one becomes 8 percent of it, no more than offered
    // but at least 4. An offer of 200 by 50 gives 200 by 16, 30 by 100 gives 8 by 100, and 30 by
    // 20 gives 30 by 4.
    if (w >= h)
      size = {w, std::max(4.0f, std::min(0.08f * w, h))};
    else
      size = {std::max(4.0f, std::min(0.08f * h, w)), h};
  } else {
    size = {w, 22};
  }
  // With both bars the plain height becomes 22 + 12 = 34.
  if (Has(s, AGENT_STATUS_STYLE_SHOW_ENERGY) && Has(s, AGENT_STATUS_STYLE_SHOW_HEALTH))
    size.y += (float)BOTH_BARS_EXTRA;
  return size;
}

// Shared by the marks: made when their frame class starts and closed when it shuts down, not per
// frame.
HFrameImageList s_imageList;  // the ready mark's

}  // namespace

// Turns a stat into bar units and a number. With fraction 0.5, server fraction 0.75 and max 480,
// the value is half the bar, the limit three quarters and the number 240. With scale 0.8 the value
// is 0.4 of the bar and the limit 0.8, while the number stays 240.
GmAgentStatusBar GmAgentStatusCalcBar(const AvCharStat &stat, float rateDivisor, float minShown,
                                      float scale) {
  float s = scale > 0 ? scale : 1.0f;
  // The lower of the two fractions is shown, so the bar does not run ahead of the server's figure.
  float shown = std::min(stat.fraction, stat.serverFraction);
  GmAgentStatusBar bar;
  bar.limit = (uint32_t)std::lround((scale > 0 ? s : stat.serverFraction) * (float)AGENT_STATUS_BAR_MAX);
  // A negative fraction counts as empty, and the limit caps the value after rounding.
  bar.value = std::min((uint32_t)std::lround(std::max(shown, 0.0f) * s * (float)AGENT_STATUS_BAR_MAX),
                       bar.limit);
  // The rate is a share of the maximum, turned into steps by the divisor: 480 x 0.0125 / 2 gives
  // 3, and a negative rate gives negative steps.
  bar.rate = (int32_t)std::lround((float)stat.max * stat.rate / rateDivisor);
  // The small addition keeps a product such as 239.9999 from being cut to 239. Health passes a
  // smallest number of 1, so 0.4 points read as 1; energy passes 0 and reads 0.
  bar.number = (stat.status & STAT_FLAG_NO_NUMBER)
                   ? 0
                   : (uint32_t)std::floor(std::max(minShown, shown * (float)stat.max) + 0.001f);
  return bar;
}

int32_t GmAgentStatusProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Creation and destruction are handled before the record is looked up, since the record starts
  // with the one and ends with the other.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr, param);
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    CtlRecordDestroy<Status>(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  Status *s = CtlRecordGet<Status>(hdr);
  // Messages that arrive while there is no record get the default handling.
  if (!s)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *rec = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_TICK:
      ASSERT_MSG(hdr->style & BAR_STYLES, "style & (SHOW_ENERGY | SHOW_HEALTH)");
      RefreshBars(s);
      break;
    case FRAME_MSG_ENABLE:
      // The frame's own enable message changes just the mouse; AGENT_STATUS_MSG_ENABLE is the one
      // that sets the disabled flag and greys the bars.
      TakeMouse(s, param != nullptr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (param)
        Click(s, (const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      if (param)
        s->flags |= AGENT_STATUS_FLAG_MOUSE_OVER;
      else
        s->flags &= ~AGENT_STATUS_FLAG_MOUSE_OVER;
      RefreshLook(s);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(s, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        *m->desired = Measure(s, m->availWidth, m->availHeight);
        return 1;
      }
      break;
    case AGENT_STATUS_MSG_SET_AGENT:
      // Setting by agent forgets the player, so a later click selects the agent.
      SetAgent(s, (uint32_t)(uintptr_t)param, 0, false);
      return 1;
    case AGENT_STATUS_MSG_ENABLE:
      Enable(s, param != nullptr);
      return 1;
    case AGENT_STATUS_MSG_SET_PLAYER: {
      uint32_t player = (uint32_t)(uintptr_t)param;
      // The player's agent is looked up at this moment; the control stores the result and has to
      // be set again if the player gets another agent.
      SetAgent(s, player ? s_services.playerAgent(player) : 0, player, true);
      return 1;
    }
    case AGENT_STATUS_MSG_SET_SELECTED:
      SetSelected(s, param != nullptr);
      return 1;
    case AGENT_STATUS_MSG_DOLL_HOVER:
    case AGENT_STATUS_MSG_DOLL_SELECTED:
      if (uint32_t doll = Child(s, AGENT_STATUS_CHILD_DOLL))
        FrameSendMessage(doll,
                         hdr->msgId == AGENT_STATUS_MSG_DOLL_HOVER ? AGENT_DOLL_MSG_SET_HOVER
                                                                   : AGENT_DOLL_MSG_SET_SELECTED,
                         param, nullptr);
      return 1;
    case AGENT_STATUS_MSG_GET_FLAGS:
      // The flags go out through extra, and the return value just says that the message was
      // handled.
      if (extra)
        *(uint32_t *)extra = s->flags;
      return 1;
    case UI_MSG_AGENT_VIEW_CREATED:
    case UI_MSG_AGENT_VIEW_DESTROYED:
      // The view flag is kept just for controls whose style tracks the view, and for the agent
      // shown.
      if ((hdr->style & AGENT_STATUS_STYLE_TRACK_VIEW) && s->agentId &&
          (uint32_t)(uintptr_t)param == s->agentId) {
        if (hdr->msgId == UI_MSG_AGENT_VIEW_CREATED)
          s->flags &= ~AGENT_STATUS_FLAG_VIEW_GONE;
        else
          s->flags |= AGENT_STATUS_FLAG_VIEW_GONE;
        RefreshLook(s);
      }
      break;
    case UI_MSG_CHAR_STATUS:
      // rec[0] is the agent, rec[2] tells which state bits the message concerns and rec[1] holds
      // their values. With the dead bit absent from rec[2], rec[1] says nothing about death and
      // the flag stays.
      if (rec && s->agentId && rec[0] == s->agentId && (rec[2] & CHAR_STATE_DEAD)) {
        if (rec[1] & CHAR_STATE_DEAD)
          s->flags |= AGENT_STATUS_FLAG_DEAD;
        else
          s->flags &= ~AGENT_STATUS_FLAG_DEAD;
        RefreshLook(s);
      }
      break;
    case UI_MSG_TARGETS:
      OnTargetsChanged(s);
      break;
    case UI_MSG_PLAYER_READY:
      // The second word is the player; messages about other party members are ignored.
      if (rec && s->playerId && rec[1] == s->playerId)
        RefreshReadyMark(s);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmAgentStatusReadyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      // The class message must find no list, or the handle of the earlier one would be lost.
      ASSERT_MSG(!s_imageList, "!s_imageList");
      s_imageList = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 18, Coord2u(32, 32), Coord2u(128, 32),
                                         AGENT_STATUS_ART_READY, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_imageList);
      s_imageList = nullptr;
      break;
    case FRAME_MSG_CREATE:
      // The mark lies on the status control, so it leaves the mouse to it.
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {(float)READY_SIDE, (float)READY_SIDE};
        return 1;
      }
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // Draws just when its layer is due and the list exists; the 32-unit image is fitted to the
      // client area, for which the mark asks 24 by 24.
      if (draw && (draw->dirtyLayers & 1) && s_imageList)
        FrameContentAddImage(hdr->frameId, draw->clientRect, s_imageList, 1, 0, nullptr);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Returns the former table by value, so a caller can put it back later by passing its address. The
// given table is taken whole: a null member is not replaced by the real one, so it must be filled
// completely.
GmAgentStatusServices GmAgentStatusSetServices(const GmAgentStatusServices *services) {
  GmAgentStatusServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const GmAgentStatusServices *GmAgentStatusDefaultServices() {
  return &REAL_SERVICES;
}

// The dots ask the same services.
const GmAgentStatusServices &GmAgentStatusServicesNow() {
  // A reference to the live table, so a holder sees later changes made by
  // GmAgentStatusSetServices.
  return s_services;
}
