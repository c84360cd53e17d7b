#include "engine/sound/sndfilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/python.h"

namespace {

const SndWaveFormat MONO_44K = {SND_WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

struct FilterRef {
  SndFilter *filter;
  explicit FilterRef(uint32_t ring) : filter(SndFilterCreate(SND_FILTER_LEVEL)) {
    filter->Init(&MONO_44K, ring);
  }
  ~FilterRef() { SndFilterReleaseLast(filter); }
  float Level() {
    float level = -1.0f;
    filter->GetLevel(&level);
    return level;
  }
};

// Slots of 44 values at 44,100 Hz, each slot's values all of one magnitude.
std::vector<int16_t> Slots(const std::vector<int16_t> &peaks) {
  std::vector<int16_t> out;
  for (int16_t peak : peaks)
    for (int i = 0; i < 44; ++i)
      out.push_back(i % 2 ? peak : (int16_t)-peak);
  return out;
}

// The filter's levels compared with an independent float32 transcription:
// a loud run, silence, and a medium level, read one slot per GetLevel.
TEST(SndFilter, LevelsFollowFloat32Transcription) {
  std::vector<int16_t> peaks;
  for (int i = 0; i < 120; ++i)
    peaks.push_back(32767);
  for (int i = 0; i < 150; ++i)
    peaks.push_back(0);
  for (int i = 0; i < 60; ++i)
    peaks.push_back(9000);
  std::vector<int16_t> samples = Slots(peaks);
  samples.push_back(0);  // closes the last slot

  std::string input;
  for (int16_t p : peaks)
    input += std::to_string(p) + "\n";
  std::vector<std::string> expected = PythonRun(R"(
import struct, sys
def f(x): return struct.unpack("<f", struct.pack("<f", x))[0]
level = velocity = f(0.0)
for line in sys.stdin:
    target = f(f(abs(int(line)) / 32768.0) * f(0.9))
    change = f(f(target - level) - velocity)
    change = max(f(-0.00004), min(f(0.00009), change))
    velocity = f(velocity + change)
    level = f(level + velocity)
    if level < 0: level, velocity = f(0.0), f(0.0)
    elif level > f(0.4): level, velocity = f(0.4), f(0.0)
    print(struct.pack("<f", level).hex())
)",
                                                input);
  ASSERT_EQ(expected.size(), peaks.size());

  // The reader starts at slot 200.
  FilterRef ref(400);
  SndFilterSetStep(ref.filter, 1);
  SndFilterProcessChain(ref.filter, samples.data(), (uint32_t)samples.size() * 2);
  SndFilterResetChain(ref.filter);
  std::vector<float> levels;
  for (uint32_t i = 200; i < peaks.size(); ++i)
    levels.push_back(ref.Level());
  for (uint32_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE(200 + i);
    float want;
    std::vector<uint8_t> bytes = FromHex(expected[200 + i]);
    memcpy(&want, bytes.data(), 4);
    EXPECT_EQ(levels[i], want);
  }
  // The reader caught up with the writer: 0, and it stays put.
  EXPECT_EQ(ref.Level(), 0.0f);
  EXPECT_EQ(ref.Level(), 0.0f);
}

TEST(SndFilter, FullScaleRunRisesQuadraticallyToTheTop) {
  FilterRef ref(1000);
  std::vector<int16_t> samples = Slots(std::vector<int16_t>(100, 32767));
  // 44 values fill a slot; the slot closes at the 45th value.
  ref.filter->Process(samples.data(), 44 * 2);
  SndFilterSetStep(ref.filter, 0);
  EXPECT_EQ(ref.Level(), 0.0f);
  ref.filter->Process(samples.data() + 44, 2);
  EXPECT_FLOAT_EQ(ref.Level(), 0.00009f);
  ref.filter->Process(samples.data() + 45, (uint32_t)(samples.size() - 45) * 2);
  ref.filter->Process(samples.data(), 2);  // closes slot 100
  // After n slots 0.00009 n (n + 1) / 2, until held at 0.4 from slot 94.
  EXPECT_FLOAT_EQ(ref.Level(), 0.4f);
  FilterRef early(1000);
  early.filter->Process(samples.data(), 44 * 93 * 2 + 2);
  SndFilterSetStep(early.filter, 0);
  EXPECT_NEAR(early.Level(), 0.00009 * 93 * 94 / 2, 1e-5);
  early.filter->Process(samples.data(), 44 * 2);
  EXPECT_FLOAT_EQ(early.Level(), 0.4f);
}

TEST(SndFilter, ReadingBeforeDataAndStepping) {
  FilterRef ref(300);
  SndFilterSetStep(ref.filter, 5);
  // No data yet: the current level.
  EXPECT_EQ(ref.Level(), 0.0f);
  // 3 bytes count as 2 values.
  int16_t two[2] = {32767, 32767};
  ref.filter->Process(two, 3);
  // 210 loud slots: the writer passes the reader's start (200).
  std::vector<int16_t> samples = Slots(std::vector<int16_t>(211, 32767));
  ref.filter->Process(samples.data() + 2, (uint32_t)(samples.size() - 2) * 2);
  // Reader at 200, writer at 210: steps of 5 read slots 200 and 205, then
  // the reader stops at the writer.
  EXPECT_FLOAT_EQ(ref.Level(), 0.4f);
  EXPECT_FLOAT_EQ(ref.Level(), 0.4f);
  EXPECT_EQ(ref.Level(), 0.0f);
}

TEST(SndFilter, ChainsAndReferences) {
  SndFilter *first = SndFilterCreate(SND_FILTER_LEVEL);
  SndFilter *second = SndFilterCreate(SND_FILTER_LEVEL);
  first->next = second;
  first->Init(&MONO_44K, 10);
  second->Init(&MONO_44K, 10);
  SndFilterSetStep(first, 7);
  EXPECT_EQ(second->readStep.load(), 7u);
  SndFilterAddRefLast(first);
  EXPECT_EQ(second->refs.Count(), 2);
  EXPECT_EQ(first->refs.Count(), 1);
  SndFilterReleaseLast(first);
  SndFilterReleaseLast(first);  // destroys the second
  first->next = nullptr;
  SndFilterReleaseLast(first);
}

TEST(SndFilterDeathTest, UnknownKind) {
  EXPECT_DEATH(SndFilterCreate(1), "");
}

}  // namespace
