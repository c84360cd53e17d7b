// Digest, stream-cipher and CRC-32 throughput, ours beside OpenSSL's,
// zlib's, ISA-L's and libdeflate's on the same buffers. The peers' sides run
// when their headers were there at build time (OpenSSL and zlib also when
// their libraries load at run time: the libssl-dev and zlib1g-dev packages;
// ISA-L and libdeflate are linked in benchmark builds). YV_CPU_MASK=all times
// our portable code, and OPENSSL_ia32cap=:~0x20000000 OpenSSL's without the
// SHA instructions.
//
// BM_Upper runs the digests and the CRC right after a call that leaves the
// upper halves of the vector registers dirty (as a library built for AVX-512
// may leave them), beside the same call ending in vzeroupper: on CPUs where
// legacy SSE code pays for that state, the ratio shows it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <type_traits>
#include <vector>

#include "base/crypt/crypt.h"
#include "base/rtl/crc.h"
#include "bench/ratio.h"

#if __has_include(<openssl/evp.h>)
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
// When the header is missing this stays undefined, and the #if tests below read it as 0, dropping
// the OpenSSL side.
#define HAVE_OPENSSL 1
#endif
#if __has_include(<zlib.h>)
#include <dlfcn.h>
#include <zlib.h>
#define HAVE_ZLIB 1
#endif
#if YV_HAVE_ISAL
#include <isa-l.h>
#endif
#if YV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

// The buffer is shared and only grows. Growing refills it from the same seed, so a given size sees
// the same bytes whatever ran before. It may also move the storage, so a pointer taken earlier
// must not be used after a call for a larger size. The vector may be longer than asked for, which
// is why callers keep their own byte count.
const std::vector<uint8_t> &Buffer(size_t bytes) {
  static std::vector<uint8_t> data;
  if (data.size() < bytes) {
    std::mt19937 rng(1);
    data.resize(bytes);
    for (uint8_t &b : data)
      b = (uint8_t)rng();
  }
  return data;
}

