#include "base/crypt/crypt.h"
#include "base/crypt/crypt_internal.h"
#include "base/os/exe/errdump/ederror.h"

void CryptHash(uint32_t algorithm, void *digest, uint32_t bytes, const void *data) {
  CryptHashPieces(algorithm, digest, 1, &bytes, &data);
}

void CryptHashPieces(uint32_t algorithm, void *digest, uint32_t count, const uint32_t *bytesArray,
                     const void *const *dataArray) {
  switch (algorithm) {
    case CRYPT_SHA1: {
      ShaInfo info;
      ShaInit(&info, digest);
      for (uint32_t k = 0; k < count; ++k)
        ShaUpdate(&info, digest, dataArray[k], bytesArray[k]);
      ShaFinal(&info, digest);
      break;
    }
    case CRYPT_SHA256: {
      Sha256Info info;
      Sha256Init(&info);
      for (uint32_t k = 0; k < count; ++k) {
        ASSERT(dataArray[k] || !bytesArray[k]);
        Sha256Update(&info, dataArray[k], bytesArray[k]);
      }
      Sha256Final(&info, static_cast<uint8_t *>(digest));
      break;
    }
    DEFAULT_FATAL(algorithm);
  }
}
