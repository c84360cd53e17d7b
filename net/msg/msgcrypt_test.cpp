/*
 * Checks the key agreement and the cipher against a second implementation in Python. Each
 * comparison collects its inputs as hex lines, feeds them to one Python run and compares the
 * printed lines with the results computed here, so both sides must keep the same order. Further
 * checks cover refused blocks, short keys, and decryption. SetUp loads the peers' key file first,
 * because both the parameter block and the cipher's mixing table come from it.
 */
#include "net/msg/msgcrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/services/bignum.h"
#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/python.h"

namespace {

std::string Hex(const CBigNum &n) {
  uint32_t bytes;
  const uint8_t *p = n.GetBytes(&bytes);
  return HexBytes(p, bytes);
}

// The peers' own reading of the keys and their cipher.
std::string PeerPrelude() {
  return "import sys\nsys.path.insert(0, '" + PeerSourcePath("testing/peers") +
         "')\nfrom netkeys import Keys, Rc4, word_image\nkeys = Keys('" + PeerKeysPath() +
         "', '" + PeerSourcePath("testing/peers/netkeys_private.cfg") + "')\n";
}

class MsgCryptTest : public testing::Test {
protected:
  void SetUp() override {
    std::string path = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(path.begin(), path.end()).c_str()));
  }
};

TEST_F(MsgCryptTest, KeyAgreementMeetsTheServersSecret) {
  uint32_t bytes = 0;
  const uint8_t *params = MsgKeyGetParams(&bytes);
  ASSERT_EQ(bytes, 136u);
  std::string input;
  std::vector<std::string> shared;
  for (int round = 0; round < 3; ++round) {
    uint8_t secret[20];
    // Wraps modulo 256; round 1 starts 50, 61, 72. Each round's secret differs, which the last
    // check relies on.
    for (int k = 0; k < 20; ++k)
      secret[k] = (uint8_t)(round * 50 + k * 11);
    CBigNum s, p;
    MsgKeyAgree(bytes, params, sizeof(secret), secret, &s, &p);
    ASSERT_GT(s.Count(), 0u);
    ASSERT_LE(p.Count(), 16u);
    shared.push_back(Hex(s));
    input += Hex(p) + "\n";
  }
  // The server sees only the public value: public^x = g^(E x) = y^E.
  std::vector<std::string> expected =
      PythonRun(PeerPrelude() +
                    "for line in sys.stdin:\n"
                    "    a = int.from_bytes(bytes.fromhex(line.strip()), 'little')\n"
                    "    print(word_image(pow(a, keys.x, keys.p)).hex())\n",
                input);
  EXPECT_EQ(expected, shared);
  EXPECT_NE(shared[0], shared[1]);
}

TEST_F(MsgCryptTest, OtherBlocksGiveEmptyResults) {
  uint32_t bytes = 0;
  const uint8_t *params = MsgKeyGetParams(&bytes);
  // One byte longer than a good block, so that the 137-byte call names memory that exists.
  uint8_t block[137];
  memcpy(block, params, 136);
  uint8_t secret[20] = {1, 2, 3};
  CBigNum s, p;
  MsgKeyAgree(135, block, 20, secret, &s, &p);
  EXPECT_EQ(s.Count() + p.Count(), 0u);
  MsgKeyAgree(137, block, 20, secret, &s, &p);
  EXPECT_EQ(s.Count() + p.Count(), 0u);
  block[0] = 2;
  MsgKeyAgree(136, block, 20, secret, &s, &p);
  EXPECT_EQ(s.Count() + p.Count(), 0u);
  // A server value not below the modulus.
  memcpy(block, params, 136);
  // Makes the server value equal to the modulus, the smallest value that must be refused for its
  // size.
  memcpy(block + 72, block + 8, 64);
  MsgKeyAgree(136, block, 20, secret, &s, &p);
  EXPECT_EQ(s.Count() + p.Count(), 0u);
  block[0] = 2;
  // Results of a good block are cleared by a later bad one.
  MsgKeyAgree(136, params, 20, secret, &s, &p);
  EXPECT_GT(s.Count(), 0u);
  MsgKeyAgree(136, block, 20, secret, &s, &p);
  EXPECT_EQ(s.Count() + p.Count(), 0u);
}

TEST_F(MsgCryptTest, CipherMatchesPeerForEveryKeyLength) {
  std::string input;
  std::vector<std::string> ours;
  uint8_t plain[300];
  for (int k = 0; k < 300; ++k)
    plain[k] = (uint8_t)(k * 3);
  // Length 0 is included: no key byte is read, and the key is all padding. It is written as a
  // dash, because Python would otherwise get an empty line.
  for (uint32_t keyBytes = 0; keyBytes <= 20; ++keyBytes) {
    uint8_t key[20];
    for (uint32_t k = 0; k < keyBytes; ++k)
      key[k] = (uint8_t)(keyBytes * 17 + k);
    MsgCipherState state;
    MsgCipherInit(&state, keyBytes, key);
    uint8_t out[300];
    // In two pieces: the state carries over.
    MsgCipherApply(&state, 7, plain, out);
    // 7 + 293 = 300 bytes. Python applies its cipher to the whole text at once, so a state lost
    // between calls would show from byte 7 on.
    MsgCipherApply(&state, 293, plain + 7, out + 7);
    ours.push_back(HexBytes(out, sizeof(out)));
    input += (keyBytes ? HexBytes(key, keyBytes) : std::string("-")) + "\n";
  }
  std::vector<std::string> expected =
      PythonRun(PeerPrelude() +
                    "plain = bytes(k * 3 & 255 for k in range(300))\n"
                    "for line in sys.stdin:\n"
                    "    key = b'' if line.strip() == '-' else bytes.fromhex(line.strip())\n"
                    "    print(Rc4(key, keys.mix).apply(plain).hex())\n",
                input);
  EXPECT_EQ(expected, ours);

  // A short key is the same key padded with zeros.
  uint8_t shortKey[3] = {9, 8, 7}, padded[20] = {9, 8, 7};
  MsgCipherState a, b;
  MsgCipherInit(&a, 3, shortKey);
  MsgCipherInit(&b, 20, padded);
  EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
  // Decryption is the same operation.
  uint8_t text[5] = {'h', 'e', 'l', 'l', 'o'}, back[5];
  MsgCipherInit(&a, 3, shortKey);
  MsgCipherInit(&b, 3, shortKey);
  // Encrypts in place. b starts from the same key and so from the same state, and applying it to
  // the cipher text restores the word.
  MsgCipherApply(&a, 5, text, text);
  MsgCipherApply(&b, 5, text, back);
  EXPECT_EQ(memcmp(back, "hello", 5), 0);
}

TEST(MsgCryptDeathTest, LongKeyAsserts) {
  uint8_t key[21] = {};
  MsgCipherState state;
  // One byte above the limit of 20. The assertion exits, so it runs in a child process.
  EXPECT_EXIT(MsgCipherInit(&state, 21, key), testing::ExitedWithCode(1), "init");
}

}  // namespace
