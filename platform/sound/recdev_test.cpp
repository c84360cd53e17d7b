/*
 * Drives the recording device through ISndDevice while the test turns the clock by hand, then
 * reads back what the device noted through the RecDev functions. The fixture resets the device and
 * puts the clock at 1000 ms before each test, so play cursors and log times come out as exact
 * numbers with no waiting. A typical test creates a sound, plays it, adds to s_ms, checks the
 * result and releases the sound. The device is one shared object, so what a test leaves behind
 * would reach the next one without the reset.
 */
#include "platform/sound/recdev.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "testing/python.h"

namespace {

// The device's time in milliseconds. It is a plain integer, so it must not be advanced while
// worker threads use the device.
uint32_t s_ms;
uint32_t TestMs() { return s_ms; }

// 16-bit stereo at 44.1 kHz: 176,400 bytes per second.
SndWaveFormat Stereo16() {
  return {SND_WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

class RecDevTest : public testing::Test {
protected:
  void SetUp() override {
    RecDevReset();
    // The log test counts on this start value: its first call is expected at 1000.
    s_ms = 1000;
    RecDevSetClock(TestMs);
  }
  void TearDown() override { RecDevReset(); }

  ISndDevice *dev = RecordingDevice();
  SndWaveFormat fmt = Stereo16();
};

TEST_F(RecDevTest, CursorFollowsClockAndPitch) {
  struct Case {
    uint32_t createFlags;
    float pitch;
    uint32_t setFrequency;  // 0: none
    uint32_t advanceMs;
    uint32_t position;
    int32_t playing;
  };
  // The buffer of 44,100 bytes lasts 250 ms at 176,400 bytes per second. Looping for 300 ms passes
  // 52,920 bytes, which wraps to 8,820; streaming at double pitch passes 70,560 in 200 ms and
  // wraps to 26,460. One millisecond is 176.4 bytes, cut to 44 whole blocks of 4.
  const Case cases[] = {
      {0, 1.0f, 0, 100, 17640, 1},
      {0, 1.0f, 0, 250, 44100, 0},                 // one-shot rests at its end
      {0, 2.0f, 0, 100, 35280, 1},                 // twice the rate
      {0, 1.0f, 22050, 100, 8820, 1},              // a frequency change halves it
      {SND_FLAG_LOOPING, 1.0f, 0, 300, 8820, 1},   // wraps
      {SND_FLAG_TIMED, 1.0f, 0, 500, 0, 1},        // wraps to the exact start
      {SND_FLAG_STREAMING, 2.0f, 0, 200, 26460, 1},
      {0, 1.0f, 0, 1, 176, 1},                     // block aligned
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.createFlags << " advance " << c.advanceMs);
    DeviceSound *s = dev->CreateSound(c.createFlags, &fmt, 44100, nullptr);
    ASSERT_TRUE(s);
    SndPlayInfo info;
    info.pitch = c.pitch;
    dev->PlaySound(&info, &fmt, s);
    if (c.setFrequency)
      dev->SetFrequency(s, c.setFrequency);
    // Two steps to show that short steps add up exactly.
    s_ms += c.advanceMs / 2;
    // Halfway through, even the one-shot of 250 ms has 125 ms left. The 1 ms case has a first step
    // of zero and is let through.
    EXPECT_TRUE(dev->IsPlaying(s) || c.advanceMs / 2 == 0);
    // Taking the remainder rather than a second half keeps odd advances whole: 1 ms splits into 0
    // and 1.
    s_ms += c.advanceMs - c.advanceMs / 2;
    // A call that returns 0 leaves the position alone, so this odd start value, expected by no
    // case, would show up.
    uint32_t pos = 12345;
    EXPECT_EQ(dev->GetPlayPosition(s, &pos), 1);
    EXPECT_EQ(pos, c.position);
    EXPECT_EQ(dev->IsPlaying(s), c.playing);
    dev->ReleaseSound(s);
  }
  EXPECT_EQ(RecDevSoundCount(), 0u);
}

TEST_F(RecDevTest, StopLoopingPlaysToTheEnd) {
  // 17,640 bytes last 100 ms, so the stop at 150 ms falls in the middle of the second pass with 50
  // ms to go. The sound must still play at 190 ms and be over at 210 ms.
  DeviceSound *s = dev->CreateSound(SND_FLAG_STREAMING, &fmt, 17640, nullptr);
  SndPlayInfo info;
  dev->PlaySound(&info, &fmt, s);
  s_ms += 150;  // 1.5 passes
  dev->StopLooping(s);
  s_ms += 40;
  EXPECT_EQ(dev->IsPlaying(s), 1);
  s_ms += 20;
  EXPECT_EQ(dev->IsPlaying(s), 0);
  dev->ReleaseSound(s);
}

TEST_F(RecDevTest, LocksOneOrTwoRegionsOfTheCopiedBuffer) {
  uint8_t pcm[16];
  for (int i = 0; i < 16; ++i)
    pcm[i] = (uint8_t)i;
  DeviceSound *s = dev->CreateSound(0, &fmt, 16, pcm);
  pcm[0] = 0xEE;  // the device keeps its own copy
  DeviceSound *dup = dev->DuplicateSound(s);
  ASSERT_NE(dup, s);

  void *p1, *p2;
  uint32_t n1, n2;
  // Bytes 4 to 11 fit before the end at 16, so there is no second region.
  ASSERT_EQ(dev->LockSound(s, 4, 8, &p1, &n1, &p2, &n2), 1);
  EXPECT_EQ(n1, 8u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(((uint8_t *)p1)[0], 4);
  // A sound is locked once at a time.
  EXPECT_EQ(dev->LockSound(s, 0, 4, &p1, &n1, &p2, &n2), 0);
  dev->UnlockSound(s, p1, n1, p2, n2);

  // Only 4 bytes remain from offset 12, so the other 4 come from the start of the buffer.
  // Different fill values below show which region landed where.
  ASSERT_EQ(dev->LockSound(s, 12, 8, &p1, &n1, &p2, &n2), 1);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  memset(p1, 0xAA, n1);
  memset(p2, 0xBB, n2);
  EXPECT_EQ(dev->UnlockSound(s, p1, n1, p2, n2), 1);
  // Wrapping needs the second region; past the size never works.
  EXPECT_EQ(dev->LockSound(s, 12, 8, &p1, &n1, nullptr, nullptr), 0);
  EXPECT_EQ(dev->LockSound(s, 0, 17, &p1, &n1, &p2, &n2), 0);
  // One byte is asked for, but offset 16 is already the end of the buffer.
  EXPECT_EQ(dev->LockSound(s, 16, 1, &p1, &n1, &p2, &n2), 0);

  // The bytes were written through the first sound and are read through its duplicate. Bytes 4 to
  // 11 keep their first values because neither region touched them.
  RecDevSound seen;
  ASSERT_TRUE(RecDevGetSound(dup, &seen));  // the duplicate shares the bytes
  const uint8_t expect[16] = {0xBB, 0xBB, 0xBB, 0xBB, 4, 5, 6, 7, 8, 9, 10, 11,
                              0xAA, 0xAA, 0xAA, 0xAA};
  ASSERT_EQ(seen.pcm.size(), 16u);
  EXPECT_EQ(memcmp(seen.pcm.data(), expect, 16), 0);
  // Sharing the bytes does not share the count: the duplicate has one reference of its own and
  // needs its own release.
  EXPECT_EQ(seen.refs, 1);
  dev->ReleaseSound(s);
  dev->ReleaseSound(dup);
}

TEST_F(RecDevTest, CountsReferences) {
  DeviceSound *s = dev->CreateSound(0, &fmt, 64, nullptr);
  dev->AddRefSound(s);
  dev->ReleaseSound(s);
  EXPECT_EQ(RecDevSoundCount(), 1u);
  dev->ReleaseSound(s);
  EXPECT_EQ(RecDevSoundCount(), 0u);
  EXPECT_FALSE(RecDevGetSound(s, nullptr));
  // The death test runs the statement in a child process, so this process carries on, and the
  // message is matched as a pattern.
  EXPECT_DEATH(dev->ReleaseSound(s), "live sound of the recording device");
}

TEST_F(RecDevTest, LogsEveryChangeWithTimeAndRecordBytes) {
  DeviceSound *s = dev->CreateSound(SND_FLAG_3D, &fmt, 64, nullptr);
  SndPlayInfo info;
  info.flags = SND_FLAG_3D | SND_FLAG_RANGE;
  info.volume = -300;
  // Differs from volume so that the log check can tell which of the two was recorded.
  info.effectiveVolume = -700;
  info.range = 500.0f;
  info.pos[0] = 1.0f;
  info.pos[1] = 2.0f;
  info.pos[2] = 3.0f;
  dev->PlaySound(&info, &fmt, s);
  s_ms += 5;
  dev->SetVolume(s, -1200);
  dev->SetPan(s, -0.5f);
  s_ms += 5;
  dev->SetFrequency(s, 22050);
  dev->SetSoundPosition(s, 4.0f, 5.0f, 6.0f);
  SndSoundReverb sr{};
  sr.room = -450;
  sr.exclusionLFRatio = 0.25f;
  dev->SetSoundReverb(s, &sr);
  SndReverbProperties env{};
  env.room = -1000;
  env.airAbsorptionHF = -5.0f;
  dev->SetReverb(&env);

  std::vector<RecDevCall> calls = RecDevCalls();
  // Creating the sound adds no entry; the play and the six setter calls make seven.
  ASSERT_EQ(calls.size(), 7u);
  const ERecDevOp ops[] = {RECDEV_OP_PLAY,     RECDEV_OP_VOLUME,       RECDEV_OP_PAN,
                           RECDEV_OP_FREQUENCY, RECDEV_OP_POSITION, RECDEV_OP_SOUND_REVERB,
                           RECDEV_OP_REVERB};
  const uint32_t times[] = {1000, 1005, 1005, 1010, 1010, 1010, 1010};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].op, ops[i]) << i;
    EXPECT_EQ(calls[i].timeMs, times[i]) << i;
    // The environment reverb belongs to no sound and carries 0, while the other entries carry the
    // number of the one sound made here.
    EXPECT_EQ(calls[i].sound, ops[i] == RECDEV_OP_REVERB ? 0u : 1u) << i;
  }
  EXPECT_EQ(calls[0].flags, SND_FLAG_3D | SND_FLAG_RANGE);
  EXPECT_EQ(calls[0].volume, -700);  // the effective volume is what sounds
  EXPECT_EQ(calls[0].range, 500.0f);
  EXPECT_EQ(calls[0].pos[2], 3.0f);
  // Volume and frequency are logged as integers, pan and position as floats, so each check must
  // read the matching member of value.
  EXPECT_EQ(calls[1].value.i, -1200);
  EXPECT_EQ(calls[2].value.f[0], -0.5f);
  EXPECT_EQ(calls[3].value.i, 22050);
  EXPECT_EQ(calls[4].value.f[1], 5.0f);
  EXPECT_EQ(calls[5].recordBytes, 48u);
  EXPECT_EQ(memcmp(calls[5].record, &sr, 48), 0);
  EXPECT_EQ(calls[6].recordBytes, 92u);
  EXPECT_EQ(memcmp(calls[6].record, &env, 92), 0);
  EXPECT_EQ(RecDevCalls(RECDEV_OP_PAN).size(), 1u);

