// The graphics pages on the UI kit's recording device: its display modes
// and capability metric are the test's, the neighbours the pages set are
// a recording fake, and the time-out dialog counts on the frame timers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/python.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgoptgr.h"
#include "yv/ui/dialog/dlgoptgr_internal.h"

namespace {

// Works the graphics page and the advanced page inside it as a player would, then compares device
// metrics, stored preferences and a call log with the expected result. The fixture installs a
// services table whose entries read and write one Neighbours record through a global pointer, and
// opens the page on the recording device. Helpers set a control and then send its parent the
// matching notice, so a test covers the path from notice to written setting. The two groups of
// codes overlap, 8 being a dialog on one page and a check box on the other, so a lookup must start
// from the right page.
enum : int32_t {
  ADVANCED = 0,
  TIMEOUT = 8,
  ERROR_BOX = 9,
  RESOLUTION = 11,
  REFRESH = 12,
  MULTISAMPLE = 13,
  QUALITY = 14,
  SCALE = 15,
  // Advanced page.
  FORCE_FILTERING = 8,
  POST_PROCESS = 9,
  VSYNC = 10,
  PLAYER_RESOLUTION = 11,
  NO_LOD = 12,
  AUTO_DETECT = 14,
  TERRAIN = 15,
  REFLECT = 16,
  TEXTURE = 17,
  SHADOW = 18,
  SHADER = 19,
  FPS = 20,
  GAMMA = 21,
};

// What the pages did to their neighbours.
struct Neighbours {
  // Indexed by the DLG_MAP_PREF values, so this starts with reflections 1, terrain 2 and no-LOD 0.
  // The shadow test expects the same numbers in its log, since the page writes back what it read.
  uint32_t mapPrefs[4] = {0, 1, 2, 0};
  uint32_t shadow = 2;
  bool postProcess = false;
  uint32_t paramFps = 0;
  // Setters add a line here in the order they run and getters add none, so a test can compare
  // whole sequences.
  std::vector<std::string> calls;
};
// The table's lambdas capture nothing and reach the running test's record through this pointer,
// which is set between SetUp and TearDown.
Neighbours *s_n;

void Call(const std::string &call) {
  s_n->calls.push_back(call);
}

// Setters for shadow, map and post-processing store the value as well as logging it, so a page
// that reads its neighbours again after a change sees that change.
const DlgOptGrServices FAKE = {
    .mapGetPref = [](uint32_t index) { return s_n->mapPrefs[index]; },
    .mapSetPref =
        [](uint32_t index, uint32_t value) {
          s_n->mapPrefs[index] = value;
          Call("map " + std::to_string(index) + " " + std::to_string(value));
        },
    .mapApplyTerrainPrefs = [] { Call("apply terrain"); },
    .avGetShadowPref = [](uint32_t) { return s_n->shadow; },
    .avSetShadowPref =
        [](uint32_t, uint32_t value) {
          s_n->shadow = value;
          Call("shadow " + std::to_string(value));
        },
    .postProcIsEnabled = [] { return s_n->postProcess; },
    .postProcStart = [] { s_n->postProcess = true; Call("post on"); },
    .postProcStop = [] { s_n->postProcess = false; Call("post off"); },
    .setFrameRateCap = [](uint32_t fps) { Call("fps cap " + std::to_string(fps)); },
    .paramFps = [] { return s_n->paramFps; },
    .alertShow =
        [](uint32_t text, uint32_t url) {
          Call("alert " + std::to_string(text) + " " + std::to_string(url));
        },
    .quit = [] { Call("quit"); },
};

uint32_t Metric(uint32_t mode, uint32_t metric) {
  return GrDeviceGetModeMetric(nullptr, mode, metric);
}

class DlgOptGr : public UiCtlTest {
protected:
  // The pointer is set before the fake table goes in, because its entries dereference it. Of the
  // default modes, 800 x 600 passes at 24 and 32 bits and 1024 x 768 at 16 bits does not, so the
  // resolution list gets three windowed entries and one full-screen entry at index 3.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_n = &m_n;
    m_saved = DlgOptGrSetServices(&FAKE);
    Recorder()->modes = {{800, 600, 24, 60}, {800, 600, 32, 75}, {800, 600, 32, 85},
                         {1024, 768, 16, 60}};
  }
  // The page goes while the fake table and its record are still in place, so a service called on
  // the way out still finds them. A test that destroys its last page itself must zero m_page, or
  // the stale id would be used here again.
  void TearDown() override {
    FrameDestroy(m_page);
    DlgOptGrSetServices(&m_saved);
    s_n = nullptr;
    UiCtlTest::TearDown();
  }
  GrRecorder *Recorder() { return m_rig->Recorder(); }
  void Open() {
    m_page = FrameCreate(m_parent, 0, 1, DlgOptGrProc, nullptr, nullptr);
    FrameSetRect(m_page, {0, 0}, {780, 580});
    Steps();
  }
  // One second of drawn frames, with the test's calls on the event
  // context's text module again afterwards.
  void Second() {
    m_rig->Step(1000);
    PropContextSet(s_eventProps);
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_page, code); }
  // The advanced page is itself child 0 of the graphics page, so its controls take two lookups.
  uint32_t Adv(int32_t code) const { return FrameGetChild(Child(ADVANCED), code); }
  // The player picks item `index` of a drop list.
  void Pick(uint32_t list, uint32_t index) {
    // The selection is set before the notice goes out, because the advanced page's handler reads
    // the value from the list and not from the notice.
    CtlDropListSetSelection(list, index);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void *)(uintptr_t)index, nullptr);
  }
  void Slide(uint32_t slider, int32_t value) {
    CtlSliderSetValue(slider, value);
    FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, (void *)(intptr_t)value, nullptr);
  }
  void Check(uint32_t box, bool on) {
    CtlBtnSetChecked(box, on);
    FrameNotifyParent(box, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, nullptr,
                      nullptr);
  }
  std::vector<uint32_t> Data(uint32_t list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
      out.push_back(CtlDropListGetItemData(list, i));
    return out;
  }

  Neighbours m_n;
  DlgOptGrServices m_saved = {};
  uint32_t m_page = 0;
};

