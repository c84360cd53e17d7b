// Frame content layers: invalidation, the draw step, the add calls, the
// caret layer and the screen dimming of dimming frames.
#include "engine/frame/frcontent.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfade_internal.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

// The fade clock runs while the record is in DimList. m_model is null before the first draw and
// again after ReleaseSubtree, until layer 0 is next drawn.
struct FrameDimming {
  float elapsed = 0;
  HGrModel m_model = nullptr;
  TLink<FrameDimming> m_link;  // in the fade-in list until faded in
};

namespace {

constexpr float DIM_SECONDS = 0.25f;
constexpr float CARET_BLINK_SECONDS = 0.5f;

// ARGB, one for each layer: the colours FrameBaseProc answers a content request with.
const uint32_t s_layerColor[FRAME_CONTENT_LAYERS] = {
    0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
    0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0x20000000, 0x20000000};

uint32_t s_layerInvalid;  // the layers of the frame being drawn that take models
HGrMaterial s_material;   // shared solid black of dimming frames
uint32_t s_dimmingFrames;
float s_blinkClock;
bool s_caretShown = true;

TList<Frame> &Queue() {
  static TList<Frame> queue;
  return queue;
}

TList<FrameDimming> &DimList() {
  static TList<FrameDimming> list;
  if (list.m_linkOffset == LINK_OFFSET_UNINIT) {
    FrameDimming probe;
    list.SetLinkOffset((int32_t)((uintptr_t)&probe.m_link - (uintptr_t)&probe));
  }
  return list;
}

// A frame that dirties itself while drawn waits here for the next update
// rather than being drawn again and again within this one.
TArray<Frame *> s_deferred;
uint32_t s_caretFrame;  // the focus frame's id, 0 for none

// Appends at the end. The link is part of the frame, so a frame has just one place in the queue
// however often it is dirtied.
void Enqueue(Frame *frame) {
  TList<Frame> &queue = Queue();
  if (queue.m_linkOffset == LINK_OFFSET_UNINIT)
    queue.SetLinkOffset((int32_t)((uintptr_t)&frame->content.m_queueLink - (uintptr_t)frame));
  queue.Link(frame, LIST_LINK_BEFORE, nullptr);
}

Frame *Need(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  return FrameFromId(frame);
}

// Rounds up to whole pixels, but lets 0.01 pixel of float noise pass: with a pixel size of 1,
// 10.005 gives 10 and 10.02 gives 11.
float Snap(float v) {
  float u = FrameGetPixelSize();
  return std::ceil(v / u - 0.01f) * u;
}

FrameRect SnapRect(const FrameRect &r) {
  return {Snap(r.x0), Snap(r.y0), Snap(r.x1), Snap(r.y1)};
}

// The layer owns its model handles, and they are closed here. An empty layer returns early, so
// that it does not cost a display list rebuild.
void CloseLayer(Frame *frame, uint32_t layer) {
  TArray<HGrModel> &models = frame->content.layers[layer];
  if (!models.Count())
    return;
  for (uint32_t i = 0; i < models.Count(); ++i)
    HandleCloseSafe(models[i]);
  models.Clear();
  FrameCacheInvalidateDisplay();
}

float EffectiveOpacity(const Frame *frame) {
  return FrameEffectiveOpacity(frame);
}

bool CaretVisibleFor(const Frame *frame) {
  return frame->state.Test(FRAME_STATE_FOCUS) && s_caretShown;
}

void ShowCaret(Frame *frame, bool shown) {
  const TArray<HGrModel> &models = frame->content.layers[FRAME_CONTENT_LAYER_CARET];
  for (uint32_t i = 0; i < models.Count(); ++i)
    GrModelSetVisible(models[i], shown);
}

// Frame layers and client layers use different transforms, so each group gets its own before its
// models take their view from the current matrices. The pushes and pops leave the caller's
// projection and view as they were.
void BindViews(Frame *frame, uint32_t layers) {
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  for (uint32_t pass = 0; pass < 2; ++pass) {
    uint32_t mask = (pass ? FRAME_CONTENT_CLIENT_LAYERS : FRAME_CONTENT_FRAME_LAYERS) & layers;
    if (!mask)
      continue;
    if (pass)
      FramePlacementSetContentTransform(frame);
    else
      FramePlacementSetClippedTransform(frame);
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
      const TArray<HGrModel> &models = frame->content.layers[layer];
      if ((mask >> layer & 1) && models.Count())
        GrModelsSetView(models.Count(), models.Ptr());
    }
  }
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// ---- Dimming ---------------------------------------------------------------

uint8_t DimAlpha(float t) {
  // c falls from 1 to 0 over DIM_SECONDS, the 4 being 1 / 0.25, and stays 0 after that. Alpha is 0
  // at the start, 0.15 * 255 = 38 at 0.125 s and 51, a fifth of 255, from 0.25 s on.
  float c = std::fmax(0.0f, (DIM_SECONDS - t) * 4);
  return (uint8_t)MathRoundToUnsigned((0.2f - 0.2f * c * c) * 255);
}

// Counts the dimming frames; only the first builds the shared material, and the last to go closes
// it.
void DimMaterialAcquire() {
  if (s_dimmingFrames++)
    return;
  const Coord2u dims(4, 4);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t i = 0; i < 16; ++i)
    ((uint32_t *)bits[0])[i] = 0xFF000000;
  HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0x30);
  GrImageFree(bits);
  const uint32_t op = 7, flags = 18;
  s_material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 10);
  HandleCloseSafe(texture);
}

