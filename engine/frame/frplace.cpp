/*
 * Works out where frames stand on the screen, in UI units with the origin at the bottom left and y
 * growing upwards. Setters only store a wish and queue the frame; FrameLayoutPass later takes
 * frames off the queue, computes a rectangle from the wish, the form and measuring, and applies
 * it. Applying stores the frame, client and clip rectangles, tells the frame and queues its
 * children, which are placed against the new values. Messages run handlers that may destroy the
 * frame, so the layout code keeps the id and checks it after sending. Root size, pixel size, hooks
 * and queue are shared by all frames.
 */
#include "engine/frame/frplace.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/frame/franchor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace_internal.h"
#include "engine/gr/grtrans.h"

namespace {

// Rectangles closer than this count as unchanged, so that float noise
// causes no layouts, messages or content rebuilds.
constexpr float NEARLY = 0.1f;
// Where "no limit" is asked for in measuring.
constexpr float UNLIMITED = 100000.0f;

// Screens below either size are scaled down to it; smaller diagonals than
// these (squared, in pixels) are enlarged, or get smaller text.
constexpr uint32_t MIN_WIDTH = 792;
constexpr uint32_t MIN_HEIGHT = 536;
constexpr uint64_t MIN_DIAGONAL_SQ = 913936;     // 956 pixels
constexpr uint64_t SMALL_DIAGONAL_SQ = 1638400;  // 1280 pixels

// The screen's size in UI units, which is also the root's rectangle.
float s_rootSize[2] = {1024, 768};
// UI units per pixel: 1 divided by the scale.
float s_pixelSize = 1;
// The size last given to FrameSetScreenSize; scale changes pass it in again to recompute the root.
uint32_t s_screenPixels[2];
FramePlaceHooks s_hooks;

// Frames waiting for the layout pass, first queued first served. The
// link's offset is read off the first frame queued: every frame record has
// the same layout.
TList<Frame> &LayoutQueue() {
  static TList<Frame> queue;
  return queue;
}

void LinkQueued(Frame *frame) {
  TList<Frame> &queue = LayoutQueue();
  if (queue.m_linkOffset == LINK_OFFSET_UNINIT)
    queue.SetLinkOffset((int32_t)((uintptr_t)&frame->placement.m_queueLink - (uintptr_t)frame));
  queue.Link(frame, LIST_LINK_BEFORE, nullptr);
}

bool RectIsValid(const FrameRect &r) { return r.x0 <= r.x1 && r.y0 <= r.y1; }

bool RectNearlyEqual(const FrameRect &a, const FrameRect &b) {
  return std::fabs(a.x0 - b.x0) < NEARLY && std::fabs(a.y0 - b.y0) < NEARLY &&
         std::fabs(a.x1 - b.x1) < NEARLY && std::fabs(a.y1 - b.y1) < NEARLY;
}

// Compares extents only, so a frame that merely moved does not count as resized.
bool SizeNearlyEqual(const FrameRect &a, const FrameRect &b) {
  return std::fabs((a.x1 - a.x0) - (b.x1 - b.x0)) < NEARLY &&
         std::fabs((a.y1 - a.y0) - (b.y1 - b.y0)) < NEARLY;
}

FrameRect RootRect() { return {0, 0, s_rootSize[0], s_rootSize[1]}; }

// Such frames are clipped by the root and not by their parent.
bool IsTopLevel(const Frame *frame) {
  return (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

uint32_t IdOf(const Frame *frame) { return frame->msg.m_frameId; }

bool Alive(uint32_t id) { return CMsg::Validate(id); }

// The parent's client size, or the root's for the root.
FramePoint ParentClientSize(const Frame *frame) {
  const Frame *parent = frame->relation.GetParent();
  if (!parent)
    return {s_rootSize[0], s_rootSize[1]};
  const FrameRect &c = parent->placement.m_clientRect;
  return {c.x1 - c.x0, c.y1 - c.y0};
}

// One axis of a position record resolved in a parent extent W.
void ResolveAxis(bool lo, bool hi, float l, float r, float extent, float *x0, float *x1) {
  // The anchors decide what the two values mean. With both they are the margins to each side; with
  // the low one alone, distances from the low side; with the high one alone, distances from the
  // high side: 300 and 100 in an extent of 800 give 500 to 700. With neither they reach out from
  // the centre: 50 and 50 give 350 to 450.
  if (lo && hi) {
    *x0 = l;
    *x1 = extent - r > l ? extent - r : l;
  } else if (lo) {
    *x0 = l;
    *x1 = r;
  } else if (hi) {
    *x0 = extent - l;
    *x1 = extent - r;
  } else {
    *x0 = extent / 2 - l;
    *x1 = extent / 2 + r;
  }
  // A reversed pair becomes an empty extent at its upper value, so the result is never inside out.
  if (*x1 < *x0)
    *x0 = *x1;
}

// The edge values of one axis for a rectangle at x of width w.
void SetAxis(bool lo, bool hi, float x, float w, float extent, float *l, float *r) {
  // The reverse of ResolveAxis: x 500 and width 200 in an extent of 800, anchored to the high
  // side, are stored as 300 and 100, which resolve to 500 to 700 again.
  if (lo && hi) {
    *l = x;
    *r = extent - x - w;
  } else if (lo) {
    *l = x;
    *r = x + w;
  } else if (hi) {
    *l = extent - x;
    *r = extent - x - w;
  } else {
    *l = extent / 2 - x;
    *r = x + w - extent / 2;
  }
}

// A new extent for one axis, keeping the anchored edge (or the centre).
void SizeAxis(bool lo, bool hi, float w, float *l, float *r) {
  // A negative size becomes 1. Zero is kept, because layout reads it as a size still to be found.
  if (w < 0)
    w = 1;
  // Between two anchors the parent's extent sets the size, so the wish is ignored.
  if (lo && hi)
    return;
  if (lo) {
    *r = *l + w;
  } else if (hi) {
    *l = *r + w;
  } else {
    // Half the difference is how far the middle lies off the parent's centre, and it is kept: 60
    // and 40 sized to 200 become 110 and 90, both 10 below the centre.
    float d = (*r - *l) / 2;
    *l = w / 2 - d;
    *r = w / 2 + d;
  }
}

void QueueChildren(Frame *frame) {
  for (Frame *child = frame->relation.GetRelative(FRAME_RELATION_FIRST_CHILD, nullptr); child;
       child = frame->relation.GetRelative(FRAME_RELATION_NEXT_CHILD, &child->relation))
    FramePlacementQueue(child, false);
}

void ContentChanged(Frame *frame, bool rebuild) {
  if (s_hooks.contentChanged)
    s_hooks.contentChanged(frame, rebuild);
}

// The parent's part of a change: parents that follow their children's
// sizes hear of it.
void PropagateToParent(Frame *frame) {
  Frame *parent = frame->relation.GetParent();
  if (!parent)
    return;
  // The two styles work apart: one passes the change further up through the parent, the other only
  // queues the parent and asks for its layout message.
  if (frame->style & FRAME_STYLE_PARENT_RECALC)
    FramePlacementPropagateChange(parent);
  if (frame->style & FRAME_STYLE_PARENT_LAYOUT)
    FramePlacementQueue(parent, true);
}

// Negative values become 0 before the conversion to unsigned.
uint32_t RoundUnsigned(float v) { return v > 0 ? MathRoundToUnsigned(v) : 0; }

// Where a queued frame goes on the screen.
FrameRect ComputeRect(Frame *frame) {
  Frame *parent = frame->relation.GetParent();
  if (!parent)
    return RootRect();
  const FrameRect &pc = parent->placement.m_clientRect;
  // The parent's client rectangle as it is: position, minimum size and scrolling play no part.
  if (frame->style & FRAME_STYLE_FILL_PARENT)
    return pc;

  uint32_t id = IdOf(frame);
  FramePoint parentSize = {pc.x1 - pc.x0, pc.y1 - pc.y0};
  FrameRect resolved = FramePlacementResolve(frame);
  float w = resolved.x1 - resolved.x0;
  float h = resolved.y1 - resolved.y0;
  // A size of 0 means that the record leaves it open. The form is asked first, measuring second,
  // and each fills only what is still 0.
  if (w == 0 || h == 0) {
    uint32_t whole[2] = {RoundUnsigned(parentSize.x), RoundUnsigned(parentSize.y)};
    uint32_t form[2];
    FormGetControlSize(frame, whole, form);
    if (w == 0)
      w = (float)form[0];
    if (h == 0)
      h = (float)form[1];
  }
  if (w == 0 || h == 0) {
    // A size already known is what measuring gets as available; an open one gets the root's. With
    // width 200 and an open height, only the measured height is used.
    FramePoint measured =
        FramePlacementMeasure(frame, w != 0 ? w : s_rootSize[0], h != 0 ? h : s_rootSize[1]);
    // The empty rectangle is not used: the layout pass checks the id before applying it.
    if (!Alive(id))
      return {0, 0, 0, 0};
    if (w == 0)
      w = measured.x;
    if (h == 0)
      h = measured.y;
  }
  // Raises sizes from any of the sources above. Only the minimum is applied here.
  FramePoint minSize = FramePlacementGetMinSize(frame);
  if (w < minSize.x)
    w = minSize.x;
  if (h < minSize.y)
    h = minSize.y;

  float ox = 0, oy = 0;
  uint32_t anchors = frame->placement.m_position.anchorFlags;
  if (!(anchors & FRAME_ANCHOR_UNPLACED)) {
    ox = resolved.x0;
    oy = resolved.y0;
    // With an open height the resolved bottom is the top line itself, so the height is taken off
    // below it: a line at 500 and a measured height of 40 give 460 to 500.
    if ((anchors & FRAME_ANCHOR_TOP) && resolved.y1 - resolved.y0 == 0)
      oy = resolved.y0 - h;  // grows downwards from its top line
  } else if (frame->formControl != FORM_CONTROL_NONE) {
    // Form positions run down from the parent's top.
    int32_t offset[2] = {MathRoundToInt(pc.x0), MathRoundToInt(s_rootSize[1] - pc.y1)};
    uint32_t whole[2] = {RoundUnsigned(parentSize.x), RoundUnsigned(parentSize.y)};
    uint32_t own[2] = {RoundUnsigned(w), RoundUnsigned(h)};
    int32_t pos[2];
    FormGetControlPosition(frame, offset, whole, own, pos);
    ox = (float)pos[0];
    // Turned back to upwards: in a parent 400 high, a form position of 30 and a height of 50 give
    // a bottom at 320.
    oy = parentSize.y - (float)pos[1] - h;
  }

  FrameRect r;
  // Modal popups stand in the middle of the screen, whatever their position record or the parent's
  // scrolling says.
  if ((frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_MODAL)) ==
      (FRAME_STYLE_POPUP | FRAME_STYLE_MODAL)) {
    r.x0 = s_rootSize[0] / 2 - w / 2;
    r.y0 = s_rootSize[1] / 2 - h / 2;
  } else {
    // The parent's scroll offset moves its children here, which is why scrolling queues them.
    r.x0 = (float)parent->placement.m_scroll[0] + pc.x0 + ox;
    r.y0 = (float)parent->placement.m_scroll[1] + pc.y0 + oy;
  }
  r.x1 = r.x0 + w;
  r.y1 = r.y0 + h;
  if (r.x1 < r.x0)
    r.x0 = r.x1;
  if (r.y1 < r.y0)
    r.y0 = r.y1;
  return r;
}

// Stores the rectangle and tells the frame; false when it died of it.
bool Apply(Frame *frame, FrameRect r) {
  ASSERT_MSG(RectIsValid(r), "MathRectIsValid(rect)");
  uint32_t id = IdOf(frame);
  FramePlacement &pl = frame->placement;
  Frame *parent = frame->relation.GetParent();

  if (frame->style & FRAME_STYLE_POPUP) {
    // Popups are kept on the screen.
    float dx = r.x0 < 0 ? -r.x0 : r.x1 - s_rootSize[0] > 0 ? -(r.x1 - s_rootSize[0]) : 0;
    float dy = r.y0 < 0 ? -r.y0 : r.y1 - s_rootSize[1] > 0 ? -(r.y1 - s_rootSize[1]) : 0;
    // After the shift, the part of a popup larger than the screen is cut off.
    r.x0 = std::fmax(r.x0 + dx, 0.0f);
    r.x1 = std::fmin(r.x1 + dx, s_rootSize[0]);
    r.y0 = std::fmax(r.y0 + dy, 0.0f);
    r.y1 = std::fmin(r.y1 + dy, s_rootSize[1]);
  }

  // Compared with the stored rectangle, which is replaced only on a real change. Small drifts
  // therefore add up against the old value until they count.
  bool frameChanged = !RectNearlyEqual(r, pl.m_frameRect);
  bool sizeChanged = false;
  if (frameChanged) {
    sizeChanged = !SizeNearlyEqual(r, pl.m_frameRect);
    pl.m_frameRect = r;
  }

  FrameRect outer = FramePlacementGetOuterClipRect(frame);
  bool clippedOut = std::fmin(r.x1, outer.x1) <= std::fmax(r.x0, outer.x0) ||
                    std::fmin(r.y1, outer.y1) <= std::fmax(r.y0, outer.y0);
  if (clippedOut != (frame->state.Test(FRAME_STATE_CLIPPED_OUT) != 0))
    frame->state.Set(0, 0, FRAME_STATE_CLIPPED_OUT);

  FrameRect insets = FramePlacementGetInsets(frame);
  if (!Alive(id))
    return false;
  FrameRect client = {r.x0 + insets.x0, r.y0 + insets.y0, r.x1 - insets.x1, r.y1 - insets.y1};
  // Insets wider than the frame would turn the client inside out: 0 to 10 with 8 on each side
  // gives 8 to 2, which becomes empty at 2.
  if (client.x1 < client.x0)
    client.x0 = client.x1;
  if (client.y1 < client.y0)
    client.y0 = client.y1;
  bool clientChanged = !RectNearlyEqual(client, pl.m_clientRect);
  bool clientSizeChanged = false;
  if (clientChanged) {
    clientSizeChanged = !SizeNearlyEqual(client, pl.m_clientRect);
    pl.m_clientRect = client;
  }

  FrameRect clip;
  // This is the clip that children get. Usually it is handed down unchanged from the parent, or
  // from the root for popups and overlays; a frame that clips its children or is scrolled narrows
  // it to its own client rectangle.
  if (!parent) {
    clip = RootRect();
  } else if (!(frame->style & FRAME_STYLE_CLIP_CHILDREN) &&
             !frame->state.Test(FRAME_STATE_SCROLLED)) {
    clip = IsTopLevel(frame) ? RootRect() : parent->placement.m_clipRect;
  } else {
    const FrameRect &pclip = parent->placement.m_clipRect;
    clip = {std::fmax(client.x0, pclip.x0), std::fmax(client.y0, pclip.y0),
            std::fmin(client.x1, pclip.x1), std::fmin(client.y1, pclip.y1)};
  }
  // Without overlap the clip becomes empty, not reversed.
  if (clip.x1 < clip.x0)
    clip.x0 = clip.x1;
  if (clip.y1 < clip.y0)
    clip.y0 = clip.y1;
  bool clipChanged = !RectNearlyEqual(clip, pl.m_clipRect);
  if (clipChanged)
    pl.m_clipRect = clip;

  // The second argument asks for a rebuild, needed when a size changed; a mere shift passes false.
  if (frameChanged)
    ContentChanged(frame, sizeChanged);
  if (clientSizeChanged)
    ContentChanged(frame, true);
  else if (clientChanged || clipChanged)
    ContentChanged(frame, false);

  // Children are placed and clipped against these two rectangles. They land behind this frame in
  // the queue, so they run once it is done.
  if (clientChanged || clipChanged)
    QueueChildren(frame);

  if (clientSizeChanged || frame->state.Test(FRAME_STATE_LAYOUT_PENDING)) {
    // Cleared before the message, so a layout that the handler asks for stays pending for another
    // round.
    frame->state.Set(0, FRAME_STATE_LAYOUT_PENDING, 0);
    // The frame's rectangle seen from the client's corner: a left inset of 5 gives x0 = -5.
    FrameRect rel = {r.x0 - client.x0, r.y0 - client.y0, r.x1 - client.x0, r.y1 - client.y0};
    FrameLayoutRec rec = {client.x1 - client.x0, client.y1 - client.y0, rel, rel};
    frame->msg.Send(FRAME_MSG_LAYOUT, &rec, nullptr);
    if (!Alive(id))
      return false;
  }

  // The state bit is set at the end of the first layout, so a new or reset frame hears its place
  // even if the rectangle did not change.
  if (parent && (frameChanged || !frame->state.Test(FRAME_STATE_LAID_OUT))) {
    const FrameRect &pc = parent->placement.m_clientRect;
    FramePlacedRec rec = {r.x0 - pc.x0, r.y0 - pc.y0, r.x1 - r.x0,
                          r.y1 - r.y0,  pc.x1 - pc.x0, pc.y1 - pc.y0};
    frame->msg.Send(FRAME_MSG_PLACED, &rec, nullptr);
    if (!Alive(id))
      return false;
  }
  return true;
}

// With the rectangles emptied, the next layout takes real ones as changed and sends the messages
// again. Each frame is queued before its children, which the layout pass skips until their parent
// is laid out.
void ResetSubtree(Frame *frame) {
  frame->state.Set(0, FRAME_STATE_LAID_OUT, 0);
  frame->placement.m_clientRect = {};
  frame->placement.m_clipRect = {};
  frame->placement.m_frameRect = {};
  FramePlacementQueue(frame, false);
  for (Frame *child = frame->relation.GetRelative(FRAME_RELATION_FIRST_CHILD, nullptr); child;
       child = frame->relation.GetRelative(FRAME_RELATION_NEXT_CHILD, &child->relation))
    ResetSubtree(child);
}

// The projection over r, looking at it from the near plane; the view is
// reset.
void SetOrthoTransform(const FrameRect &r) {
  GrTransformLoadIdentity(0);
  GrTransformLoadIdentity(1);
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  // An empty rectangle leaves the identity and avoids the division by zero.
  if (w <= 0 || h <= 0)
    return;
  float nearPoint[3];
  GrTransformScreenToWorld(nearPoint, 0, 0, false);
  float z = nearPoint[2];
  // Scale and shift together map the left edge to -z and the right edge to z, and likewise bottom
  // and top.
  float scale[3] = {z * 2 / w, z * 2 / h, z};
  float translate[3] = {-z * 2 / w * (r.x0 + r.x1) / 2, -z * 2 / h * (r.y0 + r.y1) / 2, 0};
  GrTransformScaleTranslate(0, scale, translate);
}

void TranslateViewToClient(const Frame *frame) {
  FrameRect client = FramePlacementGetSnappedClientRect(frame);
  float v[3] = {client.x0, client.y0, 1};
  GrTransformLoadIdentity(1);
  GrTransformTranslate(1, v);
}

Frame *RecordOf(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  return FrameFromId(frame);
}

// 0 stands for the root.
Frame *RecordOrRoot(uint32_t frame) { return frame ? FrameFromId(frame) : FrameGetRoot(); }

}  // namespace

//============================================================================
// Lifecycle

void FramePlacementInit(Frame *frame) { LinkQueued(frame); }

// A new child can change the size of a parent that follows its children.
void FramePlacementAttach(Frame *frame) { PropagateToParent(frame); }

void FramePlacementDetach(Frame *frame) {
  // Runs while the parent is still known. The frame leaves the queue only after this, since
  // handlers called from here may queue it again.
  PropagateToParent(frame);
  if (frame->placement.m_queueLink.IsLinked())
    LayoutQueue().Unlink(frame);
}

//============================================================================
// Wishes

void FramePlacementSetRect(Frame *frame, float x, float y, float w, float h, uint32_t flags) {
  // The root has no wishes; its rectangle is the screen's.
  if (!frame->relation.GetParent())
    return;
  // The rectangle is turned into edge values by the parent's size of this moment, and later sizes
  // move it along: x 500 and width 200 at the right of an 800-wide parent become 700 to 900 when
  // it grows to 1000.
  FramePoint parent = ParentClientSize(frame);
  FramePosition &pos = frame->placement.m_position;
  pos.anchorFlags = flags;
  SetAxis(flags & FRAME_ANCHOR_LEFT, flags & FRAME_ANCHOR_RIGHT, x, w, parent.x, &pos.left,
          &pos.right);
  SetAxis(flags & FRAME_ANCHOR_BOTTOM, flags & FRAME_ANCHOR_TOP, y, h, parent.y, &pos.bottom,
          &pos.top);
  FramePlacementQueue(frame, false);
}

void FramePlacementMove(Frame *frame, float x, float y) {
  if (!frame->relation.GetParent())
    return;
  FrameRect r = FramePlacementResolve(frame);
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  // The anchors are replaced by left and bottom, so a frame that stretched with its parent has a
  // fixed size from now on.
  frame->placement.m_position = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, x, y, x + w, y + h};
  FramePlacementQueue(frame, false);
}

