/*
 * Checks the mixer's output by number, without a sound device. The gain laws are called directly
 * as functions. The render tests build a private mixer and a buffer, start a channel, set the
 * channel's fields by hand and compare the interleaved left/right frames that MixRender writes.
 * The buffer tests cover the staged lock and the reference count, the latter on the shared mixer
 * from MixGet, because MixPcmRelease is given no mixer to look in.
 */
#include "platform/sound/sndmix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Gives back the one reference that MixPcmCreate returns, so a buffer is released even when a
// failed ASSERT leaves the test early.
struct PcmDeleter {
  void operator()(MixPcm *p) const { MixPcmRelease(p); }
};
using PcmPtr = std::unique_ptr<MixPcm, PcmDeleter>;

// The size goes over in bytes and counts the samples of both sides: 64 stereo frames are 128
// samples, hence 256 bytes.
PcmPtr MakePcm(uint16_t channels, uint32_t rate, const std::vector<int16_t> &samples) {
  return PcmPtr(MixPcmCreate(channels, rate, (uint32_t)samples.size() * 2, samples.data()));
}

// A mixer with nothing playing (no device: the tests call MixRender).
std::unique_ptr<Mixer> NewMixer() {
  return std::make_unique<Mixer>();
}

std::vector<int16_t> Render(Mixer *m, uint32_t frames) {
  // The filler is neither silence nor an expected sample, so a frame that MixRender skips instead
  // of clearing shows up as a failure.
  std::vector<int16_t> out(2 * frames, 0x7777);
  MixRender(m, out.data(), frames);
  return out;
}

TEST(MixLaws, EqualPowerPan) {
  // The expected pairs are the cosine and sine of (pan + 1) * 45 degrees: -0.5 gives 22.5 degrees,
  // so 0.92388 on the left and 0.38268 on the right.
  const struct {
    float pan, left, right;
  } cases[] = {
      {-1.0f, 1.0f, 0.0f},          {-0.5f, 0.92388f, 0.38268f}, {0.0f, 0.70711f, 0.70711f},
      {0.5f, 0.38268f, 0.92388f},   {1.0f, 0.0f, 1.0f},
      {-3.0f, 1.0f, 0.0f},          {7.0f, 0.0f, 1.0f},  // held at the ends
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pan);
    // No gain can be negative, so an output left unwritten fails the comparison.
    float l = -1.0f, r = -1.0f;
    MixPanGains(c.pan, &l, &r);
    EXPECT_NEAR(l, c.left, 1e-5f);
    EXPECT_NEAR(r, c.right, 1e-5f);
    EXPECT_NEAR(l * l + r * r, 1.0f, 1e-5f);
  }
}

TEST(MixLaws, DistanceAttenuation) {
  // The gains follow min / (min + rolloff * (distance - min)), with the distance held between the
  // two limits. Distance 4 with minimum 1 and rolloff 2 gives 1 / (1 + 2 * 3) = 1/7; distance 300
  // with minimum 90 gives 90 / 300 = 0.3.
  const struct {
    float distance, minDistance, maxDistance, rolloff;
    bool mute;
    float gain;
  } cases[] = {
      {0.0f, 1.0f, 10.0f, 1.0f, false, 1.0f},
      {1.0f, 1.0f, 10.0f, 1.0f, false, 1.0f},
      {2.0f, 1.0f, 10.0f, 1.0f, false, 0.5f},
      {4.0f, 1.0f, 10.0f, 2.0f, false, 1.0f / 7.0f},
      {300.0f, 90.0f, 6000.0f, 1.0f, false, 0.3f},
      {10.0f, 1.0f, 10.0f, 1.0f, true, 0.1f},    // at the maximum: still heard
      {20.0f, 1.0f, 10.0f, 1.0f, false, 0.1f},   // beyond: held at the maximum's level
      {20.0f, 1.0f, 10.0f, 1.0f, true, 0.0f},    // or silent when muted there
      {50.0f, 1.0f, 10.0f, 0.0f, false, 1.0f},   // no rolloff
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " in " << c.minDistance << ".."
                                    << c.maxDistance << " rolloff " << c.rolloff);
    EXPECT_NEAR(MixDistanceGain(c.distance, c.minDistance, c.maxDistance, c.rolloff, c.mute),
                c.gain, 1e-6f);
  }
}

