// The image control: a rectangle of a material shown in a frame,
// stretched, cropped to fill or fitted with letterboxing, with optional
// texture-coordinate animations on the drawn quad. It converts between
// frame positions and image coordinates and reports the mouse messages it
// gets (it is invisible to the mouse until its owner says otherwise).
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"

enum : uint32_t {
  CTLIMG_STYLE_CROP_CENTER = 0x2000,  // fills the frame, cut evenly on both sides
  CTLIMG_STYLE_CROP_ORIGIN = 0x4000,  // fills the frame, cut away from the uv origin
  CTLIMG_STYLE_FIT = 0x8000,          // inside the frame, letterboxed
};

enum : uint32_t {
  CTLIMG_MSG_IMAGE_TO_FRAME = 70,  // param: const FramePoint * {u, v}; extra: FramePoint *
  CTLIMG_MSG_FRAME_TO_IMAGE = 71,  // param: const FramePoint *; extra: FramePoint * {u, v}
  CTLIMG_MSG_SET_IMAGE = 72,       // param: const CtlImgImage *
  CTLIMG_MSG_SET_TRANSFORMS = 73,  // param: const CtlImgTransforms *
};

// Notifications; a is the mouse message's param.
enum : uint32_t {
  CTLIMG_NOTIFY_MOUSE_OVER = 6,
  CTLIMG_NOTIFY_MOUSE_DOWN = 7,
  CTLIMG_NOTIFY_DRAG_END = 8,
};

// The create param and message 72. The art size is the image's natural
// size in UI units.
struct CtlImgImage {
  HGrMaterial material;  // may be null; the control keeps its own reference
  FramePoint uvPos;
  FramePoint uvSize;
  FramePoint artSize;
};

// A texture-coordinate animation: the matrix rows for one texture slot of
// the drawn quad.
struct CtlImgTransform {
  uint32_t slot;
  float rows[3][4];
};

struct CtlImgTransforms {
  uint32_t count;
  const CtlImgTransform *entries;
};

int32_t CtlImgProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlImgSetImage(uint32_t frameId, HGrMaterial material, const FramePoint &uvPos,
                    const FramePoint &uvSize, const FramePoint &artSize);
void CtlImgSetTransforms(uint32_t frameId, uint32_t count, const CtlImgTransform *entries);
// Image coordinates (u right, v down, 0 to 1 across the image as last
// drawn) to the frame's client coordinates, and back.
FramePoint CtlImgImageToFrame(uint32_t frameId, const FramePoint &uv);
FramePoint CtlImgFrameToImage(uint32_t frameId, const FramePoint &position);
