/*
 * Checks the MP3 decoder by decoding whole streams and comparing the PCM. Python scripts make the
 * streams, with lame or by writing frames bit by bit, and leave them in a scratch folder from
 * which the tests read them back. The larger tests hold the normal decode against the plain one
 * sample for sample, and against other decoders within a difference of 2. The later ones use short
 * encoded tones to look at what Mp3Open and Mp3Decode return at the limits of search, room and
 * format. The decoder's tables must exist before a stream is decoded, which the shared fixture
 * sees to.
 */
#include "engine/sound/mp3.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/sound/mp3_internal.h"
#include "engine/sound/sndfile.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One run over a stream. When the open fails, opened and last are both 0 and pcm is empty, so a
// caller must look at opened to tell this from a stream that simply ended.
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
  // The largest frame there is: 1152 samples for each of 2 channels at 2 bytes, 4608 bytes. As the
  // whole block is offered for every frame, the result -2 should not arise here.
  uint8_t block[4608];
  for (;;) {
    uint8_t *dst = block;
    uint32_t room = sizeof(block);
    out.last = Mp3Decode(mp.get(), &dst, &room);
    // Mp3Decode reports the written bytes twice, by advancing dst and by lowering room; the check
    // below holds the two to the same count.
    size_t n = (size_t)(dst - block);
    EXPECT_EQ(n, sizeof(block) - room);
    const int16_t *samples = (const int16_t *)block;
    out.pcm.insert(out.pcm.end(), samples, samples + n / 2);
    // Tested after the samples are appended, so PCM delivered together with an unexpected result
    // would still show up in the comparisons.
    if (out.last != 1)
      return out;
  }
}

// The same through the reference paths: bit-at-a-time Huffman decoding and
// scalar filterbank arithmetic.
Decoded DecodeAllPlain(const Bytes &data) {
  // The switch outlives this call, so it must be set back before returning; otherwise later calls
  // of DecodeAll would run the plain paths too and compare them with themselves.
  Mp3UsePlainDecoder(true);
  Decoded out = DecodeAll(data);
  Mp3UsePlainDecoder(false);
  return out;
}

// The first sample where two decodes part (the shorter length when one ends
// early), or -1 when they are the same.
ptrdiff_t FirstMismatch(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return (ptrdiff_t)i;
  // One decode may be a prefix of the other: lengths 4 and 6 with equal starts give 4, the first
  // index that only the longer one has.
  return a.size() == b.size() ? -1 : (ptrdiff_t)n;
}

std::vector<int16_t> ReadS16(const ScratchFolder &folder, const char *name) {
  Bytes raw = folder.Read(name);
  // An odd last byte is dropped by the division, and the copy below takes its length from out, not
  // from raw, so that it cannot write past the samples.
  std::vector<int16_t> out(raw.size() / 2);
  memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

class Mp3Test : public testing::Test {
protected:
  // Runs once before the first test of a suite. Mp3StreamTest inherits it and calls it again for
  // its own suite, which is harmless because Mp3Startup does nothing the second time.
  static void SetUpTestSuite() { Mp3Startup(); }
};

// Test signals through the standard encoder, compared with two other
// decoders: a tone, noise and clicks, so that long, short and mixed
// windows and the stereo modes all occur.
struct EncodeCase {
  // Also the stem of the files the script writes. It must hold no blanks, since the script splits
  // each input line at them.
  const char *name;
  uint32_t rate;
  uint32_t channels;
  const char *mode;  // lame's -m
  uint32_t kbps;
};

// Covers the nine sampling rates of the three MPEG versions: 32000 and above are MPEG-1, 16000 to
// 24000 MPEG-2, the rest MPEG-2.5, as the prefixes m1, m2 and m25 say.
const EncodeCase ENCODE_CASES[] = {
    {"m1_44100_mono", 44100, 1, "m", 64},   {"m1_44100_stereo", 44100, 2, "s", 128},
    {"m1_44100_joint", 44100, 2, "j", 96},  {"m1_48000_joint", 48000, 2, "j", 128},
    {"m1_32000_joint", 32000, 2, "j", 64},  {"m1_32000_mono", 32000, 1, "m", 48},
    {"m2_22050_joint", 22050, 2, "j", 48},  {"m2_24000_mono", 24000, 1, "m", 32},
    {"m2_16000_stereo", 16000, 2, "s", 48}, {"m25_11025_mono", 11025, 1, "m", 24},
    {"m25_12000_joint", 12000, 2, "j", 32}, {"m25_8000_mono", 8000, 1, "m", 16},
    {"m25_8000_joint", 8000, 2, "j", 24},
};

// Writes 0.35 seconds of signal per input line and leaves a .wav, .mp3 and .mpg123 file for each,
// plus .ffmpeg where that tool exists. lame's -t leaves out its info frame and --no-gapless stops
// mpg123 from trimming, so that the decoders can be compared from the first sample and at full
// length. The fixed seed keeps the noise the same from run to run.
const char *ENCODE_SCRIPT = R"(
import os, random, struct, subprocess, sys, wave, math, shutil
folder = sys.argv[1]
random.seed(7)
names = []
for line in sys.stdin:
    name, rate, channels, mode, kbps = line.split()
    rate, channels = int(rate), int(channels)
    frames = rate * 35 // 100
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
    names.append(name)
# One ffmpeg for all files: it is slow to start.
if shutil.which("ffmpeg"):
    command = ["ffmpeg", "-v", "quiet", "-y"]
    for name in names:
        command += ["-i", os.path.join(folder, name + ".mp3")]
    for i, name in enumerate(names):
        command += ["-map", "%d:a" % i, "-f", "s16le", os.path.join(folder, name + ".ffmpeg")]
    subprocess.run(command, check=True)
print("done")
)";

