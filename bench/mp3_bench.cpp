// MP3 decoding: Mp3Decode beside libmpg123 on the same few seconds of
// music-like signal (a chord, noise bursts and clicks, so that long and
// short blocks both occur), encoded by lame at 44.1 kHz stereo (joint) and
// 22.05 kHz mono. Both decode to 16-bit PCM in their native layout, from
// memory, with nothing but the decoder in the loop. Mp3Plain is our decoder
// held to its reference paths (bit-at-a-time Huffman decoding, scalar
// filterbank), which give the same samples.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "engine/sound/mp3.h"
#include "engine/sound/mp3_internal.h"

namespace {

struct Input {
  const char *name;
  uint32_t rate, channels, kbps;
  const char *mode;
  std::vector<uint8_t> mp3;
};

Input s_inputs[] = {
    {"44100_stereo", 44100, 2, 128, "j", {}},
    {"22050_mono", 22050, 1, 32, "m", {}},
};

const char *ENCODE = R"(
import math, random, struct, subprocess, sys, wave
path, rate, channels, kbps, mode = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
random.seed(3)
frames = rate * 4
out = []
for i in range(frames):
    t = i / rate
    chord = sum(0.15 * math.sin(2 * math.pi * f * t) for f in (220, 277, 330, 440))
    burst = random.uniform(-0.2, 0.2) if (i // (rate // 4)) % 3 == 2 else 0.0
    click = 0.8 if i % (rate // 3) < 4 else 0.0
    left = chord + burst + click
    right = chord * 0.7 - burst + click
    for v in ([left, right] if channels == 2 else [left]):
        out.append(max(-32768, min(32767, int(v * 16000))))
with wave.open(path + ".wav", "wb") as w:
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(struct.pack("<%dh" % len(out), *out))
subprocess.run(["lame", "-t", "--quiet", "-m", mode, "-b", kbps, "--resample", str(rate / 1000),
                path + ".wav", path + ".mp3"], check=True)
)";

// Encodes the input once; false when python3 or lame is missing.
bool Prepare(Input *input) {
  if (!input->mp3.empty())
    return true;
  char folder[] = "/tmp/mp3benchXXXXXX";
  if (!mkdtemp(folder))
    return false;
  std::string script = std::string(folder) + "/encode.py";
  FILE *f = fopen(script.c_str(), "w");
  if (!f)
    return false;
  fputs(ENCODE, f);
  fclose(f);
  std::string base = std::string(folder) + "/" + input->name;
  std::string command = "/usr/bin/python3 " + script + " " + base + " " +
                        std::to_string(input->rate) + " " + std::to_string(input->channels) + " " +
                        std::to_string(input->kbps) + " " + input->mode;
  bool ok = system(command.c_str()) == 0;
  if (ok) {
    FILE *in = fopen((base + ".mp3").c_str(), "rb");
    if (in) {
      uint8_t buffer[65536];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0)
        input->mp3.insert(input->mp3.end(), buffer, buffer + n);
      fclose(in);
    }
  }
  std::string clean = std::string("rm -rf ") + folder;
  if (system(clean.c_str()) != 0)
    return false;
  return ok && !input->mp3.empty();
}

void Decode(benchmark::State &state, bool plain) {
  Input &input = s_inputs[state.range(0)];
  if (!Prepare(&input)) {
    state.SkipWithError("python3 and lame make the input");
    return;
  }
  Mp3Startup();
  Mp3UsePlainDecoder(plain);
  auto mp = std::make_unique<Mp3State>();
  std::vector<uint8_t> block(4608);
  size_t samples = 0;
  for (auto _ : state) {
    Mp3Open(mp.get(), input.mp3.data(), (uint32_t)input.mp3.size(), nullptr);
    samples = 0;
    for (;;) {
      uint8_t *dst = block.data();
      uint32_t room = (uint32_t)block.size();
      if (Mp3Decode(mp.get(), &dst, &room) != 1)
        break;
      samples += (block.size() - room) / 2;
    }
    benchmark::DoNotOptimize(block.data());
  }
  Mp3UsePlainDecoder(false);
  state.counters["samples"] = (double)samples;
  state.SetBytesProcessed((int64_t)(state.iterations() * input.mp3.size()));
}

void Mp3Ours(benchmark::State &state) { Decode(state, false); }
void Mp3Plain(benchmark::State &state) { Decode(state, true); }

void Mp3Mpg123(benchmark::State &state) {
  Input &input = s_inputs[state.range(0)];
  if (!Prepare(&input)) {
    state.SkipWithError("python3 and lame make the input");
    return;
  }
#if MPG123_API_VERSION < 46
  mpg123_init();
#endif
  mpg123_handle *mh = mpg123_new(nullptr, nullptr);
  // The same output as ours: 16-bit at the file's rate and channel count,
  // with no gapless trimming.
  mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_format_none(mh);
  mpg123_format(mh, (long)input.rate, input.channels == 2 ? MPG123_STEREO : MPG123_MONO,
                MPG123_ENC_SIGNED_16);
  std::vector<uint8_t> block(4608);
  size_t samples = 0;
  for (auto _ : state) {
    mpg123_open_feed(mh);
    mpg123_feed(mh, input.mp3.data(), input.mp3.size());
    samples = 0;
    for (;;) {
      size_t done = 0;
      int result = mpg123_read(mh, block.data(), block.size(), &done);
      samples += done / 2;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
        break;
    }
    mpg123_close(mh);
    benchmark::DoNotOptimize(block.data());
  }
  mpg123_delete(mh);
  state.counters["samples"] = (double)samples;
  state.SetBytesProcessed((int64_t)(state.iterations() * input.mp3.size()));
}

BENCHMARK(Mp3Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mp3Plain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mp3Mpg123)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return bench::RatioMain(argc, argv, {{"Mp3Ours", "Mp3Mpg123"}, {"Mp3Plain", "Mp3Mpg123"}}); }
