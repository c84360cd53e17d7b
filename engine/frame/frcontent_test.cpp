/*
 * Drives frames through draw passes and checks what their content layers and the render cache hold
 * afterwards. TestProc is the procedure of the frames these tests create: it counts draws and
 * hands each one to the handler registered for that frame in g_draw, while the fixture's helpers
 * copy the cache's display list and frame order into plain containers. A test builds a UiRig
 * first, then its frames and handlers, and calls rig.Step to run a pass before it looks at
 * results. Models are compared as objects rather than handles, since the layers and the cache hold
 * separate handles to one model. The last test renders through OpenGL and checks pixels.
 */
#include "engine/frame/frcontent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/ui/uikit.h"

namespace {

// What each test frame adds when drawn; without an entry, a quad of its
// client rectangle in layer 0.
std::map<uint32_t, std::function<void(uint32_t frame, const FrameDrawRec *rec)>> g_draw;
// FRAME_MSG_DRAW messages received per frame id, as a running total over the test. Reading a frame
// that was never drawn through operator[] yields 0.
std::map<uint32_t, uint32_t> g_drawCount;
// One entry per render message in order of arrival, so a frame appears once for every pass that
// reached it.
std::vector<uint32_t> g_rendered;
// Answers to FRAME_MSG_GET_INSETS; a frame without an entry gets the default procedure's answer.
std::map<uint32_t, FrameRect> g_insets;

// The type behind param depends on the message. Draw and inset messages answered here return
// early; the rest, render messages included, go on to FrameDefProc.
int32_t TestProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *rec = (const FrameDrawRec *)param;
    // Counted before the handler runs, so a draw that adds nothing still counts.
    ++g_drawCount[hdr->frameId];
    auto it = g_draw.find(hdr->frameId);
    // Looked up with find because operator[] would insert an empty std::function for the frame,
    // and a later draw would then call it.
    if (it != g_draw.end())
      it->second(hdr->frameId, rec);
    else if (rec->dirtyLayers & 1)
      FrameContentAddRect(hdr->frameId, rec->clientRect, 0xFF808080, 0, 0, nullptr);
    return 0;
  }
  // Recorded without a return, so the default procedure still sees the message.
  if (hdr->msgId == FRAME_MSG_RENDER_CUSTOM)
    g_rendered.push_back(hdr->frameId);
  // The result goes out through extra. Testing with count first keeps the lookup from inserting
  // zero insets for every frame that asks.
  if (hdr->msgId == FRAME_MSG_GET_INSETS && g_insets.count(hdr->frameId)) {
    *(FrameRect *)extra = g_insets[hdr->frameId];
    return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

// A frame placed at fractions of the screen.
uint32_t Make(uint32_t parent, uint32_t style, float x, float y, float w, float h) {
  // The screen size is read from the running frame system, so a rig must exist. Fractions are of
  // the screen even for a child, while its position counts from the parent: a child at 0.1 in a
  // parent at 0.1 starts at 0.2 of the screen.
  uint32_t frame = FrameCreate(parent, style, 1, TestProc, nullptr, nullptr);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  FrameSetRect(frame, {x * screen.x, y * screen.y}, {w * screen.x, h * screen.y});
  return frame;
}

// Resets the shared maps around each test and turns the cache's arrays into values that stay
// comparable after further steps.
class FrameContentTest : public testing::Test {
protected:
  // The maps are globals keyed by frame id, so entries left by an earlier test could apply to a
  // new frame that gets the same id.
  void SetUp() override {
    g_draw.clear();
    g_drawCount.clear();
    g_rendered.clear();
    g_insets.clear();
    log = LogQueueOpen(0);
  }
  // Handlers may capture locals of the test body by reference, so they are dropped once the body
  // has returned.
  void TearDown() override {
    LogQueueClose(log);
    g_draw.clear();
  }
  // Reading drains the queue: a second call returns just the lines logged since the first.
  // Characters are narrowed one by one, which suits the ASCII messages compared here.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      std::string line;
      for (; *text; ++text)
        line += (char)*text;
      lines.push_back(line);
    }
    return lines;
  }
  // A copy, so that a list taken before a step can be compared with the one after it.
  static std::vector<FrameCacheCommand> Commands() {
    const FrameCacheCommand *cmds = nullptr;
    uint32_t count = FrameCacheGetCommands(&cmds);
    return std::vector<FrameCacheCommand>(cmds, cmds + count);
  }
  static std::vector<uint32_t> Order() {
    const Frame *const *frames = nullptr;
    uint32_t count = FrameCacheGetOrder(&frames);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
      ids.push_back(frames[i]->msg.m_frameId);
    return ids;
  }
  // The model objects a kind-0 command draws (the cache holds handles of its own).
  static std::set<CGrModel *> Drawn(const FrameCacheCommand &c) {
    // Other kinds use index for a frame, not a model, so the loop condition gives them an empty
    // set. Being a set, the result says nothing about drawing order.
    std::set<CGrModel *> out;
    for (uint32_t i = 0; c.kind == 0 && i < c.count; ++i)
      out.insert(IGrModelFromHandle(FrameCacheGetModel(c.index + i)));
    return out;
  }
  // The layer must hold at least one model. The pointer carries no reference of its own and serves
  // for identity checks.
  static CGrModel *Layer0(uint32_t frame) {
    return IGrModelFromHandle(FrameGetRecord(frame)->content.layers[0][0]);
  }
  // Returns ids.size() for a missing id, so a result below size() means the frame is drawn.
  // Comparing two results proves nothing about the second one's presence unless that is checked
  // too.
  static size_t IndexOf(const std::vector<uint32_t> &ids, uint32_t id) {
    return (size_t)(std::find(ids.begin(), ids.end(), id) - ids.begin());
  }
  LogQueue *log = nullptr;
};

