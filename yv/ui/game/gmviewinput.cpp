// World input of the game view: mouse buttons, moves, mouse-look, the wheel
// and the command keys.
#include "yv/ui/game/gmviewinput.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtrans.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avitem.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmcoreaction.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewinput_internal.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmwalk.h"
#include "engine/event/event.h"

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
  MOD_ALL = 7,  // Alt, Ctrl and Shift
  PICK_FILTER_CHARACTER = 219,  // every kind of character
  MISSION_TYPE_ATTACK_HINT_A = 7,
  MISSION_TYPE_ATTACK_HINT_B = 11,
  MISSION_FLAG_NO_ATTACK_HINT = 0x40000,
  TEXT_ATTACK_HINT = 2243,
  ATTACK_HINT_MS = 15000,
  ATTACK_HINT_KIND = 18,
  CALL_KIND_DEAD = 0,
  CALL_KIND_TARGET = 10,
  // The button values double as bit positions in a mouse message's `buttonState`: right is 2, so
  // it is tested as `1u << 2`, which is 4. Changing one changes both uses.
  BUTTON_LEFT = 0,
  BUTTON_MIDDLE = 1,
  BUTTON_RIGHT = 2,
};

constexpr float CAMERA_FAR = 20000.0f;
constexpr float ATTACK_HINT_ATTEMPTS = 5.0f;

uint32_t DefaultPlayerId(uint32_t agent) { return AvGetCharPlayerId(agent); }
// Walks to where the agent stands at the time of the call; the position is read once here, so a
// target that moves on is not followed by this function. An agent that no longer exists leaves the
// current movement as it is.
void DefaultWalkTo(uint32_t agent) {
  if (!AgentExists(agent))
    return;
  AgentPoint p;
  AgentGetPosition(&p, agent);
  GmWalkMoveTo(GmWalkPoint{p.x, p.y, p.plane, 0.0f});
}

// The type is tested first, so character flags are read only for characters. Anything else, such
// as an item on the ground, counts as not dead.
bool DefaultAgentDead(uint32_t agent) {
  return AvGetType(agent) == GM_AGENT_TYPE_CHARACTER &&
         (AvGetCharFlags(agent) & GM_CHAR_FLAG_DEAD) != 0;
}

// Looks up a member of the player's own party by position. With no party, or no member at that
// position, it returns false and leaves `kind` and `id` unwritten, so callers must test the result
// before using them.
bool DefaultPartyMember(uint32_t position, uint32_t *kind, uint32_t *id) {
  uint32_t party = PartyCliGetPlayerPartyId();
  const PartyCliMember *member = party ? PartyCliGetMember(party, position) : nullptr;
  if (!member)
    return false;
  *kind = member->kind;
  *id = member->id;
  return true;
}

uint32_t DefaultPartyCalledAgent() {
  const PartyCliPlayer *marked = PartyCliGetMarkedPlayer(0);
  return marked ? marked->mark : 0;
}

// The bound keeps the slot inside the context's array; a slot past the last commander reads as 0,
// the same answer as an empty one.
uint32_t DefaultCommanderHero(uint32_t slot) {
  return slot < DLG_AGENT_COMMANDERS ? GmContextGet()->heroCommanderSlot[slot] : 0;
}

// Walks the active heroes until the id matches. The cursor must start at 0 and is advanced by the
// enumerator; a hero that is not active gives 0.
uint32_t DefaultHeroAgent(uint32_t hero) {
  uint32_t cursor = 0;
  while (const CharCliHero *h = CharCliHeroEnumActive(&cursor))
    if (h->hero == hero)
      return h->agent;
  return 0;
}

// The test of `owner` keeps a query for owner 0 from matching a pet whose owner field is 0; such a
// query ends with 0, meaning no pet.
uint32_t DefaultPetOf(uint32_t owner) {
  uint32_t cursor = 0;
  CharCliPet pet;
  while (CharCliPetEnum(&cursor, &pet))
    if (owner && pet.owner == owner)
      return pet.agent;
  return 0;
}

// A slot counts as filled when its skill id is not 0. Both outputs start at 0, so the answer never
// rests on an uninitialized value.
bool DefaultSkillInSlot(uint32_t agent, uint32_t slot) {
  uint32_t skill = 0, copy = 0;
  CharCliSkillBarGetSlot(agent, slot, &skill, &copy);
  return skill != 0;
}

