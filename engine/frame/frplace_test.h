// Frames for the placement tests: one proc that answers the placement's
// questions (insets, measure, hit test) as a test scripts them per frame
// and records what the placement told each frame; a fixture that brings a
// root up on a 1024 x 768 screen and takes every frame down again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/frame/franchor.h"
#include "engine/frame/frfont_internal.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace_internal.h"

struct PlaceScript {
  FrameRect insets = {0, 0, 0, 0};  // answered to FRAME_MSG_GET_INSETS
  FramePoint desired = {0, 0};      // answered to FRAME_MSG_MEASURE
  // Called after the answer; may destroy frames.
  std::function<void(uint32_t msgId)> onMessage;
  // What the frame was told, in order.
  std::vector<uint32_t> msgs;
  std::vector<FramePlacedRec> placed;
  std::vector<FrameLayoutRec> layouts;
  std::vector<FramePoint> measureAvail;
  std::vector<FrameUiScaleRec> uiScales;
};

// By frame id; cleared by the fixture.
inline std::map<uint32_t, PlaceScript> g_place;

inline int32_t PlaceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto it = g_place.find(hdr->frameId);
  if (it == g_place.end() || hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY ||
      hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return 0;
  PlaceScript &s = it->second;
  s.msgs.push_back(hdr->msgId);
  switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
      *(FrameRect *)extra = s.insets;
      break;
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      s.measureAvail.push_back({rec->availWidth, rec->availHeight});
      *rec->desired = s.desired;
      break;
    }
    case FRAME_MSG_PLACED:
      s.placed.push_back(*(FramePlacedRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      s.layouts.push_back(*(FrameLayoutRec *)param);
      break;
    case FRAME_MSG_UI_SCALE:
      s.uiScales.push_back(*(FrameUiScaleRec *)param);
      break;
    default:
      break;
  }
  if (s.onMessage)
    s.onMessage(hdr->msgId);
  return 0;
}

class PlaceTest : public testing::Test {
protected:
  void SetUp() override {
    g_place.clear();
    FrameFontClearDefinitions();
    FrameSetScreenSize(1024, 768);
    m_root = FrameCreateRoot();
    FrameLayoutPass();
  }
  void TearDown() override {
    ReleaseItems(m_root);
    FrameDestroy(m_root->msg.m_frameId);
    IdMgrFlushReleased();
    g_place.clear();
  }

  uint32_t Root() const { return m_root->msg.m_frameId; }

  // A frame with the test proc.
  uint32_t Make(uint32_t parent, uint32_t style = 0, int32_t code = 0,
                const char16_t *name = nullptr) {
    uint32_t id = FrameCreate(parent ? parent : Root(), style, code, PlaceProc, nullptr, name);
    g_place[id];
    return id;
  }
  // A child of the root at (x, y) sized w x h, laid out.
  uint32_t MakeAt(float x, float y, float w, float h, uint32_t parent = 0, uint32_t style = 0,
                  int32_t code = 0) {
    uint32_t id = Make(parent, style, code);
    FrameSetRect(id, {x, y}, {w, h});
    FrameLayoutPass();
    return id;
  }

  static Frame *F(uint32_t id) { return FrameFromId(id); }
  static PlaceScript &S(uint32_t id) { return g_place[id]; }
  // The frame rectangle relative to the parent's client lower-left corner.
  static FrameRect InParent(uint32_t id) {
    FramePoint pos, size;
    FrameGetPlacement(id, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }

  static void ReleaseItems(Frame *frame) {
    FrameLayoutItemsRelease(frame);
    for (Frame *c = frame->relation.GetRelative(FRAME_RELATION_FIRST_CHILD, nullptr); c;
         c = frame->relation.GetRelative(FRAME_RELATION_NEXT_CHILD, &c->relation))
      ReleaseItems(c);
  }

  Frame *m_root = nullptr;
};

#define EXPECT_RECT_NEAR(r, ex0, ey0, ex1, ey1)                                          \
  do {                                                                                    \
    FrameRect r_ = (r);                                                                   \
    EXPECT_NEAR(r_.x0, (ex0), 1e-3);                                                      \
    EXPECT_NEAR(r_.y0, (ey0), 1e-3);                                                      \
    EXPECT_NEAR(r_.x1, (ex1), 1e-3);                                                      \
    EXPECT_NEAR(r_.y1, (ey1), 1e-3);                                                      \
  } while (0)
