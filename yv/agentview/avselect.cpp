// Selection: targets, highlight, the automatic target's score and the
// ground rings under selected agents.
#include "yv/agentview/avselect.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/path/pathapi.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avcomposite.h"

namespace {

constexpr float SELECT_HYSTERESIS_SECONDS = 0.2f;
// The largest advantage of the current automatic target, ten per cent, held right after a change
// and fading to nothing over the hysteresis time.
constexpr float SELECT_HYSTERESIS_BIAS = 0.1f;
constexpr float SELECT_SCORE_RANGE_SQ = 1562500.0f;  // 1,250 units
constexpr float SELECT_SCORE_NEAR = 168.0f;
// The far term spans 12,500 (not the 1,250 range), so it stays near 1.
constexpr float SELECT_SCORE_FAR = 12499.997f;
constexpr float SELECT_NEAREST_RANGE_SQ = 40000.0f;  // 200 units
constexpr uint32_t SELECT_RING_TEXTURE_FLAGS = 0x20;
constexpr uint32_t SELECT_CLASS_NO_RESTORE = 0x10000;
constexpr uint32_t SELECT_KIND_HOSTILE = 3;

// Selection state that lasts for one map: SelectInit and SelectShutdown both reset it. Agents are
// held by id, with 0 for none, and their views are looked up again at each use.
struct SelectState {
  uint32_t autoTarget = 0;
  uint32_t manualTarget = 0;
  // The manual target whose character view went away, kept so that SelectRestoreRemembered can
  // select it again if the same id returns.
  uint32_t rememberedManual = 0;
  uint32_t highlight = 0;
  // Ticks left until the next automatic target update.
  uint32_t countdown = 0;
  float hysteresis = 0;
  // Set by SelectSuspend(true) and used up by SelectSuspend(false).
  uint32_t savedManual = 0;
  uint32_t savedHighlight = 0;
  HGrTexture texSelect = nullptr;
  HGrTexture texSelectDashed = nullptr;
  Ghost *targetCursor = nullptr;
};

SelectState s_select;
// The player's options outlive a map.
bool s_scoreTargeting = false;
bool s_nearestFallback = false;

// While the UI is hidden, the target and highlight setters change nothing.
bool SelectSuppressed() {
  return !ManagerIsUiShown();
}

uint32_t SelectPrimary(uint32_t manual, uint32_t automatic) {
  return manual ? manual : automatic;
}

// No second ring without a manual target, on the manual target itself, or
// beside a hostile manual target.
uint32_t SelectSecondary(uint32_t manual, uint32_t automatic) {
  if (!manual || manual == automatic)
    return 0;
  if (CCharView *view = AvFindCharView(manual))
    if (view->m_agentKind == SELECT_KIND_HOSTILE)
      return 0;
  return automatic;
}

// An id without a view is passed over, so callers need not check that the old target still exists.
void SelectMarkTargeted(uint32_t agent, bool on) {
  if (CAgentView *view = ManagerFindAgent(agent))
    view->SetTargeted(on);
}

void SelectMarkSecondary(uint32_t agent, bool on) {
  if (CAgentView *view = ManagerFindAgent(agent))
    view->SetSecondaryTarget(on);
}

// A character whose class forbids it does not come back as a target.
bool SelectMayRestore(uint32_t agent) {
  CAgentView *view = ManagerFindAgent(agent);
  if (!view)
    return false;
  return view->GetType() != AV_TYPE_CHAR ||
         !(AvSelectServ().charClassFlags(agent) & SELECT_CLASS_NO_RESTORE);
}

// Finds the agent nearest to the marker point in three dimensions. On equal distances the one
// enumerated first wins.
uint32_t SelectNearestCandidate() {
  TArray<uint32_t> ids;
  ManagerEnumAgents(SELECT_MASK_NEAREST, &ids);
  float focus[3];
  ManagerGetMarkerPoint(focus);
  uint32_t best = 0;
  float bestDistance = SELECT_NEAREST_RANGE_SQ;
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    const float *p = ManagerFindAgent(ids[i])->GetPosition();
    float dx = p[0] - focus[0], dy = p[1] - focus[1], dz = p[2] - focus[2];
    float d = dx * dx + dy * dy + dz * dz;
    // The second test lets in a first candidate at exactly 200 units, which the strict comparison
    // alone would drop.
    if (d < bestDistance || (!best && d == bestDistance)) {
      best = ids[i];
      bestDistance = d;
    }
  }
  return best;
}

