// Mouse moves and key presses routed through a tree of 2,000 frames on the
// UI kit's rig: 50,000 moves across a grid of frames (each one a hit test
// over the drawn frames, hover changes and move messages) and 50,000 key
// presses with their releases (to the focus frame and to registrations),
// fed in at the window layer as a player's input arrives, ten of each per
// pass. Against the same passes without input, the floor a pass costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/frame/frame.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "platform/win/win.h"
#include "testing/ui/uikit.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t FRAMES = 2000;
constexpr uint32_t PARENTS = 20;
constexpr uint32_t PASSES = 5000;
constexpr uint32_t PER_PASS = 10;  // moves, and key presses, per pass

uint32_t s_sink;
std::vector<uint32_t> s_frames;

// Counts what it gets and passes the rest on.
int32_t CountProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_OVER:
    case 30:  // key down
    case 32:  // key up
      s_sink += hdr->msgId;
      return 0;
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

void Start(UiRig *rig) {
  EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
  FrameSystemInit(rig->Device());
  FramePoint screen;
  FrameGetScreenSize(&screen);
  s_frames.clear();
  // Twenty panels in a 5 x 4 grid, each with 99 children in a 11 x 9 grid.
  for (uint32_t p = 0; p < PARENTS; ++p) {
    uint32_t panel = FrameCreate(0, 0, (int32_t)p, CountProc, nullptr, nullptr);
    float w = screen.x / 5, h = screen.y / 4;
    FrameSetRect(panel, {(float)(p % 5) * w, (float)(p / 5) * h}, {w, h});
    s_frames.push_back(panel);
  }
  for (uint32_t i = 0; s_frames.size() < FRAMES; ++i) {
    uint32_t child = FrameCreate(s_frames[i % PARENTS], 0, (int32_t)(i / PARENTS), CountProc,
                                 nullptr, nullptr);
    float w = screen.x / 5 / 11, h = screen.y / 4 / 9;
    uint32_t slot = i / PARENTS;
    FrameSetRect(child, {(float)(slot % 11) * w, (float)(slot / 11) * h}, {w * 0.9f, h * 0.9f});
    s_frames.push_back(child);
  }
  // The focus gets letters; one frame in ten has F1 to F4 registered.
  FrameSetFocus(s_frames[PARENTS]);
  for (uint32_t i = 0; i < FRAMES; i += 10) {
    for (uint32_t k = 0; k < 4; ++k)
      FrameRegisterKey(s_frames[i], 32 + k, 0);
  }
}

void Stop(UiRig *) {
  FrameSystemShutdown();
}

UiRigOptions Options() {
  UiRigOptions options;
  options.start = Start;
  options.stop = Stop;
  return options;
}

void Run(benchmark::State &state, bool input) {
  UiRig rig(Options());
  if (!rig.Ok()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  rig.Recorder()->keepRecords = false;
  rig.Step(16);
  WinRect client = {};
  WinGetClientRect(rig.Window(), &client);
  const uint32_t keys[] = {'A', 'S', 'D', 'F', VK_F1, VK_F1 + 1, VK_F1 + 2, VK_F4, 'J', 'K'};
  uint32_t n = 0;
  for (auto _ : state) {
    for (uint32_t pass = 0; pass < PASSES; ++pass) {
      if (input) {
        for (uint32_t i = 0; i < PER_PASS; ++i, ++n) {
          // A walk over the window that crosses frames at every step.
          int32_t x = (int32_t)((n * 37) % (uint32_t)client.right);
          int32_t y = (int32_t)((n * 53 / 7) % (uint32_t)client.bottom);
          rig.MouseMove(x, y);
          rig.Key(keys[n % 10], true);
          rig.Key(keys[n % 10], false);
        }
      }
      rig.Step(16);
    }
  }
  benchmark::DoNotOptimize(s_sink);
  state.SetItemsProcessed(state.iterations() * (int64_t)PASSES * PER_PASS * 2);
  state.counters["moves+keys/s"] = benchmark::Counter(
      (double)state.iterations() * PASSES * PER_PASS * 2, benchmark::Counter::kIsRate);
}

void BM_FrameInput(benchmark::State &state) {
  Run(state, true);
}
BENCHMARK(BM_FrameInput)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FramePassesOnly(benchmark::State &state) {
  Run(state, false);
}
BENCHMARK(BM_FramePassesOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_FrameInput", "BM_FramePassesOnly"}});
}
