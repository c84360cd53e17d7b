// Character views: shared character data, the queries of the game UI, the
// view's state, per-frame update and render, and its animations.
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avchar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"
#include "base/rtl/random.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avselect.h"
#include "yv/agentview/avshadow.h"
#include "yv/agentview/avutil.h"

using IAgentView::CCharData;
using IAgentView::CTrigger;
using IAgentView::StatGroup;

namespace {

// Used with two meanings: as a duration it asks for the sequence's natural speed, and as an event
// time it says that the sequence has no such event.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float STANCE_SECONDS = 4.0f;
constexpr float ANIM_SCALE_LIMIT = 50.0f;
constexpr float BAR_REBUILD_STEP = 0.005f;
constexpr float DEEP_WATER = 24.0f;
// Texts of the name tag.
constexpr uint32_t TEXT_GUILD_TAG = 2067;
constexpr uint32_t TEXT_GUILD_TAG_OWN = 2068;
constexpr uint32_t TEXT_GUILD_TAG_ALLIANCE = 32577;
constexpr uint32_t TEXT_DEAD_NAME = 2027;
constexpr float SHADOW_DISTANCE_NEAR = 1500.0f;
constexpr float SHADOW_DISTANCE_FAR = 2500.0f;
constexpr float POINTER_RATE = 8.0f;  // radians per second
constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t MOUTH_SEQUENCE = 0x339EC012;
constexpr uint32_t WATER_MOVE_SEQUENCE = 0x58EF8DB8;
constexpr uint32_t WATER_IDLE_SEQUENCE = 0xC45A93E0;

// Class flags of the character data.
enum : uint32_t {
  CLASS_FLAG_DEAD_TARGETABLE = 0x8,
  CLASS_FLAG_HERO = 0x10,
  CLASS_FLAG_HENCHMAN = 0x20,
  CLASS_FLAG_EMOTE_FIDGET = 0x200,
  CLASS_FLAG_COMBAT_FIDGET = 0x8000,
  CLASS_FLAG_NO_FILTER = 0x10000,
};

// The bobbing of the target pointer, shared by every view.
float s_pointerPhase;

const char DATA_TAG[] = "IAgentView::CCharData";
CPool s_dataPool;
// Indexed by agent id, with null for an agent that has no record. The records live in the pool, so
// growing the array moves only the pointers and the addresses that views hold stay valid.
TArray<CCharData *> s_dataArray;

const char16_t *DefaultCharName(uint32_t) {
  return u"";
}
uint32_t DefaultZero(uint32_t) {
  return 0;
}
uint32_t DefaultMapKind() {
  return 2;
}
uint32_t DefaultNone() {
  return 0;
}
bool DefaultFalse() {
  return false;
}
bool DefaultUnknown(uint32_t) {
  return false;
}
void DefaultQuiet(uint32_t) {}

AvCharServices MakeDefaultServices() {
  // Everything starts as null and is then filled by name. Callers do not test the entries, so a
  // service added to the struct needs a default here as well.
  AvCharServices s = {};
  s.charName = DefaultCharName;
  s.classFlags = DefaultZero;
  s.classLevel = DefaultZero;
  s.mapKind = AvMapGetKind;
  s.missionFlags = AvMapGetMissionFlags;
  s.missionPlayerId = DefaultNone;
  s.cinematicPlaying = DefaultFalse;
  s.teamColour = DefaultZero;
  s.teamCount = DefaultNone;
  s.linkedPlayerValue = DefaultZero;
  s.partyHasPlayer = DefaultUnknown;
  s.partyHasHero = DefaultUnknown;
  s.partyHasHenchman = DefaultUnknown;
  s.charHasDisplay = DefaultUnknown;
  s.musicCueAdd = [](uint32_t, uint32_t) {};
  s.musicCueRemove = DefaultQuiet;
  s.selectRefreshAgent = SelectRefreshAgent;
  // A distance of 0 is below the 100 units that RenderBar requires, so no health bar is drawn
  // until a real camera is installed.
  s.cameraDistance = [] { return 0.0f; };
  s.shadowPreference = DefaultNone;
  s.shadowCreate = ShadowCreateForChar;
  s.shadowUpdate = ShadowUpdateForChar;
  s.shadowSetFadeOut = ShadowSetFadeOut;
  s.shadowClose = HandleCloseSafe;
  s.drawHealthBar = [](const float *, float, uint32_t, const HealthBarVertex *) {};
  s.drawPointer = [](const float *, float, uint32_t) {};
  s.soundIsPlaying = [](HHandle sound) { return SndIsPlaying(sound); };
  s.soundSetPosition = [](HHandle sound, const float position[3]) {
    SndSetPosition(sound, position);
  };
  s.soundGetLevel = [](HHandle sound) { return SndGetLevel(sound); };
  s.soundFadeOut = [](HHandle sound, uint32_t ms) { SndStop(sound, ms); };
  s.soundClose = HandleCloseSafe;
  s.waterSplashFile = []() -> const char16_t * { return nullptr; };
  s.waterRippleFile = []() -> const char16_t * { return nullptr; };
  s.guildTag = [](uint32_t) -> const char16_t * { return nullptr; };
  s.ownGuild = DefaultNone;
  s.allianceKind = DefaultZero;
  s.displayNameOverride = DefaultUnknown;
  s.playerTitle = [](uint32_t) -> const char16_t * { return nullptr; };
  s.currentMapKind = DefaultMapKind;
  s.effectFile = [](uint32_t) -> const char16_t * { return nullptr; };
  s.walkedPathMark = [](const float *p, int32_t) { WalkedPathMark(p[0], p[1]); };
  return s;
}

const AvCharServices DEFAULT_SERVICES = MakeDefaultServices();
const AvCharServices *s_charServ = &DEFAULT_SERVICES;

float Clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace

//============================================================================
// Stat groups and shared records
//============================================================================

void StatGroupInit(StatGroup *g) {
  *g = StatGroup{0, 0, 1.0f, 1.0f, 0};
}

// The lower of the two fractions counts: server 0.8 and local 0.5 show 0.5. Either may lie outside
// 0 to 1, so the clamp comes last.
float StatGroupShown(const StatGroup &g) {
  return Clamp01(std::min(g.serverFraction, g.localFraction));
}

namespace {

// Moves a fraction by its rate, up to 1 and normally not below 0. A value already below 0 may rise
// but does not sink further: -0.2 at rate -0.1 stays at -0.2 because its floor is its own value.
void AdvanceFraction(float *fraction, float rate, float elapsed) {
  if (rate == 0)
    return;
  float v = *fraction + rate * elapsed;
  if (v > 1.0f)
    v = 1.0f;
  float floor = *fraction <= 0 ? *fraction : 0.0f;
  if (v < floor)
    v = floor;
  *fraction = v;
}

// Keeps the points missing from full, not the fraction. At 0.5 of 100, 50 points are missing; with
// a new maximum of 120 the result is 70 / 120 = 0.583. A cut from 100 to 20 gives (50 - 80) / 20 =
// -1.5, which StatGroupShown displays as 0. The rate is rescaled to stay the same in points per
// second.
void RescaleFraction(float *fraction, float *rate, uint32_t oldMax, uint32_t newMax) {
  float m = (float)oldMax;
  float n = (float)newMax;
  float v = m * *fraction;
  float g = n - m;
  // This applies only when the old fraction was above 1, and it then brings the result to exactly
  // 1.
  if (g > n - v)
    g = n - v;
  *fraction = (v + g) / n;
  *rate = *rate * m / n;
}

}  // namespace

void StatGroupAdvance(StatGroup *g, float elapsed) {
  AdvanceFraction(&g->serverFraction, g->serverRate, elapsed);
  AdvanceFraction(&g->localFraction, g->localRate, elapsed);
}

float StatGroupApply(StatGroup *g, float amount) {
  float from = StatGroupShown(*g);
  float to = Clamp01(from + amount);
  g->localFraction = to;
  return to - from;
}

void StatGroupSetMax(StatGroup *g, uint32_t max) {
  if (max == 0) {
    StatGroupInit(g);
    return;
  }
  // With no earlier maximum the fractions are kept as they are. Rescaling from 0 would turn each
  // fraction into 1 and each rate into 0.
  if (g->max > 0) {
    RescaleFraction(&g->localFraction, &g->localRate, g->max, max);
    RescaleFraction(&g->serverFraction, &g->serverRate, g->max, max);
  }
  g->max = max;
}

void CharDataInit(CCharData *d) {
  d->guildId = 0;
  d->primaryProfession = 0;
  d->secondaryProfession = 0;
  // The unknown level marks a record that holds no real data yet. AvIsCharKnown tests it, and the
  // view's constructor replaces it with the level of the class.
  d->level = AV_CHAR_LEVEL_UNKNOWN;
  d->teamColor = 0;
  d->poseVariant = 0;
  for (StatGroup &g : d->stats)
    StatGroupInit(&g);
  d->status = 0;
}

void CharStatRecord(const CCharData &d, uint32_t stat, AvCharStat *out) {
  ASSERT_MSG(out, "stat");
  ASSERT(stat < AV_CHAR_STATS);
  const StatGroup &g = d.stats[stat];
  out->max = g.max;
  out->status = d.status;
  // Death overrides the stored numbers, so a rate or fraction left in the group does not show for
  // a dead character.
  if (d.status & CHAR_STATUS_DEAD) {
    out->fraction = 0;
    out->rate = 0;
    out->serverFraction = 1.0f;
  } else {
    out->fraction = StatGroupShown(g);
    out->rate = g.localRate;
    out->serverFraction = std::max(g.serverFraction, 0.0f);
  }
}

// Creates the record on first use, so the result is not null. Use AvFindCharData where asking must
// not create one. Agent 0 is not allowed.
CCharData *AvGetCharData(uint32_t agent) {
  ASSERT(agent);
  if (agent >= s_dataArray.Count()) {
    uint32_t old = s_dataArray.Count();
    s_dataArray.SetCount(agent + 1);
    // A null slot means that there is no record, so the slots gained by growing must be zeroed
    // before anything reads them.
    s_dataArray.ZeroRange(old, agent + 1 - old);
  }
  CCharData *&slot = s_dataArray[agent];
  if (!slot) {
    slot = (CCharData *)PoolAlloc(&s_dataPool, sizeof(CCharData), DATA_TAG);
    CharDataInit(slot);
  }
  return slot;
}

CCharData *AvFindCharData(uint32_t agent) {
  return agent < s_dataArray.Count() ? s_dataArray[agent] : nullptr;
}

// Resets the record in place. Its address stays valid for a view that holds it, and the pose
// variant survives.
void AvResetCharData(uint32_t agent) {
  CCharData *d = AvFindCharData(agent);
  if (!d)
    return;
  uint8_t pose = d->poseVariant;
  CharDataInit(d);
  d->poseVariant = pose;
}

void AvCharDataAdvanceAll(float elapsed) {
  for (uint32_t i = 1; i < s_dataArray.Count(); ++i)
    if (CCharData *d = s_dataArray[i])
      for (StatGroup &g : d->stats)
        StatGroupAdvance(&g, elapsed);
}

// Ends every pointer that AvGetCharData has handed out. The records go back first, while the array
// still lists them and the pool still exists.
void AvCharDataFreeAll() {
  for (uint32_t i = 0; i < s_dataArray.Count(); ++i)
    if (s_dataArray[i])
      PoolFree(&s_dataPool, s_dataArray[i], sizeof(CCharData));
  s_dataArray.Clear();
  PoolDestroy(&s_dataPool, DATA_TAG);
}

//============================================================================
// Queries
//============================================================================

CCharView *AvFindCharView(uint32_t agent) {
  return dynamic_cast<CCharView *>(ManagerFindChar(agent));
}

namespace {

// A view's own copy comes before the shared record, so the UI reports what is shown on screen even
// where the two differ. The result is null when the agent has neither.
const CCharData *ShownData(uint32_t agent) {
  if (CCharView *view = AvFindCharView(agent))
    return &view->m_dataVisible;
  return AvFindCharData(agent);
}

void StatQuery(uint32_t agent, uint32_t stat, AvCharStat *out) {
  ASSERT_MSG(out, "stat");
  if (const CCharData *d = ShownData(agent)) {
    CharStatRecord(*d, stat, out);
    return;
  }
  // An agent without data is answered from a temporary default record, so a mere question does not
  // create a shared one.
  CCharData defaults;
  CharDataInit(&defaults);
  CharStatRecord(defaults, stat, out);
}

}  // namespace

void AvGetCharEnergy(uint32_t agent, AvCharStat *out) {
  StatQuery(agent, AV_CHAR_STAT_ENERGY, out);
}

void AvGetCharHealth(uint32_t agent, AvCharStat *out) {
  StatQuery(agent, AV_CHAR_STAT_HEALTH, out);
}

uint32_t AvGetCharLevel(uint32_t agent) {
  const CCharData *d = ShownData(agent);
  return d ? (uint32_t)d->level : (uint32_t)AV_CHAR_LEVEL_UNKNOWN;
}

uint32_t AvGetCharFlags(uint32_t agent) {
  const CCharData *d = ShownData(agent);
  return d ? d->status : 0;
}

// Asks the shared record, not the view's copy. A record alone is not enough, because AvGetCharData
// creates it with the unknown level.
bool AvIsCharKnown(uint32_t agent) {
  const CCharData *d = AvFindCharData(agent);
  return d && d->level != AV_CHAR_LEVEL_UNKNOWN;
}

uint32_t AvGetCharAllegiance(uint32_t agent) {
  CCharView *view = AvFindCharView(agent);
  return view ? (uint32_t)view->m_agentKind : (uint32_t)AV_CHAR_ALLEGIANCE_NONE;
}

uint32_t AvGetCharColor(uint32_t agent) {
  ASSERT(agent);
  CCharView *view = AvFindCharView(agent);
  return view ? view->NameColour() : 0;
}

//============================================================================
// Name colour and health bar
//============================================================================

uint32_t CharNameColour(const CharColourState &s) {
  const uint32_t GREY = 0xFFA0A0A0;
  // The rules are tried in order and the first match wins: players on map kind 0, then team
  // colours on map kind 1, then grey for the dead, then the agent kind. A dead member of a team
  // therefore gets a darker team colour and not the grey.
  if (s.playerChar && s.mapKind == 0) {
    if (s.dead)
      return GREY;
    if (s.ownChar)
      return 0xFF40FF40;
    return s.linkedValue < 2 ? 0xFF9BBEFF : 0xFF6060FF;
  }
  if (s.mapKind == 1 && s.teamColours) {
    if (s.teamColour) {
      if (!s.dead)
        return s.teamColour;
      // Each channel drops to three quarters, for example 200 to 150, while alpha is set to full.
      uint32_t c = 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8)
        c |= (((s.teamColour >> shift) & 0xFF) * 3 / 4) << shift;
      return c;
    }
    if (s.agentKind == 3 && s.teams >= 2)
      return GREY;
  }
  if (s.dead)
    return GREY;
  switch (s.agentKind) {
    case 3:
      return 0xFFFF0000;
    case 6:
      return 0xFFA0FF00;
    default:
      return 0xFF00FF00;
  }
}

