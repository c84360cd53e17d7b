// Tooltips: each frame's definition, and the one tooltip frame shown for
// the frame under the mouse.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frtip.h"
#include "engine/frame/frtip_internal.h"

namespace {

// One heap block per frame; the copied create block follows it.
struct FrameTipDef {
  // The style flags for the tooltip frame; Show adds FRAME_STYLE_POPUP to them.
  uint32_t tipFlags;
  FrameProc frameProc;  // null: no tooltip
  // Points just behind this struct when createBytes is not 0; otherwise it is the caller's own
  // pointer, which must then stay valid as long as the definition.
  void *createParam;
  uint32_t createBytes;
  // The anchor flags pick a point on the owner's rect, the align flags the point of the tooltip
  // that is laid on it.
  uint32_t anchorFlags;
  uint32_t alignFlags;
  float offsetX, offsetY;
};

// By default the tooltip's lower left corner sits on the owner's upper right corner.
constexpr uint32_t DEFAULT_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t DEFAULT_ALIGN = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;
constexpr int32_t TIP_CHILD_CODE = -1;

// Set even when that frame has no tooltip, so that one defined later appears at once through
// Reshow.
Frame *s_active;  // owner of the current tooltip

FrameTipDef *DefOf(const Frame *frame) {
  return (FrameTipDef *)frame->tooltip;
}

// Looked up by its child code each time, so no pointer to a destroyed tooltip is kept.
Frame *TipFrame() {
  if (!FrameHasRoot())
    return nullptr;
  return FrameFindChild(&FrameGetRoot()->relation, TIP_CHILD_CODE);
}

void DestroyTipFrame() {
  if (Frame *tip = TipFrame())
    FrameDestroy(tip->msg.m_frameId);
  FrameTipSetFrame(0);
}

void Show(Frame *owner) {
  FrameTipDef *def = DefOf(owner);
  if (!def || !def->frameProc)
    return;
  ASSERT_MSG(owner == s_active, "this == s_active");
  // Creating and measuring run the tooltip's procedure, which may destroy either frame. The id is
  // kept because it can still be checked when the pointer no longer can.
  uint32_t ownerId = owner->msg.m_frameId;
  uint32_t tip = FrameCreate(0, def->tipFlags | FRAME_STYLE_POPUP, TIP_CHILD_CODE, def->frameProc,
                             def->createParam, nullptr);
  if (!tip || !CMsg::Validate(ownerId))
    return;
  FrameTipSetFrame(tip);
  FrameSetMouseFlags(tip, 0, ~0u);
  Frame *record = FrameFromId(tip);
  FramePoint size = FramePlacementMeasure(record, 0, 0);
  if (!CMsg::Validate(tip) || !CMsg::Validate(ownerId))
    return;
  // Read again: a FrameSetTooltip call in the meantime may have replaced the block and freed the
  // old one.
  def = DefOf(owner);
  ASSERT_MSG(def, "m_tip");
  const FrameRect &r = owner->placement.m_frameRect;
  uint32_t anchor = def->anchorFlags, align = def->alignFlags;
  // Left wins over right and bottom over top; with neither, the middle is used. For an owner from
  // (10, 20) to (110, 40) and a 50 by 30 tooltip, the defaults give (110, 40), while aligning
  // right and top gives (60, 10).
  float ax = anchor & FRAME_TIP_LEFT ? r.x0 : anchor & FRAME_TIP_RIGHT ? r.x1 : (r.x0 + r.x1) / 2;
  float ay = anchor & FRAME_TIP_BOTTOM ? r.y0 : anchor & FRAME_TIP_TOP ? r.y1 : (r.y0 + r.y1) / 2;
  float x = align & FRAME_TIP_LEFT ? ax : align & FRAME_TIP_RIGHT ? ax - size.x : ax - size.x / 2;
  float y = align & FRAME_TIP_BOTTOM ? ay : align & FRAME_TIP_TOP ? ay - size.y : ay - size.y / 2;
  FramePlacementSetRect(record, x + def->offsetX, y + def->offsetY, size.x, size.y,
                        FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

// The owner's tooltip is made again when it is the current one.
void Reshow(Frame *owner) {
  if (owner != s_active)
    return;
  DestroyTipFrame();
  // Checked again in case destroying the old tooltip changed the active frame.
  if (s_active == owner)
    Show(owner);
}

// Carries over only the placement, so growing the block does not lose it. The caller frees the old
// block and fills the bytes behind the new one.
FrameTipDef *NewDef(FrameTipDef *old, uint32_t createBytes) {
  auto *def = (FrameTipDef *)MEM_ALLOC(sizeof(FrameTipDef) + createBytes, 0);
  memset(def, 0, sizeof(*def));
  if (old) {
    def->anchorFlags = old->anchorFlags;
    def->alignFlags = old->alignFlags;
    def->offsetX = old->offsetX;
    def->offsetY = old->offsetY;
  } else {
    def->anchorFlags = DEFAULT_ANCHOR;
    def->alignFlags = DEFAULT_ALIGN;
  }
  return def;
}

Frame *Need(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  return FrameFromId(frame);
}

}  // namespace

void FrameTipActivate(Frame *owner) {
  if (owner == s_active)
    return;
  Frame *tip = TipFrame();
  // Moving onto a frame inside the tooltip keeps the tooltip up.
  if (tip && owner && tip->relation.IsAncestorOf(owner))
    return;
  DestroyTipFrame();
  // Set before Show, which asserts it.
  s_active = owner;
  if (!owner)
    return;
  ASSERT_MSG(CMsg::Validate(owner->msg.m_frameId), "CMsg::Validate(id)");
  Show(owner);
}

void FrameTipRelease(Frame *frame) {
  // The tooltip goes before the block is freed, since its create parameter may point into that
  // block.
  if (frame == s_active) {
    DestroyTipFrame();
    s_active = nullptr;
  }
  MemFree(frame->tooltip);
  frame->tooltip = nullptr;
}

void FrameSetTooltip(uint32_t frame, uint32_t tipStyle, FrameProc proc, void *createParam,
                     uint32_t createBytes) {
  Frame *record = Need(frame);
  ASSERT_MSG(proc, "frameProc");
  ASSERT_MSG(!createBytes || createParam, "!createBytes || createParam");
  FrameTipDef *def = DefOf(record);
  // The block is reused when the new data is no larger than the data last stored.
  if (!def || def->createBytes < createBytes) {
    FrameTipDef *grown = NewDef(def, createBytes);
    MemFree(def);
    record->tooltip = def = grown;
  }
  def->tipFlags = tipStyle;
  def->frameProc = proc;
  def->createBytes = createBytes;
  if (createBytes) {
    memcpy(def + 1, createParam, createBytes);
    def->createParam = def + 1;
  } else {
    def->createParam = createParam;
  }
  Reshow(record);
}

void FrameSetTooltipPlacement(uint32_t frame, uint32_t anchorFlags, uint32_t alignFlags,
                              const FramePoint &offset) {
  Frame *record = Need(frame);
  FrameTipDef *def = DefOf(record);
  // Placement may be set before there is a tooltip. The zeroed block has no frameProc, so nothing
  // is shown until FrameSetTooltip supplies one.
  if (!def) {
    def = (FrameTipDef *)MEM_ALLOC(sizeof(FrameTipDef), 0);
    memset(def, 0, sizeof(*def));
    record->tooltip = def;
  }
  def->anchorFlags = anchorFlags;
  def->alignFlags = alignFlags;
  def->offsetX = offset.x;
  def->offsetY = offset.y;
  Reshow(record);
}

void FrameClearTooltip(uint32_t frame) {
  Frame *record = Need(frame);
  FrameTipDef *def = DefOf(record);
  if (!def)
    return;
  // The block and its placement stay for the next FrameSetTooltip. The frame also stays active, so
  // a new tooltip shows without another mouse move.
  def->tipFlags = 0;
  def->frameProc = nullptr;
  def->createParam = nullptr;
  def->createBytes = 0;
  if (record == s_active)
    DestroyTipFrame();
}

bool FrameHasTooltip(uint32_t frame) {
  FrameTipDef *def = DefOf(Need(frame));
  return def && def->frameProc;
}

uint32_t FrameGetTooltipFrame() {
  Frame *tip = TipFrame();
  return tip ? tip->msg.m_frameId : 0;
}
