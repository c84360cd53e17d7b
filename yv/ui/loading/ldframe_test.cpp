/*
 * Checks the loading screen in two parts: its pure helpers directly, then the live frame on a rig.
 * For the live part a fixture installs services that log their calls or answer from a FakeWorld,
 * which a test changes between steps to play the downloader, the clock and the redirect record.
 * The results are read back from the frame's children and the call log. The services must be in
 * place before a screen opens and stay until it has been destroyed, since destruction still calls
 * them.
 */
#include "yv/ui/loading/ldframe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"

namespace {

TEST(LdFrame, StatusLineFollowsTheDownloadState) {
  // Sizes are cut down and rates rounded: 1023999 bytes is 999 kB and 2047 bytes per second is 2
  // kB/s, while 511 gives 0. From 1024000 bytes the size splits into whole and tenth MB: 2150400 /
  // 1024 = 2100, hence 2 and 1.
  const struct {
    uint32_t state, bytes, rate;
    LdStatusText expected;
  } CASES[] = {
      {0, 5000, 100, {680, 0, {}}},
      {2, 1023999, 2047, {681, 2, {999, 2}}},
      {2, 1024000, 2048, {682, 3, {1, 0, 2}}},
      {2, 2150400, 511, {682, 3, {2, 1, 0}}},
      {2, 0, 0, {681, 2, {0, 0}}},
      {3, 0, 0, {683, 0, {}}},
      {4, 0, 0, {684, 0, {}}},
      {5, 0, 0, {685, 0, {}}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.bytes);
    LdStatusText got = LdFrameCalcStatus(c.state, c.bytes, c.rate);
    EXPECT_EQ(got.textId, c.expected.textId);
    // A wrong count ends the test here, before arguments that do not correspond are compared.
    ASSERT_EQ(got.argCount, c.expected.argCount);
    for (uint32_t i = 0; i < got.argCount; ++i)
      EXPECT_EQ(got.args[i], c.expected.args[i]) << i;
  }
  // State 1 has no status line, and asking for one is a fatal error instead of a fallback text.
  EXPECT_DEATH(LdFrameCalcStatus(1, 0, 0), "No valid case for switch variable 'progress'");
}

TEST(LdFrame, SnapshotTexturesArePowersOfTwoUpTo1024) {
  // A side that is already a power of two stays, as 512 does; others round up, 600 to 1024, and
  // 4096 is held at the limit.
  const uint32_t CASES[][2] = {{1280, 1024}, {800, 1024}, {640, 1024}, {512, 512},
                               {768, 1024}, {600, 1024}, {1, 1},     {4096, 1024}};
  for (const auto &c : CASES)
    EXPECT_EQ(LdFrameSnapshotSide(c[0]), c[1]) << c[0];
}

TEST(LdFrame, RegionsOutsideTheTableTakeTheFirstPicture) {
  EXPECT_EQ(LdFrameRegionPicture(0), 134761u);
  EXPECT_EQ(LdFrameRegionPicture(1), 134767u);
  // 26 is the last region with its own picture; 27 is the first to fall back.
  EXPECT_EQ(LdFrameRegionPicture(26), 369352u);
  EXPECT_EQ(LdFrameRegionPicture(27), 134761u);
  EXPECT_EQ(LdFrameRegionPicture(0xFFFFFFFF), 134761u);
}

// ---------------------------------------------------------------------------
// On the rig, with a scripted downloader

struct FakeWorld {
  // Holds the downloader calls in the order they were made, so tests can check sequence as well as
  // presence.
  std::vector<std::string> calls;
  LdProgress progress = {};
  uint32_t now = 5000;
  uint8_t key[24] = {};
};
// The service lambdas cannot capture, so they reach the running test's world through this pointer;
// it must be set whenever a service may be called.
FakeWorld *g_world;

LdServices FakeServices() {
  LdServices s = {};
  s.dnCancelAll = [] { g_world->calls.push_back("cancel"); };
  s.dnCancelExtraAndRequestManifest = [] { g_world->calls.push_back("manifest"); };
  s.dnTrackBegin = [](uint32_t report, uint32_t second) {
    g_world->calls.push_back("begin " + std::to_string(report) + " " + std::to_string(second));
  };
  s.dnTrackEnd = [] { g_world->calls.push_back("end"); };
  s.dnTrackGetProgress = [](LdProgress *p) { *p = g_world->progress; };
  s.getRedirectKey = [](uint8_t key[24]) { memcpy(key, g_world->key, 24); };
  s.nowMs = [] { return g_world->now; };
  s.mapIsCreated = [] { return false; };
  // With no snapshot renderer and no map created, the rig tests stay clear of the map code.
  s.mapGetMissionCamera = nullptr;
  s.mapRenderSnapshot = nullptr;
  return s;
}

class LdFrameRigTest : public testing::Test {
protected:
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    // The world and the services come before the rig and the first screen, because creating a
    // screen already calls the downloader entries.
    g_world = &m_world;
    m_services = FakeServices();
    LdSetServices(&m_services);
    UiRigOptions options = FrameRigOptions();
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    // The test's calls run in the interactive context, whose slots hold the
    // text context, as the UI thread's handlers do.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, FrameBaseProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at its assertion, and then there is no rig to take
    // down.
    if (m_rig) {
      // Destroying a screen logs "end" through g_world, so the frames go first and the services
      // and the pointer are cleared afterwards.
      FrameDestroy(m_parent);
      Step(16);
      PropContextSet(m_savedProps);
      m_rig.reset();
    }
    LdSetServices(nullptr);
    g_world = nullptr;
    HandleClose(m_archive);
  }
  // The defaults describe entering map 10 from another map with report value 7, which is logged as
  // "begin 7 1".
  uint32_t Open(uint32_t mapId = 10, uint32_t sameMap = 0, uint32_t report = 7) {
    LdCreateParam param = {mapId, sameMap, report};
    uint32_t frame = FrameCreate(m_parent, 0x80, 0, LdFrameProc, &param, nullptr);
    FrameSetRect(frame, {0, 0}, {1024, 768});
    return frame;
  }
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    // The rig's step may leave another context current, and the test's next frame calls need this
    // one.
    PropContextSet(s_eventProps);
  }
  std::u16string Coded(int32_t code) {
    TArray<char16_t> text;
    // Reads the coded text of a child of the live screen, so a screen must be open; the code is
    // the child's number.
    CtlTextGetCodedText(FrameGetChild(LdFrameGetId(), code), &text);
    return std::u16string(text.Ptr(), text.Count());
  }
  // Static because the rig's start callback is a plain function pointer without access to the
  // fixture object.
  static inline PropContext * s_eventProps = nullptr;
  PropContext * m_savedProps = nullptr;
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  FakeWorld m_world;
  LdServices m_services = {};
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
};

