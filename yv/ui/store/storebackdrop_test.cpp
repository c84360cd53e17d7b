/*
 * Checks the store backdrop from the arithmetic of its spring up to the commands it sends to the
 * recorder. The target tests swap in fake services that log into s_calls, so music, model creation
 * and closing show up as text in call order. The drawing tests run a real frame whose procedure
 * reaches the backdrop through s_backdrop. That pointer and s_parts are shared between tests, so a
 * test that sets them must clear them before its local backdrop goes away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/python.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/store/store.h"

namespace {

// Comparing bit patterns makes the spring test exact: it catches an error in the last place, and
// tells 0 from -0, which == would not.
uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

// ---- The spring --------------------------------------------------------------------

TEST(StoreSpringTest, StepsMatchASinglePrecisionTranscription) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Each operation rounded to single precision, in the order the step is written.
  const std::vector<std::string> oracle = PythonRun(R"(
import struct
def f(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def step(T, dt, value, target, velocity):
    omega = f(2 / T)
    x = f(omega * dt)
    poly = f(f(f(1 + x) + f(f(f(0.5) * x) * x)) + f(f(f(f(0.16666667) * x) * x) * x))
    e = f(1 / poly)
    d = f(value - target)
    t = f(f(velocity + f(omega * d)) * dt)
    velocity = f(f(velocity - f(omega * t)) * e)
    value = f(target + f(f(d + t) * e))
    return value, velocity
for T, v, target in ((0.25, 0.0, 1.0), (0.25, 1.0, 0.0), (1.0, 77.0, 95.0)):
    T, v, target, vel, dt = f(T), f(v), f(target), 0.0, f(1 / 60)
    out = []
    for i in range(60):
        v, vel = step(T, dt, v, target, vel)
        out.append('%08x %08x' % (struct.unpack('<I', struct.pack('<f', v))[0],
                                  struct.unpack('<I', struct.pack('<f', vel))[0]))
    print(' '.join(out))
)");
  // The script prints one line per case, so the three lines pair by index with the cases below,
  // which must stay in the same order.
  ASSERT_EQ(oracle.size(), 3u);
  const float cases[3][3] = {{0.25f, 0, 1}, {0.25f, 1, 0}, {1.0f, 77, 95}};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    float value = cases[c][1], velocity = 0;
    std::ostringstream out;
    for (int i = 0; i < 60; ++i) {
      // Value and velocity carry over from step to step, so a single different rounding early on
      // spreads through the remaining words of the row.
      StoreSpringStep(cases[c][0], 1.0f / 60, &value, cases[c][2], &velocity);
      char word[32];
      // The space goes before every pair but the first, which gives the same text as the script's
      // ' '.join.
      snprintf(word, sizeof(word), "%s%08x %08x", i ? " " : "", Bits(value), Bits(velocity));
      out << word;
    }
    EXPECT_EQ(out.str(), oracle[c]);
  }
}

// ---- Targets -------------------------------------------------------------------------

std::vector<std::string> s_calls;

// Each handle is the length of the log after its own create line. With an empty log the first five
// models become 1 to 5, and those numbers come back in the close lines. The fakes never
// dereference a handle.
const StoreBackdropServices FAKE = {
    [](const char16_t *name, const float *, uint32_t flags, const HGrTexture *) {
      // Only the first two UTF-16 units of the name are logged, each narrowed to a char. The
      // expected text narrows its path the same way, so both sides agree.
      s_calls.push_back("create " + std::string(name, name + 2) + " " + std::to_string(flags));
      return (HModel)(uintptr_t)s_calls.size();
    },
    [](HModel model) { s_calls.push_back("close " + std::to_string((uintptr_t)model)); },
    [](HModel, float, ModelRenderList *, uint32_t) {},
};

void FakeMusic(int32_t mode, int32_t id) {
  char text[40];
  // The id prints as unsigned, so one with the top bit set still reads as eight hex digits.
  snprintf(text, sizeof(text), "music %d %08x", mode, (uint32_t)id);
  s_calls.push_back(text);
}

// Installs both fake tables before each test and puts the earlier ones back afterwards, so no
// other test runs against them.
class StoreBackdropTargetTest : public testing::Test {
protected:
  void SetUp() override {
    s_calls.clear();
    m_previous = StoreBackdropSetServices(&FAKE);
    StoreServices music = {};
    music.setMusic = FakeMusic;
    m_store = StoreSetServices(&music);
  }
  void TearDown() override {
    StoreSetServices(&m_store);
    StoreBackdropSetServices(m_previous);
  }
  const StoreBackdropServices *m_previous = nullptr;
  StoreServices m_store = {};
};

// Entry 16 gives model 2 and its music in state 9, but in state 8 it gives model 0, red 77 and no
// music. Model and music are separate choices: entries 16 and 49 share model 2 and its colour, yet
// only 16 sets music.
TEST_F(StoreBackdropTargetTest, EntryGroupsWinOverThePageExceptOnTheStartPage) {
  struct Case {
    uint32_t state, entry;
    uint32_t model;
    float r, g, b;
    const char *music;  // null: none set
  };
  const Case cases[] = {
      {9, 16, 2, 60, 25, 39, "music 4 f1145736"},
      {8, 16, 0, 77, 37, 26, nullptr},
      {9, 100, 1, 95, 66, 22, nullptr},
      {10, 30, 4, 37, 75, 43, nullptr},
      {1, 27, 0, 4, 16, 97, "music 4 a916deda"},
      {0, 28, 1, 95, 66, 22, "music 4 41bdbc26"},
      {10, 29, 3, 113, 63, 106, "music 4 6838b489"},
      {7, 49, 2, 60, 25, 39, nullptr},
      {4, 18, 0, 0, 51, 153, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " entry " << c.entry);
    StoreBackdrop backdrop;
    StoreBackdropInit(&backdrop);
    StoreBackdropSetTarget(&backdrop, c.state, c.entry);
    EXPECT_EQ(backdrop.colour.target[0], c.r);
    EXPECT_EQ(backdrop.colour.target[1], c.g);
    EXPECT_EQ(backdrop.colour.target[2], c.b);
    // Exactly one weight may aim at 1; the other four must aim at 0 so that their models fade out.
    for (uint32_t i = 0; i < 5; ++i)
      EXPECT_EQ(backdrop.weights[i].target, i == c.model ? 1.0f : 0.0f) << i;
    // The whole log is compared, so a null case also fails if setting the target creates or closes
    // a model.
    EXPECT_EQ(s_calls, c.music ? std::vector<std::string>{c.music} : std::vector<std::string>{});
    s_calls.clear();
  }
}

TEST_F(StoreBackdropTargetTest, TicksCrossFadeModelsFasterThanTheColour) {
  StoreBackdrop backdrop;
  StoreBackdropInit(&backdrop);
  EXPECT_EQ(backdrop.colour.smoothTime, 1.0f);
  StoreBackdropSetTarget(&backdrop, 9, 100);  // model 1
  for (int i = 0; i < 30; ++i)
    StoreBackdropTick(&backdrop, 1.0f / 60);
  StoreBackdropSetTarget(&backdrop, 8, 100);  // model 0
  // Fifteen ticks are a quarter of a second: long enough for the two weights to cross 0.5, too
  // short for the colour with its smooth time of 1.
  for (int i = 0; i < 15; ++i)
    StoreBackdropTick(&backdrop, 1.0f / 60);
  EXPECT_GT(backdrop.weights[0].value, 0.5f);
  EXPECT_LT(backdrop.weights[1].value, 0.5f);
  EXPECT_LT(backdrop.colour.value[0], 60.0f) << "the colour is still on its way to 77";
  // Ten seconds is ten smooth times, after which the remaining gap is far below both tolerances.
  for (int i = 0; i < 600; ++i)
    StoreBackdropTick(&backdrop, 1.0f / 60);
  EXPECT_NEAR(backdrop.weights[0].value, 1.0f, 1e-3f);
  EXPECT_NEAR(backdrop.colour.value[0], 77.0f, 1e-2f);
}

TEST_F(StoreBackdropTargetTest, ModelsAreTheArchivesFiveAndCloseWithTheStore) {
  StoreBackdrop backdrop;
  StoreBackdropInit(&backdrop);
  StoreBackdropOpen(&backdrop);
  std::vector<std::string> expect;
  // The order of the ids matters, since it fixes which index in models, and so which weight,
  // belongs to which file.
  for (uint32_t id : {193159u, 193156u, 296983u, 272066u, 200569u}) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    expect.push_back("create " + std::string(path, path + 2) + " 130");
  }
  EXPECT_EQ(s_calls, expect);
  s_calls.clear();
  StoreBackdropClose(&backdrop);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"close 1", "close 2", "close 3", "close 4",
                                               "close 5"}));
  for (HModel model : backdrop.models)
    EXPECT_EQ(model, nullptr);
}

// ---- Drawing -----------------------------------------------------------------------

// Model i of the backdrop renders as part i.
HGrModel s_parts[5];
StoreBackdrop *s_backdrop;

// Handles are the part index plus one, so that part 0 is not a null handle. A null handle wraps to
// a huge index here and fails the i < 5 test.
const StoreBackdropServices PARTS = {
    [](const char16_t *, const float *, uint32_t, const HGrTexture *) { return (HModel) nullptr; },
    [](HModel) {},
    [](HModel model, float, ModelRenderList *list, uint32_t) {
      const uintptr_t i = (uintptr_t)model - 1;
      if (i < 5 && s_parts[i])
        list->Add(s_parts[i]);
    },
};

// The default procedure runs for every message, also after the backdrop has handled one.
int32_t BackdropFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if ((hdr->msgId == FRAME_MSG_RENDER_CUSTOM || hdr->msgId == FRAME_MSG_DRAW) && s_backdrop)
    StoreBackdropProc(s_backdrop, hdr, param, extra);
  return FrameDefProc(hdr, param, extra);
}

class StoreBackdropDrawTest : public UiCtlTest {};

TEST_F(StoreBackdropDrawTest, ModelsDrawAtFortyPercentOfTheirWeight) {
  const StoreBackdropServices *previous = StoreBackdropSetServices(&PARTS);
  // A two-sided square facing the camera on the x axis, in a plain material.
  const float square[12] = {0, -10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10};
  // The last two triangles repeat the first two with reversed winding, so the square shows from
  // either side.
  const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
  HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION, square, 12, indices, 0);
  Coord2u dims(4, 4);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // 4 by 4 texels of 4 bytes are 64 bytes, all opaque white.
  memset(bits[0], 0xFF, 64);
  HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
  GrImageFree(bits);
  const uint32_t op = GR_TEXOP_LOAD, texFlags = 0, white = 0xFFFFFFFF;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 0);
  // Part 4 stays null, so the render service adds nothing for model 4.
  for (uint32_t i : {0u, 1u, 2u, 3u})
    s_parts[i] = GrModelCreate(1, &geoset, &material, nullptr, &white);

  StoreBackdrop backdrop;
  StoreBackdropInit(&backdrop);
  for (uint32_t i = 0; i < 5; ++i)
    backdrop.models[i] = (HModel)(uintptr_t)(i + 1);
  // Full weight draws at 0.4 * 255 = 102.
  backdrop.weights[2].value = 1;      // 102
  backdrop.weights[0].value = 0.5f;   // 51
  backdrop.weights[3].value = 0.01f;  // 1
  backdrop.weights[1].value = -0.02f; // a fading model a little past its target: 0
  s_backdrop = &backdrop;
  uint32_t frame = FrameCreate(m_parent, FRAME_STYLE_RENDER_MSG, 2, BackdropFrameProc, nullptr,
                               nullptr);
  FrameSetRect(frame, {0, 0}, {800, 600});
  Steps(1);
  // Drops what the first step recorded, so that only one step's draws are counted.
  m_rig->Recorder()->Clear();
  Steps(1);

  std::set<uint32_t> ids;
  for (uint32_t i : {0u, 1u, 2u, 3u})
    ids.insert(GrModelObjectGetId(IGrModelFromHandle(s_parts[i])));
  std::multiset<uint32_t> alphas;
  // A batch holds its total size at byte 12, then records after the header. Each record starts
  // with its own size and command; a geoset draw has the model id at byte 8 and the colour at byte
  // 28, whose top byte is the alpha.
  for (const GrRecorded *r : m_rig->Recorder()->Find(DDI_CMD_DRAW_BATCH)) {
    const uint32_t total = r->Get<uint32_t>(12);
    for (uint32_t at = DDI_BATCH_HEADER_BYTES; at < total;) {
      const uint32_t bytes = r->Get<uint32_t>(at), cmd = r->Get<uint32_t>(at + 4);
      if (cmd == DDI_CMD_BATCH_DRAW_GEOSET && ids.count(r->Get<uint32_t>(at + 8)))
        alphas.insert(r->Get<uint32_t>(at + 4 + 4 * 6) >> 24);
      at += bytes;
    }
  }
  // A multiset ignores draw order but counts repeats, so each of the four models must draw exactly
  // once, including the one at alpha 0.
  EXPECT_EQ(alphas, (std::multiset<uint32_t>{0, 1, 51, 102}));

  FrameDestroy(frame);
  s_backdrop = nullptr;
  // The parts are global, so they are nulled as well as closed; a later test would otherwise find
  // stale handles.
  for (HGrModel &part : s_parts) {
    HandleCloseSafe(part);
    part = nullptr;
  }
  HandleClose(material);
  HandleClose(texture);
  HandleClose(geoset);
  StoreBackdropSetServices(previous);
}

TEST_F(StoreBackdropDrawTest, TitleOverlayOnEveryPageButPromotionAndStart) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  UiArtGenLoad(&m_files, "storebackdropgen", m_scratch.Native("art"));
  StoreBackdrop backdrop;
  StoreBackdropInit(&backdrop);
  s_backdrop = &backdrop;
  const uint32_t frame = FrameCreate(m_parent, FRAME_STYLE_RENDER_MSG, 2, BackdropFrameProc,
                                     nullptr, nullptr);
  FrameSetRect(frame, {0, 0}, {800, 600});
  for (uint32_t state = 0; state < STORE_STATES; ++state) {
    SCOPED_TRACE(state);
    StoreBackdropSetTarget(&backdrop, state, STORE_ENTRY_NONE);
    FrameContentInvalidate(frame);
    Steps(1);
    // One backdrop passes through all states, so on the two exceptions an overlay kept from the
    // state before would fail too.
    EXPECT_EQ(backdrop.overlayModel != nullptr,
              state != STORE_STATE_PROMO && state != STORE_STATE_START_PAGE);
  }
  FrameDestroy(frame);
  StoreBackdropClose(&backdrop);
  EXPECT_EQ(backdrop.overlayModel, nullptr);
  s_backdrop = nullptr;
}

}  // namespace