void FramePlacementMoveFromTop(Frame *frame, float x, float y) {
  if (!frame->relation.GetParent())
    return;
  FrameRect r = FramePlacementResolve(frame);
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  // Anchored to the top, both values are distances down from it: y 30 and height 200 store the top
  // as 30 and the bottom as 230.
  frame->placement.m_position = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, x, y + h, x + w, y};
  FramePlacementQueue(frame, false);
}

void FramePlacementSetWidth(Frame *frame, float width) {
  if (!frame->relation.GetParent())
    return;
  FramePosition &pos = frame->placement.m_position;
  SizeAxis(pos.anchorFlags & FRAME_ANCHOR_LEFT, pos.anchorFlags & FRAME_ANCHOR_RIGHT, width,
           &pos.left, &pos.right);
  FramePlacementQueue(frame, false);
}

void FramePlacementSetHeight(Frame *frame, float height) {
  if (!frame->relation.GetParent())
    return;
  FramePosition &pos = frame->placement.m_position;
  SizeAxis(pos.anchorFlags & FRAME_ANCHOR_BOTTOM, pos.anchorFlags & FRAME_ANCHOR_TOP, height,
           &pos.bottom, &pos.top);
  FramePlacementQueue(frame, false);
}

void FramePlacementSetScrollOffset(Frame *frame, float x, float y) {
  int32_t sx = MathRoundToInt(x), sy = MathRoundToInt(y);
  FramePlacement &pl = frame->placement;
  // A first call with 0, 0 does not stop here, because it still has to mark the frame as scrolled.
  if (frame->state.Test(FRAME_STATE_SCROLLED) && pl.m_scroll[0] == (int16_t)sx &&
      pl.m_scroll[1] == (int16_t)sy)
    return;
  pl.m_scroll[0] = (int16_t)sx;
  pl.m_scroll[1] = (int16_t)sy;
  // Being scrolled changes the frame's own clip, so it is laid out once; later offsets concern
  // only the children.
  if (!frame->state.Test(FRAME_STATE_SCROLLED)) {
    frame->state.Set(FRAME_STATE_SCROLLED, 0, 0);
    FramePlacementQueue(frame, false);
  }
  QueueChildren(frame);
}

