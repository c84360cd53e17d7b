// The text and audio languages of the UI.
#include "yv/ui/uilang.h"

#include "base/os/exe/errdump/errassert.h"
#include "yv/const/const.h"
#include "yv/lang/langapi.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// Ids are kept signed so that -1 lies outside the valid range 0 to 17; the unsigned ids of the
// interface are cast before they are compared with it.
constexpr int32_t LANGUAGE_UNSET = -1;
constexpr uint32_t LANGUAGE_RESTRICTED = 7;
constexpr uint32_t TEXT_FILES_PER_LANGUAGE = 99;
constexpr uint32_t TEXT_REQUEST_LIMIT = 1024;
constexpr uint32_t TEXT_REQUEST_FLAGS = 16;

// current is the language chosen for the use; temporary lies over it while it is not
// LANGUAGE_UNSET. A temporary language never becomes current by itself, so ending the switch needs
// no other record of what to return to.
struct LanguageUse {
  int32_t current;
  int32_t temporary;
};
// Indexed by use. As both start unset, the first apply of a valid id, 0 included, differs from
// current and reaches every dependent layer.
LanguageUse s_uses[LANGUAGE_USES] = {{LANGUAGE_UNSET, LANGUAGE_UNSET},
                                     {LANGUAGE_UNSET, LANGUAGE_UNSET}};

bool ValidateLanguage(uint32_t language) {
  return language < UI_LANGUAGES;
}

int32_t Shown(uint32_t use) {
  return s_uses[use].temporary != LANGUAGE_UNSET ? s_uses[use].temporary : s_uses[use].current;
}

bool IsTerritory56(uint32_t territory) {
  return territory == 5 || territory == 6;
}

// The audio language that goes with a text language.
uint32_t AudioFallback(uint32_t text) {
  // Text 3 gives audio 3. Text 8 is no audio language: with system language 3 the result is 3, and
  // with system language 8 it is 0.
  if (LangIsAudioLanguage(text))
    return text;
  uint32_t os = UiSvc().osGetUserLanguage();
  return LangIsAudioLanguage(os) ? os : 0;
}

void PropagateText(uint32_t language) {
  const UiServices &svc = UiSvc();
  // The preference keeps the playable languages and 17; another text
  // language is used for this run and not stored.
  if (PrefClampLanguage(UI_PREF_VALUE_LANGUAGE, language) == language)
    PrefSetValue(UI_PREF_VALUE_LANGUAGE, language);
  svc.textSetLanguage(language);
  // Ids 11 to 17 skip this call only: text 12 still reaches the text layer, the URLs, the mission
  // client and the frames.
  if (language <= 10)
    svc.gcSetLanguage(language);
  svc.urlSetLanguage((int32_t)language);
  svc.mcSetPrimaryLanguage(language);
  svc.frameSetLanguage(language, 0);
}

void PropagateAudio(uint32_t language) {
  UiSvc().mcSetAlternateLanguage(language);
  PrefSetValue(UI_PREF_VALUE_LANGUAGE_AUDIO, language);
}

// Touches only the text layer and the frames; the preference and the other services keep the
// current language. The frame flags come out as 3 for language 0 and as 2 for another language.
void ShowTemporaryText(uint32_t target) {
  s_uses[LANGUAGE_USE_TEXT].temporary = (int32_t)target;
  UiSvc().textSetLanguage(target);
  UiSvc().frameSetLanguage(target, 2 | (target == 0 ? 1 : 0));
}

void RequestTextFile(uint32_t fileId) {
  UiSvc().dnRequestFile(fileId, TEXT_REQUEST_FLAGS);
}

}  // namespace

bool LangIsValidPrimary(uint32_t language) {
  return language != LANGUAGE_RESTRICTED;
}

int32_t UiLanguageGet(uint32_t use) {
  ASSERT_MSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
  return use < LANGUAGE_USES ? Shown(use) : LANGUAGE_UNSET;
}

int32_t UiLanguageGetCurrent(uint32_t use) {
  ASSERT_MSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
  return use < LANGUAGE_USES ? s_uses[use].current : LANGUAGE_UNSET;
}

// Depends on the state and territory of the moment: system language 7 is refused as text, so the
// search from 0 up decides. If none of 0 to 10 is allowed either, the system's id comes back
// although it was refused, so callers check it again.
uint32_t UiLanguageGetDefault() {
  uint32_t os = UiSvc().osGetUserLanguage();
  if (UiLanguageValidate(os, LANGUAGE_USE_TEXT, nullptr))
    return os;
  for (uint32_t language = 0; language <= 10; ++language)
    if (UiLanguageValidate(language, LANGUAGE_USE_TEXT, nullptr))
      return language;
  return os;
}