// Until the skill bar's use of a slot is in this build: the skill of the
// slot goes out against the current target.
void StandInSkillUseHotKey(uint32_t agent, uint32_t slot) {
  if (DefaultSkillInSlot(agent, slot))
    CharCliSkillUse(agent, slot, AvGetTarget(), GmViewInputServices().callTargetKeyDown());
}

// The item is validated before its data is fetched, so a stale id reads as an item with no flags
// instead of reaching `ItemCliGetData`.
uint32_t DefaultItemFlags(uint32_t item) {
  const ItemCliData *data = ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
  return data ? data->flags : 0;
}

// The agent is validated before the manager is asked for its view, and either check failing gives
// 0, so callers can test flag bits without checking the agent first.
uint32_t DefaultItemViewFlags(uint32_t agent) {
  CAgentView *view = AvValidate(agent) ? ManagerFindItem(agent) : nullptr;
  return view ? AvItemViewFlags(view) : 0;
}

// The view asks whether the player is a game master as it is created. Where
// the view's own services stand in for the mission client (the view's
// tests), that client has no connection to ask.
bool DefaultGameMaster() {
  // Comparing the function pointer tells whether the view runs on the real mission client. The
  // short circuit matters: with a substituted `isObserving`, the client is not asked at all and
  // the answer is false.
  return GmViewSvc().isObserving == MissionCliIsObserver && MissionCliIsGameMaster();
}
bool DefaultPrivileged() {
  return GmViewSvc().isObserving == MissionCliIsObserver && MissionCliIsPrivileged();
}

// The table that fills each member a given host leaves null. Designated initializers must follow
// the order in which `GmViewInputHost` declares its members. The lambdas fit client functions to
// the member signatures, supplying fixed arguments where needed, and `itemQuantity` also answers 0
// for an item that does not validate.
const GmViewInputHost DEFAULT_HOST = {
    .getTarget = AvGetTarget,
    .getManualTarget = AvGetManualTarget,
    .getAutoTarget = AvGetAutoTarget,
    .setTarget = AvSetTarget,
    .setHighlight = AvSetHighlight,
    .getHighlight = AvGetHighlight,
    .targetNearest = AvTargetNearest,
    .targetNext = AvTargetNext,
    .targetPrevious = AvTargetPrevious,
    .targetScreenRight = AvTargetScreenRight,
    .targetScreenLeft = AvTargetScreenLeft,
    .targetClear = AvTargetClear,
    .agentValid = AvValidate,
    .canReportPlayer = GmCanReportPlayerSelection,
    .canReportAgent = GmCanReportAgentSelection,
    .agentPlayerId = DefaultPlayerId,
    .playerAgent = CharCliPlayerGetAgent,
    .reportPlayer = CharCliSendCommand67,
    .reportAgent = CharCliChangeTarget,
    .walkTo = DefaultWalkTo,
    .actionDefault = GmCoreActionGetDefault,
    .actionPerform = GmCoreActionExecuteWorld,
    .callTargetKeyDown = GmChatIsCallTargetKeyDown,
    .callTarget = CharCliCallTarget,
    .agentDead = DefaultAgentDead,
    .agentKnown = AvIsCharKnown,
    .privileged = DefaultPrivileged,
    .gameMaster = DefaultGameMaster,
    .pvpCharacter = CharCliIsPvpCharacter,
    .partyMember = DefaultPartyMember,
    .partyCalledAgent = DefaultPartyCalledAgent,
    .commanderHero = DefaultCommanderHero,
    .heroAgent = DefaultHeroAgent,
    .petOf = DefaultPetOf,
    .skillInSlot = DefaultSkillInSlot,
    .skillSlotActive = CharCliSkillBarIsSlotActive,
    .heroToggleSkill = CharCliHeroToggleSkill,
    .heroUseSkill = [](uint32_t a, uint32_t s, uint32_t t) { CharCliHeroUseSkill(a, s, t); },
    .heroCancelSkill = [](uint32_t a, uint32_t s) { CharCliHeroCancelSkill(a, s); },
    .skillUseHotKey = StandInSkillUseHotKey,
    .actionCancel = CharCliActionCancel,
    .syncPosition = [] { CharCliSyncPosition(); },
    .dropBundle = CharCliDropBundle,
    .dropGold = CharCliSendCommand46,
    .dropItem = [](uint32_t item) { CharCliUseItemSlot(item); },
    .dropItemCount = CharCliUseItemSlotEx,
    .dialogSendValue = CharCliDialogSendValue,
    .sendChatText = [](const char16_t *text) { CommCliSendText(text, 0); },
    .quit = EventQuit,
    .gold = ItemCliGetGold,
    .itemKnown = ItemCliValidate,
    .itemFlags = DefaultItemFlags,
    .itemQuantity = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0u; },
    .itemName = [](uint32_t item) { return ItemCliGetName(item, 0, 0); },
    .itemViewFlags = DefaultItemViewFlags,
    .setNameMask = AvSetAlwaysNameMask,
    .prefSetFlag = PrefSetFlag,
};
// The table the input code calls through: the defaults overlaid with the non-null members of the
// given host. It is a copy, so changing a host after it was set has no effect until it is set
// again.
GmViewInputHost s_host = DEFAULT_HOST;
// The host last given, or null while the defaults are in force. It is kept only so that
// `GmViewInputSetHost` can return it, while calls go through `s_host`.
const GmViewInputHost *s_given = nullptr;

