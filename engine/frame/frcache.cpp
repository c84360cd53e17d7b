// The render cache: the ordered list of drawable frames with their drawing
// depths, and the display list that batches the models of frames at one
// depth and switches viewports only where the clip changes. Both are
// rebuilt lazily after something invalidated them.
#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "engine/gr/grdev.h"

namespace {

// CMD_DRAW reads index as the first entry in s_models and count as the number of models; the other
// three kinds read index as an entry of s_frames and leave count 0.
enum : uint32_t {
  CMD_DRAW = 0,
  CMD_RENDER_MSG = 1,
  CMD_CLIENT_VIEWPORT = 2,
  CMD_FRAME_VIEWPORT = 3,
};

struct Pass {
  uint32_t firstLayer;
  uint32_t lastLayer;
  bool client;
};
// Layers 0-3 and 9 take the clip of the outer frame, 4-8 that of the client area; the order
// matters, as layer 9 has to come out over the client content.
const Pass PASSES[3] = {{0, 3, false}, {4, 8, true}, {9, 9, false}};

uint32_t s_cacheCount;
int32_t s_showCounter;
uint32_t s_orderBuiltSerial = ~0u;

std::vector<Frame *> s_order;  // empty: invalid
std::vector<FrameCacheCommand> s_commands;  // empty: invalid
// Own handles, duplicated in Flush and closed in DropDisplay.
std::vector<HGrModel> s_models;
std::vector<uint32_t> s_frames;
// While one depth is gathered, bucket n holds the nth non-empty layer of the frames seen, so that
// frames share draw commands.
std::vector<std::vector<HGrModel>> s_buckets;

void DropDisplay() {
  for (HGrModel model : s_models)
    HandleClose(model);
  s_models.clear();
  s_commands.clear();
  s_frames.clear();
}

bool IsTopLevel(const Frame *frame) {
  return (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

// Gives frame and its subtree their depths and returns the greatest used, or 0 for an invisible
// frame. The first child sits at depth + 1, a sibling with the same sort key as the one before
// shares its depth, and a new sort key starts above everything so far. Children keyed 0, 0, 1
// under depth 0, the first with one child of its own, get 1, 1 and 3, the grandchild 2.
uint32_t Walk(Frame *frame, uint32_t depth) {
  if (frame->state.Test(FRAME_STATE_INVISIBLE_MASK))
    return 0;
  frame->cacheDepth = depth;
  // A hidden cacheable frame is only left out of the order; its depth is still set and its
  // children are still walked.
  if (!(s_showCounter < 0 && frame->state.Test(FRAME_STATE_CACHEABLE)))
    s_order.push_back(frame);
  uint32_t greatest = depth, prevDepth = depth;
  bool first = true;
  int32_t prevLayer = 0;
  const TList<FrameRelation> &children = frame->relation.m_depthList;
  for (FrameRelation *rel = children.Head(); rel; rel = children.Next(rel)) {
    Frame *child = rel->m_frame;
    if (!child || IsTopLevel(child))
      continue;
    uint32_t childDepth;
    if (first)
      childDepth = depth + 1;
    else if (rel->GetSortKey() != prevLayer)
      childDepth = greatest + 1;
    else
      childDepth = prevDepth;
    first = false;
    prevLayer = rel->GetSortKey();
    prevDepth = childDepth;
    greatest = std::max(greatest, std::max(childDepth, Walk(child, childDepth)));
  }
  return greatest;
}

// Depths run on from the root's tree through the popups to the overlays: if the root's tree ends
// at 3, the first popup starts at 4. Overlays with equal sort keys keep the order they were
// collected in.
void RebuildOrder() {
  s_order.clear();
  TArray<Frame *> popups, overlays;
  FrameCollectPopups(&popups);
  FrameCollectOverlays(&overlays);
  uint32_t greatest = 0;
  if (FrameHasRoot())
    greatest = Walk(FrameGetRoot(), 0);
  for (uint32_t i = 0; i < popups.Count(); ++i)
    greatest = std::max(greatest, Walk(popups[i], greatest + 1));
  std::vector<Frame *> sorted(overlays.Ptr(), overlays.Ptr() + overlays.Count());
  std::stable_sort(sorted.begin(), sorted.end(), [](const Frame *a, const Frame *b) {
    return a->relation.GetSortKey() < b->relation.GetSortKey();
  });
  for (Frame *overlay : sorted)
    greatest = std::max(greatest, Walk(overlay, greatest + 1));
  // The walk goes into a subtree before the next sibling, so frames of one depth may lie apart;
  // RebuildDisplay needs them together, and the stable sort keeps their walk order.
  std::stable_sort(s_order.begin(), s_order.end(),
                   [](const Frame *a, const Frame *b) { return a->cacheDepth < b->cacheDepth; });
  s_orderBuiltSerial = FrameCacheOrderSerial();
}

void Flush() {
  for (std::vector<HGrModel> &bucket : s_buckets) {
    if (bucket.empty())
      continue;
    s_commands.push_back({CMD_DRAW, (uint32_t)s_models.size(), (uint32_t)bucket.size()});
    for (HGrModel model : bucket)
      s_models.push_back(HandleDuplicate(model));
    bucket.clear();
  }
}

FrameRect ClampToScreen(FrameRect r) {
  FramePoint screen;
  FrameGetScreenSize(&screen);
  r.x0 = std::max(r.x0, 0.0f);
  r.y0 = std::max(r.y0, 0.0f);
  r.x1 = std::min(r.x1, screen.x);
  r.y1 = std::min(r.y1, screen.y);
  return r;
}

FrameRect PassClip(const Frame *frame, bool client) {
  return client ? RectSnapOut(frame->placement.m_clipRect) : FramePlacementGetOuterClipRect(frame);
}

uint32_t TableIndex(Frame *frame) {
  s_frames.push_back(frame->msg.m_frameId);
  return (uint32_t)s_frames.size() - 1;
}

// Goes through s_order by rising depth and gathers models into buckets until the depth or the clip
// changes or a render message is due; then Flush writes them out, since a draw uses the viewport
// set before it. Each frame counts its buckets from 0 by its non-empty layers, not by layer
// number: one with layers 2 and 5 fills buckets 0 and 1.
void RebuildDisplay() {
  DropDisplay();
  FrameRect last = {-1, -1, -2, -2};
  bool current = false;
  uint32_t prevDepth = ~0u;
  for (Frame *frame : s_order) {
    if (frame->cacheDepth != prevDepth) {
      Flush();
      prevDepth = frame->cacheDepth;
    }
    HGrModel dim = FrameContentGetDimModel(frame);
    int32_t lastLayer = dim ? 0 : -1;
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYER_COUNT; ++layer) {
      if (frame->content.layers[layer].Count())
        lastLayer = (int32_t)layer;
    }
    bool renderDue = (frame->style & FRAME_STYLE_RENDER_MSG) != 0;
    uint32_t bucket = 0;
    for (const Pass &pass : PASSES) {
      // Nothing is left to draw from this pass on, unless the client pass still owes the frame its
      // render message.
      if ((int32_t)pass.firstLayer > lastLayer && !(renderDue && pass.client))
        continue;
      FrameRect clip = ClampToScreen(PassClip(frame, pass.client));
      if (clip.x0 != last.x0 || clip.y0 != last.y0 || clip.x1 != last.x1 || clip.y1 != last.y1) {
        last = clip;
        if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) {
          current = false;
        } else {
          Flush();
          s_commands.push_back(
              {pass.client ? CMD_CLIENT_VIEWPORT : CMD_FRAME_VIEWPORT, TableIndex(frame), 0});
          current = true;
        }
      }
      if (!current)
        continue;
      if (pass.client && renderDue) {
        // Draws what was gathered first, so the message's output lies over it and the frame's
        // client layers over that.
        Flush();
        s_commands.push_back({CMD_RENDER_MSG, TableIndex(frame), 0});
        renderDue = false;
      }
      for (uint32_t layer = pass.firstLayer; layer <= pass.lastLayer; ++layer) {
        const TArray<HGrModel> &models = frame->content.layers[layer];
        bool any = models.Count() || (layer == 0 && dim);
        if (!any)
          continue;
        if (bucket >= s_buckets.size())
          s_buckets.resize(bucket + 1);
        if (layer == 0 && dim)
          s_buckets[bucket].push_back(dim);
        s_buckets[bucket].insert(s_buckets[bucket].end(), models.Ptr(), models.Term());
        ++bucket;
      }
    }
  }
  if (current)
    Flush();
  for (std::vector<HGrModel> &b : s_buckets)
    b.clear();
  // An empty tree still has a valid, empty list: mark it with a no-op.
  if (s_commands.empty())
    s_commands.push_back({CMD_DRAW, 0, 0});
}

// Takes the rect from the frame's placement at draw time and turns it into fractions of the
// screen: x0 200 on an 800-wide screen gives 0.25. A rect of no width or height passes; only
// crossed edges fail.
bool ViewportOf(uint32_t kind, Frame *frame, GrViewport *out, FrameRect *rect) {
  FrameRect r = kind == CMD_CLIENT_VIEWPORT ? RectSnapOut(frame->placement.m_clipRect)
                                            : FramePlacementGetOuterClipRect(frame);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  *rect = r;
  out->x0 = std::clamp(r.x0 / screen.x, 0.0f, 1.0f);
  out->y0 = std::clamp(r.y0 / screen.y, 0.0f, 1.0f);
  out->x1 = std::clamp(r.x1 / screen.x, 0.0f, 1.0f);
  out->y1 = std::clamp(r.y1 / screen.y, 0.0f, 1.0f);
  return out->x1 >= out->x0 && out->y1 >= out->y0;
}

// device may be null: drawing and viewport calls are skipped, but render messages still go out.
void Execute(HGrDevice device, float seconds) {
  GrViewport viewport = {0, 0, 1, 1};
  for (const FrameCacheCommand &cmd : s_commands) {
    switch (cmd.kind) {
      case CMD_DRAW:
        if (cmd.count && device)
          GrDeviceDrawModels(device, cmd.count, s_models.data() + cmd.index, 0);
        break;
      case CMD_RENDER_MSG: {
        uint32_t id = s_frames[cmd.index];
        ASSERT_MSG(CMsg::Validate(id), "frame");
        Frame *frame = FrameFromId(id);
        // Tested at each draw, so FrameEnableRenderMessage takes effect without a rebuild.
        if (frame->state.Test(FRAME_STATE_NO_RENDER_MSG))
          break;
        FrameRenderRec rec = {seconds, {viewport.x0, viewport.y0, viewport.x1, viewport.y1}};
        frame->msg.Send(FRAME_MSG_RENDER_CUSTOM, &rec, nullptr);
        break;
      }
      case CMD_CLIENT_VIEWPORT:
      case CMD_FRAME_VIEWPORT: {
        uint32_t id = s_frames[cmd.index];
        ASSERT_MSG(CMsg::Validate(id), "frame");
        GrViewport v;
        FrameRect r;
        // A failed rect leaves the previous viewport in force.
        if (ViewportOf(cmd.kind, FrameFromId(id), &v, &r)) {
          viewport = v;
          if (device)
            GrDeviceSetViewport(device, v);
        } else {
          LogMsgA(2,
                  cmd.kind == CMD_CLIENT_VIEWPORT
                      ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                      : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                  (double)v.x0, (double)v.y0, (double)v.x1, (double)v.y1);
        }
        break;
      }
    }
  }
  if (device)
    GrDeviceSetViewport(device, GrViewport{0, 0, 1, 1});
}

bool OrderValid() {
  return s_orderBuiltSerial == FrameCacheOrderSerial();
}

}  // namespace

