/*
 * These tests check who owns the list handles and what the control reports with and without a
 * list. The first closes, duplicates and sets handles around the control's lifetime, and the
 * second starts without a list and expects the setters to stop on their asserts.
 */
#include "engine/controls/ctlimglist.h"

#include "engine/controls/ctlbtn_test.h"
#include "engine/frame/frplace.h"

namespace {

using CtlImageListTest = CtlRigTest;

// Two images of 20 x 10, so that index 1 exists. The caller owns the returned handle.
HFrameImageList MakeList() {
  HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(20, 10), 0);
  FrameImageListAllocImage(list);
  FrameImageListAllocImage(list);
  return list;
}

TEST_F(CtlImageListTest, KeepsItsOwnHandleAndHandsOutDuplicates) {
  HFrameImageList list = MakeList();
  const CtlImageListImage start = {list, 1};
  uint32_t ctl = Make(CtlImageListProc, 0, 3, &start, {10, 10}, {40, 40});
  // The caller's handle may go at once: the control holds its own.
  HandleClose(list);
  m_rig->Step(16);
  EXPECT_EQ(CtlImageListGetIndex(ctl), 1);
  CtlImageListImage a, b;
  CtlImageListGetImage(ctl, &a);
  CtlImageListGetImage(ctl, &b);
  ASSERT_NE(a.imageList, nullptr);
  // Two calls give two handles to one and the same list object.
  EXPECT_NE(a.imageList, b.imageList);
  EXPECT_EQ(HandleGetObject(a.imageList, FRAME_IMAGE_LIST_KEY),
            HandleGetObject(b.imageList, FRAME_IMAGE_LIST_KEY));
  EXPECT_EQ(a.index, 1);
  // Both stay usable after the control is gone, and both are closed.
  FramePoint size;
  FrameMeasure(&size, ctl, {100, 100});
  EXPECT_EQ(size.x, 20);
  EXPECT_EQ(size.y, 10);
  CtlImageListSetIndex(ctl, -1);
  FrameMeasure(&size, ctl, {100, 100});
  EXPECT_EQ(size.x, 0);
  // Setting the image it already holds keeps it alive.
  CtlImageListSetImage(ctl, &a);
  m_rig->Step(16);
  FrameDestroy(ctl);
  // The control is destroyed by now, so this works only because b holds the list by itself.
  FrameImageListGetImageSize(&size, b.imageList);
  EXPECT_EQ(size.x, 20);
  HandleClose(a.imageList);
  HandleClose(b.imageList);
}

TEST_F(CtlImageListTest, WithoutAListThereIsNothingToGetOrIndex) {
  uint32_t ctl = Make(CtlImageListProc, 0, 3, nullptr, {10, 10}, {40, 40});
  m_rig->Step(16);
  CtlImageListImage image;
  CtlImageListGetImage(ctl, &image);
  EXPECT_EQ(image.imageList, nullptr);
  EXPECT_EQ(image.index, -1);
  FramePoint size;
  FrameMeasure(&size, ctl, {100, 100});
  EXPECT_EQ(size.x, 0);
  // An index means nothing without a list, so setting one must fail the assert.
  EXPECT_DEATH(CtlImageListSetIndex(ctl, 0), "m_imageList");
  const CtlImageListImage none = {nullptr, 0};
  EXPECT_DEATH(CtlImageListSetImage(ctl, &none), "image.imageList");
}

}  // namespace