void FramePlacementQueue(Frame *frame, bool pending) {
  // Asks for the layout message even if the client size turns out the same.
  if (pending)
    frame->state.Set(FRAME_STATE_LAYOUT_PENDING, 0, 0);
  // A frame is in the queue once at most. Queued again, it goes to the end, behind frames that
  // were waiting.
  if (frame->placement.m_queueLink.IsLinked())
    LayoutQueue().Unlink(frame);
  LinkQueued(frame);
}

void FramePlacementPropagateChange(Frame *frame) {
  if (!frame->relation.GetParent())
    return;
  // The parent's side comes first, so when the change climbs through several frames, the topmost
  // is notified first.
  PropagateToParent(frame);
  uint32_t id = IdOf(frame);
  frame->msg.Notify(FRAME_NOTIFY_RESIZED, nullptr, nullptr);
  if (!Alive(id))
    return;
  FrameRect r = FramePlacementResolve(frame);
  const uint32_t noParent[2] = {0, 0};
  uint32_t form[2];
  FormGetControlSize(frame, noParent, form);
  // Only a frame with a size that neither record nor form sets depends on measuring, so only that
  // one needs a new layout.
  if ((r.x1 - r.x0 == 0 && form[0] == 0) || (r.y1 - r.y0 == 0 && form[1] == 0))
    FramePlacementQueue(frame, false);
}

