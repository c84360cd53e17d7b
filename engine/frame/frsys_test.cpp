/*
 * Drives the frame system pass by pass and checks what comes out: smoothed times, layout at draw,
 * time held back while nothing is drawn, id reuse, event broadcasts, capture to bitmaps, and
 * shutdown. Tests build a UiRig with Start and Stop as its hooks and advance it with Step, in
 * milliseconds. Start installs a script that copies the broadcasts a probe frame receives into
 * globals, which tests read directly or through Of. Those globals outlive a rig, so Start empties
 * them. Posted events take effect during a later Step, so assertions on them follow one.
 */
#include "engine/frame/frame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"

namespace {

// What a frame subscribed to the per-pass broadcasts heard, pass by pass.
struct Heard {
  uint32_t msgId;
  float a;  // smoothed (60, 61) or render elapsed (67)
  float b;  // raw (60, 61)
};
std::vector<Heard> g_heard;
std::vector<FrameInputStateRec> g_inputStates;
std::vector<std::vector<uint32_t>> g_rawEvents;  // header words, then the payload's words
uint32_t g_probe;

void Start(UiRig *rig) {
  FrameRigStart(rig);
  g_heard.clear();
  g_inputStates.clear();
  g_rawEvents.clear();
  // The script captures nothing, so it hands its results over through the globals. It copies
  // values out of param because tests read them after the pass is over.
  g_frScript = [](char, const FrameMsgHdr *h, void *param, void *, int32_t *) {
    if (h->msgId == FRAME_MSG_TICK || h->msgId == FRAME_MSG_PRE_RENDER) {
      auto *rec = (FrameTickRec *)param;
      g_heard.push_back({h->msgId, rec->smoothed, rec->raw});
    } else if (h->msgId == FRAME_MSG_RENDER) {
      g_heard.push_back({h->msgId, *(float *)param, 0});
    } else if (h->msgId == FRAME_MSG_INPUT_STATE) {
      g_inputStates.push_back(*(FrameInputStateRec *)param);
    } else if (h->msgId == FRAME_MSG_RAW_EVENT) {
      auto *rec = (FrameRawEventRec *)param;
      std::vector<uint32_t> words(rec->header, rec->header + 3);
      const uint32_t *payload = (const uint32_t *)rec->payload;
      // header[2] is the payload size in bytes and is taken to be whole words: 16 bytes add 4
      // words to the 3 of the header, 7 in all.
      words.insert(words.end(), payload, payload + rec->header[2] / 4);
      g_rawEvents.push_back(words);
    }
    return false;
  };
  g_probe = FrameCreate(0, 0, 1, FrProcP, nullptr, nullptr);
  // Broadcasts are subscribed to by frame id, so the probe has to be created first.
  for (uint32_t msg : {FRAME_MSG_TICK, FRAME_MSG_PRE_RENDER, FRAME_MSG_RENDER,
                       FRAME_MSG_POST_RENDER, FRAME_MSG_INPUT_STATE, FRAME_MSG_RAW_EVENT})
    FrameRegisterMessage(g_probe, msg);
}

void Stop(UiRig *rig) {
  FrameRigStop(rig);
  g_frScript = nullptr;
}

// Keeps the order of arrival, so back() of the result is the latest pass.
std::vector<Heard> Of(uint32_t msgId) {
  std::vector<Heard> out;
  for (const Heard &h : g_heard)
    if (h.msgId == msgId)
      out.push_back(h);
  return out;
}

// Posts the size without running a pass; it shows at the next Step. Size 0 by 0 stands for having
// no window to draw in.
void ViewSize(UiRig *rig, int32_t width, int32_t height) {
  EventPoint size = {width, height};
  rig->PushEvent(EVENT_VIEW_SIZE, &size, sizeof(size));
}

TEST(FrameSystem, SteadyUpdatesSmoothToTheirTime) {
  UiRig rig(FrameRigOptions(Start, Stop));
  ASSERT_TRUE(FrameSystemIsInitialized());
  for (int i = 0; i < 100; ++i)
    rig.Step(16);
  EXPECT_NEAR(FrameGetElapsed(), 0.016f, 1e-4);
  // The raw time is the step itself, 16 ms as 0.016, and compares exactly; the smoothed one merely
  // converges on it, hence the tolerance above.
  EXPECT_EQ(FrameGetRawElapsed(), 0.016f);
  // Every update and draw was heard, with the same times.
  std::vector<Heard> ticks = Of(FRAME_MSG_TICK), pre = Of(FRAME_MSG_PRE_RENDER);
  // One Step gives one update, one pre-render and one render, so 100 steps leave 100 of each.
  ASSERT_EQ(ticks.size(), 100u);
  ASSERT_EQ(pre.size(), 100u);
  EXPECT_EQ(Of(FRAME_MSG_RENDER).size(), 100u);
  EXPECT_EQ(ticks.back().a, FrameGetElapsed());
  EXPECT_EQ(pre.back().b, 0.016f);
}

TEST(FrameSystem, DrawsLayFramesOutAndANewViewSizeRescales) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t frame = FrameCreate(0, 0, 2, FrProcP, nullptr, nullptr);
  FrameSetRect(frame, {10, 20}, {100, 50});
  FrameRect visible;
  FrameGetVisibleRect(&visible, frame);
  EXPECT_EQ(visible.x1 - visible.x0, 0.0f);  // queued until the next draw
  rig.Step(16);
  FrameGetVisibleRect(&visible, frame);
  EXPECT_NEAR(visible.x1 - visible.x0, 100.0f, 1e-3);
  EXPECT_NEAR(visible.y1 - visible.y0, 50.0f, 1e-3);

