/*
 * Turns the settings text of a deployment into one shared NetKeys record and hands that record to
 * the rest of the program. A load reads the whole file, parses it line by line into a local record
 * and copies this over the shared one only when all eight settings were seen exactly once, so a
 * failed load changes nothing. The record and its two flags sit behind one lock, which the public
 * load and get calls hold around LoadLocked. A get with nothing loaded tries the default file
 * once. During static initialization a procedure is registered through which base/crypt fetches
 * the fold constants.
 */
#include "net/services/netkeys.h"

#include <cstdio>
#include <cstring>

#include "base/crypt/crypt.h"
#include "base/os/critsect.h"
#include "base/os/ospath.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/services/netkeys_internal.h"

namespace {

// The read buffer is one byte larger, so a longer file shows itself as 65537 bytes read and is
// refused instead of being cut short.
constexpr uint32_t SETTINGS_MAX_BYTES = 64 * 1024;

// One bit per setting name. Parse gathers them to notice repeats and, by comparing with ALL_KEYS
// (255), gaps; a new setting needs a bit of its own and a wider ALL_KEYS.
enum : uint32_t {
  KEY_VERSION = 1 << 0,
  KEY_GENERATOR = 1 << 1,
  KEY_MODULUS = 1 << 2,
  KEY_SERVER_VALUE = 1 << 3,
  CIPHER_MIX = 1 << 4,
  LOGIN_MODULUS = 1 << 5,
  LOGIN_EXPONENT = 1 << 6,
  FOLD_MIX = 1 << 7,
  ALL_KEYS = (1 << 8) - 1,
};

CCritSect s_lock;
NetKeys s_keys;
bool s_loaded;
// Set before the default file is tried, so a failure is not repeated on each NetKeysGet; an
// explicit NetKeysLoad can still succeed later.
bool s_triedDefault;

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}

// Exactly 2 * bytes digits, most significant first, stored least
// significant byte first.
bool ParseHex(const char *text, uint32_t chars, uint32_t bytes, uint8_t *dst) {
  // Checked first because the token is not terminated: the loop relies on 2 * bytes characters
  // being there.
  if (chars != 2 * bytes)
    return false;
  for (uint32_t k = 0; k < bytes; ++k) {
    int hi = HexValue(text[2 * k]);
    int lo = HexValue(text[2 * k + 1]);
    if (hi < 0 || lo < 0)
      return false;
    // With bytes = 3, "0a0b0c" puts 0x0a into dst[2] first and ends as 0c 0b 0a. A bad digit
    // leaves dst half written, so callers must drop the record on failure.
    dst[bytes - 1 - k] = (uint8_t)(hi << 4 | lo);
  }
  return true;
}

// One to eight digits.
bool ParseWord(const char *text, uint32_t chars, uint32_t *value) {
  if (!chars || chars > 8)
    return false;
  *value = 0;
  for (uint32_t k = 0; k < chars; ++k) {
    int digit = HexValue(text[k]);
    if (digit < 0)
      return false;
    *value = *value << 4 | (uint32_t)digit;
  }
  return true;
}

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r';
}

// One "name value..." line into keys; returns the flag of the name, or 0.
uint32_t ParseLine(const char *line, uint32_t chars, NetKeys *keys) {
  const char *end = line + chars;
  const char *name = line;
  const char *p = name;
  while (p < end && !IsBlank(*p))
    ++p;
  uint32_t nameChars = (uint32_t)(p - name);

  // Value tokens.
  const char *tokens[NETKEYS_CIPHER_MIX_WORDS + 1];
  uint32_t tokenChars[NETKEYS_CIPHER_MIX_WORDS + 1];
  uint32_t count = 0;
  for (;;) {
    while (p < end && IsBlank(*p))
      ++p;
    if (p == end)
      break;
    // An eleventh token is still stored and then fails the count check of its setting; a twelfth
    // would not fit the arrays.
    if (count == NETKEYS_CIPHER_MIX_WORDS + 1)
      return 0;
    tokens[count] = p;
    while (p < end && !IsBlank(*p))
      ++p;
    tokenChars[count] = (uint32_t)(p - tokens[count]);
    ++count;
  }

  auto is = [&](const char *text) {
    // The length is compared too, so "key-version2" does not pass for "key-version".
    return nameChars == strlen(text) && !memcmp(name, text, nameChars);
  };
  uint32_t word;
  if (is("key-version")) {
    if (count != 1 || !ParseWord(tokens[0], tokenChars[0], &word))
      return 0;
    // The block is filled piecewise: version at 0, generator at 4, modulus at 8 and server value
    // at 72, together 136 bytes.
    BytePutLe32(keys->agreeBlock, word);
    return KEY_VERSION;
  }
  if (is("key-generator")) {
    if (count != 1 || !ParseWord(tokens[0], tokenChars[0], &word))
      return 0;
    BytePutLe32(keys->agreeBlock + 4, word);
    return KEY_GENERATOR;
  }
  if (is("key-modulus")) {
    if (count != 1 || !ParseHex(tokens[0], tokenChars[0], 64, keys->agreeBlock + 8))
      return 0;
    return KEY_MODULUS;
  }
  if (is("key-server-value")) {
    if (count != 1 || !ParseHex(tokens[0], tokenChars[0], 64, keys->agreeBlock + 72))
      return 0;
    return KEY_SERVER_VALUE;
  }
  if (is("cipher-mix")) {
    if (count != NETKEYS_CIPHER_MIX_WORDS)
      return 0;
    for (uint32_t k = 0; k < count; ++k)
      if (!ParseWord(tokens[k], tokenChars[k], &keys->cipherMix[k]))
        return 0;
    return CIPHER_MIX;
  }
  if (is("key-fold")) {
    if (count != NETKEYS_FOLD_MIX_WORDS)
      return 0;
    for (uint32_t k = 0; k < count; ++k)
      if (!ParseWord(tokens[k], tokenChars[k], &keys->foldMix[k]))
        return 0;
    return FOLD_MIX;
  }
  if (is("login-modulus")) {
    if (count != 1 ||
        !ParseHex(tokens[0], tokenChars[0], NETKEYS_LOGIN_MODULUS_BYTES, keys->loginModulus))
      return 0;
    // The padding needs every byte of the modulus.
    if (!keys->loginModulus[NETKEYS_LOGIN_MODULUS_BYTES - 1])
      return 0;
    return LOGIN_MODULUS;
  }
  if (is("login-exponent")) {
    if (count != 1 ||
        !ParseHex(tokens[0], tokenChars[0], NETKEYS_LOGIN_EXPONENT_BYTES, keys->loginExponent))
      return 0;
    return LOGIN_EXPONENT;
  }
  return 0;
}

