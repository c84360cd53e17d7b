// The payment pages' rules, kept apart from their windows: the records of
// the subtotal and phone-offer answers, the card and store account field
// rules, the country order and the payment provider's pages.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/os/osreg.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "yv/net/cli/gcapi.h"
#include "net/gamelib/gmname.h"
#include "yv/ui/store/store.h"

// The forms' layout is the login client's: it reads them field by field.
static_assert(sizeof(StoreOrderForm) == 1824);
static_assert(offsetof(StoreOrderForm, cardType) == 804);
static_assert(offsetof(StoreOrderForm, securityCode) == 808);
static_assert(offsetof(StoreOrderForm, issueNumber) == 820);
static_assert(offsetof(StoreOrderForm, holderName) == 832);
static_assert(offsetof(StoreOrderForm, stateCode) == 1144);
static_assert(offsetof(StoreOrderForm, countryCode) == 1206);
static_assert(offsetof(StoreOrderForm, cardNumber) == 1268);
static_assert(offsetof(StoreOrderForm, expiry) == 1420);
static_assert(offsetof(StoreOrderForm, accountField3) == 1804);
static_assert(sizeof(StoreAccountForm) == 1428);
static_assert(offsetof(StoreAccountForm, accountName) == 16);
static_assert(offsetof(StoreAccountForm, firstName) == 696);
static_assert(offsetof(StoreAccountForm, stateCode) == 992);
static_assert(offsetof(StoreAccountForm, postalCode) == 1232);
static_assert(offsetof(StoreAccountForm, optIn) == 1424);
static_assert(sizeof(StoreLoginForm) == 104);

