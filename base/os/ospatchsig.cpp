// The release signature of a downloaded program: RSA with SHA-256 in the
// PKCS #1 v1.5 encoding, checked by building the whole expected encoding and
// comparing it, never by parsing the decrypted block. The digest covers the
// image and its build number.
#include <stdlib.h>
#include <string.h>

#include "base/crypt/crypt.h"
#include "base/os/osreg.h"
#include "base/os/ospatch.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/bignum.h"

// Shorter keys are refused: they no longer protect what they sign.
constexpr uint32_t MIN_MODULUS_BITS = 2048;
// Bounds the modulus at 8192 bits. ParseKey counts it in hex digits, two to a byte, and
// ReadKeySetting sizes its text buffer from it.
constexpr uint32_t MAX_MODULUS_BYTES = 1024;

// DER of the DigestInfo prefix for SHA-256.
static const uint8_t SHA256_DIGEST_INFO[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                             0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                             0x01, 0x05, 0x00, 0x04, 0x20};

// Takes either case; -1 lets ParseKey refuse the whole key at the first stray character.
static int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}

// "<exponent>:<modulus hex>" into big-endian modulus bytes (no leading
// zeros) and the exponent; false for anything else.
static bool ParseKey(const char *key, uint32_t *exponent, TArray<uint8_t> *modulus) {
  const char *p = key;
  uint64_t e = 0;
  // Stopping once e has passed 32 bits keeps the 64-bit sum from wrapping however many digits
  // follow; the range test below then refuses it.
  while (*p >= '0' && *p <= '9' && e <= 0xFFFFFFFF)
    e = e * 10 + (uint64_t)(*p++ - '0');
  // An empty exponent is caught first, then the colon is stepped over. An RSA exponent must be
  // odd, and 1 would leave the signature unchanged by the power.
  if (p == key || *p++ != ':' || e < 3 || e > 0xFFFFFFFF || !(e & 1))
    return false;
  // With leading zeros gone, the byte count is the modulus's true length, which the signature's
  // length must equal, and the first byte is never zero, which the bit count in
  // OsPatchCheckSignatureWithKey relies on.
  while (*p == '0')
    ++p;
  uint32_t digits = StrLenA(p);
  while (digits && (p[digits - 1] == '\n' || p[digits - 1] == '\r' || p[digits - 1] == ' '))
    --digits;
  if (!digits || digits > MAX_MODULUS_BYTES * 2)
    return false;
  // Digits are placed from the right, so an odd count leaves the first byte half filled: "abc"
  // gives 2 bytes, 0a bc.
  uint32_t count = (digits + 1) / 2;
  modulus->SetCount(count);
  // The loop ORs each half byte in, so the bytes must start at zero.
  memset(modulus->Ptr(), 0, count);
  for (uint32_t i = 0; i < digits; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0)
      return false;
    uint32_t fromRight = digits - 1 - i;
    (*modulus)[count - 1 - fromRight / 2] |= (uint8_t)(d << (4 * (fromRight % 2)));
  }
  *exponent = (uint32_t)e;
  return true;
}

// CBigNum takes its bytes lowest first, while keys and signatures come highest first.
static void SetBigEndian(CBigNum *number, const uint8_t *bytes, uint32_t count) {
  TArray<uint8_t> little;
  little.SetCount(count);
  for (uint32_t i = 0; i < count; ++i)
    little[i] = bytes[count - 1 - i];
  number->SetBytes(count, little.Ptr());
}

// The environment variable wins over the stored value; set but empty, it counts as not set.
static bool ReadKeySetting(TArray<char> *key) {
  const char *variable = getenv(OS_PATCH_KEY_VARIABLE);
  if (variable && variable[0]) {
    key->Clear();
    // The terminator is copied too, since ParseKey reads up to it.
    key->Append(variable, StrLenA(variable) + 1);
    return true;
  }
  char16_t program[300];
  StrPrintf(program, 300, u"Quorlith\\%s", ProductGetName());
  // Room for the longest modulus plus 32 characters for the exponent, the colon and the
  // terminator.
  char16_t wide[MAX_MODULUS_BYTES * 2 + 32];
  OsRegReadProgramString(program, u"ReleaseKey", wide, sizeof(wide) / sizeof(wide[0]));
  if (!wide[0])
    return false;
  key->SetCount(sizeof(wide) / sizeof(wide[0]));
  StrToUtf8(key->Ptr(), wide, key->Count());
  return true;
}

