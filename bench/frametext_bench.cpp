// Laying out a 2,000-character paragraph into lines of a 400-unit column
// with the built-in font: Latin text breaking at spaces, and Japanese text
// breaking between characters under the punctuation rules.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/frame/frame.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frtext.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t CHARS = 2000;

// Repeats one sentence until the text reaches CHARS, then cuts the overshoot: the Latin piece has
// 72 units, so 28 copies give 2,016, and the Japanese one has 15, so 134 copies give 2,010. Both
// end at 2,000, perhaps in mid-sentence.
std::u16string Paragraph(bool japanese) {
  const std::u16string latin =
      u"The quick brown fox jumps over the lazy dog, and then it runs far away. ";
  const std::u16string kana = u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3001\u300C\u304B\u306A"
                              u"\u300D\u3068\u6F22\u5B57\u3002";
  const std::u16string &piece = japanese ? kana : latin;
  std::u16string text;
  while (text.size() < CHARS)
    text += piece;
  text.resize(CHARS);
  return text;
}

void BM_LayoutParagraph(benchmark::State &state) {
  Frame *root = FrameCreateRoot();
  FrameSystemViewSize(1024, 768);
  FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
  const std::u16string text = Paragraph(state.range(0) != 0);
  // The height is far more than the lines should need, so the width alone shapes the layout.
  const FrameRect column = {0, 0, 400, 100000};
  TArray<FrameTextLine> lines(256);
  uint32_t chars = 0;
  for (auto _ : state) {
    // Emptied on each pass, so the count reported after the loop is one paragraph's.
    lines.Clear();
    FrameTextLayoutParams params = {FRAME_TEXT_REPORT_CHARS | FRAME_TEXT_REPORT_LINES, nullptr,
                                    &chars, &lines, nullptr};
    FrameLayoutText(root->msg.m_frameId, text.c_str(), CHARS, &column, 0, 0, 0, 0, &params,
                    nullptr);
    benchmark::DoNotOptimize(lines.Count());
  }
  // A layout that stopped early would inflate the characters per second.
  if (chars != CHARS)
    state.SkipWithError("the paragraph was not laid out whole");
  state.SetItemsProcessed(state.iterations() * (int64_t)CHARS);
  state.counters["lines"] = (double)lines.Count();
  // The library may call this function several times while it settles the iteration count, so each
  // call undoes its own setup.
  FrameClearTextStyles();
  FrameDestroy(root->msg.m_frameId);
  IdMgrFlushReleased();
}
// Argument 0 is the Latin text, 1 the Japanese.
BENCHMARK(BM_LayoutParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