// Three windowed entries come first and each accepted size adds one, so the second case gives 3 +
// 3 = 6. Its first full-screen entry after sorting is 1024 x 700, which has the single rate 60
// behind the leading 0.
TEST_F(DlgOptGr, ModesGroupBySizeAboveTwentyThreeBits) {
  struct Case {
    const char *name;
    std::vector<GrRecordedMode> modes;
    uint32_t entries;
    std::vector<uint32_t> rates;  // of the first full-screen entry
  };
  const Case CASES[] = {
      {"one size in 24 and 32 bits",
       {{800, 600, 24, 60}, {800, 600, 32, 75}, {800, 600, 32, 85}, {1024, 768, 16, 60}},
       4,
       {0, 60, 75, 85}},
      {"sizes sorted, rates sorted",
       {{1280, 1024, 32, 60}, {1024, 768, 32, 85}, {1024, 768, 32, 70}, {1024, 700, 32, 60}},
       6,
       {0, 60}},
      {"nothing at least 800 x 600 above 23 bits",
       {{640, 480, 32, 60}, {1024, 768, 16, 60}, {800, 599, 32, 60}},
       3,
       {}},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    Recorder()->modes = c.modes;
    Open();
    uint32_t resolution = Child(RESOLUTION);
    ASSERT_EQ(CtlDropListGetCount(resolution), c.entries);
    if (!c.rates.empty()) {
      Pick(resolution, 3);
      EXPECT_EQ(Data(Child(REFRESH)), c.rates);
      EXPECT_TRUE(FrameIsEnabled(Child(REFRESH)));
      // The full-screen pick raised the time-out dialog, which is removed so that the windowed
      // pick below starts without a pending count.
      FrameDestroy(Child(TIMEOUT));
    }
    Pick(resolution, 1);
    EXPECT_EQ(Data(Child(REFRESH)), std::vector<uint32_t>{0});
    EXPECT_FALSE(FrameIsEnabled(Child(REFRESH)));
    FrameDestroy(m_page);
    m_page = 0;
  }
}

// Both sides have to exceed the limit: 1024 x 600 is wide enough but no taller than 600, so the
// list stays disabled. The items are there in either case.
TEST_F(DlgOptGr, ScaleListNeedsAScreenLargerThan800By600) {
  struct Case {
    uint32_t width, height;
    bool enabled;
  } const CASES[] = {{800, 600, false}, {1024, 600, false}, {1024, 768, true}};
  for (const Case &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WIDTH, c.width);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, c.height);
    Open();
    EXPECT_EQ(FrameIsEnabled(Child(SCALE)), c.enabled);
    EXPECT_EQ(Data(Child(SCALE)), (std::vector<uint32_t>{0xffffffff, 0, 1, 2}));
    if (c.enabled) {
      Pick(Child(SCALE), 2);
      EXPECT_EQ(FrameFontGetFontSet(), 1u);
      EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_UI_SCALE), 1u);
      Pick(Child(SCALE), 1);
    }
    FrameDestroy(m_page);
    m_page = 0;
  }
}