// The last mouse point in -1..1 units, by which `OnMouseMove` tells a real move from a repeated
// message. `GmViewInputAttach` sets it to NaN, which compares unequal to everything, so the first
// move always counts.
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
  // Written as a negated comparison so that a NaN size is refused along with zero and negative
  // ones, before the divisions below.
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
    // Without a field of view, or with the eye on the point looked at, there is no viewing
    // direction to build a matrix from. Both transforms then stay the identity, and the query
    // still runs with those.
    if (fov == 0.0f || (eye[0] == lookAt[0] && eye[1] == lookAt[1] && eye[2] == lookAt[2]))
      return;
    // Up is negative z, as heights in this world grow toward negative z.
    const float UP[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, lookAt, UP);
    FrameSetProjection(view, fov, CAMERA_FAR, Svc().cinematicPlays() ? 0 : 2);
  }
  ~CameraTransforms() {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  }
};

// While the world map is open or a cinematic plays, presses and the wheel do not reach the world.
// Button releases are not held back by this, so a look or a steer begun earlier can still end.
bool WorldBlocked() {
  return (GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP) || Svc().cinematicPlays();
}

// Sorts a press by which buttons are down together. Middle or right alone starts the mouse-look,
// left alone picks or walks, and left on top of another button starts steering. `buttonState`
// already includes the button just pressed, which is why a lone left press reads as exactly 1.
void OnMouseDown(uint32_t view, const FrameMouseMsg *m) {
  if (WorldBlocked())
    return;
  bool observing = Observing();
  uint32_t held = m->buttonState;
  // Mouse-look starts only when the other look button is not already held, so pressing right
  // during a middle-button look does not begin a second one.
  if ((m->button == BUTTON_MIDDLE && !(held & (1u << BUTTON_RIGHT))) ||
      (m->button == BUTTON_RIGHT && !(held & (1u << BUTTON_MIDDLE)))) {
    GmCamSetMode(CAM_MODE_MOUSE_LOOK, 1);
    FrameBeginMouseLook(m->button);
  } else if (m->button == BUTTON_LEFT && held == 1u) {
    float point[2];
    // A point that cannot be converted skips the pick and the walk, but the walking code is still
    // told the button state at the end.
    if (ToDevice(view, m->x, m->y, point)) {
      GmViewDialogCloseNpc(view);
      FrameSetFocus(0);
      // All three modifiers must be down: Ctrl and Shift alone do not equal the full mask and fall
      // through to the ordinary pick.
      if ((m->modifiers & MOD_ALL) == MOD_ALL && s_host.privileged()) {
        // A privileged player's camera follows whichever character he picks.
        uint32_t agent;
        {
          CameraTransforms transforms(view);
          agent = Svc().pickAgent(PICK_FILTER_CHARACTER, point);
        }
        if (agent)
          Svc().camSetTargetAgent(agent);
      } else {
        uint32_t agent;
        {
          // The inner block ends the guard right after the pick, so the identity is back before
          // the selection is broadcast and its receivers run.
          CameraTransforms transforms(view);
          agent = Svc().pickAgent(observing ? PICK_FILTER_OBSERVER : PICK_FILTER_PLAYER, point);
        }
        if (agent) {
          // The choice goes out as a message instead of a direct call. This view registered for it
          // in `GmViewInputAttach`, so it comes back through `GmViewInputProc` to `Select`, and
          // other listeners can see the same selection.
          UiMsgGameSelect select = {UiMsgGameSelect::FLAG_DUE_TO_CLICK |
                                        (m->doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK : 0u),
                                    agent};
          // The record lives on the stack, so receivers may use it only during the broadcast.
          FrameBroadcastMessage(UI_MSG_GAME_SELECT, &select, nullptr);
        } else if (!observing &&
                   !(GmViewGetFlags() & (GM_VIEW_FLAG_NO_INTERACT | GM_VIEW_FLAG_NO_CLICK_MOVE)) &&
                   Svc().missionId() != MISSION_NO_GROUND_CLICKS) {
          GmCamNoteClickMove();
          // The guard has to outlive `GmWalkClickMove`, which turns the screen point into a place
          // on the ground through these transforms.
          CameraTransforms transforms(view);
          GmWalkClickMove(point);
        }
      }
    }
  } else if (m->button == BUTTON_LEFT && !observing) {
    GmViewDialogCloseNpc(view);
    GmWalkBeginMouseSteer();
  }
  if (!observing)
    GmWalkSetMouseButtons(held, true);
}

