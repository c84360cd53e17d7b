// Both audible devices over the SDL mixer, heard through SDL's disk driver:
// a 1 kHz tone comes out at 1 kHz with the level and pan it was played at,
// whether handed to the device directly or played from an MP3 file through
// the cache and the decode thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/dsdev.h"
#include "engine/sound/fmoddev.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sound.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

const SndWaveFormat MONO16 = {SND_WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
constexpr double TONE_HZ = 1000.0;
constexpr double AMPLITUDE = 16000.0;
int s_window;

// Frequency of each channel from its rising zero crossings, and the peak of
// each, over 250 ms from 100 ms after the first sound (past the decoder's
// start-up ramp).
const char *const ANALYSE = R"(
import struct, sys
data = open(sys.stdin.read().strip(), 'rb').read()
frames = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 4 * 4])
left, right = frames[0::2], frames[1::2]
start = next((i for i, (l, r) in enumerate(zip(left, right)) if l or r), None)
if start is None:
    print('silent')
    sys.exit(0)
start += 4410
n = 11025
left, right = left[start:start + n], right[start:start + n]
if len(right) < n:
    print('short', len(right))
    sys.exit(0)
def hz(v):
    return sum(1 for a, b in zip(v, v[1:]) if a < 0 <= b) * 44100.0 / n
print('%.3f %.3f %d %d' % (hz(left), hz(right), max(abs(v) for v in left),
                           max(abs(v) for v in right)))
)";

// A mono 44.1 kHz MP3 of a 1 kHz sine at AMPLITUDE, 2 s long, and its peak
// as another decoder hears it (the encoder scales the level a little).
const char *const ENCODE = R"(
import struct, subprocess, sys
folder = sys.stdin.read().strip()
subprocess.run(['sox', '-n', '-r', '44100', '-c', '1', '-b', '16', folder + '/tone.wav',
                'synth', '2', 'sine', '1000', 'vol', str(16000 / 32768)], check=True)
subprocess.run(['lame', '-t', '--quiet', '-m', 'm', '-b', '128', folder + '/tone.wav',
                folder + '/tone.mp3'], check=True)
pcm = subprocess.run(['mpg123', '-q', '-s', folder + '/tone.mp3'], check=True,
                     stdout=subprocess.PIPE).stdout
