// The image control. It names no base class: messages it does not handle
// end here, and Tab never stops at it.
#include "engine/controls/ctlimg.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t IMAGE_LAYER = 5;
constexpr uint32_t IMAGE_LAYER_BIT = 1u << IMAGE_LAYER;
constexpr uint32_t TEXTURE_TRANSFORM = 3;

// The record owns its material handle. Draw writes placed, the rectangle the whole image would
// cover in frame coordinates, which reaches past the frame when cropping; the two coordinate
// messages read it, so their answers follow the last drawing.
struct ImgRecord {
  FramePoint artSize = {0, 0};
  FrameRect placed = {0, 0, 0, 0};
  HGrMaterial material = nullptr;
  FramePoint uvPos = {0, 0};
  FramePoint uvSize = {0, 0};
  TArray<CtlImgTransform> transforms{4};
};

void SetImage(uint32_t frame, ImgRecord *rec, const CtlImgImage *image) {
  // The new handle is duplicated before the old one is closed, so passing the very material the
  // record already holds works.
  HGrMaterial old = rec->material;
  rec->material = image->material ? (HGrMaterial)HandleDuplicate(image->material) : nullptr;
  HandleCloseSafe(old);
  rec->uvPos = image->uvPos;
  rec->uvSize = image->uvSize;
  rec->artSize = image->artSize;
  FrameContentInvalidate(frame);
  FrameRecalcLayout(frame);
}

// Shrinks the art size to the space offered, keeping its proportions and never enlarging it. Art
// of 200 x 100 in a space of 100 x 40 becomes 100 x 50 by width, then 80 x 40 by height; the
// second step only shrinks, so the width still fits.
void Measure(const ImgRecord *rec, const FrameMeasureRec *msg) {
  if (!msg->desired)
    return;
  FramePoint size = rec->artSize;
  if (size.x > msg->availWidth && size.x > 0) {
    size.y *= msg->availWidth / size.x;
    size.x = msg->availWidth;
  }
  if (size.y > msg->availHeight && size.y > 0) {
    size.x *= msg->availHeight / size.y;
    size.y = msg->availHeight;
  }
  *msg->desired = size;
}

void Draw(uint32_t frame, uint32_t style, ImgRecord *rec, const FrameDrawRec *msg) {
  if (!rec->material || !(msg->dirtyLayers & IMAGE_LAYER_BIT))
    return;
  float w = msg->clientSize[0], h = msg->clientSize[1];
  FrameRect quad = {0, 0, w, h};
  FramePoint uvPos = rec->uvPos, uvSize = rec->uvSize;
  // Here a is the frame's width over height and i the art's. Zero marks a shape without a usable
  // ratio, which falls through to plain stretching.
  float a = h > 0 ? w / h : 0;
  float i = rec->artSize.y > 0 ? rec->artSize.x / rec->artSize.y : 0;
  // Cropping is tested first, so it wins when a fit style is set as well.
  if (style & (CTLIMG_STYLE_CROP_CENTER | CTLIMG_STYLE_CROP_ORIGIN) && a > 0 && i > 0) {
    // The scale is the share of the image that stays visible on each axis. Art of 2:1 in a 100 x
    // 100 frame gives {0.5, 1}, so the whole image would be 100 / 0.5 = 200 wide.
    FramePoint scale = i >= a ? FramePoint{a / i, 1} : FramePoint{1, i / a};
    float fullW = w / scale.x, fullH = h / scale.y;
    if (style & CTLIMG_STYLE_CROP_ORIGIN) {
      rec->placed = {0, 0, fullW, fullH};
    } else {
      // Centring hangs the surplus over both sides: 200 wide in a frame of 100 runs from -50 to
      // 150. The texture start moves by half the hidden share, from 0 to 0.25 for a texture size
      // of 1.
      float x0 = (w - fullW) / 2, y0 = (h - fullH) / 2;
      rec->placed = {x0, y0, x0 + fullW, y0 + fullH};
      uvPos = {uvPos.x + uvSize.x * 0.5f * (1 - scale.x), uvPos.y + uvSize.y * 0.5f * (1 - scale.y)};
    }
    // Must follow the shift above, which needs the uncropped texture size.
    uvSize = {uvSize.x * scale.x, uvSize.y * scale.y};
  } else if (style & CTLIMG_STYLE_FIT && a > 0 && i > 0) {
    // Fitting shrinks the quad and leaves the texture whole: 2:1 art in a 100 x 100 frame is drawn
    // 50 high, from y 25 to 75.
    FramePoint scale = i >= a ? FramePoint{1, a / i} : FramePoint{i / a, 1};
    float pw = w * scale.x, ph = h * scale.y;
    float x0 = (w - pw) / 2, y0 = (h - ph) / 2;
    rec->placed = {x0, y0, x0 + pw, y0 + ph};
    quad = rec->placed;
  } else {
    rec->placed = {0, 0, w, h};
  }
  HGrModel model = nullptr;
  // The model is asked for only so that the texture transforms can be set on it.
  FrameContentAddMaterial(frame, quad, rec->material, uvSize, uvPos, IMAGE_LAYER, &model);
  if (!model)
    return;
  // Each entry is loaded over an identity, so transforms do not build on one another, and the pop
  // leaves the shared stack as it was.
  for (uint32_t n = 0; n < rec->transforms.Count(); ++n) {
    const CtlImgTransform &t = rec->transforms[n];
    GrTransformPush(TEXTURE_TRANSFORM);
    GrTransformLoadIdentity(TEXTURE_TRANSFORM);
    GrTransformMultiply(TEXTURE_TRANSFORM, t.rows[0], t.rows[1], t.rows[2]);
    GrModelSetTextureTransform(model, t.slot);
    GrTransformPop(TEXTURE_TRANSFORM, 1);
  }
  HandleCloseSafe(model);
}

}  // namespace

