#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/rtl/byteorder.h"
#include "engine/sound/snddecode_internal.h"
#include "engine/sound/sndfixture_test.h"
#include "engine/sound/sndmusic_internal.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

// A stand-in decoder over a format of its own: "FAKE", a channel byte, then
// one frame of 1152 samples at 44,100 Hz per 64 bytes; every sample of
// frame k holds k + 1.
constexpr uint32_t FAKE_FRAME_DATA = 64;
constexpr uint32_t FAKE_RATE = 44100;

struct FakeState {
  const uint8_t *data;
  uint32_t bytes;
  uint32_t pos;
  uint32_t channels;
  uint32_t frame;
};

uint32_t FakeFrameBytes(uint32_t rate, uint32_t channels, uint32_t bytesPerSample) {
  return (rate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}

void *FakeCreate() { return new FakeState{}; }
void FakeDestroy(void *state) { delete (FakeState *)state; }

int32_t FakeOpen(void *state, const void *data, uint32_t bytes, SndWaveFormat *format) {
  FakeState *s = (FakeState *)state;
  const uint8_t *p = (const uint8_t *)data;
  for (uint32_t i = 0; i + 5 <= bytes && i < 64; ++i) {
    if (memcmp(p + i, "FAKE", 4))
      continue;
    *s = {p, bytes, i + 5, p[i + 4], 0};
    if (format) {
      uint16_t ch = (uint16_t)s->channels;
      *format = {SND_WAVE_FORMAT_PCM, ch, FAKE_RATE, FAKE_RATE * 2u * ch, (uint16_t)(2 * ch), 16, 0};
    }
    return 1;
  }
  return 0;
}

int32_t FakeDecode(void *state, uint8_t **dst, uint32_t *dstBytes) {
  FakeState *s = (FakeState *)state;
  if (s->pos + FAKE_FRAME_DATA > s->bytes)
    return 0;
  uint32_t n = FakeFrameBytes(FAKE_RATE, s->channels, 2);
  if (n > *dstBytes)
    return -2;
  s->pos += FAKE_FRAME_DATA;
  ++s->frame;
  for (uint32_t i = 0; i < n; i += 2)
    BytePutLe16(*dst + i, (uint16_t)s->frame);
  *dst += n;
  *dstBytes -= n;
  return 1;
}

const SndDecoderProcs FAKE_DECODER = {nullptr,  FakeCreate,   FakeDestroy,
                                      FakeOpen, FakeDecode,   FakeFrameBytes};

// A sound file of `frames` frames, with a header when trims are given.
std::string SoundFile(uint32_t frames, uint32_t channels = 1, bool header = false,
                      uint32_t lead = 0, uint32_t tail = 0) {
  std::string bytes;
  if (header) {
    uint8_t h[SND_FILE_HEADER_BYTES] = {'Q', 'M', 'P'};
    BytePutLe32(h + 3, lead);
    BytePutLe32(h + 7, tail);
    bytes.assign((const char *)h, sizeof(h));
  }
  bytes += "FAKE";
  bytes += (char)channels;
  bytes.append((size_t)frames * FAKE_FRAME_DATA, '\x55');
  return bytes;
}

uint16_t SampleAt(const std::vector<uint8_t> &pcm, uint32_t offset) {
  return ByteGetLe16(pcm.data() + offset);
}

class SndDecodeTest : public SoundTest {
protected:
  void SetUp() override {
    SndSetDecoder(&FAKE_DECODER);
    SoundTest::SetUp();
    SndInit(1);
    Frame(10);
  }
  void TearDown() override {
    SoundTest::TearDown();
    SndSetDecoder(nullptr);
  }

  std::u16string Write(const char *name, const std::string &bytes) {
    m_files.Write(name, bytes);
    return m_files.Path(name);
  }

  // Frames until cond holds, each one 20 ms of the fake clock.
  template <class Cond>
  bool FramesUntil(Cond cond) {
    return WaitUntil([&] {
      Frame(20);
      return cond();
    });
  }
};

TEST(SndFileFormat, StreamingDecision) {
  std::string big = SoundFile(300 * 1024 / FAKE_FRAME_DATA, 1, true, 1152, 0);
  std::string bigNoTrim = SoundFile(300 * 1024 / FAKE_FRAME_DATA);
  struct {
    const std::string *file;
    uint32_t bytes;
    uint32_t flags;
    bool streams;
  } cases[] = {
      {&big, SND_STREAM_MIN_BYTES, 0, false},  // 256 KiB decodes whole
      {&big, (uint32_t)big.size(), 0, true},
      {&big, (uint32_t)big.size(), SND_FLAG_LOOPING, false},  // trims loop seamlessly
      {&big, (uint32_t)big.size(), SND_FLAG_TIMED, false},
      {&bigNoTrim, (uint32_t)bigNoTrim.size(), SND_FLAG_LOOPING, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " flags " << c.flags);
    EXPECT_EQ(SndShouldStream(c.file->data(), c.bytes, c.flags), c.streams);
  }
}

TEST_F(SndDecodeTest, WholeDecodeDropsTheTrimmedSamples) {
  struct {
    uint32_t channels, lead, tail;
    uint32_t firstFrame, bytes;
  } cases[] = {
      // 1152 units of 2 bytes: the first mono frame goes.
      {1, 1152, 0, 2, 9 * 2304},
      {1, 0, 1152, 1, 9 * 2304},
      // An odd trim on stereo is cut to whole sample frames.
      {2, 1153, 0, 1, 10 * 4608 - 2304},
      // Trims beyond the audio leave nothing, and no buffer.
      {1, 20000, 0, 0, 0},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(n);
    std::string name = "trim" + std::to_string(n++);
    std::u16string path = Write(name.c_str(), SoundFile(10, c.channels, true, c.lead, c.tail));
    HSound sound = SndPlay(path.c_str(), SND_FLAG_LOOPING);
    if (!c.bytes) {
      ASSERT_TRUE(FramesUntil([&] { return !SndIsPlaying(sound); }));
      HandleClose(sound);
      continue;
    }
    ASSERT_TRUE(FramesUntil([&] { return SndGetInstance(sound)->m_buffer != nullptr; }));
    RecDevSound rec;
    ASSERT_TRUE(RecDevGetSound(SndGetInstance(sound)->m_buffer, &rec));
    EXPECT_EQ(rec.pcm.size(), c.bytes);
    EXPECT_EQ(SampleAt(rec.pcm, 0), c.firstFrame);
    HandleClose(sound);
  }
}

TEST_F(SndDecodeTest, VariantsAreEntriesOfTheirOwnAndBuffersAreShared) {
  std::u16string path = Write("one", SoundFile(20));
  const float at[3] = {10.0f, 0.0f, 0.0f};
  SndDecodeSetChunksPerRun(0);
  HSound flat = SndPlay(path.c_str(), 0);
  HSound spatial = SndPlay3d(path.c_str(), 0, at, 0.0f);
  EXPECT_EQ(SndCacheEntryCount(), 2u);
  EXPECT_TRUE(FramesUntil([] { return SndGetPerfCounter(SND_PERF_PENDING_DECODES) == 2; }));
  SndDecodeSetChunksPerRun(SndGetPreset()->decodeChunksPerRun);
  ASSERT_TRUE(FramesUntil([&] { return Plays() == 2; }));
  // A decode counts until its finished task is collected.
  ASSERT_TRUE(FramesUntil([] { return SndGetPerfCounter(SND_PERF_PENDING_DECODES) == 0; }));
  EXPECT_EQ(SndCacheBytes(), 2u * 20 * 2304);

  // A single-instance request while one plays does nothing; once it ended,
  // the entry serves it without another decode.
  HSound again = SndPlay(path.c_str(), SND_FLAG_SINGLE);
  EXPECT_FALSE(SndIsPlaying(again));
  HandleClose(again);
  ASSERT_TRUE(FramesUntil([&] { return !SndIsPlaying(flat); }));
  again = SndPlay(path.c_str(), SND_FLAG_SINGLE);
  EXPECT_TRUE(SndIsPlaying(again));
  EXPECT_EQ(Plays(), 3u);
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_PENDING_DECODES), 0u);
  for (HSound h : {flat, spatial, again})
    HandleClose(h);
}