void DimMaterialRelease() {
  ASSERT(s_dimmingFrames);
  if (--s_dimmingFrames)
    return;
  HandleCloseSafe(s_material);
  s_material = nullptr;
}

// Replaces the full-screen quad, which is set up in the root's space since it covers the screen
// and not just the frame. Alpha comes from elapsed, so a rebuild in mid-fade carries on where the
// fade was.
void DimRebuild(FrameDimming *dim) {
  ASSERT(s_material);
  HandleCloseSafe(dim->m_model);
  FramePoint root;
  FrameGetScreenSize(&root);
  dim->m_model = FrameModelCreateQuad({0, 0, root.x, root.y}, {0, 0}, {1, 1}, s_material);
  ASSERT(dim->m_model);
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  FramePlacementSetClippedTransform(FrameGetRoot());
  GrModelSetView(dim->m_model);
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
  GrModelSetAlpha(dim->m_model, DimAlpha(dim->elapsed));
}

// ---- The draw step ---------------------------------------------------------

void DrawStep(Frame *frame) {
  // Kept apart because the handlers called below may destroy the frame; after each message this id
  // is checked before frame is used again.
  uint32_t id = frame->msg.m_frameId;
  const FrameRect &c = frame->placement.m_clientRect;
  const FrameRect &f = frame->placement.m_frameRect;
  FrameDrawRec rec;
  rec.clientSize[0] = c.x1 - c.x0;
  rec.clientSize[1] = c.y1 - c.y0;
  rec.clientRect = {0, 0, rec.clientSize[0], rec.clientSize[1]};
  rec.frameRect = {f.x0 - c.x0, f.y0 - c.y0, f.x1 - c.x0, f.y1 - c.y0};
  rec.nonClientBounds = rec.frameRect;

  FrameRect visible;
  FrameGetVisibleRect(&visible, id);
  if (!frame->state.IsVisibleDeep() || visible.x1 <= visible.x0 || visible.y1 <= visible.y0) {
    // The dirty mask stays: the frame is drawn when it shows again.
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
      CloseLayer(frame, layer);
    return;
  }
  uint32_t dirty = frame->content.dirtyLayers;
  for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
    if (dirty >> layer & 1)
      CloseLayer(frame, layer);
  }
  // Opens just these layers for AddToLayer; an add to a layer that was not dirty would come on top
  // of its kept models, and asserts.
  s_layerInvalid = dirty;
  // Cleared before the handlers run, so a bit found set after them means that the frame was
  // dirtied during its own draw.
  frame->content.dirtyLayers = 0;

  // Layer 0 carries the dim quad and the background: a request of kind 0 over the client area,
  // which FrameBaseProc answers with a plain rect if it reaches it.
  if (dirty & 1) {
    if (frame->content.dimming) {
      DimRebuild(frame->content.dimming);
      FrameCacheInvalidateDisplay();
    }
    FrameContentRequest request = {0, 0, rec.clientRect, 0, nullptr};
    frame->msg.Send(FRAME_MSG_CONTENT_REQUEST, &request, nullptr);
  }
  rec.dirtyLayers = dirty;
  if (CMsg::Validate(id))
    frame->msg.Send(FRAME_MSG_DRAW, &rec, nullptr);
  if (CMsg::Validate(id)) {
    BindViews(frame, dirty);
    if (frame->content.dirtyLayers) {
      LogMsgA(2, "Frame: Cyclical model invalidation detected (layers:%u)",
              frame->content.dirtyLayers);
      // Drawn again at the next update, not within this one.
      Queue().Unlink(frame);
      s_deferred.Add(frame);
    }
  }
  s_layerInvalid = 0;
}