void FrameCacheInvalidateDisplay() {
  DropDisplay();
}

void FrameCacheRecordCreated() {
  ++s_cacheCount;
  FrameCacheInvalidateOrder();
}

void FrameCacheRecordReleased() {
  ASSERT(s_cacheCount);
  --s_cacheCount;
  FrameCacheInvalidateOrder();
  // s_order holds raw pointers, one perhaps to the frame now going away, so it is emptied at once
  // rather than at the next rebuild.
  s_order.clear();
  DropDisplay();
  if (!s_cacheCount) {
    std::vector<Frame *>().swap(s_order);
    std::vector<HGrModel>().swap(s_models);
    std::vector<std::vector<HGrModel>>().swap(s_buckets);
  }
}

void FrameCacheDraw(HGrDevice device, float seconds) {
  if (!OrderValid()) {
    RebuildOrder();
    DropDisplay();
    RebuildDisplay();
  } else if (s_commands.empty()) {
    RebuildDisplay();
  }
  Execute(device, seconds);
}

void FrameEnableCache(uint32_t frame, bool enable) {
  ASSERT_MSG(frame, "frameId");
  Frame *record = FrameFromId(frame);
  uint32_t bit = FRAME_STATE_CACHEABLE;
  record->state.Set(enable ? bit : 0, enable ? 0 : bit, 0);
  FrameCacheInvalidateOrder();
}

