/*
 * Dispatches hashing, RC4 ciphering and key folding by algorithm number, ending in a fatal error
 * for a number the operation does not support. Hashing is done in one call over a list of pieces.
 * A cipher key lives behind a handle, and its state moves on with each CryptKeyApply(), so the
 * order of calls matters; folding needs no handle.
 */
#include "base/crypt/crypt.h"

#include <cstring>

#include "base/crypt/crypt_internal.h"
#include "base/os/exe/errdump/errassert.h"

void CryptHash(uint32_t algorithm, void *digest, uint32_t bytes, const void *data) {
  CryptHashPieces(algorithm, digest, 1, &bytes, &data);
}

void CryptHashPieces(uint32_t algorithm, void *digest, uint32_t count, const uint32_t *bytesArray,
                     const void *const *dataArray) {
  switch (algorithm) {
    case CRYPT_SHA1: {
      ShaInfo info;
      // SHA-1 keeps its running state in digest itself, so the buffer is overwritten before any
      // input is read and must not overlap the pieces.
      ShaInit(&info, digest);
      for (uint32_t k = 0; k < count; ++k)
        ShaUpdate(&info, digest, dataArray[k], bytesArray[k]);
      ShaFinal(&info, digest);
      // The last block of the input stays in the state: passwords pass here.
      explicit_bzero(&info, sizeof(info));
      break;
    }
    case CRYPT_SHA256: {
      Sha256Info info;
      Sha256Init(&info);
      for (uint32_t k = 0; k < count; ++k) {
        // ShaUpdate() makes this check itself; Sha256Update() does not.
        ASSERT(dataArray[k] || !bytesArray[k]);
        Sha256Update(&info, dataArray[k], bytesArray[k]);
      }
      Sha256Final(&info, static_cast<uint8_t *>(digest));
      explicit_bzero(&info, sizeof(info));
      break;
    }
    DEFAULT_FATAL(algorithm);
  }
}

static const uint32_t CRYPT_KEY_ACCESS = HandleKey("cryp");

HCryptKey CryptKeyCreate(uint32_t algorithm, uint32_t bytes, const void *data) {
  CCryptKey *object = nullptr;
  switch (algorithm) {
    case CRYPT_RC4:
      ASSERT(bytes);
      ASSERT(data);
      object = Rc4KeyCreate(bytes, static_cast<const uint8_t *>(data));
      break;
    DEFAULT_FATAL(algorithm);
  }
  return HandleCreate(object, "HCryptKey", CRYPT_KEY_ACCESS, nullptr, nullptr);
}

void CryptKeyApply(HCryptKey key, TArray<uint8_t> *destination, uint32_t bytes, const void *source) {
  // The lookup uses the access key given at creation, so handles of other kinds are rejected.
  CCryptKey *object = static_cast<CCryptKey *>(HandleGetObject(key, CRYPT_KEY_ACCESS));
  ASSERT(object);
  ASSERT(source || !bytes);
  // A source inside the destination's block fits its capacity, so the
  // resize never moves it.
  destination->SetCount(bytes, bytes);
  object->Apply(bytes, static_cast<const uint8_t *>(source), destination->Ptr());
}

void CryptKeyFold(uint32_t algorithm, uint32_t bytes, const void *data, TArray<uint8_t> *destination) {
  switch (algorithm) {
    case CRYPT_RC4: {
      // The fold repeats the key by its length: an empty key has nothing to repeat.
      ASSERT(bytes);
      ASSERT(data);
      // Only grows the array: a longer one keeps its count and its tail.
      if (destination->Count() < CRYPT_FOLD_BYTES)
        destination->SetCount(CRYPT_FOLD_BYTES, CRYPT_FOLD_BYTES);
      Rc4KeyFold(bytes, static_cast<const uint8_t *>(data), destination->Ptr());
      break;
    }
    DEFAULT_FATAL(algorithm);
  }
}