//============================================================================
// Queries

FrameRect FramePlacementResolve(const Frame *frame) {
  // Relative to the parent's client corner and worked out from its size now, so the result may
  // differ from the rectangle last applied.
  FramePoint parent = ParentClientSize(frame);
  const FramePosition &pos = frame->placement.m_position;
  FrameRect r;
  ResolveAxis(pos.anchorFlags & FRAME_ANCHOR_LEFT, pos.anchorFlags & FRAME_ANCHOR_RIGHT, pos.left,
              pos.right, parent.x, &r.x0, &r.x1);
  ResolveAxis(pos.anchorFlags & FRAME_ANCHOR_BOTTOM, pos.anchorFlags & FRAME_ANCHOR_TOP,
              pos.bottom, pos.top, parent.y, &r.y0, &r.y1);
  return r;
}

FramePoint FramePlacementMeasure(Frame *frame, float availWidth, float availHeight) {
  uint32_t id = IdOf(frame);
  FramePoint minSize = FramePlacementGetMinSize(frame);
  // Zero or less asks for the size without a limit; the minimum counts as available in any case.
  float w = availWidth <= 0 ? UNLIMITED : std::fmax(availWidth, minSize.x);
  float h = availHeight <= 0 ? UNLIMITED : std::fmax(availHeight, minSize.y);

  FrameRect insets = FramePlacementGetInsets(frame);
  if (!Alive(id))
    return {0, 0};
  float innerW = std::fmax(w - insets.x0 - insets.x1, 0.0f);
  float innerH = std::fmax(h - insets.y0 - insets.y1, 0.0f);

  // The handler writes the wanted client size here. An axis it leaves at 0 is filled by the form's
  // default size, then by the layout items. The insets are added at the end: available width 200
  // with 5 on each side offers 190, and a wish of 100 returns 110.
  FramePoint desired = {0, 0};
  FrameMeasureRec rec = {innerW, innerH, &desired};
  frame->msg.Send(FRAME_MSG_MEASURE, &rec, nullptr);
  if (!Alive(id))
    return {0, 0};
  if (desired.x == 0 || desired.y == 0) {
    uint32_t def[2];
    FormGetDefSize(frame, def);
    // A form default is cut to the space available; a size from the handler is not.
    if (desired.x == 0)
      desired.x = std::fmin(innerW, (float)def[0]);
    if (desired.y == 0)
      desired.y = std::fmin(innerH, (float)def[1]);
  }
  if (desired.x == 0 || desired.y == 0) {
    FramePoint items = FrameLayoutItemsMeasure(frame, innerW, innerH);
    if (!Alive(id))
      return {0, 0};
    if (desired.x == 0)
      desired.x = items.x;
    if (desired.y == 0)
      desired.y = items.y;
  }
  return {desired.x + insets.x0 + insets.x1, desired.y + insets.y0 + insets.y1};
}