  ViewSize(&rig, 640, 480);
  rig.Step(16);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The screen is measured in frame units, not pixels: 640 x 480 gives 792 x 594, a factor of
  // 1.2375 on both axes, so the 4:3 shape is kept.
  EXPECT_NEAR(screen.x, 792.0f, 1e-3);
  EXPECT_NEAR(screen.y, 594.0f, 1e-3);
  FramePoint pos, size;
  FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
  // The frame's own size is in the same units and must survive the rescale.
  EXPECT_NEAR(size.x, 100.0f, 1e-3);
  EXPECT_NEAR(size.y, 50.0f, 1e-3);
}

TEST(FrameSystem, SpikesAreSpreadAndLongPausesPassThrough) {
  UiRig rig(FrameRigOptions(Start, Stop));
  for (int i = 0; i < 100; ++i)
    rig.Step(16);
  rig.Step(40);
  float spike = FrameGetElapsed();
  float carry = FrameSystemCarry();
  // Unsmoothed, this pass would report 0.04. It must stay below half of that, with the larger part
  // left in the carry.
  EXPECT_LT(spike, 0.02f);
  EXPECT_GT(carry, 0.02f);
  // The carry is paid back over the following passes.
  rig.Step(16);
  EXPECT_GT(FrameGetElapsed(), 0.016f);
  float paid = 0;
  for (int i = 0; i < 200; ++i) {
    rig.Step(16);
    // Sums the excess over a steady 16 ms pass; a positive total shows that carried time was
    // handed out, not dropped.
    paid += FrameGetElapsed() - 0.016f;
  }
  EXPECT_NEAR(FrameGetElapsed(), 0.016f, 1e-4);
  EXPECT_GT(paid, 0.0f);

  // A quarter second or more passes at once, with any carry, which clears.
  rig.Step(40);
  carry = FrameSystemCarry();
  // Without a carry pending, the sum checked after the long pause would prove nothing about it.
  ASSERT_GT(carry, 0.0f);
  rig.Step(300);
  EXPECT_EQ(FrameGetElapsed(), 0.3f + carry);
  EXPECT_EQ(FrameSystemCarry(), 0.0f);
  EXPECT_EQ(Of(FRAME_MSG_RENDER).back().a, 0.3f + carry);
}

