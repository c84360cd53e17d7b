// The rig: clock, window, graphics device and event context, and the
// passes that drive them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "base/os/osinput_internal.h"
#include "base/rtl/prop.h"
#include "base/services/url.h"
#include "engine/event/evt_internal.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/sound/sound.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9rec.h"
#include "platform/sound/recdev.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uikit_internal.h"

namespace {

// The handlers and hooks below are plain functions without a context argument and find the rig
// here. It is set first in the constructor and cleared last in the destructor, so only one rig can
// exist at a time.
UiRig *s_rig;

// ---- The executive, as the scheduler sees it --------------------------------

EventIdleProc s_idleProc;

// The scheduler hands over its idle procedure here. The rig never calls it: a non-null s_idleProc
// only tells Step and the destructor that the event context still lives, and Tick runs the
// scheduler directly.
const EventExeBinding RIG_BINDING = {
    [](EventIdleProc proc) { s_idleProc = proc; },
    [](EventIdleProc proc) {
      if (s_idleProc == proc)
        s_idleProc = nullptr;
    },
    [] {},
    // Time moves only when the test says; a sleep is a moment of nothing.
    [](uint32_t) {},
};

// ---- The rig's own handlers -------------------------------------------------

void OnUpdate(const EventRecord *event, const void *payload) {
  uint32_t elapsed;
  // An update with a payload of another size is not counted, and Step then reports that no pass
  // ran.
  if (event->bytes != sizeof(elapsed))
    return;
  memcpy(&elapsed, payload, sizeof(elapsed));
  UiRigAccess::Updated(s_rig, elapsed);
}

// Last of every draw: the frame ends as the UI's own host would end it.
void OnDraw(const EventRecord *, const void *) {
  UiRigAccess::EndFrame(s_rig);
}

// Runs from the destructor's EventQuit, while the device, the window and the service hooks are
// still in place for the test's stop hook.
void OnQuit(const EventRecord *, const void *) {
  if (s_rig->Options().stop)
    s_rig->Options().stop(s_rig);
}

// The rig's handlers and context are set before the test's start hook runs, so the hook can
// already use Context() and register handlers of its own between the two extreme priorities.
void OnStart(const EventRecord *, const void *) {
  EventHandlerRegister(EVENT_UPDATE, OnUpdate, INT32_MAX);
  EventHandlerRegister(EVENT_DRAW, OnDraw, INT32_MIN);
  EventHandlerRegister(EVENT_QUIT, OnQuit, INT32_MAX);
  UiRigAccess::Started(s_rig, EventContextGetActive());
  if (s_rig->Options().start)
    s_rig->Options().start(s_rig);
}

// ---- The window of the recording back end -----------------------------------

constexpr char16_t WINDOW_CLASS[] = u"UiRigWindow";

// WM_CLOSE is swallowed because the default procedure would destroy the window under the rig.
WinResult WindowProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  if (OsInputPost(window, message, wParam, lParam) || message == WM_CLOSE)
    return 0;
  return WinDefWindowProc(window, message, wParam, lParam);
}

// ---- Services ---------------------------------------------------------------

bool OpenUrl(const char *url) {
  s_rig->openedUrls.push_back(url);
  return s_rig->urlOpenResult;
}

// chars counts the terminator and must be at least 1, or chars - 1 wraps. With room for 4, a text
// of 10 is cut to 3 characters and 3 is returned; the log keeps the cut text, not the whole
// clipboard.
uint32_t ClipboardGet(char16_t *dst, uint32_t chars) {
  const std::u16string &text = s_rig->clipboard;
  uint32_t count = (uint32_t)std::min<size_t>(text.size(), chars - 1);
  memcpy(dst, text.data(), count * sizeof(char16_t));
  dst[count] = 0;
  s_rig->clipboardCalls.push_back({false, std::u16string(dst, count)});
  return count;
}

bool ClipboardSet(const char16_t *text) {
  s_rig->clipboard = text;
  s_rig->clipboardCalls.push_back({true, text});
  return true;
}

const WinClipboardHooks CLIPBOARD = {ClipboardGet, ClipboardSet};