FramePoint FramePlacementGetMinSize(const Frame *frame) {
  // Each axis falls back on its own: a default size of 120 x 0 with a form minimum of 80 x 30
  // gives 120 x 30. The form is not asked when both are set.
  const int16_t *def = frame->placement.m_defSize;
  if (def[0] && def[1])
    return {(float)def[0], (float)def[1]};
  uint32_t form[2];
  FormGetControlMinSize(frame, form);
  return {def[0] ? (float)def[0] : (float)form[0], def[1] ? (float)def[1] : (float)form[1]};
}

void FramePlacementGetMaxSize(const Frame *frame, int32_t out[2]) {
  out[0] = frame->placement.m_maxSize[0];
  out[1] = frame->placement.m_maxSize[1];
}

FrameRect FramePlacementGetInsets(Frame *frame) {
  // Four widths, not a rectangle: left, bottom, right, top. They stay 0 when no handler fills them
  // in.
  FrameRect insets = {0, 0, 0, 0};
  frame->msg.Send(FRAME_MSG_GET_INSETS, nullptr, &insets);
  return insets;
}

FramePoint FramePlacementGetPosInParent(const Frame *frame) {
  const Frame *parent = frame->relation.GetParent();
  if (!parent)
    return {0, 0};
  const FrameRect &r = frame->placement.m_frameRect;
  const FrameRect &pc = parent->placement.m_clientRect;
  return {r.x0 - pc.x0, r.y0 - pc.y0};
}

