// The layout helper's node walks. Both walks run over the node list in
// creation order: a container's children follow it up to the null entry
// that closes it, so each walk returns the index of the last node it
// visited.
#include "engine/controls/ctllayout.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/pool.h"
#include "engine/frame/frplace.h"

namespace Ui {

namespace {

// A size large enough to mean no limit. SetDims puts it in for a 0 component of a maximum, and
// Measure for a 0 component of maxDims.
constexpr float UNBOUNDED = 100000;
constexpr uint32_t ADVANCE = CLayout::ADVANCE_H | CLayout::ADVANCE_V;
// Covers the three exclusive kinds, 1, 2 and 4, but not the keep-space bit 8, which is combined
// with any of them.
constexpr uint8_t KIND_MASK = 0x7;
constexpr uint8_t KIND_MAXIMUM = 1;
constexpr uint8_t KIND_MINIMUM = 2;
constexpr uint8_t KIND_EXACT = 4;
constexpr uint8_t KIND_KEEP_SPACE = 8;
constexpr const char *POOL_TAG = "Ui::CLayout::SizeNode";

CPool s_pool;

// Nodes are built in place in pool memory, so they must go back through FreeNode, which runs the
// destructor and returns the same size, and not through delete.
CLayout::SizeNode *NewNode() {
  return new (PoolAlloc(&s_pool, sizeof(CLayout::SizeNode), POOL_TAG)) CLayout::SizeNode;
}

void FreeNode(CLayout::SizeNode *node) {
  node->~SizeNode();
  PoolFree(&s_pool, node, sizeof(CLayout::SizeNode));
}

bool RectIsValid(const FrameRect &r) {
  return r.x1 >= r.x0 && r.y1 >= r.y0;
}

// Each axis needs a placement, and no more than one of its two sides or fill. CENTER belongs to
// both masks, so it satisfies either axis.
void ValidateFlags(uint32_t flags) {
  ASSERT_MSG(flags & CLayout::HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
  ASSERT_MSG(flags & CLayout::VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
  ASSERT_MSG(!((flags & CLayout::LEFT) && (flags & CLayout::RIGHT)),
             "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
  ASSERT_MSG(!((flags & CLayout::BOTTOM) && (flags & CLayout::TOP)),
             "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
  ASSERT_MSG(!((flags & CLayout::FILL_H) && (flags & (CLayout::LEFT | CLayout::RIGHT))),
             "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
  ASSERT_MSG(!((flags & CLayout::FILL_V) && (flags & (CLayout::BOTTOM | CLayout::TOP))),
             "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

// The sides a node's margins are taken from: its anchored side, or both
// when centred or filling.
void Inset(FrameRect *rect, const CLayout::SizeNode *node, uint32_t flags) {
  const float *m = node->m_margins;
  // An anchored node's opposite margin is left for LayoutNode to take once the node is placed.
  // With margins of 4 left and 6 right, an x range of 0 to 100 becomes 4 to 100 when anchored
  // left, but 4 to 94 when centred or filling.
  if (flags & CLayout::LEFT) {
    FrameMarginsShrink(m[0], FRAME_MARGINS_LEFT, rect);
  } else if (flags & CLayout::RIGHT) {
    FrameMarginsShrink(m[2], FRAME_MARGINS_RIGHT, rect);
  } else {
    FrameMarginsShrink(m[0], FRAME_MARGINS_LEFT, rect);
    FrameMarginsShrink(m[2], FRAME_MARGINS_RIGHT, rect);
  }
  if (flags & CLayout::BOTTOM) {
    FrameMarginsShrink(m[1], FRAME_MARGINS_BOTTOM, rect);
  } else if (flags & CLayout::TOP) {
    FrameMarginsShrink(m[3], FRAME_MARGINS_TOP, rect);
  } else {
    FrameMarginsShrink(m[1], FRAME_MARGINS_BOTTOM, rect);
    FrameMarginsShrink(m[3], FRAME_MARGINS_TOP, rect);
  }
}

// Where a content of size lies in rect, by the node's anchors.
FrameRect Fit(const FrameRect &rect, FramePoint size, uint32_t flags) {
  // The content is cut down to the rectangle, so the result never reaches outside it.
  float w = std::min(size.x, rect.x1 - rect.x0);
  float h = std::min(size.y, rect.y1 - rect.y0);
  FrameRect r = rect;
  if (flags & CLayout::LEFT) {
    r.x1 = r.x0 + w;
  } else if (flags & CLayout::RIGHT) {
    r.x0 = r.x1 - w;
  } else if (!(flags & CLayout::FILL_H)) {
    // Centring splits the spare room evenly: a width of 40 in 0 to 100 lies at 30 to 70. A filling
    // node skips this and keeps the whole width.
    r.x0 = rect.x0 + (rect.x1 - rect.x0 - w) / 2;
    r.x1 = r.x0 + w;
  }
  // y runs upwards, so the bottom anchor keeps y0 and the top anchor keeps y1.
  if (flags & CLayout::BOTTOM) {
    r.y1 = r.y0 + h;
  } else if (flags & CLayout::TOP) {
    r.y0 = r.y1 - h;
  } else if (!(flags & CLayout::FILL_V)) {
    r.y0 = rect.y0 + (rect.y1 - rect.y0 - h) / 2;
    r.y1 = r.y0 + h;
  }
  return r;
}

}  // namespace

// ---- Nodes -----------------------------------------------------------------------

void CLayout::SizeNode::SetDims(const FramePoint &dims, uint32_t dimsType) {
  uint8_t kind;
  m_dims = dims;
  switch (dimsType) {
    case DIMS_MAXIMUM:
      kind = KIND_MAXIMUM;
      if (m_dims.x == 0)
        m_dims.x = UNBOUNDED;
      if (m_dims.y == 0)
        m_dims.y = UNBOUNDED;
      break;
    case DIMS_MINIMUM:
      kind = KIND_MINIMUM;
      break;
    case DIMS_EXACT:
      kind = KIND_EXACT;
      break;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'dimsType'");
      return;
  }
  // Replaces the kind but keeps the keep-space bit, so SetDims and SetKeepSpace may be called in
  // either order.
  m_dimsKind = (uint8_t)((m_dimsKind & ~KIND_MASK) | kind);
}

void CLayout::SizeNode::SetMargins(float left, float bottom, float right, float top) {
  m_margins[0] = left;
  m_margins[1] = bottom;
  m_margins[2] = right;
  m_margins[3] = top;
}

void CLayout::SizeNode::SetKeepSpace(bool keep) {
  m_dimsKind = (uint8_t)(keep ? m_dimsKind | KIND_KEEP_SPACE : m_dimsKind & ~KIND_KEEP_SPACE);
}

// ---- Building --------------------------------------------------------------------

CLayout::CLayout() = default;

CLayout::~CLayout() {
  Clear();
}

// Frees the nodes, which the layout owns; pointers returned while building are dead after this.
// The null entries only close containers and have nothing to free.
void CLayout::Clear() {
  for (uint32_t i = 0; i < m_nodes.Count(); ++i) {
    if (m_nodes[i])
      FreeNode(m_nodes[i]);
  }
  m_nodes.Clear();
}

void CLayout::SetFrame(uint32_t frameId) {
  m_frameId = frameId;
}

// Turns the two place numbers into margin flags. Left with a centred vertical place and advance
// gives LEFT, CENTER and ADVANCE_H, 0x86: the side bit decides its own axis, and CENTER only the
// axis without one.
uint32_t CLayout::PlacementFlags(uint32_t hPlace, uint32_t vPlace, bool advance) {
  static const uint32_t H[4] = {LEFT, CENTER, RIGHT, FILL_H};
  static const uint32_t V[4] = {TOP, CENTER, BOTTOM, FILL_V};
  if (hPlace >= 4) {
    ASSERT_ALWAYS("No valid case for switch variable 'hPlace'");
    return 0;
  }
  if (vPlace >= 4) {
    ASSERT_ALWAYS("No valid case for switch variable 'vPlace'");
    return 0;
  }
  uint32_t flags = H[hPlace] | V[vPlace];
  // A centred axis gets no advance bit, since the node touches neither side that the remaining
  // room could be cut from.
  if (advance) {
    if (hPlace != 1)
      flags |= ADVANCE_H;
    if (vPlace != 1)
      flags |= ADVANCE_V;
  }
  return flags;
}

// Adds a node with no size limit: a maximum of 0 x 0, which SetDims turns into the unbounded size.
// The layout keeps ownership, and the returned pointer is for setting margins and dimensions.
CLayout::SizeNode *CLayout::Append(uint32_t type, uint32_t flags) {
  SizeNode *node = NewNode();
  node->m_nodeType = type;
  node->m_marginFlags = flags;
  node->SetDims({0, 0}, DIMS_MAXIMUM);
  m_nodes.Add(node);
  return node;
}

CLayout::SizeNode *CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, bool advance) {
  uint32_t flags = PlacementFlags(hPlace, vPlace, advance);
  // The valid places give non-zero flags, so 0 means that PlacementFlags has refused one. Only a
  // first node is let through with it.
  if (m_nodes.Count() || flags)
    ValidateFlags(flags);
  return Append(CODE_COLUMN, flags);
}

CLayout::SizeNode *CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, bool advance) {
  uint32_t flags = PlacementFlags(hPlace, vPlace, advance);
  if (m_nodes.Count() || flags)
    ValidateFlags(flags);
  return Append(CODE_ROW, flags);
}

CLayout::SizeNode *CLayout::AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace,
                                     bool advance) {
  // A frame cannot be the root; a row or column must have been opened first.
  ASSERT_MSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
  uint32_t flags = PlacementFlags(hPlace, vPlace, advance);
  ValidateFlags(flags);
  SizeNode *node = Append(CODE_FRAME, flags);
  node->m_childCode = childCode;
  return node;
}

// The spacer acts only along its parent's axis. If it is centred on that axis it has no advance
// bit there and takes no room.
CLayout::SizeNode *CLayout::AddMarginFrame(float size, uint32_t hPlace, uint32_t vPlace) {
  ASSERT_MSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
  uint32_t flags = PlacementFlags(hPlace, vPlace, true);
  ASSERT_MSG(flags, "marginFlags");
  ASSERT_MSG(!(flags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
  SizeNode *node = Append(CODE_MARGIN_FRAME, flags);
  node->m_spacer = size;
  return node;
}

// The null entry ends the child loop of the innermost open container in both walks. Each BeginRow
// and BeginColumn needs its own End, so that the list finishes on the root's null.
void CLayout::End() {
  ASSERT_MSG(m_nodes.Count(), "m_nodes.Count()");
  m_nodes.Add(nullptr);
}

// Drops the placement bits of an axis the node does not advance on. A left and top spacer in a
// column arrives with only ADVANCE_V, loses LEFT and keeps TOP, so its size counts as height.
// MeasureNode tests the horizontal sides first and would otherwise count it as width.
uint32_t CLayout::AdjustMarginFlags(uint32_t flags) {
  if (!(flags & ADVANCE_H))
    flags &= ~(uint32_t)HORIZONTAL_MASK;
  if (!(flags & ADVANCE_V))
    flags &= ~(uint32_t)VERTICAL_MASK;
  return flags;
}

// ---- Walks -----------------------------------------------------------------------

bool CLayout::Present(const SizeNode *node) const {
  // Rows, columns and spacers are always present. A frame node needs an existing child that is
  // either shown or keeps its space; without a child, keep-space does not help.
  if (node->m_nodeType != CODE_FRAME)
    return true;
  uint32_t child = FrameGetChild(m_frameId, (int32_t)node->m_childCode);
  if (!child)
    return false;
  return FrameIsShown(child) || (node->m_dimsKind & KIND_KEEP_SPACE);
}

// Keeps the advance bit of the parent's own axis only. A node with both advance bits uses up width
// in a row and height in a column, never both.
uint32_t CLayout::EffectiveFlags(const SizeNode *node, uint32_t parentMask) const {
  uint32_t flags = node->m_marginFlags;
  // Centred on both axes, the node lies over its siblings' room and takes none of it, whatever its
  // advance bits.
  if ((flags & ~ADVANCE) == CENTER)
    return CENTER;
  return flags & (~ADVANCE | parentMask);
}

// Steps to the next child of a row or column: null at the list's closing
// entry (or, in a list without one, at its end). A row's children must
// advance sideways, a column's downwards.
CLayout::SizeNode *CLayout::NextChild(uint32_t *index, bool row) {
  // The index ends on the closing entry, so when a nested container returns, its parent's next
  // step reaches the following sibling. A leaf leaves the index on itself, which works the same
  // way.
  ++*index;
  if (*index >= m_nodes.Count()) {
    ASSERT_ALWAYS("node == NULL");
    *index = m_nodes.Count() - 1;
    return nullptr;
  }
  SizeNode *child = m_nodes[*index];
  if (child && row)
    ASSERT_MSG(child->m_marginFlags & HORIZONTAL_MASK,
               "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
  else if (child)
    ASSERT_MSG(child->m_marginFlags & VERTICAL_MASK,
               "node->m_marginFlags.TestBits(VERTICAL_MASK)");
  return child;
}

// Returns the size the node wants, margins included, and moves index to the last entry of its
// subtree. Rows and columns call this for each child with the room still left, and their own
// maximum narrows what the children are offered.
FramePoint CLayout::MeasureNode(uint32_t *index, uint32_t parentMask, FramePoint maxDims) {
  SizeNode *node = m_nodes[*index];
  ASSERT_MSG(node, "node");
  bool present = Present(node);
  float hSum = node->m_margins[0] + node->m_margins[2];
  float vSum = node->m_margins[1] + node->m_margins[3];
  FramePoint avail = maxDims;
  // A maximum counts the margins in: with a maximum width of 100 and margins of 4 and 6, the
  // content is offered at most 90.
  if ((node->m_dimsKind & KIND_MASK) == KIND_MAXIMUM) {
    avail.x = std::min(avail.x, node->m_dims.x);
    avail.y = std::min(avail.y, node->m_dims.y);
  }
  // Margins wider than the room leave 0 rather than a negative size.
  FramePoint local = {std::max(avail.x - hSum, 0.0f), std::max(avail.y - vSum, 0.0f)};
  ASSERT_MSG(local.x >= 0.0f, "localMaxDims.x >= 0.0f");
  ASSERT_MSG(local.y >= 0.0f, "localMaxDims.y >= 0.0f");
  bool exact = (node->m_dimsKind & KIND_MASK) == KIND_EXACT;
  // An exact size on both axes needs no answer from the child. If one component is 0, the child is
  // still measured for that axis.
  bool skipQuery = exact && node->m_dims.x != 0 && node->m_dims.y != 0;

  FramePoint size = {0, 0};
  switch (node->m_nodeType) {
    case CODE_COLUMN:
    case CODE_ROW: {
      bool row = node->m_nodeType == CODE_ROW;
      uint32_t mask = row ? ADVANCE_H : ADVANCE_V;
      FramePoint remaining = local;
      while (SizeNode *child = NextChild(index, row)) {
        // Advancing children line up, so their sizes add and the next one is offered less: in a
        // row 100 wide, a first child of 30 leaves 70. A child that does not advance shares the
        // room and only raises the running size to its own. Across the axis the largest child
        // counts.
        bool advances = (EffectiveFlags(child, mask) & ADVANCE) != 0;
        FramePoint got = MeasureNode(index, mask, remaining);
        if (row) {
          if (advances) {
            size.x += got.x;
            remaining.x = std::max(remaining.x - got.x, 0.0f);
          } else {
            size.x = std::max(size.x, got.x);
          }
          size.y = std::max(size.y, got.y);
        } else {
          if (advances) {
            size.y += got.y;
            remaining.y = std::max(remaining.y - got.y, 0.0f);
          } else {
            size.y = std::max(size.y, got.y);
          }
          size.x = std::max(size.x, got.x);
        }
      }
      break;
    }
    case CODE_FRAME:
      if (present && !skipQuery)
        FrameMeasure(&size, FrameGetChild(m_frameId, (int32_t)node->m_childCode), local);
      break;
    case CODE_MARGIN_FRAME: {
      ASSERT_MSG(!skipQuery, "!skipQuery");
      // Uses the same parent-axis mask as LayoutNode, so that the measured size and the placed gap
      // agree.
      uint32_t flags = AdjustMarginFlags((parentMask | ~ADVANCE) & node->m_marginFlags);
      if (flags & (LEFT | RIGHT))
        size.x = node->m_spacer;
      else if (flags & (BOTTOM | TOP))
        size.y = node->m_spacer;
      break;
    }
  }
  // An absent frame gives up its margins as well as its size, so its siblings close up.
  if (!present)
    return {0, 0};
  // Exact and minimum sizes apply to the content, and the margins come on top: an exact width of
  // 100 with margins of 4 and 6 returns 110.
  if (exact) {
    if (node->m_dims.x != 0)
      size.x = node->m_dims.x;
    if (node->m_dims.y != 0)
      size.y = node->m_dims.y;
  } else if ((node->m_dimsKind & KIND_MASK) == KIND_MINIMUM) {
    if (node->m_dims.x != 0)
      size.x = std::max(size.x, node->m_dims.x);
    if (node->m_dims.y != 0)
      size.y = std::max(size.y, node->m_dims.y);
  }
  return {size.x + hSum, size.y + vSum};
}

// Places the node's subtree in rect and returns what is left of rect for the next sibling. Like
// MeasureNode, it moves index to the last entry of the subtree. An absent frame returns rect
// unchanged.
FrameRect CLayout::LayoutNode(uint32_t *index, uint32_t parentMask, FrameRect rect) {
  ASSERT_MSG(RectIsValid(rect), "MathRectIsValid(rect)");
  SizeNode *node = m_nodes[*index];
  ASSERT_MSG(node, "node");
  const FrameRect given = rect;
  bool present = Present(node);
  uint32_t flags = EffectiveFlags(node, parentMask);
  float hSum = node->m_margins[0] + node->m_margins[2];
  float vSum = node->m_margins[1] + node->m_margins[3];
  if (present)
    Inset(&rect, node, flags);

  switch (node->m_nodeType) {
    case CODE_COLUMN:
    case CODE_ROW: {
      bool row = node->m_nodeType == CODE_ROW;
      uint32_t mask = row ? ADVANCE_H : ADVANCE_V;
      // Measures with a copy of the index, because the placing loop below has to walk the same
      // children again. Nested containers repeat this, so a frame two containers deep can be
      // measured twice in one layout.
      uint32_t start = *index;
      FramePoint measured =
          MeasureNode(&start, parentMask, {rect.x1 - rect.x0 + hSum, rect.y1 - rect.y0 + vSum});
      // The margins were added to the room passed in, for MeasureNode to take off, and are part of
      // its result, so they come off again to leave the content alone.
      FramePoint content = {std::max(measured.x - hSum, 0.0f), std::max(measured.y - vSum, 0.0f)};
      FrameRect fixed = Fit(rect, content, flags);
      ASSERT_MSG(RectIsValid(fixed), "MathRectIsValid(fixedRect)");
      // Each child gets what the one before it left over, so creation order decides who sits
      // nearest the anchored side.
      while (NextChild(index, row))
        fixed = LayoutNode(index, mask, fixed);
      // The children used up fixed and not rect, so the container's own share is cut from rect
      // here. flags holds one advance bit at most, that of the parent's axis; a filling container
      // gives up its content size from the bottom or the left.
      if (flags & ADVANCE_V)
        FrameMarginsShrink(content.y, flags & TOP ? FRAME_MARGINS_TOP : FRAME_MARGINS_BOTTOM,
                           &rect);
      else if (flags & ADVANCE_H)
        FrameMarginsShrink(content.x, flags & RIGHT ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT,
                           &rect);
      break;
    }
    case CODE_FRAME: {
      if (!present)
        break;
      FrameMarginsParams params = {};
      bool exact = (node->m_dimsKind & KIND_MASK) == KIND_EXACT;
      bool minimum = (node->m_dimsKind & KIND_MASK) == KIND_MINIMUM;
      if (node->m_dims.x != 0) {
        if (exact && !(flags & FILL_H)) {
          params.inputMask |= FrameMarginsParams::INPUT_WIDTH_FIXED;
          params.width = node->m_dims.x;
        } else if (minimum) {
          params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MAX;
          params.width = node->m_dims.x;
        } else {
          // A maximum includes the margins, so they are taken off before the size goes to the
          // frame: 60 with margins of 4 and 6 gives 50.
          params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MIN;
          params.width = std::max(node->m_dims.x - hSum, 0.0f);
        }
      }
      if (node->m_dims.y != 0) {
        if (exact && !(flags & FILL_V)) {
          params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_FIXED;
          params.height = node->m_dims.y;
        } else if (minimum) {
          params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MAX;
          params.height = node->m_dims.y;
        } else {
          params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MIN;
          params.height = std::max(node->m_dims.y - vSum, 0.0f);
        }
      }
      FrameMarginsPlace(FrameGetChild(m_frameId, (int32_t)node->m_childCode), flags, &rect,
                        &params);
      break;
    }
    case CODE_MARGIN_FRAME: {
      // Only the sides along the parent's axis survive, so the gap is cut from the side the spacer
      // is anchored to.
      uint32_t adjusted = AdjustMarginFlags((parentMask | ~ADVANCE) & node->m_marginFlags);
      if (adjusted & FRAME_MARGINS_EDGE_FLAGS)
        FrameMarginsShrink(node->m_spacer, adjusted & FRAME_MARGINS_EDGE_FLAGS, &rect);
      break;
    }
  }

  if (present) {
    // Takes the opposite margin that Inset left. A column with content 20 wide, anchored left in a
    // row from 0 to 100 with margins of 4 and 6, moves the left edge to 4, then 24, then 30, where
    // the next sibling starts.
    if (flags & ADVANCE_H) {
      if (flags & LEFT)
        FrameMarginsShrink(node->m_margins[2], FRAME_MARGINS_LEFT, &rect);
      else if (flags & RIGHT)
        FrameMarginsShrink(node->m_margins[0], FRAME_MARGINS_RIGHT, &rect);
    } else if (hSum != 0) {
      // Without a horizontal advance the margins only concern this node, so the next sibling gets
      // the full width back. In a column 100 wide, every child starts again from 0 to 100.
      rect.x0 = given.x0;
      rect.x1 = given.x1;
    }
    if (flags & ADVANCE_V) {
      if (flags & BOTTOM)
        FrameMarginsShrink(node->m_margins[3], FRAME_MARGINS_BOTTOM, &rect);
      else if (flags & TOP)
        FrameMarginsShrink(node->m_margins[1], FRAME_MARGINS_TOP, &rect);
    } else if (vSum != 0) {
      rect.y0 = given.y0;
      rect.y1 = given.y1;
    }
  }
  ASSERT_MSG(RectIsValid(rect), "MathRectIsValid(rect)");
  return rect;
}

// Needs SetFrame first, and a tree whose containers are all closed. An empty tree places nothing.
void CLayout::Layout(const FrameRect &rect) {
  ASSERT_MSG(m_frameId, "m_frameId");
  if (!m_nodes.Count())
    return;
  uint32_t index = 0;
  // The root is treated as the child of a column; what it leaves of the rectangle is not used.
  LayoutNode(&index, ADVANCE_V, rect);
  // The walk must end on the last entry. A second root, or nodes added after the root was closed,
  // would leave the index short of it.
  ASSERT_MSG(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
  ASSERT_MSG(*m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

void CLayout::Measure(FramePoint *out, const FramePoint &maxDims) {
  ASSERT_MSG(out, "out");
  *out = {0, 0};
  ASSERT_MSG(m_frameId, "m_frameId");
  if (!m_nodes.Count())
    return;
  // Zero means no limit to the caller, but taken literally it would offer the nodes no room at
  // all.
  FramePoint dims = {maxDims.x != 0 ? maxDims.x : UNBOUNDED,
                     maxDims.y != 0 ? maxDims.y : UNBOUNDED};
  uint32_t index = 0;
  *out = MeasureNode(&index, ADVANCE_V, dims);
  ASSERT_MSG(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
  ASSERT_MSG(*m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

}  // namespace Ui