TEST_F(FrameContentTest, SiblingsInOneLayerDrawTheirBackgroundsInOneCommand) {
  UiRig rig(FrameRigOptions());
  uint32_t parent = Make(0, 0, 0.1f, 0.1f, 0.8f, 0.8f);
  // The parent adds no models, so the batch looked for below can consist of exactly the two
  // children's backgrounds.
  g_draw[parent] = [](uint32_t, const FrameDrawRec *) {};
  uint32_t a = Make(parent, 0, 0.1f, 0.1f, 0.2f, 0.2f);
  uint32_t b = Make(parent, 0, 0.5f, 0.1f, 0.2f, 0.2f);
  rig.Step(16);

  EXPECT_EQ(FrameCacheGetDepth(a), FrameCacheGetDepth(b));

  std::vector<FrameCacheCommand> cmds = Commands();
  bool batched = false;
  // Equality of sets demands both models and no others in a single draw command; two commands with
  // one model each would fail.
  for (const FrameCacheCommand &c : cmds)
    batched |= Drawn(c) == std::set<CGrModel *>{Layer0(a), Layer0(b)};
  EXPECT_TRUE(batched);
  // One frame viewport for both: the parent's visible rectangle.
  uint32_t viewports = 0;
  // A shared viewport may name either sibling, so both are accepted and the total must still be
  // one.
  for (const FrameCacheCommand &c : cmds)
    viewports += c.kind == 3 && (FrameCacheGetFrame(c.index) == a || FrameCacheGetFrame(c.index) == b);
  EXPECT_EQ(viewports, 1u);

  // Nothing changed: the next pass keeps the list and draws nothing anew.
  rig.Step(16);
  // Still the one draw from the first step.
  EXPECT_EQ(g_drawCount[a], 1u);
  EXPECT_EQ(Commands().size(), cmds.size());
}