// The largest difference of two sample runs; a length mismatch counts
// as everything differing.
int MaxDifference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
  // Two 16-bit samples differ by 65535 at most, so 65536 exceeds every real difference and fails
  // any tolerance a caller may set.
  if (a.size() != b.size())
    return 65536;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, abs(a[i] - b[i]));
  return worst;
}

// The shell looks the name up on the path, and its exit status of 0 means found. The name goes
// into the command unquoted, so pass plain tool names only.
bool HaveTool(const char *name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Lame and mpg123 are required, and the test fails without them; ffmpeg is a second opinion that
// is used when present.
TEST_F(Mp3Test, MatchesReferenceDecoders) {
  ASSERT_TRUE(HaveTool("lame") && HaveTool("mpg123")) << "tools/setup.sh installs lame and mpg123";
  ScratchFolder folder;
  std::string input;
  // The field order must match the split in the script: name, rate, channels, mode, kbps.
  for (const EncodeCase &c : ENCODE_CASES)
    input += std::string(c.name) + " " + std::to_string(c.rate) + " " +
             std::to_string(c.channels) + " " + c.mode + " " + std::to_string(c.kbps) + "\n";
  // The script reads its folder from sys.argv[1], so this prefix sets the list by hand, with an
  // empty string in the place of the program name.
  std::string script = std::string("import sys; sys.argv = ['', '") + folder.Native() + "']\n" +
                       ENCODE_SCRIPT;
  // One Python run serves all cases. The script prints its single line last and every tool runs
  // with check=True, so a tool that fails leaves no "done" and stops the test here, before any
  // file is read.
  ASSERT_EQ(PythonRunShared(script, input), std::vector<std::string>{"done"});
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
    // The plain paths must match exactly; only the foreign decoders below, which may round
    // differently, get a tolerance.
    EXPECT_EQ(FirstMismatch(ours.pcm, DecodeAllPlain(mp3).pcm), -1);

    // The mpg123 entry has to come first, because the ffmpeg output is measured against oracles[0]
    // before it is let in.
    std::vector<std::pair<const char *, std::vector<int16_t>>> oracles;
    oracles.emplace_back("mpg123", ReadS16(folder, (std::string(c.name) + ".mpg123").c_str()));
    // The second decoder counts only where the two agree: they part on
    // some frames of the lower rates.
    if (ffmpeg) {
      std::vector<int16_t> other = ReadS16(folder, (std::string(c.name) + ".ffmpeg").c_str());
      // Output of another length is left out as well, since MaxDifference then returns 65536.
      if (MaxDifference(other, oracles[0].second) <= 2)
        oracles.emplace_back("ffmpeg", other);
    }
    for (auto &[oracle, ref] : oracles) {
      SCOPED_TRACE(oracle);
      // Ends the test on a length mismatch, so that the figure reported below is a true sample
      // difference and not the 65536 that stands for unequal lengths.
      ASSERT_EQ(ours.pcm.size(), ref.size());
      EXPECT_LE(MaxDifference(ours.pcm, ref), 2);
    }
  }
}