  RecDevSound seen;
  ASSERT_TRUE(RecDevGetSound(s, &seen));
  // The snapshot holds the latest state, so the later volume has replaced the -700 of the play
  // call. Pitch is relative to the format: 22050 / 44100 is 0.5.
  EXPECT_EQ(seen.volume, -1200);
  EXPECT_EQ(seen.pitch, 0.5f);
  EXPECT_EQ(seen.reverb.room, -450);
  SndReverbProperties last;
  ASSERT_TRUE(RecDevGetReverb(&last));
  EXPECT_EQ(last.room, -1000);
  dev->ReleaseSound(s);
}

TEST_F(RecDevTest, InjectedFailures) {
  // The argument is a number of calls to fail: two creations return null and the third works.
  RecDevFailCreate(2);
  EXPECT_EQ(dev->CreateSound(0, &fmt, 64, nullptr), nullptr);
  EXPECT_EQ(dev->CreateSound(0, &fmt, 64, nullptr), nullptr);
  DeviceSound *s = dev->CreateSound(0, &fmt, 64, nullptr);
  ASSERT_TRUE(s);
  RecDevFailDuplicate(1);
  EXPECT_EQ(dev->DuplicateSound(s), nullptr);
  DeviceSound *dup = dev->DuplicateSound(s);
  EXPECT_TRUE(dup);
  RecDevFailInit(1);
  EXPECT_EQ(dev->Init(), 0);
  EXPECT_EQ(dev->Init(), 1);

  EXPECT_EQ(dev->HasFailed(), 0);
  RecDevSetFailed(1);
  dev->Update();
  EXPECT_NE(dev->HasFailed(), 0);  // stays until cleared
  dev->ClearFailure();
  EXPECT_EQ(dev->HasFailed(), 0);
  dev->ReleaseSound(s);
  dev->ReleaseSound(dup);
}