bool HealthBarNeedsRebuild(float drawn, float fraction) {
  // Steps under half a percent are not worth new vertices. Reaching 0 is the exception: from 0.004
  // the change is below the step, but skipping it would leave a sliver on an empty bar.
  return std::fabs(fraction - drawn) >= BAR_REBUILD_STEP || (fraction == 0 && drawn != 0);
}

void HealthBarBuild(float f, bool highlighted, HealthBarVertex out[HEALTH_BAR_VERTICES]) {
  const float C_FULL = 1.0f / 63.0f;
  // The two end caps are 1/63 of the bar each. Below 2/63 they no longer both fit, so each takes
  // half of the filled length and the middle piece shrinks to nothing.
  float c = f >= 2.0f / 63.0f ? C_FULL : f / 2;
  struct Quad {
    float x0, x1;  // 0..1 along the bar
    float t0;      // texture start along the strip
    uint32_t row;
  } quads[4] = {
      {0, c, 0, 2},
      {c, f - c, c, 2},
      {f - c, f, 1 - c, 2},
      {f, 1, f, 3},
  };
  const float HEIGHT = 28.0f / 128.0f;
  // The second pair of texture coordinates follows the position along the whole bar and not the
  // fill, so the highlight row is laid evenly over the full and empty parts.
  uint32_t highlightRow = highlighted ? 1 : 0;
  uint32_t n = 0;
  for (const Quad &q : quads) {
    // Maps 0..1 to texels 2..254 of a strip 256 wide, leaving two texels at each side. The right
    // cap starts at 1 - c and so takes the end of the strip however short the fill is.
    float u0 = (q.t0 * 252 + 2) / 256;
    float u1 = ((q.t0 + (q.x1 - q.x0)) * 252 + 2) / 256;
    float v0 = (float)(q.row * 32 + 2) / 128;
    float h0 = (float)(highlightRow * 32 + 2) / 128;
    float hu0 = (q.x0 * 252 + 2) / 256;
    float hu1 = (q.x1 * 252 + 2) / 256;
    // The bar is 27 units wide and centred: a fill of 0.5 ends at -13.5 + 13.5 = 0.
    float x0 = -13.5f + 27 * q.x0;
    float x1 = -13.5f + 27 * q.x1;
    const HealthBarVertex corners[4] = {
        {x0, -1.5f, u0, v0, hu0, h0},
        {x1, -1.5f, u1, v0, hu1, h0},
        {x1, 1.5f, u1, v0 + HEIGHT, hu1, h0 + HEIGHT},
        {x0, 1.5f, u0, v0 + HEIGHT, hu0, h0 + HEIGHT},
    };
    // Two triangles share the diagonal from corner 0 to corner 2, so four quads give 24 vertices.
    static const int ORDER[6] = {0, 1, 2, 0, 2, 3};
    for (int i : ORDER)
      out[n++] = corners[i];
  }
}

