// Addresses of the program's web pages (help, support, account, store,
// news and wiki) for the current language, and opening them in the user's
// browser. The browser is started by the window layer, which installs its
// opener at start-up; only http and https addresses are ever opened.
#pragma once

#include <cstdint>

enum : int32_t {
  LANGUAGE_INVALID = -1,
  LANGUAGE_ENGLISH = 0,
  LANGUAGE_FRENCH = 2,
  LANGUAGE_GERMAN = 3,
  LANGUAGE_ITALIAN = 4,
  LANGUAGE_SPANISH = 5,
  LANGUAGE_JAPANESE = 8,
  URL_LANGUAGES = 11,  // the languages that have pages of their own
};

enum : uint32_t {
  URL_ID_NONE = 0,
  URL_ID_SEARCH = 20,  // the wiki page named by the caller
  URL_IDS = 52,
  URL_CHARS = 256,  // room for any address UrlLaunchId opens
};

// 0 to 10; anything else selects 0 (English).
void UrlSetLanguage(int32_t language);

// The address of page urlId into buffer (at most chars - 1 characters,
// always terminated). pageName names a wiki page and must be empty for the
// other kinds of page.
void UrlGetPage(uint32_t urlId, const char *pageName, uint32_t chars, char *buffer);
void UrlGet(uint32_t urlId, uint32_t chars, char *buffer);
// The wiki's search for the (non-empty) text.
void UrlGetSearch(const char16_t *searchText, uint32_t chars, char *buffer);

// Form encoding: space becomes "+", 0-9, A-Z, a-z and "_" stay, any other
// byte becomes "%XX". Stops before a piece that does not fit; always
// terminated.
void UrlEncode(char *dst, const char *src, uint32_t dstChars);
// Characters UrlEncode may need for src, terminator included.
uint32_t UrlEncodeSize(const char *src);

// Open the address in the user's browser. False, with a log line, for an
// address that is not http or https, or when no browser could be started.
bool UrlLaunchId(uint32_t urlId);
bool UrlLaunch(const char *url);
bool UrlLaunchW(const char16_t *url);

// Installed by the window layer at start-up: starts the browser on a
// checked http or https address.
typedef bool (*UrlOpenProc)(const char *url);
void UrlSetOpenProc(UrlOpenProc proc);