FramePoint FramePlacementGetPosFromTop(const Frame *frame) {
  const Frame *parent = frame->relation.GetParent();
  if (!parent)
    return {0, 0};
  const FrameRect &r = frame->placement.m_frameRect;
  const FrameRect &pc = parent->placement.m_clientRect;
  // The distance between the two top edges, the measure that FramePlacementMoveFromTop takes: a
  // parent top at 768 and a frame top at 300 give 468.
  return {r.x0 - pc.x0, pc.y1 - r.y1};
}

FramePoint FramePlacementClientToScreen(const Frame *frame, FramePoint p) {
  const FrameRect &c = frame->placement.m_clientRect;
  return {p.x + c.x0, p.y + c.y0};
}

FramePoint FramePlacementScreenToClient(const Frame *frame, FramePoint p) {
  const FrameRect &c = frame->placement.m_clientRect;
  return {p.x - c.x0, p.y - c.y0};
}

FramePoint FramePlacementClientToNorm(const Frame *frame, FramePoint p) {
  const FrameRect &c = frame->placement.m_clientRect;
  // Maps the client from -1 to 1 on each axis, with 0 in the middle. The client must not be empty,
  // since its size divides.
  return {p.x / (c.x1 - c.x0) * 2 - 1, p.y / (c.y1 - c.y0) * 2 - 1};
}

FramePoint FramePlacementNormToClient(const Frame *frame, FramePoint p) {
  const FrameRect &c = frame->placement.m_clientRect;
  return {(p.x + 1) * 0.5f * (c.x1 - c.x0), (p.y + 1) * 0.5f * (c.y1 - c.y0)};
}

uint32_t FramePlacementHitTest(Frame *frame, FramePoint p) {
  auto inside = [&p](const FrameRect &r) {
    // The upper edges are excluded, so a point on the line between two neighbours belongs to one
    // of them.
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
  };
  if (!inside(FramePlacementGetOuterClipRect(frame)))
    return 0;
  uint32_t id = IdOf(frame);
  // Copied, because the frame may be gone once the message returns.
  const FrameRect r = frame->placement.m_frameRect;
  // Points outside the rectangle but within the outer clip are still sent, with 0, and the handler
  // may name an element for them. The client test follows only if the result is still 1.
  uint32_t result = inside(r) ? 1 : 0;
  FrameHitTestRec rec = {p.x - r.x0, p.y - r.y0, r.x1 - r.x0, r.y1 - r.y0, &result};
  frame->msg.Send(FRAME_MSG_HIT_TEST, &rec, nullptr);
  if (result == 1 && Alive(id)) {
    const FrameRect c = frame->placement.m_clientRect;
    FrameHitTestRec client = {p.x - c.x0, p.y - c.y0, c.x1 - c.x0, c.y1 - c.y0, &result};
    frame->msg.Send(FRAME_MSG_HIT_TEST_CLIENT, &client, nullptr);
  }
  return result;
}

//============================================================================
// Drawing

FrameRect RectSnapOut(const FrameRect &r) {
  // Grows the rectangle to whole pixels but forgives a hundredth of one: at pixel size 1, a left
  // edge of 10.995 becomes 11, while 10.5 becomes 10.
  float px = s_pixelSize;
  return {std::floor(r.x0 / px + 0.01f) * px, std::floor(r.y0 / px + 0.01f) * px,
          std::ceil(r.x1 / px - 0.01f) * px, std::ceil(r.y1 / px - 0.01f) * px};
}

FrameRect FramePlacementGetClipRect(const Frame *frame) { return frame->placement.m_clipRect; }

FrameRect FramePlacementGetSnappedClipRect(const Frame *frame) {
  return RectSnapOut(frame->placement.m_clipRect);
}

FrameRect FramePlacementGetSnappedClientRect(const Frame *frame) {
  FrameRect c = frame->placement.m_clientRect;
  float px = s_pixelSize;
  // Both edges shift by the same amount, so the size stays, unlike with RectSnapOut.
  float dx = MathRound(c.x0 / px) * px - c.x0;
  float dy = MathRound(c.y0 / px) * px - c.y0;
  return {c.x0 + dx, c.y0 + dy, c.x1 + dx, c.y1 + dy};
}

FrameRect FramePlacementGetOuterClipRect(const Frame *frame) {
  const Frame *parent = frame->relation.GetParent();
  if (!parent || IsTopLevel(frame))
    return RootRect();
  return RectSnapOut(parent->placement.m_clipRect);
}

void FramePlacementSetContentTransform(const Frame *frame) {
  // Goes first, because it also resets the view that the next call sets.
  SetOrthoTransform(RectSnapOut(frame->placement.m_clipRect));
  TranslateViewToClient(frame);
}

void FramePlacementSetClippedTransform(const Frame *frame) {
  // The area the frame itself may draw in, instead of its children's clip as above.
  SetOrthoTransform(FramePlacementGetOuterClipRect(frame));
  TranslateViewToClient(frame);
}

