// The character objects' services: the agent view's character commands,
// the map's path queries and the hero table. The item client sits above:
// start-up installs its item types.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"

namespace {

// The plane travels in the map field. The last AgentPoint field has no counterpart here, and
// FromPath fills it with 0.
PathPos ToPath(const AgentPoint &point) {
  PathPos pos = {};
  pos.x = point.x;
  pos.y = point.y;
  pos.map = (uint32_t)point.plane;
  return pos;
}

AgentPoint FromPath(const PathPos &pos) {
  return AgentPoint{pos.x, pos.y, (int32_t)pos.map, 0};
}

// Adapts the map's trace to AgentPoint through a fixed local buffer, which is why maxCount may not
// exceed CHAR_PATH_POINTS + 1, exactly what the controlled character's movement asks for.
void TraceDirection(const AgentPoint &start, const float offset[2], uint32_t maxCount,
                    uint32_t *count, AgentPoint *points) {
  PathPos found[CHAR_PATH_POINTS + 1];
  ASSERT(maxCount <= CHAR_PATH_POINTS + 1);
  *count = 0;
  MapTraceDirection(ToPath(start), offset, false, maxCount, count, found);
  // Bounded by both numbers, so a reported count above maxCount cannot run past either array. The
  // count itself is handed back as reported, and callers cap it themselves.
  for (uint32_t i = 0; i < *count && i < maxCount; ++i)
    points[i] = FromPath(found[i]);
}

// The same adaptation for a path between two points, with the same limit on maxCount; maxLength
// goes to the map query unchanged.
void FindPath(const AgentPoint &from, const AgentPoint &to, float maxLength, uint32_t maxCount,
              uint32_t *count, AgentPoint *points) {
  PathPos found[CHAR_PATH_POINTS + 1];
  ASSERT(maxCount <= CHAR_PATH_POINTS + 1);
  *count = 0;
  MapFindPath(ToPath(from), ToPath(to), maxLength, maxCount, count, found);
  for (uint32_t i = 0; i < *count && i < maxCount; ++i)
    points[i] = FromPath(found[i]);
}

// The entries are positional: they must stay in the member order of CharCliObjHost, and a swap of
// two entries with the same signature would still compile.
const CharCliObjHost DEFAULT_HOST = {
    [] { return CharCliGetMapKind() == CHAR_MAP_KIND_EXPLORABLE; },
    [] { return CharCliGetMapKind() == CHAR_MAP_KIND_OUTPOST; },
    [](uint32_t) -> uint32_t { return 0; },
    CharCliBroadcast,
    TextSetGender,
    AvIsCinematic,
    [](uint32_t agent) { AvCharQueueAgentKind(agent, CharCliAgentGetKind(agent)); },
    AvResetCharData,
    HeroSetLevel,
    TraceDirection,
    FindPath,
    [](const AgentPoint &a, const AgentPoint &b, float maxDistance) {
      return MapQueryPathDistance(ToPath(a), ToPath(b), maxDistance, false);
    },
    [](const AgentPoint &point) { return MapIsOnPath(ToPath(point)); },
};

// Not null at any time: it starts at the default, and CharCliObjSetHost turns null back into the
// default. Users can therefore dereference it without a check.
const CharCliObjHost *s_host = &DEFAULT_HOST;

// Indexed by command number, so the order must match the CHAR_VIEW_ constants. A list that is too
// short still compiles and leaves null pointers at the end, which CharCliViewCommandName would
// then return.
const char *const s_commandNames[CHAR_VIEW_COMMANDS] = {
    "AvCreateChar",
    "AvCreateCharEx",
    "AvDestroyChar",
    "AvSetControlledAgent",
    "AvCharReapplyComposite",
    "AvCharQueueHit",
    "AvCharQueueImpact",
    "AvCharQueueAttackEnd",
    "AvCharQueueAttack",
    "AvCharQueueAura",
    "AvCharQueueUiNotice",
    "AvCharAttachProp",
    "AvCharDetachProps",
    "AvCharQueueCompositeEffect",
    "MarkNextAttack",
    "AvCharQueueEffectAt",
    "AvCharQueueGesture",
    "AvCharQueueGestureEffect",
    "AvCharQueueClassGesture",
    "AvCharQueueEmote",
    "AvCharSetGlow",
    "AvCharSetGuild",
    "AvCharRetintGuild",
    "AvCharQueueLocalRate",
    "AvCharSetLocalFraction",
    "AvCharQueueKnockdown",
    "AvCharSetLevel",
    "AvCharQueueLevel",
    "AvCharQueueEvade",
    "AvCharQueuePickUp",
    "AvCharQueueMax",
    "AvCharFind",
    "AvCharQueueSkillHit",
    "AvCharQueueSkillImpact",
    "AvCharQueueSkillEnd",
    "AvCharQueueSkillAttack",
    "AvCharQueueValueText",
    "AvCharQueueSkillRelease",
    "AvCharQueueSkillInterrupt",
    "AvCharQueueSkillCast",
    "AvCharSetTeamColor",
    "AvCharSetPoseVariant",
    "AvCharQueueHealthChange",
    "AvCharQueueStatChange",
    "AvCharSetNextActivation",
    "AvSetCharStat",
};

// Unpacks the generic call into the typed agent view function. This switch defines which argument
// slot means what for each command, so senders have to fill the slots in the order read here;
// slots a command does not use are ignored.
void ToAgentView(const CharCliViewCall &call) {
  const uint32_t agent = call.agent;
  const uint32_t *a = call.args;
  const float value = call.value;
  switch (call.command) {
    case CHAR_VIEW_CREATE: AvCreateChar(agent, a[0]); break;
    case CHAR_VIEW_CREATE_EX: AvCreateCharEx(agent, a[0], a[1]); break;
    case CHAR_VIEW_DESTROY: AvDestroyChar(agent); break;
    case CHAR_VIEW_SET_CONTROLLED: AvSetControlledAgent(agent); break;
    case CHAR_VIEW_REAPPLY_COMPOSITE: AvCharReapplyComposite(agent); break;
    case CHAR_VIEW_QUEUE_HIT: AvCharQueueHit(agent); break;
    case CHAR_VIEW_QUEUE_IMPACT: AvCharQueueImpact(agent); break;
    case CHAR_VIEW_QUEUE_ATTACK_END: AvCharQueueAttackEnd(agent); break;
    case CHAR_VIEW_QUEUE_ATTACK: AvCharQueueAttack(agent, a[0], a[1]); break;
    // The second slot is a flag here: any nonzero value becomes true.
    case CHAR_VIEW_QUEUE_AURA: AvCharQueueAura(agent, a[0], a[1] != 0); break;
    case CHAR_VIEW_QUEUE_UI_NOTICE: AvCharQueueUiNotice(agent); break;
    case CHAR_VIEW_ATTACH_PROP: AvCharAttachProp(agent, a[0]); break;
    case CHAR_VIEW_DETACH_PROPS: AvCharDetachProps(agent); break;
    case CHAR_VIEW_QUEUE_COMPOSITE_EFFECT: AvCharQueueCompositeEffect(agent); break;
    case CHAR_VIEW_MARK_NEXT_ATTACK: MarkNextAttack(agent); break;
    case CHAR_VIEW_QUEUE_EFFECT_AT: AvCharQueueEffectAt(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_GESTURE: AvCharQueueGesture(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_GESTURE_EFFECT: AvCharQueueGestureEffect(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_CLASS_GESTURE: AvCharQueueClassGesture(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_EMOTE: AvCharQueueEmote(agent, a[0], a[1], a[2]); break;
    case CHAR_VIEW_SET_GLOW: AvCharSetGlow(agent, a[0]); break;
    case CHAR_VIEW_SET_GUILD: AvCharSetGuild(agent, a[0]); break;
    case CHAR_VIEW_RETINT_GUILD: AvCharRetintGuild(agent, a[0]); break;
    // The float travels in its own member because the argument slots are integers; it lands after
    // the first slot in this call.
    case CHAR_VIEW_QUEUE_LOCAL_RATE: AvCharQueueLocalRate(agent, a[0], value); break;
    case CHAR_VIEW_SET_LOCAL_FRACTION: AvCharSetLocalFraction(agent, a[0], value); break;
    case CHAR_VIEW_QUEUE_KNOCKDOWN: AvCharQueueKnockdown(agent, value); break;
    case CHAR_VIEW_SET_LEVEL: AvCharSetLevel(agent, a[0]); break;
    case CHAR_VIEW_QUEUE_LEVEL: AvCharQueueLevel(agent, a[0]); break;
    case CHAR_VIEW_QUEUE_EVADE: AvCharQueueEvade(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_PICK_UP: AvCharQueuePickUp(agent, a[0]); break;
    case CHAR_VIEW_QUEUE_MAX: AvCharQueueMax(agent, a[0], a[1]); break;
    case CHAR_VIEW_FIND: AvCharFind(agent); break;
    case CHAR_VIEW_QUEUE_SKILL_HIT: AvCharQueueSkillHit(agent); break;
    case CHAR_VIEW_QUEUE_SKILL_IMPACT: AvCharQueueSkillImpact(agent); break;
    case CHAR_VIEW_QUEUE_SKILL_END: AvCharQueueSkillEnd(agent); break;
    case CHAR_VIEW_QUEUE_SKILL_ATTACK: AvCharQueueSkillAttack(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_VALUE_TEXT: AvCharQueueValueText(agent, a[0], a[1]); break;
    case CHAR_VIEW_QUEUE_SKILL_RELEASE: AvCharQueueSkillRelease(agent); break;
    case CHAR_VIEW_QUEUE_SKILL_INTERRUPT: AvCharQueueSkillInterrupt(agent); break;
    case CHAR_VIEW_QUEUE_SKILL_CAST: AvCharQueueSkillCast(agent, a[0], a[1]); break;
    case CHAR_VIEW_SET_TEAM_COLOR: AvCharSetTeamColor(agent, a[0]); break;
    case CHAR_VIEW_SET_POSE_VARIANT: AvCharSetPoseVariant(agent, a[0]); break;
    case CHAR_VIEW_QUEUE_HEALTH_CHANGE:
      // The value goes between the slots: arguments 3, 4, 5 with value 0.5 become (agent, 3, 0.5,
      // 4, 5).
      AvCharQueueHealthChange(agent, a[0], value, a[1], a[2]);
      break;
    case CHAR_VIEW_QUEUE_STAT_CHANGE:
      // The only command that reads all four slots, with the value placed after the second.
      AvCharQueueStatChange(agent, a[0], a[1], value, a[2], a[3]);
      break;
    case CHAR_VIEW_SET_NEXT_ACTIVATION: AvCharSetNextActivation(agent, value); break;
    case CHAR_VIEW_SET_STAT: AvSetCharStat(agent, a[0], value); break;
    // A new command needs a case here as well as its name in s_commandNames, or sending it ends in
    // this assertion.
    default: ASSERT_MSG(false, "No valid case for switch variable 'command'");
  }
}

// Receives every call made through CharCliViewSend; until it is replaced, that is the real agent
// view.
CharCliViewProc s_viewProc = ToAgentView;

}  // namespace

// Keeps the pointer, not a copy, so the host must stay alive while installed. The previous host is
// returned so that a caller can put it back later, as the test fixture does; the first call
// returns the default table.
const CharCliObjHost *CharCliObjSetHost(const CharCliObjHost *host) {
  const CharCliObjHost *prev = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return prev;
}

const CharCliObjHost *CharCliObjGetHost() {
  return s_host;
}

// An unknown number gives "?" and does not read past the table, so the result can go straight into
// a log or test text.
const char *CharCliViewCommandName(uint32_t command) {
  return command < CHAR_VIEW_COMMANDS ? s_commandNames[command] : "?";
}

// Follows the same pattern as CharCliObjSetHost: null restores the agent view, and the previous
// proc is returned for a later restore.
CharCliViewProc CharCliSetViewProc(CharCliViewProc proc) {
  CharCliViewProc prev = s_viewProc;
  s_viewProc = proc ? proc : ToAgentView;
  return prev;
}

// Returns the real agent view proc whatever is installed at the moment, so a replacement can pass
// calls on to it.
CharCliViewProc CharCliDefaultViewProc() {
  return ToAgentView;
}

// Calls the installed proc directly, with no queue in between. The call record is a temporary that
// ends with this statement, so a proc that needs it later must copy what it wants.
void CharCliViewSend(uint32_t command, uint32_t agent, uint32_t a0, uint32_t a1, uint32_t a2,
                     uint32_t a3, float value) {
  s_viewProc(CharCliViewCall{command, agent, {a0, a1, a2, a3}, value});
}