//============================================================================
// Services
//============================================================================

float AvCharPointerPhase() {
  return s_pointerPhase;
}

void AvCharAdvancePointer(float elapsed) {
  float phase = std::fmod(s_pointerPhase + POINTER_RATE * elapsed, TWO_PI);
  // fmod keeps the sign of its input, and a NaN fails both comparisons. Either case restarts the
  // phase at 0 instead of spreading to later frames.
  s_pointerPhase = phase >= 0 && phase < TWO_PI ? phase : 0.0f;
}

const AvCharServices &AvCharServ() {
  return *s_charServ;
}

const AvCharServices &AvCharDefaultServices() {
  return DEFAULT_SERVICES;
}

// Null brings back the default table, so AvCharServ has one to return at any time. The table is
// not copied and must outlive its use. The former one is returned so that it can be put back.
const AvCharServices *AvCharSetServices(const AvCharServices *services) {
  const AvCharServices *prev = s_charServ;
  s_charServ = services ? services : &DEFAULT_SERVICES;
  return prev;
}

//============================================================================
// The view: creation, destruction, state
//============================================================================

CCharView::CCharView(uint32_t agent, uint32_t classId, uint32_t agentKind, uint32_t playerId)
    : CAgentView(agent, AV_TYPE_CHAR), m_classId(classId), m_playerId(playerId) {
  // Both action queues use the same link inside the action, so an action can be in only one of
  // them at a time.
  m_actionQueue.SetLinkOffset(AvLinkOffset(&IAgentView::ActionChar::queueLink));
  m_actionSidelineQueue.SetLinkOffset(AvLinkOffset(&IAgentView::ActionChar::queueLink));
  m_effectQueue.SetLinkOffset(AvLinkOffset(&IAgentView::EffectChar::queueLink));
  m_triggerList.SetLinkOffset(AvLinkOffset(&CTrigger::m_ownerLink));
  m_agentKind = (uint8_t)agentKind;
  m_weaponClass = 0;
  CharDataInit(&m_dataVisible);
  HealthBarBuild(1.0f, false, m_healthBar);
  // A view without an agent gets no shared record, since AvGetCharData asserts on 0, and Update
  // leaves it alone as well.
  if (!agent)
    return;
  const AvCharServices &cs = AvCharServ();
  if (playerId && playerId == cs.missionPlayerId())
    m_viewFlags |= CHAR_VIEW_OWN;
  m_charData = AvGetCharData(agent);
  if (m_charData->level == AV_CHAR_LEVEL_UNKNOWN)
    m_charData->level = (uint8_t)cs.classLevel(classId);
  // Copied after the level has been filled in, so that the visible data starts with it too.
  m_dataVisible = *m_charData;
  // A character that is already dead when it appears skips Die and Dying. It gets their lasting
  // state only, and AttachModel then picks its idle animation as dead.
  if (m_dataVisible.status & CHAR_STATUS_DEAD) {
    m_viewFlags |= CHAR_VIEW_DEAD;
    SetGroundAligned(true);
  }
  // Not yet in combat stance: the flag alone, no alert count.
  if (ComputeAlert())
    m_viewFlags |= CHAR_VIEW_ALERT;
}

CCharView::~CCharView() {
  const AvCharServices &cs = AvCharServ();
  DetachAllExcept(true, CHAR_LINK_ANY);
  const AvCompositeApi &composites = AvComposite();
  for (HAvComposite c : {m_composite, m_transformComposite, m_preparedComposite})
    if (c)
      composites.release(c);
  for (uint32_t i = 0; i < m_soundList.Count(); ++i) {
    // The handle is closed right after the fade is asked for, so the view keeps nothing to wait
    // on.
    cs.soundFadeOut(m_soundList[i], 250);
    cs.soundClose(m_soundList[i]);
  }
  m_soundList.Clear();
  cs.soundClose(m_lipSyncSound);
  cs.soundClose(m_voiceSound);
  if (m_playerId && (m_animFlags & CHAR_ANIM_MUSIC))
    cs.musicCueRemove(m_agent);
  if (m_agent && (m_viewFlags & CHAR_VIEW_DEAD))
    ItemShowLoot(m_agent);
  // Characters with the alert flag keep their shared record when the view goes, so a later view or
  // a query still finds the data. Others return to defaults.
  if (m_agent && !(m_viewFlags & CHAR_VIEW_ALERT))
    AvResetCharData(m_agent);
  // These loops take the head each time, so they end only because freeing an entry also unlinks
  // it.
  while (IAgentView::EffectChar *e = m_effectQueue.Head())
    EffectCharFree(e);
  while (IAgentView::ActionChar *a = m_actionQueue.Head())
    AvCharFreeAction(a);
  while (IAgentView::ActionChar *a = m_actionSidelineQueue.Head())
    AvCharFreeAction(a);
  // Gives back this view's share of the manager's alert count. It may start an animation, which
  // looks through the animation data, so it must come before that data is released below.
  if (m_viewFlags & CHAR_VIEW_COMBAT)
    LeaveCombatStance();
  while (CTrigger *t = m_triggerList.Head())
    TriggerCancel(t);
  if (m_animData)
    ReleaseAnimationData(m_animData);
  if (m_animDataOverride)
    ReleaseAnimationData(m_animDataOverride);
  CloseShadow();
}

void CCharView::AttachModel(HModel model) {
  SetModel(model);
  if (m_animData)
    ReleaseAnimationData(m_animData);
  m_animData = model ? GetAnimationData(model, true) : nullptr;
  // StatusChanged adds this effect only when the bit changes, so a model attached while the bit is
  // set must receive it here.
  if (model && (m_dataVisible.status & 0x4))
    AvModel().addEffect(model, 3);
  ScheduleFidget();
  if (m_dataVisible.status & 0x1000) {
    m_viewFlags |= CHAR_VIEW_POSED;
    uint32_t pose = m_dataVisible.poseVariant;
    // Pose variants 1 to 5 have a sequence of their own. Any other value, or a model without that
    // sequence, falls back to the plain animation 16.
    int32_t index = pose >= 1 && pose <= 5 ? PickVariant(model, POSE_SEQUENCE[pose], 0)
                                           : SEQ_INDEX_UNDEFINED;
    if (index != SEQ_INDEX_UNDEFINED) {
      // Set directly and not through SetAnimation, which would look after the animation flags and
      // the music cue as well. Here only the sequence differs from the ordinary animation 16.
      m_animation = 16;
      StartSequence(POSE_SEQUENCE[pose], index, INF);
    } else {
      PlayAnimation(16);
    }
  } else {
    PlayAnimation(IdleAnimationNow());
  }
}

uint32_t CCharView::NameColour() const {
  const AvCharServices &cs = AvCharServ();
  CharColourState s = {};
  s.dead = (m_viewFlags & CHAR_VIEW_DEAD) != 0;
  s.agentKind = m_agentKind;
  s.mapKind = cs.mapKind();
  s.playerChar = m_playerId != 0;
  s.ownChar = (m_viewFlags & CHAR_VIEW_OWN) != 0;
  s.linkedValue = m_playerId ? cs.linkedPlayerValue(m_playerId) : 0;
  s.teamColours = (cs.missionFlags() & 0x40000) != 0;
  s.teamColour = m_dataVisible.teamColor ? cs.teamColour(m_dataVisible.teamColor) : 0;
  s.teams = cs.teamCount();
  return CharNameColour(s);
}

