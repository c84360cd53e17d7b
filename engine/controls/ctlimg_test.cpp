/*
 * These tests run the image control in a UI rig, with a small material created for each test. Each
 * test creates its frame, steps the rig so that the frame is laid out and drawn, and then measures
 * it or converts points through the control. The step has to come before any conversion, because
 * positions are worked out from the image as last drawn.
 */
#include "engine/controls/ctlimg.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/rtl/handle.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "testing/ui/uikit.h"

namespace {

class CtlImgTest : public testing::Test {
protected:
  void SetUp() override {
    m_rig = std::make_unique<UiRig>(FrameRigOptions());
    const Coord2u dims(4, 4);
    void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0x30);
    // The pixel buffer is only needed to create the texture, and the texture handle only to create
    // the material, so each is released as soon as the next object exists.
    GrImageFree(bits);
    const uint32_t op = 7, flags = 0x12;
    m_material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 10);
    HandleCloseSafe(texture);
  }
  void TearDown() override {
    // The material goes first, while the rig it was created under still exists.
    HandleCloseSafe(m_material);
    m_rig.reset();
  }
  // A 100 x 100 frame showing a 200 x 100 image.
  uint32_t Make(uint32_t style) {
    CtlImgImage image = {m_material, {0, 0}, {1, 1}, {200, 100}};
    uint32_t frame = FrameCreate(0, style, 1, CtlImgProc, &image, nullptr);
    FrameSetRect(frame, {100, 100}, {100, 100});
    // One step draws the frame, which gives the conversion messages an image placement to work
    // from.
    m_rig->Step(16);
    return frame;
  }

  std::unique_ptr<UiRig> m_rig;
  HGrMaterial m_material = nullptr;
};

TEST_F(CtlImgTest, MeasuresToTheAvailableSizeKeepingTheAspect) {
  // The expected size is the art scaled by the tighter axis, but not enlarged. 200 x 100 in 100 x
  // 100 scales by min(0.5, 1) to 100 x 50, while 80 x 40 already fits and stays as it is.
  struct Case {
    FramePoint art, avail, expect;
  } cases[] = {
      {{200, 100}, {100, 100}, {100, 50}},
      {{50, 200}, {100, 100}, {25, 100}},
      {{80, 40}, {100, 100}, {80, 40}},
      {{300, 300}, {200, 100}, {100, 100}},
  };
  uint32_t frame = Make(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.art.x << " x " << c.art.y);
    CtlImgSetImage(frame, m_material, {0, 0}, {1, 1}, c.art);
    FramePoint size;
    FrameMeasure(&size, frame, c.avail);
    EXPECT_FLOAT_EQ(size.x, c.expect.x);
    EXPECT_FLOAT_EQ(size.y, c.expect.y);
  }
}

TEST_F(CtlImgTest, ModesPlaceTheImageAndConvertPositions) {
  // The image is 200 x 100 and the frame 100 x 100, with y upwards. Cropping keeps the scale at 1
  // and leaves 100 units of width over: centred, 50 go on each side, so the corner lies at x -50
  // and u runs from 0.25 to 0.75. Fitting halves the image to 100 x 50, with 25 units empty above
  // and below, so its top is at y 75.
  struct Case {
    const char *name;
    uint32_t style;
    FramePoint uvAtLeftMiddle;   // the frame's left edge, half way up
    FramePoint uvAtRightMiddle;  // its right edge
    FramePoint topLeftCorner;    // where the image's (0, 0) lies
  } cases[] = {
      // The middle half of the width shows.
      {"crop centred", CTLIMG_STYLE_CROP_CENTER, {0.25f, 0.5f}, {0.75f, 0.5f}, {-50, 100}},
      {"crop from the origin", CTLIMG_STYLE_CROP_ORIGIN, {0, 0.5f}, {0.5f, 0.5f}, {0, 100}},
      {"fit", CTLIMG_STYLE_FIT, {0, 0.5f}, {1, 0.5f}, {0, 75}},
      {"stretch", 0, {0, 0.5f}, {1, 0.5f}, {0, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t frame = Make(c.style);
    FramePoint uv = CtlImgFrameToImage(frame, {0, 50});
    EXPECT_NEAR(uv.x, c.uvAtLeftMiddle.x, 1e-4f);
    EXPECT_NEAR(uv.y, c.uvAtLeftMiddle.y, 1e-4f);
    uv = CtlImgFrameToImage(frame, {100, 50});
    EXPECT_NEAR(uv.x, c.uvAtRightMiddle.x, 1e-4f);
    FramePoint corner = CtlImgImageToFrame(frame, {0, 0});
    EXPECT_NEAR(corner.x, c.topLeftCorner.x, 1e-4f);
    EXPECT_NEAR(corner.y, c.topLeftCorner.y, 1e-4f);
    // And back: v runs down while y runs up.
    FramePoint back = CtlImgFrameToImage(frame, CtlImgImageToFrame(frame, {0.3f, 0.8f}));
    EXPECT_NEAR(back.x, 0.3f, 1e-4f);
    EXPECT_NEAR(back.y, 0.8f, 1e-4f);
    // Whatever the mode, the image is a single entry on layer 5.
    EXPECT_EQ(FrameGetRecord(frame)->content.layers[5].Count(), 1u);
    FrameDestroy(frame);
  }
}

TEST_F(CtlImgTest, NothingDrawnWithoutAMaterialAndNoPlaceToConvert) {
  uint32_t frame = FrameCreate(0, 0, 1, CtlImgProc, nullptr, nullptr);
  FrameSetRect(frame, {0, 0}, {100, 100});
  m_rig->Step(16);
  EXPECT_EQ(FrameGetRecord(frame)->content.layers[5].Count(), 0u);
  // With no image drawn there is no placement to convert by, and the answer is (0, 0).
  FramePoint uv = CtlImgFrameToImage(frame, {30, 30});
  EXPECT_EQ(uv.x, 0);
  EXPECT_EQ(uv.y, 0);
  // Invisible to the mouse until its owner says otherwise.
  EXPECT_EQ(FrameGetMouseFlags(frame), 0u);
  FrameDestroy(frame);
}

}  // namespace
