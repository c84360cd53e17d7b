/*
 * Checks patch signature verification against keys and signatures that a separate Python tool
 * makes at run time. The suite setup builds one 5000-byte image, sends it to the script as hex,
 * and stores the three public keys and five signatures that come back in statics shared by both
 * tests. One test passes the key directly and walks a table of good and damaged inputs; the other
 * lets the check find its key in the environment. Damaged variants are made on copies, so the
 * shared data stays as the setup left it.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/os/ospatch.h"
#include "base/rtl/prop.h"
#include "testing/paths.h"
#include "testing/python.h"

// Keys and signatures made by the signing tool with openssl: an
// implementation of its own, so that a fault in the check cannot cancel out.
// Key "a" signs the image with each build number given, the others with
// the first.
static const char SIGN_SCRIPT[] = R"(
import os, subprocess, sys, tempfile
tool = os.path.join(sys.argv[1], "tools", "signimage.py")
builds = sys.argv[2:]
image = bytes.fromhex(sys.stdin.read().strip())
with tempfile.TemporaryDirectory() as d:
    def run(*args):
        return subprocess.run([sys.executable, tool, *args], check=True,
                              capture_output=True, text=True).stdout.strip()
    with open(os.path.join(d, "image"), "wb") as f:
        f.write(image)
    for name, bits in (("a", "2048"), ("b", "2048"), ("short", "1024")):
        key = os.path.join(d, name + ".pem")
        run("keygen", key, bits)
        print(run("pubkey", key))
        for build in builds if name == "a" else builds[:1]:
            sig = os.path.join(d, name + ".sig")
            run("sign", key, os.path.join(d, "image"), build, sig)
            print(open(sig, "rb").read().hex())
)";

// Builds of the signed programs: newer than this one, the same, older.
static const uint32_t NEWER = ProductGetBuild() + 1, SAME = ProductGetBuild(),
                      OLDER = ProductGetBuild() - 1;

// The three sigA members cover the same image under key A and differ in the build signed with it:
// NEWER, SAME and OLDER. sigB and sigShort are for NEWER. Signatures are decoded to bytes, while
// keys stay the text the tool printed.
struct Signed {
  std::string keyA, keyB, keyShort;
  std::vector<uint8_t> sigA, sigASame, sigAOlder, sigB, sigShort;
};

class ReleaseSignature : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // A fixed pattern, the same on each run: byte 0 is 7, byte 8 is 255, and byte 9 wraps from 286
    // to 30.
    for (int i = 0; i < 5000; ++i)
      s_image.push_back((uint8_t)(i * 31 + 7));
    std::ostringstream script;
    // The arguments are planted by assigning sys.argv ahead of the script. Element 0 is only a
    // filler, since the script reads the source root from argv[1] and the builds from argv[2:].
    // NEWER must come first: keys "b" and "short" sign only the first build.
    script << "import sys\nsys.argv = ['', '" << SourcePath("") << "', '" << NEWER << "', '" << SAME
           << "', '" << OLDER << "']\n"
           << SIGN_SCRIPT;
    std::vector<std::string> out = PythonRun(script.str(), HexBytes(s_image.data(), s_image.size()));
    // Key A with three signatures, then two keys with one each: 4 + 2 + 2 lines, in the order
    // printed. The fixed indexes below depend on it.
    ASSERT_EQ(out.size(), 8u);
    s_signed.keyA = out[0];
    s_signed.sigA = FromHex(out[1]);
    s_signed.sigASame = FromHex(out[2]);
    s_signed.sigAOlder = FromHex(out[3]);
    s_signed.keyB = out[4];
    s_signed.sigB = FromHex(out[5]);
    s_signed.keyShort = out[6];
    s_signed.sigShort = FromHex(out[7]);
  }
  static std::vector<uint8_t> s_image;
  static Signed s_signed;
};
std::vector<uint8_t> ReleaseSignature::s_image;
Signed ReleaseSignature::s_signed;

TEST_F(ReleaseSignature, OnlyTheReleaseKeysSignatureOverTheseBytesIsAccepted) {
  const Signed &s = s_signed;
  std::vector<uint8_t> flippedImage = s_image;
  // A single bit differs and the size stays 5000, so only the content can give the change away.
  flippedImage[1234] ^= 0x01;
  std::vector<uint8_t> flippedSig = s.sigA;
  flippedSig[100] ^= 0x80;
  std::vector<uint8_t> truncatedSig(s.sigA.begin(), s.sigA.end() - 1);
  std::vector<uint8_t> paddedSig = s.sigA;
  // A leading zero leaves a big-endian number unchanged, so only the length tells this signature
  // from the good one.
  paddedSig.insert(paddedSig.begin(), 0);
  std::vector<uint8_t> truncatedImage(s_image.begin(), s_image.end() - 1);
  std::vector<uint8_t> extendedImage = s_image;
  extendedImage.push_back(0);
  // Same length as key A, but "G" is just past the hexadecimal digits.
  std::string odd = s.keyA.substr(0, s.keyA.size() - 1) + "G";

  // The build is part of what is signed: a genuine signature for OLDER gives OLDER_BUILD, but the
  // same bytes presented as NEWER give INVALID. An unusable key gives NO_KEY, even when the
  // signature was made with that very key, as in the 1024-bit row.
  struct Case {
    const char *name;
    std::string key;
    const std::vector<uint8_t> *image;
    uint32_t build;
    const std::vector<uint8_t> *signature;
    OsPatchSignatureResult expected;
  } cases[] = {
      {"good", s.keyA, &s_image, NEWER, &s.sigA, OS_PATCH_SIGNATURE_VALID},
      {"same build", s.keyA, &s_image, SAME, &s.sigASame, OS_PATCH_SIGNATURE_VALID},
      {"older build", s.keyA, &s_image, OLDER, &s.sigAOlder, OS_PATCH_SIGNATURE_OLDER_BUILD},
      {"other build than signed", s.keyA, &s_image, NEWER + 1, &s.sigA,
       OS_PATCH_SIGNATURE_INVALID},
      {"older signature given a newer build", s.keyA, &s_image, NEWER, &s.sigAOlder,
       OS_PATCH_SIGNATURE_INVALID},
      {"other key's signature", s.keyA, &s_image, NEWER, &s.sigB, OS_PATCH_SIGNATURE_INVALID},
      {"checked with the other key", s.keyB, &s_image, NEWER, &s.sigA,
       OS_PATCH_SIGNATURE_INVALID},
      {"flipped image byte", s.keyA, &flippedImage, NEWER, &s.sigA, OS_PATCH_SIGNATURE_INVALID},
      {"flipped signature bit", s.keyA, &s_image, NEWER, &flippedSig,
       OS_PATCH_SIGNATURE_INVALID},
      {"truncated signature", s.keyA, &s_image, NEWER, &truncatedSig,
       OS_PATCH_SIGNATURE_INVALID},
      {"signature with a zero in front", s.keyA, &s_image, NEWER, &paddedSig,
       OS_PATCH_SIGNATURE_INVALID},
      {"truncated image", s.keyA, &truncatedImage, NEWER, &s.sigA, OS_PATCH_SIGNATURE_INVALID},
      {"extended image", s.keyA, &extendedImage, NEWER, &s.sigA, OS_PATCH_SIGNATURE_INVALID},
      {"key of 1024 bits", s.keyShort, &s_image, NEWER, &s.sigShort, OS_PATCH_SIGNATURE_NO_KEY},
      {"key that is not hexadecimal", odd, &s_image, NEWER, &s.sigA, OS_PATCH_SIGNATURE_NO_KEY},
      {"key without exponent", s.keyA.substr(s.keyA.find(':')), &s_image, NEWER, &s.sigA,
       OS_PATCH_SIGNATURE_NO_KEY},
      {"empty key", "", &s_image, NEWER, &s.sigA, OS_PATCH_SIGNATURE_NO_KEY},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the trace names the row that
  // failed.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OsPatchCheckSignatureWithKey(c.key.c_str(), c.image->data(),
                                           (uint32_t)c.image->size(), c.build,
                                           c.signature->data(), (uint32_t)c.signature->size()),
              c.expected);
  }
}

// The key comes from the environment; without it nothing is accepted.
TEST_F(ReleaseSignature, KeyIsReadFromTheSetting) {
  const Signed &s = s_signed;
  // The variable belongs to the whole process, so a value inherited from the caller's environment
  // has to go before the missing-key case means anything.
  unsetenv(OS_PATCH_KEY_VARIABLE);
  EXPECT_EQ(OsPatchCheckSignature(s_image.data(), (uint32_t)s_image.size(), NEWER, s.sigA.data(),
                                  (uint32_t)s.sigA.size()),
            OS_PATCH_SIGNATURE_NO_KEY);
  EXPECT_FALSE(OsPatchVerifySignature(s_image.data(), (uint32_t)s_image.size(), NEWER, s.sigA.data(),
                                      (uint32_t)s.sigA.size()));
  setenv(OS_PATCH_KEY_VARIABLE, s.keyA.c_str(), 1);
  EXPECT_TRUE(OsPatchVerifySignature(s_image.data(), (uint32_t)s_image.size(), NEWER, s.sigA.data(),
                                     (uint32_t)s.sigA.size()));
  // The signature accepted a moment ago must now fail, which shows that the variable is read again
  // and not remembered from the earlier call.
  setenv(OS_PATCH_KEY_VARIABLE, s.keyB.c_str(), 1);
  EXPECT_FALSE(OsPatchVerifySignature(s_image.data(), (uint32_t)s_image.size(), NEWER, s.sigA.data(),
                                      (uint32_t)s.sigA.size()));
  unsetenv(OS_PATCH_KEY_VARIABLE);
}