// Starts a fade that Update carries on, at a constant rate per second: from 1 to 0 in 500 ms is
// -2. With 0 ms the target applies at once, which also avoids the division by zero.
void CCharView::SetOpacityFade(float target, uint32_t ms) {
  m_alphaTarget = target;
  if (ms == 0) {
    m_alpha = target;
    m_alphaRate = 0;
  } else {
    m_alphaRate = (target - m_alpha) / ((float)ms / 1000.0f);
  }
  uint8_t opacity = (uint8_t)(int32_t)(Clamp01(m_alpha) * 255);
  SetMaxOpacity(opacity);
  // A partial opacity has to be kept, because a cinematic otherwise lifts the cap and would show a
  // faded character in full.
  SetKeepOpacity(opacity < 255);
}

void CCharView::SetControlled(bool on) {
  if (on)
    m_viewFlags |= CHAR_VIEW_CONTROLLED;
  else
    m_viewFlags &= ~CHAR_VIEW_CONTROLLED;
}

void CCharView::SetAttackSpeed(float interval, float modifier) {
  ASSERT_MSG(interval != 0, "base");
  ASSERT_MSG(modifier != 0, "modifier");
  m_attackInterval = interval;
  m_attackModifier = modifier;
}

// The manager's alert count covers views that have both the alert flag and the combat stance. A
// change of the flag during combat therefore adjusts the count here, while entering and leaving
// the stance adjust it for a flag that is already set.
void CCharView::SetAlertFlag(bool on) {
  bool had = (m_viewFlags & CHAR_VIEW_ALERT) != 0;
  if (had == on)
    return;
  m_viewFlags ^= CHAR_VIEW_ALERT;
  if (m_viewFlags & CHAR_VIEW_COMBAT) {
    if (on)
      ManagerAlertAddRef();
    else
      ManagerAlertRelease();
  }
}

bool CCharView::ComputeAlert() const {
  const AvCharServices &cs = AvCharServ();
  uint32_t classFlags = cs.classFlags(m_classId);
  // Outside map kind 1, being a player or a hero is enough. On kind 1 the character must belong to
  // the party, and the test used depends on what it is, with players asked first.
  if (cs.mapKind() != 1)
    return m_playerId || (classFlags & CLASS_FLAG_HERO);
  if (m_playerId)
    return cs.partyHasPlayer(m_playerId);
  if (classFlags & CLASS_FLAG_HERO)
    return cs.partyHasHero(m_agent);
  if (classFlags & CLASS_FLAG_HENCHMAN)
    return cs.partyHasHenchman(m_agent);
  return cs.charHasDisplay(m_agent);
}

void CCharView::RecomputeAlert() {
  if (m_agent)
    SetAlertFlag(ComputeAlert());
}

// The view takes over the handle. UpdateSounds moves the sound with the character and closes it
// when it has finished, and the destructor closes whatever is left.
void CCharView::AddFollowingSound(HHandle sound) {
  if (sound)
    m_soundList.Add(sound);
}

// Takes over the sound after ending the previous one. The mouth sequence is blended in once here,
// and Update then sets its position from the loudness, 0.4 for a level of 0.4 and at most 1.
void CCharView::StartLipSync(HHandle sound) {
  StopLipSync();
  ASSERT_MSG(!m_lipSyncSound, "!m_lipSyncSound");
  m_lipSyncSound = sound;
  if (m_model)
    AvModel().blendSequence(m_model, MOUTH_SEQUENCE, 1.0f, 0);
}

void CCharView::StopLipSync() {
  if (!m_lipSyncSound)
    return;
  const AvCharServices &cs = AvCharServ();
  if (cs.soundIsPlaying(m_lipSyncSound))
    cs.soundFadeOut(m_lipSyncSound, 0);
  cs.soundClose(m_lipSyncSound);
  m_lipSyncSound = nullptr;
  RemoveBlendSequence(MOUTH_SEQUENCE);
}

void CCharView::GetSelectArt(uint32_t reason, uint32_t out[2]) {
  uint32_t alpha = reason == 1 ? 192 : 96;
  out[0] = (NameColour() & 0x00FFFFFF) | (alpha << 24);
  out[1] = (AvCharServ().missionFlags() & 0x40000) && m_agentKind == 3 ? 0 : 1;
}

namespace {

// A literal from outside goes into a coded string only when it has no
// character the coding reserves.
bool LiteralUsable(const char16_t *text) {
  if (!text || !text[0])
    return false;
  // One reserved character spoils the whole literal, since the decoder would read it as part of
  // the coding. An empty text is refused too, so no empty guild tag is shown.
  for (; *text; ++text)
    if (*text < STRING_CHAR_FIRST)
      return false;
  return true;
}

}  // namespace

const char16_t *CCharView::NameText() const {
  const AvCharServices &cs = AvCharServ();
  const char16_t *name = cs.charName(m_agent);
  // Only a coded name can be put into a text; anything else shows as it is.
  if (!TextValidateCoded(name))
    return name;
  if (m_playerId) {
    // The player's own name can be overridden, and it then stands alone without a guild tag.
    if ((m_viewFlags & CHAR_VIEW_OWN) && cs.displayNameOverride(m_agent))
      return name;
    uint32_t guild = m_dataVisible.guildId;
    const char16_t *tag = guild ? cs.guildTag(guild) : nullptr;
    if (!LiteralUsable(tag))
      return name;
    uint32_t text = TEXT_GUILD_TAG;
    // Only map kind 0 tells the own guild and allied guilds apart. The own guild is tested first,
    // so it wins when both apply.
    if (cs.mapKind() == 0) {
      if (guild == cs.ownGuild())
        text = TEXT_GUILD_TAG_OWN;
      else if (cs.allianceKind(guild) > 1)
        text = TEXT_GUILD_TAG_ALLIANCE;
    }
    return TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_LITERAL_FIRST, tag, 0);
  }
  // Players have returned above, so only the names of other characters change on death.
  if (m_viewFlags & CHAR_VIEW_DEAD)
    return TextEncodeIdArgs(TEXT_DEAD_NAME, TEXT_PARAM_CODED_FIRST, name, 0);
  return name;
}

void CCharView::GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) {
  uint32_t colour = NameColour();
  *tag = AvTagInfo{NameText(), 0, colour, (colour & 0x00FFFFFF) | 0xC0000000, 0};
  // The second record is optional. It is emptied before the title is looked up, so a caller reads
  // a null text when there is no title to show.
  if (!secondary)
    return;
  *secondary = AvTagInfo{nullptr, 0, 0, 0, 0};
  // A player's title under the name, in outposts.
  const AvCharServices &cs = AvCharServ();
  if (!m_playerId || cs.currentMapKind() != 0)
    return;
  const char16_t *title = cs.playerTitle(m_agent);
  if (!TextValidateCoded(title))
    return;
  uint32_t dim = colour & 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8)
    dim |= (((colour >> shift) & 0xFF) * 3 / 4) << shift;
  *secondary = AvTagInfo{title, 0, dim, dim, 0};
}

//============================================================================
// Update and render
//============================================================================

void CCharView::Update(float elapsed) {
  if (!m_agent)
    return;
  // The base update comes first, because it brings in the position and velocity that the steps
  // below read.
  CAgentView::Update(elapsed);
  if (m_viewFlags & CHAR_VIEW_CONTROLLED)
    ManagerSetMarkerPoint(m_position);
  UpdateWater();

  // Die only leaves a mark, and the death itself happens here on the next update. It comes before
  // RunActions, so the queues are already flushed when the actions get their turn.
  if (m_viewFlags & CHAR_VIEW_DEATH_PENDING)
    Dying();

  ApplyFreeEffects();
  RunActions();
  UpdateSounds();
  UpdateMovement();

  // The mouth follows the voice.
  if (m_lipSyncSound) {
    const AvCharServices &cs = AvCharServ();
    if (cs.soundIsPlaying(m_lipSyncSound))
      SetBlendPosition(MOUTH_SEQUENCE, std::min(cs.soundGetLevel(m_lipSyncSound), 1.0f));
    else
      StopLipSync();
  }

  // Opacity fade.
  if (m_alpha != m_alphaTarget) {
    m_alpha += m_alphaRate * elapsed;
    // The test for passing the target depends on the direction of the fade. A rate of 0 could not
    // reach it at all, so it jumps there.
    if ((m_alphaRate >= 0 && m_alpha > m_alphaTarget) ||
        (m_alphaRate < 0 && m_alpha < m_alphaTarget) || m_alphaRate == 0)
      m_alpha = m_alphaTarget;
    uint8_t opacity = (uint8_t)(int32_t)(Clamp01(m_alpha) * 255);
    SetMaxOpacity(opacity);
    SetKeepOpacity(opacity < 255);
  }

  // These flags belong to animations 12 and 13. Once another animation has taken over they are
  // dropped, however that change came about.
  if (m_viewFlags & (CHAR_VIEW_EMOTE_PROPS | CHAR_VIEW_DANCE) && m_animation != 12 &&
      m_animation != 13)
    m_viewFlags &= ~(CHAR_VIEW_EMOTE_PROPS | CHAR_VIEW_DANCE);

  // Die has set the local fractions to zero. Advancing the groups further could raise them again
  // on a corpse.
  if (m_viewFlags & CHAR_VIEW_DEAD)
    return;
  for (StatGroup &g : m_dataVisible.stats)
    StatGroupAdvance(&g, elapsed);
  UpdateHealthBar();
}