// The fast paths against the plain ones, sample for sample, on streams the
// encoder makes from random signals (tones, noise, clicks, silence, and
// passages loud enough to clip) at every rate, channel mode and bit rate
// kind, and on the same streams with random bytes damaged, which sends
// invalid codes, overlong big values and wild gains through both.
const char *RANDOM_SCRIPT = R"(
import os, random, struct, subprocess, sys, wave, math
folder = sys.argv[1]
for line in sys.stdin:
    name, rate, channels, mode, seed, rate_args = line.split(None, 5)
    rate, channels = int(rate), int(channels)
    rng = random.Random(int(seed))
    frames = rate // 2
    tones = [(rng.uniform(40, rate / 2.2), rng.uniform(0.05, 0.3)) for _ in range(rng.randrange(1, 5))]
    samples = []
    for i in range(frames):
        t = i / rate
        part = i * 8 // frames
        v = sum(a * math.sin(2 * math.pi * f * t) for f, a in tones)
        if part in (2, 5):
            v += rng.uniform(-0.5, 0.5)
        if part == 3:
            v = 0.0
        if part == 6:
            v *= 6
        if rng.random() < 0.002:
            v += rng.choice((-0.9, 0.9))
        pan = rng.uniform(-0.3, 0.3) if part == 5 else 0.6
        for c in range(channels):
            x = v if c == 0 else v * pan + 0.1 * math.sin(2 * math.pi * 97 * t)
            samples.append(max(-32768, min(32767, int(x * 24000))))
    wav = os.path.join(folder, name + ".wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    subprocess.run(["lame", "-t", "--quiet", "-m", mode] + rate_args.split() +
                   ["--resample", str(rate / 1000), wav, os.path.join(folder, name + ".mp3")], check=True)
print("done")
)";