namespace {

// Reads little-endian 16-bit units. The last one is overwritten with the end mark, so a field of 4
// yields at most 3 characters, and chars must be at least 1.
void ReadText(const uint8_t *from, char16_t *to, uint32_t chars) {
  for (uint32_t i = 0; i < chars; ++i)
    to[i] = (char16_t)ByteGetLe16(from + 2 * i);
  to[chars - 1] = 0;
}

bool IsAsciiLetter(char16_t ch) {
  return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// Counts at most `most` units and reads no further, so a caller can ask "at least 5?" without
// walking a long text. Null counts as empty.
uint32_t Length(const char16_t *text, uint32_t most) {
  uint32_t n = 0;
  while (text && n < most && text[n])
    ++n;
  return n;
}

// Exact match including case and length; a null text matches nothing, not even an empty one.
bool Same(const char16_t *a, const char *b) {
  if (!a)
    return false;
  for (; *b; ++a, ++b)
    if (*a != (char16_t)*b)
      return false;
  return *a == 0;
}

// Texts compared with only A to Z folded, whatever the locale.
int CompareAsciiFolded(const char16_t *a, const char16_t *b) {
  // 'a' (97) becomes 'A' (65). Other characters keep their code, so an accented capital sorts
  // after Z.
  auto fold = [](char16_t c) -> uint32_t { return c >= u'a' && c <= u'z' ? c - 32 : c; };
  for (;; ++a, ++b) {
    uint32_t x = a ? fold(*a) : 0, y = b ? fold(*b) : 0;
    if (x != y)
      return x < y ? -1 : 1;
    // Both texts ended together. If only one had ended, its 0 would already have differed from the
    // other's character and made it the smaller, so neither pointer runs past its end and a null
    // one is never advanced.
    if (!x)
      return 0;
  }
}

// The position here is the rank in the country list; codes not named here follow, sorted by their
// text.
const char *const HOME_COUNTRIES[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};

// The provider's page numbers by group (0 option 0, 1 option 1, 2 German)
// and column; 0 is no page.
const uint32_t PROVIDER_PAGES[3][8] = {
    {922, 921, 0, 0, 0, 0, 0, 0},
    {912, 911, 2102, 2122, 2124, 2126, 2128, 2130},
    {942, 941, 2105, 2123, 2125, 2127, 2129, 2131},
};
const char *const PROVIDER_PATHS[3] = {"/terms.aspx", "/privacy.aspx", "/support.aspx"};

// Maps a store record to its column in PROVIDER_PAGES; -1 means that the provider has no pages for
// it. Records 37 to 42 share column 0.
int32_t ProviderColumn(uint32_t record) {
  if (record >= 37 && record <= 42)
    return 0;
  switch (record) {
    case 19: return 1;
    case 55: return 2;
    case 49: return 3;
    case 50: return 4;
    case 51: return 5;
    case 52: return 6;
    case 53: return 7;
  }
  return -1;
}

bool OpenUrl(const char *url) {
  return UrlLaunch(url);
}

// The provider's host as the settings name it ("PayHost" of the program's
// key): none unless set. A value that is not a bare host name (letters,
// digits, '.', '-', an optional ":port") names none, so that a setting can
// never reach past the host part of the https addresses built on it.
const char *SettingProviderHost() {
  // The returned pointer refers to this one buffer, so the next call overwrites the text an
  // earlier caller may still hold.
  static char s_host[256];
  char16_t program[300];
  StrPrintf(program, 300, u"Quorlith\\%s", ProductGetName());
  char16_t wide[256];
  OsRegReadProgramString(program, u"PayHost", wide, 256);
  StrToUtf8(s_host, wide, sizeof(s_host));
  // The empty text left here makes StorePhoneProviderLink refuse to build an address.
  if (!StoreProviderHostValid(s_host))
    s_host[0] = 0;
  return s_host;
}

const StorePayServices DEFAULT_PAY_SERVICES = {
    .getSubtotal = GcStoreGetSubtotal,
    .getPhoneOffer = GcStoreGetPhoneOffer,
    .phonePurchase = GcStorePhonePurchase,
    .openUrl = OpenUrl,
    .providerHost = SettingProviderHost,
    .fileTime = TimeGetFileTime,
};
// The merged table that calls go through. s_payInstalled only remembers the pointer the caller
// passed, so that it can be handed back.
StorePayServices s_payServices = DEFAULT_PAY_SERVICES;
const StorePayServices *s_payInstalled = &DEFAULT_PAY_SERVICES;

}  // namespace

// Lays the given table over the defaults: an entry left null keeps its default, and a null table
// restores them all. The returned pointer can be passed in again later to undo the change.
const StorePayServices *StorePaySetServices(const StorePayServices *services) {
  const StorePayServices *previous = s_payInstalled;
  s_payInstalled = services ? services : &DEFAULT_PAY_SERVICES;
  // Starting from the defaults keeps entries of a previously installed table from lingering where
  // the new one has null.
  s_payServices = DEFAULT_PAY_SERVICES;
  if (services) {
    // Walks the structure as an array of pointers, which holds only while each member of
    // StorePayServices is exactly one pointer wide.
    const void *const *from = (const void *const *)services;
    void **to = (void **)&s_payServices;
    for (size_t i = 0; i < sizeof(StorePayServices) / sizeof(void *); ++i)
      if (from[i])
        to[i] = (void *)from[i];
  }
  return previous;
}

const StorePayServices *StorePayDefaultServices() {
  return &DEFAULT_PAY_SERVICES;
}

const StorePayServices &StorePaySvc() {
  return s_payServices;
}

bool StoreReadSubtotal(const uint8_t *payload, uint32_t bytes, StoreSubtotal *out) {
  // A missing or short payload leaves the record all zero. A refusal at the end leaves the fields
  // as read, so callers must go by the return value.
  memset(out, 0, sizeof(*out));
  if (!payload || bytes < STORE_SUBTOTAL_BYTES)
    return false;
  out->result = ByteGetLe32(payload);
  out->currency = ByteGetLe32(payload + 8);
  for (uint32_t i = 0; i < STORE_SUBTOTAL_AMOUNTS; ++i) {
    // The four bytes are copied as they are, with no conversion between number types.
    uint32_t word = ByteGetLe32(payload + 16 + 4 * i);
    memcpy(&out->amounts[i], &word, 4);
  }
  out->optionCount = ByteGetLe32(payload + 36);
  // The two arrays start 64 bytes apart in the payload, room for 16 words each. They are read
  // whole, whatever optionCount says.
  for (uint32_t i = 0; i < std::size(out->cardType); ++i) {
    out->cardType[i] = ByteGetLe32(payload + 40 + 4 * i);
    out->value[i] = (int32_t)ByteGetLe32(payload + 104 + 4 * i);
  }
  // Both numbers must stay strictly below their limits. The result code is passed on without being
  // judged here.
  return out->currency < NET_SHOP_CURS && out->optionCount < NET_SHOP_CARDS;
}

bool StoreReadPhoneOffer(const uint8_t *payload, uint32_t bytes, StorePhoneOffer *out) {
  memset(out, 0, sizeof(*out));
  if (!payload || bytes < STORE_PHONE_OFFER_BYTES)
    return false;
  out->result = ByteGetLe32(payload);
  out->currency = ByteGetLe32(payload + 4);
  // The texts follow each other without gaps: 4 units from byte 12, 20 from byte 20 and 16 from
  // byte 60. offer1 comes before offer0 in the payload.
  ReadText(payload + 12, out->country, 4);
  ReadText(payload + 20, out->offer1, 20);
  ReadText(payload + 60, out->offer0, 16);
  return out->currency < NET_SHOP_CURS;
}

uint32_t StoreCardCodeChars(uint32_t type) {
  return type == 4 || type == 5 ? 4 : 3;
}

// Tells whether enough has been filled in for the card's type. The type is checked first, since a
// type without fields is complete whatever the counts say.
bool StoreCardComplete(const StoreCardState &card) {
  if (card.type == STORE_CARD_TYPE_INVALID || card.type >= STORE_CARD_TYPES)
    return false;
  if (card.type == STORE_CARD_TYPE_NO_FIELDS)
    return true;
  if (!card.holderChars || !card.numberChars || card.codeChars < StoreCardCodeChars(card.type))
    return false;
  if (card.type == STORE_CARD_TYPE_START || card.type == STORE_CARD_TYPE_START_ONLY) {
    // The "no start date" choice counts only for STORE_CARD_TYPE_START; STORE_CARD_TYPE_START_ONLY
    // has to give a date.
    bool noStart = card.type == STORE_CARD_TYPE_START && card.noStartDate;
    // The start must lie strictly before the expiry: with an expiry of month 3, a start in month 2
    // of the same year passes and one in month 3 does not.
    if (!noStart && !(card.startYear < card.expiryYear ||
                      (card.startYear == card.expiryYear && card.startMonth < card.expiryMonth)))
      return false;
  }
  if (card.type == STORE_CARD_TYPE_ACCOUNT)
    return card.accountChars[0] && card.accountChars[1] && card.accountChars[2];
  return true;
}

// Month 3 with the year text "12" gives "03/12". A short buffer cuts the text but still ends it: 4
// units hold "03/". A null year leaves the part up to the slash.
void StoreCardExpiry(uint32_t month, const char16_t *yearText, char16_t *out, uint32_t outChars) {
  if (!outChars)
    return;
  char digits[4];
  // The remainder keeps the month to two digits, so it fits the small buffer with its end mark.
  snprintf(digits, sizeof(digits), "%02u", month % 100);
  uint32_t n = 0;
  for (const char *d = digits; *d && n + 1 < outChars; ++d)
    out[n++] = (char16_t)*d;
  if (n + 1 < outChars)
    out[n++] = u'/';
  for (; yearText && *yearText && n + 1 < outChars; ++yearText)
    out[n++] = *yearText;
  out[n] = 0;
}

// True when A belongs after B. "DE" against "US" is false because DE comes earlier in
// HOME_COUNTRIES; "AT" against "FR" is true because only FR is in it.
bool StoreCountryCompare(const char16_t *textA, const char16_t *codeA, const char16_t *textB,
                         const char16_t *codeB) {
  for (const char *home : HOME_COUNTRIES) {
    bool a = Same(codeA, home), b = Same(codeB, home);
    if (a && b)
      return false;
    if (a != b)
      return b;
  }
  // Equal texts give false both ways round, so neither is placed after the other.
  return CompareAsciiFolded(textA, textB) > 0;
}

bool StoreAccountNameValid(const char16_t *name) {
  // name[0] is read only once the length is known to be 5 or more, which also rules out null.
  return Length(name, 5) >= 5 && IsAsciiLetter(name[0]);
}

// Wants at least 8 characters, a letter first and a non-letter somewhere after it: "abcdefg1"
// passes, "abcdefgh" does not. Only the first 16 units are looked at.
bool StorePasswordValid(const char16_t *password, const char16_t *again) {
  constexpr uint32_t CHARS = 16;
  if (!password || !again || StrCmpI(password, again, CHARS) != 0)
    return false;
  uint32_t n = Length(password, CHARS);
  if (n < 8 || !IsAsciiLetter(password[0]))
    return false;
  for (uint32_t i = 1; i < n; ++i)
    if (!IsAsciiLetter(password[i]))
      return true;
  return false;
}

bool StoreExtraTextsValid(const char16_t *text1, const char16_t *text2) {
  return Length(text1, 3) > 2 && Length(text2, 1) > 0;
}

int32_t StoreAgeYears(uint32_t year, uint32_t month, uint32_t day, uint32_t nowYear,
                      uint32_t nowMonth, uint32_t nowDay) {
  // Whole years, less one while this year's birthday is still ahead: born 15 June 1990, the age on
  // 14 June 2010 is 20 - 1 = 19, and 20 a day later. A birth year after the current one gives a
  // negative age.
  int32_t age = (int32_t)nowYear - (int32_t)year;
  if (month > nowMonth || (month == nowMonth && day > nowDay))
    --age;
  return age;
}

static bool IsPhoneChar(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || ch == u' ' || ch == u'(' || ch == u')' || ch == u'+' ||
         ch == u'-' || ch == u'/' || ch == u'X' || ch == u'x' || ch == u'\\';
}

// Drops characters that are not allowed in a phone number, in place, and tells whether any were
// dropped. Writing never overtakes reading, so no second buffer is needed.
bool StorePhoneClean(char16_t *text) {
  if (!text)
    return false;
  char16_t *to = text;
  for (const char16_t *from = text; *from; ++from)
    if (IsPhoneChar(*from))
      *to++ = *from;
  // Must be read before the end mark is written. If nothing was dropped, `to` stands on the old
  // end mark; after "12a4" it stands on the leftover '4', so the answer is true.
  bool removed = *to != 0;
  *to = 0;
  return removed;
}

uint32_t StorePhoneDigits(const char16_t *text) {
  uint32_t n = 0;
  for (; text && *text; ++text)
    n += *text >= u'0' && *text <= u'9';
  return n;
}

bool StoreEmailValid(const char16_t *email) {
  constexpr uint32_t CHARS = 65;
  char16_t scratch[CHARS];
  // Only the verdict counts; the filtered text in scratch is thrown away.
  return email && GmNameFilter(scratch, email, CHARS, 0) == GM_NAME_OK;
}

bool StoreProviderHostValid(const char *host) {
  if (!host || !*host || *host == '.' || *host == '-' || *host == ':')
    return false;
  bool port = false;
  for (const char *c = host; *c; ++c) {
    const bool digit = *c >= '0' && *c <= '9';
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    // After a colon only digits pass, so "a.b:80" is accepted, while "a.b:80:1" and anything with
    // '/', '@' or '?' is refused.
    if (port ? !digit : !(digit || letter || *c == '.' || *c == '-' || *c == ':'))
      return false;
    if (*c == ':')
      port = true;
  }
  // A trailing colon without a port is refused. The text is known not to be empty, so the index is
  // at least 0.
  return host[strlen(host) - 1] != ':';
}

bool StorePhoneProviderLink(uint32_t kind, uint32_t record, bool german, uint32_t option,
                            const char *host, char *out, uint32_t outChars) {
  if (!outChars)
    return false;
  out[0] = 0;
  int32_t column = ProviderColumn(record);
  // German takes its own group whatever the option is.
  uint32_t group = german ? 2 : option;
  // These checks keep the table lookups below within bounds, and out is already empty when they
  // fail.
  if (kind > STORE_LINK_SUPPORT || column < 0 || group > 2 || !host || !*host)
    return false;
  // Record 55 is column 2: option 1 gives page 2102, but option 0 has a 0 there and so yields no
  // link.
  uint32_t page = PROVIDER_PAGES[group][column];
  if (!page)
    return false;
  int n = snprintf(out, outChars, "https://%s%s?PaywinID=%u%s", host, PROVIDER_PATHS[kind], page,
                   german ? "&langID=2" : "");
  // snprintf returns the length the whole address would need. One that does not fit is emptied, so
  // a cut-off address never reaches the caller.
  if (n < 0 || (uint32_t)n >= outChars) {
    out[0] = 0;
    return false;
  }
  return true;
}