void CCharView::UpdateWater() {
  // z grows downward: below the surface is greater.
  float water = AvServ().mapGetWaterAltitude();
  if (m_position[2] > water + DEEP_WATER)
    m_viewFlags |= CHAR_VIEW_DEEP_WATER;
  else
    m_viewFlags &= ~CHAR_VIEW_DEEP_WATER;
  if (m_position[2] > water) {
    // The entry effects belong to the moment of crossing the surface. The flag stops them from
    // being created again on each frame spent in the water.
    if (m_viewFlags & CHAR_VIEW_IN_WATER)
      return;
    m_viewFlags |= CHAR_VIEW_IN_WATER;
    // Other characters get the flag but no splash or ripple of their own.
    if (!(m_viewFlags & CHAR_VIEW_CONTROLLED))
      return;
    const AvCharServices &cs = AvCharServ();
    if (const char16_t *splash = cs.waterSplashFile())
      GhostCreateFromFile(splash, 0, 0, m_position, GHOST_FLAG_LOAD_FILE);
    if (const char16_t *ripple = cs.waterRippleFile()) {
      // The ripple starts in the form that fits the present animation. UpdateMovement switches it
      // when the character later starts or stops moving.
      uint32_t sequence =
          m_animFlags & CHAR_ANIM_MOVEMENT ? WATER_MOVE_SEQUENCE : WATER_IDLE_SEQUENCE;
      if (Ghost *ghost = GhostCreateFromFile(
              ripple, sequence, INF, m_position,
              GHOST_FLAG_LOAD_FILE | GHOST_FLAG_CREATE_FLAGS_10 | GHOST_FLAG_WATER_EFFECT))
        GhostFollowAgent(ghost, m_agent);
    }
  } else if (m_viewFlags & CHAR_VIEW_IN_WATER) {
    m_viewFlags &= ~CHAR_VIEW_IN_WATER;
    if (Ghost *ghost = GhostFindWater(m_agent))
      GhostEndAfter(ghost, 0);
  }
}

void CCharView::UpdateSounds() {
  const AvCharServices &cs = AvCharServ();
  for (uint32_t i = 0; i < m_soundList.Count();) {
    HHandle sound = m_soundList[i];
    if (cs.soundIsPlaying(sound)) {
      cs.soundSetPosition(sound, m_position);
      ++i;
      continue;
    }
    cs.soundClose(sound);
    // The last sound fills the gap and the list shrinks by one. The index stays where it is,
    // because the sound moved in has not been looked at yet.
    m_soundList[i] = m_soundList[m_soundList.Count() - 1];
    m_soundList.SetCount(m_soundList.Count() - 1);
  }
  if (m_voiceSound) {
    if (cs.soundIsPlaying(m_voiceSound)) {
      cs.soundSetPosition(m_voiceSound, m_position);
    } else {
      cs.soundClose(m_voiceSound);
      m_voiceSound = nullptr;
    }
  }
}

void CCharView::UpdateHealthBar() {
  bool highlighted = (m_flags & (AV_FLAG_HIGHLIGHTED | AV_FLAG_TARGETED |
                                 AV_FLAG_SECONDARY_TARGET)) != 0;
  float fraction = highlighted ? 1.0f : StatGroupShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]);
  // Compares with the fraction of the last build, not of the last frame, so a slow change adds up
  // until it reaches the step and is drawn.
  if (highlighted != m_healthBarHighlighted || HealthBarNeedsRebuild(m_healthBarFraction, fraction)) {
    m_healthBarHighlighted = highlighted;
    m_healthBarFraction = fraction;
    HealthBarBuild(fraction, highlighted, m_healthBar);
    ++m_healthBarBuilds;
  }
}

void CCharView::UpdateMovement() {
  CharMoveState st = {};
  st.velocity[0] = m_velocity[0];
  st.velocity[1] = m_velocity[1];
  st.facing[0] = m_facing[0];
  st.facing[1] = m_facing[1];
  st.turnFlags = m_flags & (AV_FLAG_TURNING_POSITIVE | AV_FLAG_TURNING_NEGATIVE);
  st.status = m_dataVisible.status;
  st.player = m_playerId != 0;
  st.combatStance = (m_viewFlags & CHAR_VIEW_COMBAT) != 0;
  if (m_viewFlags & CHAR_VIEW_DEAD)
    return;
  uint32_t move = MovementAnimation(st);
  // The player's own walk is drawn on the map, unless someone else is
  // being followed.
  if ((m_velocity[0] != 0 || m_velocity[1] != 0) && (m_viewFlags & CHAR_VIEW_OWN) &&
      !AvServ().observerMode() && !ManagerTestFlag(AV_MANAGER_FOLLOW_OTHER))
    AvCharServ().walkedPathMark(m_position, m_plane);
  if (move != CHAR_ANIMATION_NONE) {
    // A movement may replace an animation of equal or lower priority only, so walking does not cut
    // off a stronger one. The same movement is not started again on every frame.
    if (move != m_animation && CharAnimationGet(move).priority >= Priority()) {
      PlayAnimation(move);
      if (m_viewFlags & CHAR_VIEW_IN_WATER)
        if (Ghost *ghost = GhostFindWater(m_agent))
          GhostPlaySequence(ghost, WATER_MOVE_SEQUENCE);
    }
  } else if (m_animFlags & CHAR_ANIM_MOVEMENT) {
    PlayAnimation(IdleAnimationNow());
    if (m_playerId)
      ScheduleFidget();
    if (m_viewFlags & CHAR_VIEW_IN_WATER)
      if (Ghost *ghost = GhostFindWater(m_agent))
        GhostPlaySequence(ghost, WATER_IDLE_SEQUENCE);
  }
}

uint32_t CCharView::Render(uint32_t culled, float elapsed, ModelRenderList *list) {
  UpdateFade();
  // A scale of 0 means that none has been set yet and counts as normal speed.
  float scale = m_animScale == 0 ? 1.0f : m_animScale;
  float step = scale * elapsed;
  // Written as a negated range so that a NaN, which fails every comparison, is caught together
  // with negative and huge steps.
  if (!(step >= 0 && step < 10000)) {
    LogMsg(2, u"scale=%g elapsed=%g", (double)scale, (double)elapsed);
    step = 0;
  }
  // Sequences started since the last frame reach the model only here, so of several starts just
  // the last one is played. This comes before the test for a model because the pending flags must
  // be cleared without one too.
  if (m_viewFlags & (CHAR_VIEW_SEQ_FLAGS | CHAR_VIEW_SEQ_STARTED))
    ApplySequence();
  if (!m_model)
    return 0;
  if (culled) {
    CloseShadow();
    // A culled model still gets its time step, with no list to draw into, so it is at the right
    // point of its animation when it comes back into view.
    AvModel().render(m_model, step, nullptr, 0);
    return 0;
  }
  // Runs before the model is rendered because it may set the step to 0, and the render below then
  // adds no time of its own.
  RenderShadow(elapsed, &step);
  AvModel().render(m_model, step, list, 0);
  RenderBar();
  // Team tints wait for the first unculled frame.
  if (!(m_flags & AV_FLAG_ANIMATED)) {
    SetFlag(AV_FLAG_ANIMATED, true);
    Tint();
  }
  return 1;
}

void CCharView::CloseShadow() {
  if (!m_shadow)
    return;
  AvCharServ().shadowClose(m_shadow);
  m_shadow = nullptr;
}