TEST_F(FrameContentTest, PopupsDrawAfterTheRootTreeAndOverlaysAfterEveryPopup) {
  UiRig rig(FrameRigOptions());
  // The overlay and the popup are created before the ordinary frames, so plain creation order
  // would not pass the checks below.
  uint32_t overlay = Make(0, FRAME_STYLE_OVERLAY, 0.0f, 0.0f, 0.1f, 0.1f);
  uint32_t popup = Make(0, FRAME_STYLE_POPUP, 0.2f, 0.2f, 0.5f, 0.5f);
  uint32_t inPopup = Make(popup, 0, 0.1f, 0.1f, 0.1f, 0.1f);
  uint32_t deep = Make(0, 0, 0.0f, 0.0f, 0.5f, 0.5f);
  // Each round parents a new frame to the last one, leaving deep as the innermost of five nested
  // frames.
  for (int i = 0; i < 4; ++i)
    deep = Make(deep, 0, 0.0f, 0.0f, 0.5f, 0.5f);
  // A child in a higher layer comes after the whole subtree of a lower one.
  uint32_t lower = Make(0, 0, 0.5f, 0.5f, 0.2f, 0.2f);
  uint32_t lowerChild = Make(lower, 0, 0.5f, 0.5f, 0.1f, 0.1f);
  uint32_t higher = Make(0, 0, 0.6f, 0.6f, 0.2f, 0.2f);
  // Raises this frame above its sibling, whose child must then come earlier although it is nested
  // deeper.
  FrameSetZOrder(higher, 1);
  rig.Step(16);

  std::vector<uint32_t> order = Order();
  EXPECT_LT(IndexOf(order, FrameSystemRoot()), IndexOf(order, deep));
  EXPECT_LT(IndexOf(order, deep), IndexOf(order, popup));
  EXPECT_LT(IndexOf(order, popup), IndexOf(order, inPopup));
  EXPECT_LT(IndexOf(order, inPopup), IndexOf(order, overlay));
  // Closes the chain: as the overlay is really in the list, each smaller index above belongs to a
  // frame that is in it too.
  ASSERT_LT(IndexOf(order, overlay), order.size());
  EXPECT_GT(FrameCacheGetDepth(popup), FrameCacheGetDepth(deep));
  EXPECT_GT(FrameCacheGetDepth(overlay), FrameCacheGetDepth(inPopup));
  EXPECT_GT(FrameCacheGetDepth(higher), FrameCacheGetDepth(lowerChild));
  EXPECT_EQ(FrameCacheGetDepth(lower), 1u);
}

TEST_F(FrameContentTest, HiddenCacheableFramesLeaveOnlyTheOthersDrawn) {
  UiRig rig(FrameRigOptions());
  uint32_t panel = Make(0, 0, 0.1f, 0.1f, 0.5f, 0.5f);
  uint32_t kept = Make(panel, 0, 0.1f, 0.1f, 0.2f, 0.2f);
  // Taken out of the cacheable frames, so the hide must leave it drawn even though its parent
  // disappears.
  FrameEnableCache(kept, false);
  rig.Step(16);
  EXPECT_LT(IndexOf(Order(), panel), Order().size());

  FrameShowCacheable(false);
  EXPECT_FALSE(FrameIsCacheableShown());
  rig.Step(16);
  // The whole order is compared, so the root, the panel and any other cacheable frame must be
  // gone.
  EXPECT_EQ(Order(), std::vector<uint32_t>{kept});
  std::set<CGrModel *> drawn;
  for (const FrameCacheCommand &c : Commands()) {
    std::set<CGrModel *> models = Drawn(c);
    drawn.insert(models.begin(), models.end());
  }
  EXPECT_EQ(drawn, std::set<CGrModel *>{Layer0(kept)});
  // One show balances the one hide, so shows >= hides holds again.
  FrameShowCacheable(true);
  EXPECT_TRUE(FrameIsCacheableShown());
  rig.Step(16);
  EXPECT_LT(IndexOf(Order(), panel), Order().size());
}