TEST_F(LdFrameRigTest, MetricIsHeldAt60WhileTheScreenLives) {
  // The two caps differ so that the value put back later shows which mode it was taken from.
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_CAP, 90);
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_CAP, 120);
  uint32_t frame = Open();
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_CAP), 60u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_CAP), 60u);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"cancel", "manifest", "begin 7 1"}));
  Step(16);
  FrameDestroy(frame);
  Step(16);
  // Mode 2's value is the one put back into both.
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_CAP), 120u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_CAP), 120u);
  EXPECT_EQ(m_world.calls.back(), "end");
  EXPECT_EQ(LdFrameGetId(), 0u);
}

TEST_F(LdFrameRigTest, ProgressUpdatesAtMostEvery100MsAndOnlyOnChange) {
  Open();
  uint32_t bar = FrameGetChild(LdFrameGetId(), 2);
  ASSERT_TRUE(bar);
  m_world.progress = {1, 30, 2, 1024000, 2048, 4};
  Step(16);
  EXPECT_EQ(CtlProgressGetValue(bar), 30u);
  std::u16string first = Coded(4);
  // A change 50 ms later waits; an unchanged signature never shows.
  m_world.now += 50;
  // Both the byte count and the files left change along with the signature, so the text of child 4
  // must differ once the update is let through.
  m_world.progress = {2, 40, 2, 500000, 2048, 3};
  Step(16);
  EXPECT_EQ(CtlProgressGetValue(bar), 30u);
  m_world.now += 60;
  Step(16);
  EXPECT_EQ(CtlProgressGetValue(bar), 40u);
  EXPECT_NE(Coded(4), first);
  // The percentage changes but the signature stays 2, so the bar keeps 40 even though a full
  // second passes.
  m_world.progress.percent = 90;
  m_world.now += 1000;
  Step(16);
  EXPECT_EQ(CtlProgressGetValue(bar), 40u);
}

TEST_F(LdFrameRigTest, ServerAddressShowsOnceKnown) {
  Open();
  uint32_t ip = FrameGetChild(LdFrameGetId(), 1);
  Step(16);
  EXPECT_FALSE(FrameIsShown(ip));
  const uint8_t KEY[8] = {2, 0, 0x17, 0xE0, 10, 1, 2, 3};
  // Fills the first 8 of the record's 24 bytes; the last four of these are the numbers of the
  // dotted address expected in the text.
  memcpy(m_world.key, KEY, sizeof KEY);
  Step(16);
  EXPECT_TRUE(FrameIsShown(ip));
  EXPECT_NE(Coded(1).find(u"10.1.2.3"), std::u16string::npos);
}

TEST_F(LdFrameRigTest, CloseFadesOutAndTheFrameSystemDestroysIt) {
  uint32_t frame = Open();
  Step(16);
  FrameSendMessage(frame, LD_MSG_CLOSE, nullptr, nullptr);
  EXPECT_TRUE(FrameIsFading(frame));
  m_world.progress = {5, 70, 2, 0, 0, 1};
  Step(16);
  EXPECT_EQ(CtlProgressGetValue(FrameGetChild(frame, 2)), 0u);  // no updates once closing
  // 1700 ms outlasts the 1.5 s fade. Run goes to the rig directly, not through Step, so the
  // context is set again by hand.
  m_rig->Run(1700, 30);
  PropContextSet(s_eventProps);
  EXPECT_FALSE(FrameIsValid(frame));
  EXPECT_EQ(LdFrameGetId(), 0u);
}

TEST_F(LdFrameRigTest, ASecondScreenIsAFault) {
  Open();
  // The death test opens the second screen in a child process, so the first one is still intact
  // for TearDown. The pluses are escaped because the text is a regular expression.
  EXPECT_DEATH(Open(), "!count\\+\\+");
}

}  // namespace
