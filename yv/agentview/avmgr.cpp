// The agent-view manager: every view of the loaded map by agent id, their
// per-frame update and render, the partition behind area queries and
// picking, the focus point, name-tag masks, nested hiding of the agent-view
// UI and the target cycle.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avmgr_internal.h"
#include "yv/agentview/avmodel.h"

namespace {

// Picking scores are distances: each unit of a view's priority counts as 200 further away, and the
// limits below are in the same measure.
constexpr float PICK_MAX_DISTANCE = 5000.0f;
constexpr float PICK_MIN_DISTANCE = 500.0f;
constexpr float PICK_PRIORITY_UNITS = 200.0f;
constexpr float PICK_FALLBACK_MIN = 20.0f;
constexpr float HOVER_SLOPE_LOOSE = 0.125f;
constexpr float HOVER_SLOPE_TIGHT = 0.025f;
constexpr float TARGET_MAX_SCORE = 4500.0f;
constexpr float TARGET_PRIORITY_UNITS = 750.0f;
constexpr uint32_t PARTITION_TILES_PER_CELL = 8;
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

// Measures where the shared links sit inside every view.
class CProbeView : public CAgentView {
public:
  CProbeView() : CAgentView(0, 0) {}
  uint32_t Render(uint32_t, float, ModelRenderList *) override { return 0; }
};

// The offset is taken on a CAgentView, so it holds for each derived view as long as lists and
// partition are handed CAgentView pointers.
int32_t ViewOffset(const CAgentView &probe, const void *member) {
  return (int32_t)((const char *)member - (const char *)&probe);
}

// State of the target cycle. The offered list remembers the views already given out, in cycle
// order, and current is always a member of it while set. Origin and angle are copies that
// TargetBegin renews.
struct TargetCycler {
  CAgentView *current = nullptr;
  uint32_t mask = 0;
  float origin[2] = {};
  float originAngle = 0;
  TList<CAgentView> offered;  // over m_selectLink
};

// Views are reachable in several ways at once: viewArray by agent id, one of the two lists by
// type, the partition by place, and possibly the hover and offered lists. ManagerRemoveView has to
// clear them all before the delete.
struct Manager {
  TArray<CAgentView *> viewArray;
  TList<CAgentView> charViewList;
  TList<CAgentView> otherViewList;
  IPartition partition;
  bool partitionReady = false;
  uint32_t queryPass = 0;
  // Stamped into a view's partition words when its cell is visible. Raising it outdates all
  // earlier stamps, so nothing has to be cleared between frames.
  int32_t renderPass = 0;
  TArray<CAgentView *> reusableAgentArray;
  TArray<CAgentView *> hoverList;
  TArray<HModel> releaseArray;
  ModelRenderList attachedModelArray;
  uint32_t controlledAgent = 0;
  uint32_t markerId = 0;
  float markerPoint[3] = {};
  uint32_t alwaysNameMask = 0;
  uint32_t nearNameMask = 0;
  uint32_t refCountAlert = 0;
  uint32_t managerFlags = 0;
  int32_t hideCount = 0;
  bool skillTextOption = false;
  TargetCycler cycler;

