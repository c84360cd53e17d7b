#include "engine/controls/ctldragmdl.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn_test.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"

namespace {

using CtlDragModelTest = CtlRigTest;

// The control's handles are its own: the caller's may close at any time,
// the same model set again or a null one leaves nothing held twice or
// closed twice (the sanitizer build checks the counts).
TEST_F(CtlDragModelTest, HoldsItsOwnDuplicateThroughEveryChange) {
  HGrModel model = FrameModelCreateDashedRect({0, 0, 32, 32}, 0xFFFFFFFF, 0xF0F0F0F0);
  uint32_t drag = Make(CtlDragModelProc, 0, 3, &model, {10, 10}, {32, 32});
  HandleClose(model);
  EXPECT_EQ(FrameGetMouseFlags(drag), 0u);  // frames below keep the mouse
  m_rig->Step(16);
  HGrModel again = FrameModelCreateDashedRect({0, 0, 16, 16}, 0xFF00FF00, 0xFFFFFFFF);
  CtlDragModelSetModel(drag, again);
  CtlDragModelSetModel(drag, again);
  HandleClose(again);
  m_rig->Step(16);
  CtlDragModelSetModel(drag, nullptr);
  m_rig->Step(16);
  CtlDragModelSetModel(drag, nullptr);
  HGrModel last = FrameModelCreateDashedRect({0, 0, 8, 8}, 0xFF0000FF, 0xFFFFFFFF);
  CtlDragModelSetModel(drag, last);
  HandleClose(last);
  m_rig->Step(16);
  FrameDestroy(drag);
  m_rig->Step(16);
}

}  // namespace
