// The cell map of a world: per cell of CELL_SIZE units, the set of agents
// whose presence touches it, in two links (link 0: visible solid presence,
// link 1: reach).
#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent_internal.h"

CAgentCellMap::~CAgentCellMap() {
  for (uint32_t link = 0; link < LINKS; ++link) {
    for (uint32_t i = 0; i < m_cells[link].Count(); ++i)
      delete m_cells[link][i];
  }
}

// The bounds are half-open: x1 and y1 are one past the last cell. Dims of {-2, -2, 2, 2} give 4 *
// 4 = 16 cells in each link.
void CAgentCellMap::SetBounds(const AgentCellRect &dims) {
  m_dims = dims;
  uint32_t count = (uint32_t)((dims.x1 - dims.x0) * (dims.y1 - dims.y0));
  for (uint32_t link = 0; link < LINKS; ++link) {
    TArray<CBitArray *> &cells = m_cells[link];
    // Surplus arrays are deleted before SetCount drops their pointers, because the map owns them.
    for (uint32_t i = count; i < cells.Count(); ++i)
      delete cells[i];
    // Taken before SetCount, so that growing allocates just the added slots; when shrinking, the
    // loop below does not run.
    uint32_t oldCount = cells.Count();
    cells.SetCount(count);
    for (uint32_t i = oldCount; i < count; ++i)
      cells[i] = new CBitArray;
  }
}

// Edges may equal x1 or y1 because they are exclusive ends. A rectangle wholly outside collapses
// to an empty one: with x bounds 0 to 4, a span of 6 to 8 becomes 4 to 4 and covers no cell.
AgentCellRect CAgentCellMap::Clamp(const AgentCellRect &rect) const {
  auto clamp = [](int8_t v, int8_t lo, int8_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  return AgentCellRect{clamp(rect.x0, m_dims.x0, m_dims.x1), clamp(rect.y0, m_dims.y0, m_dims.y1),
                       clamp(rect.x1, m_dims.x0, m_dims.x1), clamp(rect.y1, m_dims.y0, m_dims.y1)};
}

uint32_t CAgentCellMap::Index(int32_t x, int32_t y) const {
  // Row by row from the lower corner: with dims {-2, -2, 2, 2}, cell (1, -1) is 1 * 4 + 3 = 7.
  return (uint32_t)((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0));
}

const CBitArray *CAgentCellMap::Cell(uint32_t link, int32_t x, int32_t y) const {
  ASSERT(link < LINKS);
  ASSERT(x >= m_dims.x0 && x < m_dims.x1 && y >= m_dims.y0 && y < m_dims.y1);
  return m_cells[link][Index(x, y)];
}

bool CAgentCellMap::Move(uint32_t link, uint32_t agent, AgentCellRect *stored,
                         const AgentCellRect &newRect) {
  ASSERT(link < LINKS);
  AgentCellRect rect = Clamp(newRect);
  if (rect == *stored)
    return false;
  ASSERT(rect.x1 >= rect.x0);
  ASSERT(rect.y1 >= rect.y0);
  ASSERT(rect.x0 >= m_dims.x0);
  ASSERT(rect.y0 >= m_dims.y0);
  ASSERT(rect.x1 <= m_dims.x1);
  ASSERT(rect.y1 <= m_dims.y1);
  // Clamped again in case the bounds shrank since it was stored.
  AgentCellRect old = Clamp(*stored);
  TArray<CBitArray *> &cells = m_cells[link];
  // Old cells are cleared before new ones are set; the other way round, cells in both rectangles
  // would lose the agent.
  for (int32_t y = old.y0; y < old.y1; ++y) {
    for (int32_t x = old.x0; x < old.x1; ++x) {
      cells[Index(x, y)]->BitClear(agent);  // drops trailing zero words
    }
  }
  for (int32_t y = rect.y0; y < rect.y1; ++y) {
    for (int32_t x = rect.x0; x < rect.x1; ++x)
      cells[Index(x, y)]->BitSet(agent);
  }
  *stored = rect;
  return true;
}

// The result is the union over the cells, so an agent that spans several appears once. An empty
// rectangle leaves the result empty.
void CAgentCellMap::Query(CBitArray *result, uint32_t link, const AgentCellRect &query) const {
  ASSERT(link < LINKS);
  AgentCellRect rect = Clamp(query);
  result->SetCount(0);
  for (int32_t y = rect.y0; y < rect.y1; ++y) {
    for (int32_t x = rect.x0; x < rect.x1; ++x)
      result->Or(*m_cells[link][Index(x, y)]);
  }
}

// Works in world units and accepts the upper edges, unlike Cell, where x1 and y1 are already
// outside.
void CAgentCellMap::CheckPoint(const AgentPoint &point) const {
  ASSERT_MSG(point.x >= m_dims.x0 * CELL_SIZE, "point.position.x >= m_dims.x0 * CELL_SIZE");
  ASSERT_MSG(point.y >= m_dims.y0 * CELL_SIZE, "point.position.y >= m_dims.y0 * CELL_SIZE");
  ASSERT_MSG(point.x <= m_dims.x1 * CELL_SIZE, "point.position.x <= m_dims.x1 * CELL_SIZE");
  ASSERT_MSG(point.y <= m_dims.y1 * CELL_SIZE, "point.position.y <= m_dims.y1 * CELL_SIZE");
}
