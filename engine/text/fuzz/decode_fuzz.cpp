// Fuzzing entry of decoding: the input is a language, a gender and a coded
// string from outside. What passes validation is decoded from string files
// full of template and fixup tags; every decode must deliver its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/text/fuzz/txt_fuzz.h"

namespace {

// Writes one string file of templates, registers it for the languages, and then decodes each fuzz
// input against it. Byte 0 of the input picks the language, byte 1 the gender, and the rest is
// read as little-endian 16-bit words of coded text. The file is built once per process, while the
// delivery flag is reset for each decode.
const uint32_t STRINGS = 32;

// Well-formed tags of several languages stand beside broken ones, such as an unclosed %num1, stray
// brackets and an empty string. These 16 fill ids 0 to 15; the remaining ids share one plain
// template.
const char16_t *const TEMPLATES[] = {
    u"You have %num1% gold",
    u"[an] %str1% and [the] %str2%",
    u"%num2% sword[s], %num3% wolf[\"wolves\"]",
    u"[le] %str1% [un] [f]%str2% [al][x]",
    u"[ein] [proper][m]%str1% [einen] %num1% [der] [pn]x[e][en][er][n]",
    u"[il] %str1% [un] [pf]%str2%[hi][_][a][i]",
    u"[el] %str3% [un] [pm]%num4%[es]",
    u"%str1%[\uc774\uac00] %str2%[\uc740\ub294][\uc744\ub97c][\uacfc\uc640][\uc73c\ub85c\ub85c]",
    u"[nosep]%num5%[sep][lbracket]b[rbracket][null][b]",
    u"actor[f:\"actress\"] [pl:\"ies\"] [zz] \\[b\\] \\\\",
    u"<c=red>%str1%</c> 100%% [",
    u"%num1",
    u"%str2%%",
    u"",
    u"]]][[[",
    u"\u00c0\u00e9%num6%\u00ff",
};

std::u16string s_path;
bool s_delivered;
void Delivered(uint32_t, const char16_t *text) {
  FuzzCheck(text != nullptr);
  s_delivered = true;
}

void Setup() {
  FuzzUseContext();
  s_path = FuzzFilePath("yv_text_decode_fuzz");
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < STRINGS; ++i) {
    std::vector<uint8_t> record =
        FuzzUtf16Record(i < std::size(TEMPLATES) ? TEMPLATES[i] : u"%str1%%str2%%num1%");
    file.insert(file.end(), record.begin(), record.end());
  }
  FuzzWriteFile(s_path, file.data(), file.size());
  TextSetDownloadFunc(FuzzNoDownload, STRINGS);
  const char16_t *paths[] = {s_path.c_str()};
  // Language 16 has no files.
  for (uint32_t language = 0; language < LANGUAGES; ++language) {
    if (language != 16)
      TextSetLanguageFiles(language, 1, paths);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 2)
    return 0;
  std::vector<char16_t> words;
  // An odd last byte is dropped: of 5 bytes, 2 and 3 form a word and 4 is ignored.
  for (size_t i = 2; i + 1 < size; i += 2)
    words.push_back((char16_t)ByteGetLe16(data + i));
  // The input need not contain a terminator, so one is always added before validation reads the
  // words.
  words.push_back(0);
  if (!TextValidateCoded(words.data()))
    return 0;
  TextSetLanguage(data[0] % LANGUAGES);
  TextSetGender(data[1] & 1);
  // Must be cleared before decoding starts, or the previous input's delivery would satisfy the
  // check below.
  s_delivered = false;
  TextDecode(words.data(), Delivered, 0);
  FuzzCheck(FuzzPump([] { return s_delivered; }));
  TextResetScratch();
  return 0;
}
