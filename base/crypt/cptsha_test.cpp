/*
 * Checks the SHA-1 and SHA-256 code from several sides: fixed answers, Python's hashlib, the fast
 * block functions against the portable ones, and whole digests with fast paths on and off. Random
 * inputs come from generators with constant seeds, so a failure repeats on the next run. SHA-1
 * digests here come out with each 4-byte group reversed, so they are compared as they stand
 * against one another and swapped only before meeting hashlib's output. The last test covers calls
 * that must end the process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crypt/crypt.h"
#include "base/crypt/crypt_internal.h"
#include "base/rtl/cpu.h"
#include "testing/python.h"

namespace {



TEST(Sha, KnownDigests) {
  // Sized for SHA-256; SHA-1 fills only the first 20 bytes, which is why the hex length differs
  // between the checks.
  uint8_t digest[32];
  CryptHash(CRYPT_SHA1, digest, 3, "abc");
  // The standard a9993e36 4706816a ... with each 4-byte group reversed.
  EXPECT_EQ(HexBytes(digest, 20), "363e99a96a81064771253eba6cc250789dd8d09c");
  // A null pointer is accepted here because the length is zero.
  CryptHash(CRYPT_SHA256, digest, 0, nullptr);
  EXPECT_EQ(HexBytes(digest, 32), "e3b0c44298fc1c149afbf4c8996fb924" "27ae41e4649b934ca495991b7852b855");
  CryptHash(CRYPT_SHA256, digest, 3, "abc");
  EXPECT_EQ(HexBytes(digest, 32), "ba7816bf8f01cfea414140de5dae2223" "b00361a396177a9cb410ff61f20015ad");
}

// Both digests against Python's hashlib on random inputs around the block
// boundaries, fed in random pieces and through the SHA-1 steps.
TEST(Sha, MatchesPythonHashlib) {
  std::mt19937 rng(7);
  // Padding adds one byte and an 8-byte length, so 55 bytes still fit one 64-byte block (55 + 1 +
  // 8 = 64) while 56 spill into a second; 119 and 120 are the same edge one block later.
  std::vector<uint32_t> lengths = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096};
  for (int k = 0; k < 20; ++k)
    lengths.push_back(rng() % 700);
  std::string input;
  std::vector<std::string> expect;
  for (uint32_t length : lengths) {
    std::vector<uint8_t> data(length);
    for (uint8_t &b : data)
      b = (uint8_t)rng();
    // One line per input, in the order of lengths; "-" stands for the empty input and the script
    // turns it back into b''.
    input += (length ? HexBytes(data.data(), length) : "-") + "\n";

    // Random cuts, empty pieces included.
    std::vector<uint32_t> bytes;
    std::vector<const void *> pieces;
    // The bytes.empty() test makes a zero length still produce one empty piece, so the piece
    // arrays are never empty.
    for (uint32_t at = 0; at < length || bytes.empty();) {
      // The + 1 lets a piece take all that remains: with 10 bytes left, n is 0 to 10.
      uint32_t n = rng() % 3 == 0 ? 0 : rng() % (length - at + 1);
      bytes.push_back(n);
      pieces.push_back(data.data() + at);
      at += n;
      // Empty pieces make no progress, so after nine pieces the tenth takes whatever is left.
      if (bytes.size() > 8 && at < length) {
        bytes.push_back(length - at);
        pieces.push_back(data.data() + at);
        at = length;
      }
    }
    uint8_t sha1[20], sha1Steps[20], sha256[32];
    CryptHashPieces(CRYPT_SHA1, sha1, (uint32_t)bytes.size(), bytes.data(), pieces.data());
    CryptHashPieces(CRYPT_SHA256, sha256, (uint32_t)bytes.size(), bytes.data(), pieces.data());
    ShaInfo info;
    // The same digest buffer goes through init, every update and final.
    ShaInit(&info, sha1Steps);
    for (uint32_t at = 0; at < length;) {
      // Between 1 and 70 bytes, then cut to what remains: never zero, so the loop ends, and
      // sometimes more than a whole 64-byte block in one update.
      uint32_t n = 1 + rng() % 70;
      n = n < length - at ? n : length - at;
      ShaUpdate(&info, sha1Steps, data.data() + at, n);
      at += n;
    }
    ShaFinal(&info, sha1Steps);
    // Must come before the swap below, since both digests are still in the library's own byte
    // order.
    EXPECT_EQ(HexBytes(sha1, 20), HexBytes(sha1Steps, 20)) << length;

    // Standard byte order for the comparison.
    for (int g = 0; g < 20; g += 4) {
      // Reverses each group of four: 36 3e 99 a9 becomes a9 99 3e 36.
      std::swap(sha1[g], sha1[g + 3]);
      std::swap(sha1[g + 1], sha1[g + 2]);
    }
    expect.push_back(HexBytes(sha1, 20) + " " + HexBytes(sha256, 32));
  }
  static const char script[] = R"(
import hashlib, sys
for line in sys.stdin:
    line = line.strip()
    data = b'' if line == '-' else bytes.fromhex(line)
    print(hashlib.sha1(data).hexdigest(), hashlib.sha256(data).hexdigest())
)";
  std::vector<std::string> got = PythonRun(script, input);
  // Stops the test on a mismatch, because the loop below indexes expect and lengths by got's size.
  ASSERT_EQ(got.size(), expect.size());
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(expect[k], got[k]) << "length " << lengths[k];
}

// Each fast block function against the portable one, bit for bit: from a
// random state, over every block count up to 20 (the AVX2 code takes blocks
// in pairs, so odd and even counts differ) at several alignments.
TEST(Sha, FastBlocksMatchPortable) {
  // One row per fast function: exactly one of sha1 and sha256 is set, and the loop picks the
  // portable counterpart by which one it is.
  struct Path {
    const char *name;
    Sha1BlocksProc sha1;
    Sha256BlocksProc sha256;
    bool present;
  };
  uint32_t cpu = CpuFeatures();
  const Path PATHS[] = {
      {"SHA-1 instructions", Sha1BlocksNi, nullptr, (cpu & CPU_SHA) != 0},
      {"SHA-256 instructions", nullptr, Sha256BlocksNi, (cpu & CPU_SHA) != 0},
      {"SHA-1 AVX2", Sha1BlocksAvx2, nullptr, (cpu & CPU_AVX2) != 0},
      {"SHA-256 AVX2", nullptr, Sha256BlocksAvx2, (cpu & CPU_AVX2) != 0},
  };
  std::mt19937 rng(23);
  // The spare 8 bytes cover the largest offset: 7 + 64 * 20 = 1287 of 1288.
  std::vector<uint8_t> data(64 * 20 + 8);
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  bool any = false;
  for (const Path &path : PATHS) {
    if (!path.present)
      continue;
    any = true;
    for (uint32_t align : {0u, 1u, 4u, 7u}) {
      for (size_t blocks = 0; blocks <= 20; ++blocks) {
        // Eight words are the SHA-256 state. SHA-1 uses five, and comparing all eight also shows a
        // fast function that writes past them.
        uint32_t fast[8], plain[8];
        for (uint32_t &w : fast)
          w = (uint32_t)rng();
        // Both functions update the state in place, so each needs its own copy of the same start.
        memcpy(plain, fast, sizeof(fast));
        if (path.sha1) {
          path.sha1(fast, data.data() + align, blocks);
          Sha1BlocksPortable(plain, data.data() + align, blocks);
        } else {
          path.sha256(fast, data.data() + align, blocks);
          Sha256BlocksPortable(plain, data.data() + align, blocks);
        }
        ASSERT_EQ(HexBytes(fast, sizeof(fast)), HexBytes(plain, sizeof(plain)))
            << path.name << " align " << align << " blocks " << blocks;
      }
    }
  }
  // Reports a skip rather than a pass when no row could run.
  if (!any)
    GTEST_SKIP() << "no fast paths on this CPU (or masked)";
}

// Whole digests by the chosen code against the portable code: every length
// up to 300 bytes at every alignment of a 64-byte line, longer ones up to
// 1000 at a few, and the known answers.
TEST(Sha, ChosenPathMatchesPortable) {
  struct Known {
    uint32_t algorithm;
    const char *text, *hex;
  };
  static const Known KNOWN[] = {
      {CRYPT_SHA1, "abc", "363e99a96a81064771253eba6cc250789dd8d09c"},
      {CRYPT_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {CRYPT_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  uint8_t digest[32];
  for (const Known &k : KNOWN) {
    CryptHash(k.algorithm, digest, (uint32_t)strlen(k.text), k.text);
    EXPECT_EQ(HexBytes(digest, k.algorithm == CRYPT_SHA1 ? 20 : 32), k.hex) << k.text;
  }

  std::mt19937 rng(11);
  // With the array on a 64-byte boundary, align is the exact offset within a line; the furthest
  // read ends at 63 + 1000 = 1063 of 1064.
  alignas(64) uint8_t data[64 + 1000];
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  for (uint32_t algorithm : {CRYPT_SHA1, CRYPT_SHA256}) {
    uint32_t size = algorithm == CRYPT_SHA1 ? 20 : 32;
    for (uint32_t align = 0; align < 64; ++align) {
      // Offsets 3, 19, 35 and 51 get the long run.
      uint32_t longest = align % 16 == 3 ? 1000 : 300;
      for (uint32_t bytes = 0; bytes <= longest; ++bytes) {
        uint8_t fast[32], portable[32];
        CryptHash(algorithm, fast, bytes, data + align);
        CryptUseFastPaths(false);
        CryptHash(algorithm, portable, bytes, data + align);
        // Switched back before the assertion, which returns from the test on failure and would
        // otherwise leave fast paths off for later tests.
        CryptUseFastPaths(true);
        ASSERT_EQ(HexBytes(fast, size), HexBytes(portable, size))
            << "algorithm " << algorithm << " align " << align << " bytes " << bytes;
      }
    }
  }
}

TEST(ShaDeathTest, Preconditions) {
  ShaInfo info;
  uint8_t digest[32];
  uint32_t bytes = 1;
  const void *data = "x";
  // EXPECT_EXIT runs the call in a child process and matches the pattern against its stderr, so
  // this process carries on with its own state unchanged.
  EXPECT_EXIT(ShaInit(nullptr, digest), testing::ExitedWithCode(1), "shsInfo");
  EXPECT_EXIT(ShaInit(&info, nullptr), testing::ExitedWithCode(1), "digest");
  // Runs in the parent, so the update check below starts from an initialised state and only the
  // null buffer can stop it.
  ShaInit(&info, digest);
  // The bars are escaped because the text is a regular expression. The length has to be nonzero,
  // as a null buffer with zero bytes meets the condition.
  EXPECT_EXIT(ShaUpdate(&info, digest, nullptr, 4), testing::ExitedWithCode(1), "buffer \\|\\| !bytes");
  EXPECT_EXIT(ShaFinal(nullptr, digest), testing::ExitedWithCode(1), "shsInfo");
  // The piece arrays are valid, leaving the algorithm, which is not a hash, as the only reason to
  // exit.
  EXPECT_EXIT(CryptHashPieces(CRYPT_RC4, digest, 1, &bytes, &data), testing::ExitedWithCode(1),
              "No valid case for switch variable 'algorithm'");
}

}  // namespace