TEST_F(SndDecodeTest, DroppableSoundsAreSkippedUnderLoad) {
  // Decodes stand still, so that they stay pending.
  SndDecodeSetChunksPerRun(0);
  std::vector<HSound> loops;
  for (int i = 0; i < 11; ++i) {
    std::string name = "loop" + std::to_string(i);
    loops.push_back(SndPlay(Write(name.c_str(), SoundFile(4)).c_str(), SND_FLAG_LOOPING));
  }
  // The reads finish on their own time; then each decode waits.
  ASSERT_TRUE(FramesUntil([] { return SndDecodePendingCount() == 11; }));
  struct {
    const char *name;
    uint32_t flags;
    bool loaded;
  } cases[] = {
      {"type0", 0, false},
      {"type2", 2, false},
      {"type3", 3, true},
      {"type4", 4, true},
      {"looping", SND_FLAG_LOOPING, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t before = SndDecodePendingCount();
    HSound sound = SndPlay(Write(c.name, SoundFile(4)).c_str(), c.flags);
    ASSERT_TRUE(FramesUntil(
        [&] { return SndDecodePendingCount() != before || !SndIsPlaying(sound); }));
    EXPECT_EQ(SndDecodePendingCount(), before + c.loaded);
    EXPECT_EQ(SndIsPlaying(sound), c.loaded);
    HandleClose(sound);
  }
  SndDecodeSetChunksPerRun(SndGetPreset()->decodeChunksPerRun);
  for (HSound h : loops)
    HandleClose(h);
}

TEST_F(SndDecodeTest, SkippedOneShotsLoadOnALaterRequest) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "decoder busy" : "type volume below 0.01");
    std::vector<HSound> loops;
    if (busy) {
      SndDecodeSetChunksPerRun(0);
      for (int i = 0; i < 11; ++i) {
        std::string name = "busy" + std::to_string(i);
        loops.push_back(SndPlay(Write(name.c_str(), SoundFile(4)).c_str(), SND_FLAG_LOOPING));
      }
      ASSERT_TRUE(FramesUntil([] { return SndDecodePendingCount() == 11; }));
    } else {
      SndSetTypeVolume(1, 0.005f);
    }
    std::u16string path = Write(busy ? "later-busy" : "later-quiet", SoundFile(40));
    HSound first = SndPlay(path.c_str(), 1);
    ASSERT_TRUE(FramesUntil([&] { return !SndIsPlaying(first); }));
    HandleClose(first);

    // The load is gone.
    SndDecodeSetChunksPerRun(SndGetPreset()->decodeChunksPerRun);
    SndSetTypeVolume(1, 0.8f);
    ASSERT_TRUE(FramesUntil([] { return SndDecodePendingCount() == 0; }));
    for (HSound h : loops)
      HandleClose(h);
    uint32_t plays = Plays();
    HSound later = SndPlay(path.c_str(), 1);
    EXPECT_TRUE(FramesUntil([&] { return Plays() == plays + 1; }));
    EXPECT_TRUE(SndIsPlaying(later));
    HandleClose(later);
  }
}