void CCharView::RenderShadow(float elapsed, float *step) {
  const AvCharServices &cs = AvCharServ();
  float distance = cs.cameraDistance();
  float farthest = cs.shadowPreference() == 4 ? SHADOW_DISTANCE_FAR : SHADOW_DISTANCE_NEAR;
  if ((AvModel().getFileFlags(m_model) & 0x20) || !m_renderCount || distance >= farthest ||
      (m_dataVisible.status & 0x1000)) {
    CloseShadow();
    return;
  }
  // Created late and kept between frames. CloseShadow nulls the pointer, so a character that comes
  // back into range gets a new one here.
  if (!m_shadow)
    m_shadow = cs.shadowCreate(m_model, m_agent && m_agent == ManagerGetControlledAgent());
  if (m_shadow && cs.shadowUpdate(m_shadow, m_model, m_position, m_plane, elapsed,
                                  m_animScale, distance))
    *step = 0;
}

void CCharView::RenderBar() {
  const AvCharServices &cs = AvCharServ();
  if (m_viewFlags & (CHAR_VIEW_OWN | CHAR_VIEW_DEAD) || cs.mapKind() == 0 || !ManagerIsUiShown())
    return;
  float distance = cs.cameraDistance();
  if (distance < 100 || distance > 3000)
    return;
  uint32_t marked = m_flags & (AV_FLAG_HIGHLIGHTED | AV_FLAG_TARGETED | AV_FLAG_SECONDARY_TARGET);
  // An unmarked character at full health needs no bar. A marked one gets it whatever its health.
  if (!marked && !(StatGroupShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) < 1))
    return;
  uint32_t colour = NameColour();
  // The height is subtracted because z grows downward. Feet at -1 and a height of 100 put the head
  // at -101, the bar at -117 and the pointer around -130, swinging by 2.5.
  float head = m_position[2] - m_bounds[1].height;
  float bar[3] = {m_position[0], m_position[1], head - 16};
  cs.drawHealthBar(bar, m_flags & AV_FLAG_HIGHLIGHTED ? 2.25f : 1.0f, colour, m_healthBar);
  if (m_flags & AV_FLAG_TARGETED) {
    float pointer[3] = {m_position[0], m_position[1],
                        head - 29 + 2.5f * std::sin(AvCharPointerPhase())};
    cs.drawPointer(pointer, 1.5f, colour);
  }
}

uint32_t CCharView::HitTest(const float origin[3], const float direction[3], float *distance) {
  if (!m_opacity)
    return 0;
  // An upright cylinder: a living character from 0.2 to 0.8 of its height,
  // a dead one lying from the ground to 0.2 (z grows downward).
  const AvBound &b = m_bounds[1];
  float z = m_position[2];
  float top = m_viewFlags & CHAR_VIEW_DEAD ? z - 0.2f * b.height : z - 0.8f * b.height;
  float bottom = m_viewFlags & CHAR_VIEW_DEAD ? z : z - 0.2f * b.height;
  float t;
  // The distance is replaced only by a nearer hit. A caller can pass the same variable through
  // many views and end up with the closest one.
  if (!AvRayCylinder(origin, direction, m_position, b.radius, top, bottom, *distance, &t) ||
      t >= *distance)
    return 0;
  *distance = t;
  return 1;
}