// No outside decoder takes part here: the two paths only have to agree with each other, which
// makes damaged streams usable although they have no correct output.
TEST_F(Mp3Test, FastPathsMatchPlainOnRandomStreams) {
  ASSERT_TRUE(HaveTool("lame")) << "tools/setup.sh installs lame";
  struct Case {
    const char *name;
    uint32_t rate, channels;
    // The rate arguments may hold a blank, as in "-V 2", so they must stay the last field of the
    // input line: the script splits off five fields and keeps the rest whole.
    const char *mode, *rateArgs;
  } const cases[] = {
      {"r44_joint_vbr", 44100, 2, "j", "-V 2"},     {"r44_stereo_320", 44100, 2, "s", "-b 320"},
      {"r48_forced_ms", 48000, 2, "f", "-b 160"},   {"r32_mono_vbr", 32000, 1, "m", "-V 6"},
      {"r22_joint_abr", 22050, 2, "j", "--abr 56"}, {"r24_stereo", 24000, 2, "s", "-b 64"},
      {"r16_mono", 16000, 1, "m", "-b 8"},          {"r11_joint_vbr", 11025, 2, "j", "-V 4"},
      {"r12_mono", 12000, 1, "m", "-b 32"},         {"r8_joint", 8000, 2, "j", "-b 8"},
      {"r44_mono_low", 44100, 1, "m", "-b 32"},
  };
  ScratchFolder folder;
  std::string input;
  // Each case gets the next number, 100 for the first and 110 for the last, so the signals differ
  // between cases but repeat from run to run. Inserting a case changes the signals of those after
  // it.
  uint32_t seed = 100;
  for (const Case &c : cases)
    input += std::string(c.name) + " " + std::to_string(c.rate) + " " +
             std::to_string(c.channels) + " " + c.mode + " " + std::to_string(seed++) + " " +
             c.rateArgs + "\n";
  std::string script = std::string("import sys; sys.argv = ['', '") + folder.Native() + "']\n" +
                       RANDOM_SCRIPT;
  ASSERT_EQ(PythonRunShared(script, input), std::vector<std::string>{"done"});

  // One generator runs through all cases and rounds, so the damage is repeatable only as long as
  // their order and number stay the same.
  std::mt19937 rng(5);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes mp3 = folder.Read((std::string(c.name) + ".mp3").c_str());
    Decoded fast = DecodeAll(mp3), plain = DecodeAllPlain(mp3);
    ASSERT_EQ(fast.opened, 1);
    EXPECT_EQ(fast.format.samplesPerSec, c.rate);
    // The signal lasts half a second, 22050 samples per channel at 44100 Hz. The encoder adds its
    // delay and fills up the last frame, so the PCM may be longer but not shorter.
    EXPECT_GE(fast.pcm.size(), c.rate / 2 * c.channels);
    EXPECT_EQ(FirstMismatch(fast.pcm, plain.pcm), -1);
    // Damage after the first frames, so that the stream still opens.
    size_t from = mp3.size() / 8;
    for (uint32_t round = 0; round < 24; ++round) {
      SCOPED_TRACE(round);
      // Every round starts from the intact stream, so damage does not add up over the rounds.
      Bytes damaged = mp3;
      // Round 0 hits about one byte in 20, the others one in 100: for a stream of 20000 bytes that
      // is 1000 changes and then 200.
      size_t flips = damaged.size() / (round ? 100 : 20);
      // The position stays between from and the last byte. The mask lies in 1 to 255 and is never
      // 0, so each step really changes the byte it picks.
      for (size_t i = 0; i < flips; ++i)
        damaged[from + rng() % (damaged.size() - from)] ^= (uint8_t)(1 + rng() % 255);
      Decoded fastDamaged = DecodeAll(damaged), plainDamaged = DecodeAllPlain(damaged);
      // Nothing is said about how much a damaged stream yields, only that both paths stop for the
      // same reason and after the same samples.
      EXPECT_EQ(fastDamaged.last, plainDamaged.last);
      EXPECT_EQ(FirstMismatch(fastDamaged.pcm, plainDamaged.pcm), -1);
    }
  }

  // Every granule of the 320 kbit/s stream claims the longest data (4,095
  // bits) from the frame's own start, and all 576 lines in big values of the
  // table with the most linbits: the reads run past the data into older
  // bytes, and past the reservoir's end where frames start near it.
  Bytes overlong = folder.Read("r44_stereo_320.mp3");
  // Writes the low n bits of value, highest first, at an absolute bit position and leaves the
  // neighbouring bits alone. Bit 9, for example, lies in byte 1 under the mask 0x40.
  auto setBits = [&](size_t bit, uint32_t n, uint32_t value) {
    for (uint32_t i = 0; i < n; ++i, ++bit) {
      uint8_t mask = (uint8_t)(0x80 >> (bit & 7));
      overlong[bit >> 3] = (uint8_t)(value >> (n - 1 - i) & 1 ? overlong[bit >> 3] | mask
                                                                 : overlong[bit >> 3] & ~mask);
    }
  };
  uint32_t frames = 0;
  // The 36 bytes are the 4 of the header and the 32 of the side information of a stereo MPEG-1
  // frame, the part rewritten below, so no write goes past the end of the stream.
  for (size_t at = 0; at + 36 <= overlong.size(); ++frames) {
    // Finding a header at every computed offset also proves that the frame length used for the
    // step is right.
    ASSERT_EQ(overlong[at], 0xFF);
    ASSERT_EQ(overlong[at + 1], 0xFB);  // MPEG-1 layer III, no CRC
    size_t side = (at + 4) * 8;
    setBits(side, 9, 0);  // main data begins here
    // Two granules of two channels, 59 bits each, after 20 bits made of 9 for the main data start,
    // 3 private and 8 for sharing scalefactors. The last one ends at 20 + 4 * 59 = 256 bits,
    // exactly 32 bytes.
    for (uint32_t n = 0; n < 4; ++n) {
      size_t granule = side + 20 + 59 * n;
      setBits(granule, 12, 4095);
      // Big values are counted in pairs of lines, so 288 of them fill all 576.
      setBits(granule + 12, 9, 288);
      // Two fields in one write: the upper 8 bits are the global gain, 150, and the lower 4 the
      // scalefactor lengths, 0.
      setBits(granule + 21, 12, 150 << 4);  // quiet enough not to clip, no scalefactors
      // The top bit of the 16 stays 0, which means no window switching; the 15 below it select
      // table 31 for each of the three regions, so the region boundaries left in the stream make
      // no difference.
      setBits(granule + 33, 16, 31 << 10 | 31 << 5 | 31);  // long blocks, table 31
    }
    // At 320 kbit/s and 44.1 kHz a frame takes 144 * 320000 / 44100 bytes, rounded down to 1044,
    // and one more when the padding bit is set.
    at += 1044 + (overlong[at + 2] >> 1 & 1);
  }
  // Keeps the test from passing on a stream too short to bring frames near the end of the
  // reservoir.
  ASSERT_GT(frames, 10u);
  Decoded fast = DecodeAll(overlong), plain = DecodeAllPlain(overlong);
  // Every frame must still give its full PCM, 2304 samples over both channels, although its
  // lengths are wrong.
  EXPECT_EQ(fast.pcm.size(), frames * 1152u * 2);
  EXPECT_EQ(FirstMismatch(fast.pcm, plain.pcm), -1);
}

// Frames written bit by bit, for the coding tools the encoder never uses:
// intensity stereo (alone and with mid/side, over long and short blocks,
// with positions 0-7 where 7 marks a band without intensity) and mixed
// blocks (mono, stereo), beside window switching with mid/side. Every
// frame stands alone (no reservoir), at 320 kbit/s, 44.1 kHz; all spectral
// values come through Huffman table 1, so region boundaries do not matter.
const char *CRAFT_SCRIPT = R"(
import random, subprocess, sys, os, shutil
folder = sys.argv[1]
# Huffman table 1: |x|, |y| in 0..1; a sign bit follows each non-zero value.
TABLE1 = {(0, 0): "1", (0, 1): "001", (1, 0): "01", (1, 1): "000"}
SLEN = [(0,0),(0,1),(0,2),(0,3),(3,0),(1,1),(1,2),(1,3),(2,1),(2,2),(2,3),(3,1),(3,2),(3,3),(4,2),(4,3)]

