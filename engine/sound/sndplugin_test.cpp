/*
 * Runs the music plug-in bridge against a fake library made of static functions. The fake's static
 * members are both the switches that make a load fail and the counters that the tests read back.
 * SndPluginTest calls the bridge directly, while SndPluginMusicTest reaches it through sound
 * start-up and a music stream. The fake has to be installed before a load and stay until the
 * unload, since the bridge frees through the library that is installed at that time.
 */
#include "engine/sound/sndplugin_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osreg.h"
#include "base/rtl/byteorder.h"
#include "engine/sound/sndfixture_test.h"
#include "engine/sound/sndmusic_internal.h"
#include "engine/sound/sound.h"
#include "testing/wait.h"

namespace {

// ---------------------------------------------------------------------------
// The fake plug-in: a 1 kHz sine at 44,100 Hz in stereo, handed out at most
// 1,000 bytes per call, behind the eight entry points.

struct Fake {
  // False makes Load refuse. Its address also serves as the library handle, which only has to be
  // non-null.
  static inline bool loads = true;
  // The one entry point GetProc denies; null lets all eight resolve.
  static inline const char *missing = nullptr;
  static inline int32_t initResult = 1;
  static inline int initialized = 0, destroyed = 0, stopped = 0, freed = 0;
  // The next frame GetData hands out. It runs on across calls, so a gap or a repeat between two
  // answers would show in the samples.
  static inline uint32_t frame = 0;
  static inline std::vector<uint8_t> params;
  // Recorded even when the load is refused; empty means that the loader was not asked.
  static inline std::u16string path;

  // The members are static and outlive a test, so each fixture and each case of LoadStates starts
  // here.
  static void Reset() {
    loads = true;
    missing = nullptr;
    initResult = 1;
    initialized = destroyed = stopped = freed = 0;
    frame = 0;
    params.clear();
    path.clear();
  }

  // A pure function of the frame number, so a test can check a sample anywhere in a buffer. Frame
  // 0 gives 0 and frame 11, close to a quarter period, gives 12000.
  static int16_t Sample(uint32_t frame) {
    return (int16_t)lround(12000.0 * sin(2.0 * M_PI * 1000.0 * frame / 44100.0));
  }

  static int32_t Initialize() {
    ++initialized;
    return initResult;
  }
  static void Destroy() { ++destroyed; }
  static void SetLogging(int32_t) {}
  static int32_t Start(const void *block) {
    params.assign((const uint8_t *)block, (const uint8_t *)block + 24);
    frame = 0;
    return 1;
  }
  static void Stop() { ++stopped; }
  static int32_t GetFormat(void *record) {
    uint8_t *w = (uint8_t *)record;
    BytePutLe16(w, 1);
    BytePutLe16(w + 2, 2);
    BytePutLe32(w + 4, 44100);
    // 44100 frames of 4 bytes each.
    BytePutLe32(w + 8, 176400);
    BytePutLe16(w + 12, 4);
    BytePutLe16(w + 14, 16);
    BytePutLe16(w + 16, 0);
    return 1;
  }
  static uint32_t GetData(void *dst, uint32_t bytes) {
    // At most 250 whole frames, far less than a caller asks for, which forces the loop in
    // SndPluginGetData. Fewer than 4 bytes give 0 and end the pull.
    uint32_t frames = std::min(bytes, 1000u) / 4;
    uint8_t *w = (uint8_t *)dst;
    for (uint32_t i = 0; i < frames; ++i, ++frame) {
      BytePutLe16(w + 4 * i, (uint16_t)Sample(frame));
      BytePutLe16(w + 4 * i + 2, (uint16_t)Sample(frame));
    }
    return frames * 4;
  }
  static int32_t GetVolume(uint32_t) { return -250; }