// The checks run from the use to the state to the account, and the first that decides ends the
// search. Callers must go by the result, not by reason: a refusal by the install territory returns
// false with LANGUAGE_REFUSED_NONE.
bool UiLanguageValidate(uint32_t language, uint32_t use, uint32_t *reason) {
  uint32_t unused;
  if (!reason)
    reason = &unused;
  *reason = LANGUAGE_REFUSED_NONE;
  bool candidate = use == LANGUAGE_USE_TEXT    ? LangIsValidPrimary(language)
                   : use == LANGUAGE_USE_AUDIO ? LangIsAudioLanguage(language)
                                               : false;
  if (!candidate) {
    *reason = LANGUAGE_REFUSED_USE;
    return false;
  }
  const UiServices &svc = UiSvc();
  uint32_t state = svc.getState();
  // At login and without a state the install's territory decides; the game master, store and
  // account rules below are not reached.
  if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
    int32_t territory = svc.installGetTerritory();
    if (territory != 5 && territory != 6)
      return true;
    // Text 7 has already failed the use check, so in territories 5 and 6 no text language passes
    // here, while audio 0 and 7 do.
    return language == LANGUAGE_RESTRICTED || (use == LANGUAGE_USE_AUDIO && language == 0);
  }
  // Comes after the use check, so a game master is still refused text 7, but may use audio 7 with
  // an account outside territories 5 and 6.
  if (svc.mcIsGameMaster())
    return true;
  // For text this leaves 0 to 5 and 8 to 10, which must still pass the territory rules below.
  if (state == UI_STATE_STORE && (language > 10 || language == 6)) {
    *reason = LANGUAGE_REFUSED_STORE;
    return false;
  }
  if (!IsTerritory56(svc.gcGetAccountTerritory())) {
    if (language == LANGUAGE_RESTRICTED) {
      *reason = LANGUAGE_REFUSED_RESTRICTED;
      return false;
    }
    return true;
  }
  if (language == LANGUAGE_RESTRICTED || (use == LANGUAGE_USE_AUDIO && language == 0))
    return true;
  *reason = LANGUAGE_REFUSED_TERRITORY;
  return false;
}

// True means allowed, not changed: setting the language that is already current succeeds without a
// call to any service.
bool UiLanguageSet(uint32_t language, uint32_t use, uint32_t *reason) {
  if (!UiLanguageValidate(language, use, reason))
    return false;
  UiLanguageApply(language, use);
  return true;
}

// Checks ranges only, not whether the player may use the language now; UiLanguageSet adds that
// check.
void UiLanguageApply(uint32_t language, uint32_t use) {
  ASSERT_MSG(ValidateLanguage(language), "ValidateLanguage(language)");
  ASSERT_MSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
  if (!ValidateLanguage(language) || use >= LANGUAGE_USES)
    return;
  // Compared with current, not with the shown language, so applying the current language again
  // leaves a temporary one in place.
  if (s_uses[use].current == (int32_t)language)
    return;
  s_uses[use].current = (int32_t)language;
  // Cleared so that the new language shows at once: with current 4 and temporary 0, applying 5
  // makes UiLanguageGet return 5.
  s_uses[use].temporary = LANGUAGE_UNSET;
  if (use == LANGUAGE_USE_TEXT)
    PropagateText(language);
  else
    PropagateAudio(language);
}

void UiLanguageApplyDefault() {
  uint32_t language = UiLanguageGetDefault();
  ASSERT_MSG(ValidateLanguage(language), "ValidateLanguage(language)");
  if (!ValidateLanguage(language))
    return;
  if (s_uses[LANGUAGE_USE_TEXT].current != (int32_t)language) {
    s_uses[LANGUAGE_USE_TEXT].current = (int32_t)language;
    s_uses[LANGUAGE_USE_TEXT].temporary = LANGUAGE_UNSET;
    PropagateText(language);
  }
  // Text has to be settled first, because the audio language is derived from the text language
  // just stored.
  uint32_t audio = AudioFallback((uint32_t)s_uses[LANGUAGE_USE_TEXT].current);
  ASSERT_MSG(ValidateLanguage(audio), "ValidateLanguage(language)");
  if (s_uses[LANGUAGE_USE_AUDIO].current != (int32_t)audio) {
    s_uses[LANGUAGE_USE_AUDIO].current = (int32_t)audio;
    s_uses[LANGUAGE_USE_AUDIO].temporary = LANGUAGE_UNSET;
    PropagateAudio(audio);
  }
}