def bits(value, n):
    return format(value, "0%db" % n) if n else ""

def huffman(values):
    out = []
    for i in range(0, len(values), 2):
        x, y = values[i], values[i + 1]
        out.append(TABLE1[(abs(x), abs(y))])
        if x: out.append("1" if x < 0 else "0")
        if y: out.append("1" if y < 0 else "0")
    return "".join(out)

def scalefactor_bits(gc):
    s1, s2 = SLEN[gc["compress"]]
    if gc["type"] == 2 and gc["mixed"]:
        counts = [s1] * 8 + [s1] * 9 + [s2] * 18
    elif gc["type"] == 2:
        counts = [s1] * 18 + [s2] * 18
    else:
        counts = [s1] * 11 + [s2] * 10
    return "".join(bits(random.randrange(1 << n) if n else 0, n) for n in counts)

def channel(rng, block_type, mixed, lines, density, compress):
    values = [rng.choice((-1, 1)) if rng.random() < density else 0 for _ in range(lines)]
    return {"type": block_type, "mixed": mixed, "compress": compress, "values": values,
            "gain": rng.randrange(170, 186), "sbg": [rng.randrange(3) for _ in range(3)],
            "scale": rng.randrange(2)}

def side_granule(gc, main):
    s = bits(len(main), 12) + bits(len(gc["values"]) // 2, 9) + bits(gc["gain"], 8) + bits(gc["compress"], 4)
    if gc["type"]:
        s += "1" + bits(gc["type"], 2) + bits(gc["mixed"], 1) + bits(1, 5) * 2
        s += "".join(bits(g, 3) for g in gc["sbg"])
    else:
        s += "0" + bits(1, 5) * 3 + bits(7, 4) + bits(7, 3)
    return s + "0" + bits(gc["scale"], 1) + "0"

def frame(channels, mode, mode_ext, granules):
    # MPEG-1 layer III, 320 kbit/s, 44.1 kHz, no CRC, no padding: 1044 bytes.
    header = "11111111111" + "11" + "01" + "1" + "1110" + "00" + "0" + "0" + bits(mode, 2) + bits(mode_ext, 2) + "0000"
    side = bits(0, 9) + ("00000" if channels == 1 else "000") + "0000" * channels
    main = ""
    for gr in granules:
        for gc in gr:
            m = scalefactor_bits(gc) + huffman(gc["values"])
            side += side_granule(gc, m)
            main += m
    data = header + side + main
    assert len(data) <= 1044 * 8, len(data)
    data += "0" * (1044 * 8 - len(data))
    return bytes(int(data[i:i + 8], 2) for i in range(0, len(data), 8))

# Block types by granule: long, start, short, stop, then the same with a
# mixed short granule.
SEQUENCE = [(0, 0), (1, 0), (2, 0), (2, 0), (3, 0), (0, 0), (1, 0), (2, 1), (2, 1), (3, 0)]

def stream(name, channels, mode, mode_ext, intensity, seed, sequence=SEQUENCE, right=(0, 24, 60, 120)):
    rng = random.Random(seed)
    random.seed(seed)
    frames = []
    for f in range(30):
        granules = []
        for g in range(2):
            block_type, mixed = sequence[(2 * f + g) % len(sequence)]
            if not mixed and block_type == 2 and name.startswith("mixed"):
                mixed = 1
            gr = []
            for ch in range(channels):
                if intensity and ch == 1:
                    # The right channel stops early: the bands above carry
                    # intensity positions in its 3-bit scalefactors (7: none).
                    gc = channel(rng, block_type, mixed, rng.choice(right), 0.4, 13)
                else:
                    gc = channel(rng, block_type, mixed, 2 * rng.randrange(150, 289), 0.3, 9)
                gr.append(gc)
            granules.append(gr)
        frames.append(frame(channels, mode, mode_ext, granules))
    path = os.path.join(folder, name)
    with open(path + ".mp3", "wb") as out:
        out.write(b"".join(frames))
    with open(path + ".mpg123", "wb") as out:
        subprocess.run(["mpg123", "--no-gapless", "-q", "-s", path + ".mp3"], stdout=out, check=True)

LONG = [(0, 0), (0, 0), (1, 0), (3, 0)]
stream("intensity_joint", 2, 1, 1, True, 11, LONG)
stream("intensity_ms_joint", 2, 1, 3, True, 12, LONG)
stream("intensity_short", 2, 1, 1, True, 16, SEQUENCE, (24, 60, 120))
stream("intensity_short0", 2, 1, 1, True, 17, [(0,0),(1,0),(2,0),(2,0),(3,0)], (0,))
stream("mixed_mono", 1, 3, 0, False, 13)
stream("mixed_stereo", 2, 0, 0, False, 14)
stream("switching_ms", 2, 1, 2, False, 15)
names = ['intensity_joint', 'intensity_ms_joint', 'intensity_short', 'intensity_short0', 'mixed_mono', 'mixed_stereo', 'switching_ms']
# One ffmpeg for all files: it is slow to start.
if shutil.which("ffmpeg"):
    command = ["ffmpeg", "-v", "quiet", "-y"]
    for name in names:
        command += ["-i", os.path.join(folder, name + ".mp3")]
    for i, name in enumerate(names):
        command += ["-map", "%d:a" % i, "-f", "s16le", os.path.join(folder, name + ".ffmpeg")]
    subprocess.run(command, check=True)
print(" ".join(names))
)";

