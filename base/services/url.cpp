// The web-page table. Ids, kinds, paths and query keys are fixed; the hosts
// are deployment data, placeholders of our own until a deployment names
// them.

#include "base/services/url.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

// The hosts are literals that join the paths and formats beside them at compile time. None ends in
// a slash, since each use brings its own. Most also become part of a StrPrintfA format in
// UrlGetPage, so a percent sign in a host would be read as a conversion there.
#define SITE_PRODUCT "https://www.game.example.net"
#define SITE_STORE "https://store.game.example.net"
#define SITE_WIKI "https://wiki.game.example.net"
#define SITE_HELP "https://help.game.example.net"
#define SITE_ACCOUNT "https://account.example.net"
#define SITE_SECURE "https://secure.publisher.example.net"
#define SITE_SUPPORT "https://support.publisher.example.net"
#define SITE_SUPPORT_EU "https://support-eu.publisher.example.net"
#define SITE_PORTAL_JP "https://jp.publisher.example.net"
#define SITE_COMPANION "https://www.companion.example.net"

namespace {

enum : uint32_t {
  URL_KIND_PRODUCT = 0,     // "/" data "/" language
  URL_KIND_ACCOUNT = 1,     // "/" data
  URL_KIND_NEWS = 2,        // news page of id data; no page name
  URL_KIND_ADDRESS = 3,     // data is the whole address
  URL_KIND_HELP = 4,        // help-centre article data for the language
  URL_KIND_WIKI = 5,        // wiki page: the caller's, else data, else the main page
  URL_KIND_SUPPORT = 6,     // support article for the language
  URL_KIND_NEWS_ANY = 7,    // as URL_KIND_NEWS, page name not checked
};

// data must not be null: UrlGetPage reads its first character or prints it with %s, so a row
// without a text holds "".
struct UrlData {
  uint32_t type;
  const char *data;
};

// A row's position is its id, so rows cannot be moved or dropped, and row 20 must stay the one
// URL_ID_SEARCH names. Too many rows fail to compile, but too few leave zeroed rows at the end,
// with a null data.
const UrlData s_urls[URL_IDS] = {
    {URL_KIND_ADDRESS, ""},  // URL_ID_NONE
    {URL_KIND_HELP, "3d-init-failure"},
    {URL_KIND_HELP, "unsupported-hardware"},
    {URL_KIND_WIKI, "List_of_fansites"},
    {URL_KIND_PRODUCT, ""},
    {URL_KIND_WIKI, "Category:Guides"},
    {URL_KIND_HELP, "graphics-driver-failure"},
    {URL_KIND_HELP, "hardware-failure"},
    {URL_KIND_HELP, "networknews"},
    {URL_KIND_HELP, "new-player-faq"},
    {URL_KIND_ADDRESS, SITE_ACCOUNT "/"},  // 10
    {URL_KIND_ACCOUNT, "password-reset"},
    {URL_KIND_ADDRESS, SITE_ACCOUNT "/modals/change-pw"},
    {URL_KIND_HELP, "blocked-region"},
    {URL_KIND_HELP, "gold-buying"},
    {URL_KIND_ADDRESS, SITE_HELP "/hc/en-us/articles/360001804087"},
    {URL_KIND_HELP, "open-proxy"},
    {URL_KIND_ADDRESS, SITE_HELP "/hc"},
    {URL_KIND_SUPPORT, ""},
    {URL_KIND_WIKI, "Game_updates"},
    {URL_KIND_WIKI, ""},  // 20: searches
    {URL_KIND_NEWS, "2"},
    {URL_KIND_NEWS, "4"},
    {URL_KIND_NEWS, "5"},
    {URL_KIND_NEWS, "1"},
    {URL_KIND_NEWS, "3"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_create-chs.html"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_create-jpn.html"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_create-kr.html"},
    {URL_KIND_ADDRESS, SITE_STORE "/"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_create-cht.html"},  // 30
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_edit-chs.html"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_edit-jpn.html"},
    {URL_KIND_ADDRESS, SITE_SECURE "/cgi-bin/accountManagement.pl"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_edit-zelmor.html"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_edit-cht.html"},
    {URL_KIND_ADDRESS, SITE_PRODUCT "/support/account_edit_password-cht.html"},
    {URL_KIND_ADDRESS, SITE_SECURE "/login"},
    {URL_KIND_ADDRESS, SITE_COMPANION "/"},
    {URL_KIND_HELP, "articles/115015910888-Error-Code-45"},
    {URL_KIND_NEWS_ANY, "11"},  // 40
    {URL_KIND_NEWS_ANY, "12"},
    {URL_KIND_NEWS_ANY, "13"},
    {URL_KIND_NEWS_ANY, "14"},
    {URL_KIND_NEWS_ANY, "15"},
    {URL_KIND_NEWS_ANY, "16"},
    {URL_KIND_NEWS_ANY, "17"},
    {URL_KIND_NEWS_ANY, "18"},
    {URL_KIND_ADDRESS, SITE_STORE "/"},
    {URL_KIND_NEWS_ANY, "20"},
    {URL_KIND_NEWS_ANY, "21"},  // 50
    {URL_KIND_NEWS_ANY, "23"},
};

// Indexed by language number, so the order must agree with the LANGUAGE_ constants: 2 is "fr", 8
// is "jpn".
const char *const s_languageAbbrev[URL_LANGUAGES] = {
    "en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru",
};

// Invalid until UrlSetLanguage runs, so that building a language-dependent address too early
// asserts instead of quietly giving English.
int32_t s_language = LANGUAGE_INVALID;
// Null until UrlSetOpenProc is called; UrlLaunch treats that as a failed start of the browser.
UrlOpenProc s_openProc;

// UrlGetPage reads the language through here before using it as an index. The first check gives an
// unset language a message of its own, though -1 as unsigned would fail the second one too.
int32_t Language() {
  ASSERT_MSG(LANGUAGE_INVALID != s_language, "LANGUAGE_INVALID != language");
  ASSERT_MSG((unsigned)s_language < URL_LANGUAGES,
             "(unsigned)language < arrsize(s_languageAbbrev)");
  return s_language;
}

bool IsWebAddress(const char *url) {
  return !StrCmpIA(url, "http://", 7) || !StrCmpIA(url, "https://", 8);
}

}  // namespace

// LANGUAGE_INVALID also becomes English, so the unset state cannot be brought back.
void UrlSetLanguage(int32_t language) {
  s_language = (language >= 0 && language < URL_LANGUAGES) ? language : LANGUAGE_ENGLISH;
}

// The row's kind picks the format. Language() is called just by the kinds that need it, so
// account, whole-address and wiki pages can be built before a language is set.
void UrlGetPage(uint32_t urlId, const char *pageName, uint32_t chars, char *buffer) {
  ASSERT_MSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
  ASSERT_MSG(urlId < URL_IDS, "urlId < arrsize(s_urls)");
  ASSERT(pageName);
  ASSERT(chars > 0);
  ASSERT(buffer);
  const UrlData &urlData = s_urls[urlId];
  switch (urlData.type) {
    case URL_KIND_PRODUCT:
      // An empty data gets a format without its slash: id 4 in English ends in "/en", not "//en".
      if (urlData.data[0]) {
        StrPrintfA(buffer, chars, SITE_PRODUCT "/%s/%s", urlData.data,
                   s_languageAbbrev[Language()]);
      } else {
        StrPrintfA(buffer, chars, SITE_PRODUCT "/%s", s_languageAbbrev[Language()]);
      }
      break;
    case URL_KIND_ACCOUNT:
      StrPrintfA(buffer, chars, SITE_ACCOUNT "/%s", urlData.data);
      break;
    case URL_KIND_NEWS:
      ASSERT_MSG(!pageName[0], "!pageName[0]");
      [[fallthrough]];
    case URL_KIND_NEWS_ANY:
      StrPrintfA(buffer, chars, SITE_PRODUCT "/herald/default.php?id=%s&lang=%s", urlData.data,
                 s_languageAbbrev[Language()]);
      break;
    case URL_KIND_ADDRESS:
      ASSERT_MSG(!pageName[0], "!pageName[0]");
      // Printed through "%s" so that a percent sign in a stored address would be copied, not taken
      // as a conversion.
      StrPrintfA(buffer, chars, "%s", urlData.data);
      break;
    case URL_KIND_HELP: {
      ASSERT_MSG(!pageName[0], "!pageName[0]");
      // The help centre's path has "en-us" for English, unlike the table's "en"; the other
      // languages use the table, so id 1 in French ends in "/hc/fr/3d-init-failure".
      int32_t language = Language();
      StrPrintfA(buffer, chars, SITE_HELP "/hc/%s/%s",
                 language == LANGUAGE_ENGLISH ? "en-us" : s_languageAbbrev[language],
                 urlData.data);
      break;
    }
    case URL_KIND_WIKI: {
      // Id 3 with "Other" gives "/wiki/Other"; id 20 with no name gives "/wiki/Main_Page". The
      // name is inserted as it stands, so a caller must encode it first.
      const char *page = pageName[0] ? pageName : urlData.data[0] ? urlData.data : "Main_Page";
      StrPrintfA(buffer, chars, SITE_WIKI "/wiki/%s", page);
      break;
    }
    case URL_KIND_SUPPORT: {
      // The four languages with a number share the print below the switch. Japanese and the
      // default return early, so the 0 is never printed.
      uint32_t faqId = 0;
      switch (Language()) {
        case LANGUAGE_FRENCH: faqId = 5215; break;
        case LANGUAGE_GERMAN: faqId = 2536; break;
        case LANGUAGE_ITALIAN: faqId = 2482; break;
        case LANGUAGE_SPANISH: faqId = 5235; break;
        case LANGUAGE_JAPANESE:
          StrPrintfA(buffer, chars, SITE_PORTAL_JP "/password-reset");
          return;
        default:
          StrPrintfA(buffer, chars, SITE_SUPPORT "/articles/4401");
          return;
      }
      StrPrintfA(buffer, chars, SITE_SUPPORT_EU "/faq?p_faqid=%u", faqId);
      break;
    }
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'urlData.type'");
  }
}

void UrlGet(uint32_t urlId, uint32_t chars, char *buffer) {
  UrlGetPage(urlId, "", chars, buffer);
}

// Converts the text to UTF-8, form-encodes the bytes and passes "?search=..." as the page name of
// the wiki row: "a b_c!" ends in "/wiki/?search=a+b_c%21".
void UrlGetSearch(const char16_t *searchText, uint32_t chars, char *buffer) {
  ASSERT(searchText);
  ASSERT(searchText[0]);
  uint32_t utf8Bytes = StrUtf8Bytes(searchText);
  TArray<char> utf8;
  utf8.SetCount(utf8Bytes);
  StrToUtf8(utf8.Ptr(), searchText, utf8Bytes);
  TArray<char> encoded;
  encoded.SetCount(UrlEncodeSize(utf8.Ptr()));
  UrlEncode(encoded.Ptr(), utf8.Ptr(), encoded.Count());
  char page[256];
  StrPrintfA(page, 256, "?search=%s", encoded.Ptr());
  UrlGetPage(URL_ID_SEARCH, page, chars, buffer);
}

void UrlEncode(char *dst, const char *src, uint32_t dstChars) {
  ASSERT_MSG(dstChars, "chars");
  // Points at the last character of dst. The loop writes only before it, which leaves a place for
  // the final zero even when the text is cut.
  char *term = dst + dstChars - 1;  // room kept for the terminator
  for (; *src; ++src) {
    // Unsigned, because a negative char would give a wrong high digit after the shift; byte 0xFF
    // must become "%FF".
    uint8_t ch = (uint8_t)*src;
    bool plain = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                 (ch >= 'a' && ch <= 'z') || ch == '_';
    uint32_t need = (plain || ch == ' ') ? 1 : 3;
    // A piece is written whole or not at all. For "ab!" in 5 characters, 2 remain after "ab" and
    // "%21" needs 3, so the result is "ab"; with 6 it fits.
    if ((uint32_t)(term - dst) < need)
      break;
    if (plain) {
      *dst++ = (char)ch;
    } else if (ch == ' ') {
      *dst++ = '+';
    } else {
      *dst++ = '%';
      *dst++ = HexDigit(ch >> 4);
      *dst++ = HexDigit(ch & 15);
    }
  }
  *dst = 0;
}

// Counts three characters for each byte, the worst case: "ab!" gives 10 although its encoding
// takes 6.
uint32_t UrlEncodeSize(const char *src) {
  return 3 * StrLenA(src) + 1;
}

void UrlSetOpenProc(UrlOpenProc proc) {
  s_openProc = proc;
}

// The other launch functions end here, so the scheme check stands before every call of the opener.
bool UrlLaunch(const char *url) {
  ASSERT(url);
  ASSERT(url[0]);
  // Anything but a web address could make the desktop run a program or
  // open a local file.
  if (!IsWebAddress(url)) {
    LogMsg(2, u"Url: not a web address: %S", url);
    return false;
  }
  // A missing opener and one that returns false are logged and reported alike.
  if (!s_openProc || !s_openProc(url)) {
    LogMsg(2, u"Url: could not open %S", url);
    return false;
  }
  return true;
}

// The conversion does not percent-encode: a non-ASCII character reaches the opener as its UTF-8
// bytes. Those lie in a local array, so the opener may use the pointer only during the call.
bool UrlLaunchW(const char16_t *url) {
  ASSERT(url);
  ASSERT(url[0]);
  uint32_t bytes = StrUtf8Bytes(url);
  TArray<char> utf8;
  utf8.SetCount(bytes);
  StrToUtf8(utf8.Ptr(), url, bytes);
  return UrlLaunch(utf8.Ptr());
}

bool UrlLaunchId(uint32_t urlId) {
  char url[URL_CHARS];
  UrlGet(urlId, URL_CHARS, url);
  ASSERT(url[0]);
  return UrlLaunch(url);
}