TEST_F(SndDecodeTest, MeteredSamplesReportTheirLevel) {
  // The request that makes the entry decides whether its file is metered.
  HSound plain = SndPlay(Write("plain", SoundFile(200)).c_str(), SND_FLAG_LOOPING);
  HSound metered =
      SndPlay(Write("meter", SoundFile(200)).c_str(), SND_FLAG_LOOPING | SND_FLAG_METER);
  ASSERT_TRUE(FramesUntil([&] { return Plays() == 2; }));
  EXPECT_TRUE(FramesUntil([&] { return SndGetLevel(metered) > 0.0f; }));
  EXPECT_EQ(SndGetLevel(plain), 0.0f);
  HandleClose(plain);
  HandleClose(metered);
}

TEST_F(SndDecodeTest, MissingFilesAreLoggedAndRefused) {
  LogCapture log;
  std::u16string path = m_files.Path("absent");
  HSound sound = SndPlay(path.c_str(), 0);
  EXPECT_FALSE(SndIsPlaying(sound));
  std::vector<std::u16string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Sound '" + path + u"' not found"), lines.end());
  HandleClose(sound);
}

TEST_F(SndDecodeTest, UnusedEntriesAreEvictedOldestFirst) {
  SndCacheSetBudgetBytes(3 * 20 * 2304);
  std::vector<HSound> sounds;
  for (int i = 0; i < 4; ++i) {
    std::string name = "e" + std::to_string(i);
    sounds.push_back(SndPlay(Write(name.c_str(), SoundFile(20)).c_str(), SND_FLAG_LOOPING));
    ASSERT_TRUE(FramesUntil([&] { return Plays() == (uint32_t)i + 1; }));
  }
  ASSERT_TRUE(FramesUntil([] { return SndDecodePendingCount() == 0; }));
  // All in use: kept over the budget.
  Frame(20);
  EXPECT_EQ(SndCacheEntryCount(), 4u);
  HandleClose(sounds[2]);
  HandleClose(sounds[0]);
  HandleClose(sounds[1]);
  Frame(20);
  // 4 entries over a budget of 3: e2, then e0 go, until below the budget.
  EXPECT_EQ(SndCacheEntryCount(), 2u);
  EXPECT_EQ(SndCacheBytes(), 2u * 20 * 2304);
  HandleClose(sounds[3]);
  Frame(20);
  EXPECT_EQ(SndCacheEntryCount(), 2u);
  // The survivors still serve without a decode.
  HSound again = SndPlay(m_files.Path("e1").c_str(), 0);
  EXPECT_TRUE(SndIsPlaying(again));
  EXPECT_EQ(Plays(), 5u);
  EXPECT_EQ(SndDecodePendingCount(), 0u);
  EXPECT_EQ(SndCacheEntryCount(), 2u);
  HandleClose(again);
}

