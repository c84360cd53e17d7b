// The frame system's start-up, per-pass tick and draw sequence, driven by
// the event context's update, draw and input events.
#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/gr/grdev.h"

namespace {

bool s_initialized;
HGrDevice s_device;
Frame *s_root;

float s_smoothed;
float s_raw;
// Spikes under a quarter second are spread: the average follows the raw
// time slowly and the carry pays back what the smoothed time lent.
float s_average = 0.03f;
float s_carry;

bool s_windowValid;
float s_withheld;  // render time that passed while the window had no size
bool s_resized;    // clear the depth buffer at the next draw
uint32_t s_inputState;

void OnUpdate(const EventRecord *event, const void *payload) {
  uint32_t ms;
  ASSERT_MSG(event->bytes == sizeof(ms), "hdr.bytes == sizeof(*data)");
  memcpy(&ms, payload, sizeof(ms));
  FrameSystemTick(ms);
}

void OnDraw(const EventRecord *event, const void *) {
  FrameSystemDraw(event->out);
}

void OnInputState(const EventRecord *event, const void *payload) {
  EventImeStatus status;
  ASSERT_MSG(event->bytes == sizeof(status), "hdr.bytes == sizeof(*data)");
  memcpy(&status, payload, sizeof(status));
  // a, kind, state
  uint32_t a = status.x, kind = status.status, state = status.mode;
  (void)kind;
  if (state == 3 && a == 0 && s_device && GrDeviceGetModeMetric(s_device, 0, 2) == 0) {
    GrDeviceSetModeMetric(s_device, 0, 2, 1);
    GrDeviceSetModeMetric(s_device, 0, 5, 0);
  }
  // The key layer keeps the state and tells the focus frame (message 25)
  // once it is in; the broadcast goes out here.
  uint32_t old = s_inputState;
  s_inputState = state;
  if (state != old) {
    FrameInputStateRec rec = {old, state};
    CMsg::Broadcast(FRAME_MSG_INPUT_STATE, &rec, nullptr);
  }
}

void OnRawEvent(const EventRecord *event, const void *payload) {
  FrameRawEventRec rec = {{event->mode, event->id, event->bytes}, payload};
  CMsg::Broadcast(FRAME_MSG_RAW_EVENT, &rec, nullptr);
}

void OnViewSize(const EventRecord *event, const void *payload) {
  EventPoint size;
  ASSERT_MSG(event->bytes == sizeof(size), "hdr.bytes == sizeof(*data)");
  memcpy(&size, payload, sizeof(size));
  FrameSystemViewSize((uint32_t)size.x, (uint32_t)size.y);
}

struct Handler {
  uint32_t id;
  EventProc proc;
};

const Handler HANDLERS[] = {
    {EVENT_UPDATE, OnUpdate},
    {EVENT_DRAW, OnDraw},
    {EVENT_IME_STATUS, OnInputState},
    {EVENT_NETWORK, OnRawEvent},
    {EVENT_VIEW_SIZE, OnViewSize},
};

}  // namespace

void FrameSystemInit(HandleRecord *device) {
  ASSERT(!s_initialized);
  ASSERT(device);
  s_device = device;
  s_smoothed = s_raw = 0;
  s_average = 0.03f;
  s_carry = 0;
  s_withheld = 0;
  s_resized = false;
  s_inputState = 0;
  // During playback the cursor layer hides the cursor and the capture of
  // every drawn frame is prepared here.
  EventGrSetDevice(device);
  for (const Handler &h : HANDLERS)
    EventHandlerRegister(h.id, h.proc, 0);

  EventPoint size = EventGetViewSize();
  s_windowValid = size.x > 0 && size.y > 0;
  // The placement code sets the screen units here: from the view's size
  // when it has one, else from 1024 x 768 (FrameSetScreenSize).
  s_root = FrameCreateRoot();
  s_initialized = true;
}

void FrameSystemShutdown() {
  if (!s_initialized)
    return;
  if (EventContextGetActive()) {
    for (const Handler &h : HANDLERS)
      EventHandlerUnregister(h.id, h.proc);
  }
  FrameDestroy(s_root->msg.m_frameId);
  s_root = nullptr;
  // The frame-model caches and the font cache are released here once
  // their layers are in.
  s_device = nullptr;
  s_initialized = false;
}

bool FrameSystemIsInitialized() {
  return s_initialized;
}

uint32_t FrameSystemRoot() {
  return s_root ? s_root->msg.m_frameId : 0;
}

float FrameGetElapsed() {
  return s_smoothed;
}

float FrameGetRawElapsed() {
  return s_raw;
}

float FrameSystemCarry() {
  return s_carry;
}

void FrameSystemTick(uint32_t ms) {
  float raw = (float)ms / 1000.0f;
  float smoothed;
  if (raw < 0.25f) {
    s_average += (raw - s_average) * 0.125f;
    smoothed = s_average + s_carry * 0.125f;
    s_carry += raw - smoothed;
  } else {
    smoothed = raw + s_carry;
    s_carry = 0;
  }
  s_smoothed = smoothed;
  s_raw = raw;
  if (smoothed <= 0)
    return;
  IdMgrFlushReleased();
  FrameTickRec rec = {smoothed, raw, nullptr};
  CMsg::Broadcast(FRAME_MSG_TICK, &rec, nullptr);
}

void FrameSystemDraw(void *param) {
  ASSERT(param);
  if (s_smoothed <= 0)
    return;
  FrameTickRec pre = {s_smoothed, s_raw, param};
  CMsg::Broadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr);
  // Frame timers run here with the raw time.

  if (!s_windowValid) {
    s_withheld += s_smoothed;
    return;
  }
  float renderElapsed = s_smoothed;
  if (s_withheld != 0) {
    renderElapsed = s_withheld;
    s_withheld = 0;
  }
  ASSERT(renderElapsed >= 0);
  renderElapsed = std::min(renderElapsed, 1.0f);

  // The layout pass (FrameLayoutPass) runs here, then the mouse layer's
  // re-evaluation of the frame under the mouse.
  if (s_device)
    GrDeviceValidate(s_device);
  CMsg::Broadcast(FRAME_MSG_RENDER, &renderElapsed, nullptr);
  // Content update, then the hardware cursor.
  if (s_resized && s_device) {
    GrDeviceClear(s_device, 2, nullptr);
    s_resized = false;
  }
  // The render cache draws the frame tree here, then the software cursor.
  CMsg::Broadcast(FRAME_MSG_POST_RENDER, nullptr, nullptr);
  if (s_device)
    GrDeviceEndFrame(s_device);
}

void FrameSystemViewSize(uint32_t width, uint32_t height) {
  bool valid = width && height;
  if (s_windowValid && !valid)
    s_withheld = 0;
  s_windowValid = valid;
  if (!valid)
    return;
  // The placement code sets the screen units (FrameSetScreenSize) and
  // resets and re-queues the whole tree (FrameResetLayoutAll) here; the
  // cursor layer rebuilds the software cursor.
  s_resized = true;
}
