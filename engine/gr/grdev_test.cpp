/*
 * Drives the graphics device through its public calls and checks the records that reach a
 * recording back end, along with the dirty bits and metrics the device then reports. A GrRecorder
 * logs calls and records, answers with scripted results and exposes the callback table, so a test
 * can also play the back end. Fixture tests start from a windowed device with nothing pending and
 * an empty log, which is what makes exact record lists meaningful. State goes from a setter into
 * dirty bits or queued records, and out at a validate, flush, submit or frame end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/time/fakeclock.h"

namespace {

// A device on the recording back end with its pending state already sent.
struct DeviceFixture : testing::Test {
  // Has to exist before GrDeviceCreate runs and outlive the HandleClose in TearDown, because
  // closing a device still sends records.
  GrRecorder rec;
  HGrDevice dev = nullptr;
  GrDevice *ptr = nullptr;

  void SetUp() override {
    dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    ASSERT_TRUE(dev);
    ptr = GrDeviceFromHandle(dev);
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(dev));
    // Drops the creation and first-update records, so that a test counts just what it causes
    // itself.
    rec.Clear();
  }
  void TearDown() override {
    // A test that closes the device itself must null dev, or the handle would be closed twice
    // here.
    if (dev)
      HandleClose(dev);
  }
  float F(const GrRecorded *r, size_t offset) { return r->Get<float>(offset); }
};

TEST_F(DeviceFixture, CreationHandsTheTableAndBecomesDefault) {
  HandleClose(dev);
  dev = nullptr;
  rec.Clear();
  EXPECT_FALSE(GrDeviceExists());
  dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 5, nullptr);
  ASSERT_TRUE(dev);
  // Creation sends one record and no update: the new device's settings stay pending, which is why
  // all its dirty bits are still set below.
  ASSERT_EQ(rec.Commands(), std::vector<uint32_t>({DDI_CMD_CREATE}));
  EXPECT_EQ(rec.records[0].arg, 5u);
  EXPECT_EQ(rec.records[0].bytes.size(), DDI_CREATE_BYTES);
  EXPECT_EQ(rec.Callbacks()->idAddDeviceRef, &DdiIdAddDeviceRef);
  EXPECT_EQ(GrDeviceGetDefaultId(), (int32_t)GrDeviceGetId(GrDeviceFromHandle(dev)));
  EXPECT_EQ(GrDeviceGetInterface(dev), GR_INTERFACE_RECORDING);
  EXPECT_EQ(GrDeviceGetDirty(dev), GR_DIRTY_ALL);

  // The last record a device sends is its destruction.
  rec.Clear();
  HandleClose(dev);
  dev = nullptr;
  EXPECT_EQ(rec.Commands().back(), DDI_CMD_DESTROY);
  EXPECT_EQ(rec.records.back().bytes.size(), 8u);
  EXPECT_FALSE(GrDeviceExists());
}

TEST(GrDevice, RefusedCreationLeavesNoDevice) {
  for (uint32_t interfaceId : {GR_INTERFACE_NULL, GR_INTERFACE_RECORDING}) {
    SCOPED_TRACE(interfaceId);
    GrRecorder rec;
    rec.SetResult(DDI_CMD_CREATE, DDI_RESULT_NO_DEVICE);
    EXPECT_EQ(GrDeviceCreate(interfaceId, 0, nullptr), nullptr);
    EXPECT_FALSE(GrDeviceExists());
    // Nothing follows a refused creation: no destroy record.
    for (const GrRecorded &r : rec.records)
      EXPECT_EQ(r.cmd, DDI_CMD_CREATE);
  }
  uint32_t w, h, bits, rate;
  EXPECT_FALSE(GrDeviceEnumAdapter(GR_INTERFACE_NULL, 0, 0, nullptr, nullptr, nullptr));
  EXPECT_FALSE(GrDeviceEnumMode(GR_INTERFACE_NULL, 0, 0, &w, &h, &bits, &rate));
  // An interface id outside the known set is a programming error and ends the process, unlike a
  // refused device, which is reported by a null or false result. The death check runs in a child
  // process, so this one goes on unharmed.
  EXPECT_DEATH(GrExecute(9, 0, 0, nullptr), "No valid case for switch variable 'interfaceId'");
}

TEST(GrDevice, EnumerationSendsDirectly) {
  GrRecorder rec;
  rec.modes = {{1024, 768, 32, 60}, {800, 600, 16, 75}};
  uint32_t w, h, bits, rate;
  ASSERT_TRUE(GrDeviceEnumMode(GR_INTERFACE_RECORDING, 0, 1, &w, &h, &bits, &rate));
  EXPECT_EQ(std::vector<uint32_t>({w, h, bits, rate}), std::vector<uint32_t>({800, 600, 16, 75}));
  // Index 2 is past the two listed modes, so the answer is false. The width still held 800 from
  // the call before; reading 0 shows that the outputs are emptied before the back end is asked.
  EXPECT_FALSE(GrDeviceEnumMode(GR_INTERFACE_RECORDING, 0, 2, &w, &h, &bits, &rate));
  EXPECT_EQ(w, 0u);
  // Enumeration works before a device exists, so the call carries device id 0.
  EXPECT_EQ(rec.calls.back().deviceId, 0u);
  EXPECT_EQ(rec.records.back().cmd, DDI_CMD_ENUM_MODE);
}

TEST_F(DeviceFixture, EmptySubmitMakesNoCall) {
  EXPECT_TRUE(GrDeviceSubmit(ptr));
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(DeviceFixture, SubmitReportsTheLastNonEmptyQueue) {
  struct Case {
    const char *name;
    uint32_t releaseResult, drawResult;
    bool ok;
  };
  // Queues go out in the order 0, 1, 2 and a later answer replaces an earlier one. In the second
  // case queue 0 answers 7, then queue 2 answers 0, and the submit reports success. A lost device
  // (2) also counts as success, while 7 from the last queue does not.
  const Case cases[] = {
      {"both accepted", 0, 0, true},
      {"queue 0 refused, queue 2 accepted", 7, 0, true},
      {"queue 2 refused", 0, 7, false},
      {"lost device counts as done", 0, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    // A scripted result is used up by one record, so both are set again for every case.
    rec.ScriptResult(DDI_CMD_RELEASE, c.releaseResult);
    rec.ScriptResult(DDI_CMD_CLEAR, c.drawResult);
    GrDeviceQueueRecord(ptr, GR_QUEUE_RELEASE, 16, DDI_CMD_RELEASE, 4);
    GrDeviceQueueRecord(ptr, GR_QUEUE_DRAW, 16, DDI_CMD_CLEAR, 1);
    EXPECT_EQ(GrDeviceSubmit(ptr), c.ok);
    // Queue 1 is empty here and is skipped, which leaves two calls for three queues.
    EXPECT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.Commands(), std::vector<uint32_t>({DDI_CMD_RELEASE, DDI_CMD_CLEAR}));
  }
}

TEST_F(DeviceFixture, RecordsQueuedDuringTheHandOver) {
  // While queue 1 is handed over, a record for queue 1 joins queue 2 and
  // leaves in the same submit; while queue 2 is, it joins queue 0 and
  // leaves with the next one.
  rec.onRecord = [this](const GrRecorded &r) {
    // These run inside the back end's call, while the queue being handed over cannot take new
    // records.
    if (r.cmd == DDI_CMD_PERF_HUD)
      GrDeviceQueueRecord(ptr, GR_QUEUE_RESOURCE, 12, DDI_CMD_TEXTURE_USE, 111);
    if (r.cmd == DDI_CMD_END_FRAME)
      GrDeviceQueueRecord(ptr, GR_QUEUE_DRAW, 12, DDI_CMD_UPDATE, 222);
  };
  GrDeviceQueueRecord(ptr, GR_QUEUE_RESOURCE, 12, DDI_CMD_PERF_HUD, 1);
  GrDeviceQueueRecord(ptr, GR_QUEUE_DRAW, 12, DDI_CMD_END_FRAME, 0);
  EXPECT_TRUE(GrDeviceSubmit(ptr));
  EXPECT_EQ(rec.Commands(),
            std::vector<uint32_t>({DDI_CMD_PERF_HUD, DDI_CMD_END_FRAME, DDI_CMD_TEXTURE_USE}));
  // The texture record lands behind the end-of-frame record already waiting in queue 2, so it
  // travels in that queue's call and adds no third one.
  EXPECT_EQ(rec.calls.size(), 2u);
  rec.onRecord = nullptr;
  rec.Clear();
  EXPECT_TRUE(GrDeviceSubmit(ptr));
  ASSERT_EQ(rec.Commands(), std::vector<uint32_t>({DDI_CMD_UPDATE}));
  EXPECT_EQ(rec.records[0].arg, 222u);
}

TEST_F(DeviceFixture, MetricsAndDirtyBits) {
  GrDeviceSetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 1024);
  EXPECT_EQ(GrDeviceGetMetric(dev, GR_METRIC_WIDTH), 0u) << "another mode's metric";
  EXPECT_EQ(GrDeviceGetModeMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1024u);
  EXPECT_EQ(GrDeviceGetDirty(dev), 0u) << "no dirty bits for another mode";
  EXPECT_EQ(GrDeviceGetShaderLevel(GrDeviceGetId(ptr)), 3u);

  struct Case {
    uint32_t metric, dirty;
  };
  // The expected masks show which settings share an update. Borderless gives 0x80000 + 0x2000 +
  // 0x400: the 0x2000 that height also sets, and 0x80000, the one bit GR_DIRTY_ALL leaves out. The
  // device caps set no bit, so changing them sends no update.
  const Case cases[] = {{GR_METRIC_BORDERLESS, 0x82400}, {GR_METRIC_VSYNC, 0x800},
                        {GR_METRIC_HEIGHT, 0x2000},     {GR_METRIC_GAMMA, 0x20},
                        {GR_METRIC_DEVICE_CAPS, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.metric);
    rec.Clear();
    GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, c.metric, 7);
    EXPECT_EQ(GrDeviceGetDirty(dev), c.dirty);
    // The query sends the pending state first.
    EXPECT_EQ(GrDeviceGetMetric(dev, c.metric), 7u);
    std::vector<const GrRecorded *> updates = rec.Find(DDI_CMD_UPDATE);
    ASSERT_EQ(updates.size(), c.dirty ? 1u : 0u);
    if (c.dirty) {
      EXPECT_EQ(updates[0]->arg, c.dirty);
    }
    EXPECT_EQ(GrDeviceGetDirty(dev), 0u);
  }

  GrDeviceSetMode(dev, GR_MODE_WINDOWED);
  EXPECT_EQ(GrDeviceGetDirty(dev), 0u) << "same mode";
  GrDeviceSetMode(dev, GR_MODE_FULLSCREEN);
  EXPECT_EQ(GrDeviceGetDirty(dev), GR_DIRTY_ALL);

  // A refused update keeps its bits for the next try.
  rec.ScriptResult(DDI_CMD_UPDATE, DDI_RESULT_UPDATE_FAILED);
  EXPECT_FALSE(GrDeviceValidate(dev));
  EXPECT_EQ(GrDeviceGetDirty(dev), GR_DIRTY_ALL);
  EXPECT_TRUE(GrDeviceValidate(dev));
  EXPECT_EQ(GrDeviceGetDirty(dev), 0u);

  EXPECT_DEATH(GrDeviceSetModeMetric(dev, 0, GR_METRIC_TEXTURE_MAX_CX, 1),
               "metric != GR_METRIC_TEXTURE_MAX_CX");
  EXPECT_DEATH(GrDeviceGetModeMetric(dev, 3, 0), "mode < GR_MODES");
}

TEST_F(DeviceFixture, BackEndCallbacksReadAndWriteTheDevice) {
  const DdiCoreCallbacks *table = rec.Callbacks();
  uint32_t id = GrDeviceGetId(ptr);
  // Titles are set in UTF-16 but handed to the back end in UTF-8: the single unit 00FC becomes the
  // two bytes C3 BC.
  EXPECT_STREQ(table->deviceGetTitle(id), "Untitled");
  GrDeviceSetTitle(dev, u"Welt \u00fc");
  EXPECT_STREQ(table->deviceGetTitle(id), "Welt \xc3\xbc");
  EXPECT_EQ(GrDeviceGetDirty(dev), GR_DIRTY_TITLE);

  // The back end may store this metric through its callback, though GrDeviceSetModeMetric dies on
  // it. The getter's return value tells whether the current mode has the metric at all, hence 0
  // for the refresh rate, which was not stored.
  table->deviceSetMetric(id, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_MAX_CX, 4096, 0);
  uint32_t value = 0;
  EXPECT_EQ(table->deviceGetMetric(id, GR_METRIC_TEXTURE_MAX_CX, &value), 1u);
  EXPECT_EQ(value, 4096u);
  EXPECT_EQ(table->deviceGetMetric(id, GR_METRIC_REFRESH_RATE, &value), 0u);
  EXPECT_EQ(table->deviceGetMode(id, &value), 1u);
  EXPECT_EQ(value, GR_MODE_WINDOWED);
  EXPECT_EQ(table->deviceGetParentWindow(id), nullptr);

  const uint32_t constant[4] = {1, 2, 3, 4};
  GrDeviceSetShaderConst(dev, 2, constant);
  uint32_t count;
  const uint32_t *consts;
  table->deviceGetShaderConsts(id, &count, &consts);
  // The count is the highest constant set plus one, so setting constant 2 alone gives 3, with
  // zeros in the gap. The array is flat with four words per constant: constant 2 starts at word 8
  // and its last word is 8 + 3 = 11.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(consts[0], 0u);
  EXPECT_EQ(consts[8 + 3], 4u);

  // A reset reported by the back end rides on the next end of frame.
  uint32_t resets = GrDeviceGetResetCount(dev);
  rec.RaiseReset(id);
  EXPECT_EQ(GrDeviceGetResetCount(dev), resets + 1);
  GrDeviceEndFrame(dev);
  GrDeviceEndFrame(dev);
  std::vector<const GrRecorded *> ends = rec.Find(DDI_CMD_END_FRAME);
  ASSERT_EQ(ends.size(), 2u);
  // The first end of frame carries the reset flag and clears it, so the second carries 0.
  EXPECT_EQ(ends[0]->arg, 1u);
  EXPECT_EQ(ends[1]->arg, 0u);

  table->deviceSetMode(id, GR_MODE_FULLSCREEN, 1);
  EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
  EXPECT_DEATH(table->deviceGetTitle(id + 50), "ptr");
}

TEST_F(DeviceFixture, HazeStack) {
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  GrDeviceSetHaze(dev, &red, 10, 100);
  GrDeviceSetHazeHeight(dev, -5, 20);
  // Outside a frame the values also wait in the dirty bits.
  EXPECT_EQ(GrDeviceGetDirty(dev), GR_DIRTY_HAZE);
  GrDevicePushHaze(dev);
  GrDeviceSetHaze(dev, &blue, 1, 2);
  GrDevicePushHaze(dev);
  GrDeviceSetHazeHeight(dev, 0, 1);
  // Clearing opens the frame, so the records of the two pops below carry the in-frame flag 1,
  // where the first haze record carried 0.
  GrDeviceClear(dev, 3, &blue);  // into the frame
  GrDevicePopHaze(dev);
  GrDevicePopHaze(dev);
  GrDeviceFlush(dev);
  std::vector<const GrRecorded *> haze = rec.Find(DDI_CMD_HAZE);
  std::vector<const GrRecorded *> height = rec.Find(DDI_CMD_HAZE_HEIGHT);
  // Two sets and two pops make four records of each kind; a push sends nothing. A pop sends
  // colour, range and height together, even where just one of them had changed.
  ASSERT_EQ(haze.size(), 4u);
  ASSERT_EQ(height.size(), 4u);
  EXPECT_EQ(haze[0]->bytes.size(), 24u);
  EXPECT_EQ(haze[0]->Get<uint32_t>(20), 0u) << "in-frame flag outside a frame";
  // The first pop goes back to blue, the second to the first values.
  EXPECT_EQ(haze[2]->arg, blue);
  EXPECT_EQ(haze[3]->arg, red);
  EXPECT_EQ(F(haze[3], 12), 10.0f);
  EXPECT_EQ(F(haze[3], 16), 100.0f);
  EXPECT_EQ(haze[3]->Get<uint32_t>(20), 1u);
  EXPECT_EQ(F(height[2], 8), -5.0f) << "the first pop keeps the height of the pushed copy";
  EXPECT_EQ(F(height[3], 8), -5.0f);
  EXPECT_EQ(F(height[3], 12), 20.0f);
  // Both pushed entries are gone, so a third pop has nothing to restore and dies.
  EXPECT_DEATH(GrDevicePopHaze(dev), "m_count");
}

TEST_F(DeviceFixture, FrameStateAndViewport) {
  EXPECT_DEATH(GrDeviceSetRenderTarget(dev, nullptr, false), "texture \\|\\| useDepthBuffer");
  GrDeviceSetViewport(dev, {0, 0.25f, 0.5f, 1});
  EXPECT_EQ(GrDeviceGetDirty(dev), GR_DIRTY_VIEWPORT);
  GrDeviceClear(dev, 1, nullptr);
  EXPECT_TRUE(GrDeviceInFrame(dev));
  EXPECT_TRUE(GrDeviceInSubFrame(dev));
  EXPECT_EQ(GrDeviceGetDirty(dev), 0u) << "opening the sub-frame sent the state";
  EXPECT_DEATH(GrDeviceGetWindow(dev), "!ptr->InSubFrame\\(\\)");
  GrDeviceSetViewport(dev, {0, 0, 1, 1});
  // Inside an open sub-frame the viewport goes out as a record alone and leaves no dirty bit,
  // unlike the one set before the frame.
  EXPECT_EQ(GrDeviceGetDirty(dev), 0u);
  EXPECT_DEATH(GrDeviceSetViewport(dev, {0, 0, 1.5f, 1}), "viewport.x1 <= 1");
  GrDeviceSetRenderTarget(dev, nullptr, true);
  EXPECT_FALSE(GrDeviceInSubFrame(dev)) << "the back buffer closes the sub-frame";
  GrDeviceEndFrame(dev);
  EXPECT_FALSE(GrDeviceInFrame(dev));
  std::vector<uint32_t> expect = {DDI_CMD_VIEWPORT, DDI_CMD_UPDATE,        DDI_CMD_CLEAR,
                                  DDI_CMD_VIEWPORT, DDI_CMD_RENDER_TARGET, DDI_CMD_PERF_SAMPLE,
                                  DDI_CMD_END_FRAME};
  EXPECT_EQ(rec.Commands(), expect);
  const GrRecorded *target = rec.Find(DDI_CMD_RENDER_TARGET)[0];
  EXPECT_EQ(target->arg, 0xFFFFFFFFu);
  EXPECT_EQ(target->Get<uint32_t>(12), 1u);
  rec.window = (void *)0x1234;
  EXPECT_EQ(GrDeviceGetWindow(dev), (void *)0x1234);
}

// Independent smoothing of the frame-time line, in double precision.
struct Smoother {
  // s is the running average in seconds, r the carry: the time by which the line has so far fallen
  // short of the real frames.
  double s = 0, r = 0;
  double Step(double ms) {
    double g = ms / 1000, l;
    // Short frames move s an eighth of the way to the new time and add an eighth of the carry.
    // With s = 0.016 and r = 0, a 17 ms frame gives s = 0.016125, a line of 16.125 ms and a carry
    // of 0.000875. From 0.25 s on, the line shows the frame plus the whole carry, and s stays as
    // it was.
    if (g < 0.25) {
      s += (g - s) * 0.125;
      l = s + r * 0.125;
      r += g - l;
    } else {
      l = g + r;
      r = 0;
    }
    return l * 1000;
  }
};

TEST_F(DeviceFixture, FrameTimeSamples) {
  FakeClockScope clock;
  // The smoothing is shared by every device, so frames ended earlier in
  // this process (by other devices, at any pace) leave its average
  // anywhere. A run of equal frames draws the average to their length;
  // two long frames then clear the carry, the second showing 300 ms on
  // both lines.
  constexpr uint32_t SETTLE = 200, SETTLE_MS = 16;
  GrDeviceEndFrame(dev);
  // Each equal frame leaves 7/8 of the average's distance from 16 ms, so after 200 of them hardly
  // anything of the starting value remains.
  for (uint32_t i = 0; i < SETTLE; ++i) {
    FakeClockScope::Advance(SETTLE_MS);
    GrDeviceEndFrame(dev);
  }
  FakeClockScope::Advance(300);
  GrDeviceEndFrame(dev);
  FakeClockScope::Advance(300);
  GrDeviceEndFrame(dev);
  Smoother oracle;
  oracle.s = SETTLE_MS / 1000.0;
  // A long frame leaves s alone and zeroes r, which puts the oracle in the state the device has
  // after its two long frames.
  oracle.Step(300);
  // 250 ms is exactly the limit and takes the long-frame branch; the frames after it check that
  // the average survived and the carry restarted from zero.
  const uint32_t frames[] = {16, 17, 33, 16, 250, 20, 16};
  for (uint32_t ms : frames) {
    FakeClockScope::Advance(ms);
    GrDeviceEndFrame(dev);
  }
  std::vector<const GrRecorded *> samples = rec.Find(DDI_CMD_PERF_SAMPLE);
  // One opening frame, 200 settling frames and two long ones come first, so index 203 is the first
  // compared sample and 202 the second long frame.
  const size_t first = SETTLE + 3;
  ASSERT_EQ(samples.size(), first + std::size(frames));
  const GrRecorded *long2 = samples[first - 1];
  EXPECT_EQ(long2->bytes.size(), 20u);
  EXPECT_EQ(F(long2, 12), 300.0f);
  EXPECT_EQ(F(long2, 16), 300.0f);
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    double want = oracle.Step(frames[i]);
    EXPECT_EQ(F(samples[first + i], 12), (float)frames[i]);
    EXPECT_NEAR(F(samples[first + i], 16), want, 1e-3 * std::max(1.0, std::fabs(want)));
  }
}

TEST_F(DeviceFixture, CaptureConvertsOrClears) {
  // A 3 x 2 back buffer of ARGB 8888 with a padded pitch, captured into a
  // 2 x 3 image: the overlap is 2 x 2, the rest stays as it was.
  const uint32_t source[2][4] = {{0x11, 0x22, 0x33, 0xEE}, {0x44, 0x55, 0x66, 0xEE}};
  rec.captureBits = source;
  rec.captureFormat = GR_FORMAT_ARGB8888;
  rec.captureDims[0] = 3;
  rec.captureDims[1] = 2;
  rec.capturePitch = 16;
  uint32_t dest[6];
  std::fill(std::begin(dest), std::end(dest), 0xABu);
  const uint32_t dims[2] = {2, 3};
  EXPECT_TRUE(GrDeviceCaptureScreen(dev, GR_FORMAT_ARGB8888, dims, dest));
  EXPECT_EQ(std::vector<uint32_t>(dest, dest + 6),
            std::vector<uint32_t>({0x11, 0x22, 0x44, 0x55, 0xAB, 0xAB}));
  rec.captureBits = nullptr;
  // With no bits from the back end the capture still succeeds, but the whole image is zeroed,
  // including the row the first capture left alone.
  EXPECT_TRUE(GrDeviceCaptureScreen(dev, GR_FORMAT_ARGB8888, dims, dest));
  EXPECT_EQ(std::vector<uint32_t>(dest, dest + 6), std::vector<uint32_t>(6, 0));
  EXPECT_DEATH(GrDeviceCaptureScreen(dev, GR_FORMAT_DXT1, dims, dest), "IMG_FMT_COMPRESSED");
}

TEST_F(DeviceFixture, TexturesThroughHandles) {
  struct Texture : GrIdObject {
    Texture() : GrIdObject(DDI_ID_TEXTURE) {}
  };
  Texture *texture = new Texture;
  uint32_t id = (uint32_t)texture->m_id;
  // No texture hooks are installed, so the handle resolves directly to this plain id object.
  HGrTexture handle = HandleCreate(texture, "HGrTexture", HandleKey("grtx"), nullptr, nullptr);
  const int32_t hotSpot[2] = {3, 4};
  GrDeviceSetCursor(dev, handle, hotSpot);
  GrDeviceUseTextures(dev, 1, &handle);
  // The device keeps its own reference to the cursor.
  HandleClose(handle);
  EXPECT_TRUE(GrIdIsValid(DDI_ID_TEXTURE, id));
  // Replacing the cursor drops the last reference, so the id is already invalid before the queued
  // cursor records are submitted.
  GrDeviceSetCursor(dev, nullptr, nullptr);
  EXPECT_FALSE(GrIdIsValid(DDI_ID_TEXTURE, id));
  GrDeviceSubmit(ptr);
  std::vector<const GrRecorded *> cursors = rec.Find(DDI_CMD_CURSOR);
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0]->arg, id);
  EXPECT_EQ(cursors[0]->Get<int32_t>(16), 4);
  EXPECT_EQ(cursors[1]->arg, 0xFFFFFFFFu);
  std::vector<const GrRecorded *> use = rec.Find(DDI_CMD_TEXTURE_USE);
  ASSERT_EQ(use.size(), 2u);
  // The record holds a bit set indexed by texture id, in 32-bit words from offset 12. Id 37, for
  // example, would be bit 5 of the word at offset 16.
  EXPECT_EQ(use[0]->Get<uint32_t>(12 + 4 * (id / 32)), 1u << (id % 32));
  EXPECT_EQ(use[1]->Get<uint32_t>(12 + 4 * (id / 32)), 0u) << "cleared after the submit";
}

}  // namespace
