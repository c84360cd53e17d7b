// Fuzzing entry of the font range files (the glyph ranges). Any range file
// must be refused for its range, or give glyphs that measure and build into
// a model, without reading outside the file or an assertion.
//
// Input: a control byte (bit 0: the font computes its settings from its
// glyphs), a byte n for the range [U+03B1, U+03B1 + n + 1), then the file.
// The seeds are files the range generator wrote (fontseeds.sh).
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grfont.h"
#include "engine/gr/testing/grfakefiles.h"

namespace {

const char16_t FIRST = 0x3B1;
const float ORIGIN[3] = {10, 20, 0.5f};
const FontRect EVERYWHERE = {-1e6f, -1e6f, 1e6f, 1e6f};

FakeFiles s_files;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  s_files.Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  uint32_t selector = data[0] & 1;
  char16_t term = (char16_t)(FIRST + data[1] % 64 + 1);
  s_files.files[u"range.fnr"].assign(data + 2, data + size);

  GrFontDesc desc = {18, 21};
  HGrFont font = GrFontCreate(selector, &desc);
  GrFontAddRange(font, FIRST, term, u"range.fnr");
  std::u16string text;
  for (char16_t ch = FIRST - 1; ch <= term; ++ch)
    text += ch;
  text += u" _x";
  uint32_t chars = 0, width = 0;
  GrFontMeasureText(font, text.c_str(), (uint32_t)text.size(), UINT32_MAX, 21, GR_TEXT_UNDERSCORE,
                    &chars, &width);
  GrFontMeasureText(font, text.c_str(), (uint32_t)text.size(), 40, 9, 0, &chars, nullptr);
  HGrModel model = GrFontBuildModel(font, text.c_str(), (uint32_t)text.size(), 21, ORIGIN,
                                    &EVERYWHERE, 0xFFFFFFFF, GR_TEXT_UNDERLINE);
  if (model)
    HandleClose(model);
  HandleClose(font);
  return 0;
}
