// The drag model: a frame that shows one ready graphics model, such as the
// picture following the mouse during a drag. It never takes the mouse, so
// the frames under it keep their input. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

enum : uint32_t {
  CTL_DRAG_MODEL_MSG_SET_MODEL = 70,  // param: const HGrModel * (the handle may be null)
};

// The create param is an optional const HGrModel *. The control keeps a
// duplicate of every handle it is given.
int32_t CtlDragModelProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Drops the held model and holds a duplicate of model (none when null).
void CtlDragModelSetModel(uint32_t frameId, HGrModel model);
