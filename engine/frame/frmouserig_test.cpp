/*
 * Hooks the running test's rig into the frame log's script, so that messages with a fixed set of
 * ids are recorded by value before the test's own script may act on them. SetUp installs the hook
 * before it builds the UI, then reads the screen size that Post divides by. A test posts events,
 * each followed by one step, and reads the record back through Trace or Of.
 */
#include "engine/frame/frmouse_test.h"

#include "engine/frame/frame_internal.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"

namespace {

FrameMouseRig *s_rig;

bool Logged(uint32_t msgId) {
  switch (msgId) {
    case 7: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 41: case 42:
    case 43: case 44: case 45: case 55: case 56: case 57: case 58: case 59:
      return true;
    default:
      return false;
  }
}

}  // namespace

void FrameMouseRig::SetUp() {
  s_rig = this;
  g_frLog.clear();
  g_frBase.clear();
  g_frScript = [](char, const FrameMsgHdr *hdr, void *param, void *extra, int32_t *result) {
    FrameMouseRig *self = s_rig;
    if (!self || !hdr->frameId)
      return false;
    if (Logged(hdr->msgId)) {
      FrMouseHeard heard = {hdr->frameId, hdr->msgId, {}, {}, (uintptr_t)param};
      switch (hdr->msgId) {
        // Payloads are copied here because the sender's struct need not outlive the call.
        case 34: case 42: case 43: case 44: case 45:
          heard.mouse = *(FrameMouseMsg *)param;
          break;
        case 36: case 37: case 38: case 40:
          heard.drag = *(FrameDragMsg *)param;
          break;
      }
      self->m_heard.push_back(heard);
    }
    return self->m_script && self->m_script(hdr, param, extra, result);
  };
  m_rig = std::make_unique<UiRig>(FrameRigOptions());
  FrameGetScreenSize(&m_root);
  Step();
}

void FrameMouseRig::TearDown() {
  // The script goes first, so messages sent while the rig comes down can't reach a test's captured
  // locals.
  m_script = nullptr;
  m_rig.reset();
  g_frScript = nullptr;
  s_rig = nullptr;
}

uint32_t FrameMouseRig::Make(float x, float y, float w, float h, uint32_t style, uint32_t parent,
                             FrameProc proc) {
  uint32_t frame = FrameCreate(parent, style, 0, proc, nullptr, nullptr);
  FrameSetRect(frame, {x, y}, {w, h});
  return frame;
}

void FrameMouseRig::Post(uint32_t eventId, uint32_t value, float x, float y, uint32_t buttons,
                         uint32_t modifiers) {
  // Positions go out as fractions of the screen: with a root 800 wide, x = 200 becomes 0.25.
  EventMousePayload event = {value, 0, x / m_root.x, y / m_root.y, buttons, modifiers};
  m_rig->PushEvent(eventId, &event, sizeof(event));
  Step();
}

std::string FrameMouseRig::Trace(std::vector<uint32_t> msgs) const {
  std::string out;
  for (const FrMouseHeard &h : m_heard) {
    bool wanted = msgs.empty();
    for (uint32_t m : msgs)
      wanted |= m == h.msgId;
    if (!wanted)
      continue;
    char name = '?';
    // There is no break on a match, so a frame named twice shows its later letter.
    for (const auto &n : m_names)
      if (n.first == h.frame)
        name = n.second;
    if (!out.empty())
      out += ' ';
    out += name;
    out += std::to_string(h.msgId);
  }
  return out;
}

std::vector<FrMouseHeard> FrameMouseRig::Of(uint32_t frame, uint32_t msgId) const {
  std::vector<FrMouseHeard> out;
  for (const FrMouseHeard &h : m_heard)
    if (h.frame == frame && h.msgId == msgId)
      out.push_back(h);
  return out;
}