TEST_F(SndDecodeTest, LargeOneShotsStreamBehindThePlayCursor) {
  std::u16string path = Write("big", SoundFile(300 * 1024 / FAKE_FRAME_DATA));
  HSound sound = SndPlay(path.c_str(), 0);
  ASSERT_TRUE(FramesUntil([&] { return Plays() == 1; }));
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_STREAMS), 1u);
  EXPECT_EQ(SndGetPerfCounter(SND_PERF_PENDING_DECODES), 0u);
  CSoundImp *imp = SndGetInstance(sound);
  const uint32_t chunk = 2304;
  RecDevSound rec;
  ASSERT_TRUE(RecDevGetSound(imp->m_buffer, &rec));
  ASSERT_EQ(rec.pcm.size(), 152u * chunk);
  EXPECT_EQ(SndCacheBytes(), 152u * chunk);
  EXPECT_EQ(SampleAt(rec.pcm, 151 * chunk), 152u);

  // 100 ms moves the cursor 8,820 bytes: three whole chunks are free
  // behind it, and the chunk under it keeps its old samples.
  m_time.Advance(100);
  ASSERT_TRUE(WaitUntil([&] {
    RecDevGetSound(imp->m_buffer, &rec);
    return SampleAt(rec.pcm, 0) != 1;
  }));
  ASSERT_TRUE(WaitUntil([&] {
    RecDevGetSound(imp->m_buffer, &rec);
    return !rec.locked && SampleAt(rec.pcm, 2 * chunk) == 155;
  }));
  EXPECT_EQ(SampleAt(rec.pcm, 0), 153u);
  EXPECT_EQ(SampleAt(rec.pcm, 3 * chunk), 4u);

  // At 104 ms about 2,260 bytes are free: no more than a chunk and the
  // guard, so nothing is written; at 106 ms one chunk is.
  m_time.Advance(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  RecDevGetSound(imp->m_buffer, &rec);
  EXPECT_EQ(SampleAt(rec.pcm, 3 * chunk), 4u);
  m_time.Advance(2);
  ASSERT_TRUE(WaitUntil([&] {
    RecDevGetSound(imp->m_buffer, &rec);
    return !rec.locked && SampleAt(rec.pcm, 3 * chunk) == 156;
  }));
  EXPECT_EQ(SampleAt(rec.pcm, 4 * chunk), 5u);
  HandleClose(sound);
}