// Appends to a layer of the frame being drawn.
void AddToLayer(Frame *frame, uint32_t layer, uint32_t count, const HGrModel *models,
                bool takeOver) {
  ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
  ASSERT_MSG(s_layerInvalid & 1 << layer, "s_layerInvalid & 1 << layer");
  ASSERT(count);
  ASSERT(models);
  // Opacity is clamped to 0..1 before scaling: 0.6 becomes 153, and 1.4 becomes 255, which needs
  // no call. With FRAME_STATE_OWN_OPACITY the models keep the alpha they came with.
  float opacity = EffectiveOpacity(frame);
  uint32_t alpha = MathRoundToUnsigned(std::fmin(std::fmax(opacity, 0.0f), 1.0f) * 255);
  TArray<HGrModel> &array = frame->content.layers[layer];
  for (uint32_t i = 0; i < count; ++i) {
    // A taken handle now belongs to the layer; otherwise the layer gets a duplicate and the caller
    // keeps its own to close.
    HGrModel model = takeOver ? models[i] : HandleDuplicate(models[i]);
    array.Add(model);
    if (!frame->state.Test(FRAME_STATE_OWN_OPACITY) && alpha != 255)
      GrModelSetAlpha(model, (uint8_t)alpha);
    // Without this a caret drawn in the hidden half of the blink, or without focus, would show.
    if (layer == FRAME_CONTENT_LAYER_CARET)
      GrModelSetVisible(model, CaretVisibleFor(frame));
  }
  FrameCacheInvalidateDisplay();
}

// Hands a new model to the layer and, when asked, a reference to the caller.
void AddBuilt(Frame *frame, uint32_t layer, HGrModel model, HGrModel *out) {
  ASSERT(model);
  AddToLayer(frame, layer, 1, &model, true);
  if (out)
    *out = HandleDuplicate(model);
}

// Art is at least as wide as high, both powers of two: 256 x 64 passes, 64 x 256 does not.
void CheckArt(const char16_t *artFilename, Coord2u artDims) {
  ASSERT(artFilename);
  ASSERT(MathIsPow2(artDims.x));
  ASSERT(MathIsPow2(artDims.y));
  ASSERT(artDims.x >= artDims.y);
}

void InvalidateSubtree(Frame *frame) {
  frame->content.dirtyLayers |= (1u << FRAME_CONTENT_LAYERS) - 1;
  Enqueue(frame);
  for (Frame *child = frame->relation.GetRelative(FRAME_RELATION_FIRST_CHILD, nullptr); child;
       child = frame->relation.GetRelative(FRAME_RELATION_NEXT_CHILD, &child->relation))
    InvalidateSubtree(child);
}

// Frees the models of the subtree at once but keeps the dimming records, so a fade's progress
// survives. All layers are marked dirty and the frames queued, and the next update builds the
// visible ones again.
void ReleaseSubtree(Frame *frame) {
  for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
    CloseLayer(frame, layer);
  if (FrameDimming *dim = frame->content.dimming) {
    HandleCloseSafe(dim->m_model);
    dim->m_model = nullptr;
    FrameCacheInvalidateDisplay();
  }
  frame->content.dirtyLayers |= (1u << FRAME_CONTENT_LAYERS) - 1;
  Enqueue(frame);
  for (Frame *child = frame->relation.GetRelative(FRAME_RELATION_FIRST_CHILD, nullptr); child;
       child = frame->relation.GetRelative(FRAME_RELATION_NEXT_CHILD, &child->relation))
    ReleaseSubtree(child);
}

}  // namespace

// ---- Lifecycle -------------------------------------------------------------------

