#include "engine/frame/frcursor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcursor_internal.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/ui/uikit.h"

namespace {

// The adapter's capabilities as the device reports them: 0x40 a hardware
// cursor.
uint32_t g_caps = 0x40;

void Start(UiRig *rig) {
  rig->Recorder()->adapterCaps = g_caps;
  FrameRigStart(rig);
}

// The cursor calls of the next pass.
std::vector<UiCursorCall> Pass(UiRig *rig) {
  rig->cursorCalls.clear();
  rig->Step(16);
  return rig->cursorCalls;
}

TEST(FrameCursor, HiddenCursorNeedsAsManyShowsAsHides) {
  UiRig rig(FrameRigOptions(Start));
  std::vector<UiCursorCall> calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].Hardware());
  EXPECT_EQ(calls[0].hotX, 0);
  EXPECT_EQ(calls[0].hotY, 0);
  EXPECT_TRUE(Pass(&rig).empty()) << "unchanged art is not set again";

  FrameShowCursor(false);
  FrameShowCursor(false);
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].Hardware());
  FrameShowCursor(true);
  EXPECT_FALSE(FrameIsCursorShown());
  EXPECT_TRUE(Pass(&rig).empty());
  FrameShowCursor(true);
  EXPECT_TRUE(FrameIsCursorShown());
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].Hardware());
}

TEST(FrameCursor, SystemCursorShowsUnlessAFramesArtIsInUse) {
  UiRig rig(FrameRigOptions(Start));
  Pass(&rig);
  // A missing file gives the texture layer's placeholder; the hot spot is ours.
  const int32_t hot[2] = {5, 6};
  FrameSetSysCursorArt(2, u"no such cursor.tga", hot);
  FrameSelectSysCursor(2);
  std::vector<UiCursorCall> calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hotX, 5);
  EXPECT_EQ(calls[0].hotY, 6);

  // A frame under the mouse without art of its own shows system cursor 0,
  // and the system cursor no longer changes what is shown.
  uint32_t frame = FrameCreate(0, 0, 1, FrProcP, nullptr, nullptr);
  FrameActivateCursor(frame);
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hotX, 0);
  FrameCursorSetSystem(2);
  EXPECT_TRUE(Pass(&rig).empty());
  EXPECT_EQ(FrameGetSysCursor(), 2u);

  // Its own art shows through the same owner; leaving it shows cursor 2.
  FrameSetCursor(frame, 2);
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hotY, 6);
  FrameActivateCursor(0);
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hotX, 5);

  // Art set by file is in use at once; destroying its frame hands the
  // cursor back to the system cursor.
  const int32_t hot2[2] = {9, 1};
  FrameSetCursorArt(frame, u"no such cursor.tga", hot2);
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hotX, 9);
  FrameDestroy(frame);
  calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hotX, 5);
}

// ---- Software cursor --------------------------------------------------------------

// The quad's centre in world space, relative to the mouse, and its radius.
void ModelBounds(float centre[2], float *radius) {
  HGrModel model = FrameCursorGetSoftwareModel();
  ASSERT_TRUE(model);
  uint32_t count = 0;
  const float(*spheres)[4] = nullptr;
  GrModelGetCombinedBounds(IGrModelFromHandle(model), &count, &spheres);
  ASSERT_EQ(count, 1u);
  centre[0] = spheres[0][0];
  centre[1] = spheres[0][1];
  *radius = spheres[0][3];
}

size_t DrawsOfAPass(UiRig *rig) {
  rig->Recorder()->Clear();
  rig->Step(16);
  return rig->Recorder()->Find(DDI_CMD_DRAW_BATCH).size();
}