// Score targeting has priority, and the nearest agent is tried only when it finds nothing. With
// both options off the candidate is 0, which clears the automatic target.
void AutoTargetUpdate() {
  uint32_t candidate = 0;
  if (!SelectSuppressed()) {
    float score;
    if (s_scoreTargeting)
      candidate = AutoTargetChoose(&score);
    if (!candidate && s_nearestFallback)
      candidate = SelectNearestCandidate();
  }
  if (candidate == s_select.autoTarget)
    return;
  // Restarted on every change of candidate, so that two agents with close scores do not take the
  // target from each other at each update.
  s_select.hysteresis = SELECT_HYSTERESIS_SECONDS;
  AvSelectSetTargets(s_select.manualTarget, candidate);
}

// Runs when the ghost is destroyed, so that the state does not keep a pointer to it.
void TargetCursorDestroyed(Ghost *ghost) {
  ASSERT_MSG(ghost == s_select.targetCursor, "ghost == s_targetCursor");
  s_select.targetCursor = nullptr;
}

//----------------------------------------------------------------------------
// Seams

HGrTexture SelectLoadTexture(uint32_t fileId, uint32_t flags) {
  const char16_t *name = AvComposite().archiveFileName(fileId);
  return name ? GrTextureLoad(name, flags) : nullptr;
}

// The entries are matched to the members of AvSelectServices by position, so their order must
// follow that struct.
const AvSelectServices SELECT_DEFAULT_SERVICES = {
    SelectLoadTexture,
    HandleCloseSafe,
    MapOverlayCreate,
    MapOverlaySetParams,
    [] { return AvCharServ().mapKind() == 0; },
    [](uint32_t agent) {
      CCharView *view = AvFindCharView(agent);
      return view ? AvCharServ().classFlags(view->m_classId) : 0u;
    },
};
const AvSelectServices *s_selectServices = &SELECT_DEFAULT_SERVICES;

}  // namespace

const AvSelectServices &AvSelectServ() {
  return *s_selectServices;
}

// The table is kept by pointer and must stay alive while installed. The previous one is returned
// so that it can be put back.
const AvSelectServices *AvSelectSetServices(const AvSelectServices *services) {
  const AvSelectServices *old = s_selectServices;
  s_selectServices = services ? services : &SELECT_DEFAULT_SERVICES;
  return old;
}

const AvSelectServices *AvSelectDefaultServices() {
  return &SELECT_DEFAULT_SERVICES;
}

//============================================================================
// Targets
//============================================================================