TEST(FrameSystem, TimeWithheldWithoutAWindowGoesToTheNextDraw) {
  UiRig rig(FrameRigOptions(Start, Stop));
  for (int i = 0; i < 20; ++i)
    rig.Step(16);
  struct Case {
    int passes;
    uint32_t ms;
  };
  // Five passes stay under a second; a hundred 16 ms passes do not.
  for (Case c : {Case{5, 16}, Case{100, 16}}) {
    SCOPED_TRACE(c.passes);
    // A posted size arrives before the next pass's draw.
    ViewSize(&rig, 0, 0);
    // Drops the records of the warm-up or the previous case, so the counts below cover just the
    // passes without a window.
    g_heard.clear();
    for (int i = 0; i < c.passes; ++i)
      rig.Step(c.ms);
    // Updates and pre-render broadcasts go on; nothing is drawn.
    EXPECT_EQ(Of(FRAME_MSG_PRE_RENDER).size(), (size_t)c.passes);
    EXPECT_EQ(Of(FRAME_MSG_RENDER).size(), 0u);
    // Summed before the window returns, so the drawing pass's own elapsed time is not part of the
    // expected value.
    float withheld = 0;
    for (const Heard &h : Of(FRAME_MSG_PRE_RENDER))
      withheld += h.a;
    ViewSize(&rig, 640, 480);
    g_heard.clear();
    rig.Step(c.ms);
    ASSERT_EQ(Of(FRAME_MSG_RENDER).size(), 1u);
    // Withheld time is capped at one second: 5 passes give about 0.08, while 100 passes add up to
    // about 1.6 and arrive as 1.
    EXPECT_FLOAT_EQ(Of(FRAME_MSG_RENDER)[0].a, std::min(withheld, 1.0f));
    rig.Step(c.ms);
    // The withheld time is handed over once; the following draw is back to its own pass's time.
    EXPECT_EQ(Of(FRAME_MSG_RENDER).back().a, FrameGetElapsed());
  }
}

TEST(FrameSystem, IdsOfDestroyedFramesReturnAfterTheNextUpdate) {
  UiRig rig(FrameRigOptions(Start, Stop));
  rig.Step(16);
  uint32_t a = FrameCreate(0, 0, 5, FrProcP, nullptr, nullptr);
  FrameDestroy(a);
  EXPECT_FALSE(FrameIsValid(a));
  uint32_t b = FrameCreate(0, 0, 5, FrProcP, nullptr, nullptr);
  // Within the same pass the freed id must not come back, or a holder of the stale id would reach
  // the new frame.
  EXPECT_NE(b, a);
  rig.Step(16);
  uint32_t c = FrameCreate(0, 0, 5, FrProcP, nullptr, nullptr);
  EXPECT_EQ(c, a);
}