  Manager() {
    CProbeView probe;
    int32_t managerLink = ViewOffset(probe, &probe.m_managerLink);
    charViewList.SetLinkOffset(managerLink);
    otherViewList.SetLinkOffset(managerLink);
    cycler.offered.SetLinkOffset(ViewOffset(probe, &probe.m_selectLink));
    PartitionInit(&partition);
    // Set after PartitionInit, here and in ManagerDestroy, so that the initialisation cannot undo
    // it.
    partition.m_nodeOffset = (uint32_t)ViewOffset(probe, &probe.m_partitionNode);
  }
};

Manager &M() {
  static Manager s_manager;
  return s_manager;
}

float Distance3(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void InsertIntoPartition(CAgentView *view) {
  Manager &m = M();
  if (m.partitionReady)
    PartitionInsertCircle(&m.partition, view, view->m_position[0], view->m_position[1],
                          view->m_bounds[1].radius);
}

// A zero mask accepts nothing, whatever the view's own Filter would say.
bool Accepts(CAgentView *view, uint32_t mask) {
  float priority = 0;
  return mask && view->Filter(mask, &priority);
}

void ApplyNameMasks(CAgentView *view) {
  Manager &m = M();
  view->SetFlag(AV_FLAG_ALWAYS_NAME, Accepts(view, m.alwaysNameMask));
  view->SetFlag(AV_FLAG_NEAR_NAME, Accepts(view, m.nearNameMask));
}

template <class F>
void ForEachView(F f) {
  Manager &m = M();
  for (uint32_t i = 0; i < m.viewArray.Count(); ++i)
    if (CAgentView *view = m.viewArray[i])
      f(view);
}

//----------------------------------------------------------------------------
// Target cycle

CAgentView *TargetOrigin() {
  return ManagerFindAgent(M().controlledAgent);
}

// Score of a view for the cycle's mask; false when it does not qualify.
bool TargetScore(CAgentView *view, float *score) {
  TargetCycler &c = M().cycler;
  CAgentView *origin = TargetOrigin();
  if (!origin || view == origin)
    return false;
  float priority = 0;
  if (!view->Filter(c.mask, &priority))
    return false;
  float dx = view->m_position[0] - c.origin[0], dy = view->m_position[1] - c.origin[1];
  float angle = std::atan2(dy, dx);
  // Both angles are brought to the range from 0 so that they can be subtracted.
  if (angle < 0)
    angle += TWO_PI;
  float diff = std::fabs(angle - c.originAngle);
  // Takes the shorter way round: 0.1 and 6.2 differ by 6.1, which folds to about 0.18.
  if (diff > PI)
    diff = TWO_PI - diff;
  *score = diff * 10 / PI + std::sqrt(dx * dx + dy * dy) + priority * TARGET_PRIORITY_UNITS;
  return *score <= TARGET_MAX_SCORE;
}

bool Qualifies(CAgentView *view) {
  float score;
  return TargetScore(view, &score);
}

// Takes the origin from the controlled view; false without one. A new mask
// restarts the cycle.
bool TargetBegin(uint32_t mask) {
  TargetCycler &c = M().cycler;
  if (mask != c.mask) {
    ManagerTargetReset();
    c.mask = mask;
  }
  CAgentView *origin = TargetOrigin();
  if (!origin)
    return false;
  c.origin[0] = origin->m_position[0];
  c.origin[1] = origin->m_position[1];
  c.originAngle = origin->m_facingAngle < 0 ? origin->m_facingAngle + TWO_PI
                                            : origin->m_facingAngle;
  return true;
}

CAgentView *TargetSet(CAgentView *view) {
  M().cycler.current = view;
  return view;
}

// The qualifying view not yet offered with the lowest score (highest when
// highest is set); equal scores go to the higher agent id.
CAgentView *BestNotOffered(bool highest) {
  CAgentView *best = nullptr;
  float bestScore = 0;
  ForEachView([&](CAgentView *view) {
    float score;
    if (view->m_selectLink.IsLinked() || !TargetScore(view, &score))
      return;
    if (!best || (highest ? score >= bestScore : score <= bestScore)) {
      best = view;
      bestScore = score;
    }
  });
  return best;
}

// Works in three stages: retrace the offered list from the current view, then give out a view not
// yet offered, and when none is left wrap round to the far end of the list. Each candidate is
// scored afresh, since views move and change between steps.
CAgentView *TargetStep(bool forward) {
  TargetCycler &c = M().cycler;
  TList<CAgentView> &list = c.offered;
  if (c.current) {
    CAgentView *view = forward ? list.Next(c.current) : list.Prev(c.current);
    while (view) {
      // Read before the unlink, which takes the view out of the chain being walked.
      CAgentView *after = forward ? list.Next(view) : list.Prev(view);
      if (Qualifies(view))
        return TargetSet(view);
      list.Unlink(view);
      view = after;
    }
  }
  // Forward continues with the lowest score left, backward with the highest, so a first step back
  // starts from the least favoured view.
  if (CAgentView *view = BestNotOffered(!forward)) {
    list.Link(view, forward ? LIST_LINK_BEFORE : LIST_LINK_AFTER, nullptr);
    return TargetSet(view);
  }
  if (c.current) {
    CAgentView *view = forward ? list.Head() : nullptr;
    if (!forward)
      for (CAgentView *v = list.Head(); v; v = list.Next(v))
        view = v;
    while (view) {
      CAgentView *after = forward ? list.Next(view) : list.Prev(view);
      if (Qualifies(view)) {
        // Relinked at the end the cycle is heading for, so that the next step in this direction
        // wraps on from it.
        list.Link(view, forward ? LIST_LINK_BEFORE : LIST_LINK_AFTER, nullptr);
        return TargetSet(view);
      }
      // The current view stays linked even when it no longer qualifies, because the list has to
      // contain it while it is current.
      if (view != c.current)
        list.Unlink(view);
      view = after;
    }
  }
  return TargetSet(nullptr);
}

CAgentView *TargetScreen(uint32_t mask, bool right) {
  if (!TargetBegin(mask))
    return nullptr;
  TargetCycler &c = M().cycler;
  const AvServices &s = AvServ();
  // Zero, the middle of the -1 to 1 range, serves when there is no current view or it cannot be
  // projected.
  float reference = 0, screen[2];
  if (c.current && s.worldToScreen(c.current->m_position, screen))
    reference = screen[0];
  CAgentView *nearest = nullptr, *farthest = nullptr;
  float nearestGap = 0, farthestGap = 0;
  ForEachView([&](CAgentView *view) {
    if (view == c.current || !Qualifies(view) || !s.worldToScreen(view->m_position, screen))
      return;
    if (screen[0] < -1 || screen[0] > 1 || screen[1] < -1 || screen[1] > 1)
      return;
    float gap = screen[0] - reference;
    bool onSide = right ? gap > 0 : gap < 0;
    gap = std::fabs(gap);
    if (onSide) {
      if (!nearest || gap < nearestGap) {
        nearest = view;
        nearestGap = gap;
      }
    } else if (!farthest || gap > farthestGap) {
      farthest = view;
      farthestGap = gap;
    }
  });
  CAgentView *chosen = nearest ? nearest : farthest;
  if (!chosen)
    return c.current;
  c.offered.Link(chosen, LIST_LINK_BEFORE, nullptr);
  return TargetSet(chosen);
}

// Called before a view is destroyed. A current view is always linked, so an unlinked one leaves
// nothing to repair.
void TargetForget(CAgentView *view) {
  TargetCycler &c = M().cycler;
  if (!view->m_selectLink.IsLinked())
    return;
  if (c.current == view) {
    // The successor is the closest later view that still qualifies, then the closest earlier one,
    // else none. The search needs the view's links, so the unlink comes last.
    CAgentView *next = nullptr;
    for (CAgentView *v = c.offered.Next(view); v && !next; v = c.offered.Next(v))
      if (Qualifies(v))
        next = v;
    for (CAgentView *v = c.offered.Prev(view); v && !next; v = c.offered.Prev(v))
      if (Qualifies(v))
        next = v;
    c.current = next;
  }
  c.offered.Unlink(view);
}

}  // namespace

//============================================================================
// Lookups
//============================================================================

CAgentView *ManagerFindAgent(uint32_t agent) {
  Manager &m = M();
  return agent < m.viewArray.Count() ? m.viewArray[agent] : nullptr;
}

namespace {
CAgentView *FindOfType(uint32_t agent, uint32_t type) {
  CAgentView *view = ManagerFindAgent(agent);
  return view && view->m_type == type ? view : nullptr;
}
}  // namespace

CAgentView *ManagerFindChar(uint32_t agent) {
  return FindOfType(agent, AV_TYPE_CHAR);
}

CAgentView *ManagerFindGadget(uint32_t agent) {
  return FindOfType(agent, AV_TYPE_GADGET);
}

CAgentView *ManagerFindItem(uint32_t agent) {
  return FindOfType(agent, AV_TYPE_ITEM);
}

// The stored id may name an agent whose view does not exist, as ManagerSetControlledAgent accepts
// any id; callers then get 0.
uint32_t ManagerGetControlledAgent() {
  uint32_t agent = M().controlledAgent;
  return ManagerFindAgent(agent) ? agent : 0;
}

uint32_t ManagerGetViewCount() {
  return M().viewArray.Count();
}

//============================================================================
// Lifetime
//============================================================================

void ManagerInit(const float worldRect[4]) {
  // The skill text option is left alone, here and in ManagerDestroy, so it carries over from map
  // to map.
  Manager &m = M();
  PartitionSetup(&m.partition, worldRect, PARTITION_TILES_PER_CELL);
  m.partitionReady = true;
  m.controlledAgent = 0;
  m.markerId = 0;
  m.markerPoint[0] = m.markerPoint[1] = m.markerPoint[2] = 0;
  m.alwaysNameMask = m.nearNameMask = 0;
  m.refCountAlert = 0;
  m.managerFlags = 0;
  m.hideCount = 0;
}

void ManagerDestroy() {
  Manager &m = M();
  // Removing a view also cuts empty slots off the array's end, hence the repeated bounds test.
  // With views at 3 and 9 only, removing 9 leaves a count of 4, and indexes 8 to 4 are skipped.
  for (uint32_t i = m.viewArray.Count(); i--;)
    if (i < m.viewArray.Count() && m.viewArray[i])
      ManagerRemoveView(m.viewArray[i]);
  ManagerTargetReset();
  const AvModelApi &api = AvModel();
  // Closed after the views are gone, so that models deferred during their removal are included.
  for (uint32_t i = 0; i < m.releaseArray.Count(); ++i)
    api.close(m.releaseArray[i]);
  for (uint32_t i = 0; i < m.attachedModelArray.Count(); ++i)
    api.grClose(m.attachedModelArray[i]);
  m.releaseArray.Clear();
  m.attachedModelArray.Clear();
  m.viewArray.Clear();
  m.hoverList.Clear();
  m.reusableAgentArray.Clear();
  PartitionDestroy(&m.partition);
  PartitionInit(&m.partition);
  CProbeView probe;
  m.partition.m_nodeOffset = (uint32_t)ViewOffset(probe, &probe.m_partitionNode);
  m.partitionReady = false;
  m.controlledAgent = 0;
  m.markerId = 0;
  m.hideCount = 0;
  m.managerFlags = 0;
}

// The agent's slot must be empty. A larger id grows the array: with 5 slots, agent 9 makes it 10
// and zeroes slots 5 to 9, because lookups take null to mean no view.
void ManagerAddView(CAgentView *view) {
  Manager &m = M();
  uint32_t agent = view->m_agent;
  if (agent >= m.viewArray.Count()) {
    uint32_t old = m.viewArray.Count();
    m.viewArray.SetCount(agent + 1);
    m.viewArray.ZeroRange(old, agent + 1 - old);
  }
  ASSERT_MSG(!m.viewArray[agent], "!ManagerFindAgent(agent)");
  m.viewArray[agent] = view;
  (view->m_type == AV_TYPE_CHAR ? m.charViewList : m.otherViewList)
      .Link(view, LIST_LINK_BEFORE, nullptr);
  InsertIntoPartition(view);
  // The name flags follow the masks in force, so that a view arriving after a mask was set matches
  // those already there.
  if (m.alwaysNameMask && Accepts(view, m.alwaysNameMask))
    view->SetFlag(AV_FLAG_ALWAYS_NAME, true);
  if (m.nearNameMask && Accepts(view, m.nearNameMask))
    view->SetFlag(AV_FLAG_NEAR_NAME, true);
}

// Takes the view out of each structure that can hold it and deletes it, so the caller's pointer is
// dead afterwards. The links are members of the view, which is why the delete comes last.
void ManagerRemoveView(CAgentView *view) {
  Manager &m = M();
  TargetForget(view);
  if (view->m_flags & AV_FLAG_HOVER) {
    for (uint32_t i = 0; i < m.hoverList.Count(); ++i)
      if (m.hoverList[i] == view) {
        m.hoverList.DeleteUnordered(i);
        break;
      }
  }
  AvServ().selectForgetAgent(view->m_agent, view->m_type == AV_TYPE_CHAR);
  view->Shutdown();
  (view->m_type == AV_TYPE_CHAR ? m.charViewList : m.otherViewList).Unlink(view);
  uint32_t agent = view->m_agent;
  if (agent < m.viewArray.Count() && m.viewArray[agent] == view) {
    m.viewArray[agent] = nullptr;
    uint32_t count = m.viewArray.Count();
    // Empty slots at the end are dropped, so the count stays one above the highest agent id in
    // use.
    while (count && !m.viewArray[count - 1])
      --count;
    m.viewArray.Trunc(count);
  }
  ManagerPartitionRemove(view);
  delete view;
}

void ManagerPartitionRemove(CAgentView *view) {
  Manager &m = M();
  if (m.partitionReady)
    PartitionRemove(&m.partition, view);
}

// For a model that must not be closed at once: ManagerUpdate closes it at its next start, or
// ManagerDestroy if that comes first.
void ManagerDeferRelease(HModel model) {
  M().releaseArray.Add(model);
}

//============================================================================
// Frame
//============================================================================

void ManagerUpdate(float elapsed) {
  Manager &m = M();
  const AvServices &s = AvServ();
  for (uint32_t i = 0; i < m.releaseArray.Count(); ++i)
    AvModel().close(m.releaseArray[i]);
  m.releaseArray.Trunc(0);
  s.charAdvanceShared(elapsed);
  // On congestion all character views are shut down but stay registered, and the loop below still
  // updates them.
  if (s.charQueueCongested()) {
    LogMsg(2, u"Sequence queue congestion");
    s.charPreviewShutdown();
    for (CAgentView *view = m.charViewList.Head(); view; view = m.charViewList.Next(view))
      view->Shutdown();
  }
  // Goes by index and reads the count anew each time, since the array may shrink or gain empty
  // slots during an update.
  for (uint32_t i = 0; i < m.viewArray.Count(); ++i) {
    CAgentView *view = m.viewArray[i];
    if (!view)
      continue;
    view->Update(elapsed);
    // Filed again after its update, so that area queries and culling use the position the view has
    // now.
    InsertIntoPartition(view);
  }
}

namespace {

// Render lends its graphics models: keep a reference of our own until the
// next pass, so that picking never meets a model that went away meanwhile.
void RenderView(CAgentView *view, float elapsed) {
  Manager &m = M();
  uint32_t first = m.attachedModelArray.Count();
  // Culled when neither word carries this pass, meaning that no cell holding the view was visible
  // in either sense.
  uint32_t culled = view->m_partitionNode.words[0] != m.renderPass &&
                    view->m_partitionNode.words[1] != m.renderPass;
  view->Render(culled, elapsed, &m.attachedModelArray);
  uint32_t count = m.attachedModelArray.Count();
  for (uint32_t i = first; i < count; ++i)
    m.attachedModelArray[i] = AvModel().grDuplicate(m.attachedModelArray[i]);
  // Picking uses this range to find the view's models: with 12 models before it and 3 of its own,
  // the view gets first 12 and count 3.
  view->m_renderFirst = (uint16_t)first;
  view->m_renderCount = (uint16_t)(count - first);
}

}  // namespace

uint32_t ManagerRender(float elapsed, ModelRenderList *renderList) {
  Manager &m = M();
  const AvServices &s = AvServ();
  const AvModelApi &api = AvModel();
  s.charAdvancePointer(elapsed);
  // Releases the references kept for picking since the last pass; the view ranges recorded then
  // are renewed below.
  for (uint32_t i = 0; i < m.attachedModelArray.Count(); ++i)
    api.grClose(m.attachedModelArray[i]);
  m.attachedModelArray.Trunc(0);

  ++m.renderPass;
  if (m.partitionReady) {
    PartitionCollect(&m.partition, m.partition.m_full);
    for (uint32_t i = 0; i < m.partition.m_results.Count(); ++i) {
      PartitionCell *cell = m.partition.m_results[i];
      uint32_t visible = s.mapCellVisibility(cell->rect);
      // A view can be filed in several cells, and one visible cell is enough to stamp it.
      for (PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
        CAgentView *view = (CAgentView *)tag->item;
        if (visible & 1)
          view->m_partitionNode.words[0] = m.renderPass;
        if (visible & 2)
          view->m_partitionNode.words[1] = m.renderPass;
      }
    }
  }

  for (CAgentView *view = m.charViewList.Head(); view; view = m.charViewList.Next(view)) {
    s.transformPush();
    RenderView(view, elapsed);
    s.transformPop();
  }
  for (CAgentView *view = m.otherViewList.Head(); view; view = m.otherViewList.Next(view))
    RenderView(view, elapsed);
  // Mannequins come after all views, so no view's range covers them. Their models get references
  // of their own just as in RenderView.
  uint32_t first = m.attachedModelArray.Count();
  s.mannequinRender(elapsed, &m.attachedModelArray);
  for (uint32_t i = first; i < m.attachedModelArray.Count(); ++i)
    m.attachedModelArray[i] = api.grDuplicate(m.attachedModelArray[i]);

  uint32_t added = m.attachedModelArray.Count();
  // The caller's list receives separate references, because those in attachedModelArray are closed
  // at the next pass. The count is returned even without a list.
  if (renderList)
    for (uint32_t i = 0; i < added; ++i)
      renderList->Add(api.grDuplicate(m.attachedModelArray[i]));
  return added;
}

//============================================================================
// Queries and picking
//============================================================================

void ManagerEnumAgents(uint32_t mask, TArray<uint32_t> *ids) {
  ForEachView([&](CAgentView *view) {
    if (Accepts(view, mask))
      ids->Add(view->m_agent);
  });
}

// Works by cells: a view filed in a collected cell counts without being tested against the area
// itself. Views are gathered first and filtered after, and the shared array must be empty on
// entry, so Filter must not start another area query.
void ManagerEnumAgentsInArea(const float area[4], uint32_t mask, TArray<uint32_t> *ids) {
  Manager &m = M();
  ASSERT_MSG(!m.reusableAgentArray.Count(), "!s_reusableAgentArray.Count()");
  if (!m.partitionReady)
    return;
  PartitionCollect(&m.partition, PartitionGetCellRange(&m.partition, area));
  uint32_t pass = ++m.queryPass;
  for (uint32_t i = 0; i < m.partition.m_results.Count(); ++i)
    for (PartitionTag *tag = m.partition.m_results[i]->head; tag; tag = tag->cellNext) {
      CAgentView *view = (CAgentView *)tag->item;
      // The pass number keeps a view that lies in several cells from being listed twice.
      if (view->m_queryPass != pass) {
        view->m_queryPass = pass;
        m.reusableAgentArray.Add(view);
      }
    }
  for (uint32_t i = 0; i < m.reusableAgentArray.Count(); ++i)
    if (Accepts(m.reusableAgentArray[i], mask))
      ids->Add(m.reusableAgentArray[i]->m_agent);
  m.reusableAgentArray.Trunc(0);
}

// Casts a ray through the screen point and tries the views' own hit tests, then the models drawn
// in the last render. Only views in the current render pass take part, so ManagerRender has to
// have run. The hover list is brought up to date on the way, whatever the result.
CAgentView *ManagerPickAgent(uint32_t mask, const float screenPoint[2]) {
  Manager &m = M();
  const AvServices &s = AvServ();
  float origin[3], far[3], dir[3];
  s.screenToWorld(origin, screenPoint[0], screenPoint[1], false);
  s.screenToWorld(far, screenPoint[0], screenPoint[1], true);
  for (int i = 0; i < 3; ++i)
    dir[i] = far[i] - origin[i];
  float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (len == 0)
    return nullptr;
  for (float &d : dir)
    d /= len;

  float maxDistance = PICK_MAX_DISTANCE;
  float terrain = PICK_MAX_DISTANCE;
  // Terrain shortens the ray, so that nothing behind the ground is picked.
  if (s.mapQueryTerrainIntersect(origin, dir, &terrain) && terrain < maxDistance)
    maxDistance = terrain;
  float minDistance = PICK_MIN_DISTANCE;
  // Views well in front of the controlled one are left to the fallback: with the camera 1000 away
  // from it, scores up to 900 do not count here.
  if (CAgentView *controlled = ManagerFindAgent(ManagerGetControlledAgent()))
    minDistance = 0.9f * Distance3(origin, controlled->m_position);

  bool uiShown = ManagerIsUiShown();
  auto inPass = [&](CAgentView *view) {
    return view->m_partitionNode.words[0] == m.renderPass ||
           view->m_partitionNode.words[1] == m.renderPass;
  };
  // A vertical ray has no cursor cylinder test.
  bool slanted = dir[0] != 0 || dir[1] != 0;
  // Runs backwards because DeleteUnordered may fill the gap from the end. A view joins on the
  // tight slope and stays on the loose one, which keeps the flag steady near the edge.
  for (uint32_t i = m.hoverList.Count(); i--;) {
    CAgentView *view = m.hoverList[i];
    if (!inPass(view) || !Accepts(view, mask) || !uiShown || !slanted ||
        !view->HitTestCylinderRay(origin, dir, maxDistance, HOVER_SLOPE_LOOSE)) {
      m.hoverList.DeleteUnordered(i);
      view->SetFlag(AV_FLAG_HOVER, false);
    }
  }

  CAgentView *pick = nullptr;
  float bestScore = maxDistance;
  bool hover = uiShown && !(m.managerFlags & AV_MANAGER_NO_HOVER) && slanted;
  ForEachView([&](CAgentView *view) {
    float priority = 0;
    if (!inPass(view) || !view->Filter(mask, &priority))
      return;
    if (hover && !(view->m_flags & AV_FLAG_HOVER) &&
        view->HitTestCylinderRay(origin, dir, maxDistance, HOVER_SLOPE_TIGHT)) {
      m.hoverList.Add(view);
      view->SetFlag(AV_FLAG_HOVER, true);
    }
    // The best score so far is handed over as the limit, since priority only adds to the distance.
    float d = bestScore;
    if (!view->HitTest(origin, dir, &d))
      return;
    // A hit at 950 with priority 1 scores 1150 and loses to one at 1100 with priority 0. The clamp
    // keeps a high priority value from pushing a hit out of range altogether, and equal scores go
    // to the higher agent id.
    float score = std::min(priority * PICK_PRIORITY_UNITS + d, maxDistance);
    if (minDistance < score && score <= bestScore) {
      pick = view;
      bestScore = score;
    }
  });
  if (pick)
    return pick;

  // Second try, against the models themselves and with a near limit of only 20, so views close to
  // the camera get their chance.
  CAgentView *fallback = nullptr;
  float bestFallback = maxDistance;
  ForEachView([&](CAgentView *view) {
    float priority = 0;
    if (!inPass(view) || !view->m_renderCount || !view->Filter(mask, &priority))
      return;
    uint32_t end = std::min<uint32_t>(view->m_renderFirst + view->m_renderCount,
                                      m.attachedModelArray.Count());
    for (uint32_t i = view->m_renderFirst; i < end; ++i) {
      float d = maxDistance;
      if (!view->HitTestModel(m.attachedModelArray[i], origin, dir, &d))
        continue;
      float score = std::min(priority * PICK_PRIORITY_UNITS + d, maxDistance);
      if (score > PICK_FALLBACK_MIN && score <= bestFallback) {
        fallback = view;
        bestFallback = score;
      }
    }
  });
  return fallback;
}

//============================================================================
// Controlled agent, marker, focus point
//============================================================================

void ManagerSetControlledAgent(uint32_t agent) {
  Manager &m = M();
  const AvServices &s = AvServ();
  // Looked up before the id changes, as the old view has to be told and its name flags renewed. An
  // id without a character view is still stored.
  CAgentView *before = ManagerFindChar(m.controlledAgent);
  CAgentView *after = ManagerFindChar(agent);
  if (before)
    s.charSetControlled(before, false);
  if (after)
    s.charSetControlled(after, true);
  m.controlledAgent = agent;
  m.markerId = 0;
  if (agent == s.playerAgent())
    m.managerFlags &= ~AV_MANAGER_FOLLOW_OTHER;
  else
    m.managerFlags |= AV_MANAGER_FOLLOW_OTHER;
  // Whether an item is greyed depends on the controlled agent, so the item views are refreshed
  // once the new id is in place.
  for (CAgentView *view = m.otherViewList.Head(); view; view = m.otherViewList.Next(view))
    if (view->m_type == AV_TYPE_ITEM)
      s.itemRefresh(view);
  if (before)
    ApplyNameMasks(before);
  if (after)
    ApplyNameMasks(after);
}

void ManagerSetMarker(uint32_t markerId) {
  Manager &m = M();
  const AvServices &s = AvServ();
  // The marker comes from the server: an unknown one is logged and ignored
  // rather than asserted on.
  float position[2];
  if (!s.markerGet(markerId, position)) {
    LogMsg(2, u"ManagerSetMarker(%u): unknown marker, ignored", markerId);
    return;
  }
  CAgentView *before = ManagerFindChar(m.controlledAgent);
  if (before)
    s.charSetControlled(before, false);
  m.managerFlags |= AV_MANAGER_FOLLOW_OTHER;
  // A marker and a controlled agent exclude each other: this clears the agent, and
  // ManagerSetControlledAgent clears the marker.
  m.controlledAgent = 0;
  m.markerId = markerId;
  m.markerPoint[0] = position[0];
  m.markerPoint[1] = position[1];
  m.markerPoint[2] = s.mapGetAltitude(position[0], position[1], 0);
  for (CAgentView *view = m.otherViewList.Head(); view; view = m.otherViewList.Next(view))
    if (view->m_type == AV_TYPE_ITEM)
      s.itemRefresh(view);
  if (before)
    ApplyNameMasks(before);
}

uint32_t ManagerGetMarker() {
  return M().markerId;
}

void ManagerGetMarkerPoint(float point[3]) {
  const float *p = M().markerPoint;
  point[0] = p[0];
  point[1] = p[1];
  point[2] = p[2];
}

void ManagerSetMarkerPoint(const float point[3]) {
  float *p = M().markerPoint;
  p[0] = point[0];
  p[1] = point[1];
  p[2] = point[2];
}

void AvSetSkillTextOption(bool on) {
  M().skillTextOption = on;
}

bool AvGetSkillTextOption() {
  return M().skillTextOption;
}

//============================================================================
// Name masks, hiding, alerts, flags
//============================================================================

void ManagerSetAlwaysNameMask(uint32_t mask) {
  Manager &m = M();
  if (mask == m.alwaysNameMask)
    return;
  // Stored first, as views added or refreshed later read it from here; the views already present
  // are brought into line at once.
  m.alwaysNameMask = mask;
  ForEachView([&](CAgentView *view) { view->SetFlag(AV_FLAG_ALWAYS_NAME, Accepts(view, mask)); });
}

void ManagerSetNearNameMask(uint32_t mask) {
  Manager &m = M();
  if (mask == m.nearNameMask)
    return;
  m.nearNameMask = mask;
  ForEachView([&](CAgentView *view) { view->SetFlag(AV_FLAG_NEAR_NAME, Accepts(view, mask)); });
}

void ManagerRefreshNameFlags(CAgentView *view) {
  ApplyNameMasks(view);
}

// Calls nest through hideCount. From 0 the first hide sets -1 and suppresses the views, a second
// gives -2, and it takes two shows to get back to 0. Shows in excess count upwards, and as many
// hides are then used up before anything is hidden.
void ManagerHideAll() {
  Manager &m = M();
  if (m.hideCount) {
    --m.hideCount;
    return;
  }
  AvServ().selectSuspend(true);
  m.hideCount = -1;
  ForEachView([](CAgentView *view) { view->SetFlag(AV_FLAG_UI_SUPPRESSED, true); });
}

void ManagerShowAll() {
  Manager &m = M();
  // Only the step from -1 to 0 lifts the suppression.
  if (m.hideCount++ != -1)
    return;
  ForEachView([](CAgentView *view) { view->SetFlag(AV_FLAG_UI_SUPPRESSED, false); });
  AvServ().selectSuspend(false);
}

bool ManagerIsUiShown() {
  return M().hideCount >= 0;
}

void ManagerAlertAddRef() {
  ++M().refCountAlert;
}

void ManagerAlertRelease() {
  Manager &m = M();
  // Releases have to match AddRef calls; one too many would wrap the unsigned count and leave the
  // alert on.
  ASSERT_MSG(m.refCountAlert, "s_refCountAlert");
  --m.refCountAlert;
}

bool ManagerHasAlert() {
  return M().refCountAlert != 0;
}

void ManagerSetFlag(uint32_t flags) {
  M().managerFlags |= flags;
}

void ManagerClearFlag(uint32_t flags) {
  M().managerFlags &= ~flags;
}

bool ManagerTestFlag(uint32_t flags) {
  return (M().managerFlags & flags) != 0;
}

// True in observer mode even if the controlled agent is the player's own.
bool ManagerIsFollowingOther() {
  return AvServ().observerMode() || ManagerTestFlag(AV_MANAGER_FOLLOW_OTHER);
}

//============================================================================
// Target cycle
//============================================================================

CAgentView *ManagerTargetNearest(uint32_t mask) {
  // Starts a fresh cycle, so that the following next and previous steps continue from the nearest
  // view with nothing else offered yet.
  ManagerTargetReset();
  if (!TargetBegin(mask))
    return nullptr;
  CAgentView *best = nullptr;
  float bestScore = 0;
  ForEachView([&](CAgentView *view) {
    float score;
    // Stricter than the stepping calls: a score of exactly 4500 is refused here, and equal scores
    // go to the lower agent id.
    if (TargetScore(view, &score) && score < TARGET_MAX_SCORE && (!best || score < bestScore)) {
      best = view;
      bestScore = score;
    }
  });
  if (best)
    M().cycler.offered.Link(best, LIST_LINK_BEFORE, nullptr);
  return TargetSet(best);
}

CAgentView *ManagerTargetNext(uint32_t mask) {
  if (!TargetBegin(mask))
    return nullptr;
  return TargetStep(true);
}

CAgentView *ManagerTargetPrevious(uint32_t mask) {
  if (!TargetBegin(mask))
    return nullptr;
  return TargetStep(false);
}

CAgentView *ManagerTargetScreenRight(uint32_t mask) {
  return TargetScreen(mask, true);
}

CAgentView *ManagerTargetScreenLeft(uint32_t mask) {
  return TargetScreen(mask, false);
}

// The views stay alive and are only unlinked, which makes each of them count as not yet offered.
void ManagerTargetReset() {
  TargetCycler &c = M().cycler;
  c.current = nullptr;
  c.mask = 0;
  while (CAgentView *view = c.offered.Head())
    c.offered.Unlink(view);
}

CAgentView *ManagerTargetCurrent() {
  return M().cycler.current;
}
