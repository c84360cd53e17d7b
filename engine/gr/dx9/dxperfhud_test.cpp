/*
 * Drives the performance overlay through the back end's command entry point, over a device that
 * records its Direct3D calls, with the core's graph callbacks replaced by fakes. Graph
 * descriptions come from s_graphs, and what the overlay reports back lands in s_heldIds and
 * s_toggleWrites, which SetUp empties before each fixture test. A test fills s_graphs, shows the
 * overlay, sends samples so that the graphs come into being, then checks the overlay's queries or
 * the recorded calls. A sample sent before the first show is accepted but creates nothing, so
 * Show(1) has to come first.
 */
#include "engine/gr/dx9/dxperfhud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"
#include "platform/win/win.h"

namespace {

// Graphs of the fake core, by id.
struct FakeGraph {
  // One name per series. The series count is taken from this vector alone, so colors must be at
  // least as long.
  std::vector<const char16_t *> names;
  std::vector<uint32_t> colors;
  // Minimum, then maximum. Samples outside are drawn on the edge of the plot.
  float range[2];
  std::vector<const char16_t *> toggles;
  // The toggles' starting state, bit i for toggle i. FakeSetToggles does not write it back, so the
  // masks the tests expect come from the overlay's own running copy.
  uint32_t mask = 0;
};
std::map<uint32_t, FakeGraph> s_graphs;
std::vector<std::pair<uint32_t, uint32_t>> s_heldIds;  // type, id
std::vector<std::pair<uint32_t, uint32_t>> s_toggleWrites;  // id, mask

// An unknown id answers with zero series and leaves the other outputs untouched. The pointers
// handed out lead into the map's entry and its vectors: adding other graphs does not move them,
// but erasing or reassigning this one does.
void FakeGraphGet(uint32_t id, const char16_t **title, uint32_t *seriesCount,
                  const char16_t *const **seriesNames, const uint32_t **seriesColors, float *range,
                  uint32_t *toggleCount, const char16_t *const **toggleNames, uint32_t *state) {
  auto it = s_graphs.find(id);
  if (it == s_graphs.end()) {
    *seriesCount = 0;
    return;
  }
  FakeGraph &g = it->second;
  *title = u"Frame";
  *seriesCount = (uint32_t)g.names.size();
  *seriesNames = g.names.data();
  *seriesColors = g.colors.data();
  range[0] = g.range[0], range[1] = g.range[1];
  *toggleCount = (uint32_t)g.toggles.size();
  *toggleNames = g.toggles.data();
  *state = g.mask;
}
void FakeSetToggles(uint32_t id, uint32_t mask) { s_toggleWrites.push_back({id, mask}); }
// Notes the type and id in call order, without the device index, so a test can tell which graphs
// the overlay took a hold of.
const uint32_t *FakeAddRef(uint32_t, uint32_t type, uint32_t id) {
  s_heldIds.push_back({type, id});
  return nullptr;
}

// A back-end device over the recording device with the graph slots of the
// core table faked.
class DxPerfHud : public DxRecordingTest {
protected:
  void SetUp() override {
    DxRecordingTest::SetUp();
    // Edited after the base SetUp has saved the table, so that TearDown puts back the real slots
    // and not these fakes.
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->perfGraphGet = FakeGraphGet;
    edit->perfGraphSetToggles = FakeSetToggles;
    edit->idAddDeviceRef = FakeAddRef;
    s_graphs.clear();
    s_heldIds.clear();
    s_toggleWrites.clear();
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
  }
  // The byte count comes from the vector's length, while the record's first word states its size
  // again; callers keep the two equal, as with 3 words and 12 for a show.
  uint32_t Run(std::vector<uint32_t> record) {
    return IDxDdiExecute(m_context->deviceIndex, (uint32_t)record.size() * 4, record.data());
  }
  uint32_t Show(uint32_t arg) { return Run({12, DDI_CMD_PERF_HUD, arg}); }
  uint32_t Sample(uint32_t id, std::vector<float> values) {
    // Two values give a record of 12 + 4 * 2 = 20 bytes.
    std::vector<uint32_t> record = {12 + 4 * (uint32_t)values.size(), DDI_CMD_PERF_SAMPLE, id};
    for (float v : values) {
      // The float travels as its bit pattern; converting 0.5 to an integer would send 0.
      uint32_t bits;
      memcpy(&bits, &v, 4);
      record.push_back(bits);
    }
    return Run(record);
  }
  // Calls the overlay directly, so nothing is presented. The size passed is the one the tests work
  // the plot's edges out from.
  void Draw() {
    IDxPerfDraw(m_context->perfOverlay, m_context->device, m_context->backBufferWidth,
                m_context->backBufferHeight);
  }
};

TEST(DxPerfHudText, ValueLabelsUseDecimalsOnlyForRangesOffTens) {
  struct Case {
    float minimum, maximum;
    std::vector<std::string> labels;
  };
  // Label i, from 1 to 10, stands at minimum + i * (maximum - minimum) / 10, so the minimum itself
  // has no label: -50 to 50 goes in steps of 10 and starts at -40.
  const Case cases[] = {
      {0, 100, {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
      {0, 2.5f, {"0.25", "0.50", "0.75", "1.00", "1.25", "1.50", "1.75", "2.00", "2.25", "2.50"}},
      {-50, 50, {"-40", "-30", "-20", "-10", "0", "10", "20", "30", "40", "50"}},
      {0, 30, {"3", "6", "9", "12", "15", "18", "21", "24", "27", "30"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maximum);
    EXPECT_EQ(IDxPerfValueLabels(c.minimum, c.maximum), c.labels);
  }
}

TEST(DxPerfHudText, LinesAreWhiteWithCoverageAsAlphaInTheirOwnRows) {
  const std::u16string lines[] = {u"Legend", u"", u"Toggles"};
  std::vector<uint32_t> texels;
  uint32_t height = 0;
  ASSERT_TRUE(IDxPerfRenderText(lines, 3, &texels, &height));
  ASSERT_EQ(height, 64u) << "three lines of 16, rounded up to a power of two";
  ASSERT_EQ(texels.size(), 128u * 64);
  // One counter per band of 16 rows: 64 / 16 makes three for the lines and one for the padding.
  uint32_t inked[4] = {};
  uint8_t partial = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      uint32_t t = texels[y * 128 + x];
      // Checked on clear texels as well, because filtering mixes the colour of neighbours whatever
      // their alpha is.
      EXPECT_EQ(t & 0xFFFFFF, 0xFFFFFFu);
      uint8_t alpha = (uint8_t)(t >> 24);
      if (alpha)
        ++inked[y / 16];
      if (alpha > 0 && alpha < 255)
        partial = 1;
    }
  EXPECT_GT(inked[0], 20u);
  EXPECT_EQ(inked[1], 0u) << "an empty line stays clear";
  EXPECT_GT(inked[2], 20u);
  EXPECT_EQ(inked[3], 0u) << "the padding stays clear";
  EXPECT_TRUE(partial) << "antialiased";
}

TEST_F(DxPerfHud, ShowAnswersForTheDeviceState) {
  // Goes past Run, which would put in the fixture's own device index.
  EXPECT_EQ(IDxDdiExecute(7, 12, std::vector<uint32_t>{12, DDI_CMD_PERF_HUD, 1}.data()),
            (uint32_t)DDI_RESULT_NO_DEVICE);
  EXPECT_EQ(Sample(3, {1}), (uint32_t)DDI_RESULT_OK) << "no overlay yet";
  EXPECT_EQ(m_context->perfOverlay, nullptr);
  // The lost state is set by hand and the overlay's function called directly, so the answer is its
  // own and not the command dispatcher's.
  m_context->devLost = 1;
  EXPECT_EQ(IDxPerfShow(m_context, 1), (uint32_t)DDI_RESULT_DEVICE_LOST);
  m_context->devLost = 0;
  EXPECT_EQ(Show(0), (uint32_t)DDI_RESULT_OK);
  EXPECT_EQ(m_context->perfOverlay, nullptr) << "hiding creates nothing";
  EXPECT_EQ(Show(1), (uint32_t)DDI_RESULT_OK);
  ASSERT_NE(m_context->perfOverlay, nullptr);
  EXPECT_TRUE(IDxPerfVisible(m_context->perfOverlay));
  EXPECT_EQ(Show(0), (uint32_t)DDI_RESULT_OK);
  EXPECT_FALSE(IDxPerfVisible(m_context->perfOverlay));
}

TEST_F(DxPerfHud, SamplesCreateGraphsAndClampToThePlot) {
  s_graphs[2] = {{u"a", u"b"}, {0xFFFF0000, 0xFF00FF00}, {0, 100}, {}, 0};
  ASSERT_EQ(Show(1), (uint32_t)DDI_RESULT_OK);
  EXPECT_EQ(Sample(9, {1}), (uint32_t)DDI_RESULT_OK) << "a graph without series is not made";
  EXPECT_EQ(Sample(2, {1, 2}), (uint32_t)DDI_RESULT_OK);
  // Two ids were sampled but one hold was taken: id 9 is not in s_graphs, so the fake reported no
  // series for it.
  ASSERT_EQ(s_heldIds.size(), 1u);
  EXPECT_EQ(s_heldIds[0], std::make_pair((uint32_t)DDI_ID_PERF_GRAPH, 2u));
  EXPECT_EQ(Sample(2, {1}), (uint32_t)DDI_RESULT_ERROR) << "fewer values than series";

  Draw();  // lays the plot out
  // The plot takes 60% of the height, centred: 600 rows give a plot of 360 from 120 to 480. The
  // divisions are done in integers so that the edges can be compared exactly.
  uint32_t h = m_context->backBufferHeight, plot = h * 60 / 100;
  float top = (float)((h - plot) / 2), bottom = top + (float)plot;
  ASSERT_EQ(Sample(2, {-5, 500}), (uint32_t)DDI_RESULT_OK);
  ASSERT_EQ(Sample(2, {25, 100}), (uint32_t)DDI_RESULT_OK);
  float y = 0;
  // Point 0 is {-5, 500}, the first sample after the draw; the one sent before the plot was laid
  // out does not count.
  ASSERT_TRUE(IDxPerfPointY(m_context->perfOverlay, 2, 0, 0, &y));
  EXPECT_EQ(y, bottom) << "below the minimum";
  ASSERT_TRUE(IDxPerfPointY(m_context->perfOverlay, 2, 1, 0, &y));
  EXPECT_EQ(y, top) << "above the maximum";
  ASSERT_TRUE(IDxPerfPointY(m_context->perfOverlay, 2, 0, 1, &y));
  // 25 in 0 to 100 is a quarter of the way up, and y grows downwards, so the point lies three
  // quarters of the way down.
  EXPECT_FLOAT_EQ(y, top + 0.75f * (bottom - top));
  ASSERT_TRUE(IDxPerfPointY(m_context->perfOverlay, 2, 1, 1, &y));
  EXPECT_EQ(y, top);
}

TEST_F(DxPerfHud, TabCyclesAndAltCharactersFlipToggles) {
  s_graphs[2] = {{u"a"}, {0xFFFFFFFF}, {0, 1}, {u"x"}, 0};
  s_graphs[5] = {{u"b"}, {0xFFFFFFFF}, {0, 1}, {u"w", u"y"}, 0x2};
  ASSERT_EQ(Show(1), (uint32_t)DDI_RESULT_OK);
  IDxPerfOverlay *overlay = m_context->perfOverlay;
  Sample(2, {0});
  Sample(5, {0});
  // Nothing has been drawn or picked yet, so the first step lands on graph 2. The steps below end
  // on graph 5, which the toggle keys then act on.
  IDxPerfCycle(overlay, false);
  EXPECT_EQ(IDxPerfShown(overlay), 2u);
  IDxPerfCycle(overlay, false);
  EXPECT_EQ(IDxPerfShown(overlay), 5u);
  IDxPerfCycle(overlay, false);
  EXPECT_EQ(IDxPerfShown(overlay), 2u) << "wraps past the last graph";
  IDxPerfCycle(overlay, true);
  EXPECT_EQ(IDxPerfShown(overlay), 5u) << "backwards wraps too";

  struct Case {
    char16_t ch;
    uint32_t mask;
  };
  // Keys stand for bit positions, not for toggle names: w is bit 0, 1 is bit 1 and a is bit 10.
  // The mask carries over from row to row, starting at 0x2: w gives 0x3, 1 gives 0x1, a gives
  // 0x401, and the last w gives 0x400.
  const Case keys[] = {{u'w', 0x3}, {u'1', 0x1}, {u'a', 0x401}, {u'A', 0x401}, {u'w', 0x400}};
  for (const Case &k : keys) {
    SCOPED_TRACE((char)k.ch);
    s_toggleWrites.clear();
    IDxPerfToggleKey(overlay, k.ch);
    if (k.ch == u'A') {
      EXPECT_TRUE(s_toggleWrites.empty());
      // A capital is no toggle key; the mask stays at 0x401, as the next row's result confirms.
      continue;
    }
    ASSERT_EQ(s_toggleWrites.size(), 1u);
    EXPECT_EQ(s_toggleWrites[0], std::make_pair(5u, k.mask));
  }

  // The same keys through the device window.
  ASSERT_TRUE(m_context->devWindow);
  WinSendMessage(m_context->devWindow, WM_CHAR, u'\t', 0);
  EXPECT_EQ(IDxPerfShown(overlay), 2u);
  s_toggleWrites.clear();
  // Each graph has its own mask: graph 2 starts from 0 and sees nothing of the 0x400 left on graph
  // 5.
  WinSendMessage(m_context->devWindow, WM_SYSCHAR, u'w', 0);
  ASSERT_EQ(s_toggleWrites.size(), 1u);
  EXPECT_EQ(s_toggleWrites[0], std::make_pair(2u, 0x1u)) << "toggle 0 of graph 2";
}

TEST_F(DxPerfHud, DrawingGoesInItsOwnSceneAndReleaseMovesOn) {
  s_graphs[2] = {{u"a", u"b"}, {0xFFFF0000, 0xFF00FF00}, {0, 100}, {u"t"}, 1};
  s_graphs[5] = {{u"c"}, {0xFFFFFFFF}, {0, 1}, {}, 0};
  ASSERT_EQ(Show(1), (uint32_t)DDI_RESULT_OK);
  Sample(2, {1, 2});
  Sample(5, {1});
  // Counted before the first draw makes the textures, so the same count after graph 2 is released
  // means they all went with it.
  uint32_t objects = D3dRecLiveObjects();
  Draw();  // graph 0 is skipped: graph 2 shows
  EXPECT_EQ(IDxPerfShown(m_context->perfOverlay), 2u);
  std::vector<std::string> textures = Calls("CreateTexture(");
  ASSERT_EQ(textures.size(), 4u) << "captions, values, names, toggles";
  // Heights follow the line counts: ten values need 160 rows and get 256, two names fill 32, one
  // toggle 16. Format 21 is A8R8G8B8 and pool 1 the managed one.
  EXPECT_EQ(textures[0].rfind("CreateTexture(128, 64, 1, 0, 21, 1)", 0), 0u) << textures[0];
  EXPECT_EQ(textures[1].rfind("CreateTexture(128, 256, 1, 0, 21, 1)", 0), 0u) << textures[1];
  EXPECT_EQ(textures[2].rfind("CreateTexture(128, 32, 1, 0, 21, 1)", 0), 0u) << textures[2];
  EXPECT_EQ(textures[3].rfind("CreateTexture(128, 16, 1, 0, 21, 1)", 0), 0u) << textures[3];

  std::vector<std::string> order;
  // Keeps the calls that matter here and cuts each after its first closing bracket, so that whole
  // strings can be compared.
  for (const std::string &call : D3dRecCalls()) {
    std::string name = call.substr(0, call.find('('));
    if (name == "BeginScene" || name == "EndScene" || name == "SetFVF" ||
        name == "DrawPrimitiveUP" || name == "SetTexture")
      order.push_back(call.substr(0, call.find(')') + 1));
  }
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.front(), "BeginScene()");
  EXPECT_EQ(order.back(), "EndScene()");
  // 68 is a pre-transformed position plus a diffuse colour, 16 + 4 bytes, which is the stride of
  // 20 in the line draws.
  EXPECT_EQ(order[1], "SetFVF(68)");
  // Frame, four sides; nine grid lines; one toggle box of four and its check
  // of two: one line list, then one strip per series.
  EXPECT_EQ(order[2], "DrawPrimitiveUP(2, 19, 20)");
  EXPECT_EQ(order[3].rfind("DrawPrimitiveUP(3, ", 0), 0u);
  EXPECT_EQ(order[4].rfind("DrawPrimitiveUP(3, ", 0), 0u);
  // 324 adds one set of texture coordinates, which takes the stride from 20 to 28.
  EXPECT_EQ(order[5], "SetFVF(324)");
  size_t textDraws = 0;
  for (const std::string &call : order)
    if (call.rfind("DrawPrimitiveUP(4, ", 0) == 0)
      ++textDraws;
  EXPECT_EQ(textDraws, 4u);
  EXPECT_NE(std::find(order.begin(), order.end(), "DrawPrimitiveUP(4, 20, 28)"), order.end())
      << "ten value labels, two triangles each";

  // Releasing the shown graph frees its textures and shows the next.
  EXPECT_EQ(Run({16, DDI_CMD_RELEASE, DDI_ID_PERF_GRAPH, 2}), (uint32_t)DDI_RESULT_OK);
  EXPECT_EQ(IDxPerfShown(m_context->perfOverlay), 5u);
  m_context->device->SetTexture(0, nullptr);  // the device's own hold on the last one
  EXPECT_EQ(D3dRecLiveObjects(), objects);
  EXPECT_EQ(Run({16, DDI_CMD_RELEASE, DDI_ID_PERF_GRAPH, 2}), (uint32_t)DDI_RESULT_OK)
      << "twice is harmless";

  // Hidden, nothing is drawn.
  ASSERT_EQ(Show(0), (uint32_t)DDI_RESULT_OK);
  D3dRecClearCalls();
  Run({12, DDI_CMD_END_FRAME, 0});
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

TEST_F(DxPerfHud, FrameEndDrawsTheOverlayBeforeThePresent) {
  s_graphs[3] = {{u"a"}, {0xFFFFFFFF}, {0, 1}, {}, 0};
  ASSERT_EQ(Show(1), (uint32_t)DDI_RESULT_OK);
  Sample(3, {0.5f});
  // Forgets the calls made by the show and the sample, so that the draw and the present found
  // below belong to this frame end.
  D3dRecClearCalls();
  ASSERT_EQ(Run({12, DDI_CMD_END_FRAME, 0}), (uint32_t)DDI_RESULT_OK);
  std::vector<std::string> calls = D3dRecCalls();
  auto draw = std::find_if(calls.begin(), calls.end(),
                           [](const std::string &c) { return c.rfind("DrawPrimitiveUP", 0) == 0; });
  auto present = std::find_if(calls.begin(), calls.end(),
                              [](const std::string &c) { return c.rfind("Present", 0) == 0; });
  ASSERT_NE(draw, calls.end());
  ASSERT_NE(present, calls.end());
  EXPECT_LT(draw - calls.begin(), present - calls.begin());
}

}  // namespace