// Walks one page through three outcomes of the time-out dialog: no answer, yes and no. Each part
// builds on the mode the previous one left, so their order matters.
TEST_F(DlgOptGr, FullScreenChangeRevertsUnlessKept) {
  Open();
  ASSERT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_WINDOWED);
  // Left alone: the count runs out and the windowed mode comes back.
  Pick(Child(RESOLUTION), 3);
  EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_FULLSCREEN);
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 800u);
  ASSERT_NE(Child(TIMEOUT), 0u);
  for (int i = 0; i < 14; ++i)
    Second();
  EXPECT_NE(Child(TIMEOUT), 0u) << "still counting after 14 s";
  EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_FULLSCREEN);
  for (int i = 0; i < 3; ++i)
    Second();
  EXPECT_EQ(Child(TIMEOUT), 0u);
  EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_WINDOWED);
  EXPECT_EQ(CtlDropListGetSelection(Child(RESOLUTION)), 0);
  EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_WINDOWED), 1u);

  // Kept: the full-screen mode stays and becomes the one to go back to.
  Pick(Child(RESOLUTION), 3);
  ASSERT_NE(Child(TIMEOUT), 0u);
  CtlBtnClick(FrameGetChild(Child(TIMEOUT), DLG_MSG_CHILD_YES));
  Steps();
  EXPECT_EQ(Child(TIMEOUT), 0u);
  EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_FULLSCREEN);
  // A new refresh rate asks again; reverting restores the kept one.
  Pick(Child(REFRESH), 2);
  // The rate list is {0, 60, 75, 85} here, so item 2 is 75. Metric and preference are written at
  // once, before the player answers.
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 75u);
  EXPECT_EQ(PrefGetValue(DLG_PREF_VALUE_REFRESH), 75u);
  ASSERT_NE(Child(TIMEOUT), 0u);
  CtlBtnClick(FrameGetChild(Child(TIMEOUT), DLG_MSG_CHILD_NO));
  Steps();
  EXPECT_EQ(Child(TIMEOUT), 0u);
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 0u);
  EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_FULLSCREEN);
  EXPECT_TRUE(m_n.calls.empty());
}

TEST_F(DlgOptGr, WindowedStyleAndMultisampleAskNothing) {
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_DEVICE_CAPS, 0x400 | 0x1000);
  // While this metric is set on the full-screen mode, a new multisample level goes to the windowed
  // mode alone.
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER, 1);
  Open();
  // Levels 0, 1 and 3 offered; the data is the level.
  EXPECT_EQ(Data(Child(MULTISAMPLE)), (std::vector<uint32_t>{0, 1, 3}));
  Pick(Child(RESOLUTION), 2);
  EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS), 2u);
  EXPECT_EQ(PrefGetValue(DLG_PREF_VALUE_SCREEN_BORDERLESS), 2u);
  EXPECT_EQ(Child(TIMEOUT), 0u);
  // Item 2 holds level 3, so this also shows that the data and not the index is written.
  Pick(Child(MULTISAMPLE), 2);
  EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS), 3u);
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS), 0u) << "mode 0 keeps its level";
  EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_MULTI_SAMPLE), 3u);
  EXPECT_EQ(Child(TIMEOUT), 0u);
  // Without the full-screen lock both modes take the level.
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER, 0);
  Pick(Child(MULTISAMPLE), 1);
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS), 1u);
  EXPECT_EQ(Child(TIMEOUT), 0u);
}

TEST_F(DlgOptGr, RefusedModeRollsBackWithAnErrorBox) {
  Open();
  // A device that refuses full screen: every check of that mode fails.
  GrRecorder *recorder = Recorder();
  // At a device update the hook asks for the mode now set and fails full screen alone. The switch
  // to full screen is therefore refused while the rollback to windowed goes through.
  recorder->onRecord = [recorder](const GrRecorded &record) {
    if (record.cmd != DDI_CMD_UPDATE)
      return;
    uint32_t mode = 0;
    recorder->Callbacks()->deviceGetMode(record.deviceId, &mode);
    // Windowed mode has to write a 0, since the failure set for full screen would otherwise still
    // stand at the rollback.
    recorder->SetResult(DDI_CMD_UPDATE, mode == GR_MODE_FULLSCREEN ? (uint32_t)DDI_RESULT_NO_DEVICE : 0u);
  };
  Pick(Child(RESOLUTION), 3);
  EXPECT_EQ(GrDeviceGetMode(nullptr), (uint32_t)GR_MODE_WINDOWED);
  EXPECT_EQ(CtlDropListGetSelection(Child(RESOLUTION)), 0);
  EXPECT_EQ(Child(TIMEOUT), 0u);
  EXPECT_NE(Child(ERROR_BOX), 0u);
  EXPECT_TRUE(m_n.calls.empty());
  FrameDestroy(Child(ERROR_BOX));

  // The rollback refused too: the last-resort alert, then quit.
  recorder->onRecord = nullptr;
  // Now updates fail in both modes. The hook is removed first because it would overwrite this
  // result.
  recorder->SetResult(DDI_CMD_UPDATE, DDI_RESULT_NO_DEVICE);
  Pick(Child(RESOLUTION), 3);
  EXPECT_EQ(m_n.calls, (std::vector<std::string>{"alert 60 1", "quit"}));
  recorder->SetResult(DDI_CMD_UPDATE, 0);
}