TEST_F(SndDecodeTest, StopFadesOutInStepsAndReleasesTheBuffer) {
  SndSetTypeVolume(0, 1.0f);
  std::u16string path = Write("fade", SoundFile(400));
  HSound sound = SndPlay(path.c_str(), SND_FLAG_LOOPING);
  ASSERT_TRUE(FramesUntil([&] { return Plays() == 1; }));
  DeviceSound *buffer = SndGetInstance(sound)->m_buffer;
  uint32_t serial = RecDevSerial(buffer);
  RecDevClearCalls();
  uint32_t start = ExeTimeGetMs();
  SndStop(sound, 500);
  // Each level the thread sends moves the clock on by 50 ms.
  std::vector<RecDevCall> calls;
  for (int step = 1; step <= 30; ++step) {
    ASSERT_TRUE(WaitUntil([&] { return RecDevCalls(RECDEV_OP_VOLUME).size() >= (size_t)step; }));
    calls = RecDevCalls(RECDEV_OP_VOLUME);
    if (calls.back().value.i == -10000)
      break;
    m_time.Advance(50);
  }
  int32_t last = 0;
  for (const RecDevCall &call : calls) {
    EXPECT_EQ(call.sound, serial);
    EXPECT_LE(call.value.i, last);
    last = call.value.i;
    if (call.value.i == -10000) {
      EXPECT_GE(call.timeMs - start, 450u);
      EXPECT_LE(call.timeMs - start, 550u);
      break;
    }
  }
  EXPECT_EQ(last, -10000);
  // A fade of 50 ms steps: about ten levels on the way down.
  EXPECT_GE(calls.size(), 9u);
  // The task's reference goes when it is collected.
  ASSERT_TRUE(FramesUntil([&] { return RecDevSerial(buffer) != serial; }));
  HandleClose(sound);
}

// ---------------------------------------------------------------------------
// Music

class SndMusicTest : public SndDecodeTest {
protected:
  void TearDown() override {
    SndDecodeTest::TearDown();
    SndSetMusicPlugin(nullptr);
  }
  HMusic Play(const char *name, uint32_t flags = 0) {
    SndPlayInfo info;
    info.flags = flags;
    return SndMusicCreate(Write(name, SoundFile(300 * 1024 / FAKE_FRAME_DATA)).c_str(), &info);
  }
};

TEST_F(SndMusicTest, NewestRequestWinsAfterTheCurrentFades) {
  HMusic a = Play("a");
  ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
  DeviceSound *bufferA = SndMusicCurrentBuffer();
  uint32_t serialA = RecDevSerial(bufferA);
  HMusic b = Play("b");
  HMusic c = Play("c");
  EXPECT_EQ(SndMusicCurrentState(), SND_MUSIC_STOPPING);
  ASSERT_TRUE(FramesUntil([&] {
    return SndMusicCurrentState() == SND_MUSIC_PLAYING && SndMusicCurrentBuffer() != bufferA;
  }));
  EXPECT_EQ(std::u16string(SndMusicCurrentName()), m_files.Path("c"));
  EXPECT_FALSE(SndMusicExists(a));
  EXPECT_FALSE(SndMusicExists(b));
  EXPECT_TRUE(SndMusicExists(c));
  // A's fade began at once; B was never played.
  std::vector<RecDevCall> plays = RecDevCalls(RECDEV_OP_PLAY);
  EXPECT_EQ(plays.size(), 2u);
  std::vector<RecDevCall> volumes = RecDevCalls(RECDEV_OP_VOLUME);
  EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                          [&](const RecDevCall &v) { return v.sound == serialA; }));
  for (HMusic m : {a, b, c})
    HandleClose(m);
}