// The script's only output is one line with the names of its streams, and the loop works from that
// line, so a stream added there needs no change here.
TEST_F(Mp3Test, CraftedIntensityStereoAndMixedBlocks) {
  ASSERT_TRUE(HaveTool("mpg123")) << "tools/setup.sh installs mpg123";
  ScratchFolder folder;
  std::string script = std::string("import sys; sys.argv = ['', '") + folder.Native() + "']\n" +
                       CRAFT_SCRIPT;
  std::vector<std::string> out = PythonRunShared(script);
  ASSERT_EQ(out.size(), 1u);
  bool ffmpeg = HaveTool("ffmpeg");
  // The added blank ends the last name like the others; without it the search below would find no
  // blank after that name and skip its stream.
  std::string names = out[0] + " ";
  for (size_t at = 0, space; (space = names.find(' ', at)) != std::string::npos; at = space + 1) {
    std::string name = names.substr(at, space - at);
    SCOPED_TRACE(name);
    Bytes mp3 = folder.Read((name + ".mp3").c_str());
    Decoded ours = DecodeAll(mp3);
    ASSERT_EQ(ours.opened, 1);
    EXPECT_EQ(FirstMismatch(ours.pcm, DecodeAllPlain(mp3).pcm), -1);
    // The channel count is read from the stream's name, so a new one-channel stream must have
    // "mono" in its name and a stereo one must not.
    EXPECT_EQ(ours.format.channels, name.find("mono") == std::string::npos ? 2 : 1);
    std::vector<int16_t> ref = ReadS16(folder, (name + ".mpg123").c_str());
    // The script writes 30 frames per stream, so stereo gives 30 * 1152 * 2 = 69120 samples. A
    // shorter reference means that mpg123 refused some of the crafted frames.
    ASSERT_EQ(ref.size(), 30u * 1152 * ours.format.channels);
    // The streams were made for the two oracles to agree.
    if (ffmpeg) {
      // Unlike in the encoder test, disagreement is a failure here: it points at the crafted
      // stream rather than at the decoder under test.
      ASSERT_LE(MaxDifference(ReadS16(folder, (name + ".ffmpeg").c_str()), ref), 2);
    }
    ASSERT_EQ(ours.pcm.size(), ref.size());
    EXPECT_LE(MaxDifference(ours.pcm, ref), 2);
  }
}

}  // namespace

namespace {

// Small streams made by the encoder, for the stream-handling cases.
class Mp3StreamTest : public Mp3Test {
protected:
  // Encodes a 0.1 s tone; returns the MP3 bytes.
  Bytes Encode(uint32_t rate, uint32_t channels, uint32_t kbps) {
    // The counter gives each call its own files, so a test can encode several streams without one
    // replacing another.
    std::string name = "s" + std::to_string(m_count++);
    // The C++ values are pasted between the raw string pieces. The second channel gets twice the
    // frequency of the first, so the two differ.
    std::string script = "import math, struct, subprocess, wave\n"
                         "rate, channels = " + std::to_string(rate) + ", " +
                         std::to_string(channels) + "\n"
                         "path = '" + m_folder.Native(name.c_str()) + "'\n" + R"(
n = rate // 10
with wave.open(path + ".wav", "wb") as w:
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(i * 0.05 * (c + 1))))
                           for i in range(n) for c in range(channels)))
subprocess.run(["lame", "-t", "--quiet", "-b", ")" + std::to_string(kbps) + R"(",
                "--resample", str(rate / 1000), path + ".wav", path + ".mp3"], check=True)
print("done")
)";
    // A function that returns a value cannot use ASSERT_EQ, so a failed run is recorded here and
    // the test goes on.
    EXPECT_EQ(PythonRunShared(script), std::vector<std::string>{"done"});
    return m_folder.Read((name + ".mp3").c_str());
  }

  ScratchFolder m_folder;
  uint32_t m_count = 0;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A frame holds 1152 samples per channel from 32000 Hz up and 576 below, so 32000 mono gives 1152