// The idle hide, the hide key and a screenshot each hide and show the
// interface on their own; one of them showing it must not undo another's
// hide. The view, with its cache off, is drawn throughout.
TEST_F(FrameContentTest, ShowUiCallsNestAndLeaveTheViewDrawn) {
  UiRig rig(FrameRigOptions());
  uint32_t view = Make(0, 0, 0, 0, 1, 1);
  FrameEnableCache(view, false);
  uint32_t panel = Make(view, 0, 0.1f, 0.1f, 0.3f, 0.3f);
  uint32_t popup = Make(0, FRAME_STYLE_POPUP, 0.5f, 0.5f, 0.2f, 0.2f);
  rig.Step(16);
  // The calls made in turn, and whether the cacheable frames should be drawn after them.
  const struct {
    const char *name;
    std::vector<bool> calls;
    bool shown;
  } cases[] = {
      {"hidden", {false}, false},
      {"hidden and shown", {false, true}, true},
      {"two hides, one show", {false, false, true}, false},
      {"two hides, two shows", {false, false, true, true}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Net effect of the case's calls: two hides and one show leave -1, which one more show brings
    // back to 0 at the end of the case.
    int32_t count = 0;
    for (bool show : c.calls) {
      FrameShowUi(show);
      count += show ? 1 : -1;
    }
    rig.Step(16);
    std::vector<uint32_t> order = Order();
    EXPECT_LT(IndexOf(order, view), order.size());
    EXPECT_EQ(IndexOf(order, panel) < order.size(), c.shown);
    EXPECT_EQ(IndexOf(order, popup) < order.size(), c.shown);
    std::set<CGrModel *> drawn;
    for (const FrameCacheCommand &cmd : Commands()) {
      std::set<CGrModel *> models = Drawn(cmd);
      drawn.insert(models.begin(), models.end());
    }
    EXPECT_EQ(drawn.count(Layer0(view)), 1u);
    // The hidden panel's layer still holds its model, so it can be looked up here; what must be
    // absent is a command drawing it.
    EXPECT_EQ(drawn.count(Layer0(panel)), c.shown ? 1u : 0u);
    for (; count < 0; ++count)
      FrameShowUi(true);
    for (; count > 0; --count)
      FrameShowUi(false);
    // A leftover count would shift the following cases, so the test stops here instead of going
    // on.
    ASSERT_TRUE(FrameIsCacheableShown());
  }
}

// Before a map loads, the frames give up their models; whatever is still
// shown builds its content again at the next draw, hidden frames when they
// show.
TEST_F(FrameContentTest, ModelReleaseAllEmptiesEveryFrameAndTheShownOnesDrawAgain) {
  UiRig rig(FrameRigOptions());
  uint32_t panel = Make(0, 0, 0.1f, 0.1f, 0.5f, 0.5f);
  uint32_t child = Make(panel, 0, 0.1f, 0.1f, 0.2f, 0.2f);
  uint32_t hidden = Make(panel, 0, 0.3f, 0.3f, 0.1f, 0.1f);
  uint32_t dim = Make(0, FRAME_STYLE_POPUP | FRAME_STYLE_DIM_SCREEN, 0.3f, 0.3f, 0.3f, 0.3f);
  rig.Step(16);
  // Hidden after a first draw, so that it owns models for the release to close.
  FrameShow(hidden, false);
  rig.Step(16);
  const std::vector<uint32_t> shown = {panel, child, dim};
  // Copied before the release, so the later checks measure the redraws it causes and not the
  // totals.
  std::map<uint32_t, uint32_t> draws = g_drawCount;
  uint32_t hiddenDraws = g_drawCount[hidden];

  FrameModelReleaseAll();
  for (uint32_t frame : {FrameSystemRoot(), panel, child, hidden, dim}) {
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
      EXPECT_EQ(FrameGetRecord(frame)->content.layers[layer].Count(), 0u) << frame;
  }
  EXPECT_EQ(FrameContentGetDimModel(FrameGetRecord(dim)), nullptr);
  // Checked before another step: the old list must be gone at once, not at the next rebuild.
  EXPECT_TRUE(Commands().empty());  // the cache's own references went too

  rig.Step(16);
  for (uint32_t frame : shown) {
    // Exactly one more draw, although all ten layers became dirty together.
    EXPECT_EQ(g_drawCount[frame], draws[frame] + 1) << frame;
    EXPECT_EQ(FrameGetRecord(frame)->content.layers[0].Count(), 1u) << frame;
  }
  EXPECT_NE(FrameContentGetDimModel(FrameGetRecord(dim)), nullptr);
  std::set<CGrModel *> drawn;
  for (const FrameCacheCommand &cmd : Commands()) {
    std::set<CGrModel *> models = Drawn(cmd);
    drawn.insert(models.begin(), models.end());
  }
  EXPECT_EQ(drawn.count(Layer0(panel)), 1u);
  EXPECT_EQ(drawn.count(Layer0(child)), 1u);
  // The release dirtied this frame too, but it waits for its draw until it is shown below.
  EXPECT_EQ(g_drawCount[hidden], hiddenDraws);
  FrameShow(hidden, true);
  rig.Step(16);
  EXPECT_EQ(FrameGetRecord(hidden)->content.layers[0].Count(), 1u);
}

TEST_F(FrameContentTest, ADimmingFrameDarkensTheScreenToTwentyPercentInAQuarterSecond) {
  UiRig rig(FrameRigOptions());
  uint32_t dim = Make(0, FRAME_STYLE_POPUP | FRAME_STYLE_DIM_SCREEN, 0.3f, 0.3f, 0.3f, 0.3f);
  // Reads the alpha from the top byte of the quad's colour. 999 lies outside the byte's range, so
  // a missing model fails the first check instead of passing as transparent.
  auto alpha = [&] {
    HGrModel model = FrameContentGetDimModel(FrameGetRecord(dim));
    return model ? GrModelGetSubmodel(IGrModelFromHandle(model), 0)->color >> 24 : 999u;
  };
  rig.Step(16);
  std::vector<uint32_t> seen = {alpha()};
  for (int i = 0; i < 20; ++i) {
    // Twenty steps of 20 ms make 400 ms, well past the quarter second, so the last sample is the
    // final value.
    rig.Step(20);
    seen.push_back(alpha());
  }
  EXPECT_LT(seen.front(), 20u);
  // 51 of 255 is 20 percent.
  EXPECT_EQ(seen.back(), 51u);
  // Equal neighbours are allowed, so the alpha may rest at its end value but must not drop on the
  // way.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The dimming quad is drawn in the frame's first layer batch.
  bool drawn = false;
  CGrModel *model = IGrModelFromHandle(FrameContentGetDimModel(FrameGetRecord(dim)));
  for (const FrameCacheCommand &c : Commands())
    drawn |= Drawn(c).count(model) != 0;
  EXPECT_TRUE(drawn);
}

TEST_F(FrameContentTest, AFrameDirtyingItselfWhileDrawnIsReportedAndWaitsForTheNextPass) {
  UiRig rig(FrameRigOptions());
  uint32_t frame = Make(0, 0, 0.1f, 0.1f, 0.2f, 0.2f);
  // Dirties layer 4 (0x10 is 1 << 4) from inside the draw; the message expected below prints that
  // mask in decimal, as 16.
  g_draw[frame] = [](uint32_t id, const FrameDrawRec *) {
    FrameContentInvalidateLayers(id, 0x10);
  };
  // Discards lines logged while the rig and the frame were set up.
  Logged();
  rig.Step(16);
  // The new dirty layer must not earn a second draw within the same pass.
  EXPECT_EQ(g_drawCount[frame], 1u);
  std::vector<std::string> lines = Logged();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Frame: Cyclical model invalidation detected (layers:16)"),
            1);
  rig.Step(16);
  // The layer dirtied during the first draw brings the frame back in this pass.
  EXPECT_EQ(g_drawCount[frame], 2u);
}

