// Digests and the stream-cipher key object, each selected by an algorithm
// number.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

enum : uint32_t {
  CRYPT_SHA1 = 0,    // digest of 20 bytes
  CRYPT_SHA256 = 1,  // digest of 32 bytes
  CRYPT_RC4 = 2,     // key object only
};

enum : uint32_t {
  SHA1_DIGEST_BYTES = 20,
  SHA256_DIGEST_BYTES = 32,
  CRYPT_FOLD_BYTES = 20,
  CRYPT_FOLD_MIX_WORDS = 8,
};

// Digest of one piece, or of the concatenation of count pieces. A SHA-1
// digest is the five state words each stored least significant byte first
// (the standard digest with every 4-byte group reversed); a SHA-256 digest is
// in the standard byte order.
void CryptHash(uint32_t algorithm, void *digest, uint32_t bytes, const void *data);
void CryptHashPieces(uint32_t algorithm, void *digest, uint32_t count, const uint32_t *bytesArray,
                     const void *const *dataArray);

// SHA-1 in steps. The running state lives in the caller's 20-byte digest
// buffer, in the digest form above.
struct ShaInfo {
  uint32_t countLo;  // message length in bits
  uint32_t countHi;
  uint8_t data[64];
};
void ShaInit(ShaInfo *shsInfo, void *digest);
void ShaUpdate(ShaInfo *shsInfo, void *digest, const void *buffer, uint32_t bytes);
void ShaFinal(ShaInfo *shsInfo, void *digest);

// Cipher key objects, reached through handles with the access key 'cryp'
// and closed with HandleClose.
typedef HHandle HCryptKey;

// Algorithm CRYPT_RC4 only.
HCryptKey CryptKeyCreate(uint32_t algorithm, uint32_t bytes, const void *data);
// Resizes destination to bytes and writes source combined with the key
// stream into it, advancing the key. Source may be the destination's data.
void CryptKeyApply(HCryptKey key, TArray<uint8_t> *destination, uint32_t bytes, const void *source);
// Writes the 20-byte key folded from data into destination's first bytes
// (growing it to at least 20 bytes). Algorithm CRYPT_RC4 only. Without the
// mixing constants (see below) the 20 bytes are zeros, and that is logged.
void CryptKeyFold(uint32_t algorithm, uint32_t bytes, const void *data, TArray<uint8_t> *destination);

// The fold's eight mixing constants are those of the producer of the
// enciphered text records: settings of the installation, not of this
// module. The procedure fills them in, or returns false when it has none;
// each fold asks it. Null (the start) means none.
typedef bool (*CryptFoldMixProc)(uint32_t mix[CRYPT_FOLD_MIX_WORDS]);
void CryptSetFoldMixProc(CryptFoldMixProc proc);

// Plain RC4, for the modules that keep a cipher state of their own (the
// message connections) rather than a key object.
struct Rc4State {
  uint8_t i;
  uint8_t j;
  uint8_t s[256];
};
// Key scheduling over bytes (at least 1) key bytes.
void Rc4Init(Rc4State *state, uint32_t bytes, const uint8_t *key);
// XORs the key stream over bytes bytes; source and dest may be the same.
void Rc4Apply(Rc4State *state, uint32_t bytes, const uint8_t *source, uint8_t *dest);

// The same two operations under the names the text-record decoder calls.
inline void CryptKeyPrepare(uint32_t algorithm, uint32_t bytes, const void *data,
                            TArray<uint8_t> *destination) {
  CryptKeyFold(algorithm, bytes, data, destination);
}
inline void CryptProcess(HCryptKey key, TArray<uint8_t> *destination, uint32_t bytes, const void *source) {
  CryptKeyApply(key, destination, bytes, source);
}
