// The shell's table members that call the text system.
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "yv/ui/uiapi_internal.h"

namespace {

constexpr uint32_t TEXT_FILES_MAX = 99;

// The paths and the pointers to them live on the stack for this call. Ids beyond the first 99 are
// dropped.
void TextLanguageFiles(uint32_t language, uint32_t count, const uint32_t *fileIds) {
  char16_t paths[TEXT_FILES_MAX][4];
  const char16_t *pointers[TEXT_FILES_MAX];
  if (count > TEXT_FILES_MAX)
    count = TEXT_FILES_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    FileIdToPath(fileIds[i], paths[i]);
    pointers[i] = paths[i];
  }
  TextSetLanguageFiles(language, count, pointers);
}

void (*s_textRequestHandler)(uint32_t);

// Registered in place of the handler, which it looks up at each request.
void TextRequest(uint32_t fileId) {
  if (s_textRequestHandler)
    s_textRequestHandler(fileId);
}

}  // namespace

void UiBindTextServices(UiServices *s) {
  s->textSetLanguage = TextSetLanguage;
  s->textSetFileRequestHandler = [](void (*handler)(uint32_t), uint32_t limit) {
    // Stored before TextRequest is registered, so a request made at once already finds it. A null
    // handler also unregisters TextRequest.
    s_textRequestHandler = handler;
    TextSetDownloadFunc(handler ? TextRequest : nullptr, limit);
  };
  s->textSetLanguageFiles = TextLanguageFiles;
}