TEST_F(FrameContentTest, HiddenFramesKeepTheirDirtyLayersAndRenderMessagesReachTheirFrames) {
  UiRig rig(FrameRigOptions());
  uint32_t hidden = Make(0, FRAME_STYLE_HIDDEN, 0.1f, 0.1f, 0.2f, 0.2f);
  uint32_t view = Make(0, FRAME_STYLE_RENDER_MSG, 0.5f, 0.5f, 0.2f, 0.2f);
  // Leaves the view without any models, so that its render message cannot depend on having
  // content.
  g_draw[view] = [](uint32_t, const FrameDrawRec *) {};
  rig.Step(16);
  EXPECT_EQ(g_drawCount[hidden], 0u);
  EXPECT_EQ(std::count(g_rendered.begin(), g_rendered.end(), view), 1)
      << "a frame without layers still gets its render message";
  FrameShow(hidden, true);
  rig.Step(16);
  // The layers were dirty from the start and stayed so while the frame was hidden; nothing
  // invalidates them here.
  EXPECT_EQ(g_drawCount[hidden], 1u);
  EXPECT_EQ(FrameGetRecord(hidden)->content.layers[0].Count(), 1u);
  FrameEnableRenderMessage(view, false);
  rig.Step(16);
  // One message from each of the first two steps and none from the third, after they were switched
  // off.
  EXPECT_EQ(std::count(g_rendered.begin(), g_rendered.end(), view), 2);
}

