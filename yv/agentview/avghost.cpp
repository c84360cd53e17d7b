// Ghosts: effect models in the world, at a point or following an agent,
// living for a time on the trigger clock. A destroyed ghost waits in the
// destroy list until the next frame, so that nothing handed out this frame
// meets a ghost reused for another effect.
#include <cmath>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avutil.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

constexpr uint32_t PLAY_SWITCH = 0x2;
constexpr uint32_t PLAY_SWITCH_ONCE = 0x6;
constexpr uint32_t RENDER_HIDE_GEOSETS = 0x10;
constexpr uint32_t CREATE_FLAGS_PLAIN = 2;
constexpr uint32_t CREATE_FLAGS_ALT = 10;
constexpr int32_t GHOST_RENDER_LAYER = 2;

// Ties a followed agent to its water effect so that GhostFindWater can look it up. It does not own
// the ghost, so RemoveWater has to run before the ghost is reused or deleted.
struct WaterEntry {
  uint32_t agent;
  Ghost *ghost;
};

// All three lists thread through the same Ghost::link, so a ghost is in one list at a time and
// linking it into another moves it. The cycle is active, destroying, free and back to active.
struct Ghosts {
  TList<Ghost> active;
  TList<Ghost> destroying;
  TList<Ghost> free;
  TArray<WaterEntry> water;

  Ghosts() {
    int32_t offset = AvLinkOffset(&Ghost::link);
    active.SetLinkOffset(offset);
    destroying.SetLinkOffset(offset);
    free.SetLinkOffset(offset);
  }
};

Ghosts &G() {
  static Ghosts s_ghosts;
  return s_ghosts;
}

void Copy3(float dst[3], const float src[3]) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

// Runs from the end because DeleteUnordered fills the gap with the last entry, which this loop has
// then already seen. It goes on after a match, since each GhostFollowAgent call on a water effect
// adds an entry.
void RemoveWater(Ghost *ghost) {
  TArray<WaterEntry> &water = G().water;
  for (uint32_t i = water.Count(); i--;)
    if (water[i].ghost == ghost)
      water.DeleteUnordered(i);
}

// Links the trigger to the ghost as well as to the clock, so that GhostRelease can cancel it. A
// trigger left out of the list could fire with a ghost that is already gone or reused.
CTrigger *AddTrigger(Ghost *ghost, uint32_t type, float delay) {
  CTrigger *trigger = TriggerCreateWithCallback(type, delay, 0, ghost, GhostCallback);
  ghost->triggers.Link(trigger, LIST_LINK_BEFORE, nullptr);
  return trigger;
}

// Gives back what the ghost holds but leaves it in its list. The model pointer is cleared, which
// GhostCallback and the setters use to recognise an ended ghost, and a second call finds nothing
// more to give back.
void GhostRelease(Ghost *ghost) {
  if (ghost->model)
    AvModel().close(ghost->model);
  ghost->model = nullptr;
  while (CTrigger *trigger = ghost->triggers.Head()) {
    // The action records are freed before their trigger is cancelled, while they can still be
    // reached through it.
    while (ActionChar *record = trigger->m_actions.Head())
      ActionCharFree(record);
    TriggerCancel(trigger);
  }
  if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
    RemoveWater(ghost);
}

// Resets the fields a reused ghost may still carry, then starts the sequence and the life timer.
// Takes over the model reference it is given. A duration of 0 means the length of the chosen
// sequence, and infinity means no timer, so such a ghost lives until GhostEndAfter or
// GhostDestroy.
void GhostInit(Ghost *ghost, HModel model, uint32_t sequenceId, float duration,
               const float position[3], uint32_t flags) {
  ghost->agent = 0;
  ghost->attachPoint = 0;
  ghost->destroyCallback = nullptr;
  ghost->facing[0] = 1;
  ghost->facing[1] = 0;
  ghost->flags = flags;
  ghost->model = model;
  ghost->targetAgent = 0;
  Copy3(ghost->position, position);
  const AvModelApi &api = AvModel();
  uint32_t count = 0, first = 0;
  api.findSequence(model, sequenceId, &count, &first);
  // An unknown sequence id falls back to index 0 instead of failing, so the duration below is then
  // that of the first sequence.
  if (!count)
    first = 0;
  uint32_t playFlags = PLAY_SWITCH;
  // With sequences 5 (1 s), 7 (2.5 s) and 7 (3 s), asking for id 7 with duration 0 picks index 1,
  // plays it with flags 6 and sets the timer to 2.5 s.
  if (duration == 0) {
    AvModelSequenceInfo info = {};
    api.getSequenceInfo(model, first, &info);
    duration = info.duration;
    playFlags = PLAY_SWITCH_ONCE;
  }
  api.playSequenceIndex(model, first, playFlags);
  if (duration != std::numeric_limits<float>::infinity())
    AddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, duration);
}