void FramePlacementSetProjection(const Frame *frame, float fov, float farZ, uint32_t type) {
  const FrameRect &clip = frame->placement.m_clipRect;
  float w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
  if (w <= 0 || h <= 0)
    return;
  EGrPerspectiveType perspective = (EGrPerspectiveType)type;
  if (perspective != GR_PERSPECTIVE_DIAGONAL)
    fov = GrTransformConvertFov(fov, 1.3333334f, GR_PERSPECTIVE_DIAGONAL, perspective);
  GrTransformPerspective(0, fov, farZ, w / h, perspective);
}

//============================================================================
// Passes

void FrameLayoutPass() {
  TList<Frame> &queue = LayoutQueue();
  // The head is read anew each round, since applying one frame queues others; the pass ends when
  // the queue is empty.
  while (Frame *frame = queue.Head()) {
    // Taken out before the work, so that a frame queued again during its own layout gets another
    // turn.
    queue.Unlink(frame);
    Frame *parent = frame->relation.GetParent();
    if (parent && !parent->state.Test(FRAME_STATE_LAID_OUT))
      continue;  // the parent's own layout queues it again
    uint32_t id = IdOf(frame);
    FrameRect r = ComputeRect(frame);
    if (!Alive(id))
      continue;
    if (!Apply(frame, r))
      continue;
    const FrameRect &c = frame->placement.m_clientRect;
    // Runs after Apply, as it needs the client size stored there.
    FrameLayoutItemsRun(frame, c.x1 - c.x0, c.y1 - c.y0);
    if (!Alive(id))
      continue;
    // Set last; children queued on the way are behind in the queue and find their parent laid out.
    frame->state.Set(FRAME_STATE_LAID_OUT, 0, 0);
  }
}

void FrameResetLayoutAll() { ResetSubtree(FrameGetRoot()); }

void FrameSetScreenSize(uint32_t width, uint32_t height) {
  float w = (float)width, h = (float)height;
  float scale = FrameGetFontScale();
  if (width < MIN_WIDTH || height < MIN_HEIGHT) {
    // The axis that falls shorter decides: 640 x 480 gives 0.808 by its width and becomes 792 x
    // 594, so both minimums are met and the proportions stay.
    float r = std::fmin(h / (float)MIN_HEIGHT, w / (float)MIN_WIDTH);
    if (r > 0) {
      w /= r;
      h /= r;
    }
  } else {
    uint64_t d = (uint64_t)width * width + (uint64_t)height * height;
    if (d < MIN_DIAGONAL_SQ) {
      float f = (float)MIN_DIAGONAL_SQ / (float)d;
      MathSqrt(&f);
      w *= f;
      h *= f;
    }
    // 800 x 600 has a squared diagonal of 1000000 and gets nine tenths of the scale; 1024 x 768
    // gives exactly the limit and keeps all of it.
    if (d < SMALL_DIAGONAL_SQ)
      scale *= 0.9f;
  }
  s_pixelSize = 1 / scale;
  s_rootSize[0] = w * s_pixelSize;
  s_rootSize[1] = h * s_pixelSize;
  // The root is recomputed above on every call, but only a change in pixels is broadcast, after
  // the new values are stored.
  if (width != s_screenPixels[0] || height != s_screenPixels[1]) {
    s_screenPixels[0] = width;
    s_screenPixels[1] = height;
    CMsg::Broadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
  }
}

uint32_t FrameLayoutQueueCount() {
  uint32_t count = 0;
  TList<Frame> &queue = LayoutQueue();
  for (Frame *f = queue.Head(); f; f = queue.Next(f))
    ++count;
  return count;
}

// Returns the hooks replaced, so the caller can put them back.
FramePlaceHooks FramePlaceSetHooks(const FramePlaceHooks &hooks) {
  FramePlaceHooks old = s_hooks;
  s_hooks = hooks;
  return old;
}

//============================================================================
// The frame API

void FrameSetRectAnchored(uint32_t frame, const FramePoint &pos, const FramePoint &size,
                          uint32_t anchorFlags) {
  FramePlacementSetRect(RecordOf(frame), pos.x, pos.y, size.x, size.y, anchorFlags);
}