void FrameContentInit(Frame *frame) {
  // The style is read only here; from now on content.dimming tells whether the frame dims, so the
  // acquire below is matched by the release in FrameContentRelease whatever becomes of the style.
  if (frame->style & FRAME_STYLE_DIM_SCREEN) {
    frame->content.dimming = new FrameDimming;
    DimMaterialAcquire();
    DimList().Link(frame->content.dimming, LIST_LINK_BEFORE, nullptr);
  }
  Enqueue(frame);
  FrameCacheRecordCreated();
}

void FrameContentRelease(Frame *frame) {
  for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
    CloseLayer(frame, layer);
    frame->content.layers[layer].Clear();
  }
  if (FrameDimming *dim = frame->content.dimming) {
    HandleCloseSafe(dim->m_model);
    delete dim;
    frame->content.dimming = nullptr;
    DimMaterialRelease();
  }
  // Looks at the same index again after a deletion, since another entry may have moved into it; at
  // index 0 the unsigned i wraps and ++i brings it back to 0.
  for (uint32_t i = 0; i < s_deferred.Count(); ++i) {
    if (s_deferred[i] == frame)
      s_deferred.DeleteUnordered(i--);
  }
  FrameCacheRecordReleased();
}

void FrameContentOnVisibility(Frame *frame) {
  InvalidateSubtree(frame);
}

// With rebuild all layers are redrawn at the next update; without it the models stay and only take
// views for the new place.
void FrameContentOnPlaced(Frame *frame, bool rebuild) {
  if (rebuild) {
    frame->content.dirtyLayers |= (1u << FRAME_CONTENT_LAYERS) - 1;
    Enqueue(frame);
  } else {
    BindViews(frame, (1u << FRAME_CONTENT_LAYERS) - 1);
    // A frame skipped while out of view keeps its dirty layers; a move may
    // bring it into view without a visibility flip (its edge showed before
    // its client did), so it is drawn now or on a later move. Frames drawn
    // already only take the new views.
    if (frame->content.dirtyLayers)
      Enqueue(frame);
  }
}

void FrameContentUpdate(float seconds) {
  TList<Frame> &queue = Queue();
  // Frames that handlers queue meanwhile are drawn in this same update, apart from one that
  // dirtied itself, which DrawStep moves to s_deferred.
  while (Frame *frame = queue.Head()) {
    queue.Unlink(frame);
    DrawStep(frame);
  }
  for (uint32_t i = 0; i < s_deferred.Count(); ++i)
    Enqueue(s_deferred[i]);
  s_deferred.Clear();

  s_blinkClock += seconds;
  if (s_blinkClock > CARET_BLINK_SECONDS) {
    s_caretShown = !s_caretShown;
    // Set to 0 rather than reduced by the period, so a long step, say 1.3 s, flips the caret once.
    s_blinkClock = 0;
    if (s_caretFrame && CMsg::Validate(s_caretFrame))
      ShowCaret(FrameFromId(s_caretFrame), s_caretShown);
  }

  TList<FrameDimming> &dims = DimList();
  // The next record is fetched before a finished one is unlinked. elapsed also advances without a
  // model, and the last step sets the full alpha before the record leaves the list.
  for (FrameDimming *dim = dims.Head(); dim;) {
    FrameDimming *next = dims.Next(dim);
    dim->elapsed += seconds;
    if (dim->m_model)
      GrModelSetAlpha(dim->m_model, DimAlpha(dim->elapsed));
    if (dim->elapsed >= DIM_SECONDS)
      dims.Unlink(dim);
    dim = next;
  }
}

void FrameContentOnFocus(Frame *frame, bool gained) {
  if (gained) {
    s_caretFrame = frame->msg.m_frameId;
    s_caretShown = true;
    s_blinkClock = 0;
  } else if (s_caretFrame == frame->msg.m_frameId) {
    // Cleared only while it is still this frame, so that a loss reported after another frame's
    // gain does not stop the new caret's blinking.
    s_caretFrame = 0;
  }
  ShowCaret(frame, gained);
}

HGrModel FrameContentGetDimModel(const Frame *frame) {
  return frame->content.dimming ? frame->content.dimming->m_model : nullptr;
}

void FrameContentShutdown() {
  TList<Frame> &queue = Queue();
  while (Frame *frame = queue.Head())
    queue.Unlink(frame);
  s_deferred.Clear();
  s_layerInvalid = 0;
  s_blinkClock = 0;
  s_caretShown = true;
  s_caretFrame = 0;
}