  static void *Load(const char16_t *p) {
    path = p;
    return loads ? (void *)&loads : nullptr;
  }
  static void *GetProc(void *, const char *name) {
    if (missing && !strcmp(name, missing))
      return nullptr;
    const struct {
      const char *name;
      void *proc;
    } procs[] = {
        {"ArtistryInitialize", (void *)Initialize}, {"ArtistryDestroy", (void *)Destroy},
        {"ArtistrySetLogging", (void *)SetLogging}, {"ArtistryStart", (void *)Start},
        {"ArtistryStop", (void *)Stop},             {"ArtistryGetFormat", (void *)GetFormat},
        {"ArtistryGetData", (void *)GetData},       {"ArtistryGetVolume", (void *)GetVolume},
    };
    for (const auto &p : procs)
      if (!strcmp(p.name, name))
        return p.proc;
    return nullptr;
  }
  static void Free(void *) { ++freed; }
};
const SndPluginLibrary FAKE_LIBRARY = {Fake::Load, Fake::GetProc, Fake::Free};

// Looks for a part of a line, so that the tests do not depend on the whole message.
bool LoggedContaining(const std::vector<std::u16string> &lines, const char16_t *text) {
  for (const std::u16string &line : lines)
    if (line.find(text) != std::u16string::npos)
      return true;
  return false;
}

class SndPluginTest : public testing::Test {
protected:
  void SetUp() override {
    Fake::Reset();
    SndPluginSetLibrary(&FAKE_LIBRARY);
    SndSetMusicPluginFolder(u"/opt/music");
  }
  // The unload comes first because it must free through the fake; the null afterwards puts the OS
  // layer back.
  void TearDown() override {
    SndPluginUnload();
    SndSetMusicPluginFolder(nullptr);
    SndPluginSetLibrary(nullptr);
  }
};

// Takes each case through load, start and unload, and checks the state both after the load and
// after the unload.
TEST_F(SndPluginTest, LoadStates) {
  struct Case {
    const char *name;
    const char16_t *folder;
    bool loads;
    const char *missing;
    int32_t initResult;
    bool result;
    int32_t state;
    int destroyed;     // ArtistryDestroy calls of the failed load
    const char16_t *log;
  };
  // The two missing names differ in the destroy count: when the first is missing, resolving stops
  // before the destroy slot is filled; when the last is missing, the slot is filled and the
  // clean-up calls it.
  const Case cases[] = {
      {"no folder", u"", true, nullptr, 1, false, SND_PLUGIN_NONE, 0, nullptr},
      {"library refused", u"/opt/music", false, nullptr, 1, false, SND_PLUGIN_BROKEN, 0,
       u"failed to load"},
      {"first entry missing", u"/opt/music", true, "ArtistryInitialize", 1, false,
       SND_PLUGIN_BROKEN, 0, u"has no entry point ArtistryInitialize"},
      {"last entry missing", u"/opt/music", true, "ArtistryGetVolume", 1, false,
       SND_PLUGIN_BROKEN, 1, u"has no entry point ArtistryGetVolume"},
      {"start-up refused", u"/opt/music", true, nullptr, 0, false, SND_PLUGIN_BROKEN, 1,
       u"failed to initialize"},
      {"loaded", u"/opt/music", true, nullptr, 1, true, SND_PLUGIN_IDLE, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fake::Reset();
    Fake::loads = c.loads;
    Fake::missing = c.missing;
    Fake::initResult = c.initResult;
    SndSetMusicPluginFolder(c.folder);
    LogCapture log;
    EXPECT_EQ(SndPluginLoad(), c.result);
    EXPECT_EQ(SndGetMusicPluginState(), c.state);
    // Read before the unload below, which would add a call in the loaded case.
    EXPECT_EQ(Fake::destroyed, c.destroyed);
    std::vector<std::u16string> lines = log.Lines();
    if (c.log)
      EXPECT_TRUE(LoggedContaining(lines, c.log));
    else
      EXPECT_TRUE(lines.empty());
    if (c.folder[0] && c.loads) {
      // The slashes of the configured folder come back as backslashes in the combined path.
      EXPECT_EQ(Fake::path, u"\\opt\\music\\ds_Yolvane.dll");
    }
    // A broken installation gives no stream: music plays from files.
    SndMusicParams params = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(SndPluginStart(&params) != 0, c.result);
    SndPluginUnload();
    // The 0 is SND_PLUGIN_NONE; a broken state must survive the unload.
    EXPECT_EQ(SndGetMusicPluginState(), c.state == SND_PLUGIN_BROKEN ? SND_PLUGIN_BROKEN : 0);
    // A failed load has already freed the library, so the unload after it must not free it again:
    // the count is 1 either way.
    EXPECT_EQ(Fake::freed, c.loads && c.folder[0] ? 1 : 0);
  }
}

// The OS layer's loader on a folder without the library.
TEST_F(SndPluginTest, MissingFileIsABrokenInstallation) {
  SndPluginSetLibrary(nullptr);
  ScratchFolder folder;
  SndSetMusicPluginFolder(folder.Path("none").c_str());
  LogCapture log;
  EXPECT_FALSE(SndPluginLoad());
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_BROKEN);
  EXPECT_TRUE(LoggedContaining(log.Lines(), u"ds_Yolvane.dll' failed to load"));
}

// Without a folder from the shell, the plug-in's installer's registry value
// names it.
TEST_F(SndPluginTest, FolderComesFromTheRegistry) {
  SndSetMusicPluginFolder(nullptr);
  HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\DirectSong", KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(OsRegWriteString(key, u"MusicPath", u"/srv/plugin"));
  EXPECT_TRUE(SndPluginLoad());
  EXPECT_EQ(Fake::path, u"\\srv\\plugin\\ds_Yolvane.dll");
  SndPluginUnload();

  // Without the value no folder is left, so the loader must not be asked at all and the state is
  // none rather than broken.
  OsRegDeleteValue(key, u"MusicPath");
  OsRegClose(key);
  Fake::path.clear();
  EXPECT_FALSE(SndPluginLoad());
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_NONE);
  EXPECT_TRUE(Fake::path.empty());
}