samples = struct.unpack('<%dh' % (len(pcm) // 2), pcm)
print(max(abs(v) for v in samples[4410:-4410]))
)";

struct Heard {
  double leftHz = 0, rightHz = 0;
  int left = 0, right = 0;
};

struct DeviceCase {
  const char *name;
  ISndDevice *(*device)();
  uint32_t choice;  // SndSetDevice's
};

class AudibleDeviceTest : public testing::TestWithParam<DeviceCase> {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python";
    m_out = m_folder.Native("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", m_out.c_str(), 1);
    SndInstallOutputDevices();
    SndSetOwnerWindow(&s_window);
  }
  void TearDown() override {
    SndSetOwnerWindow(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  // What the disk driver wrote.
  Heard Analyse(const std::string &file) {
    Heard h;
    std::vector<std::string> lines = PythonRun(ANALYSE, file);
    EXPECT_EQ(lines.size(), 1u);
    if (lines.size() == 1) {
      EXPECT_EQ(sscanf(lines[0].c_str(), "%lf %lf %d %d", &h.leftHz, &h.rightHz, &h.left,
                       &h.right),
                4)
          << lines[0];
    }
    return h;
  }

  ScratchFolder m_folder;
  std::string m_out;
};

TEST_P(AudibleDeviceTest, PlaysAToneAtItsPitchLevelAndPan) {
  ISndDevice *dev = GetParam().device();
  ASSERT_EQ(dev->Init(), 1);
  EXPECT_EQ(dev->Get2dVoiceCount(), 0);
  EXPECT_EQ(dev->Get3dVoiceCount(), 0);
  EXPECT_EQ(dev->GetEaxLevel(), 0);

  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = (int16_t)lround(AMPLITUDE * sin(2.0 * M_PI * TONE_HZ * (double)i / 44100.0));
  uint32_t flags = SND_FLAG_LOOPING | SND_FLAG_2D_PAN;
  DeviceSound *s = dev->CreateSound(flags, &MONO16, (uint32_t)tone.size() * 2, tone.data());
  ASSERT_TRUE(s);
  SndPlayInfo info;
  info.flags = flags;
  info.effectiveVolume = -600;
  info.pan = 0.5f;
  dev->PlaySound(&info, &MONO16, s);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(dev->IsPlaying(s));
  dev->ReleaseSound(s);
  dev->Shutdown();

  Heard h = Analyse(m_out);
  EXPECT_NEAR(h.rightHz, TONE_HZ, TONE_HZ * 0.01);
  // -6 dB, then the equal-power pan at 0.5: cos and sin of 3/8 pi.
  double gain = pow(10.0, -600.0 / 2000.0);
  EXPECT_NEAR(h.left, AMPLITUDE * gain * 0.382683, AMPLITUDE * gain * 0.02);
  EXPECT_NEAR(h.right, AMPLITUDE * gain * 0.923880, AMPLITUDE * gain * 0.02);
}

// The whole path a game sound takes: SndPlay names the file, the cache
// loads it, the decode thread decodes it into a device buffer and the
// sound system plays it at the caller's volume, in the middle in 2-D and
// from the side in 3-D.
TEST_P(AudibleDeviceTest, PlaysAnMp3FileByNameThroughTheSoundSystem) {
  ASSERT_EQ(system("{ command -v sox && command -v lame && command -v mpg123; } >/dev/null"), 0)
      << "tools/setup.sh installs sox, lame and mpg123";
  std::vector<std::string> lines = PythonRun(ENCODE, m_folder.Native());
  ASSERT_EQ(lines.size(), 1u);
  double peak = atof(lines[0].c_str());
  ASSERT_NEAR(peak, AMPLITUDE, AMPLITUDE * 0.1);
  std::u16string path = m_folder.Path("tone.mp3");

  struct Placement {
    const char *name;
    bool is3d;
    float x;  // world units from the listener, within the near distance
    double left, right;  // pan gains
  } placements[] = {
      // Equal-power centre: cos and sin of pi/4.
      {"2-D", false, 0.0f, 0.707107, 0.707107},
      // The listener faces +y with up -z: its right is -x.
      {"3-D right", true, -10.0f, 0.0, 1.0},
      {"3-D left", true, 10.0f, 1.0, 0.0},
  };
  const float listener[3] = {0.0f, 0.0f, 0.0f}, facing[3] = {0.0f, 1.0f, 0.0f};
  for (const Placement &c : placements) {
    SCOPED_TRACE(c.name);
    std::string out = m_folder.Native((std::string(c.name) + ".raw").c_str());
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    SndSetDevice(GetParam().choice);
    SndLoadCategories(nullptr);  // the built-in categories
    SndInit(1);
    ASSERT_FALSE(SndIsOff());
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
      SndSetTypeVolume(type, 1.0f);
    SndSetListener(listener, facing);
    const float at[3] = {c.x, 0.0f, 0.0f};
    HSound sound = c.is3d ? SndPlay3d(path.c_str(), SND_FLAG_LOOPING | 1, at, 100.0f)
                          : SndPlay(path.c_str(), SND_FLAG_LOOPING | 1);
    SndSetVolume(sound, 0.5f);
    // Frames of 10 ms until the file is decoded, which takes a while on a
    // slow or instrumented build, then 900 ms of play.
    auto frame = [&] {
      SndSetListener(listener, facing);
      SndUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
          frame();
          return SndGetPerfCounter(SND_PERF_PENDING_DECODES) == 0 &&
                 SndGetPerfCounter(SND_PERF_CACHE_BYTES) != 0;
        },
        30000));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < until)
      frame();
    EXPECT_TRUE(SndIsPlaying(sound));
    HandleClose(sound);
    SndShutdown();
    SndResetOptions();
    SndSetDevice(SND_DEVICE_DEFAULT);

    Heard h = Analyse(out);
    // Half the volume is 20 log10(0.5) dB.
    double gain = 0.5 * peak;
    if (c.left > 0) {
      EXPECT_NEAR(h.leftHz, TONE_HZ, TONE_HZ * 0.01);
    }
    if (c.right > 0) {
      EXPECT_NEAR(h.rightHz, TONE_HZ, TONE_HZ * 0.01);
    }
    EXPECT_NEAR(h.left, gain * c.left, gain * 0.02);
    EXPECT_NEAR(h.right, gain * c.right, gain * 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, AudibleDeviceTest,
                         testing::Values(DeviceCase{"Fmod", FmodDevice, SND_DEVICE_FMOD},
                                         DeviceCase{"Ds", DsDevice, SND_DEVICE_DS}),
                         [](const testing::TestParamInfo<DeviceCase> &p) {
                           return std::string(p.param.name);
                         });

}  // namespace