// A ramp of 1000 per frame played hard left: the left output is the source
// resampled by linear interpolation, the right is silent.
TEST(MixRender, ResamplesByLinearInterpolation) {
  // The output runs at 44100, so each frame advances the source by rate / 44100. At 33075 that is
  // 0.75 of a source frame, or 750 on the ramp. The fastest case reads up to source frame 10, well
  // inside the 32 supplied.
  const struct {
    uint32_t rate;
    std::vector<int16_t> left;
  } cases[] = {
      {44100, {0, 1000, 2000, 3000, 4000, 5000}},
      {22050, {0, 500, 1000, 1500, 2000, 2500}},
      {88200, {0, 2000, 4000, 6000, 8000, 10000}},
      {33075, {0, 750, 1500, 2250, 3000, 3750}},
      {11025, {0, 250, 500, 750, 1000, 1250}},
  };
  std::vector<int16_t> ramp;
  for (int i = 0; i < 32; ++i)
    ramp.push_back((int16_t)(1000 * i));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rate);
    auto m = NewMixer();
    PcmPtr pcm = MakePcm(1, c.rate, ramp);
    MixStart(m.get(), 0, pcm.get(), false, false);
    m->channels[0].pan = -1.0f;
    std::vector<int16_t> out = Render(m.get(), (uint32_t)c.left.size());
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_NEAR(out[2 * i], c.left[i], 1) << "frame " << i;
      EXPECT_EQ(out[2 * i + 1], 0) << "frame " << i;
    }
  }
}

// Gain, pan and 3-D placement on a constant source, with the listener at
// the origin facing +y, up -z (so +x is on the left).
TEST(MixRender, GainPanAndDistance) {
  struct Case {
    const char *name;
    uint16_t channels;
    float volume, pan;
    bool is3d, mute;
    float pos[3];
    int16_t left, right;
  };
  // Expected values are 10000 * volume * pan gain * distance gain: four units ahead is 10000 *
  // 0.70711 * 0.25 = 1768 a side. Stereo at the centre is not scaled by 0.70711, and a source
  // exactly at the listener has no direction and comes out centred.
  const Case cases[] = {
      {"mono centre", 1, 0.5f, 0.0f, false, false, {}, 3536, 3536},
      {"mono left", 1, 0.5f, -1.0f, false, false, {}, 5000, 0},
      {"mono three quarters right", 1, 1.0f, 0.5f, false, false, {}, 3827, 9239},
      {"stereo centre keeps both sides", 2, 1.0f, 0.0f, false, false, {}, 10000, -10000},
      {"stereo balance right", 2, 1.0f, 1.0f, false, false, {}, 0, -10000},
      {"3-D on the right at twice the minimum", 1, 1.0f, 0.0f, true, false, {-2, 0, 0}, 0, 5000},
      {"3-D on the left", 1, 1.0f, 0.0f, true, false, {3, 0, 0}, 3333, 0},
      {"3-D ahead at four", 1, 1.0f, 0.0f, true, false, {0, 4, 0}, 1768, 1768},
      {"3-D beyond the maximum, muted", 1, 1.0f, 0.0f, true, true, {0, 20, 0}, 0, 0},
      {"3-D at the listener", 1, 0.5f, 0.0f, true, false, {0, 0, 0}, 3536, 3536},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto m = NewMixer();
    std::vector<int16_t> samples;
    // A level source gives the same value at every read position, leaving the gains as the sole
    // influence on the result.
    for (int i = 0; i < 64; ++i) {
      samples.push_back(10000);
      if (c.channels == 2)
        samples.push_back(-10000);
    }
    PcmPtr pcm = MakePcm(c.channels, 44100, samples);
    MixStart(m.get(), 5, pcm.get(), false, true);
    MixChannel &ch = m->channels[5];
    ch.volume = c.volume;
    ch.pan = c.pan;
    ch.is3d = c.is3d;
    ch.muteAtMax = c.mute;
    memcpy(ch.pos, c.pos, sizeof(ch.pos));
    ch.minDistance = 1.0f;
    ch.maxDistance = 10.0f;
    std::vector<int16_t> out = Render(m.get(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(out[2 * i], c.left, 1) << "frame " << i;
      EXPECT_NEAR(out[2 * i + 1], c.right, 1) << "frame " << i;
    }
  }
}

TEST(MixRender, OneShotsStopAtTheirEndAndLoopsWrap) {
  std::vector<int16_t> four = {100, 200, 300, 400};
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    auto m = NewMixer();
    PcmPtr pcm = MakePcm(1, 44100, four);
    MixStart(m.get(), 0, pcm.get(), false, loop);
    m->channels[0].pan = -1.0f;
    std::vector<int16_t> out = Render(m.get(), 10);
    std::vector<int16_t> left;
    for (int i = 0; i < 10; ++i)
      left.push_back(out[2 * i]);
    if (loop)
      EXPECT_EQ(left, (std::vector<int16_t>{100, 200, 300, 400, 100, 200, 300, 400, 100, 200}));
    else
      EXPECT_EQ(left, (std::vector<int16_t>{100, 200, 300, 400, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m->channels[0].playing, loop);
    // The first free channel tells whether channel 0 was given back: a finished one-shot frees it,
    // while a loop still holds it and the answer is 1.
    EXPECT_EQ(MixAcquire(m.get()), loop ? 1 : 0);
  }
}

// Loud channels add up and clip at the 16-bit limits instead of wrapping.
TEST(MixRender, SumsAndClips) {
  // On the left 30000 + 30000 = 60000 clips to 32767; the right carries one channel and stays at
  // -30000. Were the paused channel mixed in at the centre, the right would sink to -51213 and
  // clip to -32768.
  auto m = NewMixer();
  PcmPtr pcm = MakePcm(1, 44100, std::vector<int16_t>(16, 30000));
  PcmPtr neg = MakePcm(1, 44100, std::vector<int16_t>(16, -30000));
  MixStart(m.get(), 0, pcm.get(), false, true);
  MixStart(m.get(), 1, pcm.get(), false, true);
  MixStart(m.get(), 2, neg.get(), false, true);
  MixStart(m.get(), 3, neg.get(), true, true);  // paused: not heard
  for (int i = 0; i < 3; ++i)
    m->channels[i].pan = i < 2 ? -1.0f : 1.0f;
  std::vector<int16_t> out = Render(m.get(), 2);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -30000, 32767, -30000}));
}

