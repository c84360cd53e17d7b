// The UI test kit: a rig that runs the event context's passes on a
// recording graphics device in a headless window, driven by a fake clock;
// input fed in at the platform edge as a player's would arrive; and
// recording fakes of the services UI code calls. Never linked into the
// client.
//
// One rig at a time, on the test's thread. Everything the rig installs is
// put back when it is destroyed. A test brings its UI up in the start hook
// (the event context is current there), feeds input, steps and looks:
//
//   UiRigOptions options;
//   options.start = [](UiRig *) { /* create the frames under test */ };
//   UiRig rig(options);
//   rig.ClickUi(0, 0.5f, 0.5f);
//   rig.Run(100, 60);
//   EXPECT_EQ(rig.imeCalls.size(), 0u);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "platform/win/win.h"
#include "testing/time/faketime.h"

class GrRecorder;
class UiRig;

// ---- Random ------------------------------------------------------------------

// The program's 15-bit generator (the C library's rand(): a 32-bit linear
// congruential state, bits 16 to 30 of it per draw).
class UiRandom {
public:
  explicit UiRandom(uint32_t seed = 1) : m_state(seed) {}
  void Seed(uint32_t seed) { m_state = seed; }
  uint32_t Next() {
    m_state = m_state * 214013u + 2531011u;
    return (m_state >> 16) & 0x7FFF;
  }

private:
  uint32_t m_state;
};

// The seed of the running test: YV_UI_SEED when set, else a hash of the
// test's full name, so that every test has its own and reruns repeat it.
uint32_t UiTestSeed();

// ---- Rig -----------------------------------------------------------------------

enum UiBackEnd : uint32_t {
  UI_BACK_END_RECORDING,  // the graphics core's recording back end (GrRecorder)
  UI_BACK_END_DX9,        // the Direct3D back end over the recording D3D9 device
  UI_BACK_END_GL,         // the Direct3D back end over the OpenGL device (llvmpipe, EGL)
};

struct UiRigOptions {
  UiBackEnd backEnd = UI_BACK_END_RECORDING;
  int32_t width = 1024;
  int32_t height = 768;
  uint32_t seed = 0;  // 0: UiTestSeed()
  // The sound system's output goes to the recording device (platform/sound
  // recdev.h), its cursors on the fake clock.
  bool sound = false;
  // Run with the event context current: start inside the start event,
  // after the rig's own handlers are in place; stop at the quit event.
  void (*start)(UiRig *rig) = nullptr;
  void (*stop)(UiRig *rig) = nullptr;
  void *user = nullptr;
};

// One call an input-method service fake saw, in order.
struct UiImeCall {
  enum Kind : uint32_t {
    COMMAND,    // a window command (0 to 6) with its two values
    TEXT,       // the edit control's text (without the terminator)
    SELECTION,  // caret, start, end
    RECT,       // the text rectangle: left, top, right, bottom
    PAGE_DOWN,  // a synthesized Page Down key
    PAGE_UP,    // a synthesized Page Up key
  };
  Kind kind;
  int32_t value[4];
  std::u16string text;
};

struct UiClipboardCall {
  bool set;             // false: a read
  std::u16string text;  // what was set, or what the read returned
};

// A cursor command of the graphics device: the art's texture id for a
// hardware cursor, -1 for none (the game draws its own), and the hot spot.
struct UiCursorCall {
  int32_t texture;
  int32_t hotX, hotY;
  bool Hardware() const { return texture != -1; }
};

class UiRig {
public:
  explicit UiRig(const UiRigOptions &options = UiRigOptions());
  ~UiRig();
  UiRig(const UiRig &) = delete;
  UiRig &operator=(const UiRig &) = delete;

  // False when the back end could not be brought up (the OpenGL device
  // without EGL); the rig is then inert and the test should skip.
  bool Ok() const { return m_ok; }
  const UiRigOptions &Options() const { return m_options; }

  // ---- Passes --------------------------------------------------------------
  // Moves the fake clock by ms and runs one pass: the update event with the
  // elapsed milliseconds, the input and posted events, the draw event. The
  // rig's own draw handler runs last and ends the device's frame.
  void Step(uint32_t ms);
  // Steps at hz for ms: round(ms * hz / 1000) passes whose elapsed times
  // sum to ms exactly.
  void Run(uint32_t ms, uint32_t hz);
  uint32_t Passes() const { return m_passes; }
  uint32_t ElapsedSum() const { return m_elapsedSum; }
  FakeTime &Time() { return m_time; }

  HGrDevice Device() const { return m_device; }
  WinWindow Window() const { return m_window; }
  GrRecorder *Recorder() const { return m_recorder.get(); }
  EventContext *Context() const { return m_context; }
  UiRandom &Random() { return m_random; }
  uint32_t Seed() const { return m_seed; }

