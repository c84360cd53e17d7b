// The image list control: one image of a frame image list stretched over
// the whole frame, with the mouse reported to the parent. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"

enum : uint32_t {
  CTL_IMAGE_LIST_MSG_GET_IMAGE = 70,  // extra: CtlImageListImage * (a new duplicate)
  CTL_IMAGE_LIST_MSG_GET_INDEX = 71,  // extra: int32_t *
  CTL_IMAGE_LIST_MSG_SET_INDEX = 72,  // param: int32_t index (the word itself)
  CTL_IMAGE_LIST_MSG_SET_IMAGE = 73,  // param: const CtlImageListImage *
};

// Notifications; a is the mouse message's param.
enum : uint32_t {
  CTL_IMAGE_LIST_NOTIFY_MOUSE_OVER = 6,
  CTL_IMAGE_LIST_NOTIFY_MOUSE_DOWN = 7,
  CTL_IMAGE_LIST_NOTIFY_DRAG_END = 8,
};

// index -1 shows nothing.
struct CtlImageListImage {
  HFrameImageList imageList;
  int32_t index;
};

// The proc; the create param is a const CtlImageListImage * or null.
int32_t CtlImageListProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The caller closes the returned handle (null when no list is set).
void CtlImageListGetImage(uint32_t frameId, CtlImageListImage *image);
int32_t CtlImageListGetIndex(uint32_t frameId);
// A list must have been set.
void CtlImageListSetIndex(uint32_t frameId, int32_t index);
// Keeps a duplicate of image->imageList, which must not be null.
void CtlImageListSetImage(uint32_t frameId, const CtlImageListImage *image);