// A lock hands out a copy; the channels see the new data only after the
// unlock, whole, in both regions of a wrapping lock.
TEST(MixPcm, LocksCopyThroughStaging) {
  PcmPtr pcm = MakePcm(1, 44100, {1, 2, 3, 4});
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The buffer is 8 bytes long, so 4 bytes from offset 6 split into the last sample and, after the
  // wrap, the first.
  ASSERT_TRUE(MixPcmLock(pcm.get(), 6, 4, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 2u);
  EXPECT_EQ(n2, 2u);
  EXPECT_EQ(*(int16_t *)p1, 4);
  EXPECT_EQ(*(int16_t *)p2, 1);
  // The refusal must also leave p1 and p2 alone, as the first lock's regions are written through
  // them next.
  EXPECT_FALSE(MixPcmLock(pcm.get(), 0, 2, &p1, &n1, &p2, &n2));  // one lock at a time
  *(int16_t *)p1 = -4;
  *(int16_t *)p2 = -1;
  EXPECT_EQ(pcm->data, (std::vector<int16_t>{1, 2, 3, 4}));
  ASSERT_TRUE(MixPcmUnlock(pcm.get()));
  EXPECT_EQ(pcm->data, (std::vector<int16_t>{-1, 2, 3, -4}));
  EXPECT_FALSE(MixPcmUnlock(pcm.get()));

  // An offset at the very end is not wrapped to the start, a length beyond the 8 bytes is not
  // shortened, and an empty lock is not granted.
  const struct {
    uint32_t offset, bytes;
  } refused[] = {{8, 2}, {0, 10}, {0, 0}};
  for (const auto &r : refused)
    EXPECT_FALSE(MixPcmLock(pcm.get(), r.offset, r.bytes, &p1, &n1, &p2, &n2)) << r.offset;
}

// Releasing the last reference stops the channels that play it.
TEST(MixPcm, ReleaseStopsItsChannels) {
  Mixer *m = MixGet();
  MixPcm *pcm = MixPcmCreate(2, 44100, 400, nullptr);
  ASSERT_TRUE(pcm);
  MixPcmAddRef(pcm);
  int32_t index = MixAcquire(m);
  ASSERT_GE(index, 0);
  MixStart(m, index, pcm, false, true);
  // One reference is left after this, so the channel plays on. MixStart adds none of its own,
  // otherwise the second release would not be the last.
  MixPcmRelease(pcm);
  EXPECT_TRUE(m->channels[index].playing);
  MixPcmRelease(pcm);
  EXPECT_FALSE(m->channels[index].playing);
  // Three channels are refused, and so is a single byte, which is less than one 16-bit mono frame.
  EXPECT_EQ(MixPcmCreate(3, 44100, 400, nullptr), nullptr);
  EXPECT_EQ(MixPcmCreate(1, 44100, 1, nullptr), nullptr);
}

}  // namespace
