// A list control of 10,000 two-column rows on the UI rig's recording back
// end: filling it (inserting every row; the decodes are the test kit's
// string table's work and left out), and scrolling it through a line per
// pass, each pass redrawing the rows shown. No peer: the figures are the
// time per fill and per pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/controls/ctllist.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext_internal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t ROWS = 10000;
constexpr uint32_t TEXTS = 100;  // distinct texts, ids 1000 onwards

void Start(UiRig *rig) {
  EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
  FrameSystemInit(rig->Device());
  static const FrameTextDecoderProcs decoder = {
      [](const char16_t *coded, TextResultFunc func, uint32_t param) {
        UiTextGetSeam()->decode(coded, func, param);
      },
      [](TextResultFunc func, uint32_t param) { UiTextGetSeam()->decodeCancel(func, param); }};
  FrameTextSetDecoder(&decoder);
}

void Stop(UiRig *) {
  FrameTextSetDecoder(nullptr);
  FrameSystemShutdown();
}

struct Bench {
  UiStringTable table;
  std::unique_ptr<UiRig> rig;
  uint32_t list = 0;

  bool Up() {
    for (uint32_t i = 0; i < TEXTS; ++i)
      table.Set(0, 1000 + i, u"Item number " + std::u16string(1, (char16_t)(u'A' + i % 26)));
    UiRigOptions options;
    options.start = Start;
    options.stop = Stop;
    rig = std::make_unique<UiRig>(options);
    if (!rig->Ok())
      return false;
    rig->Recorder()->keepRecords = false;
    const float widths[] = {0.7f};
    CtlListCreate create = {2, widths, nullptr};
    list = FrameCreate(0, 0, 1, CtlListProc, &create, nullptr);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    FrameSetRect(list, {0, 0}, {screen.x * 0.5f, screen.y * 0.8f});
    return true;
  }

  void Insert() {
    for (uint32_t r = 0; r < ROWS; ++r) {
      char16_t name[2] = {(char16_t)(UI_WORD_VALUE_BASE + 1000 + r % TEXTS), 0};
      char16_t value[2] = {(char16_t)(UI_WORD_VALUE_BASE + 1000 + (r * 7) % TEXTS), 0};
      CtlListItem row[2] = {};
      row[0].fieldMask = row[1].fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_PARAM;
      row[0].text = name;
      row[1].text = value;
      row[0].param = r;
      CtlListInsertRow(list, row);
    }
  }
  void Fill() {
    Insert();
    UiTextGetSeam()->update(16);
    rig->Step(16);
  }
};

void BM_ListInsert(benchmark::State &state) {
  Bench b;
  if (!b.Up()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  for (auto _ : state) {
    b.Insert();
    b.rig->Step(16);
    state.PauseTiming();
    UiTextGetSeam()->update(16);
    CtlListClear(b.list);
    b.rig->Step(16);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)ROWS);
}
BENCHMARK(BM_ListInsert)->Unit(benchmark::kMillisecond);

// One pass: the list moves down a line and the shown rows are built anew.
void BM_ListScrollPass(benchmark::State &state) {
  Bench b;
  if (!b.Up()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  b.Fill();
  uint32_t first = 0;
  for (auto _ : state) {
    first = first + 1 < ROWS ? first + 1 : 0;
    CtlListScrollTo(b.list, first);
    b.rig->Step(16);
  }
  benchmark::DoNotOptimize(CtlListGetScroll(b.list));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListScrollPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) { return bench::RatioMain(argc, argv, {}); }