// Works in two stages. The mask must first accept the character by one of its groups; after that,
// bits for its living or dead state, its status or its being controlled can still refuse it. The
// priority stays 0 unless a preference bit raises it to 1.
uint32_t CCharView::Filter(uint32_t mask, float *priority) {
  if (priority)
    *priority = 0;
  uint32_t classFlags = AvCharServ().classFlags(m_classId);
  if (classFlags & CLASS_FLAG_NO_FILTER)
    return 0;
  bool first = false;
  if (m_playerId && (mask & 0x100))
    first = true;
  else if ((classFlags & CLASS_FLAG_HERO) && (mask & 0x20))
    first = true;
  else if ((m_viewFlags & CHAR_VIEW_PROP) && (mask & 0x4))
    first = true;
  else if (mask & m_type) {
    static const uint32_t KIND_BIT[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
    first = m_agentKind >= 1 && m_agentKind <= 6 && (mask & KIND_BIT[m_agentKind]);
  }
  if (!first)
    return 0;
  // Kinds outside 1 to 6 become 0, which skips the shifts below that would otherwise use a wrong
  // or negative count.
  uint32_t kind = m_agentKind >= 1 && m_agentKind <= 6 ? m_agentKind : 0;
  if (m_viewFlags & CHAR_VIEW_DEAD) {
    if (!(classFlags & CLASS_FLAG_DEAD_TARGETABLE))
      return 0;
    // The refusal bits for the dead start at 0x800 and those for the living at 0x40000, one per
    // kind. Kind 3 is refused by 0x2000 when dead and by 0x100000 when alive.
    if (kind && (mask & (0x800u << (kind - 1))))
      return 0;
    if ((mask & 0x20000) && (m_dataVisible.status & 0x4))
      return 0;
    if ((mask & 0x4000000) && priority)
      *priority = 1.0f;
  } else if (kind && (mask & (0x40000u << (kind - 1)))) {
    return 0;
  }
  if ((mask & 0x2000000) && (m_viewFlags & CHAR_VIEW_CONTROLLED))
    return 0;
  if ((mask & 0x8000000) && kind == 6 && priority)
    *priority = 1.0f;
  return 1;
}

//============================================================================
// Animations
//============================================================================

uint32_t CCharView::Priority() const {
  // An animation number outside the table has the lowest priority, so whatever comes next may
  // replace it.
  return m_animation < CHAR_ANIMATIONS ? CharAnimationGet(m_animation).priority : 0;
}

void CCharView::PlayAnimation(uint32_t animation) {
  PlayAnimationFor(animation, INF);
}

void CCharView::PlayAnimationFor(uint32_t animation, float duration) {
  uint32_t id = SEQ_NONE;
  int32_t index = SEQ_INDEX_UNDEFINED;
  AvAnimData *data = m_animDataOverride ? m_animDataOverride : m_animData;
  // Without a matching sequence the animation is still set, with an undefined index. The state
  // then moves on as usual although the model is given nothing to play.
  if (!data || !FindAnimationSequence(data, m_weaponClass, animation, &id, &index))
    index = SEQ_INDEX_UNDEFINED;
  SetAnimation(animation, id, index, duration);
}

void CCharView::SetAnimation(uint32_t animation, uint32_t sequenceId, int32_t index,
                             float duration) {
  ASSERT(animation < CHAR_ANIMATIONS);
  uint32_t old = m_animFlags;
  m_animFlags = AnimFlagsChange(m_animFlags, m_animation, animation);
  // The cue is added or removed only when the music bit flips, so going from one music animation
  // to another adds no second cue.
  if (m_playerId && ((old ^ m_animFlags) & CHAR_ANIM_MUSIC)) {
    if (m_animFlags & CHAR_ANIM_MUSIC)
      AvCharServ().musicCueAdd(m_agent, sequenceId);
    else
      AvCharServ().musicCueRemove(m_agent);
  }
  m_animation = animation;
  StartSequence(sequenceId, index, duration);
}

void CCharView::StartSequence(uint32_t sequenceId, int32_t index, float duration) {
  m_viewFlags |= CHAR_VIEW_SEQ_STARTED;
  // A looping sequence that is asked for again simply runs on. The model is told to play only when
  // the index differs or the sequence is not looping, while the triggers are renewed in both
  // cases.
  if (index != m_seqIndex || !(m_animFlags & CHAR_ANIM_LOOPING))
    m_viewFlags |= CHAR_VIEW_SEQ_FLAGS;
  m_seqLength = m_model ? SequenceLength(m_model, index) : 1.0f;
  if (duration == INF || index == SEQ_INDEX_UNDEFINED || !(duration > 0)) {
    m_animScale = 1.0f;
  } else {
    // A sequence of 2 seconds that must fit into 0.5 plays at scale 4. Above the limit of 50 it
    // falls back to its natural speed, so the wanted duration is then not met.
    m_animScale = m_seqLength / duration;
    if (m_animScale > ANIM_SCALE_LIMIT) {
      AvSeqCharLog(NameText(), 2, u"Animation scale limit exceeded");
      m_animScale = 1.0f;
    }
  }
  m_seqIndex = index;
  m_seqId = sequenceId;
}

void CCharView::ApplySequence() {
  if (m_animation >= CHAR_ANIMATIONS) {
    m_viewFlags &= ~(CHAR_VIEW_SEQ_FLAGS | CHAR_VIEW_SEQ_STARTED);
    return;
  }
  uint32_t playFlags = CharAnimationGet(m_animation).playFlags;
  if ((m_viewFlags & CHAR_VIEW_SEQ_FLAGS) && m_seqIndex != SEQ_INDEX_UNDEFINED && m_model) {
    uint32_t flags = playFlags | (IsAnimated() ? 0u : (uint32_t)MODEL_PLAY_SWITCH);
    AvModel().playSequenceIndex(m_model, (uint32_t)m_seqIndex, flags);
  }
  if (m_viewFlags & CHAR_VIEW_SEQ_STARTED) {
    // A sequence that plays once clears the looping flag, so the next request for the same index
    // starts it again in StartSequence.
    if (playFlags & MODEL_PLAY_ONCE)
      m_animFlags &= ~CHAR_ANIM_LOOPING;
    else
      m_animFlags |= CHAR_ANIM_LOOPING;
    // An end trigger left over from the replaced animation would report the wrong end to
    // AnimationEnded.
    if (m_animFlags & 0x40)
      CancelTriggersOfType(CHAR_TRIGGER_ANIM_END);
    if (m_animFlags & 0x80)
      CancelTriggersOfType(CHAR_TRIGGER_FOOTFALL);
    // On map kind 1 the alert characters get footfalls, elsewhere just the player's own.
    bool footsteps = m_viewFlags & (AvCharServ().mapKind() == 1 ? CHAR_VIEW_ALERT : CHAR_VIEW_OWN);
    if (footsteps && m_model) {
      float left = SequenceEventTime(m_model, m_seqIndex, 2);
      float right = SequenceEventTime(m_model, m_seqIndex, 6);
      // Event times are in the sequence's own seconds. Dividing by the scale gives real time: an
      // event at 0.6 fires after 0.3 s at scale 2. The value 0 or 1 tells the two feet apart.
      if (left != INF)
        AddTrigger(left / m_animScale, CHAR_TRIGGER_FOOTFALL, 0, nullptr);
      if (right != INF)
        AddTrigger(right / m_animScale, CHAR_TRIGGER_FOOTFALL, 1, nullptr);
    }
    // The trigger carries the number of the animation, from which AnimationEnded decides what
    // follows. It is set for looping sequences as well.
    AddTrigger(m_seqLength / m_animScale, CHAR_TRIGGER_ANIM_END, m_animation, nullptr);
  }
  m_viewFlags &= ~(CHAR_VIEW_SEQ_FLAGS | CHAR_VIEW_SEQ_STARTED);
}

uint32_t CCharView::IdleAnimationNow() {
  CharIdleState st = {};
  st.dead = (m_viewFlags & CHAR_VIEW_DEAD) != 0;
  st.status = m_dataVisible.status;
  st.combatStance = (m_viewFlags & CHAR_VIEW_COMBAT) != 0;
  st.fidgetClass = (AvCharServ().classFlags(m_classId) & CLASS_FLAG_COMBAT_FIDGET) != 0;
  return IdleAnimation(st, RandomUnsigned(), RandomUnsigned());
}

// Unlike UpdateMovement this does not look at priorities, so it replaces whatever is playing. It
// suits the end of an animation, when the next one has to be chosen anyway.
void CCharView::PlayIdleOrMove() {
  if (m_viewFlags & CHAR_VIEW_DEAD) {
    PlayAnimation(61);
    return;
  }
  CharMoveState st = {};
  st.velocity[0] = m_velocity[0];
  st.velocity[1] = m_velocity[1];
  st.facing[0] = m_facing[0];
  st.facing[1] = m_facing[1];
  st.turnFlags = m_flags & (AV_FLAG_TURNING_POSITIVE | AV_FLAG_TURNING_NEGATIVE);
  st.status = m_dataVisible.status;
  st.player = m_playerId != 0;
  st.combatStance = (m_viewFlags & CHAR_VIEW_COMBAT) != 0;
  uint32_t move = MovementAnimation(st);
  PlayAnimation(move != CHAR_ANIMATION_NONE ? move : IdleAnimationNow());
}

void CCharView::EnterCombatStance() {
  if (!(m_viewFlags & CHAR_VIEW_COMBAT)) {
    if (m_animation == 2 || m_animation == 6)
      PlayAnimation(3);
    m_viewFlags |= CHAR_VIEW_COMBAT;
    if (m_viewFlags & CHAR_VIEW_ALERT)
      ManagerAlertAddRef();
  } else {
    // Already in the stance, a new call only restarts the four seconds. The alert count is raised
    // on entry alone, which keeps it in step with the single release on leaving.
    CancelTriggersOfType(CHAR_TRIGGER_STANCE_END);
  }
  AddTrigger(STANCE_SECONDS, CHAR_TRIGGER_STANCE_END, 0, nullptr);
}

void CCharView::LeaveCombatStance() {
  CancelTriggersOfType(CHAR_TRIGGER_STANCE_END);
  // The destructor and Dying may call this in any state. Without the test, a second call would
  // release an alert count that this view no longer holds.
  if (!(m_viewFlags & CHAR_VIEW_COMBAT))
    return;
  m_viewFlags &= ~CHAR_VIEW_COMBAT;
  if (m_viewFlags & CHAR_VIEW_ALERT)
    ManagerAlertRelease();
  if (m_animation == 3 || m_animation == 7)
    PlayAnimation(2);
}

void CCharView::ScheduleFidget() {
  if (!m_agent)
    return;
  // Keeps a single fidget pending, however often this is called.
  CancelOneTriggerOfType(CHAR_TRIGGER_FIDGET);
  // No trigger is set during a cinematic, so the chain of fidgets stops there until this is called
  // again.
  if (AvCharServ().cinematicPlaying())
    return;
  float r = RandomFloat();
  float delay;
  // With r from 0 to 1, players fidget after 5 to 20 seconds, emoting classes after 60 to 400 and
  // others after 5 to 15.
  if (m_playerId)
    delay = 5 + 15 * r;
  else if (AvCharServ().classFlags(m_classId) & CLASS_FLAG_EMOTE_FIDGET)
    delay = 60 + 340 * r;
  else
    delay = 5 + 10 * r;
  AddTrigger(delay, CHAR_TRIGGER_FIDGET, 0, nullptr);
}

void CCharView::FidgetFired() {
  if (!AvCharServ().cinematicPlaying()) {
    // The idle animations 0, 1 and 2 have their fidgets at 4, 5 and 6, and AnimationEnded
    // subtracts the 4 again. In any other animation the fidget is left out, but the next one is
    // still scheduled.
    switch (m_animation) {
      case 1:
        PlayAnimation(5);
        break;
      case 0:
        PlayAnimation(4);
        break;
      case 2:
        // The class must ask for emotes and the data must list some. The count is tested first
        // because the remainder below divides by it.
        if ((AvCharServ().classFlags(m_classId) & CLASS_FLAG_EMOTE_FIDGET) && m_animData &&
            m_animData->emoteIds.Count() && m_model) {
          uint32_t id = m_animData->emoteIds[RandomUnsigned() % m_animData->emoteIds.Count()];
          int32_t index = PickVariant(m_model, id, 0);
          ASSERT_MSG(index != SEQ_INDEX_UNDEFINED, "seqIndex != SEQ_INDEX_UNDEFINED");
          m_animation = 12;
          StartSequence(id, index, INF);
        } else {
          PlayAnimation(6);
        }
        break;
      default:
        break;
    }
  }
  ScheduleFidget();
}

void CCharView::AnimationEnded(uint32_t ended) {
  switch (ended) {
    case 0:
    case 1:
    case 2:
      PlayAnimation(ended);
      break;
    case 3:
      // Of the eight equally likely values, 0 to 4 choose the fidget 7 and the other three repeat
      // 3. If the stance has ended meanwhile, an ordinary idle follows.
      if (m_viewFlags & CHAR_VIEW_COMBAT)
        PlayAnimation((RandomUnsigned() & 7) < 5 ? 7 : 3);
      else
        PlayAnimation(IdleAnimationNow());
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      PlayAnimation(ended - 4);
      break;
    case 12:
    case 58:
    case 59:
      PlayAnimation(IdleAnimationNow());
      break;
    case 13:
    case 60:
    case 17:
    case 18:
    case 19:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
      // Repeats exactly the sequence that has just ended. PlayAnimation would look one up again by
      // animation number, which a custom sequence in animation 60 did not come from.
      StartSequence(m_seqId, m_seqIndex, INF);
      break;
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
      PlayAnimation(m_animation);
      break;
    case 56: {
      uint32_t id;
      int32_t index;
      // Goes on to 57 only if nothing of higher priority is playing and the model has that
      // sequence. Otherwise 56 gets no successor here.
      if (Priority() <= 0x200 && m_animData && FindAnimationSequence(m_animData, m_weaponClass,
                                                                     57, &id, &index))
        SetAnimation(57, id, index, INF);
      break;
    }
    case 57:
      PlayAnimation(57);
      break;
    case 62:
      // The dying animation started by Dying has finished. Whatever was queued while it played is
      // dropped, and only the controlled character's death is announced to the UI.
      FlushQueues();
      if (m_viewFlags & CHAR_VIEW_CONTROLLED)
        AvServ().broadcast(UI_MSG_CHAR_DIED, (void *)(uintptr_t)m_agent);
      if (m_shadow)
        AvCharServ().shadowSetFadeOut(m_shadow, 5.0f);
      break;
    case 21:
    case 22:
    case 23:
    case 31:
    case 32:
    case 53:
    case 54:
    // For this group nothing new is started. It includes 61, the animation that PlayIdleOrMove
    // gives to the dead.
    case 61:
      break;
    default:
      if (ended >= 41 && ended <= 52) {
        // The stance comes before the choice of the next animation, because that choice depends on
        // it.
        EnterCombatStance();
        PlayIdleOrMove();
      } else {
        // 8..11, 14..16, 33, 34, 55
        PlayIdleOrMove();
      }
      break;
  }
}

// Returns 0 when the sequence starts, the present priority when something above 0x300 is playing,
// and -1 when the model lacks the sequence. Looping runs as animation 60, which repeats until
// EndCustomSequence, and a single run as 59, which returns to idle by itself.
uint32_t CCharView::PlayCustomSequence(uint32_t sequenceId, bool loop, uint32_t variant) {
  if (Priority() > 0x300)
    return Priority();
  int32_t index = m_model ? PickVariant(m_model, sequenceId, variant) : SEQ_INDEX_UNDEFINED;
  if (index == SEQ_INDEX_UNDEFINED)
    return (uint32_t)-1;
  SetAnimation(loop ? 60 : 59, sequenceId, index, INF);
  return 0;
}

void CCharView::EndCustomSequence() {
  if (m_animation != 60)
    return;
  if (m_viewFlags & CHAR_VIEW_DEAD)
    PlayAnimation(61);
  else
    PlayIdleOrMove();
}

void CCharView::BlendSequence(uint32_t sequenceId, bool once) {
  if (m_model)
    AvModel().blendSequence(m_model, sequenceId, 1.0f, once ? 4 : 12);
}

void CCharView::RemoveBlendSequence(uint32_t sequenceId) {
  if (m_model)
    AvModel().removeBlendSequence(m_model, sequenceId);
}

void CCharView::SetBlendPosition(uint32_t sequenceId, float position) {
  if (m_model)
    AvModel().setBlendPosition(m_model, sequenceId, position);
}

//============================================================================
// Death and resurrection
//============================================================================

void CCharView::StatusChanged(uint32_t oldStatus, uint32_t newStatus) {
  // Stored before anything else, because the animations chosen below read the new status from the
  // visible data.
  m_dataVisible.status = newStatus;
  bool wasDead = oldStatus & CHAR_STATUS_DEAD;
  bool dead = newStatus & CHAR_STATUS_DEAD;
  if (!wasDead && dead)
    Die();
  else if (wasDead && !dead)
    Resurrect();
  // Each row holds a status bit with the animation for its setting and for its clearing. A dead
  // character skips them, so they do not disturb the death. A view posed since its model was
  // attached does not play 16 when its pose bit is cleared.
  struct Transition {
    uint32_t bit, on, off;
  } static const TRANSITIONS[] = {{0x4000, 8, 9}, {0x2000, 10, 11}, {0x1000, 14, 16}};
  for (const Transition &t : TRANSITIONS) {
    if (!((oldStatus ^ newStatus) & t.bit) || dead)
      continue;
    if (newStatus & t.bit)
      PlayAnimation(t.on);
    else if (!(t.bit == 0x1000 && (m_viewFlags & CHAR_VIEW_POSED)))
      PlayAnimation(t.off);
  }
  uint32_t changed = oldStatus ^ newStatus;
  if ((changed & 0x4) && m_model) {
    if (newStatus & 0x4)
      AvModel().addEffect(m_model, 3);
    else
      AvModel().removeEffect(m_model, 3);
  }
  // A change in bits 16 to 30 renews both the weapon effect and the alternate weapon, while bit 15
  // alone concerns just the latter. The else keeps it from being renewed twice.
  if (changed & 0x7FFF0000) {
    ShowWeaponEffect();
    ShowAlternateWeapon();
  } else if (changed & 0x8000) {
    ShowAlternateWeapon();
  }
  if (changed & 0x200) {
    if (newStatus & 0x200)
      Attach(CHAR_LINK_STATUS_AURA, 0, AvApiServ().effectModelFile(AV_EFFECT_STATUS_AURA, 0),
             1.0f, 3);
    else
      Detach(CHAR_LINK_STATUS_AURA, 0);
  }
  if (m_agent && (changed & CHAR_STATUS_UI_MASK)) {
    // The payload lives on the stack, so a receiver has to copy what it wants to keep beyond the
    // call.
    uint32_t payload[3] = {m_agent, newStatus & CHAR_STATUS_UI_MASK,
                           changed & CHAR_STATUS_UI_MASK};
    AvServ().broadcast(UI_MSG_CHAR_STATUS, payload);
  }
}

// Goes through StatusChanged so that the flag brings Die or Resurrect with it. Setting the state
// it already has changes no bits and so starts nothing.
void CCharView::SetStatusDead(bool dead) {
  uint32_t old = m_dataVisible.status;
  StatusChanged(old, dead ? old | CHAR_STATUS_DEAD : old & ~CHAR_STATUS_DEAD);
}

void CCharView::Die() {
  // Auras stay on the body; everything else fades out.
  DetachAllExcept(false, CHAR_LINK_AURA);
  for (StatGroup &g : m_dataVisible.stats) {
    // The shown value is the lower of the two fractions, so zeroing the local one empties the bar
    // whatever the server fraction says.
    g.localFraction = 0;
    g.localRate = 0;
  }
  if (m_agentKind != 1)
    AvServ().selectForgetAgent(m_agent, true);
  m_viewFlags &= ~CHAR_VIEW_HIT_FLASH;
  m_animFlags &= ~CHAR_ANIM_PAUSED;
  // The dead flag itself is not set yet. Until Dying runs in the next update, name colour, filter
  // and hit test still treat the character as living.
  m_viewFlags |= CHAR_VIEW_DEATH_PENDING;
  if (Ghost *ghost = GhostFindWater(m_agent))
    GhostEndAfter(ghost, 0);
}

void CCharView::Dying() {
  m_animFlags &= ~CHAR_ANIM_PAUSED;
  m_viewFlags &= ~CHAR_VIEW_DEATH_PENDING;
  // Leaves the stance before the dying animation starts, since leaving may play animation 2, which
  // would otherwise replace it.
  LeaveCombatStance();
  m_viewFlags |= CHAR_VIEW_DEAD;
  // Needs the dead flag set above to see the character as dead.
  ManagerRefreshNameFlags(this);
  FlushQueues();
  SetGroundAligned(true);
  PlayAnimation(62);
  // The flags are the same on both sides, so the last argument has to force the update. The name's
  // text and colour have changed with death, and the tag must show them.
  NotifyTagFlags(m_flags, m_flags, true);
  AvCharServ().selectRefreshAgent(m_agent);
  ItemShowLoot(m_agent);
}

void CCharView::Resurrect() {
  if (StatGroupShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) != 0)
    AvSeqCharLog(NameText(), 2, u"Health non-zero on resurrect");
  // Clearing the pending mark too means that a character revived before its next update does not
  // die after all.
  m_viewFlags &= ~(CHAR_VIEW_DEATH_PENDING | CHAR_VIEW_DEAD);
  SetGroundAligned(false);
  ManagerRefreshNameFlags(this);
  // Replaces the five-second fade that was set when the dying animation ended.
  if (m_shadow)
    AvCharServ().shadowSetFadeOut(m_shadow, 0);
  // When 34 ends, AnimationEnded goes on to idle or movement through its default case.
  PlayAnimation(34);
  if (m_viewFlags & CHAR_VIEW_CONTROLLED)
    AvServ().broadcast(UI_MSG_CHAR_RESURRECTED, (void *)(uintptr_t)m_agent);
  NotifyTagFlags(m_flags, m_flags, true);
  AvCharServ().selectRefreshAgent(m_agent);
}