// The point of an action point of the view's model, else its body centre.
void EndPoint(CAgentView *view, uint32_t attachPoint, float out[3]) {
  if (view->m_model && AvGetActionPoint(view->m_model, attachPoint, out))
    return;
  Copy3(out, view->m_position);
  // Up is negative z here, so subtracting half the height moves from the feet to the middle: a
  // height of 102 at z 0 gives -51.
  out[2] -= view->m_bounds[1].height / 2;
}

// Moves the ghost to its agent. If the agent has no view, the ghost stays where it last was and no
// new placement is asked for. With an attach point and an animated view it uses the action point
// or draws a beam; otherwise it takes the view's position.
void GhostFollowUpdate(Ghost *ghost) {
  ASSERT_MSG(ghost->flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
  CAgentView *view = ManagerFindAgent(ghost->agent);
  if (!view)
    return;
  ghost->flags |= GHOST_FLAG_ORIENT;
  bool placed = false;
  if (ghost->attachPoint && view->IsAnimated()) {
    CAgentView *target =
        (ghost->flags & GHOST_FLAG_BEAM) ? ManagerFindAgent(ghost->targetAgent) : nullptr;
    // A beam needs an animated target. The two ends go to the model as shader parameters 1 and 2,
    // while the ghost itself sits at the followed view's position. If the target is missing or not
    // animated, the ghost falls back to the action point.
    if (target && target->IsAnimated()) {
      float a[4] = {}, b[4] = {};
      EndPoint(view, ghost->attachPoint, a);
      EndPoint(target, ghost->attachPoint, b);
      AvModel().setShaderParam(ghost->model, 1, a);
      AvModel().setShaderParam(ghost->model, 2, b);
      Copy3(ghost->position, view->m_position);
      placed = true;
    } else if (view->m_model) {
      float point[3];
      if (AvGetActionPoint(view->m_model, ghost->attachPoint, point)) {
        Copy3(ghost->position, point);
        placed = true;
      }
    }
  } else {
    Copy3(ghost->position, view->m_position);
    if (ghost->flags & GHOST_FLAG_CENTER_ON_BODY)
      ghost->position[2] -= view->m_bounds[1].height / 2;
    placed = true;
  }
  // The water level replaces whatever height was found above, by half a unit on the upper side:
  // water at -30 gives -30.5. It is skipped when no new place was found.
  if (placed && (ghost->flags & GHOST_FLAG_WATER_EFFECT))
    ghost->position[2] = AvServ().mapGetWaterAltitude() - 0.5f;
}

// Works out place first and facing second, because the direction to a target is measured from the
// ghost's new position. Facing an agent takes precedence over copying the followed agent's facing.
void GhostUpdate(Ghost *ghost, float elapsed, ModelRenderList *renderList) {
  if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
    GhostFollowUpdate(ghost);
  if (ghost->flags & GHOST_FLAG_FACE_AGENT) {
    if (CAgentView *target = ManagerFindAgent(ghost->targetAgent)) {
      float dx = target->m_position[0] - ghost->position[0];
      float dy = target->m_position[1] - ghost->position[1];
      float len = std::sqrt(dx * dx + dy * dy);
      // If the ghost stands exactly on its target there is no direction to normalise, so the last
      // facing is kept.
      if (len > 0) {
        ghost->facing[0] = dx / len;
        ghost->facing[1] = dy / len;
      }
      ghost->flags |= GHOST_FLAG_ORIENT;
    }
  } else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
    if (CAgentView *view = ManagerFindAgent(ghost->agent)) {
      ghost->facing[0] = view->m_facing[0];
      ghost->facing[1] = view->m_facing[1];
      ghost->flags |= GHOST_FLAG_ORIENT;
    }
  }
  // The model is moved just in frames where something set the flag. A ghost that neither follows
  // nor faces anything stays where its model was put at creation.
  if (ghost->flags & GHOST_FLAG_ORIENT) {
    float forward[3] = {ghost->facing[0], ghost->facing[1], 0};
    // A zero vector is no direction, so the x axis stands in for it.
    if (forward[0] == 0 && forward[1] == 0)
      forward[0] = 1;
    AvModel().setPositionFacing(ghost->model, ghost->position, forward);
  }
  AvModel().render(ghost->model, elapsed, renderList,
                   (ghost->flags & GHOST_FLAG_DESTROYING) ? RENDER_HIDE_GEOSETS : 0);
  // Cleared after use, so that following, facing or a setter has to ask again for the next frame.
  ghost->flags &= ~GHOST_FLAG_ORIENT;
}