// ---- Invalidation ------------------------------------------------------------------

void FrameContentInvalidate(uint32_t frameId) {
  Frame *frame = Need(frameId);
  frame->content.dirtyLayers |= (1u << FRAME_CONTENT_LAYERS) - 1;
  Enqueue(frame);
}

// Every frame descends from the root, popups and overlays included.
void FrameModelReleaseAll() {
  // Inside a draw this would close layers that are just being filled.
  ASSERT_MSG(!s_layerInvalid, "!s_layerInvalid");
  if (FrameHasRoot())
    ReleaseSubtree(FrameGetRoot());
}

// layerFlags has bit n for layer n. Called from a frame's own draw handler, it has the frame drawn
// again at the next update.
void FrameContentInvalidateLayers(uint32_t frameId, uint32_t layerFlags) {
  ASSERT_MSG(layerFlags, "layerFlags");
  Frame *frame = Need(frameId);
  frame->content.dirtyLayers |= layerFlags;
  Enqueue(frame);
}

// AddToLayer reads the bit as each model is added, so models already in a layer keep their alpha
// until it is drawn again.
void FrameSetOwnOpacity(uint32_t frame, bool on) {
  Frame *record = Need(frame);
  uint32_t bit = FRAME_STATE_OWN_OPACITY;
  record->state.Set(on ? bit : 0, on ? 0 : bit, 0);
}

// ---- Adding ------------------------------------------------------------------------

void FrameContentAddImage(uint32_t frameId, const FrameRect &rect, HFrameImageList imageList,
                          uint32_t imageIndex, uint32_t layer, HGrModel *model) {
  Frame *frame = Need(frameId);
  FramePoint size, pos;
  // size and pos are texture coordinates within the material. The handle returned is closed below,
  // once the quad is built; FrameContentAddMaterial, by contrast, leaves its caller's handle open.
  HGrMaterial material = FrameImageListGetImage(imageList, imageIndex, &size, &pos);
  ASSERT(material);
  HGrModel built = FrameModelCreateQuad(SnapRect(rect), pos, {pos.x + size.x, pos.y + size.y},
                                        material);
  HandleClose(material);
  AddBuilt(frame, layer, built, model);
}

void FrameContentAddMaterial(uint32_t frameId, const FrameRect &rect, HGrMaterial material,
                             FramePoint uvSize, FramePoint uvPos, uint32_t layer,
                             HGrModel *model) {
  Frame *frame = Need(frameId);
  ASSERT(material);
  HGrModel built = FrameModelCreateQuad(SnapRect(rect), uvPos,
                                        {uvPos.x + uvSize.x, uvPos.y + uvSize.y}, material);
  AddBuilt(frame, layer, built, model);
}

void FrameContentAddRect(uint32_t frameId, const FrameRect &rect, uint32_t color, uint32_t,
                         uint32_t layer, HGrModel *model) {
  Frame *frame = Need(frameId);
  const Coord2u dims(4, 4);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // Each call makes its own 4 x 4 texture in the plain colour; the unnamed parameter has no
  // effect.
  for (uint32_t i = 0; i < 16; ++i)
    ((uint32_t *)bits[0])[i] = color;
  HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0x30);
  GrImageFree(bits);
  const uint32_t op = 7, flags = 0x12;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 0);
  HandleCloseSafe(texture);
  HGrModel built = FrameModelCreateQuad(SnapRect(rect), {0, 0}, {1, 1}, material);
  HandleClose(material);
  AddBuilt(frame, layer, built, model);
}

void FrameContentAddArt(uint32_t frameId, const FrameRect &rect, const char16_t *artFilename,
                        Coord2u artDims, FramePoint srcPos, FramePoint srcSize, uint32_t texOp,
                        uint32_t layerFlags, uint32_t layer, HGrModel *model) {
  Frame *frame = Need(frameId);
  CheckArt(artFilename, artDims);
  ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
  FrameRect snapped = SnapRect(rect);
  // A rect that is empty after snapping adds no model and hands back null, so callers that ask for
  // the model must expect that.
  if (snapped.x1 <= snapped.x0 || snapped.y1 <= snapped.y0) {
    if (model)
      *model = nullptr;
    return;
  }
  HGrModel built = FrameModelCreateArtQuad(snapped, artFilename, artDims, srcPos, srcSize, texOp,
                                           layerFlags);
  AddBuilt(frame, layer, built, model);
}

