#include "yv/const/const_internal.h"

#include "base/os/survey.h"

using namespace ConstData;

namespace {

enum : uint32_t {
  VARIANT_ENGLISH = 0,
  LANGUAGE_FRENCH = 2,
  LANGUAGE_SPANISH = 5,
  CODE_PAGE_CLASS_WESTERN = 1,
};

// The one language each Asian and eastern European code page class shows,
// by class 2..7; the western class (1) shows French to Spanish.
const uint32_t s_classLanguage[8] = {0, 0, 1, 6, 7, 8, 9, 10};

}  // namespace

uint32_t ConstTxtEmbGetVariant(uint32_t codePageClass, uint32_t language) {
  if (codePageClass == CODE_PAGE_CLASS_WESTERN)
    return language >= LANGUAGE_FRENCH && language <= LANGUAGE_SPANISH ? language : VARIANT_ENGLISH;
  if (codePageClass >= 2 && codePageClass < arrsize(s_classLanguage) &&
      language == s_classLanguage[codePageClass])
    return language;
  return VARIANT_ENGLISH;
}

const char *ConstTxtEmbGet(uint32_t textEmb) {
  ASSERT(textEmb < TEXTEMBS);
  return s_txtEmb[textEmb].text[ConstTxtEmbGetVariant(OsGetCodePageClass(), OsGetUserLanguage())];
}
