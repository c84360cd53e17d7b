// Hands the shell's own calls to the root and game frames: the login block,
// the preferred district, the district counts, the UI context and the
// language switches, and the territory kept with the installation.
#include <string.h>

#include "base/os/install/ininstall.h"
#include "base/rtl/byteorder.h"
#include "yv/lang/langapi.h"
#include "yv/main/maincli.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uictx.h"
#include "yv/ui/uidistrict.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uistate.h"

namespace {

// The login block's texts, taken from the UI's copy field by field.
char16_t s_account[MAINCLI_LOGIN_ACCOUNT_CHARS];
char16_t s_password[MAINCLI_LOGIN_PASSWORD_CHARS];
char16_t s_character[MAINCLI_LOGIN_CHARACTER_CHARS];

void ReadText(char16_t *out, uint32_t offset, uint32_t chars) {
  const uint8_t *block = UiGetLoginBlock();
  for (uint32_t i = 0; i < chars; ++i)
    out[i] = (char16_t)ByteGetLe16(block + offset + 2 * i);
  out[chars - 1] = 0;
}

void WipePassword() {
  explicit_bzero(s_password, sizeof(s_password));
  UiWipeLoginPassword();
}

// The text language is checked again once the account is known; a refused
// one gives way to the default language.
bool CheckLanguage(uint32_t *reason, uint32_t *nameTextId) {
  int32_t current = UiLanguageGetCurrent(LANGUAGE_USE_TEXT);
  uint32_t language = current < 0 ? 0 : (uint32_t)current;
  if (UiLanguageValidate(language, LANGUAGE_USE_TEXT, reason))
    return true;
  if (nameTextId)
    *nameTextId = LangGetNameTextId(language);
  UiLanguageApplyDefault();
  return false;
}

}  // namespace

void UiBindShellServices() {
  ReadText(s_account, MAINCLI_LOGIN_ACCOUNT, MAINCLI_LOGIN_ACCOUNT_CHARS);
  ReadText(s_password, MAINCLI_LOGIN_PASSWORD, MAINCLI_LOGIN_PASSWORD_CHARS);
  ReadText(s_character, MAINCLI_LOGIN_CHARACTER, MAINCLI_LOGIN_CHARACTER_CHARS);
  UiShellServices *s = UiShellServicesEdit();
  s->loginAccount = [] { return (const char16_t *)s_account; };
  s->loginPassword = [] { return (const char16_t *)s_password; };
  s->loginCharacter = [] { return (const char16_t *)s_character; };
  s->loginWipePassword = WipePassword;
  s->getPreferredDistrict = UiGetPreferredDistrict;
  // The UI starts after the data archive, which starts the installation
  // folder: the account's territory is stored beside the program's path.
  s->installSetTerritory = [](int32_t territory) { InstallSetTerritory((uint32_t)territory); };
  s->districtCountsExpire = DistrictCountsExpire;
  s->uiContextSetAccount = UiContextSetAccount;
  s->languageCheck = CheckLanguage;
  s->languageBeginTemporary = UiLanguageBeginTemporary;
  s->languageEndTemporary = UiLanguageEndTemporary;
  s->playTime = [](uint32_t **lastNotice, uint32_t *start) {
    UiContext *context = UiContextGet();
    *lastNotice = &context->noticeTime;
    *start = context->startTime;
    return true;
  };
}

void UiUnbindShellServices() {
  explicit_bzero(s_password, sizeof(s_password));
  explicit_bzero(s_account, sizeof(s_account));
  explicit_bzero(s_character, sizeof(s_character));
}