// Left ends the steering and any other button ends the mouse-look. The walking code then gets the
// buttons still down, with false marking a release where `OnMouseDown` passes true.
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

// Updates the hover state on every usable point, but moves the hover point and the walk cursor
// only when the point has changed. A repeated message for a resting mouse therefore refreshes the
// flags without turning the hover highlight on again.
void OnMouseMove(uint32_t view, const FrameMouseMsg *m) {
  float point[2];
  if (!ToDevice(view, m->x, m->y, point))
    return;
  uint32_t set = m->inside ? (uint32_t)GM_VIEW_FLAG_CURSOR_OVER_WORLD : 0u;
  // The cursor flag is in the clear mask always and in the set mask only while the mouse is
  // inside. It therefore stays on only because the set mask prevails over the clear mask; when the
  // mouse is outside, it drops.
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

// Handles a selection from any source: sets the local target, reports it, notes a click for the
// camera, then interacts unless the flags forbid it. The target is set first, so the later steps
// already see the new one.
void Select(uint32_t agent, uint32_t flags) {
  if (s_host.agentValid(agent))
    s_host.setTarget(agent);
  // At most one report goes out. An agent that belongs to a reportable player is reported by
  // player id; otherwise it is reported as an agent if that is allowed.
  if (!(GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT)) {
    uint32_t player = s_host.agentPlayerId(agent);
    if (player && s_host.canReportPlayer(player))
      s_host.reportPlayer(player);
    else if (s_host.canReportAgent(agent))
      s_host.reportAgent(agent);
  }
  if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
    GmCamNoteTargetPick();
  // `GmViewInteract` asserts that this flag is absent, so the test has to stay in front of the
  // call. The call does its own check for an invalid agent.
  if (!(flags & UiMsgGameSelect::FLAG_NO_INTERACT))
    GmViewInteract(agent, 0, flags);
}

// The action a selection or an interaction key asks for.
uint32_t ChooseAction(uint32_t agent, uint32_t alternative, bool singleClick) {
  uint32_t flags = GmViewGetFlags();
  if (flags & GM_VIEW_FLAG_NO_INTERACT)
    return WORLD_ACTIONS;
  // Only a lone click is stopped by select-only mode; a key or a double click still acts.
  if (singleClick && (flags & GM_VIEW_FLAG_SELECT_ONLY))
    return WORLD_ACTIONS;
  uint32_t controlled = Svc().controlledAgent();
  if (!controlled || !s_host.agentValid(controlled) || s_host.agentDead(controlled) ||
      agent == controlled)
    return WORLD_ACTIONS;
  // A single click on a friend only selects it.
  if (singleClick && Svc().agentType(agent) == GM_AGENT_TYPE_CHARACTER) {
    switch (Svc().agentAllegiance(agent)) {
      case 1:
      case 2:
      case 4:
      case 5:
        return WORLD_ACTIONS;
    }
  }
  uint32_t action = s_host.actionDefault(agent);
  // The alternative turns an action such as an attack into a plain interaction. Trade stays trade,
  // and the no-action value must not be replaced, or an agent with nothing to do would gain an
  // action.
  if (alternative && action < WORLD_ACTIONS && action != WORLD_ACTION_INTERACT &&
      action != WORLD_ACTION_TRADE)
    action = WORLD_ACTION_INTERACT;
  return action;
}

// Attacks clicked where fighting needs a weapon drawn first: after a few in
// quick succession the player is told how.
void CountAttackAttempt() {
  uint32_t type = Svc().missionType();
  if ((type != MISSION_TYPE_ATTACK_HINT_A && type != MISSION_TYPE_ATTACK_HINT_B) ||
      (Svc().missionFlags() & MISSION_FLAG_NO_ATTACK_HINT))
    return;
  // The counter is owned by the view and reached through a pointer, so it can change between calls
  // here. Counting up from 0 without such a change, the fifth attempt reaches 5.0 and triggers the
  // hint.
  float *attempts = GmViewInteractAttempts();
  *attempts += 1.0f;
  if (*attempts < ATTACK_HINT_ATTEMPTS)
    return;
  // A hint control hidden through customization suppresses the message only; the counter starts
  // over either way.
  if (!(GmViewGetControlHidden(CONTROL_HINT) & (1u << SHOW_TYPE_CUSTOMIZE))) {
    uint32_t hint[5] = {0x10000000, TEXT_ATTACK_HINT, 0, ATTACK_HINT_MS, ATTACK_HINT_KIND};
    FrameBroadcastMessage(UI_MSG_GAME_HINT, hint, nullptr);
  }
  *attempts = 0;
}

}  // namespace