// * 2 = 2304 bytes and 24000 stereo 576 * 2 * 2, the same. These two rates lie on either side of
// the change.
TEST(Mp3FrameBytes, ByRateAndChannels) {
  EXPECT_EQ(Mp3GetFrameBytes(44100, 2, 2), 4608u);
  EXPECT_EQ(Mp3GetFrameBytes(22050, 1, 2), 1152u);
  EXPECT_EQ(Mp3GetFrameBytes(32000, 1, 2), 2304u);
  EXPECT_EQ(Mp3GetFrameBytes(24000, 2, 2), 2304u);
}

TEST_F(Mp3StreamTest, FindsNoFrameInGarbageOrShortData) {
  // No sync pattern anywhere: bytes below 0xFF only.
  Bytes garbage(5000);
  // The remainder by 255 is at most 254, so no byte is 0xFF and a sync pattern cannot start
  // anywhere.
  for (size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = (uint8_t)((i * 131 + 7) % 255);
  Bytes stream = Encode(44100, 1, 64);
  // One state serves all the opens below, which works because Mp3Open zero-fills it each time.
  auto mp = std::make_unique<Mp3State>();
  EXPECT_EQ(Mp3Open(mp.get(), garbage.data(), (uint32_t)garbage.size(), nullptr), 0);
  // The same garbage before a valid stream hides it: the search gives up
  // after 4096 bytes.
  Bytes hidden = Concat({garbage, stream});
  EXPECT_EQ(Mp3Open(mp.get(), hidden.data(), (uint32_t)hidden.size(), nullptr), 0);
  // A stream cut inside the first frame's side information.
  EXPECT_EQ(Mp3Open(mp.get(), stream.data(), 10, nullptr), 0);
  EXPECT_EQ(Mp3Open(mp.get(), stream.data(), 0, nullptr), 0);
  // Less garbage is skipped.
  Bytes found = Concat({Bytes(garbage.begin(), garbage.begin() + 1000), stream});
  // Equal PCM shows that the skipped bytes leave no trace: no extra frame in front and no lost
  // first frame.
  EXPECT_EQ(DecodeAll(found).pcm, DecodeAll(stream).pcm);
}

TEST_F(Mp3StreamTest, FrameTooLargeForDestination) {
  Bytes stream = Encode(44100, 2, 128);
  auto mp = std::make_unique<Mp3State>();
  ASSERT_EQ(Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr), 1);
  std::vector<uint8_t> block(4608);
  uint8_t *dst = block.data();
  // Less than the 4608 bytes of a stereo frame at this rate, so the first decode must refuse.
  uint32_t room = 4000;
  EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), -2);
  EXPECT_EQ(dst, block.data());
  EXPECT_EQ(room, 4000u);
  // The next frame goes on where that one ended.
  room = 4608;
  EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), 1);
  // A destination of exactly one frame is enough, with nothing left over.
  EXPECT_EQ(room, 0u);
}

TEST_F(Mp3StreamTest, FramesPerRate) {
  struct Case {
    uint32_t rate, channels, kbps, frameBytes;
  } cases[] = {{32000, 1, 48, 2304}, {24000, 1, 32, 1152}, {22050, 2, 48, 2304}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    Bytes stream = Encode(c.rate, c.channels, c.kbps);
    Decoded all = DecodeAll(stream);
    ASSERT_FALSE(all.pcm.empty());
    // Whole frames only: the total PCM in bytes must divide evenly by the size of one frame.
    EXPECT_EQ(all.pcm.size() * 2 % c.frameBytes, 0u);
    auto mp = std::make_unique<Mp3State>();
    ASSERT_EQ(Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr), 1);
    std::vector<uint8_t> block(4608);
    uint8_t *dst = block.data();
    uint32_t room = (uint32_t)block.size();
    EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), 1);
    EXPECT_EQ(block.size() - room, c.frameBytes);
  }
}

TEST_F(Mp3StreamTest, FramesOfAnotherRateOrChannelCountAreDropped) {
  Bytes mono = Encode(44100, 1, 64);
  Bytes otherRun = Encode(48000, 1, 64);
  Bytes otherRate = Concat({otherRun, otherRun, otherRun, otherRun});
  Bytes stereo = Encode(44100, 2, 32);
  // The two length checks guard what the cases below rest on: the stereo run must be short enough
  // for the search to get past it, and the other rate long enough to exhaust it.
  ASSERT_LT(stereo.size(), 4096u);
  ASSERT_GT(otherRate.size(), 4096u);
  size_t monoSamples = DecodeAll(mono).pcm.size();

  // After a 48 kHz run longer than the search, the stream ends.
  Decoded switched = DecodeAll(Concat({mono, otherRate, mono}));
  // Only the first mono run counts; the search gives up inside the 48 kHz run and never reaches
  // the second.
  EXPECT_EQ(switched.pcm.size(), monoSamples);
  EXPECT_EQ(switched.last, 0);

  // A short stereo run inside a mono stream is skipped and the mono frames
  // after it decode: the PCM never changes its layout.
  Decoded mixed = DecodeAll(Concat({mono, stereo, mono}));
  EXPECT_EQ(mixed.format.channels, 1);
  EXPECT_EQ(mixed.pcm.size(), 2 * monoSamples);
}