// Terrain doubles as the expected shader level and filter as the expected player resolution flag.
// Terrain stops at 3 in the last row because its list ends there, while shadow goes on to 4.
TEST_F(DlgOptGr, QualitySliderWritesItsPreset) {
  struct Case {
    int32_t slider;
    uint32_t terrain, reflections, shadow, textureLod, filter;
    bool post;
  } const CASES[] = {
      {0, 1, 0, 1, 1, 0, false},
      {1, 2, 1, 2, 0, 0, false},
      {2, 3, 2, 3, 0, 0, true},
      {3, 3, 3, 4, 0, 1, true},
  };
  Open();
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.slider);
    m_n.calls.clear();
    Slide(Child(QUALITY), c.slider);
    EXPECT_EQ(m_n.mapPrefs[2], c.terrain);
    EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_TERRAIN_QUALITY), c.terrain);
    EXPECT_EQ(m_n.mapPrefs[1], c.reflections);
    EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_REFLECTIONS), c.reflections);
    for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
      EXPECT_EQ(Metric(mode, GR_METRIC_SHADER_LEVEL), c.terrain);
      EXPECT_EQ(Metric(mode, DLG_METRIC_TEX_FILTER), c.filter);
      EXPECT_EQ(Metric(mode, GR_METRIC_TEXTURE_DETAIL), c.textureLod);
    }
    EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_SHADER_QUALITY), c.terrain);
    EXPECT_EQ(m_n.shadow, c.shadow);
    EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_SHADOW_QUALITY), c.shadow);
    EXPECT_EQ(PrefGetValue(DLG_PREF_VALUE_TEXTURE_LOD), c.textureLod);
    EXPECT_EQ(PrefGetValue(DLG_PREF_VALUE_TEX_FILTER_MODE), c.filter);
    EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_PLAYER_RESOLUTION), c.filter);
    EXPECT_EQ(m_n.postProcess, c.post);
    EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_POST_PROCESS), c.post ? 1u : 0u);
    // Applying has to follow the map settings, or the terrain would be applied with the old ones.
    EXPECT_EQ(m_n.calls.back(), "apply terrain");
    // The advanced page shows the preset, and the slider reads it back.
    EXPECT_EQ(DlgOptGrListValue(Adv(TERRAIN)), c.terrain);
    EXPECT_EQ(DlgOptGrListValue(Adv(SHADOW)), c.shadow);
    EXPECT_EQ(CtlBtnIsChecked(Adv(FORCE_FILTERING)), c.filter != 0);
    Steps();
    EXPECT_EQ(CtlSliderGetValue(Child(QUALITY)), c.slider);
  }
}

// ---- Advanced page ----------------------------------------------------------------

TEST_F(DlgOptGr, AdvancedGammaFollowsTheSlider) {
  Open();
  std::vector<int32_t> sliders = {0, 1, 166, 333, 500, 999, 1000};
  std::string list;
  for (int32_t s : sliders)
    list += std::to_string(s) + ",";
  // Python repeats the formula in doubles as an independent check. Without Python the exact
  // comparison is skipped and the round trip below still runs.
  std::vector<std::string> oracle;
  if (PythonAvailable())
    oracle = PythonRun("import math\nfor s in [" + list +
                       "]:\n    print(math.floor((s / 1000 * 3 + 0.5) * 65536))\n");
  for (size_t i = 0; i < sliders.size(); ++i) {
    SCOPED_TRACE(sliders[i]);
    Slide(Adv(GAMMA), sliders[i]);
    uint32_t gamma = Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA);
    if (!oracle.empty()) {
      EXPECT_EQ(std::to_string(gamma), oracle[i]);
    }
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_GAMMA), gamma);
    EXPECT_EQ(PrefGetValue(DLG_PREF_VALUE_FULLSCREEN_GAMMA), gamma);
    // Reading back floors again: the slider may show one step less.
    int32_t back = DlgOptGrAdvSliderFromGamma(gamma);
    // For slider 166 the metric is 65404, which reads back as 165.995 and is floored to 165.
    EXPECT_TRUE(back == sliders[i] || back == sliders[i] - 1) << back;
  }
  EXPECT_EQ(DlgOptGrAdvGammaFromSlider(0), 32768u);
  EXPECT_EQ(DlgOptGrAdvGammaFromSlider(1000), 229376u);
  EXPECT_EQ(DlgOptGrAdvSliderFromGamma(0), 166) << "no gamma yet reads as 1.0";
}