TEST(FrameSystem, InputStateChangesAndRawEventsAreBroadcast) {
  UiRig rig(FrameRigOptions(Start, Stop));
  rig.Step(16);
  // Both metrics start at values other than those expected below, so the checks can't pass unless
  // the event changes them.
  GrDeviceSetModeMetric(rig.Device(), 0, 2, 0);
  GrDeviceSetModeMetric(rig.Device(), 0, 5, 7);
  EventImeStatus status = {0, 1, 3};
  rig.PushEvent(EVENT_IME_STATUS, &status, sizeof(status));
  rig.Step(16);
  // State 3 with a = 0 turns mode 0's metric 2 on and 5 off.
  EXPECT_EQ(GrDeviceGetModeMetric(rig.Device(), 0, 2), 1u);
  EXPECT_EQ(GrDeviceGetModeMetric(rig.Device(), 0, 5), 0u);
  status.mode = 3;
  rig.PushEvent(EVENT_IME_STATUS, &status, sizeof(status));  // no change: no broadcast
  status.mode = 1;
  rig.PushEvent(EVENT_IME_STATUS, &status, sizeof(status));
  rig.Step(16);
  // Three events but two broadcasts, 0 to 3 and 3 to 1: repeating state 3 is not a change.
  ASSERT_EQ(g_inputStates.size(), 2u);
  EXPECT_EQ(g_inputStates[0].oldState, 0u);
  EXPECT_EQ(g_inputStates[0].newState, 3u);
  EXPECT_EQ(g_inputStates[1].oldState, 3u);
  EXPECT_EQ(g_inputStates[1].newState, 1u);

  const uint32_t payload[4] = {2, 9, 4, 0xABCD};  // network head, then the bytes
  rig.PushEvent(EVENT_NETWORK, payload, sizeof(payload));
  rig.Step(16);
  ASSERT_EQ(g_rawEvents.size(), 1u);
  std::vector<uint32_t> raw = g_rawEvents[0];
  ASSERT_EQ(raw.size(), 7u);
  EXPECT_EQ(raw[1], (uint32_t)EVENT_NETWORK);
  EXPECT_EQ(raw[2], (uint32_t)sizeof(payload));
  EXPECT_EQ(std::vector<uint32_t>(raw.begin() + 3, raw.end()),
            std::vector<uint32_t>(payload, payload + 4));
}

TEST(FrameSystem, CaptureSavesEveryDrawnFrameAsABitmap) {
  ScratchFolder folder;
  ASSERT_EQ(mkdir(folder.Native("Capture").c_str(), 0755), 0);
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  // Capture writes to a relative Capture folder, so the working directory moves to the scratch
  // folder for the life of the rig.
  ASSERT_EQ(chdir(folder.Native().c_str()), 0);
  {
    UiRig rig(FrameRigOptions(Start, Stop));
    FrameSystemBeginCapture();
    EXPECT_EQ(GrDeviceGetMode(rig.Device()), 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(rig.Device(), 1, 10), 640u);
    EXPECT_EQ(GrDeviceGetModeMetric(rig.Device(), 1, 11), 480u);
    rig.Step(16);
    rig.Step(16);
  }
  ASSERT_EQ(chdir(cwd), 0);
  std::vector<std::string> lines = PythonRun(
      "import sys\nfrom PIL import Image\n"
      "for name in sys.stdin.read().split():\n"
      "    im = Image.open(name)\n"
      "    print(im.format, im.size[0], im.size[1], im.mode, im.getextrema())\n",
      folder.Native("Capture/00000000.bmp") + " " + folder.Native("Capture/00000001.bmp"));
  ASSERT_EQ(lines.size(), 2u);
  // Nothing visible is drawn, so the minimum and maximum of all three channels are 0.
  for (const std::string &line : lines)
    EXPECT_EQ(line, "BMP 640 480 RGB ((0, 0), (0, 0), (0, 0))");
  // Two steps write files 0 and 1; a third file would mean a pass was saved twice.
  EXPECT_NE(access(folder.Native("Capture/00000002.bmp").c_str(), F_OK), 0);
}

TEST(FrameSystem, ShutdownTakesEveryFrameAndAllowsAStartAgain) {
  {
    UiRig rig(FrameRigOptions(Start, Stop));
    rig.Step(16);
    EXPECT_NE(FrameSystemRoot(), 0u);
  }
  // The rig has left its scope, so its shutdown has already run here.
  EXPECT_FALSE(FrameSystemIsInitialized());
  EXPECT_EQ(FrameMsgLiveCount(), 0u);
  UiRig rig(FrameRigOptions(Start, Stop));
  rig.Step(16);
  // Start has stored a new probe id by now; it was created with parent 0, which resolves to the
  // new root.
  EXPECT_TRUE(FrameIsValid(g_probe));
  EXPECT_EQ(FrameGetParent(g_probe), FrameSystemRoot());
}

}  // namespace