void BM_Digest(benchmark::State &state, uint32_t algorithm) {
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  // 32 bytes hold the longer of the two digests registered below: SHA-256 fills them all, SHA-1
  // needs 20.
  uint8_t digest[32];
  for (auto _ : state) {
    CryptHash(algorithm, digest, (uint32_t)bytes, data);
    // This makes the compiler treat the digest as used, so the work cannot be dropped as dead.
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_Rc4(benchmark::State &state) {
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The key is set up once, outside the timed loop, so the figure is the cipher's throughput
  // without the key schedule. BM_OpenSslRc4 does the same with the same key bytes.
  HCryptKey h = CryptKeyCreate(CRYPT_RC4, sizeof(key), key);
  TArray<uint8_t> out;
  for (auto _ : state) {
    CryptKeyApply(h, &out, (uint32_t)bytes, data);
    benchmark::DoNotOptimize(out.Ptr());
  }
  HandleClose(h);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_Crc32(benchmark::State &state) {
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  uint32_t crc = 0;
  for (auto _ : state) {
    // Each result is the next call's start value, so the calls form a dependency chain and cannot
    // overlap. The CRC peers are chained in the same way.
    crc = Crc32(crc, data, bytes);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

#if HAVE_ZLIB
void BM_ZlibCrc32(benchmark::State &state) {
  // decltype takes the function's type from zlib.h without referring to the symbol, so nothing has
  // to be linked. The lookup runs once; a failure is kept as null and each later run skips too.
  // The library stays open because the pointer is used until exit.
  static const auto crc32 = (decltype(&::crc32))[]() -> void * {
    void *lib = dlopen("libz.so.1", RTLD_NOW);
    return lib ? dlsym(lib, "crc32") : nullptr;
  }();
  if (!crc32) {
    state.SkipWithError("libz.so.1 not loadable");
    return;
  }
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  uLong crc = 0;
  for (auto _ : state) {
    crc = crc32(crc, data, (uInt)bytes);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
#endif

#if YV_HAVE_ISAL
void BM_IsalCrc32(benchmark::State &state) {
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = crc32_gzip_refl(crc, data, bytes);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
#endif

#if YV_HAVE_LIBDEFLATE
void BM_LibdeflateCrc32(benchmark::State &state) {
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = libdeflate_crc32(crc, data, bytes);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
#endif

// The same checksum from every side, or the comparison means nothing.
bool PeersAgree() {
  // Starting 3 bytes in makes the data misaligned, so the code that handles unaligned heads is
  // compared too. The longest length below is shortened by the same 3 bytes to end exactly at the
  // buffer's end.
  const uint8_t *data = Buffer(1 << 20).data() + 3;
  // The lengths cover empty input, a single byte, both sides of a 64-byte block, a length that
  // leaves a tail, and long runs.
  for (size_t bytes : {0, 1, 63, 64, 1000, 16384, (1 << 20) - 3}) {
    // The nonzero start value also checks that the peers continue a running checksum by the same
    // convention, which the chained loops above depend on. With neither ISA-L nor libdeflate built
    // in, nothing is compared and the function returns true.
    uint32_t ours = Crc32(0x5A5A5A5A, data, bytes);
    (void)ours;
#if YV_HAVE_ISAL
    if (crc32_gzip_refl(0x5A5A5A5A, data, bytes) != ours)
      return false;
#endif
#if YV_HAVE_LIBDEFLATE
    if (libdeflate_crc32(0x5A5A5A5A, data, bytes) != ours)
      return false;
#endif
  }
  return true;
}

#if defined(__x86_64__)
// Each sets every bit of a wide register and returns without vzeroupper (the
// register is named only in the asm, so the compiler adds none), as code
// built for wider vectors by a compiler that does not clean up leaves it.
__attribute__((target("avx512f"), noinline)) void DirtyZmm() {
  // The immediate 0xff is a truth table of all ones, so every bit is set whatever the registers
  // held. Register 16 is dirtied as well because it lies outside the sixteen that vzeroupper
  // clears.
  asm volatile("vpternlogd $0xff, %%zmm0, %%zmm0, %%zmm0\n\t"
               "vpternlogd $0xff, %%zmm16, %%zmm16, %%zmm16" ::: "memory");
}
// It does the same writes as DirtyZmm and then cleans up. vzeroupper reaches registers 0 to 15
// only, so register 16 has to be zeroed by its own xor first.
__attribute__((target("avx512f"), noinline)) void CleanZmm() {
  asm volatile("vpternlogd $0xff, %%zmm0, %%zmm0, %%zmm0\n\t"
               "vpternlogd $0xff, %%zmm16, %%zmm16, %%zmm16\n\t"
               "vpxord %%zmm16, %%zmm16, %%zmm16\n\t"
               "vzeroupper" ::: "memory");
}
__attribute__((target("avx"), noinline)) void DirtyYmm() {
  // Predicate 0x0f is the comparison that is true for any input, NaN included, so all bits become
  // ones. Plain AVX has no 256-bit integer compare that could do this.
  asm volatile("vcmpps $0x0f, %%ymm0, %%ymm0, %%ymm0" ::: "memory");
}
__attribute__((target("avx"), noinline)) void CleanYmm() {
  asm volatile("vcmpps $0x0f, %%ymm0, %%ymm0, %%ymm0\n\t"
               "vzeroupper" ::: "memory");
}
#endif

enum Work { WORK_SHA1, WORK_SHA256, WORK_CRC32 };

// The dirty and clean variants differ in the cleanup at the end of the call made before each piece
// of work, so their ratio shows what the leftover register state costs the digest or CRC.
void BM_Upper(benchmark::State &state, Work work, bool dirty) {
  void (*before)() = nullptr;
#if defined(__x86_64__)
  // The wider set is tested first, because a CPU with AVX-512 also reports AVX and would otherwise
  // get the narrower pair.
  if (__builtin_cpu_supports("avx512f"))
    before = dirty ? DirtyZmm : CleanZmm;
  else if (__builtin_cpu_supports("avx"))
    before = dirty ? DirtyYmm : CleanYmm;
#endif
  // The pointer is also still null on processors other than x86-64, where the choice above is
  // compiled out.
  if (!before) {
    state.SkipWithError("no AVX on this CPU");
    return;
  }
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  uint8_t digest[32];
  uint32_t crc = 0;
  for (auto _ : state) {
    // The call is timed in both variants, since the state must be set afresh before each piece of
    // work. Its own cost weighs most at 64 bytes and hardly at all at 1 MiB.
    before();
    if (work == WORK_CRC32) {
      crc = Crc32(crc, data, bytes);
      benchmark::DoNotOptimize(crc);
    } else {
      CryptHash(work == WORK_SHA1 ? CRYPT_SHA1 : CRYPT_SHA256, digest, (uint32_t)bytes, data);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

#if HAVE_OPENSSL
// OpenSSL is looked up at run time, so that the benchmark needs nothing at
// link time beyond the program's own libraries.
struct OpenSsl {
  decltype(&EVP_MD_CTX_new) mdCtxNew;
  decltype(&EVP_MD_CTX_free) mdCtxFree;
  decltype(&EVP_sha1) sha1;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestInit_ex) digestInit;
  decltype(&EVP_DigestUpdate) digestUpdate;
  decltype(&EVP_DigestFinal_ex) digestFinal;
  decltype(&EVP_CIPHER_CTX_new) cipherCtxNew;
  decltype(&EVP_CIPHER_CTX_free) cipherCtxFree;
  decltype(&EVP_CIPHER_fetch) cipherFetch;
  decltype(&EVP_CIPHER_free) cipherFree;
  decltype(&EVP_EncryptInit_ex) encryptInit;
  decltype(&EVP_EncryptUpdate) encryptUpdate;
  decltype(&OSSL_PROVIDER_load) providerLoad;
};

// Returns the filled table, or null when the library or one of its functions is missing. The
// outcome is remembered, so the search and its message happen once however many benchmarks ask.
const OpenSsl *LoadOpenSsl() {
  static OpenSsl api;
  // -1 means not tried yet, 0 failed, 1 ready.
  static int loaded = -1;
  if (loaded >= 0)
    return loaded ? &api : nullptr;
  // Failure is recorded before the attempt, so both early returns below leave it in place and only
  // a complete table changes it to 1.
  loaded = 0;
  // The version in the name matters: the fetch and provider functions looked up below exist from
  // OpenSSL 3 on.
  void *lib = dlopen("libcrypto.so.3", RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "OpenSSL's libcrypto.so.3 not found: comparison skipped\n");
    return nullptr;
  }
  bool ok = true;
  // The lambda casts each symbol to the type of its slot and clears ok if one is missing, so a
  // partly filled table is not handed out.
  auto get = [&](auto *slot, const char *name) {
    *slot = reinterpret_cast<std::remove_reference_t<decltype(*slot)>>(dlsym(lib, name));
    ok = ok && *slot;
  };
  get(&api.mdCtxNew, "EVP_MD_CTX_new");
  get(&api.mdCtxFree, "EVP_MD_CTX_free");
  get(&api.sha1, "EVP_sha1");
  get(&api.sha256, "EVP_sha256");
  get(&api.digestInit, "EVP_DigestInit_ex");
  get(&api.digestUpdate, "EVP_DigestUpdate");
  get(&api.digestFinal, "EVP_DigestFinal_ex");
  get(&api.cipherCtxNew, "EVP_CIPHER_CTX_new");
  get(&api.cipherCtxFree, "EVP_CIPHER_CTX_free");
  get(&api.cipherFetch, "EVP_CIPHER_fetch");
  get(&api.cipherFree, "EVP_CIPHER_free");
  get(&api.encryptInit, "EVP_EncryptInit_ex");
  get(&api.encryptUpdate, "EVP_EncryptUpdate");
  get(&api.providerLoad, "OSSL_PROVIDER_load");
  if (!ok)
    return nullptr;
  loaded = 1;
  return &api;
}

void BM_OpenSslDigest(benchmark::State &state, uint32_t algorithm) {
  const OpenSsl *ssl = LoadOpenSsl();
  if (!ssl) {
    state.SkipWithError("OpenSSL not available");
    return;
  }
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  // Anything but SHA-1 is taken as SHA-256. These are OpenSSL's own constant objects, so they are
  // not freed here.
  const EVP_MD *md = algorithm == CRYPT_SHA1 ? ssl->sha1() : ssl->sha256();
  EVP_MD_CTX *ctx = ssl->mdCtxNew();
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length;
  for (auto _ : state) {
    // Init and final are timed, since CryptHash also makes a complete digest in each call. The
    // context is allocated once outside the loop and reused.
    ssl->digestInit(ctx, md, nullptr);
    ssl->digestUpdate(ctx, data, bytes);
    ssl->digestFinal(ctx, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  ssl->mdCtxFree(ctx);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_OpenSslRc4(benchmark::State &state) {
  const OpenSsl *ssl = LoadOpenSsl();
  if (!ssl) {
    state.SkipWithError("OpenSSL not available");
    return;
  }
  // RC4 lives in OpenSSL 3's legacy provider.
  ssl->providerLoad(nullptr, "legacy");
  // Once a provider is loaded explicitly, OpenSSL no longer loads the default one by itself, so it
  // has to be asked for by name.
  ssl->providerLoad(nullptr, "default");
  // The fetched cipher is owned by this function and is released after the loop with cipherFree.
  EVP_CIPHER *cipher = ssl->cipherFetch(nullptr, "RC4", nullptr);
  if (!cipher) {
    state.SkipWithError("OpenSSL has no RC4 (legacy provider missing)");
    return;
  }
  size_t bytes = (size_t)state.range(0);
  const uint8_t *data = Buffer(bytes).data();
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EVP_CIPHER_CTX *ctx = ssl->cipherCtxNew();
  ssl->encryptInit(ctx, cipher, nullptr, key, nullptr);
  std::vector<uint8_t> out(bytes);
  int length;
  for (auto _ : state) {
    // The keystream runs on from one iteration to the next. A stream cipher's output is as long as
    // its input, so bytes of space are enough.
    ssl->encryptUpdate(ctx, out.data(), &length, data, (int)bytes);
    benchmark::DoNotOptimize(out.data());
  }
  ssl->cipherCtxFree(ctx);
  ssl->cipherFree(cipher);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}
#endif

// The macro starts with an arrow because it continues the registration expression before it; more
// arguments can be chained after it.
#define SIZES ->Arg(64)->Arg(16 << 10)->Arg(1 << 20)

BENCHMARK_CAPTURE(BM_Digest, Sha1, CRYPT_SHA1) SIZES;
#if HAVE_OPENSSL
BENCHMARK_CAPTURE(BM_OpenSslDigest, Sha1, CRYPT_SHA1) SIZES;
#endif
BENCHMARK_CAPTURE(BM_Digest, Sha256, CRYPT_SHA256) SIZES;
#if HAVE_OPENSSL
BENCHMARK_CAPTURE(BM_OpenSslDigest, Sha256, CRYPT_SHA256) SIZES;
#endif
BENCHMARK(BM_Rc4) SIZES;
#if HAVE_OPENSSL
BENCHMARK(BM_OpenSslRc4) SIZES;
#endif
// The CRC benchmarks add 16 MiB and 1039 bytes. The latter is 16 blocks of 64 plus 15, so it ends
// in a tail that fills no 16-byte vector. The peers take the same sizes so that there are like
// runs to compare.
BENCHMARK(BM_Crc32) SIZES->Arg(16 << 20)->Arg(1039);
#if HAVE_ZLIB
BENCHMARK(BM_ZlibCrc32) SIZES->Arg(16 << 20)->Arg(1039);
#endif
#if YV_HAVE_ISAL
BENCHMARK(BM_IsalCrc32) SIZES->Arg(16 << 20)->Arg(1039);
#endif
#if YV_HAVE_LIBDEFLATE
BENCHMARK(BM_LibdeflateCrc32) SIZES->Arg(16 << 20)->Arg(1039);
#endif
// The function and capture names together form the benchmark's name, here BM_Upper/Sha1_dirty. The
// pairs in main spell these names out, so a rename has to be made in both places.
BENCHMARK_CAPTURE(BM_Upper, Sha1_dirty, WORK_SHA1, true) SIZES;
BENCHMARK_CAPTURE(BM_Upper, Sha1_clean, WORK_SHA1, false) SIZES;
BENCHMARK_CAPTURE(BM_Upper, Sha256_dirty, WORK_SHA256, true) SIZES;
BENCHMARK_CAPTURE(BM_Upper, Sha256_clean, WORK_SHA256, false) SIZES;
BENCHMARK_CAPTURE(BM_Upper, Crc32_dirty, WORK_CRC32, true) SIZES;
BENCHMARK_CAPTURE(BM_Upper, Crc32_clean, WORK_CRC32, false) SIZES;

}  // namespace

int main(int argc, char **argv) {
  // The checksums are compared before anything is timed, and a mismatch ends the program with
  // status 1 and no figures.
  if (!PeersAgree()) {
    fprintf(stderr, "the CRC-32 peers give another checksum than ours\n");
    return 1;
  }
  return bench::RatioMain(argc, argv, {{"BM_Digest/Sha1", "BM_OpenSslDigest/Sha1"},
                                       {"BM_Digest/Sha256", "BM_OpenSslDigest/Sha256"},
                                       {"BM_Rc4", "BM_OpenSslRc4"},
                                       {"BM_Crc32", "BM_ZlibCrc32"},
                                       {"BM_Crc32", "BM_LibdeflateCrc32"},
                                       {"BM_Crc32", "BM_IsalCrc32"},
                                       {"BM_Upper/Sha1_dirty", "BM_Upper/Sha1_clean"},
                                       {"BM_Upper/Sha256_dirty", "BM_Upper/Sha256_clean"},
                                       {"BM_Upper/Crc32_dirty", "BM_Upper/Crc32_clean"}});
}
