// The drag model control.
#include "engine/controls/ctldragmdl.h"

#include <new>

#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"

namespace {

constexpr uint32_t DRAG_MODEL_LAYER = 4;
constexpr uint32_t DRAG_MODEL_DIRTY = 0x20;

// The handle is a duplicate owned by this record; null means nothing is shown.
struct CtlDragModel {
  HGrModel model = nullptr;
};

void DragModelSet(uint32_t frame, CtlDragModel *d, const HGrModel *model) {
  // Duplicate before closing: the new handle may be the one held.
  HGrModel held = model && *model ? HandleDuplicate(*model) : nullptr;
  HandleCloseSafe(d->model);
  d->model = held;
  FrameContentInvalidate(frame);
}

}  // namespace

// Handles its messages alone: nothing is passed on to FrameDefProc.
int32_t CtlDragModelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  auto *d = hdr->param ? (CtlDragModel *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (!(d = CtlRecordCreate<CtlDragModel>(hdr)))
        break;
      // Clears the mouse flags, so the frame lets the mouse through to what lies below.
      FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
      // The create parameter is reached through one more pointer, and either level may be null.
      if (auto *model = (const HGrModel *)(param ? *(void **)param : nullptr))
        DragModelSet(frame, d, model);
      return 0;
    case FRAME_MSG_DESTROY:
      // The duplicate held last is closed with the record.
      CtlRecordDestroy<CtlDragModel>(hdr, [](CtlDragModel *d) { HandleCloseSafe(d->model); });
      return 0;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (d && d->model && draw && (draw->dirtyLayers & DRAG_MODEL_DIRTY))
        FrameContentAddModels(frame, 1, &d->model, DRAG_MODEL_LAYER);
      return 0;
    }
    case CTL_DRAG_MODEL_MSG_SET_MODEL:
      if (d)
        DragModelSet(frame, d, (const HGrModel *)param);
      return 0;
    default:
      break;
  }
  (void)extra;
  return 0;
}

// The address of the local handle need only last for the send, as DragModelSet takes its duplicate
// while handling the message.
void CtlDragModelSetModel(uint32_t frameId, HGrModel model) {
  FrameSendMessage(frameId, CTL_DRAG_MODEL_MSG_SET_MODEL, &model, nullptr);
}
