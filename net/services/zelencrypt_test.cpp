/*
 * Checks the login encryption from outside: OpenSSL opens the blocks with the matching private
 * key, and Python's hashlib recomputes the mask. The fixture loads the peer keys first, because
 * ZelEncrypt takes its public key from the shared network keys and not from an argument.
 * Ciphertexts cannot be compared with stored ones, since the random seed makes each call's block
 * different. The remaining tests cover the size limit, a short output buffer, leftovers on the
 * stack and the case without keys.
 */
#include "net/services/zelencrypt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/residue.h"

namespace {

class ZelEncryptTest : public testing::Test {
protected:
  // A failed ASSERT here ends SetUp and keeps the test body from running without keys.
  void SetUp() override {
    std::string path = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(path.begin(), path.end()).c_str()));
  }
};

// Decrypts blocks (hex, one a line) with the login service's private key.
std::vector<std::string> OpensslDecrypt(const std::vector<std::string> &blocks) {
  std::string input;
  for (const std::string &b : blocks)
    input += b + "\n";
  // One Python run handles all blocks and prints one line for each; 'failed' is no hex text, so a
  // refused block cannot match an expected result.
  return PythonRun(
      "import subprocess, sys, tempfile\n"
      "for line in sys.stdin:\n"
      "    with tempfile.NamedTemporaryFile() as f:\n"
      "        f.write(bytes.fromhex(line.strip())); f.flush()\n"
      "        r = subprocess.run(['openssl', 'pkeyutl', '-decrypt', '-inkey', '" +
          PeerSourcePath("testing/peers/login_key.pem") +
          "', '-pkeyopt', 'rsa_padding_mode:oaep', '-in', f.name], capture_output=True)\n"
          "        print(r.stdout.hex() if r.returncode == 0 else 'failed')\n",
      input);
}

std::string Utf8Hex(const std::string &text) {
  return HexBytes(text.data(), text.size());
}

TEST_F(ZelEncryptTest, OpensslDecryptsToTheText) {
  // The limit is 256 - 2 * 20 - 2 = 214 bytes of UTF-8 including the colon. The last two cases
  // reach it exactly, the final one as 71 * 3 + 1.
  const struct {
    std::u16string first, second;
    std::string utf8;
  } cases[] = {
      {u"account@example.com", u"password", "account@example.com:password"},
      {u"", u"", ":"},
      {u"Gr\u00fc\u00dfe", u"\u4e2d\u6587", "Gr\xc3\xbc\xc3\x9f" "e:\xe4\xb8\xad\xe6\x96\x87"},
      // The longest text the key carries: 100 + 1 + 113 bytes.
      {std::u16string(100, u'a'), std::u16string(113, u'b'),
       std::string(100, 'a') + ":" + std::string(113, 'b')},
      // 71 three-byte characters and a colon: 214 bytes.
      {std::u16string(71, u'\u20ac'), u"", [] {
         std::string s;
         for (int k = 0; k < 71; ++k)
           s += "\xe2\x82\xac";
         return s + ":";
       }()},
  };
  std::vector<std::string> blocks;
  for (const auto &c : cases) {
    uint8_t block[256];
    ASSERT_EQ(ZelEncrypt(sizeof(block), block, c.first.c_str(), c.second.c_str()), 256u);
    blocks.push_back(HexBytes(block, sizeof(block)));
  }
  std::vector<std::string> plain = OpensslDecrypt(blocks);
  ASSERT_EQ(plain.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(plain[k], Utf8Hex(cases[k].utf8)) << k;
}

TEST_F(ZelEncryptTest, RefusesTextTooLongForTheKey) {
  uint8_t block[256];
  // The fill pattern shows afterwards that a refused call wrote neither the first nor the last
  // byte.
  memset(block, 0x5a, sizeof(block));
  // 215 bytes, in ASCII and with a multi-byte character making the difference.
  EXPECT_EQ(ZelEncrypt(sizeof(block), block, std::u16string(100, u'a').c_str(),
                       std::u16string(114, u'b').c_str()),
            0u);
  // 99 letters, two bytes for the accented one, the colon and 113 more make 215, though the texts
  // have only 213 characters in all.
  EXPECT_EQ(ZelEncrypt(sizeof(block), block, std::u16string(99, u'a').append(u"\u00e9").c_str(),
                       std::u16string(113, u'b').c_str()),
            0u);
  EXPECT_EQ(block[0], 0x5a);
  EXPECT_EQ(block[255], 0x5a);
}

TEST_F(ZelEncryptTest, FreshSeedEveryCall) {
  uint8_t a[256], b[256];
  ASSERT_EQ(ZelEncrypt(sizeof(a), a, u"name", u"pass"), 256u);
  ASSERT_EQ(ZelEncrypt(sizeof(b), b, u"name", u"pass"), 256u);
  EXPECT_NE(HexBytes(a, 256), HexBytes(b, 256));
}

TEST_F(ZelEncryptTest, LeavesNoCopyOfTheTextsBehind) {
  const std::string password = "Correct-Horse-Battery-9";
  uint8_t block[256];
  // The search is for the UTF-8 form, which ZelEncrypt builds in its scratch buffer and padded
  // block and wipes before returning.
  EXPECT_FALSE(StackResidueFind(
      [&] { ASSERT_EQ(ZelEncrypt(sizeof(block), block, u"name", u"Correct-Horse-Battery-9"), 256u); },
      {{password.data(), password.size()}}));
}

TEST_F(ZelEncryptTest, SmallOutputBufferAsserts) {
  // One byte less than the 256 the key's block needs.
  uint8_t block[255];
  EXPECT_EXIT(ZelEncrypt(sizeof(block), block, u"a", u"b"), testing::ExitedWithCode(1),
              "dstBytes >= outBytes");
}

TEST(ZelEncryptDeathTest, WithoutKeysNothingIsWritten) {
  // A fresh process, with no keys beside the test program.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The first NetKeysGet tries the default file and fails; the last confirms that the answer stays
  // null once that attempt is spent.
  EXPECT_EXIT(
      {
        uint8_t block[256] = {};
        bool ok = !NetKeysGet() && !ZelEncrypt(sizeof(block), block, u"a", u"b") && !block[0] &&
                  !NetKeysGet();
        _exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ZelMgf1, MatchesPython) {
  // Three SHA-1 digests give 60 bytes, so a 67-byte target needs a fourth of which 7 bytes are
  // used. This covers both the counter and the cut-off end.
  std::vector<uint8_t> seed(45);
  for (size_t k = 0; k < seed.size(); ++k)
    seed[k] = (uint8_t)(k * 7 + 1);
  // A target that is not all zero tells XOR from plain overwriting.
  std::vector<uint8_t> target(67);
  for (size_t k = 0; k < target.size(); ++k)
    target[k] = (uint8_t)(255 - k);
  std::vector<std::string> expected = PythonRun(
      "import hashlib\n"
      "seed = bytes((k * 7 + 1) & 255 for k in range(45))\n"
      "mask = b''.join(hashlib.sha1(seed + c.to_bytes(4, 'big')).digest() for c in range(4))\n"
      "print(bytes(m ^ (255 - k) for k, m in enumerate(mask[:67])).hex())\n");
  ASSERT_EQ(expected.size(), 1u);
  ZelMgf1(seed.data(), (uint32_t)seed.size(), target.data(), (uint32_t)target.size());
  EXPECT_EQ(HexBytes(target.data(), target.size()), expected[0]);
}

}  // namespace
