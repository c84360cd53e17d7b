/*
 * Drives the frame counters and the performance graphs and compares them with worked numbers. The
 * counters live in one module-wide state, so each counter test calls GrPerfStartup before it
 * counts, which drops what earlier tests left. A fake clock sets the time where the result depends
 * on the age of the records. The graph test queues samples, submits them to a recording device and
 * reads the recorded bytes back, then calls the back end's callbacks through the recorder's table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/time/fakeclock.h"

namespace {

TEST(GrPerf, FrameRecordsSpanTheLastSecond) {
  // The fake clock must be in place before GrPerfStartup, which stamps the first record with the
  // current time; the ages below count from 0 ms.
  FakeClockScope clock;
  FakeClockScope::tickMs = 0;
  GrPerfStartup();
  for (uint32_t c = 0; c < GR_COUNTERS; ++c)
    EXPECT_EQ(GrPerfGetCounter(c, GR_PERIOD_LAST_FRAME), 0u) << "one record only";

  struct Step {
    uint32_t atMs;
    uint32_t drawCalls;  // added during the frame
    uint32_t kept;
  };
  // At 1,600 ms the start record goes (the 500 ms record is 1,100 ms old)
  // and the 500 ms record stays (the 1,000 ms one is 600 ms old).
  const Step steps[] = {{500, 10, 2}, {1000, 20, 3}, {1600, 40, 3}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.atMs);
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, s.drawCalls);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT), s.drawCalls);
    FakeClockScope::tickMs = s.atMs;
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetRecordCount(), s.kept);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), s.drawCalls);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT), 0u);
  }
  // The kept records hold frame counts 1, 2 and 3, so three records enclose 3 - 1 = 2 frames.
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_KEPT_TOTAL), 2u);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_AVERAGE), 1u);  // (2 + 1) / 2
  // The oldest kept record already includes the first 10 draw calls, so the kept total is 70 - 10
  // = 60 and the average (60 + 1) / 2 = 30.
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_KEPT_TOTAL), 60u);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 30u);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 70u);

  // A long run keeps a second's worth of records, no more.
  for (uint32_t i = 0; i < 5000; ++i) {
    FakeClockScope::Advance(10);
    GrPerfEndFrame();
  }
  // A record is dropped only while the one after it is at least 1,000 ms old. At 10 ms a frame the
  // kept ages run 0, 10, ... 1,000, which makes 101.
  EXPECT_EQ(GrPerfGetRecordCount(), 101u);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 5003u);
}

TEST(GrPerf, CountersDoNotWrapAtFourGigabytes) {
  // Real time will do here: the total reads the newest record alone, and a frame end leaves at
  // least two records, because dropping stops at the new one, whose age is 0.
  GrPerfStartup();
  // Video memory is added at every present: 300 MB a frame passes 2^32
  // within fifteen frames.
  for (uint32_t i = 0; i < 20; ++i) {
    GrPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, 300u << 20);
    GrPerfEndFrame();
  }
  // 20 * 314,572,800 = 6,291,456,000, above 2^32 = 4,294,967,296. The 20ull keeps the expected
  // product in 64 bits; in 32 it would wrap as well.
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_TOTAL), 20ull * (300u << 20));
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_LAST_FRAME), 300u << 20);
}

TEST(GrPerf, Misuse) {
  GrPerfStartup();
  // GrPerfEndFrame alone raises the frame count, by one per record, and asserts that step, so the
  // back end may not add to it.
  EXPECT_DEATH(GrPerfAddCounter(GR_COUNTER_FRAMES, 1), "counter == GR_COUNTER_DRAW_CALLS");
  EXPECT_DEATH(GrPerfGetCounter(GR_COUNTERS, 0), "counter < GR_COUNTERS");
  EXPECT_DEATH(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
  // Right after start-up the newest and the oldest record are the same one, so there are 0 frames
  // to divide by.
  EXPECT_DEATH(GrPerfGetCounter(0, GR_PERIOD_AVERAGE), "frames");
}

struct GraphFixture : testing::Test {
  GrRecorder rec;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  ~GraphFixture() override { HandleClose(dev); }
};

TEST_F(GraphFixture, SamplesTravelInTheirRecords) {
  const char16_t *names[] = {u"In", u"Out", u"Lost"};
  const uint32_t colors[] = {1, 2, 3};
  const float range[] = {0, 50};
  const char16_t *toggles[] = {u"Bytes"};
  HGrPerfGraph graph = GrPerfGraphCreate(u"Network", 3, names, colors, range, 1, toggles);
  ASSERT_TRUE(graph);
  GrDeviceValidate(dev);
  rec.Clear();
  // Two samples before one submit keep their own values.
  const float first[] = {1, 2, 3}, second[] = {4, 5, 6};
  GrPerfGraphAddSample(graph, first);
  GrPerfGraphAddSample(graph, second);
  GrDeviceSubmit(GrDeviceFromHandle(dev));
  std::vector<const GrRecorded *> samples = rec.Find(DDI_CMD_PERF_SAMPLE);
  ASSERT_EQ(samples.size(), 2u);
  uint32_t id = GrPerfGraphGetId(graph);
  for (int i = 0; i < 2; ++i) {
    const float *want = i ? second : first;
    EXPECT_EQ(samples[i]->arg, id);
    // 12 bytes of command header and three floats of 4 bytes, which is why the values are read
    // from offset 12.
    ASSERT_EQ(samples[i]->bytes.size(), 24u);
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ(samples[i]->Get<float>(12 + 4 * s), want[s]) << i << " " << s;
  }

  const DdiCoreCallbacks *table = rec.Callbacks();
  const char16_t *title;
  uint32_t seriesCount, toggleCount, state;
  const char16_t *const *seriesNames;
  const char16_t *const *toggleNames;
  const uint32_t *seriesColors;
  float outRange[2];
  table->perfGraphGet(id, &title, &seriesCount, &seriesNames, &seriesColors, outRange, &toggleCount,
                      &toggleNames, &state);
  EXPECT_EQ(std::u16string(title), u"Network");
  EXPECT_EQ(seriesCount, 3u);
  EXPECT_EQ(std::u16string(seriesNames[2]), u"Lost");
  EXPECT_NE(seriesNames[2], names[2]) << "names are copied";
  EXPECT_EQ(seriesColors[1], 2u);
  EXPECT_EQ(outRange[1], 50.0f);
  EXPECT_EQ(toggleCount, 1u);
  EXPECT_EQ(state, 0xFFFFFFFFu);
  table->perfGraphSetToggles(id, 0);
  EXPECT_EQ(GrPerfGraphGetToggles(graph), 0u);

  // The back end that drew the graph is told when it goes.
  table->idAddDeviceRef(GrDeviceGetId(GrDeviceFromHandle(dev)), DDI_ID_PERF_GRAPH, id);
  rec.Clear();
  HandleClose(graph);
  GrDeviceSubmit(GrDeviceFromHandle(dev));
  ASSERT_EQ(rec.Commands(), std::vector<uint32_t>({DDI_CMD_RELEASE}));
  EXPECT_EQ(rec.records[0].arg, DDI_ID_PERF_GRAPH);
  // For an id that is gone the callback writes only the two counts, so they start at 9 to show
  // that it did.
  seriesCount = toggleCount = 9;
  table->perfGraphGet(id, &title, &seriesCount, &seriesNames, &seriesColors, outRange, &toggleCount,
                      &toggleNames, &state);
  EXPECT_EQ(seriesCount, 0u);
  EXPECT_EQ(toggleCount, 0u);
}

TEST(GrPerfGraph, CreationChecksItsArguments) {
  const char16_t *names[] = {u"A"};
  const uint32_t colors[] = {1};
  const char16_t *toggles[33];
  for (const char16_t *&t : toggles)
    t = u"t";
  EXPECT_DEATH(GrPerfGraphCreate(u"G", 1, names, colors, nullptr, 33, toggles),
               "toggleCount <= 32");
  EXPECT_DEATH(GrPerfGraphCreate(u"G", 0, names, colors, nullptr, 0, nullptr), "seriesCount");
  EXPECT_DEATH(GrPerfGraphCreate(nullptr, 1, names, colors, nullptr, 0, nullptr), "title");
  HGrPerfGraph graph = GrPerfGraphCreate(u"G", 1, names, colors, nullptr, 32, toggles);
  EXPECT_TRUE(graph);
  HandleClose(graph);
}

}  // namespace