// Installs a host and returns the one before it, so a caller can put that back by passing it in
// again. The pointer is kept, so a host must stay alive for as long as it may be returned. Null
// restores the defaults.
const GmViewInputHost *GmViewInputSetHost(const GmViewInputHost *host) {
  const GmViewInputHost *previous = s_given ? s_given : &DEFAULT_HOST;
  // The default table is stored as null, so passing back a returned default leaves the same state
  // as passing null.
  s_given = host == &DEFAULT_HOST ? nullptr : host;
  // Starting from the defaults each time means that a member left null falls back to the default
  // and not to the previous host's function.
  s_host = DEFAULT_HOST;
  if (!host)
    return previous;
  // Every member is a pointer to a function: copy the non-null ones.
  constexpr size_t MEMBERS = sizeof(GmViewInputHost) / sizeof(void (*)());
  // The loop treats the struct as an array of function pointers, so members may only be added as
  // function pointers. The assertion catches a size that does not divide evenly, not every wrong
  // member type.
  static_assert(sizeof(GmViewInputHost) == MEMBERS * sizeof(void (*)()));
  auto *to = reinterpret_cast<void (**)()>(&s_host);
  auto *from = reinterpret_cast<void (*const *)()>(host);
  for (size_t i = 0; i < MEMBERS; ++i)
    if (from[i])
      to[i] = from[i];
  return previous;
}

const GmViewInputHost *GmViewInputDefaultHost() {
  return &DEFAULT_HOST;
}

bool GmViewToDevice(uint32_t view, float x, float y, float out[2]) {
  return ToDevice(view, x, y, out);
}

// Builds the ray under the cursor from the same pixel on the near and far planes, with `direction`
// of length 1. It returns false when there is no finite hover point or the two points coincide;
// the outputs may already be partly written then.
bool GmViewCursorRay(uint32_t view, float origin[3], float direction[3]) {
  float point[2];
  GmViewGetHoverPoint(point);
  if (!std::isfinite(point[0]) || !std::isfinite(point[1]))
    return false;
  float far[3];
  {
    CameraTransforms transforms(view);
    GrTransformScreenToWorld(origin, point[0], point[1], false);
    GrTransformScreenToWorld(far, point[0], point[1], true);
  }
  float length = 0;
  for (int i = 0; i < 3; ++i) {
    direction[i] = far[i] - origin[i];
    length += direction[i] * direction[i];
  }
  length = std::sqrt(length);
  // The check comes before the division, so a zero or non-finite length never reaches `direction`
  // as a divisor.
  if (!(length > 0) || !std::isfinite(length))
    return false;
  for (int i = 0; i < 3; ++i)
    direction[i] /= length;
  return true;
}

const GmViewInputHost &GmViewInputServices() {
  return s_host;
}

// Must run before the view can receive selections, since the messages registered here are the ones
// `GmViewInputProc` handles.
void GmViewInputAttach(uint32_t view) {
  GmViewInputBindKeys(view);
  FrameRegisterMessage(view, UI_MSG_GAME_SELECT);
  FrameRegisterMessage(view, UI_MSG_GAME_SELECT_PLAYER);
  FrameRegisterMessage(view, UI_MSG_MISSION_PLAYER_FLAGS);
  s_lastPoint[0] = s_lastPoint[1] = NAN;
}

