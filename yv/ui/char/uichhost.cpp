#include "yv/ui/char/uichhost.h"

#include "base/rtl/file.h"
#include "yv/const/const.h"
#include "yv/ui/uiapi.h"

namespace {

uint32_t DefaultMapWord(uint32_t mapId, uint32_t word) {
  if (mapId >= UI_CHAR_MAPS || word >= 31)
    return 0;
  return ConstMissionGetClientData(mapId)->words[word];
}

void DefaultPlaySound(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  UiPlaySound(path, nullptr);
}

constexpr UiCharHost DEFAULT_HOST = {
    GcGetCharacterSummary, GcRenameCharacter, GcRenameCharacterPaid, DefaultMapWord,
    DefaultPlaySound,
};

UiCharHost s_host = DEFAULT_HOST;

}  // namespace

UiCharHost *UiCharHostGet() {
  return &s_host;
}

void UiCharHostReset() {
  s_host = DEFAULT_HOST;
}