void AvSelectSetTargets(uint32_t manual, uint32_t automatic) {
  ASSERT_MSG(!(manual && !ManagerFindAgent(manual)),
             "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
  ASSERT_MSG(!(automatic && !ManagerFindAgent(automatic)),
             "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
  SelectState &s = s_select;
  // A new manual choice replaces the remembered one. Clearing the target leaves it, which
  // SelectForgetAgent relies on.
  if (manual)
    s.rememberedManual = 0;
  if (SelectSuppressed() || (manual == s.manualTarget && automatic == s.autoTarget))
    return;
  uint32_t oldPrimary = SelectPrimary(s.manualTarget, s.autoTarget);
  uint32_t newPrimary = SelectPrimary(manual, automatic);
  if (oldPrimary != newPrimary) {
    // The old mark is removed before the new one is set, and neither view is touched if the
    // primary stays the same, for instance when the automatic target changes under a manual one.
    SelectMarkTargeted(oldPrimary, false);
    SelectMarkTargeted(newPrimary, true);
  }
  uint32_t oldSecondary = SelectSecondary(s.manualTarget, s.autoTarget);
  uint32_t newSecondary = SelectSecondary(manual, automatic);
  if (oldSecondary != newSecondary) {
    SelectMarkSecondary(oldSecondary, false);
    SelectMarkSecondary(newSecondary, true);
  }
  // Built before the state is written, since the changed flags compare against the old ids.
  UiMsgTargetsChanged msg = {newPrimary,
                             oldPrimary != newPrimary,
                             automatic,
                             automatic != s.autoTarget,
                             manual,
                             manual != s.manualTarget};
  s.manualTarget = manual;
  s.autoTarget = automatic;
  // Sent last, so that a receiver asking for the current targets gets the new ones.
  AvServ().broadcast(UI_MSG_TARGETS_CHANGED, &msg);
}

void AvSelectSetTarget(uint32_t agent) {
  AvSelectSetTargets(agent, s_select.autoTarget);
}

void AvSelectSetHighlight(uint32_t agent) {
  ASSERT_MSG(!(agent && !ManagerFindAgent(agent)), "!(agentId && !ManagerFindAgent(agentId))");
  SelectState &s = s_select;
  if (SelectSuppressed() || agent == s.highlight)
    return;
  if (CAgentView *old = ManagerFindAgent(s.highlight))
    old->SetHighlighted(false);
  s.highlight = agent;
  if (CAgentView *view = ManagerFindAgent(agent))
    view->SetHighlighted(true);
}

uint32_t SelectGetPrimary() {
  return SelectPrimary(s_select.manualTarget, s_select.autoTarget);
}

uint32_t SelectGetAuto() {
  return s_select.autoTarget;
}

uint32_t SelectGetManual() {
  return s_select.manualTarget;
}

uint32_t SelectGetHighlight() {
  return s_select.highlight;
}

void SelectSetScoreTargeting(bool on) {
  if (on == s_scoreTargeting)
    return;
  s_scoreTargeting = on;
  // Applies the option at once instead of waiting for the next update in SelectTick.
  AutoTargetUpdate();
}

void SelectSetNearestFallback(bool on) {
  if (on == s_nearestFallback)
    return;
  s_nearestFallback = on;
  AutoTargetUpdate();
}

// Removes every use of the id as a target, saved target or highlight. Only a character that was
// the manual target is remembered for its return.
void SelectForgetAgent(uint32_t agent, bool isChar) {
  SelectState &s = s_select;
  uint32_t manual = s.manualTarget, automatic = s.autoTarget;
  if (manual == agent) {
    manual = 0;
    if (isChar)
      s.rememberedManual = agent;
  }
  if (automatic == agent)
    automatic = 0;
  if (manual != s.manualTarget || automatic != s.autoTarget)
    AvSelectSetTargets(manual, automatic);
  // While the UI is hidden the call above changes nothing; the ids must
  // still go, or a later view with the same id would inherit them.
  if (s.manualTarget == agent)
    s.manualTarget = 0;
  if (s.autoTarget == agent)
    s.autoTarget = 0;
  if (s.savedManual == agent)
    s.savedManual = 0;
  if (s.savedHighlight == agent)
    s.savedHighlight = 0;
  // Cleared directly, because AvSelectSetHighlight does nothing while the UI is hidden.
  if (s.highlight == agent) {
    if (CAgentView *view = ManagerFindAgent(agent))
      view->SetHighlighted(false);
    s.highlight = 0;
  }
}

void SelectRestoreRemembered(uint32_t agent) {
  // An id of 0 would match an empty rememberedManual.
  ASSERT_MSG(agent, "agentId");
  SelectState &s = s_select;
  if (agent != s.rememberedManual || AvSelectServ().mapIsOutpost() || !SelectMayRestore(agent))
    return;
  AvSelectSetTargets(agent, s.autoTarget);
}

// Applies the marks to the agent's view again by switching each off and on. The selection itself
// does not change and nothing is broadcast.
void SelectRefreshAgent(uint32_t agent) {
  SelectState &s = s_select;
  CAgentView *view = ManagerFindAgent(agent);
  if (!view)
    return;
  if (agent == SelectGetPrimary()) {
    view->SetTargeted(false);
    view->SetTargeted(true);
  }
  if (agent == SelectSecondary(s.manualTarget, s.autoTarget)) {
    view->SetSecondaryTarget(false);
    view->SetSecondaryTarget(true);
  }
  if (agent == s.highlight) {
    view->SetHighlighted(false);
    view->SetHighlighted(true);
  }
}

// Both directions go through setters that do nothing while the UI is hidden, so they take effect
// only when called while it is shown. The automatic target is not saved; the regular update
// chooses it anew.
void SelectSuspend(bool on) {
  SelectState &s = s_select;
  if (on) {
    s.savedManual = s.manualTarget;
    s.savedHighlight = s.highlight;
    AvSelectSetTargets(0, 0);
    AvSelectSetHighlight(0);
    return;
  }
  if (!AvSelectServ().mapIsOutpost()) {
    // The agent may have changed or gone since it was saved, so it is checked again.
    if (s.savedManual && SelectMayRestore(s.savedManual))
      AvSelectSetTargets(s.savedManual, s.autoTarget);
    if (s.savedHighlight && SelectMayRestore(s.savedHighlight))
      AvSelectSetHighlight(s.savedHighlight);
  }
  // Dropped whether or not they were restored, so a later resume cannot bring back old ids.
  s.savedManual = 0;
  s.savedHighlight = 0;
}

//============================================================================
// Automatic target
//============================================================================

void SelectTick(float elapsed) {
  SelectState &s = s_select;
  s.hysteresis = std::max(s.hysteresis - elapsed, 0.0f);
  if (s.countdown) {
    // Counting down from 2 skips one tick in two: the first tick updates, the second returns, the
    // third updates again. The hysteresis above still fades on every tick.
    uint32_t was = s.countdown--;
    if (was != 1)
      return;
  }
  AutoTargetUpdate();
  s.countdown = 2;
}

// Scores an agent from 0 to 1 by closeness and by how near it lies to the view direction, or -1
// out of range. viewDir is taken to be of unit length. On the focus point the score is (0.2 + 1) /
// 1.2 = 1; straight ahead at 1,000 units it is about 0.92 / 1.2 = 0.77; behind the view at that
// distance it is 0.
float AutoTargetScore(const float position[2], const float focus[2], const float viewDir[2]) {
  float dx = position[0] - focus[0], dy = position[1] - focus[1];
  float sq = dx * dx + dy * dy;
  if (sq > SELECT_SCORE_RANGE_SQ)
    return -1;
  float d = std::sqrt(sq);
  float nearTerm = std::max(0.0f, (SELECT_SCORE_NEAR - d) / SELECT_SCORE_NEAR);
  float farTerm = std::max(0.0f, (SELECT_SCORE_FAR - d) / SELECT_SCORE_FAR);
  // An agent on the focus point has no direction; it is as near as can be.
  float c = d > 0 ? (dx / d) * viewDir[0] + (dy / d) * viewDir[1] : 0;
  float r = 0;
  // Direction counts within 60 degrees of the view. The cube makes it fall off fast: a cosine of
  // 0.75 gives t = 0.5 and a weight of just 0.125.
  if (c > 0.5f) {
    float t = (c - 0.5f) * 2;
    r = t * t * t;
  }
  float boost = 1 - nearTerm;
  return (0.2f * (1 - boost * boost) + nearTerm + (farTerm - nearTerm) * r) / 1.2f;
}

uint32_t AutoTargetChoose(float *bestScoreOut) {
  SelectState &s = s_select;
  float focus[3], viewDir[2];
  ManagerGetMarkerPoint(focus);
  AvGetViewDir2d(viewDir);
  float bias = 1;
  // With 0.1 of the 0.2 seconds left the factor is 1.05.
  if (s.hysteresis > 0)
    bias = 1 + SELECT_HYSTERESIS_BIAS * s.hysteresis / SELECT_HYSTERESIS_SECONDS;
  TArray<uint32_t> ids;
  ManagerEnumAgents(SELECT_MASK_SCORE, &ids);
  uint32_t bestAgent = 0;
  float bestScore = 0;
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    CAgentView *view = ManagerFindAgent(ids[i]);
    ASSERT_MSG(view, "agent");
    float score = AutoTargetScore(view->GetPosition(), focus, viewDir);
    if (score < 0)
      continue;
    // Favours the current target in either order of enumeration. At a bias of 1.1, a current
    // target of 0.50 holds against 0.54: met first, it raises the bar to 0.55; met second, it
    // needs to beat only 0.54 / 1.1, about 0.49.
    float adjusted = bestScore;
    if (ids[i] == s.autoTarget)
      adjusted = bestScore / bias;
    else if (bestAgent && bestAgent == s.autoTarget)
      adjusted = bestScore * bias;
    // Strict, so a score of 0 never becomes the best; the assertion below depends on that.
    if (adjusted < score) {
      bestAgent = ids[i];
      bestScore = score;
    }
  }
  ASSERT_MSG((!bestAgent && !bestScore) || (bestAgent && bestScore),
             "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
  if (bestScoreOut)
    *bestScoreOut = bestScore;
  return bestAgent;
}

//============================================================================
// Markers, target cursor, lifetime
//============================================================================

HHandle SelectMarkerCreate(float size, uint32_t art) {
  ASSERT_MSG(art < SELECT_ART, "art < SELECT_ART");
  const AvSelectServices &sv = AvSelectServ();
  SelectState &s = s_select;
  switch (art) {
    case 0: {
      HGrTexture tex[1] = {s.texSelectDashed};
      uint32_t flags[1] = {18};
      HMapOverlay overlay = sv.overlayCreate(size, 1, tex, flags);
      MapOverlayParam params[1] = {{0, MAP_OVERLAY_PARAM_SPIN, 0.7853982f}};
      if (overlay)
        sv.overlaySetParams(overlay, 1, params);
      return overlay;
    }
    case 1: {
      HGrTexture tex[2] = {s.texSelect, s.texSelect};
      uint32_t flags[2] = {6, 6};
      HMapOverlay overlay = sv.overlayCreate(size, 2, tex, flags);
      // Both layers get the same depth and frequency; the phase on layer 1 is what sets them
      // apart.
      MapOverlayParam params[5] = {{0, MAP_OVERLAY_PARAM_SIZE_DEPTH, 0.25f},
                                   {0, MAP_OVERLAY_PARAM_SIZE_FREQUENCY, 0.3333333f},
                                   {1, MAP_OVERLAY_PARAM_SIZE_DEPTH, 0.25f},
                                   {1, MAP_OVERLAY_PARAM_SIZE_FREQUENCY, 0.3333333f},
                                   {1, MAP_OVERLAY_PARAM_SIZE_PHASE, 1.5f}};
      if (overlay)
        sv.overlaySetParams(overlay, 5, params);
      return overlay;
    }
    default: {
      HGrTexture tex[1] = {s.texSelect};
      uint32_t flags[1] = {2};
      return sv.overlayCreate(size, 1, tex, flags);
    }
  }
}

void SelectShowTargetCursor(const float groundPoint[3]) {
  SelectState &s = s_select;
  // There is one cursor at a time. The old ghost goes before the pointer is overwritten, since
  // TargetCursorDestroyed expects to find it there.
  if (s.targetCursor)
    GhostDestroy(s.targetCursor);
  const char16_t *file = AvComposite().archiveFileName(SELECT_TARGET_CURSOR_FILE);
  s.targetCursor = GhostCreateFromFile(file, 0, 0, groundPoint, GHOST_FLAG_LOAD_FILE);
  ASSERT_MSG(s.targetCursor, "s_targetCursor");
  s.targetCursor->destroyCallback = TargetCursorDestroyed;
}

void SelectInit() {
  // The two targeting options live outside this struct and keep their values.
  s_select = SelectState();
  const AvSelectServices &sv = AvSelectServ();
  s_select.texSelect = sv.textureLoad(SELECT_TEX_RING, SELECT_RING_TEXTURE_FLAGS);
  s_select.texSelectDashed = sv.textureLoad(SELECT_TEX_RING_DASHED, SELECT_RING_TEXTURE_FLAGS);
}

void SelectShutdown() {
  // Closed before the reset below loses the handles, through the services installed now, which
  // should match those that loaded them.
  AvSelectServ().textureClose(s_select.texSelect);
  AvSelectServ().textureClose(s_select.texSelectDashed);
  s_select = SelectState();
}

//============================================================================
// The agent view's calls
//============================================================================

uint32_t SelectGet(uint32_t which) {
  switch (which) {
    case AV_SELECT_TARGET:
      return SelectGetPrimary();
    case AV_SELECT_AUTO:
      return SelectGetAuto();
    case AV_SELECT_MANUAL:
      return SelectGetManual();
    // Any other value reads the highlight.
    default:
      return SelectGetHighlight();
  }
}

void SelectSetOption(uint32_t option, bool on) {
  if (option == AV_SELECT_OPTION_SCORE)
    SelectSetScoreTargeting(on);
  else
    SelectSetNearestFallback(on);
}

// Casts a ray through the screen point and puts the cursor where it meets the terrain. If there is
// no hit, an existing cursor stays where it is.
void SelectShowTargetCursorAt(const float screenPoint[2]) {
  const AvServices &s = AvServ();
  float from[3], to[3];
  s.screenToWorld(from, screenPoint[0], screenPoint[1], false);
  s.screenToWorld(to, screenPoint[0], screenPoint[1], true);
  float dir[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (length <= 0)
    return;
  for (float &d : dir)
    d /= length;
  // Goes in as the length of the ray and comes back as the distance to the hit, in world units
  // because dir has unit length.
  float distance = length;
  if (!s.mapQueryTerrainIntersect(from, dir, &distance))
    return;
  const float ground[3] = {from[0] + dir[0] * distance, from[1] + dir[1] * distance,
                           from[2] + dir[2] * distance};
  SelectShowTargetCursor(ground);
}

HHandle SelectMarkerCreateArt(uint32_t art, float radius) {
  return SelectMarkerCreate(radius, art);
}

void SelectMarkerSetPosition(HHandle marker, const AgentPoint &point, const float facing[2]) {
  PathPos pos = {point.x, point.y, (uint32_t)point.plane, nullptr};
  // The two components are swapped for the overlay: a facing of (1, 0) is passed as (0, 1).
  const float rotation[2] = {facing[1], facing[0]};
  MapOverlaySetPosition(marker, pos, rotation);
}

void SelectMarkerSetColor(HHandle marker, uint32_t colour) {
  // Lowest byte first, so 0x80FF4020 becomes 20, 40, FF, 80. The shifts make this independent of
  // the machine's byte order.
  const uint8_t bgra[4] = {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16),
                           (uint8_t)(colour >> 24)};
  MapOverlaySetColor(marker, bgra);
}
