#include "engine/sound/mp3.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/python.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
  int32_t opened = 0;
  SndWaveFormat format = {};
  std::vector<int16_t> pcm;
  int32_t last = 0;  // what ended the loop
};

// Decodes the whole stream through Mp3Decode, one frame's room at a time.
Decoded DecodeAll(const Bytes &data) {
  Decoded out;
  auto mp = std::make_unique<Mp3State>();
  out.opened = Mp3Open(mp.get(), data.data(), (uint32_t)data.size(), &out.format);
  if (!out.opened)
    return out;
  uint8_t block[4608];
  for (;;) {
    uint8_t *dst = block;
    uint32_t room = sizeof(block);
    out.last = Mp3Decode(mp.get(), &dst, &room);
    size_t n = (size_t)(dst - block);
    EXPECT_EQ(n, sizeof(block) - room);
    const int16_t *samples = (const int16_t *)block;
    out.pcm.insert(out.pcm.end(), samples, samples + n / 2);
    if (out.last != 1)
      return out;
  }
}

std::vector<int16_t> ReadS16(const ScratchFolder &folder, const char *name) {
  Bytes raw = folder.Read(name);
  std::vector<int16_t> out(raw.size() / 2);
  memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

class Mp3Test : public testing::Test {
protected:
  static void SetUpTestSuite() { Mp3Startup(); }
};

// Test signals through the standard encoder, compared with two other
// decoders: a tone, noise and clicks, so that long, short and mixed
// windows and the stereo modes all occur.
struct EncodeCase {
  const char *name;
  uint32_t rate;
  uint32_t channels;
  const char *mode;  // lame's -m
  uint32_t kbps;
};

const EncodeCase ENCODE_CASES[] = {
    {"m1_44100_mono", 44100, 1, "m", 64},   {"m1_44100_stereo", 44100, 2, "s", 128},
    {"m1_44100_joint", 44100, 2, "j", 96},  {"m1_48000_joint", 48000, 2, "j", 128},
    {"m1_32000_joint", 32000, 2, "j", 64},  {"m1_32000_mono", 32000, 1, "m", 48},
    {"m2_22050_joint", 22050, 2, "j", 48},  {"m2_24000_mono", 24000, 1, "m", 32},
    {"m2_16000_stereo", 16000, 2, "s", 48}, {"m25_11025_mono", 11025, 1, "m", 24},
    {"m25_12000_joint", 12000, 2, "j", 32},
};

const char *ENCODE_SCRIPT = R"(
import os, random, struct, subprocess, sys, wave, math, shutil
folder = sys.argv[1]
random.seed(7)
for line in sys.stdin:
    name, rate, channels, mode, kbps = line.split()
    rate, channels = int(rate), int(channels)
    frames = rate * 6 // 10
    samples = []
    for i in range(frames):
        t = i / rate
        tone = 0.4 * math.sin(2 * math.pi * 440 * t)
        noise = random.uniform(-0.15, 0.15) if i > frames // 3 else 0.0
        click = 0.9 if i % (rate // 5) < 3 else 0.0
        left = tone + noise + click
        right = 0.3 * math.sin(2 * math.pi * 660 * t) + noise - click
        for v in ([left, right] if channels == 2 else [left]):
            samples.append(max(-32768, min(32767, int(v * 20000))))
    wav = os.path.join(folder, name + ".wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    mp3 = os.path.join(folder, name + ".mp3")
    subprocess.run(["lame", "-t", "--quiet", "-m", mode, "-b", kbps,
                    "--resample", str(rate / 1000), wav, mp3], check=True)
    with open(os.path.join(folder, name + ".mpg123"), "wb") as out:
        subprocess.run(["mpg123", "--no-gapless", "-q", "-s", mp3], stdout=out, check=True)
    if shutil.which("ffmpeg"):
        subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-i", mp3, "-f", "s16le",
                        os.path.join(folder, name + ".ffmpeg")], check=True)
print("done")
)";

bool HaveTool(const char *name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

TEST_F(Mp3Test, MatchesReferenceDecoders) {
  ASSERT_TRUE(HaveTool("lame") && HaveTool("mpg123")) << "tools/setup.sh installs lame and mpg123";
  ScratchFolder folder;
  std::string input;
  for (const EncodeCase &c : ENCODE_CASES)
    input += std::string(c.name) + " " + std::to_string(c.rate) + " " +
             std::to_string(c.channels) + " " + c.mode + " " + std::to_string(c.kbps) + "\n";
  std::string script = std::string("import sys; sys.argv = ['', '") + folder.Native() + "']\n" +
                       ENCODE_SCRIPT;
  ASSERT_EQ(PythonRun(script, input), std::vector<std::string>{"done"});
  bool ffmpeg = HaveTool("ffmpeg");

  for (const EncodeCase &c : ENCODE_CASES) {
    SCOPED_TRACE(c.name);
    Bytes mp3 = folder.Read((std::string(c.name) + ".mp3").c_str());
    Decoded ours = DecodeAll(mp3);
    ASSERT_EQ(ours.opened, 1);
    EXPECT_EQ(ours.format.formatTag, SND_WAVE_FORMAT_PCM);
    EXPECT_EQ(ours.format.channels, c.channels);
    EXPECT_EQ(ours.format.samplesPerSec, c.rate);
    EXPECT_EQ(ours.format.bitsPerSample, 16);
    EXPECT_EQ(ours.format.blockAlign, c.channels * 2);
    EXPECT_EQ(ours.format.avgBytesPerSec, c.rate * c.channels * 2);
    EXPECT_EQ(ours.last, 0);  // the end of the data

    std::vector<std::pair<const char *, std::vector<int16_t>>> oracles;
    oracles.emplace_back("mpg123", ReadS16(folder, (std::string(c.name) + ".mpg123").c_str()));
    if (ffmpeg)
      oracles.emplace_back("ffmpeg", ReadS16(folder, (std::string(c.name) + ".ffmpeg").c_str()));
    for (auto &[oracle, ref] : oracles) {
      SCOPED_TRACE(oracle);
      ASSERT_EQ(ours.pcm.size(), ref.size());
      int worst = 0;
      size_t at = 0;
      for (size_t i = 0; i < ref.size(); ++i) {
        int d = abs(ours.pcm[i] - ref[i]);
        if (d > worst)
          worst = d, at = i;
      }
      EXPECT_LE(worst, 2) << "at sample " << at << " of " << ref.size();
    }
  }
}

}  // namespace
