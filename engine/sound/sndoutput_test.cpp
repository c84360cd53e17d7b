// Both audible devices over the SDL mixer, heard through SDL's disk driver:
// a 1 kHz tone comes out at 1 kHz with the level and pan it was played at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/dsdev.h"
#include "engine/sound/fmoddev.h"
#include "engine/sound/sound.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

const SndWaveFormat MONO16 = {SND_WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
constexpr double TONE_HZ = 1000.0;
constexpr double AMPLITUDE = 16000.0;
int s_window;

// Frequency of the right channel from its rising zero crossings, and the
// peak of each channel, over 250 ms after the first sound.
const char *const ANALYSE = R"(
import struct, sys
data = open(sys.stdin.read().strip(), 'rb').read()
frames = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 4 * 4])
left, right = frames[0::2], frames[1::2]
start = next(i for i, (l, r) in enumerate(zip(left, right)) if l or r) + 2048
n = 11025
left, right = left[start:start + n], right[start:start + n]
if len(right) < n:
    print('short', len(right))
    sys.exit(0)
rising = sum(1 for a, b in zip(right, right[1:]) if a < 0 <= b)
print('%.3f %d %d' % (rising * 44100.0 / n, max(abs(v) for v in left), max(abs(v) for v in right)))
)";

struct DeviceCase {
  const char *name;
  ISndDevice *(*device)();
};

class AudibleDeviceTest : public testing::TestWithParam<DeviceCase> {};

TEST_P(AudibleDeviceTest, PlaysAToneAtItsPitchLevelAndPan) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  ScratchFolder folder;
  std::string out = folder.Native("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  SndInstallOutputDevices();
  SndSetOwnerWindow(&s_window);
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
  SndSetOwnerWindow(nullptr);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  std::vector<std::string> lines = PythonRun(ANALYSE, out);
  ASSERT_EQ(lines.size(), 1u);
  double hz = 0;
  int left = 0, right = 0;
  ASSERT_EQ(sscanf(lines[0].c_str(), "%lf %d %d", &hz, &left, &right), 3) << lines[0];
  EXPECT_NEAR(hz, TONE_HZ, TONE_HZ * 0.01);
  // -6 dB, then the equal-power pan at 0.5: cos and sin of 3/8 pi.
  double gain = pow(10.0, -600.0 / 2000.0);
  EXPECT_NEAR(left, AMPLITUDE * gain * 0.382683, AMPLITUDE * gain * 0.02);
  EXPECT_NEAR(right, AMPLITUDE * gain * 0.923880, AMPLITUDE * gain * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Devices, AudibleDeviceTest,
                         testing::Values(DeviceCase{"Fmod", FmodDevice},
                                         DeviceCase{"Ds", DsDevice}),
                         [](const testing::TestParamInfo<DeviceCase> &p) {
                           return std::string(p.param.name);
                         });

}  // namespace