bool Parse(const char16_t *path, const char *text, uint32_t bytes, NetKeys *keys) {
  memset(keys, 0, sizeof(*keys));
  uint32_t seen = 0;
  uint32_t lineNumber = 0;
  const char *end = text + bytes;
  for (const char *line = text; line < end;) {
    ++lineNumber;
    const char *next = (const char *)memchr(line, '\n', (size_t)(end - line));
    const char *lineEnd = next ? next : end;
    const char *p = line;
    while (p < lineEnd && IsBlank(*p))
      ++p;
    const char *q = lineEnd;
    while (q > p && IsBlank(q[-1]))
      --q;
    // Skipped lines are counted too, which keeps the logged number true to the file. A '#' after a
    // value is an ordinary token, not a comment.
    if (p < q && *p != '#') {
      uint32_t flag = ParseLine(p, (uint32_t)(q - p), keys);
      if (!flag || (seen & flag)) {
        LogMsg(2, u"Network keys '%s', line %u: %s", path, lineNumber,
               flag ? u"repeated setting" : u"bad setting");
        return false;
      }
      seen |= flag;
    }
    line = next ? next + 1 : end;
  }
  if (seen != ALL_KEYS) {
    LogMsg(2, u"Network keys '%s': settings missing", path);
    return false;
  }
  return true;
}

// The caller must hold s_lock, which also guards the static text buffer below.
bool LoadLocked(const char16_t *path) {
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path, sizeof(native))) {
    LogMsg(2, u"Network keys '%s': bad path", path);
    return false;
  }
  FILE *file = fopen(native, "rb");
  if (!file) {
    LogMsg(2, u"Network keys '%s' cannot be read", path);
    return false;
  }
  static char text[SETTINGS_MAX_BYTES + 1];
  size_t bytes = fread(text, 1, sizeof(text), file);
  // The error state has to be read before fclose ends the stream.
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed || bytes > SETTINGS_MAX_BYTES) {
    LogMsg(2, u"Network keys '%s' cannot be read", path);
    return false;
  }
  NetKeys keys;
  if (!Parse(path, text, (uint32_t)bytes, &keys))
    return false;
  s_keys = keys;
  s_loaded = true;
  return true;
}

}  // namespace

bool NetKeysParse(const char16_t *path, const char *text, uint32_t bytes, NetKeys *keys) {
  return Parse(path, text, bytes, keys);
}

bool NetKeysLoad(const char16_t *path) {
  s_lock.Enter();
  bool result = LoadLocked(path);
  s_lock.Leave();
  return result;
}

static_assert((uint32_t)NETKEYS_FOLD_MIX_WORDS == (uint32_t)CRYPT_FOLD_MIX_WORDS);

static bool FoldMix(uint32_t mix[CRYPT_FOLD_MIX_WORDS]) {
  const NetKeys *keys = NetKeysGet();
  if (!keys)
    return false;
  memcpy(mix, keys->foldMix, sizeof(keys->foldMix));
  return true;
}

// Only hands over the procedure: the file is read on first use.
static struct FoldMixRegistration {
  FoldMixRegistration() { CryptSetFoldMixProc(FoldMix); }
} s_foldMixRegistration;

const NetKeys *NetKeysGet() {
  s_lock.Enter();
  if (!s_loaded && !s_triedDefault) {
    s_triedDefault = true;
    char16_t path[MAX_PATH];
    PathGetProgramDir(path, MAX_PATH);
    StrCat(path, u"netkeys.cfg", MAX_PATH);
    LoadLocked(path);
  }
  // Callers share this one record, so a later successful load shows through pointers handed out
  // earlier.
  const NetKeys *keys = s_loaded ? &s_keys : nullptr;
  s_lock.Leave();
  return keys;
}