// Values not given stay 0. The number of values is not checked against the record's array; the
// callers here pass at most four.
void ImeCall(UiImeCall::Kind kind, std::initializer_list<int32_t> values,
             std::u16string text = {}) {
  UiImeCall call = {kind, {}, std::move(text)};
  size_t i = 0;
  for (int32_t v : values)
    call.value[i++] = v;
  s_rig->imeCalls.push_back(call);
}

// The input-method layer's hooks, each request kept before it goes on.
const OsImeHooks IME_HOOKS = {
    ImeFilterMessage,
    ImeTranslate,
    ImeCopyRecord,
    [](WinMessage *msg) { return WinPeekMessage(msg, 0, 0, 0, PM_NOREMOVE); },
    ImeGetMessage,
    nullptr,
    nullptr,
    [] {
      ImeCall(UiImeCall::PAGE_DOWN, {});
      ImePageDown();
    },
    [] {
      ImeCall(UiImeCall::PAGE_UP, {});
      ImePageUp();
    },
    [](const char16_t *text, uint32_t count) {
      // count includes the terminator, so a count of 3 records two characters, and 0 records an
      // empty text.
      ImeCall(UiImeCall::TEXT, {(int32_t)count},
              std::u16string(text, count ? count - 1 : 0));
      ImeSetText(text, count);
    },
    [](int32_t left, int32_t top, int32_t right, int32_t bottom) {
      ImeCall(UiImeCall::RECT, {left, top, right, bottom});
      ImeSetCompositionRect(left, top, right, bottom);
    },
    [](uint32_t caret, uint32_t start, uint32_t end) {
      ImeCall(UiImeCall::SELECTION, {(int32_t)caret, (int32_t)start, (int32_t)end});
      ImeSetSelection(caret, start, end);
    },
};

// A tap on the back end's entry: window commands and cursor commands are
// kept, then everything goes on to the back end. The recording back end
// answers the window commands as the Direct3D one does, through the
// input-method layer.
DdiExecuteProc s_tapNext;
uint32_t s_tapInterface;

// Walks the command buffer only to record from it. A malformed size ends the walk, but the whole
// buffer still goes on unchanged to the entry that was there before.
uint32_t Tap(uint32_t deviceId, uint32_t bytes, const void *records) {
  const uint8_t *raw = (const uint8_t *)records;
  uint32_t offset = 0;
  while (offset + sizeof(DdiCommand) <= bytes) {
    DdiCommand hdr = DdiGet<DdiCommand>(raw + offset, 0);
    // A size below the header's would stall the walk (0 would loop forever), and one past the end
    // would read outside the buffer.
    if (hdr.bytes < sizeof(DdiCommand) || hdr.bytes > bytes - offset)
      break;
    uint32_t step = hdr.bytes;
    // A draw batch takes its step from the word at offset 12, which may be larger than its own
    // byte count, so that the walk lands on the next command.
    if (hdr.cmd == DDI_CMD_DRAW_BATCH && hdr.bytes >= 16)
      step = DdiGet<uint32_t>(raw + offset, 12);
    if ((hdr.cmd == DDI_CMD_IME || hdr.cmd == DDI_CMD_CURSOR) && hdr.bytes >= 20) {
      int32_t a = DdiGet<int32_t>(raw + offset, 12), b = DdiGet<int32_t>(raw + offset, 16);
      if (hdr.cmd == DDI_CMD_IME) {
        ImeCall(UiImeCall::COMMAND, {(int32_t)hdr.arg, a, b});
        // Only the recording back end is answered here; the Direct3D one makes the request itself,
        // and it would otherwise be made twice.
        if (s_tapInterface == GR_INTERFACE_RECORDING && hdr.arg <= IME_COMPLETE_COMPOSITION)
          ImeRequest(hdr.arg, (uint32_t)a, (uint32_t)b);
      } else {
        s_rig->cursorCalls.push_back({(int32_t)hdr.arg, a, b});
      }
    }
    // A step shorter than the command would land inside it and read its contents as a header.
    if (step < hdr.bytes || step > bytes - offset)
      break;
    offset += step;
  }
  return s_tapNext(deviceId, bytes, records);
}

// Written out so that a test's name gives the same seed in every run and on every platform, which
// std::hash does not promise.
uint32_t HashName(const char *text) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (; *text; ++text)
    h = (h ^ (uint8_t)*text) * 16777619u;
  return h;
}

}  // namespace