  // ---- Input at the platform edge ---------------------------------------
  // Pixels are the window's client pixels, row 0 at the top. UI units run
  // 0 to 1 across the view with y upwards: pixel row r is y = 1 - (r + 1) / height.
  WinPoint UiToPixel(float x, float y) const;
  void MouseMove(int32_t x, int32_t y);
  // Buttons 0 left, 1 middle, 2 right, 3 and 4 the extra ones.
  void ButtonDown(uint32_t button, int32_t x, int32_t y, bool doubleClick = false);
  void ButtonUp(uint32_t button, int32_t x, int32_t y);
  void Click(uint32_t button, int32_t x, int32_t y);
  void ClickUi(uint32_t button, float x, float y);
  // Signed distance in wheel units (120 a notch).
  void Wheel(int32_t distance, int32_t x, int32_t y);
  // A virtual key pressed or released (repeat: a key already down).
  void Key(uint32_t virtualKey, bool down, bool repeat = false);
  // Presses the keys in order and releases them in reverse order.
  void Keys(std::initializer_list<uint32_t> virtualKeys);
  // One character message per UTF-16 unit.
  void Type(const std::u16string &text);
  // The window's client area resized as a player would drag it.
  void Resize(int32_t width, int32_t height);
  // Activation of the application and of the window.
  void Activate(bool active);
  // SDL text-input and text-editing events, for the input-method layer.
  void TextInput(const char *utf8);
  void TextEditing(const char *utf8, int32_t start, int32_t length);
  // Caps Lock's toggle as the keyboard reports it.
  void SetCapsLock(bool on);
  // Engine events no Linux source gives (candidate lists and readings:
  // 15, 16, 17, 20, 21), posted straight into the context.
  void PushEvent(uint32_t id, const void *payload = nullptr, uint32_t bytes = 0);

  // ---- Recording fakes ---------------------------------------------------
  std::vector<UiImeCall> imeCalls;
  std::vector<UiClipboardCall> clipboardCalls;
  std::u16string clipboard;  // the fake clipboard's text
  std::vector<std::string> openedUrls;
  bool urlOpenResult = true;
  std::vector<UiCursorCall> cursorCalls;
  // Whether the window layer shows a cursor now.
  bool CursorShown() const;

  // ---- Pixels (UI_BACK_END_GL) ---------------------------------------------
  // The back buffer as 0xAARRGGBB, row by row from the top; empty when it
  // cannot be read (another back end).
  std::vector<uint32_t> ReadPixels(int32_t *width = nullptr, int32_t *height = nullptr) const;

private:
  friend struct UiRigAccess;
  void Tick();
  void PostKey(uint32_t virtualKey, bool down, bool repeat);

  UiRigOptions m_options;
  bool m_ok = false;
  uint32_t m_seed = 0;
  UiRandom m_random;
  std::unique_ptr<testing::ScopedTrace> m_seedTrace;
  FakeTime m_time;
  std::unique_ptr<FakeTimeScope> m_timeScope;
  std::unique_ptr<GrRecorder> m_recorder;
  HGrDevice m_device = nullptr;
  WinWindow m_window = 0;
  bool m_ownWindow = false;
  EventContext *m_context = nullptr;
  bool m_contextAlive = false;
  uint32_t m_passes = 0;
  uint32_t m_elapsedSum = 0;
  bool m_imeOwned = false;
  uint32_t m_held = 0;  // buttons held by the kit's messages, as their wParam carries them
};

// ---- Content downloads ------------------------------------------------------

// The downloader as UI code asks it for files, and an in-memory archive of
// files by id whose reads complete when the test says so.
class UiDownloads {
public:
  // The requests, in order.
  void Request(uint32_t fileId) { requested.push_back(fileId); }
  std::vector<uint32_t> requested;

  // Puts a file in the archive; its reads are pending until Complete.
  void Put(uint32_t fileId, std::vector<uint8_t> bytes);
  void Complete(uint32_t fileId);
  void CompleteAll();

  // Reading, as the file layer does: Open gives 0 for an id the archive
  // lacks; Lock gives null while the read is pending.
  uint32_t Open(uint32_t fileId);
  bool IsReadComplete(uint32_t handle) const;
  const std::vector<uint8_t> *Lock(uint32_t handle) const;
  void Close(uint32_t handle);
  std::vector<uint32_t> opened;  // ids of every successful open, in order

private:
  struct File {
    std::vector<uint8_t> bytes;
    bool complete = false;
  };
  const File *Of(uint32_t handle) const;
  std::map<uint32_t, File> m_files;
  std::vector<uint32_t> m_handles;  // index + 1 is the handle; 0 once closed
};

// ---- Writing PNG -----------------------------------------------------------

// 0xAARRGGBB pixels, row 0 at the top, as an 8-bit RGBA PNG; false when the
// file cannot be written.
bool UiWritePng(const std::string &path, const uint32_t *pixels, int32_t width, int32_t height);
// ImageMagick's "compare -metric AE -fuzz fuzz": the count of pixels apart,
// or -1 when compare cannot be run.
int64_t UiCompareAe(const std::string &a, const std::string &b, const char *fuzz = "0%");
// Writes the pixels to `picture` (a path below the source tree) in the build
// tree and expects fewer than one in 200 to differ, beyond fuzz, from the
// stored picture at the same path in the source tree.
void UiExpectStoredPicture(const std::string &picture, const std::vector<uint32_t> &pixels,
                           int32_t width, int32_t height, const char *fuzz = "6%");
