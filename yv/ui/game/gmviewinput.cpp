// World input of the game view: mouse buttons, moves, mouse-look, the wheel
// and the command keys.
#include "yv/ui/game/gmviewinput.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmwalk.h"

namespace {

enum : uint32_t {
  FRAME_MSG_ANALOG = 16,
  MAP_GAME = 1,
  MISSION_NO_GROUND_CLICKS = 467,
  // Agents a click picks.
  PICK_FILTER_PLAYER = 100673243,
  PICK_FILTER_OBSERVER = 67118811,
  TARGET_FILTER_GAME = 8200,
  TARGET_FILTER_ELSEWHERE = 0x2000001,
  WHEEL_DELTA = 120,
  MOD_SHIFT = 4,
  BUTTON_LEFT = 0,
  BUTTON_MIDDLE = 1,
  BUTTON_RIGHT = 2,
};

// Keys of the command table the view answers itself.
enum : uint32_t {
  KEY_INTERACT = 128,
  KEY_REVERSE_VIEW = 144,
  KEY_TARGET_NEAREST = 147,
  KEY_TARGET_NEXT = 149,
  KEY_TARGET_PREVIOUS = 158,
  KEY_TARGET_SELF = 160,
  KEY_FREE_LOOK = 176,
  KEY_INTERACT_ONLY = 204,
  KEY_ZOOM_IN = 206,
  KEY_ZOOM_OUT = 207,
  KEY_NO_INTERACT = 208,
  KEY_TARGET_CLEAR = 227,
  KEY_TARGET_ALL = 300,
  KEY_TARGET_LOOK_AT = 301,
  KEY_CLEAR_TARGET = 302,
  KEY_TARGET_RIGHT = 305,
  KEY_TARGET_LEFT = 306,
};

constexpr float CAMERA_FAR = 20000.0f;

uint32_t DefaultPlayerId(uint32_t agent) { return AvGetCharPlayerId(agent); }
void DefaultWalkTo(uint32_t agent) {
  if (!AgentExists(agent))
    return;
  AgentPoint p;
  AgentGetPosition(&p, agent);
  GmWalkMoveTo(GmWalkPoint{p.x, p.y, p.plane, 0.0f});
}

const GmViewInputHost DEFAULT_HOST = {
    AvGetTarget,        AvGetManualTarget,   AvGetAutoTarget,
    AvSetTarget,        AvSetHighlight,      AvTargetNearest,
    AvTargetNext,       AvTargetPrevious,    AvTargetScreenRight,
    AvTargetScreenLeft, AvTargetClear,
    AvValidate,         GmCanReportPlayerSelection, GmCanReportAgentSelection,
    DefaultPlayerId,    CharCliPlayerGetAgent, CharCliSendCommand67,
    CharCliChangeTarget, DefaultWalkTo,
};
const GmViewInputHost *s_host = &DEFAULT_HOST;

float s_lastPoint[2];

const GmViewServices &Svc() { return GmViewSvc(); }

bool Observing() { return Svc().isObserving(); }

// The view's point as -1..1 across it, y up as the frame system's: as it
// comes when the view takes its points normalized, else from client units.
bool ToDevice(uint32_t view, float x, float y, float out[2]) {
  if (FrameTestStyles(view, FRAME_STYLE_NORM_COORDS)) {
    out[0] = x;
    out[1] = y;
    return std::isfinite(x) && std::isfinite(y);
  }
  FramePoint size = {};
  FrameNormalizedToClient(&size, view, FramePoint{1, 1});
  if (!(size.x > 0 && size.y > 0))
    return false;
  out[0] = x / size.x * 2 - 1;
  out[1] = y / size.y * 2 - 1;
  return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// Picking and ground rays read the transforms: outside the view's draw they
// are the identity, so the camera's are put in place around the query.
struct CameraTransforms {
  explicit CameraTransforms(uint32_t view) {
    float eye[3], lookAt[3], fov = 0;
    GmCamGetView(eye, lookAt, &fov);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    if (fov == 0.0f || (eye[0] == lookAt[0] && eye[1] == lookAt[1] && eye[2] == lookAt[2]))
      return;
    const float UP[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, lookAt, UP);
    FrameSetProjection(view, fov, CAMERA_FAR, Svc().cinematicPlays() ? 0 : 2);
  }
  ~CameraTransforms() {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  }
};

bool WorldBlocked() {
  return (GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP) || Svc().cinematicPlays();
}

void OnMouseDown(uint32_t view, const FrameMouseMsg *m) {
  if (WorldBlocked())
    return;
  bool observing = Observing();
  uint32_t held = m->buttonState;
  if ((m->button == BUTTON_MIDDLE && !(held & (1u << BUTTON_RIGHT))) ||
      (m->button == BUTTON_RIGHT && !(held & (1u << BUTTON_MIDDLE)))) {
    GmCamSetMode(CAM_MODE_MOUSE_LOOK, 1);
    FrameBeginMouseLook(m->button);
  } else if (m->button == BUTTON_LEFT && held == 1u) {
    float point[2];
    if (ToDevice(view, m->x, m->y, point)) {
      FrameSetFocus(0);
      uint32_t agent;
      {
        CameraTransforms transforms(view);
        agent = Svc().pickAgent(observing ? PICK_FILTER_OBSERVER : PICK_FILTER_PLAYER, point);
      }
      if (agent) {
        UiMsgGameSelect select = {UiMsgGameSelect::FLAG_DUE_TO_CLICK |
                                      (m->doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK : 0u),
                                  agent};
        FrameBroadcastMessage(UI_MSG_GAME_SELECT, &select, nullptr);
      } else if (!observing &&
                 !(GmViewGetFlags() & (GM_VIEW_FLAG_NO_INTERACT | GM_VIEW_FLAG_NO_CLICK_MOVE)) &&
                 Svc().missionId() != MISSION_NO_GROUND_CLICKS) {
        GmCamNoteClickMove();
        CameraTransforms transforms(view);
        GmWalkClickMove(point);
      }
    }
  } else if (m->button == BUTTON_LEFT && !observing) {
    GmWalkBeginMouseSteer();
  }
  if (!observing)
    GmWalkSetMouseButtons(held, true);
}

void OnMouseUp(const FrameMouseMsg *m) {
  bool observing = Observing();
  if (m->button == BUTTON_LEFT) {
    if (!observing)
      GmWalkEndMouseSteer();
  } else {
    GmCamSetMode(CAM_MODE_MOUSE_LOOK, 0);
  }
  if (!observing)
    GmWalkSetMouseButtons(m->buttonState, false);
}

void OnMouseMove(uint32_t view, const FrameMouseMsg *m) {
  float point[2];
  if (!ToDevice(view, m->x, m->y, point))
    return;
  uint32_t set = m->inside ? (uint32_t)GM_VIEW_FLAG_CURSOR_OVER_WORLD : 0u;
  uint32_t clear = GM_VIEW_FLAG_CURSOR_OVER_WORLD | GM_VIEW_FLAG_PICK_REQUESTED;
  if (point[0] != s_lastPoint[0] || point[1] != s_lastPoint[1]) {
    s_lastPoint[0] = point[0];
    s_lastPoint[1] = point[1];
    GmViewSetHoverPoint(point);
    set |= GM_VIEW_FLAG_HOVER_HIGHLIGHT;
    GmViewModifyFlags(set, clear);
    if (!Observing()) {
      CameraTransforms transforms(view);
      GmWalkSetCursor(point);
    }
    return;
  }
  GmViewModifyFlags(set, clear);
}

void Select(uint32_t agent, uint32_t flags) {
  if (s_host->agentValid(agent))
    s_host->setTarget(agent);
  if (!(GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT)) {
    uint32_t player = s_host->agentPlayerId(agent);
    if (player && s_host->canReportPlayer(player))
      s_host->reportPlayer(player);
    else if (s_host->canReportAgent(agent))
      s_host->reportAgent(agent);
  }
  if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
    GmCamNoteTargetPick();
  if (!(flags & UiMsgGameSelect::FLAG_NO_INTERACT))
    GmViewInteract(agent, 0, flags);
}

void KeyDown(const FrameKeyRec *key) {
  uint32_t code = key->key;
  bool observing = Observing();
  uint32_t taken = 0;
  if (GmCamGetMode(CAM_MODE_FLY)) {
    GmCamKeyDown(code, &taken);
    if (taken)
      return;
  }
  if (Svc().cinematicPlays())
    return;
  if (GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP)
    return;
  if (!observing && !GmCamGetMode(CAM_MODE_FLY)) {
    GmWalkKeyDown(code, &taken);
    if (taken)
      return;
  }
  bool shift = (key->modifiers & MOD_SHIFT) != 0;
  uint32_t filter = GmViewTargetFilter();
  switch (code) {
    case KEY_INTERACT:
      GmViewInteract(s_host->getTarget(), 0, 0);
      break;
    case KEY_INTERACT_ONLY:
      GmViewInteract(s_host->getTarget(), 1, 0);
      break;
    case KEY_CLEAR_TARGET:
      if (s_host->getManualTarget()) {
        s_host->targetClear();
        s_host->setTarget(0);
        s_host->setHighlight(0);
      }
      break;
    case KEY_REVERSE_VIEW:
      GmCamSetReverseView(1);
      break;
    case KEY_FREE_LOOK:
      GmCamSetFreeLook(1);
      break;
    case KEY_ZOOM_IN:
      GmCamZoom(1);
      break;
    case KEY_ZOOM_OUT:
      GmCamZoom(-1);
      break;
    case KEY_TARGET_LOOK_AT: {
      if (!s_host->getManualTarget())
        s_host->setTarget(s_host->getAutoTarget());
      GmCamSetLookAtAgent(s_host->getTarget());
      break;
    }
    case KEY_TARGET_NEAREST:
      s_host->targetNearest(filter);
      break;
    case KEY_TARGET_NEXT:
      (shift ? s_host->targetPrevious : s_host->targetNext)(filter);
      break;
    case KEY_TARGET_PREVIOUS:
      (shift ? s_host->targetNext : s_host->targetPrevious)(filter);
      break;
    case KEY_TARGET_ALL: {
      uint32_t manual = s_host->getManualTarget(), automatic = s_host->getAutoTarget();
      if (manual && AvFilterAgent(manual, filter))
        s_host->targetNext(filter);
      else if (automatic && AvFilterAgent(automatic, filter))
        s_host->setTarget(automatic);
      else
        s_host->targetNearest(filter);
      break;
    }
    case KEY_TARGET_RIGHT:
      s_host->targetScreenRight(filter);
      break;
    case KEY_TARGET_LEFT:
      s_host->targetScreenLeft(filter);
      break;
    case KEY_TARGET_CLEAR:
      s_host->setTarget(0);
      break;
    case KEY_TARGET_SELF: {
      uint32_t self = Svc().controlledAgent();
      if (s_host->agentValid(self))
        s_host->setTarget(self);
      break;
    }
    case KEY_NO_INTERACT:
      GmViewModifyFlags(GM_VIEW_FLAG_NO_INTERACT, 0);
      break;
  }
}

void KeyUp(const FrameKeyRec *key) {
  uint32_t code = key->key;
  if (code == KEY_REVERSE_VIEW)
    GmCamSetReverseView(0);
  else if (code == KEY_FREE_LOOK)
    GmCamSetFreeLook(0);
  else if (code == KEY_NO_INTERACT)
    GmViewModifyFlags(0, GM_VIEW_FLAG_NO_INTERACT);
  uint32_t taken = 0;
  GmCamKeyUp(code, &taken);
  if (!Observing())
    GmWalkKeyUp(code, &taken);
}

}  // namespace

const GmViewInputHost *GmViewInputSetHost(const GmViewInputHost *host) {
  const GmViewInputHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

uint32_t GmViewTargetFilter() {
  return Svc().mapKind() == MAP_GAME ? TARGET_FILTER_GAME : TARGET_FILTER_ELSEWHERE;
}

void GmViewInputAttach(uint32_t view) {
  for (uint32_t key = GM_KEY_COMMAND_FIRST; key <= GM_KEY_COMMAND_LAST; ++key)
    FrameRegisterKey(view, key, KEY_FLAG_ANY_MODIFIERS);
  FrameRegisterMessage(view, UI_MSG_GAME_SELECT);
  FrameRegisterMessage(view, UI_MSG_GAME_SELECT_PLAYER);
  s_lastPoint[0] = s_lastPoint[1] = NAN;
}

void GmViewInteract(uint32_t agent, uint32_t alternative, uint32_t selectFlags) {
  ASSERT_MSG(!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT),
             "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
  ASSERT_MSG(!((selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) &&
               !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)),
             "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & "
             "UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
  (void)alternative;
  if (!agent || !s_host->agentValid(agent) || Observing())
    return;
  bool singleClick = (selectFlags & (UiMsgGameSelect::FLAG_DUE_TO_CLICK |
                                     UiMsgGameSelect::FLAG_DBL_CLICK)) ==
                     UiMsgGameSelect::FLAG_DUE_TO_CLICK;
  uint32_t flags = GmViewGetFlags();
  if (flags & GM_VIEW_FLAG_NO_INTERACT)
    return;
  if (singleClick && (flags & GM_VIEW_FLAG_SELECT_ONLY))
    return;
  uint32_t controlled = Svc().controlledAgent();
  if (!controlled || agent == controlled)
    return;
  if (singleClick)
    return;
  if (selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
    GmCamNoteClickMove();
  // The world actions themselves belong to the core actions; until they
  // answer, an interaction walks up to the agent.
  s_host->walkTo(agent);
}

bool GmViewInputProc(uint32_t view, uint32_t msgId, void *param) {
  switch (msgId) {
    case UI_MSG_AGENT_CONTROLLED:
      // The view may open before the server names the player: movement
      // starts with the character handed over. The view goes on with it.
      if (!Observing()) {
        GmWalkState state;
        GmWalkGetState(&state);
        if (state.player != Svc().localPlayerId())
          GmWalkSetPlayer(Svc().localPlayerId());
      }
      return false;
    case FRAME_MSG_MOUSE_DOWN:
      OnMouseDown(view, (const FrameMouseMsg *)param);
      return true;
    case FRAME_MSG_MOUSE_UP:
      OnMouseUp((const FrameMouseMsg *)param);
      return true;
    case FRAME_MSG_MOUSE_MOVE:
      OnMouseMove(view, (const FrameMouseMsg *)param);
      return true;
    case FRAME_MSG_MOUSE_LOOK_MOVE: {
      const FrameMouseMsg *m = (const FrameMouseMsg *)param;
      const float delta[2] = {m->x, m->y};
      GmCamMouseRotate(m->buttonState, delta);
      return true;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
      const FrameMouseMsg *m = (const FrameMouseMsg *)param;
      if (!WorldBlocked())
        GmCamZoom((int32_t)m->button / (int32_t)WHEEL_DELTA);
      return true;
    }
    case FRAME_MSG_ANALOG: {
      const GmViewAnalogRec *a = (const GmViewAnalogRec *)param;
      const float look[2] = {a->lookX, a->lookY};
      GmCamSetTurnRate(look);
      GmWalkSetAnalog(a->moveX, a->moveY);
      return true;
    }
    case FRAME_MSG_KEY_DOWN:
      KeyDown((const FrameKeyRec *)param);
      return true;
    case FRAME_MSG_KEY_UP:
      KeyUp((const FrameKeyRec *)param);
      return true;
    case UI_MSG_GAME_SELECT: {
      const UiMsgGameSelect *s = (const UiMsgGameSelect *)param;
      Select(s->agent, s->selectFlags);
      return true;
    }
    case UI_MSG_GAME_SELECT_PLAYER: {
      const UiMsgGameSelect *s = (const UiMsgGameSelect *)param;
      Select(s_host->playerAgent(s->agent), s->selectFlags);
      return true;
    }
  }
  return false;
}
