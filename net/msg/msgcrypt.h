// Key agreement and stream cipher of the message connections.
#pragma once

#include <cstdint>

#include "base/crypt/crypt.h"

class CBigNum;

enum : uint32_t {
  MSG_KEY_PARAMS_BYTES = 136,
  MSG_KEY_PARAMS_VERSION = 1,
  MSG_KEY_BYTES = 20,
  MSG_KEY_MAX_PUBLIC_BYTES = 64,
};

// RC4's state; the key set-up mixes the key before RC4's scheduling.
typedef Rc4State MsgCipherState;

// The installed parameter block {u32 version, u32 generator, 64-byte
// modulus, 64-byte server value}; null with 0 bytes when the network keys
// cannot be read.
const uint8_t *MsgKeyGetParams(uint32_t *bytes);
// shared = y^E mod p and public = g^E mod p, E expanded from the secret.
// A block of another size or version, a modulus short of 512 bits, or a
// generator or server value below 2 (or the server value not below the
// modulus) leaves both empty.
void MsgKeyAgree(uint32_t blockBytes, const void *block, uint32_t secretBytes, const void *secret,
                 CBigNum *shared, CBigNum *publicValue);

// At most 20 key bytes.
void MsgCipherInit(MsgCipherState *state, uint32_t keyBytes, const void *key);
// Encryption and decryption alike; source and destination may be the same.
void MsgCipherApply(MsgCipherState *state, uint32_t bytes, const void *source, void *destination);
