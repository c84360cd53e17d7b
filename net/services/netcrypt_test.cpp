/*
 * Compares the digests and the entropy pool with Python models that compute the same bytes
 * independently. For the pool, the tests install a fixed entropy source and fake clocks, load a
 * known state and check both the buffer returned and the pool left behind. Further tests search
 * the stack for leftover secrets, and let two threads draw at once and look for repeated output.
 */
#include "net/services/netcrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/os/exe/exetime.h"
#include "net/services/netcrypt_internal.h"
#include "testing/python.h"
#include "testing/residue.h"
#include "testing/time/faketime.h"

namespace {

// UTF-16 text as the hex of its little-endian bytes, for Python.
std::string Utf16Hex(const std::u16string &text) {
  std::string bytes;
  for (char16_t ch : text) {
    // Low byte first, whatever the machine's own order: U+00C4 becomes c4 00.
    bytes += (char)(ch & 0xff);
    bytes += (char)(ch >> 8);
  }
  return HexBytes(bytes.data(), bytes.size());
}

// The digest form of base/crypt: every 4-byte group of SHA-1 reversed.
const char *CRYPT_SHA1 =
    "import hashlib, sys\n"
    "def sha(b):\n"
    "    d = hashlib.sha1(b).digest()\n"
    "    return b''.join(d[i:i + 4][::-1] for i in range(0, 20, 4))\n";

TEST(CryptCredentialDigest, MatchesPythonAndFoldsOnlyTheName) {
  const struct {
    std::u16string name, password;
  } cases[] = {
      {u"Player", u"Secret"},
      {u"", u""},
      {u"\u00c4bc\u4e2d", u"P\u00e4ss"},
      {std::u16string(70, u'N'), std::u16string(120, u'p')},  // cut to 63 and 100
  };
  std::string input;
  for (const auto &c : cases)
    input += Utf16Hex(c.name) + " " + Utf16Hex(c.password) + "\n";
  // partition keeps the fields of the empty case apart, where its line is a single space and split
  // would return nothing. The model lowers only A to Z, because Python's lower would fold U+00C4
  // too. Its cuts count code points, which equal UTF-16 units for the characters used here.
  std::vector<std::string> expected = PythonRun(
      std::string(CRYPT_SHA1) +
          "for line in sys.stdin:\n"
          "    n, _, p = line.rstrip('\\n').partition(' ')\n"
          "    n = bytes.fromhex(n).decode('utf-16-le')[:63]\n"
          "    p = bytes.fromhex(p).decode('utf-16-le')[:100]\n"
          "    n = ''.join(c.lower() if 'A' <= c <= 'Z' else c for c in n)\n"
          "    print(sha((p + n).encode('utf-16-le')).hex())\n",
      input);
  // The loop indexes the output by case, so a missing line has to stop the test here.
  ASSERT_EQ(expected.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    uint8_t digest[20];
    CryptCredentialDigest(cases[k].name.c_str(), cases[k].password.c_str(), digest);
    EXPECT_EQ(HexBytes(digest, 20), expected[k]) << k;
  }

  auto digest = [](const char16_t *name, const char16_t *password) {
    uint8_t d[20];
    CryptCredentialDigest(name, password, d);
    return HexBytes(d, 20);
  };
  // Case counts in the password but not in the name, and letters outside A to Z are left as they
  // are.
  EXPECT_EQ(digest(u"MiXeD", u"pw"), digest(u"mixed", u"pw"));
  EXPECT_NE(digest(u"name", u"PW"), digest(u"name", u"pw"));
  EXPECT_NE(digest(u"\u00c4", u"pw"), digest(u"\u00e4", u"pw"));
  // The X is the 64th character of the name, one past the limit, and must not change the digest;
  // below, the 101st of the password likewise.
  EXPECT_EQ(digest(std::u16string(63, u'a').append(u"X").c_str(), u"pw"),
            digest(std::u16string(63, u'a').c_str(), u"pw"));
  EXPECT_EQ(digest(u"n", std::u16string(100, u'p').append(u"X").c_str()),
            digest(u"n", std::u16string(100, u'p').c_str()));
}

TEST(CryptSaltedDigest, MatchesPython) {
  uint8_t digest[20];
  // The largest value is 19 * 13 + 1 = 248, so the Python expression needs no reduction to a byte.
  for (int k = 0; k < 20; ++k)
    digest[k] = (uint8_t)(k * 13 + 1);
  uint8_t out[20];
  CryptSaltedDigest(0x12345678, 0xfedcba98, digest, out);
  std::vector<std::string> expected = PythonRun(
      std::string(CRYPT_SHA1) +
      "import struct\n"
      "print(sha(struct.pack('<II', 0x12345678, 0xfedcba98) + bytes(k * 13 + 1 for k in "
      "range(20))).hex())\n");
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(HexBytes(out, 20), expected[0]);
}

// A call that does leave its copy behind, to show that the search sees one.
__attribute__((noinline)) void LeaveBehind(const uint8_t *data, size_t bytes) {
  // Volatile, or the compiler could drop stores that nothing reads, and there would be no copy to
  // find.
  volatile uint8_t copy[64];
  for (size_t k = 0; k < bytes && k < sizeof(copy); ++k)
    copy[k] = data[k];
}

// Passwords, the digests that stand for them and freshly drawn secrets
// leave no copy in the stack memory the calls used.
TEST(CryptSecrets, LeaveNoCopyBehind) {
  // Static storage keeps the original itself off the stack that is searched.
  static const char16_t PASSWORD[] = u"Correct-Horse-Battery-9";
  const uint8_t *password = (const uint8_t *)PASSWORD;
  // Leaves out the terminator: 23 characters make 46 bytes, which fit the 64 of LeaveBehind.
  size_t passwordBytes = sizeof(PASSWORD) - sizeof(char16_t);
  ASSERT_TRUE(StackResidueFind([&] { LeaveBehind(password, passwordBytes); },
                               {{password, passwordBytes}}));

  // Also fills the digest that the next check uses as its secret, so the order of the two matters.
  uint8_t digest[20], salted[20];
  EXPECT_FALSE(StackResidueFind([&] { CryptCredentialDigest(u"Name", PASSWORD, digest); },
                                {{password, passwordBytes}}));
  EXPECT_FALSE(StackResidueFind([&] { CryptSaltedDigest(1, 2, digest, salted); },
                                {{digest, sizeof(digest)}}));
  // A zeroed buffer receives the pool's output as it is.
  uint8_t drawn[20] = {};
  EXPECT_FALSE(StackResidueFind([&] { CryptRandom(sizeof(drawn), drawn); },
                                {{drawn, sizeof(drawn)}}));
}

// First byte of the fake system randomness; the following bytes count up from it modulo 256, as
// the Python model does.
uint8_t s_systemByte;
bool FixedEntropy(uint8_t *buffer, uint32_t bytes) {
  for (uint32_t k = 0; k < bytes; ++k)
    buffer[k] = (uint8_t)(s_systemByte + k);
  return true;
}
bool NoEntropy(uint8_t *, uint32_t) {
  return false;
}

class CryptRandomTest : public testing::Test {
protected:
  void SetUp() override { m_prevEntropy = CryptSetEntropySource(FixedEntropy); }
  // Restores the source that SetUp replaced, even when a test has installed another one since, so
  // that later tests draw from the former source again.
  void TearDown() override { CryptSetEntropySource(m_prevEntropy); }
  CryptEntropyProc m_prevEntropy;
};

TEST_F(CryptRandomTest, StirsAndDrawsAsPythonModel) {
  FakeTime fake;
  fake.tickMs = 123456;
  // Wider than 32 bits on purpose: only the low half, 0x89abcdef, goes into the pool.
  fake.fileTime = 0x0123456789abcdefull;
  FakeTimeScope scope(&fake);

  // Short buffers are reused cyclically over 20 steps; long ones wrap the
  // pool.
  for (uint32_t bytes : {1u, 4u, 20u, 33u}) {
    uint8_t pool[20];
    for (int k = 0; k < 20; ++k)
      pool[k] = (uint8_t)(200 - 7 * k);
    CryptPoolSet(pool);
    // The model gets this value as its fifth field, where the size is passed, so the two must stay
    // equal.
    s_systemByte = (uint8_t)bytes;
    std::vector<uint8_t> buffer(bytes);
    for (uint32_t k = 0; k < bytes; ++k)
      buffer[k] = (uint8_t)(k * 29 + 3);
    // Taken before the draw, which overwrites both the buffer and the pool that the model starts
    // from.
    std::string input = HexBytes(pool, 20) + " " + HexBytes(buffer.data(), bytes) + " " +
                        std::to_string(ExeTimeGetMs()) + " " +
                        std::to_string((uint32_t)ExeTimeGetFileTime()) + " " +
                        std::to_string(bytes) + "\n";
    std::vector<std::string> expected = PythonRun(
        std::string(CRYPT_SHA1) +
            "pool, buf, ms, ft, sysb = sys.stdin.read().split()\n"
            "pool = bytearray.fromhex(pool); buf = bytearray.fromhex(buf)\n"
            "n = max(len(buf), 20)\n"
            "for k in range(n): pool[k % 20] ^= buf[k % len(buf)]\n"
            "for k, b in enumerate(int(ms).to_bytes(4, 'little')): pool[k] ^= b\n"
            "for k, b in enumerate(int(ft).to_bytes(4, 'little')): pool[8 + k] ^= b\n"
            "for k in range(20): pool[k] ^= (int(sysb) + k) & 255\n"
            "d = sha(bytes(pool))\n"
            "for k in range(n): buf[k % len(buf)] ^= d[k % 20]\n"
            "for k in range(20): pool[k] ^= d[k]\n"
            "print(buf.hex()); print(pool.hex())\n",
        input);
    ASSERT_EQ(expected.size(), 2u);
    CryptRandom(bytes, buffer.data());
    // The state left behind counts too: a wrong feedback of the digest would not show in the
    // buffer of this draw.
    CryptPoolGet(pool);
    EXPECT_EQ(HexBytes(buffer.data(), bytes), expected[0]) << bytes;
    EXPECT_EQ(HexBytes(pool, 20), expected[1]) << bytes;
  }
}

TEST_F(CryptRandomTest, DrawsDifferEvenWithoutTheSystemOrTheClocks) {
  // Frozen clocks and no system randomness: the pool alone keeps the draws
  // apart.
  FakeTime fake;
  FakeTimeScope scope(&fake);
  CryptSetEntropySource(NoEntropy);
  // Both buffers start as zeros, so their contents cannot be what makes the draws differ.
  uint8_t a[20] = {}, b[20] = {};
  CryptRandom(20, a);
  CryptRandom(20, b);
  EXPECT_NE(HexBytes(a, 20), HexBytes(b, 20));
  // Same starting value again, as the seed's old bytes are stirred in.
  uint32_t s1 = 0, s2 = 0;
  CryptRandomSeed4(&s1);
  CryptRandomSeed4(&s2);
  EXPECT_NE(s1, s2);
  // Nothing to stir or fill.
  CryptRandom(0, nullptr);
}

TEST(CryptRandom, TwoThreadsDrawSafely) {
  // Each thread's draws must stay distinct from the other's.
  std::vector<std::string> draws[2];
  // Each thread appends only to its own vector, so the pool is the only state the two share, and
  // the vectors are read only after both joins.
  auto run = [&](int t) {
    for (int k = 0; k < 200; ++k) {
      uint8_t buf[20] = {};
      CryptRandom(20, buf);
      draws[t].push_back(HexBytes(buf, 20));
    }
  };
  std::thread one(run, 0), two(run, 1);
  one.join();
  two.join();
  std::vector<std::string> all = draws[0];
  all.insert(all.end(), draws[1].begin(), draws[1].end());
  // unique compares neighbours only, so the 400 draws are sorted first; it returns the end when
  // none repeats.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

}  // namespace
