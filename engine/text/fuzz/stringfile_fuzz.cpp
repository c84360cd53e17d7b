// Fuzzing entry of the string-file walk: the input is a language's first
// string file. Every string of it is asked for, half of them with a key so
// that enciphered bodies are decoded too. Any file must be walked without
// reading outside it; a good one delivers, a bad one is logged.
#include <cstddef>
#include <cstdint>

#include "engine/text/fuzz/txt_fuzz.h"

namespace {

const uint32_t STRINGS = 16;

bool s_delivered;
void Delivered(uint32_t, const char16_t *text) {
  FuzzCheck(text != nullptr);
  s_delivered = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::u16string path = FuzzFilePath("yv_text_stringfile_fuzz");
  FuzzWriteFile(path, data, size);

  PropContext *context = PropContextCreate(0);
  PropContext *previous = PropContextGet();
  PropContextSet(context);
  TextSetDownloadFunc(FuzzNoDownload, STRINGS);
  const char16_t *paths[] = {path.c_str()};
  TextSetLanguageFiles(0, 1, paths);

  // Ids 0 to 7 plain, 8 to 15 with a key taken from the input.
  uint16_t keyLow = size >= 2 ? (uint16_t)(data[0] | data[1] << 8) : 1;
  TextWordArray coded;
  for (uint32_t id = 0; id < STRINGS; ++id) {
    if (id)
      coded.Add(CONCAT_CODED);
    coded.Add((char16_t)(WORD_VALUE_BASE + id));
    if (id >= 8) {
      coded.Add((char16_t)(WORD_BIT_MORE | WORD_VALUE_BASE | (keyLow & 0x7F)));
      coded.Add((char16_t)(WORD_VALUE_BASE + (keyLow >> 7)));
    }
  }
  coded.Add(TERM_FINAL);
  s_delivered = false;
  TextDecode(coded.Ptr(), Delivered, 0);
  FuzzCheck(FuzzPump([] { return true; }));
  TextResetScratch();
  PropContextSet(previous);
  PropContextDestroy(context);
  return 0;
}
