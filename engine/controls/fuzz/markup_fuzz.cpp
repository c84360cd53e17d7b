// Fuzzing entry of the markup engine: the input is a decoded text (UTF-16
// little-endian), laid out with two images in a few areas. Any text must
// lay out without reading outside it or asserting; faults are only logged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/rtl/byteorder.h"
#include "engine/controls/ctlmlfake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < size / 2; ++i)
    text[i] = (char16_t)ByteGetLe16(data + 2 * i);
  CtlTextMl::TextState state = {};
  state.textStyle = -1;
  static HGrMaterial images[2] = {(HGrMaterial)0x10, (HGrMaterial)0x20};
  const FrameRect areas[] = {{0, 0, 200, 100}, {0, 0, 8, 400}, {0, 0, 0, 0}};
  for (const FrameRect &area : areas) {
    CtlMlFake fake;
    fake.record = false;
    FrameRect bounds;
    CtlTextMl::Markup(state, 10, area, &bounds, text.c_str(), images, 2, CtlMlFake::Image,
                      CtlMlFake::Snippet, &fake);
    CtlTextMl::Markup(state, 10, area, nullptr, text.c_str(), nullptr, 0, nullptr,
                      CtlMlFake::Snippet, &fake);
  }
  return 0;
}
