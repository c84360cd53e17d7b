// A rig for the mouse, tooltip and non-client tests: the frame system on
// the UI kit's rig, mouse events posted with exact positions in UI units,
// and every mouse, drag and non-client message the test frames get.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "testing/ui/uikit.h"

// One message a test frame got, with its payload where it has one.
struct FrMouseHeard {
  uint32_t frame;
  uint32_t msgId;
  FrameMouseMsg mouse;  // 34, 42, 43, 44, 45
  FrameDragMsg drag;    // 36, 37, 38, 40
  uintptr_t param;      // the raw param otherwise
};

class FrameMouseRig : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A frame under the root (or parent) at {x, y, w, h}, proc A.
  uint32_t Make(float x, float y, float w, float h, uint32_t style = 0, uint32_t parent = 0,
                FrameProc proc = FrProcA);
  // Posts a mouse event at UI point (x, y) and runs a pass. buttons is the
  // mask after the event.
  void Post(uint32_t eventId, uint32_t value, float x, float y, uint32_t buttons,
            uint32_t modifiers = 0);
  void Move(float x, float y, uint32_t buttons = 0) { Post(EVENT_MOUSE_MOVE, 5, x, y, buttons); }
  void Down(uint32_t button, float x, float y, uint32_t buttons) {
    Post(EVENT_MOUSE_DOWN, button, x, y, buttons);
  }
  void Up(uint32_t button, float x, float y, uint32_t buttons) {
    Post(EVENT_MOUSE_UP, button, x, y, buttons);
  }
  void Step() { m_rig->Step(16); }

  // "frame:msg ..." of the heard messages with these ids (empty: all),
  // frames named by the letters given to Name.
  std::string Trace(std::vector<uint32_t> msgs = {}) const;
  void Name(uint32_t frame, char letter) { m_names.push_back({frame, letter}); }
  std::vector<FrMouseHeard> Of(uint32_t frame, uint32_t msgId) const;
  void Clear() { m_heard.clear(); }

  std::unique_ptr<UiRig> m_rig;
  std::vector<FrMouseHeard> m_heard;
  std::vector<std::pair<uint32_t, char>> m_names;
  // Runs for every message a test frame gets, after it is logged; return
  // true to stop there with *result.
  std::function<bool(const FrameMsgHdr *, void *, void *, int32_t *)> m_script;
  FramePoint m_root{};
};
