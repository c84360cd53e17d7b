// Fuzzing entry of the locale classes: any locale name gives a code-page
// class and a language in range that belong together, the codeset and the
// modifier of a name do not change the language, and the environment path
// agrees with the name itself.
#include <stdlib.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/os/survey.h"
#include "base/os/survey_internal.h"

namespace {

// The code-page class every language's texts are written in; 0 for the
// default language, whose class depends on the rest of the locale.
constexpr uint32_t CLASS_OF_LANGUAGE[] = {0, 2, 1, 1, 1, 1, 3, 4, 5, 6, 7};

void Check(const std::string &locale) {
  uint32_t language = OsUserLanguageOfLocale(locale.c_str());
  uint32_t pageClass = OsCodePageClass(OsCodePageOfLocale(locale.c_str()));
  if (language > 10 || pageClass > 7)
    abort();
  if (language && CLASS_OF_LANGUAGE[language] != pageClass)
    abort();
  // Language and territory come before any codeset.
  std::string withCodeset = locale.substr(0, locale.find_first_of(".@")) + ".UTF-8";
  if (OsUserLanguageOfLocale(withCodeset.c_str()) != language)
    abort();

  if (locale.empty())
    return;
  setenv("LC_ALL", locale.c_str(), 1);
  if (OsGetUserLanguage() != language || OsGetCodePageClass() != pageClass)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  // Without any locale the default.
  if (OsGetUserLanguage() != 0 || OsGetCodePageClass() != 1)
    abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string locale((const char *)data, size);
  Check(locale.substr(0, locale.find('\0')));
  return 0;
}
