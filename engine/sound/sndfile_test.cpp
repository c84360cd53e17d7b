/*
 * Checks header parsing against bytes packed by Python's struct module, and PCM trimming against
 * byte counts worked out by hand.
 */
#include "engine/sound/sndfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/python.h"

namespace {

TEST(SndFile, HeaderAgainstStructPack) {
  // In order: a plain header, one followed by a data byte, a wrong third letter, and a header cut
  // to 10 bytes.
  std::vector<std::string> lines = PythonRun(R"(
import struct
print(struct.pack('<3sII', b'QMP', 1152, 0).hex())
print(struct.pack('<3sII', b'QMP', 7, 0x01020304).hex() + "ff")
print(struct.pack('<3sII', b'QMX', 1152, 0).hex())
print(struct.pack('<3sII', b'QMP', 1152, 0)[:10].hex())
)");
  ASSERT_EQ(lines.size(), 4u);
  struct Case {
    bool present;
    uint32_t lead, trail;
  } cases[] = {{true, 1152, 0}, {true, 7, 0x01020304}, {false, 0, 0}, {false, 0, 0}};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::vector<uint8_t> file = FromHex(lines[i]);
    // Starting at 99 shows that both outputs are set to 0 even when no header is found.
    uint32_t lead = 99, trail = 99;
    EXPECT_EQ(SndFileReadHeader(file.data(), (uint32_t)file.size(), &lead, &trail),
              cases[i].present);
    EXPECT_EQ(lead, cases[i].lead);
    EXPECT_EQ(trail, cases[i].trail);
  }
}

TEST(SndFile, TrimsWholeSampleFrames) {
  struct Case {
    uint32_t lead, trail, blockAlign, firstLeft, bytesLeft;
  } cases[] = {
      {1152, 0, 4, 2304, 8000 - 2304},  // 16-bit stereo: 2 units per frame
      {1, 0, 4, 0, 8000},               // half a frame: nothing, channels stay put
      {3, 1, 4, 4, 8000 - 4},           // 6 bytes in front round to 4, 2 at the end to 0
      {1, 1, 2, 2, 8000 - 4},           // mono
      {3000, 1000, 4, 0, 0},            // more than there is
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lead << " " << c.trail << " " << c.blockAlign);
    std::vector<uint8_t> pcm(8000);
    // Both bytes of a 16-bit unit hold its index modulo 256, so the first byte left tells how far
    // the data moved: 2304 / 2 = 1152, stored as 128.
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = (uint8_t)(i / 2);
    uint32_t left = SndFileTrimPcm(pcm.data(), 8000, c.lead, c.trail, 2, c.blockAlign);
    EXPECT_EQ(left, c.bytesLeft);
    if (left) {
      EXPECT_EQ(pcm[0], (uint8_t)(c.firstLeft / 2));
    }
  }
}

}  // namespace