TEST_F(SndPluginTest, TokensNameOneStream) {
  ASSERT_TRUE(SndPluginLoad());
  // Negative numbers and 0x01020304 show the byte order: -2 becomes FE FF FF FF and 0x01020304
  // becomes 4, 3, 2, 1.
  SndMusicParams params = {1, -2, 7, 0x01020304, 5, -1};
  uint32_t token = SndPluginStart(&params);
  EXPECT_EQ(token, 1u);
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_PLAYING);
  // Six little-endian fields.
  std::vector<uint8_t> block = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0,
                                4, 3, 2, 1, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Fake::params, block);

  SndWaveFormat format = {};
  ASSERT_TRUE(SndPluginGetFormat(token, &format));
  EXPECT_EQ(format.formatTag, SND_WAVE_FORMAT_PCM);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.samplesPerSec, 44100u);
  EXPECT_EQ(format.avgBytesPerSec, 176400u);
  EXPECT_EQ(format.blockAlign, 4);
  EXPECT_EQ(format.bitsPerSample, 16);
  // A pull fills the whole region from many small answers.
  std::vector<uint8_t> pcm(7056);
  EXPECT_EQ(SndPluginGetData(token, pcm.data(), (uint32_t)pcm.size()), 7056u);
  // The right channel of frame 1700. It comes from the seventh answer, which holds frames 1500 to
  // 1749, so the check proves that the answers were joined without a gap.
  EXPECT_EQ((int16_t)ByteGetLe16(&pcm[4 * 1700 + 2]), Fake::Sample(1700));
  EXPECT_EQ(SndPluginGetVolume(token), -250);

  // A newer stream makes the old token stale: every call answers nothing,
  // and stopping it leaves the newer one playing.
  uint32_t next = SndPluginStart(&params);
  EXPECT_EQ(next, 2u);
  EXPECT_FALSE(SndPluginGetFormat(token, &format));
  EXPECT_EQ(SndPluginGetData(token, pcm.data(), 16), 0u);
  EXPECT_EQ(SndPluginGetVolume(token), 0);
  SndPluginStop(token);
  // The stale stop must not reach the plug-in, which knows no tokens in its stop call and would
  // end the newer stream.
  EXPECT_EQ(Fake::stopped, 0);
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_PLAYING);
  SndPluginStop(next);
  EXPECT_EQ(Fake::stopped, 1);
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_IDLE);
  EXPECT_EQ(SndPluginGetData(next, pcm.data(), 16), 0u);
  next = SndPluginStart(&params);
  // Unloading with a stream still running clears its token, so the pull below gets nothing
  // although it brings the latest one.
  SndPluginUnload();
  EXPECT_EQ(Fake::destroyed, 1);
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_NONE);
  EXPECT_EQ(SndPluginGetData(next, pcm.data(), 16), 0u);
}

// Music through the decode thread: sound start-up loads the plug-in, a
// music request plays its sine, and shutdown unloads it.
class SndPluginMusicTest : public SoundTest {
protected:
  // The fake and the folder are in place before the sound system starts, because start-up is what
  // loads the plug-in.
  void SetUp() override {
    Fake::Reset();
    SndPluginSetLibrary(&FAKE_LIBRARY);
    SndSetMusicPluginFolder(u"/opt/music");
    SoundTest::SetUp();
  }
  void TearDown() override {
    SoundTest::TearDown();
    SndSetMusicPluginFolder(nullptr);
    SndPluginSetLibrary(nullptr);
  }
};

TEST_F(SndPluginMusicTest, MusicPlaysThePluginStream) {
  SndInit(1);
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_IDLE);
  SndPlayInfo info;
  HMusic music = SndMusicCreate(u"theme", &info);
  // The stream needs both sides to reach this state: the decode thread to fill the buffer and the
  // frames to step the stream.
  ASSERT_TRUE(WaitUntil([this] {
    Frame(20);
    return SndMusicCurrentState() == SND_MUSIC_PLAYING;
  }));
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_PLAYING);
  RecDevSound rec;
  ASSERT_TRUE(RecDevGetSound(SndMusicCurrentBuffer(), &rec));
  // 4 × 44100 frames of 4 bytes.
  ASSERT_EQ(rec.pcm.size(), 705600u);  // 4 seconds
  // The first frame, one near a crest, the last of the first second and the last of the buffer:
  // 705600 / 4 - 1 = 176399.
  for (uint32_t frame : {0u, 11u, 44099u, 176399u}) {
    EXPECT_EQ((int16_t)ByteGetLe16(&rec.pcm[4 * frame]), Fake::Sample(frame)) << frame;
    EXPECT_EQ((int16_t)ByteGetLe16(&rec.pcm[4 * frame + 2]), Fake::Sample(frame)) << frame;
  }
  SndMusicDestroyAll();
  HandleClose(music);
  SndShutdown();
  // Exactly one stop, although the stream was destroyed, its handle closed and the system shut
  // down one after another.
  EXPECT_EQ(Fake::stopped, 1);
  EXPECT_EQ(Fake::destroyed, 1);
  EXPECT_EQ(SndGetMusicPluginState(), SND_PLUGIN_NONE);
}

}  // namespace