void FrameContentAddArtGrid(uint32_t frameId, const FrameRect &rect, const float margins[4],
                            const char16_t *artFilename, Coord2u artDims, uint32_t texOp,
                            uint32_t layerFlags, uint32_t layer, HGrModel *model) {
  Frame *frame = Need(frameId);
  CheckArt(artFilename, artDims);
  ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
  HGrModel built = FrameModelCreateArtGrid(SnapRect(rect), margins, artFilename, artDims, texOp,
                                           layerFlags);
  AddBuilt(frame, layer, built, model);
}

void FrameContentAddArtGridThirds(uint32_t frame, const FrameRect &rect,
                                  const char16_t *artFilename, Coord2u artDims, uint32_t texOp,
                                  uint32_t layerFlags, uint32_t layer, HGrModel *model) {
  // Whole-number division: art 64 wide gets side margins of 21 and leaves 22 for the middle.
  const float margins[4] = {(float)(artDims.x / 3), (float)(artDims.y / 3),
                            (float)(artDims.x / 3), (float)(artDims.y / 3)};
  FrameContentAddArtGrid(frame, rect, margins, artFilename, artDims, texOp, layerFlags, layer,
                         model);
}

void FrameContentAddOutline(uint32_t frameId, const FrameRect &rect, uint32_t color,
                            uint32_t pattern, uint32_t layer, HGrModel *model) {
  Frame *frame = Need(frameId);
  ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
  AddBuilt(frame, layer, FrameModelCreateDashedRect(SnapRect(rect), color, pattern), model);
}

void FrameContentAddText(uint32_t frameId, const char16_t *text, uint32_t length,
                         const FrameRect &rect, uint32_t alignFlags, int32_t style,
                         uint32_t extraFlags, uint32_t color, FrameTextLayoutParams *params,
                         TArray<HGrModel> *modelArray, uint32_t layer) {
  Frame *frame = Need(frameId);
  ASSERT(text);
  ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
  TArray<HGrModel> lines;
  FrameLayoutText(frameId, text, length, &rect, alignFlags, style, extraFlags, color, params,
                  &lines);
  if (!lines.Count())
    return;
  // The caller's references are appended, not put in place of what the array held, and are its own
  // to close; the originals go to the layer.
  if (modelArray) {
    for (uint32_t i = 0; i < lines.Count(); ++i)
      modelArray->Add(HandleDuplicate(lines[i]));
  }
  AddToLayer(frame, layer, lines.Count(), lines.Ptr(), true);
}

void FrameContentAddTextRecord(uint32_t frame, const FrameTextContentRec *record) {
  ASSERT(record);
  FrameContentAddText(frame, record->text, record->length, record->rect, record->alignFlags, -1,
                      record->extraFlags, record->color, record->params, record->models,
                      FRAME_CONTENT_LAYER_TEXT);
}

void FrameContentAddModels(uint32_t frameId, uint32_t count, const HGrModel *models,
                           uint32_t layer) {
  Frame *frame = Need(frameId);
  ASSERT_MSG(!count || models, "!modelCount || models");
  if (!count)
    return;
  AddToLayer(frame, layer, count, models, false);
}

void FrameContentAddRequest(uint32_t frameId, uint32_t kind, uint32_t value,
                            const FrameRect &rect, uint32_t layer, HGrModel *model) {
  Frame *frame = Need(frameId);
  // The frame's own proc decides what to add; a request that reaches FrameBaseProc ends in
  // AddToLayer, so it is valid only for a layer open in the current draw.
  FrameContentRequest request = {kind, value, rect, layer, model};
  frame->msg.Send(FRAME_MSG_CONTENT_REQUEST, &request, nullptr);
}

// Answers a content request with a plain rect in the layer's colour, without reading kind or
// value; other messages go on to FrameDefProc.
int32_t FrameBaseProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CONTENT_REQUEST)
    return FrameDefProc(hdr, param, extra);
  const FrameContentRequest *add = (const FrameContentRequest *)param;
  ASSERT_MSG(add->layer < FRAME_CONTENT_LAYERS, "add.layer < arrsize(s_layerColor)");
  FrameContentAddRect(hdr->frameId, add->rect, s_layerColor[add->layer], 0, add->layer,
                      add->model);
  return 0;
}