// Releases before deleting, so that no trigger on the clock keeps a pointer to freed memory.
// Ghosts from the destroying and free lists have been released already, and for them the release
// finds nothing.
void FreeList(TList<Ghost> &list) {
  while (Ghost *ghost = list.Head()) {
    GhostRelease(ghost);
    list.Unlink(ghost);
    delete ghost;
  }
}

}  // namespace

Ghost::Ghost() {
  static const int32_t s_offset = AvLinkOffset(&CTrigger::m_ownerLink);
  triggers.SetLinkOffset(s_offset);
}

//============================================================================
// Creation
//============================================================================

Ghost *GhostCreate(HModel model, uint32_t sequenceId, float duration, const float position[3],
                   uint32_t flags) {
  // The two flags both decide the height, one from the body and one from the water, so a ghost
  // can't carry both.
  ASSERT_MSG(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
             "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
  if (!model)
    return nullptr;
  Ghosts &g = G();
  // Takes a ghost from the free list if there is one, never from the destroying list. It remains
  // linked there until the active list takes it below.
  Ghost *ghost = g.free.Head();
  if (!ghost)
    ghost = new Ghost;
  // The ghost holds its own reference through duplicate, so the caller keeps its handle and must
  // close it itself.
  GhostInit(ghost, AvModel().duplicate(model), sequenceId, duration, position, flags);
  g.active.Link(ghost, LIST_LINK_BEFORE, nullptr);
  return ghost;
}

Ghost *GhostCreateAtAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agent,
                          uint32_t flags) {
  float position[3] = {0, 0, 0};
  // An agent without a view does not stop the creation: the ghost then starts at the origin.
  if (CAgentView *view = ManagerFindAgent(agent)) {
    Copy3(position, view->m_position);
    if (flags & GHOST_FLAG_CENTER_ON_BODY)
      position[2] -= view->m_bounds[1].height / 2;
  }
  // Placed on the caller's model before GhostCreate duplicates it, because GhostInit stores the
  // position but does not move the model.
  if (model) {
    static const float FORWARD[3] = {1, 0, 0}, UP[3] = {0, 0, -1};
    AvModel().setPosition(model, position, FORWARD, UP);
  }
  return GhostCreate(model, sequenceId, duration, position, flags);
}

Ghost *GhostCreateFromFile(const char16_t *fileName, uint32_t sequenceId, float duration,
                           const float position[3], uint32_t flags) {
  const AvModelApi &api = AvModel();
  // Without the load flag the file must already be ready, or the call returns null and the caller
  // gets no effect. With the flag, preload is not asked and create goes ahead.
  if (!(flags & GHOST_FLAG_LOAD_FILE) && !api.preload(fileName))
    return nullptr;
  HModel model = api.create(fileName, position,
                            (flags & GHOST_FLAG_CREATE_FLAGS_10) ? CREATE_FLAGS_ALT
                                                                 : CREATE_FLAGS_PLAIN);
  if (!model)
    return nullptr;
  api.setRenderLayer(model, GHOST_RENDER_LAYER);
  Ghost *ghost = GhostCreate(model, sequenceId, duration, position, flags);
  // Drops the reference from create. The ghost's duplicate keeps the model alive, so afterwards
  // the ghost is its one holder from here.
  api.close(model);
  return ghost;
}

//============================================================================
// Ending
//============================================================================

void GhostCallback(CTrigger *trigger) {
  Ghost *ghost = (Ghost *)trigger->m_object;
  switch (trigger->GetType()) {
    case TRIGGER_TYPE_GHOST_DESTROY_START: {
      if (ghost->destroyCallback)
        ghost->destroyCallback(ghost);
      ghost->triggers.Unlink(trigger);
      // The callback may have ended the ghost itself.
      if (!ghost->model)
        return;
      // An effect time of 0.5 on a ghost whose start step fires at 1.0 s gives a final destroy at
      // 1.5 s. With 0 the ghost ends in this same dispatch.
      float time = AvModel().getEffectTime(ghost->model, 1);
      if (time != 0) {
        AddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, time);
        ghost->flags |= GHOST_FLAG_DESTROYING;
      } else {
        GhostDestroy(ghost);
      }
      break;
    }
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
      // Unlinked first, so that GhostRelease does not find the trigger now being dispatched and
      // cancel it.
      ghost->triggers.Unlink(trigger);
      GhostDestroy(ghost);
      break;
    case TRIGGER_TYPE_SEQUENCE_CHANGE:
      // Plays the records in list order. The loop relies on ActionCharFree taking each record off
      // the trigger, and frees it even if there is no model to play on.
      while (ActionChar *record = trigger->m_actions.Head()) {
        ASSERT_MSG(record->code == ACTION_GHOST_CHANGE_SEQUENCE,
                   "ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
        if (ghost->model)
          AvModel().playSequence(ghost->model, record->payload[0], 0);
        ActionCharFree(record);
      }
      ghost->triggers.Unlink(trigger);
      break;
    default:
      ASSERT_MSG(false,
                 "trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_START || "
                 "trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_FINAL || "
                 "trigger->GetType() == TRIGGER_TYPE_SEQUENCE_CHANGE");
  }
}

