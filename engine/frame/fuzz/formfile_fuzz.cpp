// Fuzzing entry of the form files: the input is a whole form file, loaded
// into empty form tables. Every control it gave is then sized and placed
// in a few parents. Any file must load without reading outside it or
// asserting; faults are only logged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/frame/frform_internal.h"

namespace {

void Check(bool ok) {
  if (!ok)
    abort();
}

std::u16string TempPath() {
  const char *folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") +
                     "/yv_frame_formfile_fuzz." + std::to_string(getpid());
  return std::u16string(path.begin(), path.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::u16string path = TempPath();
  std::string narrow(path.begin(), path.end());
  FILE *file = fopen(narrow.c_str(), "wb");
  Check(file != nullptr);
  if (size)
    Check(fwrite(data, 1, size, file) == size);
  fclose(file);

  FormClearAll();
  FrameLoadFormFile(path.c_str());

  const uint32_t parents[][2] = {{0, 0}, {1, 1}, {600, 500}, {0xFFFF, 0xFFFF}};
  for (uint32_t i = 0; i < FormCtlSpecCount(); ++i) {
    const FormCtlSpec &spec = FormGetCtlSpec(i);
    Check(FormFind(spec.formHash) != nullptr);
    for (const auto &parent : parents) {
      uint32_t size2[2];
      FormControlSize((int32_t)i, parent, size2);
      int32_t offset[2] = {-7, 9}, pos[2];
      FormControlPosition((int32_t)i, offset, parent, size2, pos);
      uint32_t minSize[2];
      FormControlMinSize((int32_t)i, minSize);
      uint32_t def[2];
      FormDefSize(spec.formHash, def);
    }
  }
  return 0;
}