int32_t CtlImgProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *rec = CtlRecordCreate<ImgRecord>(hdr);
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    // On creation param points to a pointer to the image. If either is null the control starts
    // empty, and Draw does nothing until a material is set.
    if (auto *image = (const CtlImgImage *)(param ? *(void **)param : nullptr))
      SetImage(frame, rec, image);
    return 0;
  }
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    CtlRecordDestroy<ImgRecord>(hdr, [](ImgRecord *rec) { HandleCloseSafe(rec->material); });
    return 0;
  }
  auto *rec = CtlRecordGet<ImgRecord>(hdr);
  if (!rec)
    return 0;
  switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
      Measure(rec, (const FrameMeasureRec *)param);
      break;
    case FRAME_MSG_DRAW:
      Draw(frame, hdr->style, rec, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      FrameNotifyParent(frame, CTLIMG_NOTIFY_MOUSE_DOWN, param, nullptr);
      break;
    case FRAME_MSG_MOUSE_OVER:
      FrameNotifyParent(frame, CTLIMG_NOTIFY_MOUSE_OVER, param, nullptr);
      break;
    case FRAME_MSG_DRAG_END:
      FrameNotifyParent(frame, CTLIMG_NOTIFY_DRAG_END, param, nullptr);
      break;
    case CTLIMG_MSG_IMAGE_TO_FRAME: {
      auto *uv = (const FramePoint *)param;
      auto *out = (FramePoint *)extra;
      // Without both pointers nothing is written, so the caller's output keeps its value.
      if (!uv || !out)
        break;
      // Image coordinates run downward from the top while frame coordinates run upward, hence the
      // 1 - y: (0, 0) maps to x0, y1. On a cropped image the result may lie outside the frame.
      const FrameRect &p = rec->placed;
      *out = {p.x0 + uv->x * (p.x1 - p.x0), p.y0 + (1 - uv->y) * (p.y1 - p.y0)};
      break;
    }
    case CTLIMG_MSG_FRAME_TO_IMAGE: {
      auto *pos = (const FramePoint *)param;
      auto *out = (FramePoint *)extra;
      if (!pos || !out)
        break;
      const FrameRect &p = rec->placed;
      // The inverse mapping. With the image placed from (0, 25) to (100, 75), the position (50,
      // 75) gives (0.5, 0). An image with no extent, as before the first drawing, gives (0, 0)
      // instead of a division by zero.
      float w = p.x1 - p.x0, h = p.y1 - p.y0;
      *out = w != 0 && h != 0 ? FramePoint{(pos->x - p.x0) / w, 1 - (pos->y - p.y0) / h}
                              : FramePoint{0, 0};
      break;
    }
    case CTLIMG_MSG_SET_IMAGE:
      ASSERT_MSG(param, "prop");
      if (param)
        SetImage(frame, rec, (const CtlImgImage *)param);
      break;
    case CTLIMG_MSG_SET_TRANSFORMS: {
      auto *list = (const CtlImgTransforms *)param;
      // Cleared before the list is looked at, so a null or empty list removes all transforms.
      rec->transforms.Clear();
      if (list && list->count && list->entries)
        rec->transforms.Append(list->entries, list->count);
      // Transforms play no part in Measure, so a redraw is enough and no new layout is asked for.
      FrameContentInvalidate(frame);
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- Wrappers --------------------------------------------------------------------

void CtlImgSetImage(uint32_t frameId, HGrMaterial material, const FramePoint &uvPos,
                    const FramePoint &uvSize, const FramePoint &artSize) {
  ASSERT_MSG(frameId, "frameId");
  // The control duplicates the material handle, so the caller keeps its own and still has to close
  // it.
  CtlImgImage image = {material, uvPos, uvSize, artSize};
  FrameSendMessage(frameId, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
}

void CtlImgSetTransforms(uint32_t frameId, uint32_t count, const CtlImgTransform *entries) {
  ASSERT_MSG(frameId, "frameId");
  // The entries are copied into the control's record, so the caller's array is not needed
  // afterwards.
  CtlImgTransforms list = {count, entries};
  FrameSendMessage(frameId, CTLIMG_MSG_SET_TRANSFORMS, &list, nullptr);
}

FramePoint CtlImgImageToFrame(uint32_t frameId, const FramePoint &uv) {
  ASSERT_MSG(frameId, "frameId");
  // Stays (0, 0) if nothing answers the message.
  FramePoint out = {0, 0};
  FrameSendMessage(frameId, CTLIMG_MSG_IMAGE_TO_FRAME, (void *)&uv, &out);
  return out;
}

FramePoint CtlImgFrameToImage(uint32_t frameId, const FramePoint &position) {
  ASSERT_MSG(frameId, "frameId");
  FramePoint out = {0, 0};
  FrameSendMessage(frameId, CTLIMG_MSG_FRAME_TO_IMAGE, (void *)&position, &out);
  return out;
}