// ---- Access for the file's helpers ------------------------------------------

void UiRigAccess::Updated(UiRig *rig, uint32_t elapsed) {
  // One update event is one pass; Step compares this count before and after its tick.
  ++rig->m_passes;
  rig->m_elapsedSum += elapsed;
}

// The alive flag is how the constructor learns that the start event ran, and how the destructor
// knows there is a context to quit.
void UiRigAccess::Started(UiRig *rig, EventContext *context) {
  rig->m_context = context;
  rig->m_contextAlive = true;
}

void UiRigAccess::EndFrame(UiRig *rig) {
  if (!rig->m_device)
    return;
  GrDeviceEndFrame(rig->m_device);
  // The Direct3D back end drops the input of the presented frame itself.
  if (rig->m_recorder)
    OsInputCompact(rig->m_window);
}

// The environment wins, then the running test's name, then 1 outside a test. Base 0 lets the
// variable be written in decimal or as hex, so 0x10 is 16.
uint32_t UiTestSeed() {
  if (const char *env = getenv("YV_UI_SEED"); env && *env)
    return (uint32_t)strtoul(env, nullptr, 0);
  const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
  if (!info)
    return 1;
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // The low bit keeps the seed from being 0, which in the options means that none was chosen.
  return HashName(name.c_str()) | 1;
}

// ---- Rig ----------------------------------------------------------------------

UiRig::UiRig(const UiRigOptions &options) : m_options(options) {
  // Each early return below leaves the rig not Ok, with only part of the setup done. The
  // destructor still runs, so whatever it undoes is guarded by a flag or harmless to repeat.
  ASSERT(!s_rig);
  s_rig = this;
  m_seed = options.seed ? options.seed : UiTestSeed();
  m_random.Seed(m_seed);
  m_seedTrace = std::make_unique<testing::ScopedTrace>(
      __FILE__, __LINE__, "UI rig seed " + std::to_string(m_seed) + " (YV_UI_SEED repeats it)");

  // Some day in 2026; the millisecond clock starts well away from 0.
  m_time.tickMs = 100000;
  m_time.fileTime = 134100000000000000ull;
  m_time.perfCount = 1000000000ull;
  // The scope takes the address of m_time, so when Step advances m_time the clock that the
  // scheduler is run with moves too.
  m_timeScope = std::make_unique<FakeTimeScope>(&m_time);
  s_idleProc = nullptr;
  EventSetExeBinding(&RIG_BINDING);
  EventSchedulerReset();
  EventSetInputHooks(&g_evtOsInputHooks);
  EvtOsReset();
  WinShutdown();
  OsInputReset();
  if (!WinInit(WIN_MODE_HEADLESS)) {
    ADD_FAILURE() << "the window layer does not start headless";
    return;
  }
  WinClipboardSetHooks(&CLIPBOARD);
  UrlSetOpenProc(OpenUrl);
  if (options.sound) {
    RecDevReset();
    // Sound runs on the same faked clock as the events, so played time follows Step.
    RecDevSetClock(ExeTimeGetMs);
    SndSetOutputDevices(nullptr, RecordingDevice());
    SndSetDevice(SND_DEVICE_DS);
  }

  bool recording = options.backEnd == UI_BACK_END_RECORDING;
  if (recording) {
    m_recorder = std::make_unique<GrRecorder>();
    WinClass windowClass = {WINDOW_CLASS, WindowProc, CS_DBLCLKS};
    WinRegisterClass(&windowClass);
    m_window = WinCreateWindow(WINDOW_CLASS, u"UI rig", WS_POPUP | WS_VISIBLE, 0, 0,
                               options.width, options.height, nullptr);
    if (!m_window) {
      ADD_FAILURE() << "no window";
      return;
    }
    // Marks the window as the rig's to destroy. With the other back ends m_window is borrowed from
    // the device context.
    m_ownWindow = true;
    m_recorder->window = (void *)(uintptr_t)m_window;
    ImeInitialize(&IME_WINDOW_METHODS);
    ImeAttachWindow(m_window);
    m_imeOwned = true;
  } else if (options.backEnd == UI_BACK_END_DX9) {
    D3dRecReset();
  } else {
    // The last argument 0 leaves a value already in the environment alone, so a run can choose
    // another platform or driver.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  }
  s_tapInterface = recording ? GR_INTERFACE_RECORDING : GR_INTERFACE_DX9;
  // The tap goes in before the device is created, so that commands sent during creation are seen
  // as well. The previous entry is kept for forwarding and for the destructor to restore.
  s_tapNext = GrSetInterfaceEntry(s_tapInterface, Tap);

  m_device = GrDeviceCreate(s_tapInterface, 0, nullptr);
  if (!m_device) {
    // A machine may lack OpenGL, so that back end fails quietly and the test can skip on Ok(). The
    // other back ends need nothing from the machine, and their failure is an error.
    if (options.backEnd != UI_BACK_END_GL)
      ADD_FAILURE() << "no graphics device";
    return;
  }
  GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
  GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, (uint32_t)options.width);
  GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, (uint32_t)options.height);
  if (!GrDeviceValidate(m_device)) {
    if (options.backEnd != UI_BACK_END_GL)
      ADD_FAILURE() << "the graphics device was refused";
    return;
  }
  if (!recording) {
    IDxContext *context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_device)));
    if (!context || !context->device || !context->devWindow) {
      if (options.backEnd != UI_BACK_END_GL)
        ADD_FAILURE() << "the back end made no device or window";
      return;
    }
    // Here a device was made but it names no OpenGL renderer. That is reported as an error and not
    // left to a skip, since the pixels would come from the wrong device.
    if (options.backEnd == UI_BACK_END_GL && !*D3dGlRendererName(IDxD3DGet())) {
      ADD_FAILURE() << "the back end is not on the OpenGL device";
      return;
    }
    m_window = context->devWindow;
    WinShowWindow(m_window, SW_SHOW);
    WinSetFocus(m_window);
    // The window took its size while the back end still held it hidden,
    // when its messages do not reach the input queue: the view learns it
    // now.
    WinRect client = {};
    WinGetClientRect(m_window, &client);
    OsInputPost(m_window, WM_SIZE, SIZE_RESTORED,
                WinMakeLParam((uint32_t)client.right, (uint32_t)client.bottom));
  }
  ImeInstall(&IME_WINDOW_METHODS);
  OsInputSetImeHooks(&IME_HOOKS);

  UiRig *self = this;
  EventContextCreate(OnStart, sizeof(self), &self, nullptr);
  // Creating the context does not run OnStart; this first tick delivers the start event, and the
  // flag checked next shows whether it did.
  Tick();
  if (!m_contextAlive) {
    ADD_FAILURE() << "the start event did not run";
    return;
  }
  m_ok = true;
}

