#include "engine/controls/ctlmdlview.h"

#include <cstring>
#include <vector>

#include "engine/controls/ctlbtn_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

// What the render message leaves behind: the projection and view
// matrices before and after the view drew.
struct MdlViewSeen {
  uint32_t renders = 0;
  bool projectionKept = true, viewKept = true;
};
MdlViewSeen g_mdlViewSeen;

int32_t MdlViewSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_RENDER_CUSTOM)
    return FrameDefProc(hdr, param, extra);
  GrMatrix projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
  GrMatrix view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
  int32_t result = FrameDefProc(hdr, param, extra);
  ++g_mdlViewSeen.renders;
  g_mdlViewSeen.projectionKept &=
      !memcmp(&projection, GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), sizeof(GrMatrix));
  g_mdlViewSeen.viewKept &= !memcmp(&view, GrTransformGetMatrix(GR_TRANSFORM_VIEW), sizeof(GrMatrix));
  return result;
}

class Ctl3dModelTest : public CtlRigTest {
protected:
  uint32_t MakeView() {
    uint32_t v = FrameCreate(m_parent, FRAME_STYLE_RENDER_MSG, 4, Ctl3dModelProc, nullptr, nullptr);
    FrameSetRect(v, {10, 10}, {200, 200});
    FrameAddClass(v, MdlViewSpyProc, 0);
    const float eye[3] = {0, -5, 2}, target[3] = {0, 0, 1}, dir[3] = {0, 1, -1};
    const uint8_t white[3] = {255, 255, 255}, grey[3] = {64, 64, 64};
    Ctl3dModelSetEye(v, eye);
    Ctl3dModelSetTarget(v, target);
    Ctl3dModelSetLight(v, dir, white, 1.0f, grey, 0.5f);
    g_mdlViewSeen = {};
    return v;
  }
  // The haze records of the last drawn frame: {colour, start, end}.
  std::vector<std::vector<uint32_t>> Hazes() {
    std::vector<std::vector<uint32_t>> out;
    for (const GrRecorded *r : m_rig->Recorder()->Find(DDI_CMD_HAZE))
      out.push_back({r->arg, r->Get<uint32_t>(12), r->Get<uint32_t>(16)});
    return out;
  }
};

TEST_F(Ctl3dModelTest, RenderingRestoresTransformsAndTheWorldsHaze) {
  uint32_t v = MakeView();
  Ctl3dModelSetModel(v, u"nothing.mdl");
  const uint32_t fog = 0xFF406080;
  GrDeviceSetHaze(nullptr, &fog, 10, 200);
  m_rig->Step(16);
  m_rig->Recorder()->Clear();
  m_rig->Step(16);
  EXPECT_GE(g_mdlViewSeen.renders, 1u);
  EXPECT_TRUE(g_mdlViewSeen.projectionKept);
  EXPECT_TRUE(g_mdlViewSeen.viewKept);
  std::vector<std::vector<uint32_t>> hazes = Hazes();
  ASSERT_GE(hazes.size(), 2u);
  // No fog inside the view, the world's fog again after it.
  EXPECT_EQ(hazes[hazes.size() - 2], (std::vector<uint32_t>{0, 0, 0}));
  float start = 10, end = 200;
  uint32_t startBits, endBits;
  memcpy(&startBits, &start, 4);
  memcpy(&endBits, &end, 4);
  EXPECT_EQ(hazes.back(), (std::vector<uint32_t>{fog, startBits, endBits}));
  // A depth-only clear before the model.
  bool depthClear = false;
  for (const GrRecorded *r : m_rig->Recorder()->Find(DDI_CMD_CLEAR))
    depthClear |= r->arg == 2;
  EXPECT_TRUE(depthClear);
}

TEST_F(Ctl3dModelTest, WithoutAModelOrALightNothingFails) {
  uint32_t v = MakeView();
  // No model yet: the view draws nothing.
  m_rig->Step(16);
  EXPECT_GE(g_mdlViewSeen.renders, 1u);
  // Both intensities 0: no light, and the model still draws.
  const float dir[3] = {0, 0, -1};
  const uint8_t black[3] = {0, 0, 0};
  Ctl3dModelSetLight(v, dir, black, 0, black, 0);
  Ctl3dModelSetModel(v, u"nothing.mdl");
  Ctl3dModelPlaySequence(v, 0, 0);
  m_rig->Step(16);
  EXPECT_TRUE(g_mdlViewSeen.projectionKept);
  // A second model replaces the first; the leak check sees the first go.
  Ctl3dModelSetModel(v, u"other.mdl");
  m_rig->Step(16);
  FrameDestroy(v);
  m_rig->Step(16);
}

}  // namespace
