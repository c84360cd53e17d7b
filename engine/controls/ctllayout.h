// The layout helper: a small tree of rows and columns, built once when a
// window is created, that places the window's child frames inside the
// rectangle FRAME_MSG_LAYOUT gives and reports the size the tree wants
// for FRAME_MSG_MEASURE. UI units, y upwards. UI thread only.
//
//   layout.BeginColumn(0, 0, false);
//     layout.AddFrame(CODE_OK, 3, 2, true)->SetMargins(4, 4, 4, 4);
//   layout.End();
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

namespace Ui {

class CLayout {
public:
  // Margin flags of a node.
  enum : uint32_t {
    BOTTOM = 0x1,
    CENTER = 0x2,  // centred on every axis without another bit
    LEFT = 0x4,
    RIGHT = 0x8,
    TOP = 0x10,
    FILL_H = 0x20,
    FILL_V = 0x40,
    ADVANCE_H = 0x80,   // the node's width leaves its parent's remaining rectangle
    ADVANCE_V = 0x100,  // the node's height does
    HORIZONTAL_MASK = 0x2E,
    VERTICAL_MASK = 0x53,
  };
  // Node types.
  enum : uint32_t { CODE_COLUMN = 0, CODE_FRAME = 1, CODE_MARGIN_FRAME = 2, CODE_ROW = 3 };
  // Kinds of SetDims.
  enum : uint32_t { DIMS_MAXIMUM = 0, DIMS_MINIMUM = 1, DIMS_EXACT = 2 };

  class SizeNode {
  public:
    virtual ~SizeNode() = default;
    // Maximum: a 0 component means unbounded. Exact: a 0 component is
    // measured.
    virtual void SetDims(const FramePoint &dims, uint32_t dimsType);
    virtual void SetMargins(float left, float bottom, float right, float top);
    // A hidden frame keeps its room.
    virtual void SetKeepSpace(bool keep);

    uint32_t m_childCode = 0;
    float m_spacer = 0;  // margin frames
    FramePoint m_dims = {1e30f, 1e30f};
    uint8_t m_dimsKind = 0;  // 1 maximum, 2 minimum, 4 exact, 8 keep space
    float m_margins[4] = {0, 0, 0, 0};  // left, bottom, right, top
    uint32_t m_marginFlags = 0;
    uint32_t m_nodeType = CODE_COLUMN;
  };

  CLayout();
  virtual ~CLayout();
  CLayout(const CLayout &) = delete;
  CLayout &operator=(const CLayout &) = delete;

  void Clear();
  void SetFrame(uint32_t frameId);
  uint32_t GetFrame() const { return m_frameId; }

  // hPlace 0 left, 1 centre, 2 right, 3 fill; vPlace 0 top, 1 centre,
  // 2 bottom, 3 fill. advance: the node's size leaves the parent's
  // remaining rectangle on every axis it is not centred on.
  SizeNode *BeginColumn(uint32_t hPlace, uint32_t vPlace, bool advance);
  SizeNode *BeginRow(uint32_t hPlace, uint32_t vPlace, bool advance);
  SizeNode *AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, bool advance);
  // A spacer of size units; never fills.
  SizeNode *AddMarginFrame(float size, uint32_t hPlace, uint32_t vPlace);
  // Closes the most recently opened row or column.
  void End();

  void Layout(const FrameRect &rect);
  // A 0 component of maxDims means unbounded.
  void Measure(FramePoint *out, const FramePoint &maxDims);

  // The margin flags a margin frame acts on.
  virtual uint32_t AdjustMarginFlags(uint32_t flags);

  static uint32_t PlacementFlags(uint32_t hPlace, uint32_t vPlace, bool advance);

private:
  SizeNode *Append(uint32_t type, uint32_t flags);
  bool Present(const SizeNode *node) const;
  uint32_t EffectiveFlags(const SizeNode *node, uint32_t parentMask) const;
  SizeNode *NextChild(uint32_t *index, bool row);
  FramePoint MeasureNode(uint32_t *index, uint32_t parentMask, FramePoint maxDims);
  FrameRect LayoutNode(uint32_t *index, uint32_t parentMask, FrameRect rect);

  uint32_t m_frameId = 0;
  TArray<SizeNode *> m_nodes{64};
};

}  // namespace Ui