TEST_F(Mp3StreamTest, ReopenRestartsAndLateStartGivesNoSamples) {
  Bytes stream = Encode(44100, 2, 128);
  Decoded first = DecodeAll(stream);
  auto mp = std::make_unique<Mp3State>();
  ASSERT_EQ(Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr), 1);
  std::vector<uint8_t> block(4608);
  // Moves the state well into the stream first, so that a reopen which kept the old position or
  // filter history would change the comparison below.
  for (int i = 0; i < 3; ++i) {
    uint8_t *dst = block.data();
    uint32_t room = 4608;
    ASSERT_EQ(Mp3Decode(mp.get(), &dst, &room), 1);
  }
  // Reopened, the state decodes the stream from its first byte again.
  ASSERT_EQ(Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr), 1);
  uint8_t *dst = block.data();
  uint32_t room = 4608;
  ASSERT_EQ(Mp3Decode(mp.get(), &dst, &room), 1);
  EXPECT_EQ(memcmp(block.data(), first.pcm.data(), 4608), 0);

  // Started at a later frame whose data begins in earlier frames, the
  // decoder has no reservoir to draw on: that frame gives no samples.
  uint32_t second = 0;
  // Starts at 1 to pass over the first frame's own header, then looks for the eleven set bits of a
  // sync pattern followed by side information that is not all zero in its first two bytes.
  for (uint32_t i = 1; i + 1 < stream.size(); ++i)
    if (stream[i] == 0xFF && (stream[i + 1] & 0xE0) == 0xE0 && stream[i + 4] | stream[i + 5]) {
      // The field is 9 bits long, the whole first byte of side information and the top bit of the
      // next: 0x12 and 0x80 give 37. This holds for frames without a checksum, where the side
      // information directly follows the 4 header bytes.
      uint32_t mainDataBegin = (uint32_t)stream[i + 4] << 1 | stream[i + 5] >> 7;
      if (mainDataBegin) {
        second = i;
        break;
      }
    }
  // Fails when no frame draws on earlier data, since the case below would then test nothing.
  ASSERT_NE(second, 0u);
  // The open still succeeds, as it needs a frame header but not the earlier main data; the lack
  // shows only when the frame is decoded.
  ASSERT_EQ(Mp3Open(mp.get(), stream.data() + second, (uint32_t)stream.size() - second, nullptr), 1);
  dst = block.data();
  room = 4608;
  EXPECT_EQ(Mp3Decode(mp.get(), &dst, &room), 0);
  EXPECT_EQ(room, 4608u);
}

TEST_F(Mp3StreamTest, HeaderedFileDecodesAndTrims) {
  Bytes stream = Encode(44100, 1, 64);
  // The "<" packs without padding, so the header is 3 + 4 + 4 = 11 bytes: the mark, a lead of 1152
  // and a trail of 0. It travels as hex text because the script's output is read as lines.
  std::vector<std::string> header = PythonRunShared("import struct\n"
                                              "print(struct.pack('<3sII', b'QMP', 1152, 0).hex())");
  ASSERT_EQ(header.size(), 1u);
  Bytes file = Concat({FromHex(header[0]), stream});
  uint32_t lead, trail;
  ASSERT_TRUE(SndFileReadHeader(file.data(), (uint32_t)file.size(), &lead, &trail));
  // The decoder takes the whole file, header included.
  Decoded plain = DecodeAll(stream), headed = DecodeAll(file);
  // The 11 header bytes are passed over by the decoder's own search for the first frame, so the
  // PCM must not change.
  ASSERT_EQ(headed.pcm, plain.pcm);
  uint32_t left = SndFileTrimPcm((uint8_t *)headed.pcm.data(), (uint32_t)headed.pcm.size() * 2,
                                 lead, trail, 2, headed.format.blockAlign);
  // A lead of 1152 mono samples at 2 bytes each takes 2304 bytes away.
  ASSERT_EQ(left, plain.pcm.size() * 2 - 2304);
  // The trimmed PCM is expected at the start of the same buffer. The offset on the other side
  // counts samples, not bytes, because plain.pcm holds 16-bit values.
  EXPECT_EQ(memcmp(headed.pcm.data(), plain.pcm.data() + 1152, left), 0);
}

}  // namespace
