#include <unordered_map>
#include <vector>

#include "engine/gr/grlightpart.h"
#include "engine/map/environment/envlight.h"
#include "engine/services/partition.h"

// The light zones keep their ranged omni lights in the engine's spatial
// partition. That partition finds its node inside each item; lights carry
// none, so each light gets a small proxy that holds the node and names the
// light.

namespace {

struct Proxy {
  PartitionNode node;  // at offset 0: the partition's node offset
  void *item;
};

struct LightPartition : IPartition {
  std::unordered_map<void *, Proxy *> proxies;
  std::vector<void *> items;  // the lights of the cell last read
};

LightPartition *Of(IPartition *p) { return static_cast<LightPartition *>(p); }

IPartition *Init() {
  auto *p = new LightPartition;
  PartitionInit(p);
  return p;
}

void Setup(IPartition *p, const float rect[4], uint32_t tilesPerCell) {
  PartitionSetup(p, rect, tilesPerCell);
}

void InsertCircle(IPartition *p, void *item, float x, float y, float radius) {
  Proxy *&proxy = Of(p)->proxies[item];
  if (!proxy) {
    proxy = new Proxy{{nullptr, nullptr, {0, 0, 0, 0}, {-1, -1}}, item};
  }
  PartitionInsertCircle(p, proxy, x, y, radius);
}

void Remove(IPartition *p, void *item) {
  auto it = Of(p)->proxies.find(item);
  if (it == Of(p)->proxies.end())
    return;
  PartitionRemove(p, it->second);
  delete it->second;
  Of(p)->proxies.erase(it);
}

void RemoveAll(IPartition *p) {
  PartitionRemoveAll(p);
  for (auto &entry : Of(p)->proxies)
    delete entry.second;
  Of(p)->proxies.clear();
}

// The light side counts cell columns and rows inclusively; the partition's
// ends are exclusive. An empty range becomes one whose start passes its end.
PartitionCellRange CellRange(IPartition *p, const float rect[4]) {
  PartitionRange r = PartitionGetCellRange(p, rect);
  if (r.x1 <= r.x0 || r.y1 <= r.y0)
    return PartitionCellRange{1, 1, 0, 0};
  return PartitionCellRange{r.x0, r.y0, r.x1 - 1, r.y1 - 1};
}

void Collect(IPartition *p, const PartitionCellRange &range) {
  if (range.x1 < range.x0 || range.y1 < range.y0) {
    p->m_results.SetCount(0);
    return;
  }
  PartitionCollect(p, PartitionRange{range.x0, range.y0, range.x1 + 1, range.y1 + 1});
}

uint32_t CollectedCount(IPartition *p) { return p->m_results.Count(); }

uint32_t CellItems(IPartition *p, uint32_t collected, void *const **items) {
  std::vector<void *> &out = Of(p)->items;
  out.clear();
  if (collected < p->m_results.Count())
    for (PartitionTag *tag = p->m_results[collected]->head; tag; tag = tag->cellNext)
      out.push_back(static_cast<Proxy *>(tag->item)->item);
  *items = out.data();
  return (uint32_t)out.size();
}

void Destroy(IPartition *p) {
  RemoveAll(p);
  PartitionDestroy(p);
  delete Of(p);
}

const GrLightPartitionProcs s_procs = {Init,    Setup,          InsertCircle, Remove,    RemoveAll,
                                       CellRange, Collect,      CollectedCount, CellItems, Destroy};

}  // namespace

const GrLightPartitionProcs &EnvLightPartitionProcs() { return s_procs; }