UiRig::~UiRig() {
  // The context ends first, because its quit handlers may still use the device and the window.
  if (m_contextAlive) {
    EventQuit();
    // The bound turns a context that never ends into a failed expectation instead of a hang.
    for (int i = 0; i < 10 && s_idleProc; ++i)
      EventSchedulerRun(ExeTimeGetMs(), 1);
    EXPECT_EQ(s_idleProc, nullptr) << "the event context did not end";
  }
  OsInputSetImeHooks(nullptr);
  if (m_device)
    HandleClose(m_device);
  // Restored only after the device is closed, since closing may still send commands through Tap,
  // which needs s_tapNext. It is null if the constructor returned before installing the tap.
  if (s_tapNext) {
    GrSetInterfaceEntry(s_tapInterface, s_tapNext);
    s_tapNext = nullptr;
  }
  // The input-method layer lets go of the window before the window is destroyed.
  if (m_imeOwned)
    ImeShutdown(m_window);
  ImeInstall(nullptr);
  if (m_ownWindow && WinIsWindow(m_window))
    WinDestroyWindow(m_window);
  m_recorder.reset();
  if (m_options.sound) {
    SndShutdown();
    SndResetOptions();
    SndSetOutputDevices(nullptr, nullptr);
    SndSetDevice(SND_DEVICE_DEFAULT);
    RecDevReset();
  }
  UrlSetOpenProc(WinOpenUrl);
  WinClipboardSetHooks(nullptr);
  WinShutdown();
  OsInputReset();
  EvtOsReset();
  EventSetExeBinding(nullptr);
  // The faked clock outlasts the layers shut down above, and s_rig outlasts the hooks that read
  // it.
  m_timeScope.reset();
  m_seedTrace.reset();
  s_rig = nullptr;
}

