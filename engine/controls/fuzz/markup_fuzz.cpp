// Fuzzing entry of the markup engine: the input is a decoded text (UTF-16
// little-endian), laid out with two images in a few areas. Any text must
// lay out without reading outside it or asserting; faults are only logged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlmlfake.h"

namespace {

// <img fileId=> looks in the default archive, as in the client: an empty
// one here.
void OpenArchive() {
  const char *folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") +
                     "/yv_controls_markup_fuzz." + std::to_string(getpid()) + ".dat";
  std::u16string wide(path.begin(), path.end());
  unlink(path.c_str());
  HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  if (!archive)
    abort();
  FileSetDefaultArchive(archive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool opened = (OpenArchive(), true);
  (void)opened;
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