TEST_F(SndMusicTest, UninterruptedMusicPlaysOnAndStopCapsTheFade) {
  HMusic a = Play("a", SND_FLAG_MUSIC);
  ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
  HMusic b = Play("b");
  Frame(20);
  EXPECT_EQ(SndMusicCurrentState(), SND_MUSIC_PLAYING);
  EXPECT_EQ(SndMusicCount(), 2u);
  SndMusicStop(10000);
  EXPECT_EQ(SndMusicCount(), 1u);
  EXPECT_EQ(SndMusicCurrentFade(), SND_MUSIC_MAX_FADE_MS);
  ASSERT_TRUE(FramesUntil([] { return SndMusicCount() == 0; }));
  for (HMusic m : {a, b})
    HandleClose(m);
}

TEST_F(SndMusicTest, MissingAndScriptFilesEndTheStream) {
  LogCapture log;
  SndPlayInfo info;
  std::u16string missing = m_files.Path("none");
  HMusic m1 = SndMusicCreate(missing.c_str(), &info);
  Frame(20);
  EXPECT_EQ(SndMusicCount(), 0u);
  std::vector<std::u16string> lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Music '" + missing + u"' failed to open (2)"),
            lines.end());
  // A sound script named as music ends without sound.
  std::u16string script = Write("script", std::string("fflq\x08", 5));
  HMusic m2 = SndMusicCreate(script.c_str(), &info);
  ASSERT_TRUE(FramesUntil([] { return SndMusicCount() == 0; }));
  EXPECT_EQ(Plays(), 0u);
  HandleClose(m1);
  HandleClose(m2);
}

// ---------------------------------------------------------------------------
// Plug-in streams

struct FakePlugin {
  static inline SndWaveFormat format;
  static inline std::atomic<uint32_t> remaining{0};
  static void *Start(const SndMusicParams *) { return (void *)1; }
  static void Stop(void *) {}
  static int32_t GetFormat(void *, SndWaveFormat *out) {
    *out = format;
    return 1;
  }
  static uint32_t GetData(void *, void *dst, uint32_t bytes) {
    uint32_t n = std::min(bytes, remaining.load());
    memset(dst, 0x11, n);
    remaining -= n;
    return n;
  }
  static int32_t GetVolume(void *) { return -300; }
};
const SndMusicPluginProcs FAKE_PLUGIN = {nullptr,
                                         nullptr,
                                         FakePlugin::Start,
                                         FakePlugin::Stop,
                                         FakePlugin::GetFormat,
                                         FakePlugin::GetData,
                                         FakePlugin::GetVolume};

TEST_F(SndMusicTest, PluginStreamsHoldFourSeconds) {
  SndSetMusicPlugin(&FAKE_PLUGIN);
  struct {
    uint32_t rate, channels;
    uint32_t bytes;
  } cases[] = {
      {44100, 2, 705600},
      // Above 1,411,200 bytes: a buffer of its own size, zeroed after the data.
      {96000, 2, 1536000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rate);
    uint16_t align = (uint16_t)(2 * c.channels);
    FakePlugin::format = {SND_WAVE_FORMAT_PCM, (uint16_t)c.channels, c.rate, c.rate * align, align,
                          16, 0};
    FakePlugin::remaining = 1000;
    SndPlayInfo info;
    HMusic music = SndMusicCreate(u"plugin", &info);
    ASSERT_TRUE(FramesUntil([] { return SndMusicCurrentState() == SND_MUSIC_PLAYING; }));
    RecDevSound rec;
    ASSERT_TRUE(RecDevGetSound(SndMusicCurrentBuffer(), &rec));
    EXPECT_EQ(rec.pcm.size(), c.bytes);
    EXPECT_EQ(rec.pcm[999], 0x11);
    EXPECT_EQ(rec.pcm[1000], 0);
    EXPECT_EQ(rec.pcm.back(), 0);
    SndMusicDestroyAll();
    HandleClose(music);
  }
}

}  // namespace