TEST_F(RecDevTest, ThreadsShareTheDevice) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 200; ++i) {
        DeviceSound *s = dev->CreateSound(SND_FLAG_LOOPING, &fmt, 256, nullptr);
        SndPlayInfo info;
        dev->PlaySound(&info, &fmt, s);
        void *p1, *p2;
        uint32_t n1, n2;
        if (dev->LockSound(s, 0, 256, &p1, &n1, &p2, &n2))
          dev->UnlockSound(s, p1, n1, p2, n2);
        dev->SetVolume(s, -i);
        dev->IsPlaying(s);
        dev->ReleaseSound(s);
      }
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(RecDevSoundCount(), 0u);
  // Four threads with 200 volume changes each must leave 800 entries, so a call lost between
  // threads shows here. The joins come first so that the count is final.
  EXPECT_EQ(RecDevCalls(RECDEV_OP_VOLUME).size(), 800u);
}

TEST_F(RecDevTest, WritesWhatItPlaysAsWav) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Mono 8 kHz, 16 bytes per second: a looping sound passes its 10 bytes
  // and 6 more in one second.
  SndWaveFormat mono = {SND_WAVE_FORMAT_PCM, 1, 8, 16, 2, 16, 0};
  uint8_t pcm[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Capture is switched on before the play so that the file holds the sound from its first byte.
  RecDevCapture(true);
  DeviceSound *s = dev->CreateSound(SND_FLAG_LOOPING, &mono, 10, pcm);
  SndPlayInfo info;
  dev->PlaySound(&info, &mono, s);
  s_ms += 1000;
  EXPECT_EQ(dev->IsPlaying(s), 1);
  // The process id keeps test processes running side by side from writing the same file.
  std::string path = testing::TempDir() + "recdev_" + std::to_string(getpid()) + ".wav";
  ASSERT_TRUE(RecDevWriteWav(s, path.c_str()));
  std::vector<std::string> out = PythonRun(
      "import wave, sys\n"
      "w = wave.open(sys.argv[1] if len(sys.argv) > 1 else input(), 'rb')\n"
      "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.readframes(100).hex())\n",
      path + "\n");
  // Removed before the checks, so that a failed one leaves no file behind.
  unlink(path.c_str());
  ASSERT_EQ(out.size(), 1u);
  // One channel, 8 Hz, 2 bytes per sample, then 16 bytes in hex. The script asks for 100 frames
  // and gets 8, so nothing follows the sixth repeated byte.
  EXPECT_EQ(out[0], "1 8 2 0102030405060708090a010203040506");
  dev->ReleaseSound(s);
}

}  // namespace
