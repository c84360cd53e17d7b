// Fuzzing entry of the script loader: any file must load or be refused
// without reaching outside its data, and every name must end in the name
// text.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/sound/fuzz/sndscript_seeds.h"
#include "engine/sound/sndscript_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Seeds: script files written by the container writer, and one without
  // names.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    static const char16_t NAMES[] = u"a\0b\0missing";
    int k = 0;
    for (const std::vector<uint8_t> &program : SeedPrograms()) {
      HRiff riff = RiffCreate(SND_SCRIPT_CONTAINER_TYPE);
      if (k) {
        TArray<uint8_t> *names = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_NAMES);
        names->Append((const uint8_t *)NAMES, sizeof(NAMES));
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_NAMES);
      }
      TArray<uint8_t> *code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
      code->Append(program.data(), (uint32_t)program.size());
      RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
      TArray<uint8_t> out;
      RiffWrite(riff, &out);
      HandleClose(riff);
      fuzzseed::Write(folder, "script" + std::to_string(k++), out.Ptr(), out.Count());
    }
    exit(0);
  }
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