namespace {

// Real MP3 files through the cache, decoded by the program's own decoder
// and compared with another decoder's output.
class SndMp3FileTest : public SoundTest {
protected:
  void SetUp() override {
    SndSetDecoder(nullptr);
    SoundTest::SetUp();
    SndInit(1);
    Frame(10);
  }
};

// A mono 44.1 kHz MP3 of a tone with noise behind a header that trims the
// first 1,152 samples (also under the names after the first), and mpg123's
// samples of the MP3.
const char *const MP3_FILE_SCRIPT = R"(
import math, random, struct, subprocess, sys, wave
seconds, path, *copies = sys.stdin.read().split()
rate = 44100
random.seed(3)
n = int(float(seconds) * rate)
with wave.open(path + '.wav', 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(struct.pack('<%dh' % n, *(int(9000 * math.sin(2 * math.pi * 1000 * i / rate)
                                               + random.uniform(-2000, 2000)) for i in range(n))))
subprocess.run(['lame', '-t', '--quiet', '-m', 'm', '-b', '128', path + '.wav', path + '.mp3'],
               check=True)
for name in [path] + copies:
    with open(name, 'wb') as out:
        out.write(struct.pack('<3sII', b'QMP', 1152, 0))
        out.write(open(path + '.mp3', 'rb').read())
pcm = subprocess.run(['mpg123', '--no-gapless', '-q', '-s', path + '.mp3'], check=True,
                     stdout=subprocess.PIPE).stdout
open(path + '.ref', 'wb').write(pcm)
print(len(pcm))
)";

TEST_F(SndMp3FileTest, FilesDecodeWholeOrStreamAsAnotherDecoderHearsThem) {
  ASSERT_EQ(system("{ command -v lame && command -v mpg123; } >/dev/null"), 0)
      << "tools/setup.sh installs lame and mpg123";
  ASSERT_EQ(PythonRun(MP3_FILE_SCRIPT, "1 " + m_files.Native("short")).size(), 1u);
  // A second name for the long file: the first request of a file decides
  // whether its cache entry streams.
  ASSERT_EQ(PythonRun(MP3_FILE_SCRIPT,
                      "20 " + m_files.Native("long") + " " + m_files.Native("loop")).size(), 1u);
  struct {
    const char *file;
    const char *ref;
    uint32_t flags;
    bool streams;
  } cases[] = {
      {"short", "short.ref", 0, false},
      // Above 256 KiB a one-shot streams; a loop with trims decodes whole.
      {"long", "long.ref", 0, true},
      {"loop", "long.ref", SND_FLAG_LOOPING, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " flags " << c.flags);
    std::vector<uint8_t> ref = m_files.Read(c.ref);
    std::u16string path = m_files.Path(c.file);

    HSound sound = SndPlay(path.c_str(), c.flags);
    // 20 s decode whole in a few hundred slices, a pass per frame: allow
    // for an instrumented build.
    ASSERT_TRUE(WaitUntil(
        [&] {
          Frame(20);
          CSoundImp *imp = SndGetInstance(sound);
          return imp && imp->m_buffer && SndDecodePendingCount() == 0;
        },
        60000));
    EXPECT_EQ(SndGetPerfCounter(SND_PERF_STREAMS), c.streams ? 1u : 0u);
    RecDevSound rec;
    ASSERT_TRUE(RecDevGetSound(SndGetInstance(sound)->m_buffer, &rec));
    // Whole decodes drop the trimmed 2,304 bytes; a stream is untrimmed and
    // its buffer holds 152 frames decoded ahead of the cursor.
    uint32_t trim = c.streams ? 0 : 2304;
    ASSERT_GT(ref.size(), trim);
    ASSERT_EQ(rec.pcm.size(), c.streams ? 152u * 2304 : ref.size() - trim);
    int worst = 0;
    for (uint32_t i = 0; i + 1 < rec.pcm.size(); i += 2)
      worst = std::max(worst, abs((int16_t)SampleAt(rec.pcm, i) -
                                  (int16_t)SampleAt(ref, trim + i)));
    EXPECT_LE(worst, 2);
    HandleClose(sound);
    SndStopAll(0);
  }
}

}  // namespace
