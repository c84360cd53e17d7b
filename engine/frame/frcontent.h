// Frame content: what a frame shows, kept as graphics models in ten
// content layers. Frames do not draw on demand: a dirty layer earns the
// frame one FRAME_MSG_DRAW during the draw pass, in which it refills its
// dirty layers with the FrameContentAdd calls; the render cache draws the
// stored models every frame until something is dirtied again.
//
// Layers 0 to 3 and 9 are clipped by the parent's visible rectangle
// (backgrounds, borders), 4 to 8 by the frame's own; coordinates are the
// frame's client coordinates. Layer 7 is the caret layer: its models blink
// while the frame has the focus.
//
// Add calls take an optional out model: given, the caller gets the model and
// the layer keeps its own reference; null, the layer takes the model over.
// Rectangles are snapped up to the pixel grid. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"

constexpr uint32_t FRAME_CONTENT_LAYERS = 10;

enum : uint32_t {
  FRAME_CONTENT_LAYER_TEXT = 6,
  FRAME_CONTENT_LAYER_CARET = 7,
  FRAME_CONTENT_FRAME_LAYERS = 0x20F,   // 0 to 3 and 9: the parent's clip
  FRAME_CONTENT_CLIENT_LAYERS = 0x1F0,  // 4 to 8: the frame's own clip
};

// Param of FRAME_MSG_CONTENT_REQUEST.
struct FrameContentRequest {
  uint32_t kind;   // 0: the draw step's own background request
  uint32_t value;
  FrameRect rect;
  uint32_t layer;
  HGrModel *model;  // may be null
};

// Param of FRAME_MSG_DRAW.
struct FrameDrawRec {
  uint32_t dirtyLayers;
  float clientSize[2];
  FrameRect clientRect;  // origin 0, 0
  FrameRect frameRect;   // relative to the client origin
  FrameRect nonClientBounds;
};

// Param of FRAME_MSG_RENDER_CUSTOM.
struct FrameRenderRec {
  float seconds;
  FrameRect viewport;  // fractions of the screen
};

// ---------------------------------------------------------------------------
// Invalidation

void FrameContentInvalidate(uint32_t frame);
void FrameContentInvalidateLayers(uint32_t frame, uint32_t layerFlags);
// Closes the models of every frame's layers (and dimming quads) and marks
// every layer dirty: each frame builds its content again when next drawn.
void FrameModelReleaseAll();
// Own opacity: the frame's models keep the alpha the frame gives them.
void FrameSetOwnOpacity(uint32_t frame, bool on);

// ---------------------------------------------------------------------------
// Adding content (only inside the frame's draw for a layer being redrawn)

void FrameContentAddImage(uint32_t frame, const FrameRect &rect, HFrameImageList imageList,
                          uint32_t imageIndex, uint32_t layer, HGrModel *model);
void FrameContentAddMaterial(uint32_t frame, const FrameRect &rect, HGrMaterial material,
                             FramePoint uvSize, FramePoint uvPos, uint32_t layer,
                             HGrModel *model);
// A quad over a solid material of the colour; mode is kept for callers.
void FrameContentAddRect(uint32_t frame, const FrameRect &rect, uint32_t color, uint32_t mode,
                         uint32_t layer, HGrModel *model);
// srcPos and srcSize in art pixels; artDims powers of two, width >= height.
// An empty rectangle adds nothing and stores null.
void FrameContentAddArt(uint32_t frame, const FrameRect &rect, const char16_t *artFilename,
                        Coord2u artDims, FramePoint srcPos, FramePoint srcSize, uint32_t texOp,
                        uint32_t layerFlags, uint32_t layer, HGrModel *model);
// margins {left, bottom, right, top}.
void FrameContentAddArtGrid(uint32_t frame, const FrameRect &rect, const float margins[4],
                            const char16_t *artFilename, Coord2u artDims, uint32_t texOp,
                            uint32_t layerFlags, uint32_t layer, HGrModel *model);
void FrameContentAddArtGridThirds(uint32_t frame, const FrameRect &rect,
                                  const char16_t *artFilename, Coord2u artDims, uint32_t texOp,
                                  uint32_t layerFlags, uint32_t layer, HGrModel *model);
// A dashed one-unit outline along the rectangle's inner edges.
void FrameContentAddOutline(uint32_t frame, const FrameRect &rect, uint32_t color,
                            uint32_t pattern, uint32_t layer, HGrModel *model);
// Text laid out as FrameLayoutText does (style -1: the frame's); the line
// models go to the layer and, when modelArray is given, are appended to it
// too (with references of their own).
void FrameContentAddText(uint32_t frame, const char16_t *text, uint32_t length,
                         const FrameRect &rect, uint32_t alignFlags, int32_t style,
                         uint32_t extraFlags, uint32_t color, FrameTextLayoutParams *params,
                         TArray<HGrModel> *modelArray, uint32_t layer);
// A text-content record: the text in the frame's own style, in layer 6.
struct FrameTextContentRec {
  const char16_t *text;
  uint32_t length;
  FrameRect rect;
  uint32_t alignFlags;
  uint32_t extraFlags;
  uint32_t color;
  FrameTextLayoutParams *params;
  TArray<HGrModel> *models;
};
void FrameContentAddTextRecord(uint32_t frame, const FrameTextContentRec *record);
// Ready models; the layer takes its own references.
void FrameContentAddModels(uint32_t frame, uint32_t count, const HGrModel *models,
                           uint32_t layer);
// Message 1 to the frame with {kind, value, rect, layer, model}.
void FrameContentAddRequest(uint32_t frame, uint32_t kind, uint32_t value, const FrameRect &rect,
                            uint32_t layer, HGrModel *model);

// The base frame class: answers message 1 with a quad of the layer's colour.
int32_t FrameBaseProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Render cache

// FRAME_STATE_CACHEABLE (set at creation): such frames hide with
// FrameShowCacheable(false).
void FrameEnableCache(uint32_t frame, bool enable);
// Counts shows and hides; cacheable frames are drawn while shows >= hides.
void FrameShowCacheable(bool show);
bool FrameIsCacheableShown();
// Shows or hides the whole interface: the cacheable frames, on the same
// count as FrameShowCacheable, so that calls nest. Frames with the cache
// off (the 3D view) stay drawn.
void FrameShowUi(bool show);
void FrameEnableRenderMessage(uint32_t frame, bool enable);

// The drawn frames in drawing order (rebuilt first when invalid), and a
// frame's drawing depth, for the mouse layer.
uint32_t FrameCacheGetOrder(const Frame *const **frames);
uint32_t FrameCacheGetDepth(uint32_t frame);

// The display list, for tests and diagnostics: kind 0 draw `count` models
// from `index`, 1 the render message to frame `index` of the frame table,
// 2 the client viewport and 3 the frame viewport of that frame.
struct FrameCacheCommand {
  uint32_t kind;
  uint32_t index;
  uint32_t count;
};
uint32_t FrameCacheGetCommands(const FrameCacheCommand **commands);
uint32_t FrameCacheGetFrame(uint32_t index);
HGrModel FrameCacheGetModel(uint32_t index);
