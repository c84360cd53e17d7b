// Overlap avoidance: bubbles, name plates and party icons are sorted by the
// height of their boxes every pass and each is raised above every earlier
// box it overlaps. The pass only relinks the objects' own links.
#include <algorithm>
#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

constexpr uint32_t AVOID_SLOTS = 8;

THashTable<AtAvoidNode, THashKeyVal> s_avoidTable;
TList<AtAvoidNode> s_sortedLists[2];
TList<AtAvoidNode> *s_sortedList;
uint32_t s_avoidCount;
bool s_avoidSetUp;

float Centre(const CAtBase *at) {
  return at->m_rect.y0 + (at->m_rect.y1 - at->m_rect.y0) / 2;
}

bool Overlap(const FrameRect &a, const FrameRect &b) {
  return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) &&
         std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

void SetUp() {
  if (s_avoidSetUp)
    return;
  const AtAvoidNode probe;
  const char *base = (const char *)&probe;
  s_avoidTable.SetLinkOffset((uint32_t)((const char *)&probe.m_hashLink - base), AVOID_SLOTS);
  for (TList<AtAvoidNode> &list : s_sortedLists)
    list.SetLinkOffset((int32_t)((const char *)&probe.m_sortedLink - base));
  s_sortedList = &s_sortedLists[0];
  s_avoidSetUp = true;
}

void Insert(AtAvoidNode *node) {
  float centre = Centre(node->m_owner);
  for (AtAvoidNode *n = s_sortedList->Head(); n; n = s_sortedList->Next(n))
    if (Centre(n->m_owner) > centre) {
      s_sortedList->Link(node, LIST_LINK_BEFORE, n);
      return;
    }
  s_sortedList->Link(node, LIST_LINK_BEFORE, nullptr);
}

void Settle() {
  for (AtAvoidNode *node = s_sortedList->Head(); node; node = s_sortedList->Next(node)) {
    CAtAvoid *at = node->m_owner;
    for (AtAvoidNode *earlier = s_sortedList->Prev(node); earlier;) {
      const FrameRect &other = earlier->m_owner->m_rect;
      if (!Overlap(at->m_rect, other)) {
        earlier = s_sortedList->Prev(earlier);
        continue;
      }
      float d = other.y1 - at->m_rect.y0;
      at->m_rect.y0 += d;
      at->m_rect.y1 += d;
      at->m_placement.y += d;
      earlier = s_sortedList->Prev(node);
    }
    at->ApplyPlacement();
  }
}

}  // namespace

CAtAvoid::CAtAvoid(uint32_t frameId, uint32_t agent) : CAtBase(frameId, agent) {
  SetUp();
  m_node.m_value = agent;
  m_node.m_owner = this;
  s_avoidTable.HashAdd(&m_node, m_node.GetHash());
  ++s_avoidCount;
}

CAtAvoid::~CAtAvoid() {
  m_node.m_sortedLink.RemoveFromRing();
  m_node.m_sortedLink.Reset((unsigned_ptr)&m_node);
  s_avoidTable.Unlink(&m_node);
  ASSERT_MSG(s_avoidCount > 0, "s_avoidCount > 0");
  --s_avoidCount;
}

void AtAvoidStartup() {
  ASSERT_MSG(!s_avoidCount, "!s_avoidCount");
  SetUp();
}

void AtAvoidShutdown() {
  if (!s_avoidSetUp)
    return;
  // A text whose frame still lives goes with its frame, so that the frame
  // never keeps a freed object in its slot.
  while (AtAvoidNode *node = s_avoidTable.Head()) {
    CAtAvoid *at = node->m_owner;
    uint32_t frame = at->m_frameId;
    if (FrameIsValid(frame) && !FrameIsDestroying(frame) && FrameDestroy(frame) &&
        s_avoidTable.Head() != node)
      continue;
    at->~CAtAvoid();
    MemFree(at);
  }
}

uint32_t AtAvoidCount() {
  return s_avoidCount;
}

void AtAvoidUpdate() {
  SetUp();
  // The texts project with the transforms the view loaded for this pass.
  AtSaveCamera();
  s_sortedList = s_sortedList == &s_sortedLists[0] ? &s_sortedLists[1] : &s_sortedLists[0];
  ASSERT_MSG(!s_sortedList->Head(), "!s_sortedList->Head()");
  for (AtAvoidNode *node = s_avoidTable.Head(); node; node = s_avoidTable.Next(node)) {
    CAtAvoid *at = node->m_owner;
    at->UpdatePlacement();
    node->m_sortedLink.RemoveFromRing();
    node->m_sortedLink.Reset((unsigned_ptr)node);
    if (!(at->m_flags & AT_FLAG_HIDDEN))
      Insert(node);
  }
  Settle();
}