OsPatchSignatureResult OsPatchCheckSignatureWithKey(const char *key, const void *image,
                                                    uint32_t bytes, uint32_t build,
                                                    const void *signature, uint32_t sigBytes) {
  uint32_t exponent;
  TArray<uint8_t> modulusBytes;
  if (!key || !ParseKey(key, &exponent, &modulusBytes)) {
    LogMsg(2, u"Update refused: the release key cannot be read");
    return OS_PATCH_SIGNATURE_NO_KEY;
  }
  uint32_t k = modulusBytes.Count();
  uint32_t bits = k * 8;
  // Ends because the top byte is not zero. A 256-byte modulus starting with 01 loses 7 bits,
  // giving 2041, and is refused.
  for (uint8_t top = modulusBytes[0]; !(top & 0x80); top <<= 1)
    --bits;
  // A product of two odd primes is odd. The minimum size also keeps the padding length computed
  // below from going under zero.
  if (bits < MIN_MODULUS_BITS || !(modulusBytes[k - 1] & 1)) {
    LogMsg(2, u"Update refused: the release key is not a usable key");
    return OS_PATCH_SIGNATURE_NO_KEY;
  }
  if (!signature || sigBytes != k || (!image && bytes)) {
    LogMsg(2, u"Update refused: the signature has %u bytes, the key needs %u", sigBytes, k);
    return OS_PATCH_SIGNATURE_INVALID;
  }

  CBigNum n, s, e, m;
  SetBigEndian(&n, modulusBytes.Ptr(), k);
  SetBigEndian(&s, (const uint8_t *)signature, sigBytes);
  e.SetU32(exponent);
  // Adding n to a signature gives the same result modulo n, so only the one value below n is
  // accepted.
  if (s.Compare(n) >= 0) {
    LogMsg(2, u"Update refused: the signature is out of range");
    return OS_PATCH_SIGNATURE_INVALID;
  }
  m.ModPow(s, e, n);

  // The decrypted block, big-endian, k bytes.
  TArray<uint8_t> block;
  block.SetCount(k);
  // The number may come back without its high zero bytes, and a valid block starts with 00;
  // clearing first supplies them.
  memset(block.Ptr(), 0, k);
  uint32_t littleBytes;
  const uint8_t *little = m.GetBytes(&littleBytes);
  for (uint32_t i = 0; i < littleBytes; ++i) {
    if (i < k)
      block[k - 1 - i] = little[i];
    else if (little[i]) {
      LogMsg(2, u"Update refused: the signature does not match the release key");
      return OS_PATCH_SIGNATURE_INVALID;
    }
  }

  // 00 01 FF .. FF 00 DigestInfo digest
  TArray<uint8_t> expected;
  expected.SetCount(k);
  // 19 prefix bytes and a 32-byte digest make 51, so a 256-byte key gets 202 bytes of FF, the 00
  // at index 204 and the prefix from 205.
  uint32_t tail = sizeof(SHA256_DIGEST_INFO) + SHA256_DIGEST_BYTES;
  uint8_t *x = expected.Ptr();
  x[0] = 0;
  x[1] = 1;
  memset(x + 2, 0xFF, k - tail - 3);
  x[k - tail - 1] = 0;
  memcpy(x + k - tail, SHA256_DIGEST_INFO, sizeof(SHA256_DIGEST_INFO));
  uint8_t buildBytes[4];
  BytePutLe32(buildBytes, build);
  const uint32_t pieceBytes[] = {bytes, sizeof(buildBytes)};
  const void *const pieces[] = {image, buildBytes};
  // Hashes the image and the build bytes as one run, straight into the end of the expected block.
  CryptHashPieces(CRYPT_SHA256, x + k - SHA256_DIGEST_BYTES, 2, pieceBytes, pieces);
  if (memcmp(x, block.Ptr(), k)) {
    LogMsg(2, u"Update refused: the signature does not match the release key");
    return OS_PATCH_SIGNATURE_INVALID;
  }
  // Only now is the build number known to be the one that was signed.
  if (build < ProductGetBuild()) {
    // An equal build does not get here, so the running version can be installed again.
    LogMsg(2, u"Update refused: build %u is older than this program's build %u", build,
           ProductGetBuild());
    return OS_PATCH_SIGNATURE_OLDER_BUILD;
  }
  return OS_PATCH_SIGNATURE_VALID;
}

OsPatchSignatureResult OsPatchCheckSignature(const void *image, uint32_t bytes, uint32_t build,
                                             const void *signature, uint32_t sigBytes) {
  TArray<char> key;
  if (!ReadKeySetting(&key)) {
    LogMsgA(2, "Update refused: no release key is set (%s)", OS_PATCH_KEY_VARIABLE);
    return OS_PATCH_SIGNATURE_NO_KEY;
  }
  return OsPatchCheckSignatureWithKey(key.Ptr(), image, bytes, build, signature, sigBytes);
}

const char16_t *OsPatchRefusalText(OsPatchSignatureResult result) {
  switch (result) {
    case OS_PATCH_SIGNATURE_VALID:
      return u"";
    case OS_PATCH_SIGNATURE_OLDER_BUILD:
      return u"The update was refused: it is older than the installed program. "
             u"The installed program goes on.";
    case OS_PATCH_SIGNATURE_NO_KEY:
      return u"The update was refused: no release key is set to check it with. "
             u"The installed program goes on.";
    // Takes OS_PATCH_SIGNATURE_INVALID and any value outside the enum, so an unknown result still
    // reads as a refusal.
    default:
      return u"The update was refused: it does not carry a valid release signature. "
             u"The installed program goes on.";
  }
}
