// The rig the button, text button and markup text tests share: a parent
// frame that logs the notifications of its children, a spy class that logs
// the text layer's redraws and layouts, the kit's string table for coded
// texts, and mouse input in the parent's units.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/frame/frtext_internal.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"

inline std::vector<std::string> g_ctlHeard;

inline int32_t CtlSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x40))
    g_ctlHeard.push_back("draw");
  if (hdr->msgId == FRAME_MSG_LAYOUT)
    g_ctlHeard.push_back("layout");
  return FrameDefProc(hdr, param, extra);
}

inline int32_t CtlParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId >= FRAME_NOTIFY_EX) {
    g_ctlHeard.push_back("notify " + std::to_string(rec->childCode) + ":" +
                         std::to_string(rec->notifyId) + " " +
                         std::to_string((uintptr_t)rec->a));
  }
  return FrameDefProc(hdr, param, extra);
}

// Heard since the last call, joined with "; ", keeping only entries that
// start with prefix.
inline std::string CtlHeard(const std::string &prefix = "") {
  std::string out;
  for (const std::string &s : g_ctlHeard)
    if (!s.compare(0, prefix.size(), prefix))
      out += (out.empty() ? "" : "; ") + s;
  g_ctlHeard.clear();
  return out;
}

class CtlRigTest : public testing::Test {
protected:
  void SetUp() override {
    m_rig = std::make_unique<UiRig>(FrameRigOptions(FrameRigStartDecoding));
    m_table.Set(0, 5, u"Hello");
    m_table.Set(1, 5, u"Bonjour");
    m_parent = FrameCreate(0, 0, 1, CtlParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {400, 300});
    g_ctlHeard.clear();
  }
  void TearDown() override {
    FrameDestroy(m_parent);
    m_rig.reset();
  }
  uint32_t Make(FrameProc proc, uint32_t style, int32_t code, const void *createParam,
                FramePoint pos = {10, 10}, FramePoint size = {200, 40}) {
    uint32_t frame = FrameCreate(m_parent, style, code, proc, (void *)createParam, nullptr);
    FrameSetRect(frame, pos, size);
    FrameAddClass(frame, CtlSpyProc, 0);
    return frame;
  }
  void Decode() { UiTextGetSeam()->update(16); }
  // Input at a point of the parent, in its units.
  WinPoint Pixel(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    return m_rig->UiToPixel(x / screen.x, y / screen.y);
  }
  void Down(float x, float y) {
    m_rig->Step(16);
    WinPoint p = Pixel(x, y);
    m_rig->MouseMove(p.x, p.y);
    m_rig->Step(16);
    m_rig->ButtonDown(0, p.x, p.y);
    m_rig->Step(16);
  }
  void MoveTo(float x, float y) {
    WinPoint p = Pixel(x, y);
    m_rig->MouseMove(p.x, p.y);
    m_rig->Step(16);
  }
  void Up(float x, float y) {
    WinPoint p = Pixel(x, y);
    m_rig->ButtonUp(0, p.x, p.y);
    m_rig->Step(16);
  }

  UiStringTable m_table;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
  const char16_t m_coded[2] = {UI_WORD_VALUE_BASE + 5, 0};
};
