// A wrapping multi-line edit on the UI rig's recording back end, typed into
// character by character up to 10,000 characters, each character followed
// by a pass of the event loop whose draw lays the whole text out again and
// sets the scroll bar. Also the pass at the full length alone (the worst
// pass). No peer: the figures are the time per pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/controls/ctledit.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/ui/uikit.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t CHARS = 10000;
const char16_t WORDS[] = u"the quick brown fox jumps over the lazy dog while it sleeps ";

void Start(UiRig *rig) {
  EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
  FrameSystemInit(rig->Device());
}

void Stop(UiRig *) { FrameSystemShutdown(); }

struct Bench {
  std::unique_ptr<UiRig> rig;
  uint32_t edit = 0;
  uint32_t typed = 0;

  bool Up() {
    UiRigOptions options;
    options.start = Start;
    options.stop = Stop;
    rig = std::make_unique<UiRig>(options);
    if (!rig->Ok())
      return false;
    rig->Recorder()->keepRecords = false;
    edit = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 1, CtlEditProc, nullptr, nullptr);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    FrameSetRect(edit, {0, 0}, {screen.x * 0.5f, screen.y * 0.5f});
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(CHARS + 1), nullptr);
    FrameSetFocus(edit);
    rig->Step(16);
    return true;
  }

  // One character through the window, a key held as a typist's would be:
  // characters reach the focus only while it holds a press.
  void TypeOne() {
    if (!typed)
      rig->Key('Q', true);
    rig->Type(std::u16string(1, WORDS[typed % (sizeof(WORDS) / 2 - 1)]));
    ++typed;
  }
};

// Each iteration types one character and runs the pass that shows it; the
// text grows from empty to 10,000 characters over the run.
void BM_EditTypePass(benchmark::State &state) {
  Bench b;
  if (!b.Up()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  for (auto _ : state) {
    b.TypeOne();
    b.rig->Step(16);
  }
  benchmark::DoNotOptimize(CtlEditGetTextLength(b.edit));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditTypePass)->Iterations(CHARS)->Unit(benchmark::kMicrosecond);

// The relayout of the full 10,000 characters, redrawn with nothing changed.
void BM_EditRelayoutFull(benchmark::State &state) {
  Bench b;
  if (!b.Up()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  // Typed in batches: the window's queue holds a pass's worth.
  while (b.typed < CHARS) {
    for (int i = 0; i < 50 && b.typed < CHARS; ++i)
      b.TypeOne();
    b.rig->Step(16);
  }
  for (auto _ : state) {
    FrameContentInvalidate(b.edit);
    b.rig->Step(16);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditRelayoutFull)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) { return bench::RatioMain(argc, argv, {}); }
