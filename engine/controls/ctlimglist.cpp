// The image list control. It keeps its own duplicate of the list handle, so
// that the caller may close theirs at once.
#include "engine/controls/ctlimglist.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"

namespace {

constexpr uint32_t IMAGE_LIST_LAYER = 5;

// The state of one control. It owns m_imageList, which may be null, and an imageIndex of -1 means
// that nothing is drawn or measured.
struct CtlImageListRec {
  uint32_t frame = 0;
  HFrameImageList m_imageList = nullptr;
  int32_t imageIndex = -1;
};

// Shared by creation and the set-image message. A null image or list leaves the record as it was.
void ImageListSet(CtlImageListRec *rec, const CtlImageListImage *image) {
  ASSERT_MSG(image && image->imageList, "image.imageList");
  if (!image || !image->imageList)
    return;
  // Duplicate first: the new list may be the one already held.
  HFrameImageList list = HandleDuplicate(image->imageList);
  HandleCloseSafe(rec->m_imageList);
  rec->m_imageList = list;
  rec->imageIndex = image->index;
  // Only marks the layer; the image is added again when a draw message arrives with this layer's
  // bit set.
  FrameContentInvalidateLayers(rec->frame, 1u << IMAGE_LIST_LAYER);
}

void ImageListNotify(uint32_t frame, uint32_t id, void *param) {
  FrameNotifyParent(frame, id, param, nullptr);
}

}  // namespace

// Cases that break go on to FrameDefProc, while the measure and get cases return 1 and end here.
int32_t CtlImageListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // The record pointer is read through hdr->param and may be null, so the cases that use it test
  // it first.
  auto *rec = hdr->param ? (CtlImageListRec *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      if (!(rec = CtlRecordCreate<CtlImageListRec>(hdr)))
        break;
      rec->frame = frame;
      FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
      // The create message carries a pointer to the create param, hence the extra dereference.
      // With no param the control starts empty, at index -1.
      if (auto *image = (const CtlImageListImage *)(param ? *(void **)param : nullptr))
        ImageListSet(rec, image);
      break;
    }
    case FRAME_MSG_DESTROY:
      ASSERT_MSG(rec, "obj");
      CtlRecordDestroy<CtlImageListRec>(hdr,
                                        [](CtlImageListRec *rec) { HandleCloseSafe(rec->m_imageList); });
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // Adds the image only when its layer is being rebuilt, stretched over the client size of
      // this draw.
      if (rec && rec->m_imageList && rec->imageIndex != -1 &&
          (draw->dirtyLayers & (1u << IMAGE_LIST_LAYER)))
        FrameContentAddImage(frame, {0, 0, draw->clientSize[0], draw->clientSize[1]},
                             rec->m_imageList, (uint32_t)rec->imageIndex, IMAGE_LIST_LAYER,
                             nullptr);
      break;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (const FrameMeasureRec *)param;
      if (!measure || !measure->desired)
        break;
      *measure->desired = {0, 0};
      // The size asked for is the list's image size, whichever index is shown. Without a list, or
      // at index -1, it stays 0 x 0.
      if (rec && rec->m_imageList && rec->imageIndex != -1)
        FrameImageListGetImageSize(measure->desired, rec->m_imageList);
      return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
      ImageListNotify(frame, CTL_IMAGE_LIST_NOTIFY_MOUSE_DOWN, param);
      break;
    case FRAME_MSG_MOUSE_OVER:
      ImageListNotify(frame, CTL_IMAGE_LIST_NOTIFY_MOUSE_OVER, param);
      break;
    case FRAME_MSG_DRAG_END:
      ImageListNotify(frame, CTL_IMAGE_LIST_NOTIFY_DRAG_END, param);
      break;
    case CTL_IMAGE_LIST_MSG_GET_IMAGE: {
      auto *image = (CtlImageListImage *)extra;
      ASSERT_MSG(image, "image");
      // Each call makes a new duplicate that the receiver must close. Without a record the output
      // keeps what the sender put there.
      if (image && rec)
        *image = {rec->m_imageList ? HandleDuplicate(rec->m_imageList) : nullptr,
                  rec->imageIndex};
      return 1;
    }
    case CTL_IMAGE_LIST_MSG_GET_INDEX:
      ASSERT_MSG(extra, "imageIndex");
      if (extra && rec)
        *(int32_t *)extra = rec->imageIndex;
      return 1;
    case CTL_IMAGE_LIST_MSG_SET_INDEX:
      ASSERT_MSG(rec && rec->m_imageList, "m_imageList");
      if (!rec || !rec->m_imageList)
        break;
      // The index is the param word itself; going through intptr_t keeps the sign, so -1 arrives
      // as -1 and hides the image.
      rec->imageIndex = (int32_t)(intptr_t)param;
      FrameContentInvalidateLayers(frame, 1u << IMAGE_LIST_LAYER);
      break;
    case CTL_IMAGE_LIST_MSG_SET_IMAGE:
      if (rec)
        ImageListSet(rec, (const CtlImageListImage *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void CtlImageListGetImage(uint32_t frameId, CtlImageListImage *image) {
  ASSERT_MSG(image, "image");
  if (!image)
    return;
  *image = {nullptr, -1};
  // The null list and -1 set beforehand are the answer if the control has no record to fill them
  // in.
  FrameSendMessage(frameId, CTL_IMAGE_LIST_MSG_GET_IMAGE, nullptr, image);
}

int32_t CtlImageListGetIndex(uint32_t frameId) {
  // Stays -1 when no record answers.
  int32_t index = -1;
  FrameSendMessage(frameId, CTL_IMAGE_LIST_MSG_GET_INDEX, nullptr, &index);
  return index;
}

void CtlImageListSetIndex(uint32_t frameId, int32_t index) {
  FrameSendMessage(frameId, CTL_IMAGE_LIST_MSG_SET_INDEX, (void *)(intptr_t)index, nullptr);
}

void CtlImageListSetImage(uint32_t frameId, const CtlImageListImage *image) {
  FrameSendMessage(frameId, CTL_IMAGE_LIST_MSG_SET_IMAGE, (void *)image, nullptr);
}