void FrameSetRect(uint32_t frame, const FramePoint &pos, const FramePoint &size) {
  FrameSetRectAnchored(frame, pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

void FrameMove(uint32_t frame, const FramePoint &pos) {
  FramePlacementMove(RecordOf(frame), pos.x, pos.y);
}

void FrameSetSize(uint32_t frame, const FramePoint &size) {
  Frame *record = RecordOf(frame);
  FramePlacementSetWidth(record, size.x);
  FramePlacementSetHeight(record, size.y);
}

void FrameSetWidth(uint32_t frame, float width) { FramePlacementSetWidth(RecordOf(frame), width); }

void FrameSetHeight(uint32_t frame, float height) {
  FramePlacementSetHeight(RecordOf(frame), height);
}

void FrameSetPosition(uint32_t frame, const FramePosition *position) {
  ASSERT(position);
  Frame *record = RecordOf(frame);
  record->placement.m_position = *position;
  FramePlacementQueue(record, false);
}

void FrameGetPosition(uint32_t frame, FramePosition *position) {
  ASSERT(position);
  *position = RecordOf(frame)->placement.m_position;
}

void FrameGetPlacement(uint32_t frame, FramePoint *posInParent, FramePoint *size,
                       FramePoint *parentSize, uint32_t *anchorFlags) {
  Frame *record = RecordOrRoot(frame);
  const FrameRect &r = record->placement.m_frameRect;
  if (posInParent)
    *posInParent = FramePlacementGetPosInParent(record);
  if (size)
    *size = {r.x1 - r.x0, r.y1 - r.y0};
  if (parentSize)
    *parentSize = ParentClientSize(record);
  if (anchorFlags)
    *anchorFlags = record->placement.m_position.anchorFlags;
}

void FrameGetInsets(FrameRect *out, uint32_t frame) {
  ASSERT(out);
  *out = FramePlacementGetInsets(RecordOf(frame));
}

void FrameGetVisibleRect(FrameRect *out, uint32_t frame) {
  ASSERT(out);
  Frame *record = RecordOf(frame);
  const FrameRect &c = record->placement.m_clientRect;
  FrameRect outer = FramePlacementGetOuterClipRect(record);
  FrameRect v = {std::fmax(c.x0, outer.x0), std::fmax(c.y0, outer.y0), std::fmin(c.x1, outer.x1),
                 std::fmin(c.y1, outer.y1)};
  if (v.x1 < v.x0)
    v.x0 = v.x1;
  if (v.y1 < v.y0)
    v.y0 = v.y1;
  *out = RectSnapOut(v);
}

void FrameSetDefSize(uint32_t frame, int32_t width, int32_t height) {
  Frame *record = RecordOf(frame);
  int16_t *def = record->placement.m_defSize;
  // Compared as the 16-bit values that are stored, so setting the same size twice queues nothing.
  if (def[0] == (int16_t)width && def[1] == (int16_t)height)
    return;
  def[0] = (int16_t)width;
  def[1] = (int16_t)height;
  FramePlacementQueue(record, false);
}

void FrameGetDefSize(FramePoint *out, uint32_t frame) {
  ASSERT(out);
  *out = FramePlacementGetMinSize(RecordOf(frame));
}

void FrameSetMaxSize(uint32_t frame, int32_t width, int32_t height) {
  Frame *record = RecordOf(frame);
  int16_t *max = record->placement.m_maxSize;
  if (max[0] == (int16_t)width && max[1] == (int16_t)height)
    return;
  max[0] = (int16_t)width;
  max[1] = (int16_t)height;
  FramePlacementQueue(record, false);
}

void FrameMeasure(FramePoint *out, uint32_t frame, const FramePoint &available) {
  ASSERT(out);
  *out = FramePlacementMeasure(RecordOf(frame), available.x, available.y);
}

void FrameGetDesiredSize(FramePoint *out, uint32_t frame) {
  // Zero available means no limit, so this is the size the frame would take if left free.
  FrameMeasure(out, frame, FramePoint{0, 0});
}

void FrameInvalidateLayout(uint32_t frame) { FramePlacementQueue(RecordOf(frame), true); }

void FrameRecalcLayout(uint32_t frame) { FramePlacementPropagateChange(RecordOf(frame)); }

void FrameSetScrollOffset(uint32_t frame, const FramePoint &offset) {
  FramePlacementSetScrollOffset(RecordOf(frame), offset.x, offset.y);
}

void FrameConvertPoint(FramePoint *out, uint32_t srcFrame, const FramePoint &point,
                       uint32_t dstFrame) {
  ASSERT(out);
  *out = {0, 0};
  ASSERT_MSG(srcFrame != dstFrame, "srcFrameId != dstFrameId");
  // Goes by way of the screen; a frame id of 0 stands for the root on either side.
  FramePoint screen = FramePlacementClientToScreen(RecordOrRoot(srcFrame), point);
  *out = FramePlacementScreenToClient(RecordOrRoot(dstFrame), screen);
}

void FrameNormalizedToClient(FramePoint *out, uint32_t frame, const FramePoint &point) {
  ASSERT(out);
  *out = FramePlacementNormToClient(RecordOf(frame), point);
}

void FrameSetProjection(uint32_t frame, float fov, float farZ, uint32_t perspectiveType) {
  FramePlacementSetProjection(RecordOf(frame), fov, farZ, perspectiveType);
}

//============================================================================
// Units and scale

float FrameGetPixelSize() { return s_pixelSize; }

float FrameSnapToPixel(float x) { return std::ceil(x / s_pixelSize - 0.01f) * s_pixelSize; }

void FrameGetScreenSize(FramePoint *out) {
  ASSERT(out);
  *out = {s_rootSize[0], s_rootSize[1]};
}

void FrameSetUiScale(uint32_t mode, uint32_t flags) {
  // Bit 0 leaves fonts, root size and layout alone; bit 1 is only passed on in the message. The
  // font set comes first, because the screen size call reads the font scale, and the layout reset
  // comes last, so it works with the new root.
  if (!(flags & 0x1)) {
    FrameFontSetFontSet(mode);
    FrameSetScreenSize(s_screenPixels[0], s_screenPixels[1]);
    FrameResetLayoutAll();
  }
  // Called before the broadcast, so what the hook does is finished when the frames hear of the new
  // scale.
  if (s_hooks.uiScaleChanged)
    s_hooks.uiScaleChanged(mode, flags);
  FrameUiScaleRec rec = {mode, (flags >> 1) & 1};
  CMsg::Broadcast(FRAME_MSG_UI_SCALE, &rec, nullptr);
}

void FrameSetLanguage(uint32_t language, uint32_t flags) { FrameSetUiScale(language, flags); }

void FrameSetScaleLevel(int32_t level) {
  // The same order as in FrameSetUiScale, but neither the hook nor the message follows.
  FrameFontSetScaleLevel(level);
  FrameSetScreenSize(s_screenPixels[0], s_screenPixels[1]);
  FrameResetLayoutAll();
}

int32_t FrameGetScaleLevel() { return FrameFontGetScaleLevel(); }

bool FrameIsUiAutoScaled() { return false; }