// The settings start opposite to what the button should leave, with windowed vertical sync off and
// both flags on, so the test cannot pass on values that were there before.
TEST_F(DlgOptGr, AdvancedAutoDetectWritesEverySetting) {
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0);
  PrefSetFlag(DLG_PREF_FLAG_PLAYER_RESOLUTION, 1);
  PrefSetFlag(DLG_PREF_FLAG_NO_LOD, 1);
  Open();
  CtlBtnSetChecked(Adv(PLAYER_RESOLUTION), true);
  CtlBtnClick(Adv(AUTO_DETECT));
  EXPECT_EQ(CtlSliderGetValue(Adv(GAMMA)), 166);
  for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
    EXPECT_EQ(Metric(mode, GR_METRIC_GAMMA), 65404u);
    EXPECT_EQ(Metric(mode, GR_METRIC_VSYNC), 1u);
  }
  EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_VERTICAL_SYNC), 1u);
  EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_PLAYER_RESOLUTION), 0u);
  EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_NO_LOD), 0u);
  // The fixture's device facts (no caps, no memory) recommend the lowest.
  uint32_t rec[PREF_RECOMMENDED_COUNT];
  PrefGetRecommendedSettings(true, rec);
  EXPECT_EQ(m_n.shadow, rec[3]);
  EXPECT_EQ(m_n.mapPrefs[2], rec[4]);
  EXPECT_EQ(m_n.mapPrefs[1], rec[2]);
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL), rec[5]);
}

TEST_F(DlgOptGr, AdvancedShadowChangeLeavesTheDirtyGroupAlone) {
  Open();
  // The device's values differ from what the page's controls show.
  for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
    // No control can produce 7 for these metrics, so a stray write would show.
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_SHADER_LEVEL, 7);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_DETAIL, 7);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_VSYNC, 7);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_GAMMA, 7);
  }
  m_n.calls.clear();
  Pick(Adv(SHADOW), 4);
  // The full sequence of one Apply. The map values come from lists that were filled from the
  // Neighbours defaults when the page opened.
  EXPECT_EQ(m_n.calls, (std::vector<std::string>{"fps cap 0", "shadow 4", "map 2 2", "map 1 1",
                                                 "map 3 0", "post off", "apply terrain"}));
  for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
    for (uint32_t metric : {GR_METRIC_SHADER_LEVEL, GR_METRIC_TEXTURE_DETAIL, GR_METRIC_VSYNC,
                            GR_METRIC_GAMMA})
      EXPECT_EQ(Metric(mode, metric), 7u) << "metric " << metric;
  EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_SHADOW_QUALITY), 4u);

  // A texture change writes its own metric too.
  Pick(Adv(TEXTURE), 0);
  // The texture list runs downwards, so item 0 holds the value 2. The shader level keeps its 7
  // because its own dirty bit was not set.
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL), 2u);
  EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_SHADER_LEVEL), 7u);
  Check(Adv(VSYNC), false);
  EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_VSYNC), 0u);
  EXPECT_EQ(PrefGetFlag(DLG_PREF_FLAG_VERTICAL_SYNC), 0u);
}

TEST_F(DlgOptGr, AdvancedFrameRateList) {
  PrefSetEnum(DLG_PREF_ENUM_FPS_LIMIT, 3);
  Open();
  EXPECT_EQ(CtlDropListGetSelection(Adv(FPS)), 3);
  EXPECT_TRUE(FrameIsEnabled(Adv(FPS)));
  Pick(Adv(FPS), 1);
  EXPECT_EQ(PrefGetEnum(DLG_PREF_ENUM_FPS_LIMIT), 1u);
  // The page looks at the command line's limit while it is being created, so it has to be opened
  // anew.
  FrameDestroy(m_page);
  // The command line's limit: the stored choice, shown but locked.
  m_n.paramFps = 30;
  Open();
  EXPECT_EQ(CtlDropListGetSelection(Adv(FPS)), 1);
  EXPECT_FALSE(FrameIsEnabled(Adv(FPS)));
}

}  // namespace
