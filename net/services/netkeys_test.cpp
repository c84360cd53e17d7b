/*
 * Checks the settings reader against an independent reading in Python, against the copy installed
 * beside the program and against damaged files. The tests load the peer settings file, write
 * altered copies to the temporary folder, load those by path and look at the record that
 * NetKeysGet returns. That record is shared by the whole process, so each test begins by loading
 * the peer file itself. Comparing across a load needs a copy taken beforehand, because the
 * returned pointer shows whatever was loaded last.
 */
#include "net/services/netkeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/crypt/crypt.h"
#include "testing/paths.h"
#include "testing/peers/peer.h"
#include "testing/python.h"

namespace {

// Widens char by char without decoding UTF-8, so it suits ASCII paths.
std::u16string Wide(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

std::string WriteTemp(const std::string &name, const std::string &text) {
  std::string path = testing::TempDir() + name;
  // Binary mode keeps the CR LF pairs and the null byte of the test texts as they are.
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

std::string ReadFile(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return text;
  for (int c; (c = fgetc(f)) != EOF;)
    text += (char)c;
  fclose(f);
  return text;
}

// The settings text with one setting's value replaced.
std::string Replaced(const std::string &text, const std::string &name, const std::string &value) {
  // The leading newline and trailing blank pin the match to a whole name at a line start. For
  // "\nkey-fold 1 2\n" the match is at 0, and 0 + 8 + 2 = 10 is the index of the value.
  size_t at = text.find("\n" + name + " ") + name.size() + 2;
  size_t end = text.find('\n', at);
  return text.substr(0, at) + value + text.substr(end);
}

TEST(NetKeys, InstalledFileMatchesPythonReading) {
  ASSERT_TRUE(NetKeysLoad(Wide(PeerKeysPath()).c_str()));
  const NetKeys *keys = NetKeysGet();
  ASSERT_TRUE(keys);
  // Python reads each value as one big integer and writes it little-endian, so the byte order is
  // checked without sharing any code with ParseHex.
  std::vector<std::string> lines = PythonRun(
      "v = {}\n"
      "for line in open('" + PeerKeysPath() + "'):\n"
          "    line = line.strip()\n"
          "    if line and not line.startswith('#'):\n"
          "        n, _, r = line.partition(' ')\n"
          "        v[n] = r.split()\n"
          "h = lambda name, size: int(v[name][0], 16).to_bytes(size, 'little').hex()\n"
          "print(h('key-version', 4) + h('key-generator', 4) + h('key-modulus', 64) + "
          "h('key-server-value', 64))\n"
          "print(''.join(int(w, 16).to_bytes(4, 'little').hex() for w in v['cipher-mix']))\n"
          "print(h('login-modulus', 256))\n"
          "print(h('login-exponent', 3))\n"
          "print(''.join(int(w, 16).to_bytes(4, 'little').hex() for w in v['key-fold']))\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(HexBytes(keys->agreeBlock, sizeof(keys->agreeBlock)), lines[0]);
  // Words are compared as they lie in memory, which equals Python's output on a little-endian
  // machine.
  EXPECT_EQ(HexBytes(keys->cipherMix, sizeof(keys->cipherMix)), lines[1]);
  EXPECT_EQ(HexBytes(keys->loginModulus, sizeof(keys->loginModulus)), lines[2]);
  EXPECT_EQ(HexBytes(keys->loginExponent, sizeof(keys->loginExponent)), lines[3]);
  EXPECT_EQ(HexBytes(keys->foldMix, sizeof(keys->foldMix)), lines[4]);

  // The text records' key fold takes its constants from here: the settings
  // alone decide its result.
  const uint8_t key[3] = {1, 2, 3};
  TArray<uint8_t> folded, again;
  CryptKeyFold(CRYPT_RC4, sizeof(key), key, &folded);
  // Forty zero digits stand for 20 zero bytes: the fold must have produced something.
  EXPECT_NE(HexBytes(folded.Ptr(), 20), std::string(40, '0'));
  std::string path = WriteTemp("netkeys_fold.cfg", Replaced(ReadFile(PeerKeysPath()), "key-fold",
                                                            "1 2 3 4 5 6 7 8"));
  bool loaded = NetKeysLoad(Wide(path).c_str());
  remove(path.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(NetKeysGet()->foldMix[7], 8u);
  CryptKeyFold(CRYPT_RC4, sizeof(key), key, &again);
  EXPECT_NE(HexBytes(folded.Ptr(), 20), HexBytes(again.Ptr(), 20));
  // The altered fold constants would otherwise stay in use for the rest of the process.
  ASSERT_TRUE(NetKeysLoad(Wide(PeerKeysPath()).c_str()));
}

TEST(NetKeys, InstalledBesideTheProgram) {
  ASSERT_TRUE(NetKeysLoad(Wide(PeerKeysPath()).c_str()));
  // Copied by value, since the next load overwrites the record behind the pointer.
  NetKeys source = *NetKeysGet();
  ASSERT_TRUE(NetKeysLoad(Wide(BuildPath("yv/main/netkeys.cfg")).c_str()));
  EXPECT_EQ(memcmp(NetKeysGet(), &source, sizeof(source)), 0);
}

TEST(NetKeys, BadFilesLeaveTheKeysInUse) {
  ASSERT_TRUE(NetKeysLoad(Wide(PeerKeysPath()).c_str()));
  NetKeys before = *NetKeysGet();

  // A good file to break line by line.
  std::string good = ReadFile(PeerKeysPath());
  // Cuts from the newline before the line up to the one that ends it, so the neighbouring lines
  // stay separate.
  auto without = [&](const std::string &name) {
    size_t at = good.find("\n" + name + " ");
    size_t end = good.find('\n', at + 1);
    return good.substr(0, at) + good.substr(end);
  };
  auto replaced = [&](const std::string &name, const std::string &value) {
    return Replaced(good, name, value);
  };
  // Most texts break one rule each. The short key modulus has 126 of its 128 digits, while the
  // short login modulus has all 512 but a zero top byte, so it passes the length check and fails
  // the one after it.
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"setting missing", without("cipher-mix")},
      {"short modulus", replaced("key-modulus", std::string(126, 'a'))},
      {"not hexadecimal", replaced("key-generator", "0000000g")},
      {"nine mixing words", replaced("cipher-mix", "1 2 3 4 5 6 7 8 9")},
      {"seven fold words", replaced("key-fold", "1 2 3 4 5 6 7")},
      {"fold setting missing", without("key-fold")},
      {"eleven mixing words",
       replaced("cipher-mix", "00000001 00000002 00000003 00000004 00000005 00000006 00000007 "
                              "00000008 00000009 0000000a 0000000b")},
      {"short login modulus", replaced("login-modulus", "00" + std::string(510, 'f'))},
      {"repeated", good + "key-version 00000001\n"},
      {"unknown name", good + "key-versoin 00000001\n"},
      {"binary", std::string("\0\1\2", 3)},
  };
  for (const auto &c : cases) {
    std::string path = WriteTemp("netkeys_bad.cfg", c.text);
    EXPECT_FALSE(NetKeysLoad(Wide(path).c_str())) << c.what;
    remove(path.c_str());
    EXPECT_EQ(memcmp(NetKeysGet(), &before, sizeof(before)), 0) << c.what;
  }
  EXPECT_FALSE(NetKeysLoad(u"/nonexistent/netkeys.cfg"));

  // Comments, blank lines, CR LF and upper-case digits are fine.
  std::string loose;
  for (char ch : "# note\n\n" + without("key-modulus") + "\n")
    loose += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string modulus;
  // The modulus lies at bytes 8 to 71, least significant first; counting k down from 63 writes the
  // digits in the order the file uses.
  for (int k = 63; k >= 0; --k) {
    char digits[3];
    snprintf(digits, sizeof(digits), "%02X", before.agreeBlock[8 + k]);
    modulus += digits;
  }
  loose += "  key-modulus\t" + modulus + "  \r\n";
  std::string path = WriteTemp("netkeys_loose.cfg", loose);
  EXPECT_TRUE(NetKeysLoad(Wide(path).c_str()));
  remove(path.c_str());
  EXPECT_EQ(memcmp(NetKeysGet(), &before, sizeof(before)), 0);
}

}  // namespace