// Holding the key shows language 0 over another language, and the default
// language over language 0.
void UiLanguageBeginTemporary() {
  uint32_t target = UiLanguageGetDefault();
  ASSERT_MSG(ValidateLanguage(target), "ValidateLanguage(alternateLanguage)");
  if (Shown(LANGUAGE_USE_TEXT) != 0)
    target = 0;
  // With default 0 and language 0 shown the target equals what is shown. The second test stops a
  // default that UiLanguageGetDefault returned although it is refused.
  if ((int32_t)target == Shown(LANGUAGE_USE_TEXT) ||
      !UiLanguageValidate(target, LANGUAGE_USE_TEXT, nullptr))
    return;
  ShowTemporaryText(target);
}

// The current language is validated again before it returns; if it is refused now, the temporary
// one stays.
void UiLanguageEndTemporary() {
  LanguageUse &text = s_uses[LANGUAGE_USE_TEXT];
  if (text.temporary != LANGUAGE_UNSET && (uint32_t)text.temporary < UI_LANGUAGES &&
      text.current != LANGUAGE_UNSET && (uint32_t)text.current < UI_LANGUAGES &&
      UiLanguageValidate((uint32_t)text.current, LANGUAGE_USE_TEXT, nullptr)) {
    text.temporary = LANGUAGE_UNSET;
    UiSvc().textSetLanguage((uint32_t)text.current);
    UiSvc().frameSetLanguage((uint32_t)text.current, 2);
  }
  // Clearing the value is enough for audio, as UiLanguageSetTemporary told no service about it.
  LanguageUse &audio = s_uses[LANGUAGE_USE_AUDIO];
  if (audio.temporary != LANGUAGE_UNSET && (uint32_t)audio.temporary < UI_LANGUAGES &&
      audio.current != LANGUAGE_UNSET && (uint32_t)audio.current < UI_LANGUAGES &&
      UiLanguageValidate((uint32_t)audio.current, LANGUAGE_USE_AUDIO, nullptr))
    audio.temporary = LANGUAGE_UNSET;
}

void UiLanguageSetTemporary(uint32_t primary, uint32_t alternate, uint32_t use) {
  ASSERT_MSG(ValidateLanguage(primary), "ValidateLanguage(primaryLanguage)");
  ASSERT_MSG(ValidateLanguage(alternate), "ValidateLanguage(alternateLanguage)");
  ASSERT_MSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
  if (!ValidateLanguage(primary) || !ValidateLanguage(alternate) || use >= LANGUAGE_USES)
    return;
  // Works as a toggle: primary when something else is shown, otherwise alternate. With 9 shown, a
  // call with 2 and 2 shows 2; a second call finds its target already shown and does nothing.
  uint32_t target = Shown(use) == (int32_t)primary ? alternate : primary;
  if (Shown(use) == (int32_t)target || !UiLanguageValidate(target, use, nullptr))
    return;
  if (use == LANGUAGE_USE_TEXT)
    ShowTemporaryText(target);
  else
    s_uses[use].temporary = (int32_t)target;
}

void UiLanguageSetDefaultTemporary() {
  uint32_t language = UiLanguageGetDefault();
  UiLanguageSetTemporary(language, language, LANGUAGE_USE_TEXT);
}

void UiLanguageRegisterTextHooks() {
  const UiServices &svc = UiSvc();
  svc.textSetFileRequestHandler(RequestTextFile, TEXT_REQUEST_LIMIT);
  // Languages 11 to 16 are absent and so get no file list here.
  static const uint32_t ORDER[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
  for (uint32_t language : ORDER)
    svc.textSetLanguageFiles(language, TEXT_FILES_PER_LANGUAGE, ConstTextGetFileIds(language));
}

bool UiLanguageIsRestricted(uint32_t language) {
  return language == LANGUAGE_RESTRICTED;
}

// The language state is static and outlives a test. Preferences and services are not reset.
void UiLanguageResetForTest() {
  for (LanguageUse &use : s_uses)
    use = {LANGUAGE_UNSET, LANGUAGE_UNSET};
}