TEST_F(FrameContentTest, FramesMovedIntoViewAreDrawnAndUnchangedOnesKeepTheirModels) {
  UiRig rig(FrameRigOptions());
  // Whole pixels throughout, so that an empty visible part stays empty.
  uint32_t panel = FrameCreate(0, FRAME_STYLE_CLIP_CHILDREN, 1, TestProc, nullptr, nullptr);
  FrameSetRect(panel, {100, 100}, {500, 400});
  const FramePoint size = {200, 80};
  // A frame with a border: its edge comes into view before its client.
  uint32_t framed = FrameCreate(panel, 0, 1, TestProc, nullptr, nullptr);
  // 24 pixels of border at the bottom and at the top, so the client begins 24 pixels inside those
  // edges.
  g_insets[framed] = {0, 24, 0, 24};
  // Height 80 from -100 puts the top edge at -20, below the panel's visible area.
  FrameSetRect(framed, {100, -100}, size);
  uint32_t shown = FrameCreate(panel, 0, 2, TestProc, nullptr, nullptr);
  FrameSetRect(shown, {100, 200}, size);
  rig.Step(16);
  EXPECT_EQ(g_drawCount[framed], 0u);
  ASSERT_EQ(g_drawCount[shown], 1u);
  // Compared by address later: a redraw would put another model in the layer.
  CGrModel *kept = Layer0(shown);

  struct Case {
    const char *what;
    float y;  // the framed frame's bottom in the panel
    // Total draws so far, not draws in this case, which is why the last case still expects 1.
    uint32_t draws;
  };
  // With y up and height 80, the frame's top is at -90 + 80 = -10, still outside. At -60 it
  // reaches 20, but the client ends 24 lower at -4, so only the border shows and no draw is due.
  // At 100 the client is inside.
  const Case cases[] = {
      {"moved, still out of view", -90, 0},
      {"its edge in view, its client not", -60, 0},
      {"moved into view", 100, 1},
      {"moved within view", 150, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FrameSetRect(framed, {100, c.y}, size);
    // The other frame moves sideways in every case, to x 91, 94, 110 and 115, so it is tested as
    // moved yet never out of view.
    FrameSetRect(shown, {100 + c.y / 10, 200}, size);
    rig.Step(16);
    EXPECT_EQ(g_drawCount[framed], c.draws);
    // Each draw refills the layer with one quad, so the model count equals the draw count while
    // that is 0 or 1.
    EXPECT_EQ(FrameGetRecord(framed)->content.layers[0].Count(), c.draws);
    EXPECT_EQ(g_drawCount[shown], 1u) << "a drawn frame that only moves keeps its models";
    EXPECT_EQ(Layer0(shown), kept);
  }
}

TEST_F(FrameContentTest, ContentIsAddedOnlyToLayersBeingRedrawn) {
  UiRig rig(FrameRigOptions());
  uint32_t frame = Make(0, 0, 0.1f, 0.1f, 0.2f, 0.2f);
  // A non-null marker that is never used as a handle; it proves that the call stores null rather
  // than leaving the variable alone.
  HGrModel empty = (HGrModel)1;
  g_draw[frame] = [&empty](uint32_t id, const FrameDrawRec *rec) {
    // Zero width makes the rectangle empty despite its height of 10.
    FrameContentAddArt(id, {0, 0, 0, 10}, u"ui\\a.tga", Coord2u(32, 32), {0, 0}, {32, 32}, 0, 0,
                       0, &empty);
    // Ten set bits: at its first draw a frame has all its layers dirty.
    EXPECT_EQ(rec->dirtyLayers, 0x3FFu);
  };
  rig.Step(16);
  EXPECT_EQ(empty, nullptr) << "an empty rectangle adds nothing";
  EXPECT_EQ(FrameGetRecord(frame)->content.layers[0].Count(), 0u);
  // No draw is running now, so no layer is open for adding. The pattern must match the text of the
  // assertion.
  EXPECT_DEATH(FrameContentAddRect(frame, {0, 0, 1, 1}, 0xFFFFFFFF, 0, 0, nullptr),
               "s_layerInvalid & 1 << layer");
  EXPECT_DEATH(FrameContentInvalidateLayers(frame, 0), "layerFlags");
  // 24 is not a power of two. This call is outside a draw as well, so the expected text also pins
  // that the dimensions are checked before the layer.
  EXPECT_DEATH(FrameContentAddArt(frame, {0, 0, 1, 1}, u"a", Coord2u(24, 32), {0, 0}, {1, 1}, 0, 0,
                                  0, nullptr),
               "MathIsPow2\\(artDims.x\\)");
}

TEST_F(FrameContentTest, TextRecordsLayTheirLinesIntoTheTextLayer) {
  UiRig rig(FrameRigOptions());
  uint32_t frame = Make(0, 0, 0.1f, 0.1f, 0.3f, 0.2f);
  // Static so that the handler can reach it without a capture.
  static TArray<HGrModel> collected;
  g_draw[frame] = [](uint32_t id, const FrameDrawRec *rec) {
    FrameTextContentRec text = {u"Two lines\nof text", (uint32_t)-1, rec->clientRect, 0, 0,
                                0xFFFFFFFF, nullptr, &collected};
    FrameContentAddTextRecord(id, &text);
  };
  rig.Step(16);
  const TArray<HGrModel> &layer = FrameGetRecord(frame)->content.layers[FRAME_CONTENT_LAYER_TEXT];
  EXPECT_GE(layer.Count(), 1u);
  ASSERT_EQ(collected.Count(), layer.Count());
  // Same objects in the same order, though each array holds references of its own.
  for (uint32_t i = 0; i < layer.Count(); ++i)
    EXPECT_EQ(IGrModelFromHandle(collected[i]), IGrModelFromHandle(layer[i]));
  // The references appended to modelArray belong to the caller; the layer's own are untouched by
  // closing these.
  for (uint32_t i = 0; i < collected.Count(); ++i)
    HandleClose(collected[i]);
  // The array outlives the test, so it must not keep handles that are closed.
  collected.Clear();
  EXPECT_DEATH(FrameContentAddText(frame, nullptr, 0, {0, 0, 1, 1}, 0, -1, 0, 0, nullptr, nullptr,
                                   6),
               "text");
}

// Text models cost far more than quads: a text is laid out when its layer
// is dirtied, and the frames in between draw the models kept.
TEST_F(FrameContentTest, TextIsLaidOutOncePerChangeNotEveryFrame) {
  UiRig rig(FrameRigOptions());
  uint32_t frame = Make(0, 0, 0.1f, 0.1f, 0.3f, 0.2f);
  g_draw[frame] = [](uint32_t id, const FrameDrawRec *rec) {
    FrameTextContentRec text = {u"Kept text", (uint32_t)-1, rec->clientRect, 0, 0, 0xFFFFFFFF,
                                nullptr, nullptr};
    FrameContentAddTextRecord(id, &text);
  };
  // A reference to the layer's array itself, so the checks below see it as it is refilled.
  const TArray<HGrModel> &layer = FrameGetRecord(frame)->content.layers[FRAME_CONTENT_LAYER_TEXT];
  rig.Step(16);
  ASSERT_EQ(layer.Count(), 1u);
  CGrModel *first = IGrModelFromHandle(layer[0]);
  for (uint32_t i = 0; i < 20; ++i)
    rig.Step(16);
  EXPECT_EQ(g_drawCount[frame], 1u);
  ASSERT_EQ(layer.Count(), 1u);
  EXPECT_EQ(IGrModelFromHandle(layer[0]), first);
  // This call takes a mask, not a layer number: layer 6 becomes 0x40. The handler adds to that
  // layer alone, so a redraw limited to it is enough.
  FrameContentInvalidateLayers(frame, 1u << FRAME_CONTENT_LAYER_TEXT);
  for (uint32_t i = 0; i < 5; ++i)
    rig.Step(16);
  // The first draw plus one for the change; the other four steps reuse the models.
  EXPECT_EQ(g_drawCount[frame], 2u) << "one layout for one change";
  EXPECT_EQ(layer.Count(), 1u);
}

// ---- On the OpenGL device ------------------------------------------------------

std::vector<uint8_t> ArtFile() {
  // A 32 x 32 frame art: an 8-texel gold border around a dark blue middle.
  const Coord2u dims(32, 32);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      // Texels 0 to 7 and 24 to 31 on either axis are border, leaving a 16 x 16 middle.
      bool border = x < 8 || y < 8 || x >= 24 || y >= 24;
      ((uint32_t *)bits[0])[y * 32 + x] = border ? 0xFFD0A030 : 0xFF203060;
    }
  TArray<uint8_t> file;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one.
  EXPECT_TRUE(GrImageEncode(&file, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
  GrImageFree(bits);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

TEST_F(FrameContentTest, FramesWithContentRenderOnTheOpenGlDevice) {
  // Installed before the rig starts and restored after the inner block, so the rig is gone by then
  // on the normal path.
  FakeFiles files;
  files.files[u"ui\\panel.dds"] = ArtFile();
  files.Install();
  {
    UiRig rig(FrameRigOptions(FrameRigStart, FrameRigStop, UI_BACK_END_GL));
    if (!rig.Ok()) {
      // GTEST_SKIP returns from the test, so the files have to be restored before it.
      files.Restore();
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    uint32_t panel = Make(0, FRAME_STYLE_CLIP_CHILDREN, 0.1f, 0.1f, 0.8f, 0.8f);
    g_draw[panel] = [](uint32_t id, const FrameDrawRec *rec) {
      // Adding to a layer that is not being redrawn asserts, so the art goes in only when layer 0
      // is dirty.
      if (rec->dirtyLayers & 1) {
        const float margins[4] = {16, 16, 16, 16};
        FrameContentAddArtGrid(id, rec->clientRect, margins, u"ui\\panel.dds", Coord2u(32, 32),
                               0, 0, 0, nullptr);
      }
      // With y up this is the lowest 30 percent of the panel, about 0.1 to 0.34 of the screen
      // height, clear of the points sampled below.
      FrameRect line = {rec->clientRect.x0, rec->clientRect.y0, rec->clientRect.x1,
                        rec->clientRect.y0 + rec->clientSize[1] * 0.3f};
      FrameContentAddText(id, u"Frame content", (uint32_t)-1, line, FRAME_TEXT_ALIGN_HCENTER, -1,
                          0, 0xFFFFFFFF, nullptr, nullptr, FRAME_CONTENT_LAYER_TEXT);
    };
    uint32_t red = Make(panel, 0, 0.1f, 0.5f, 0.3f, 0.3f);
    // Fill and outline use layers 1 and 9, both clipped by the parent's visible rectangle; the
    // next two frames use layer 4, with the frame's own clip.
    g_draw[red] = [](uint32_t id, const FrameDrawRec *rec) {
      FrameContentAddRect(id, rec->clientRect, 0xFFE03030, 0, 1, nullptr);
      FrameContentAddOutline(id, rec->clientRect, 0xFFFFFFFF, 0x0F0F0F0F, 9, nullptr);
    };
    uint32_t green = Make(panel, 0, 0.55f, 0.15f, 0.35f, 0.3f);
    g_draw[green] = [](uint32_t id, const FrameDrawRec *rec) {
      FrameContentAddRect(id, rec->clientRect, 0xFF30C050, 0, 4, nullptr);
    };
    // Children hanging out of the panel are cut at its edge.
    uint32_t clipped = Make(panel, 0, 0.7f, 0.7f, 0.3f, 0.1f);
    g_draw[clipped] = [](uint32_t id, const FrameDrawRec *rec) {
      FrameContentAddRect(id, rec->clientRect, 0xFF3050E0, 0, 4, nullptr);
    };
    rig.Step(16);
    rig.Step(16);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    ASSERT_EQ((size_t)w * h, pixels.size());
    // Written before the colour checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(UiWritePng(testing::TempDir() + "frame_content.png", pixels.data(), w, h));
    // The pixel rows run from the top, hence the flip: with 600 rows, y 0 reads row 599 and y 0.5
    // row 299. The mask drops alpha, so the expected colours are plain RGB. Both fractions must
    // stay below 1.
    auto at = [&](float x, float y) {  // fractions of the screen, y up
      int32_t px = (int32_t)(x * (float)w), py = h - 1 - (int32_t)(y * (float)h);
      return pixels[(size_t)py * w + px] & 0xFFFFFF;
    };
    EXPECT_EQ(at(0.5f, 0.5f), 0x203060u) << "the panel's middle";
    // 0.005 of the screen width inside the panel's left edge at 0.1.
    EXPECT_EQ(at(0.105f, 0.5f), 0xD0A030u) << "the panel's border";
    EXPECT_EQ(at(0.3f, 0.65f), 0xE03030u);
    EXPECT_EQ(at(0.7f, 0.4f), 0x30C050u);
    EXPECT_EQ(at(0.85f, 0.85f), 0x3050E0u) << "the child inside its parent";
    // Beyond the panel's right edge at 0.9 but inside the child's own rectangle, so black shows
    // that the panel cut it.
    EXPECT_EQ(at(0.95f, 0.85f), 0u) << "the child outside its parent";
    // The green frame reaches from 0.65 to 1.0, so it is cut at 0.9 in the same way.
    EXPECT_EQ(at(0.95f, 0.4f), 0u) << "the other child outside its parent";
  }
  files.Restore();
}

}  // namespace
