// The frame system's start-up, per-pass tick and draw sequence, driven by
// the event context's update, draw and input events.
#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frcursor_internal.h"
#include "engine/frame/frfade_internal.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace_internal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"

namespace {

bool s_initialized;
HGrDevice s_device;
Frame *s_root;

float s_smoothed;
float s_raw;
uint32_t s_rawMs;  // the frame clock's step, for the timers
// Spikes under a quarter second are spread: the average follows the raw
// time slowly and the carry pays back what the smoothed time lent.
float s_average = 0.03f;
float s_carry;

bool s_windowValid;
float s_withheld;  // render time that passed while the window had no size
bool s_resized;    // clear the depth buffer at the next draw

// Frames drawn while an input recording plays back, saved one file each.
constexpr uint32_t CAPTURE_WIDTH = 640;
constexpr uint32_t CAPTURE_HEIGHT = 480;
void *s_captureBits;  // ARGB 8888
void *s_bufferBits;   // RGB 888
uint32_t s_captureCount;

bool CaptureFolderExists() {
  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, u"Capture", PATH_FIND_DIRECTORIES);
  return found.Count() != 0;
}

void CaptureFrame() {
  char16_t name[MAX_PATH];
  StrPrintf(name, MAX_PATH, u"Capture/%08u.bmp", s_captureCount++);
  const uint32_t dims[2] = {CAPTURE_WIDTH, CAPTURE_HEIGHT};
  GrDeviceCaptureScreen(s_device, GR_FORMAT_ARGB8888, dims, s_captureBits);
  ASSERT(s_bufferBits);
  GrDeviceCaptureConvert(s_bufferBits, GR_FORMAT_RGB888, dims, s_captureBits, GR_FORMAT_ARGB8888,
                         dims, CAPTURE_WIDTH * 4);
  void *levels[1] = {s_bufferBits};
  GrImageSaveFile(name, levels, nullptr, GR_FORMAT_RGB888, Coord2u(CAPTURE_WIDTH, CAPTURE_HEIGHT),
                  1);
}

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
  if (state == 3 && a == 0 && s_device && GrDeviceGetModeMetric(s_device, 0, 2) == 0) {
    GrDeviceSetModeMetric(s_device, 0, 2, 1);
    GrDeviceSetModeMetric(s_device, 0, 5, 0);
  }
  // The key layer keeps the state and tells the focus frame (message 25);
  // the broadcast goes out here.
  uint32_t old = FrameKeyGetImeState();
  FrameKeyOnImeStatus(a, kind, state);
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
  FrameSystemViewSize(size.x, size.y);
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
  s_rawMs = 0;
  s_average = 0.03f;
  s_carry = 0;
  s_withheld = 0;
  s_resized = false;
  // During playback the cursor is hidden (the cursor layer's
  // FrameShowCursor(0)), and a "Capture" folder asks for every drawn frame.
  if (EventIsPlayback() && CaptureFolderExists())
    FrameSystemBeginCapture();
  EventGrSetDevice(device);
  for (const Handler &h : HANDLERS)
    EventHandlerRegister(h.id, h.proc, 0);
  FrameKeyRegisterHandlers();

  EventPoint size = EventGetViewSize();
  s_windowValid = size.x > 0 && size.y > 0;
  // The screen units come from the view's size when it has one, else
  // from 1024 x 768.
  if (s_windowValid)
    FrameSetScreenSize((uint32_t)size.x, (uint32_t)size.y);
  else
    FrameSetScreenSize(1024, 768);
  FramePlaceHooks hooks = FramePlaceSetHooks(FramePlaceHooks{});
  hooks.contentChanged = FrameContentOnPlaced;
  hooks.uiScaleChanged = [](uint32_t, uint32_t) { FrameNcRedecodeTitles(); };
  FramePlaceSetHooks(hooks);
  FrameMouseSystemInit();
  s_root = FrameCreateRoot();
  FrameCursorInit(device);
  if (EventIsPlayback())
    FrameShowCursor(false);
  s_initialized = true;
}

HandleRecord *FrameSystemGetDevice() { return s_device; }

void FrameSystemShutdown() {
  if (!s_initialized)
    return;
  if (EventContextGetActive()) {
    for (const Handler &h : HANDLERS)
      EventHandlerUnregister(h.id, h.proc);
    FrameKeyUnregisterHandlers();
  }
  FrameMouseSystemShutdown();
  FrameDestroy(s_root->msg.m_frameId);
  s_root = nullptr;
  FrameCursorShutdown();
  MemFree(s_captureBits);
  MemFree(s_bufferBits);
  s_captureBits = s_bufferBits = nullptr;
  FrameContentShutdown();
  FrameArtFlush();
  FrameFontFlushCache();
  FramePlaceHooks hooks = FramePlaceSetHooks(FramePlaceHooks{});
  hooks.contentChanged = nullptr;
  hooks.uiScaleChanged = nullptr;
  FramePlaceSetHooks(hooks);
  s_device = nullptr;
  s_initialized = false;
}

void FrameSystemBeginCapture() {
  ASSERT(s_device);
  GrDeviceSetModeMetric(s_device, 1, 10, CAPTURE_WIDTH);
  GrDeviceSetModeMetric(s_device, 1, 11, CAPTURE_HEIGHT);
  GrDeviceSetMode(s_device, 1);
  ASSERT(!s_captureBits);
  s_captureBits = MEM_ALLOC(CAPTURE_WIDTH * CAPTURE_HEIGHT * 4, 0);
  ASSERT(!s_bufferBits);
  s_bufferBits = MEM_ALLOC(CAPTURE_WIDTH * CAPTURE_HEIGHT * 3, 0);
  s_captureCount = 0;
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
  s_rawMs = ms;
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
  FrameTimersTick(s_rawMs);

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

  // The layout pass, then the mouse layer's re-evaluation of the frame
  // under the mouse (and its non-client elements) where frames moved.
  if (FrameLayoutQueueCount())
    FrameMouseMarkDirty();
  FrameLayoutPass();
  FrameMouseUpdate();
  if (s_device)
    GrDeviceValidate(s_device);
  CMsg::Broadcast(FRAME_MSG_RENDER, &renderElapsed, nullptr);
  // Content update, then the hardware cursor.
  FrameFadeUpdate(renderElapsed);
  FrameContentUpdate(renderElapsed);
  FrameCursorUpdate();
  if (s_resized && s_device) {
    GrDeviceClear(s_device, 2, nullptr);
    s_resized = false;
  }
  // The frame tree, then the software cursor.
  FrameCacheDraw(s_device, renderElapsed);
  FrameCursorDraw(s_device);
  if (s_captureBits && s_device)
    CaptureFrame();
  CMsg::Broadcast(FRAME_MSG_POST_RENDER, nullptr, nullptr);
  if (s_device)
    GrDeviceEndFrame(s_device);
}

void FrameSystemViewSize(int32_t width, int32_t height) {
  bool valid = width > 0 && height > 0;
  if (s_windowValid && !valid)
    s_withheld = 0;
  s_windowValid = valid;
  if (!valid)
    return;
  // New screen units, and the whole tree laid out again.
  FrameSetScreenSize((uint32_t)width, (uint32_t)height);
  FrameResetLayoutAll();
  s_resized = true;
}