// Only crossing between -1 and 0 changes what Walk collects: from 0, two hides need two shows
// before the frames come back.
void FrameShowCacheable(bool show) {
  bool before = s_showCounter < 0;
  s_showCounter += show ? 1 : -1;
  if (before != (s_showCounter < 0))
    FrameCacheInvalidateOrder();
}

void FrameShowUi(bool show) {
  FrameShowCacheable(show);
}

bool FrameIsCacheableShown() {
  return s_showCounter >= 0;
}

void FrameEnableRenderMessage(uint32_t frame, bool enable) {
  ASSERT_MSG(frame, "frameId");
  Frame *record = FrameFromId(frame);
  uint32_t bit = FRAME_STATE_NO_RENDER_MSG;
  record->state.Set(enable ? 0 : bit, enable ? bit : 0, 0);
}

uint32_t FrameCacheGetOrder(const Frame *const **frames) {
  if (!OrderValid()) {
    RebuildOrder();
    // The order now counts as valid, so FrameCacheDraw would go on using the old commands if they
    // were not dropped here.
    DropDisplay();
  }
  *frames = s_order.data();
  return (uint32_t)s_order.size();
}

// Brings the order up to date first. Walk turns back at invisible frames, so such a frame still
// answers with the depth of an earlier walk.
uint32_t FrameCacheGetDepth(uint32_t frame) {
  const Frame *const *frames;
  FrameCacheGetOrder(&frames);
  ASSERT_MSG(frame, "frameId");
  return FrameFromId(frame)->cacheDepth;
}

// Does not build: once the display list is dropped, the count stays 0 until the next
// FrameCacheDraw.
uint32_t FrameCacheGetCommands(const FrameCacheCommand **commands) {
  *commands = s_commands.data();
  return (uint32_t)s_commands.size();
}

uint32_t FrameCacheGetFrame(uint32_t index) {
  ASSERT(index < s_frames.size());
  return s_frames[index];
}

HGrModel FrameCacheGetModel(uint32_t index) {
  ASSERT(index < s_models.size());
  return s_models[index];
}
