// The markup engine over a 5,000-character text with 50 links, 50 images
// floating beside the text, colours and line ends, laid out in a 400-unit
// column by a fixed-pitch text layout (so that the figure is the engine's
// own: parsing, state rebuilding, floats). There is no peer to compare
// with: the figure is the time per layout.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio.h"
#include "engine/controls/ctlmlfake.h"

namespace {

std::u16string MakeText() {
  std::u16string text;
  const std::u16string words = u"lorem ipsum dolor sit amet consectetur ";
  for (int i = 0; text.size() < 5000; ++i) {
    std::u16string n = std::u16string(1, (char16_t)(u'0' + i % 10));
    if (i < 50) {
      text += u"<a=" + n + u" color=#ff8000>" + words + u"</a> ";
      text += u"<img=" + std::u16string(1, (char16_t)(u'0' + i % 2)) + u" size=(24,24)>";
    }
    text += u"<c=@ItemRare>" + words + u"</c>" + words + words;
    text += i % 3 ? u"<br>" : u"<b>bold</b> ";
  }
  return text;
}

void BM_MarkupLayout(benchmark::State &state) {
  const std::u16string text = MakeText();
  CtlTextMl::TextState defaults = {};
  defaults.textStyle = -1;
  HGrMaterial images[2] = {(HGrMaterial)0x10, (HGrMaterial)0x20};
  CtlMlFake fake;
  fake.record = false;
  FrameRect bounds;
  for (auto _ : state) {
    CtlTextMl::Markup(defaults, 10, {0, 0, 400, 100000}, &bounds, text.c_str(), images, 2,
                      CtlMlFake::Image, CtlMlFake::Snippet, &fake);
    benchmark::DoNotOptimize(bounds);
  }
  state.counters["chars"] = (double)text.size();
}

BENCHMARK(BM_MarkupLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
