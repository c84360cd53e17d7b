// Fuzzing entry of the script loader: any file must load or be refused
// without reaching outside its data, and every name must end in the name
// text.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/services/riff.h"
#include "engine/sound/sndscript_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The data as a whole file, and as the chunks of a script container
  // (the header is rarely found by chance). Copies of exact size, so that
  // the address checker sees any stray read.
  static const uint8_t HEADER[] = {'f', 'f', 'l', 'q', SND_SCRIPT_CONTAINER_TYPE};
  std::vector<uint8_t> files[2] = {std::vector<uint8_t>(data, data + size),
                                   std::vector<uint8_t>(HEADER, HEADER + sizeof(HEADER))};
  files[1].insert(files[1].end(), data, data + size);
  for (const std::vector<uint8_t> &file : files) {
    // The cache hands over a file's data only when it has some.
    if (file.empty())
      continue;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)file.size(), file.data());
    for (const char16_t *name : {u"C:\\sound\\script.scr", u"script.scr"}) {
      HSndScriptCode code = SndScriptLoad(name, riff);
      HandleCloseSafe(code);
    }
    HandleCloseSafe(riff);
  }
  return 0;
}
