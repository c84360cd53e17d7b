// The UI's two language uses, text and audio: which ids a player may pick
// at a given moment, applying a change to every layer that depends on it,
// and the temporary switch while a key is held or the store is open.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

constexpr uint32_t UI_LANGUAGES = LANGUAGES;  // ids 0 to 17; 0 to 10 the playable ones
enum : uint32_t {
  LANGUAGE_USE_TEXT = 0,
  LANGUAGE_USE_AUDIO = 1,
  LANGUAGE_USES = 2,
};

// Refusal reasons of UiLanguageValidate.
enum : uint32_t {
  LANGUAGE_REFUSED_NONE = 0,
  LANGUAGE_REFUSED_RESTRICTED = 1,  // language 7 for an account outside territories 5 and 6
  LANGUAGE_REFUSED_USE = 2,         // not a language of that use
  LANGUAGE_REFUSED_STORE = 3,       // not shown in the store
  LANGUAGE_REFUSED_TERRITORY = 4,   // not for an account of territory 5 or 6
};

// The key that shows the text in the other language while held.
constexpr uint32_t UI_LANGUAGE_TEMPORARY_KEY = 187;

// The shown language (the temporary one when set); -1 before start-up.
int32_t UiLanguageGet(uint32_t use);
int32_t UiLanguageGetCurrent(uint32_t use);
uint32_t UiLanguageGetDefault();
// reason may be null.
bool UiLanguageValidate(uint32_t language, uint32_t use, uint32_t *reason);
bool UiLanguageSet(uint32_t language, uint32_t use, uint32_t *reason);
void UiLanguageApply(uint32_t language, uint32_t use);
void UiLanguageApplyDefault();
void UiLanguageBeginTemporary();
void UiLanguageEndTemporary();
void UiLanguageSetTemporary(uint32_t primary, uint32_t alternate, uint32_t use);
void UiLanguageSetDefaultTemporary();
void UiLanguageRegisterTextHooks();
bool UiLanguageIsRestricted(uint32_t language);

// Every id but 7 may be the text language (audio: LangIsAudioLanguage).
bool LangIsValidPrimary(uint32_t language);
