/*
 * Checks RC4 keys and the key fold through the public calls, against published key streams, a
 * Python copy of the fold and inputs that must give equal results. The fold takes its constants
 * from a procedure set for the whole process, so each test that compares folds sets it first. The
 * death tests at the end run the failing calls in child processes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crypt/crypt.h"
#include "testing/python.h"

namespace {

// Mixing constants of these tests; the program takes its own from its
// settings.
bool TestMix(uint32_t mix[CRYPT_FOLD_MIX_WORDS]) {
  // The Python script below repeats these eight words in the same order; a change here must be
  // made there too.
  static const uint32_t F[CRYPT_FOLD_MIX_WORDS] = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5,
                                                   0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5};
  memcpy(mix, F, sizeof(F));
  return true;
}

bool NoMix(uint32_t *) {
  return false;
}

// The key stream of RFC 6229 at its published offsets, drawn in uneven
// pieces so that the state carries from one call to the next.
TEST(CryptKey, ReproducesPublishedRc4KeyStreams) {
  // Each stream is the 16 bytes of key stream starting at offset.
  struct Case {
    const char *key;
    uint32_t offset;
    const char *stream;
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
      {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
       "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096,
       "f3e4c0a2e02d1d01f7f0a74618af2b48"},
      {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
      {"833222772a", 256, "f0daf5bab3d596839857846f73fbfe5a"},
  };
  std::mt19937 rng(3);
  for (const Case &c : cases) {
    std::vector<uint8_t> key = FromHex(c.key);
    HCryptKey h = CryptKeyCreate(CRYPT_RC4, (uint32_t)key.size(), key.data());
    std::vector<uint8_t> stream;
    // Ciphering zeros yields the bare key stream, since the cipher is an XOR.
    std::vector<uint8_t> zeros(64, 0);
    TArray<uint8_t> out;
    while (stream.size() < c.offset + 16) {
      // Pieces are 0 to 63 bytes, within the 64 zeros; a piece of 0 must leave both the array
      // empty and the state unmoved.
      uint32_t n = rng() % 64;
      CryptKeyApply(h, &out, n, zeros.data());
      ASSERT_EQ(out.Count(), n);
      stream.insert(stream.end(), out.Ptr(), out.Ptr() + n);
    }
    EXPECT_EQ(HexBytes(stream.data() + c.offset, 16), c.stream) << c.key << " at " << c.offset;
    HandleClose(h);
  }
}

TEST(CryptKey, DeciphersInPlaceAndSharesStateAcrossDuplicates) {
  const char text[] = "the quick brown fox jumps over the lazy dog";
  uint32_t n = sizeof(text) - 1;
  uint8_t key[] = {9, 8, 7};
  // Two separate objects from one key start at the same point of the same stream, so one undoes
  // the other.
  HCryptKey enc = CryptKeyCreate(CRYPT_RC4, sizeof(key), key);
  HCryptKey dec = CryptKeyCreate(CRYPT_RC4, sizeof(key), key);
  TArray<uint8_t> cipher;
  CryptKeyApply(enc, &cipher, n, text);
  EXPECT_NE(memcmp(cipher.Ptr(), text, n), 0);

  // In place: the source is the destination's own data.
  TArray<uint8_t> work;
  work.Append(cipher.Ptr(), n);
  CryptKeyApply(dec, &work, n, work.Ptr());
  ASSERT_EQ(work.Count(), n);
  EXPECT_EQ(std::string((const char *)work.Ptr(), n), text);

  // A duplicate handle reaches the same key object and its state.
  HCryptKey dup = HandleDuplicate(enc);
  // The key object must outlive the handle it was created with as long as a duplicate is open.
  HandleClose(enc);
  TArray<uint8_t> more1, more2;
  // Both keys have now used 43 bytes of stream, one per character of the text, so equal input must
  // give equal output. A duplicate with a fresh state would differ.
  CryptKeyApply(dup, &more1, 8, "abcdefgh");
  CryptKeyApply(dec, &more2, 8, "abcdefgh");
  EXPECT_EQ(HexBytes(more1.Ptr(), 8), HexBytes(more2.Ptr(), 8));
  HandleClose(dup);
  HandleClose(dec);
}

TEST(CryptKey, FoldRepeatsShortKeysAndFoldsLongOnes) {
  CryptSetFoldMixProc(TestMix);
  TArray<uint8_t> a, b;
  // One byte repeated to 20 is exactly the second key, so both calls mix the same block.
  uint8_t one = 0x5c;
  std::vector<uint8_t> twenty(20, 0x5c);
  CryptKeyFold(CRYPT_RC4, 1, &one, &a);
  CryptKeyFold(CRYPT_RC4, 20, twenty.data(), &b);
  ASSERT_EQ(a.Count(), 20u);
  EXPECT_EQ(HexBytes(a.Ptr(), 20), HexBytes(b.Ptr(), 20));

  std::vector<uint8_t> long45(45), folded(20);
  for (uint32_t k = 0; k < 45; ++k)
    long45[k] = (uint8_t)(k * 37 + 11);
  // The fold done by hand: byte 0 collects bytes 0, 20 and 40, while byte 19 collects only 19 and
  // 39. Folding this 20-byte result again changes nothing before the mixing.
  for (uint32_t k = 0; k < 45; ++k)
    folded[k % 20] ^= long45[k];
  CryptKeyFold(CRYPT_RC4, 45, long45.data(), &a);
  CryptKeyFold(CRYPT_RC4, 20, folded.data(), &b);
  EXPECT_EQ(HexBytes(a.Ptr(), 20), HexBytes(b.Ptr(), 20));

  // A larger array keeps its count; only the first 20 bytes change.
  TArray<uint8_t> big;
  big.SetCount(24, 24);
  memset(big.Ptr(), 0xee, 24);
  CryptKeyFold(CRYPT_RC4, 45, long45.data(), &big);
  EXPECT_EQ(big.Count(), 24u);
  EXPECT_EQ(HexBytes(big.Ptr(), 20), HexBytes(a.Ptr(), 20));
  EXPECT_EQ(HexBytes(big.Ptr() + 20, 4), "eeeeeeee");
}

// The mixing step against a Python transcription of the fold.
TEST(CryptKey, FoldMatchesPythonTranscription) {
  CryptSetFoldMixProc(TestMix);
  std::mt19937 rng(11);
  std::string input;
  std::vector<std::string> expect;
  // The lengths lie on both sides of 20, where repeating turns into folding, and include the exact
  // multiples 20 and 40.
  for (uint32_t length : {1u, 2u, 7u, 19u, 20u, 21u, 40u, 45u, 64u, 100u}) {
    for (int k = 0; k < 3; ++k) {
      std::vector<uint8_t> key(length);
      for (uint8_t &b : key)
        b = (uint8_t)rng();
      TArray<uint8_t> out;
      CryptKeyFold(CRYPT_RC4, length, key.data(), &out);
      // One key per line in hex; the script answers with one line each in the same order, which
      // the comparison by index relies on.
      input += HexBytes(key.data(), length) + "\n";
      expect.push_back(HexBytes(out.Ptr(), 20));
    }
  }
  // Python integers do not wrap, so the script masks each sum with M to match 32-bit arithmetic.
  static const char script[] = R"(
import struct, sys
F = [0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5]
M = 0xffffffff
def rol(x, n): return ((x << n) | (x >> (32 - n))) & M
for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    out = bytearray(data[k % len(data)] for k in range(20))
    for k in range(20, len(data)): out[k % 20] ^= data[k]
    w = list(struct.unpack('<5I', out))
    a = (w[0] + F[0]) & M
    b = (w[1] + F[1] + rol(a, 5)) & M
    c = (w[2] + rol(b, 5) + ((~(a & F[2])) & F[3]) + F[4]) & M
    a30 = rol(a, 30)
    d = (w[3] + rol(c, 5) + (((a30 ^ F[5]) & b) ^ F[5]) + F[6]) & M
    b30 = rol(b, 30)
    e = (rol(d, 5) + F[7] + w[0] + (((a30 ^ b30) & c) ^ a30) + w[4]) & M
    w = [e, (w[1] + d) & M, (w[2] + rol(c, 30)) & M, (w[3] + b30) & M, (w[4] + a30) & M]
    print(struct.pack('<5I', *w).hex())
)";
  std::vector<std::string> lines = PythonRun(script, input);
  // Stops here if the script failed or printed too little, before lines is indexed.
  ASSERT_EQ(lines.size(), expect.size());
  for (size_t k = 0; k < expect.size(); ++k)
    EXPECT_EQ(expect[k], lines[k]);
}

TEST(CryptKey, FoldWithoutMixingConstantsGivesNoKey) {
  uint8_t key[4] = {1, 2, 3, 4};
  // Covers both ways to lack constants: no procedure at all, and one that reports failure.
  for (CryptFoldMixProc proc : {(CryptFoldMixProc) nullptr, NoMix}) {
    CryptSetFoldMixProc(proc);
    TArray<uint8_t> out;
    out.SetCount(20, 20);
    // The filler proves that the zeros are written by the call and not left over.
    memset(out.Ptr(), 0xee, 20);
    CryptKeyFold(CRYPT_RC4, sizeof(key), key, &out);
    EXPECT_EQ(HexBytes(out.Ptr(), 20), std::string(40, '0'));
  }
  // Leaves no procedure behind for tests that run later in this process.
  CryptSetFoldMixProc(nullptr);
}

TEST(CryptKeyDeathTest, Preconditions) {
  uint8_t key[4] = {1, 2, 3, 4};
  TArray<uint8_t> out;
  // A hash number is valid for CryptHash() but not for a key, so it must reach the fatal default
  // case.
  EXPECT_EXIT(CryptKeyCreate(CRYPT_SHA1, 4, key), testing::ExitedWithCode(1),
              "No valid case for switch variable 'algorithm'");
  EXPECT_EXIT(CryptKeyCreate(CRYPT_RC4, 0, key), testing::ExitedWithCode(1), "bytes");
  EXPECT_EXIT(CryptKeyCreate(CRYPT_RC4, 4, nullptr), testing::ExitedWithCode(1), "data");
  EXPECT_EXIT(CryptKeyFold(CRYPT_SHA256, 4, key, &out), testing::ExitedWithCode(1),
              "No valid case for switch variable 'algorithm'");
  // The length check comes before the constants are asked for, so this test needs no mixing
  // procedure.
  EXPECT_EXIT(CryptKeyFold(CRYPT_RC4, 0, key, &out), testing::ExitedWithCode(1), "bytes");

  // Only key handles are accepted.
  struct Other : CRefObject {};
  // A live handle with another access key fails inside the lookup, while a null one gets as far as
  // the check on object; the expected messages tell the two apart.
  HHandle other = HandleCreate(new Other, "HFile", HandleKey("file"), nullptr, nullptr);
  EXPECT_EXIT(CryptKeyApply(other, &out, 4, key), testing::ExitedWithCode(1), "accessKey");
  EXPECT_EXIT(CryptKeyApply(nullptr, &out, 4, key), testing::ExitedWithCode(1), "object");
  HandleClose(other);
}

}  // namespace
