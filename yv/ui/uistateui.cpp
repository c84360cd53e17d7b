/*
 * Fills the shell entries that the game UI can answer itself. Login texts are decoded from the
 * login block into static buffers on each call, so a returned pointer stays valid but its text is
 * refreshed by the next call of that entry. Territory and map queries look up the UI service table
 * when called, so replacements made there later take effect.
 */
#include "base/rtl/byteorder.h"
#include "yv/main/maincli.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uictx.h"
#include "yv/ui/uidistrict.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uistate_internal.h"

namespace {

// The login block holds its texts as little-endian UTF-16.
const char16_t *LoginText(uint32_t offset, uint32_t chars, char16_t *out) {
  const uint8_t *block = UiGetLoginBlock();
  uint32_t i = 0;
  // Stops one short of chars to leave room for the terminator: with chars 4, at most 3 units are
  // copied. chars must be at least 1.
  for (; i + 1 < chars; ++i) {
    out[i] = ByteGetLe16(block + offset + 2 * i);
    if (!out[i])
      break;
  }
  out[i] = 0;
  return out;
}

char16_t s_account[MAINCLI_LOGIN_ACCOUNT_CHARS];
char16_t s_character[MAINCLI_LOGIN_CHARACTER_CHARS];
// Filled only for the moment the automatic login takes it.
char16_t s_password[MAINCLI_LOGIN_PASSWORD_CHARS];

}  // namespace

void UiShellBindUi(UiShellServices *s) {
  s->loginAccount = [] {
    return LoginText(MAINCLI_LOGIN_ACCOUNT, MAINCLI_LOGIN_ACCOUNT_CHARS, s_account);
  };
  s->loginCharacter = [] {
    return LoginText(MAINCLI_LOGIN_CHARACTER, MAINCLI_LOGIN_CHARACTER_CHARS, s_character);
  };
  s->loginPassword = [] {
    return LoginText(MAINCLI_LOGIN_PASSWORD, MAINCLI_LOGIN_PASSWORD_CHARS, s_password);
  };
  s->loginWipePassword = [] {
    UiWipeLoginPassword();
    // Clears the decoded copy as well as the block. volatile keeps the compiler from dropping
    // writes to a buffer that may not be read again.
    volatile char16_t *p = s_password;
    for (uint32_t i = 0; i < MAINCLI_LOGIN_PASSWORD_CHARS; ++i)
      p[i] = 0;
  };
  s->getPreferredDistrict = UiGetPreferredDistrict;
  s->territoryIsReachable = [](uint32_t accountTerritory, int32_t territory) {
    return UiSvc().territoryIsReachable(accountTerritory, territory);
  };
  s->mapGetType = [](uint32_t mapId) { return UiSvc().mapGetType(mapId); };
  s->districtCountsExpire = DistrictCountsExpire;
  s->uiContextSetAccount = UiContextSetAccount;
  s->languageCheck = [](uint32_t *reason, uint32_t *nameTextId) {
    *nameTextId = 0;
    int32_t language = UiLanguageGet(LANGUAGE_USE_TEXT);
    // The sign test comes first because the cast would turn -1 into 4294967295.
    if (language >= 0 && UiLanguageValidate((uint32_t)language, LANGUAGE_USE_TEXT, reason))
      return true;
    UiLanguageApplyDefault();
    return false;
  };
  s->languageBeginTemporary = UiLanguageBeginTemporary;
  s->languageEndTemporary = UiLanguageEndTemporary;
  s->openUrlId = UiOpenUrl;
  s->playTime = [](uint32_t **lastNotice, uint32_t *start) {
    UiContext *context = UiContextGet();
    if (!context)
      return false;
    *lastNotice = &context->noticeTime;
    *start = context->startTime;
    return true;
  };
}