// Carries out what a click or key asks of an agent. `ChooseAction` decides, and the action then
// runs through the host. Invalid agents and observers are dropped quietly, while contradictory
// flags, such as a double click not due to a click, are caller errors and assert.
void GmViewInteract(uint32_t agent, uint32_t alternative, uint32_t selectFlags) {
  ASSERT_MSG(!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT),
             "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
  ASSERT_MSG(!((selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) &&
               !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)),
             "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & "
             "UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
  if (!agent || !s_host.agentValid(agent) || Observing())
    return;
  // True only for the click flag without the double-click flag. A key press carries neither and a
  // double click carries both, so these two share the less restricted path.
  bool singleClick = (selectFlags & (UiMsgGameSelect::FLAG_DUE_TO_CLICK |
                                     UiMsgGameSelect::FLAG_DBL_CLICK)) ==
                     UiMsgGameSelect::FLAG_DUE_TO_CLICK;
  uint32_t action = ChooseAction(agent, alternative, singleClick);
  if (action >= WORLD_ACTIONS) {
    // Nothing to do with it, but a key or a double click may still call it
    // out to the party.
    if (!singleClick && s_host.callTargetKeyDown())
      s_host.callTarget(s_host.agentDead(agent) && s_host.agentKnown(agent) ? CALL_KIND_DEAD
                                                                             : CALL_KIND_TARGET,
                        agent);
    return;
  }
  if (action == WORLD_ACTION_ATTACK)
    CountAttackAttempt();
  if (selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
    GmCamNoteClickMove();
  s_host.actionPerform(action, agent, singleClick);
}

// Dispatches the view's input messages. True means the message was dealt with here; false lets the
// view's other handling go on, which is why some cases do their work and still return false.
bool GmViewInputProc(uint32_t view, uint32_t msgId, void *param) {
  switch (msgId) {
    case UI_MSG_AGENT_CONTROLLED:
      // The view may open before the server names the player: movement
      // starts with the character handed over. The view goes on with it.
      if (!Observing()) {
        GmWalkState state;
        GmWalkGetState(&state);
        // The player is set only when the id differs, so being handed control again as the same
        // player does not set it anew.
        if (state.player != Svc().localPlayerId())
          GmWalkSetPlayer(Svc().localPlayerId());
      }
      return false;
    case UI_MSG_MISSION_PLAYER_FLAGS:
      // A game master's keys come and go with the privileges; the
      // switchboard sees the message as well.
      FrameUnregisterAllKeys(view);
      GmViewInputBindKeys(view);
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
    // Here x and y are movement amounts, not a place in the view, so they go to the camera without
    // passing through `ToDevice`.
    case FRAME_MSG_MOUSE_LOOK_MOVE: {
      const FrameMouseMsg *m = (const FrameMouseMsg *)param;
      const float delta[2] = {m->x, m->y};
      GmCamMouseRotate(m->buttonState, delta);
      return true;
    }
    // For the wheel, `button` carries the signed wheel distance. Both casts matter: -120 / 120
    // gives -1 step, while an unsigned division would give 35791393. The division drops any
    // remainder, so 180 gives 1.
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
      GmViewKeyDown(view, (const FrameKeyRec *)param);
      return true;
    case FRAME_MSG_KEY_UP:
      GmViewKeyUp(view, (const FrameKeyRec *)param);
      return true;
    case FRAME_MSG_DRAG_OVER:
      GmViewDragQuery(view, (FrameDragMsg *)param);
      return true;
    case FRAME_MSG_DROP:
      GmViewDrop(view, (const FrameDragMsg *)param);
      return true;
    case FRAME_MSG_CLASS_QUERY:
      // The view takes its mouse points as -1..1 across it, as picking
      // and the ground rays want them.
      if (param && ((FrameBaseClassQuery *)param)->style)
        *((FrameBaseClassQuery *)param)->style |= FRAME_STYLE_NORM_COORDS;
      return false;
    case FRAME_MSG_CHILD_NOTIFY:
      return GmViewInputNotify(view, (const FrameNotifyRec *)param);
    case UI_MSG_GAME_SELECT: {
      const UiMsgGameSelect *s = (const UiMsgGameSelect *)param;
      Select(s->agent, s->selectFlags);
      return true;
    }
    // The record's `agent` field holds a player id in this message, and it must be mapped to that
    // player's agent before `Select` can use it.
    case UI_MSG_GAME_SELECT_PLAYER: {
      const UiMsgGameSelect *s = (const UiMsgGameSelect *)param;
      Select(s_host.playerAgent(s->agent), s->selectFlags);
      return true;
    }
  }
  return false;
}