TEST(FrameCursor, DeviceWithoutHardwareCursorDrawsTheArtItself) {
  g_caps = 0;
  UiRig rig(FrameRigOptions(Start));
  g_caps = 0x40;
  ASSERT_TRUE(FrameCursorGetSoftwareModel());
  // The device's own cursor goes away once and is never set again.
  std::vector<UiCursorCall> calls = Pass(&rig);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].Hardware());
  EXPECT_TRUE(Pass(&rig).empty());

  // The hot spot's pixel centre sits on the mouse: for (0, 0) the quad
  // hangs right and down from it.
  float u = FrameGetPixelSize();
  float centre[2], radius;
  ModelBounds(centre, &radius);
  EXPECT_NEAR(centre[0], 15.5f * u, 1e-3f);
  EXPECT_NEAR(centre[1], -15.5f * u, 1e-3f);
  EXPECT_NEAR(radius, 16 * u * std::sqrt(2.0f), 0.01f * radius);
  const int32_t hot[2] = {16, 8};
  FrameSetSysCursorArt(0, u"no such cursor.tga", hot);
  EXPECT_TRUE(Pass(&rig).empty());
  ModelBounds(centre, &radius);
  EXPECT_NEAR(centre[0], -0.5f * u, 1e-3f);
  EXPECT_NEAR(centre[1], -7.5f * u, 1e-3f);

  // Drawn after the frames while shown, and not while hidden.
  size_t shown = DrawsOfAPass(&rig);
  FrameShowCursor(false);
  size_t hidden = DrawsOfAPass(&rig);
  EXPECT_EQ(shown, hidden + 1);
  EXPECT_TRUE(rig.cursorCalls.empty());
  FrameShowCursor(true);
  EXPECT_EQ(DrawsOfAPass(&rig), shown);

  // New screen units: built again at the new pixel size.
  EventPoint size = {800, 600};
  rig.PushEvent(EVENT_VIEW_SIZE, &size, sizeof(size));
  rig.Step(16);
  float u2 = FrameGetPixelSize();
  ASSERT_NE(u2, u);
  ModelBounds(centre, &radius);
  EXPECT_NEAR(radius, 16 * u2 * std::sqrt(2.0f), 0.01f * radius);
  EXPECT_NEAR(centre[1], -7.5f * u2, 1e-3f);
}

TEST(FrameCursor, DeviceWithHardwareCursorHasNoModel) {
  UiRig rig(FrameRigOptions(Start));
  EXPECT_FALSE(FrameCursorGetSoftwareModel());
  size_t shown = DrawsOfAPass(&rig);
  FrameShowCursor(false);
  EXPECT_EQ(DrawsOfAPass(&rig), shown);
}

int32_t DragProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

TEST(FrameCursor, DragFrameFollowsTheMouseAndIsNeverHit) {
  UiRig rig(FrameRigOptions(Start));
  FrameCursorOnMouseMove(0.25f, 0.5f);
  uint32_t drag = FrameCreateDragFrame(0, DragProc, nullptr, {40, 20}, {10, 5});
  ASSERT_NE(drag, 0u);
  EXPECT_EQ(FrameGetDragFrame(), drag);
  EXPECT_EQ(FrameGetCode(drag), -2);
  EXPECT_TRUE(FrameTestStyles(drag, FRAME_STYLE_POPUP));
  EXPECT_EQ(FrameGetRecord(drag)->mouse.m_flags, 0u);
  EXPECT_TRUE(FrameIsDragFrame(FrameGetRecord(drag)));
  FramePoint screen;
  FrameGetScreenSize(&screen);
  rig.Step(16);
  FrameRect rect;
  FrameGetVisibleRect(&rect, drag);
  EXPECT_NEAR(rect.x0, screen.x * 0.25f - 10, 0.01f);
  EXPECT_NEAR(rect.y0, screen.y * 0.5f - 5, 0.01f);
  EXPECT_NEAR(rect.x1 - rect.x0, 40, 0.01f);

  FrameCursorOnMouseMove(0.75f, 0.25f);
  rig.Step(16);
  FrameGetVisibleRect(&rect, drag);
  EXPECT_NEAR(rect.x0, screen.x * 0.75f - 10, 0.01f);
  EXPECT_NEAR(rect.y0, screen.y * 0.25f - 5, 0.01f);

  FrameDestroyDragFrame();
  EXPECT_FALSE(FrameIsValid(drag));
  EXPECT_EQ(FrameGetDragFrame(), 0u);
  // Destroyed by other means, it is forgotten as well.
  uint32_t again = FrameCreateDragFrame(0, DragProc, nullptr, {1, 1}, {0, 0});
  FrameDestroy(again);
  EXPECT_EQ(FrameGetDragFrame(), 0u);
}

using FrameCursorDeathTest = FrameFixture;

TEST_F(FrameCursorDeathTest, ContractBreachesAssert) {
  FrameCreateDragFrame(0, DragProc, nullptr, {1, 1}, {0, 0});
  EXPECT_DEATH(FrameCreateDragFrame(0, DragProc, nullptr, {1, 1}, {0, 0}),
               "frameProc && !s_dragFrame");
  FrameDestroyDragFrame();
  EXPECT_DEATH(FrameCreateDragFrame(0, nullptr, nullptr, {1, 1}, {0, 0}),
               "frameProc && !s_dragFrame");
  EXPECT_DEATH(FrameSelectSysCursor(FRAME_CURSORS), "cursor < arrsize\\(s_sysArt\\)");
}

}  // namespace
