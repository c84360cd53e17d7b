/*
 * Keeps the installer's texts as the caller's own UTF-8 pointers and converts them to UTF-16 on
 * request. Only the product name is converted in advance, so its getter can return a lasting
 * pointer. Dialog texts go out through a replaceable procedure.
 */
#include "base/os/install/instring.h"

#include <atomic>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/ininstall_internal.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"

static const char *s_installStrings[INSTALL_STRING_COUNT];
static char16_t s_gameName[256];
static std::atomic<InStrSetTextProc> s_setText{nullptr};

void InStrInitialize(const char *const strings[INSTALL_STRING_COUNT]) {
  for (uint32_t i = 0; i < INSTALL_STRING_COUNT; ++i) {
    ASSERT(strings[i]);
    s_installStrings[i] = strings[i];
  }
  UtfToUtf16(s_gameName, strings[INSTR_PRODUCT_NAME], 256);
}

const char *InStrGet(uint32_t index) {
  ASSERT_MSG(index < INSTALL_STRING_COUNT, "index < arrsize(s_installStrings)");
  ASSERT_MSG(s_installStrings[index], "s_registryFolder[0]");
  return s_installStrings[index];
}

void InStrGetWide(uint32_t index, uint32_t chars, char16_t *dst) {
  ASSERT(dst);
  ASSERT(chars);
  UtfToUtf16(dst, InStrGet(index), chars);
}

const char16_t *IInStrGetLocalizedGameName() {
  return s_gameName;
}

void InStrSetTextProcInstall(InStrSetTextProc proc) {
  s_setText = proc;
}

void InStrSetDialogTexts(uint32_t dialog, uint32_t count, const uint32_t *controlIds,
                         const uint32_t *stringIndexes) {
  // Read once, so all controls of this call go to the same procedure even if another is installed
  // meanwhile.
  InStrSetTextProc proc = s_setText;
  for (uint32_t i = 0; i < count; ++i) {
    // The buffer is reused for each control, so the pointer given to proc holds its text only
    // during that call.
    char16_t text[1024];
    InStrGetWide(stringIndexes[i], 1024, text);
    if (proc)
      proc(dialog, controlIds[i], text);
  }
}