// Moves the ghost to the destroying list, where its memory stays valid. From the next
// GhostsAdvance it may be handed out for another effect, so a pointer must not be kept beyond
// that.
void GhostDestroy(Ghost *ghost) {
  GhostRelease(ghost);
  G().destroying.Link(ghost, LIST_LINK_BEFORE, nullptr);
}

// Adds a timer counted from now and leaves an earlier one running, so this can't lengthen a finite
// life. A water effect leaves the lookup at once, although it is still drawn until it ends.
void GhostEndAfter(Ghost *ghost, float delay) {
  if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
    RemoveWater(ghost);
  AddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

void GhostsDestroyAll() {
  Ghosts &g = G();
  FreeList(g.active);
  FreeList(g.destroying);
  FreeList(g.free);
  g.water.Clear();
}

//============================================================================
// Following, facing, looks
//============================================================================

void GhostFollowAgent(Ghost *ghost, uint32_t agent) {
  ghost->agent = agent;
  // A model that reports attach id 0 follows the view's position; another id makes
  // GhostFollowUpdate look for that action point.
  ghost->attachPoint = AvModel().getAttachId(ghost->model);
  ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_ORIENT;
  if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
    G().water.Add(WaterEntry{agent, ghost});
}

// Takes effect just for a ghost that also follows an agent and has an attach point. It shares
// targetAgent with GhostFaceAgent, so the later of the two calls decides the target.
void GhostBeamTo(Ghost *ghost, uint32_t targetAgent) {
  ghost->targetAgent = targetAgent;
  ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_ORIENT;
}

void GhostFaceAgent(Ghost *ghost, uint32_t agent) {
  ghost->targetAgent = agent;
  ghost->flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_ORIENT;
}

// Ends facing an agent. On a ghost that follows an agent with a view, the next update replaces
// this direction with that agent's facing.
void GhostSetFacing(Ghost *ghost, const float direction[2]) {
  ghost->facing[0] = direction[0];
  ghost->facing[1] = direction[1];
  ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_ORIENT;
}

void GhostSetScale(Ghost *ghost, float scale) {
  if (scale != 0 && ghost->model)
    AvModel().setScale(ghost->model, scale);
}

void GhostSetTeamColor(Ghost *ghost, uint32_t colorId) {
  float tint[5];
  if (!ghost->model || !AvServ().teamTint(colorId, tint))
    return;
  HGrTexture texture = AvModel().getBlitTexture(ghost->model, 0);
  if (!texture)
    return;
  AvServ().textureAdjustColor(texture, tint);
  // The texture handle is ours to close; the colour change has been made by then.
  HandleClose(texture);
}

void GhostPlaySequence(Ghost *ghost, uint32_t sequenceId) {
  if (ghost->model)
    AvModel().playSequence(ghost->model, sequenceId, 0);
}

Ghost *GhostFindWater(uint32_t agent) {
  TArray<WaterEntry> &water = G().water;
  for (uint32_t i = 0; i < water.Count(); ++i)
    if (water[i].agent == agent)
      return water[i].ghost;
  return nullptr;
}

//============================================================================
// Frame
//============================================================================

bool GhostsAdvance(float elapsed, ModelRenderList *renderList) {
  Ghosts &g = G();
  // Last frame's destroyed ghosts become reusable before anything is drawn. The loop ends because
  // linking into the free list takes the ghost out of this one.
  while (Ghost *ghost = g.destroying.Head())
    g.free.Link(ghost, LIST_LINK_BEFORE, nullptr);
  uint32_t before = renderList ? renderList->Count() : 0;
  for (Ghost *ghost = g.active.Head(); ghost;) {
    Ghost *next = g.active.Next(ghost);
    GhostUpdate(ghost, elapsed, renderList);
    ghost = next;
  }
  // True when the render list grew. Without a list the ghosts are still updated, but the result is
  // false.
  return renderList && renderList->Count() > before;
}

// Counts active, destroying and free ghosts, in that order, by walking the lists.
void GhostsGetCounts(uint32_t counts[3]) {
  Ghosts &g = G();
  TList<Ghost> *lists[3] = {&g.active, &g.destroying, &g.free};
  for (uint32_t i = 0; i < 3; ++i) {
    counts[i] = 0;
    for (Ghost *ghost = lists[i]->Head(); ghost; ghost = lists[i]->Next(ghost))
      ++counts[i];
  }
}