void UiRig::Tick() {
  EventSchedulerRun(ExeTimeGetMs(), 1);
}

// Advances the clock and expects exactly one pass. It does nothing on a rig that is not Ok, so a
// failed setup is reported only once.
void UiRig::Step(uint32_t ms) {
  if (!m_ok)
    return;
  uint32_t before = m_passes;
  m_time.Advance(ms);
  if (!s_idleProc) {
    ADD_FAILURE() << "the event context has ended";
    return;
  }
  Tick();
  EXPECT_EQ(m_passes, before + 1) << "no pass ran (a frame-rate cap above the step rate?)";
}

void UiRig::Run(uint32_t ms, uint32_t hz) {
  ASSERT(hz);
  // Rounds to the nearest whole pass: 50 ms at 60 Hz is 3500 / 1000, so 3 passes. 1 ms gives 0 and
  // is raised to one, so the time still passes.
  uint32_t passes = (uint32_t)(((uint64_t)ms * hz + 500) / 1000);
  if (!passes)
    passes = 1;
  uint64_t done = 0;
  for (uint32_t i = 1; i <= passes; ++i) {
    // Each step is the difference of two running totals, so rounding never adds up: 1000 ms in 60
    // passes is due at 16, 33, 50 and so on, in steps of 16, 17, 17, and ends at exactly 1000.
    uint64_t due = (uint64_t)ms * i / passes;
    Step((uint32_t)(due - done));
    done = due;
  }
}

bool UiRig::CursorShown() const {
  // The show counter has no reader of its own: a step up and back reads it.
  int32_t count = WinShowCursor(true) - 1;
  WinShowCursor(false);
  // A counter of 0 reads as 1 after the step up, and less 1 it is 0 again, which counts as shown.
  // A null cursor hides it whatever the counter says.
  return count >= 0 && WinGetCursor() != nullptr;
}

// Returns tightly packed 0xAARRGGBB rows, top row first. On any failure, or on another back end,
// the vector is empty and both sizes are 0.
std::vector<uint32_t> UiRig::ReadPixels(int32_t *width, int32_t *height) const {
  std::vector<uint32_t> pixels;
  if (width)
    *width = 0;
  if (height)
    *height = 0;
  if (!m_ok || m_options.backEnd != UI_BACK_END_GL)
    return pixels;
  IDxContext *context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(m_device)));
  if (!context || !context->device)
    return pixels;
  IDirect3DDevice9 *dev = context->device;
  IDirect3DSurface9 *back = nullptr, *mem = nullptr;
  if (dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK)
    return pixels;
  D3DSURFACE_DESC desc = {};
  back->GetDesc(&desc);
  bool opaque = desc.Format == D3DFMT_X8R8G8B8;
  // GetRenderTargetData needs a system-memory surface of the same size and format. Only these two
  // formats are taken, because the copy below assumes four bytes a pixel.
  if ((opaque || desc.Format == D3DFMT_A8R8G8B8) &&
      dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                       &mem, nullptr) == D3D_OK) {
    D3DLOCKED_RECT lr;
    if (dev->GetRenderTargetData(back, mem) == D3D_OK &&
        mem->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      pixels.resize((size_t)desc.Width * desc.Height);
      // Rows are copied one at a time, since the locked pitch may be wider than the picture.
      for (uint32_t y = 0; y < desc.Height; ++y)
        memcpy(&pixels[(size_t)y * desc.Width], (const uint8_t *)lr.pBits + (size_t)y * lr.Pitch,
               desc.Width * 4);
      mem->UnlockRect();
      // The X byte of this format has no defined value; forcing it to FF makes the pixels opaque
      // and comparable.
      if (opaque)
        for (uint32_t &p : pixels)
          p |= 0xFF000000;
      if (width)
        *width = (int32_t)desc.Width;
      if (height)
        *height = (int32_t)desc.Height;
    }
    mem->Release();
  }
  back->Release();
  return pixels;
}
