/*
 * Drives the skill image as its users do, with control messages, then judges the result by which
 * overlay child frames exist, whether they show and what state they report. The fixture adds
 * generated art and an empty archive, so a real icon counts as still being downloaded until a test
 * writes its file. Time moves through Steps, in ticks of 16 ms, and the tick counts are chosen to
 * land just before or just after a deadline. Frame cells, the clock fan, key glyphs, the capture
 * look and badge layout are plain functions, checked mostly against tables of cases.
 */
#include "yv/ui/game/controls/gmctlskimage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

constexpr uint32_t TYPE_FRAME = GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME;

// The first skill of the table with an icon that the predicate takes.
uint32_t FindSkill(const std::function<bool(const ConstSkill &)> &take) {
  // The search starts at 1 because id 0 means no skill, and SKILLS is the first id past the table.
  // A return of 0 therefore means that no entry matched.
  for (uint32_t id = 1; id < SKILLS; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && take(*s))
      return id;
  }
  return 0;
}

bool Elite(const ConstSkill &s) {
  return (s.flags & 0x4) != 0;
}

class GmCtlSkillImageTest : public UiCtlTest {
protected:
  // An empty archive stands for the player's: icons are not in it yet.
  void SetUp() override {
    // The base fixture comes first because the next steps use its m_files and m_scratch.
    UiCtlTest::SetUp();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    uint32_t error = 0;
    // Write access is needed as well as read, since the pending-download test later puts an icon
    // file into this archive.
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    // Calls that name no archive, such as FileOpenId in the pending-download test, work on the
    // default one.
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    // The base teardown runs before the archive closes, so the archive outlives what that teardown
    // releases. GoogleTest calls TearDown even after a fatal failure in SetUp, when m_archive can
    // still be null.
    UiCtlTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  HArchive m_archive = nullptr;
  // The code is the image's child code under the shared parent, so a test with two images gives
  // them different codes.
  uint32_t Make(uint32_t style = 0, int32_t code = 3) {
    uint32_t frame = FrameCreate(m_parent, style, code, GmCtlSkillImageProc, nullptr, nullptr);
    // Expected sizes elsewhere are worked out from this 56 x 56 square, for example a duration bar
    // of 56 * 0.85 = 47.6.
    FrameSetRect(frame, {10, 10}, {56, 56});
    return frame;
  }
  // The value travels in the pointer argument itself and points to nothing; messages that take a
  // pair or a float need a real address instead.
  static void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
    FrameSendMessage(frame, msg, (void *)value, nullptr);
  }
  static void SendPair(uint32_t frame, uint32_t msg, float a, float b) {
    // The pair lives on this stack frame, so its address is good only until the call returns.
    float pair[2] = {a, b};
    FrameSendMessage(frame, msg, pair, nullptr);
  }
};

// Without the type-frame style the skill's type does not matter: the cell is 8, or 9 for an elite,
// and both share one colour. The non-elite rows exclude elites because the elite bit also has a
// say in the cell.
TEST_F(GmCtlSkillImageTest, FrameCellAndColourFollowTypeEliteAndProfession) {
  const struct {
    const char *what;
    std::function<bool(const ConstSkill &)> take;
    uint32_t style, cell, color;
  } cases[] = {
      {"elite, no type frame", [](const ConstSkill &s) { return Elite(s); }, 0, 9, 0xFFC3C1BB},
      {"plain, no type frame", [](const ConstSkill &s) { return !Elite(s); }, 0, 8, 0xFFC3C1BB},
      {"type 8", [](const ConstSkill &s) { return s.type == 8 && !Elite(s); }, TYPE_FRAME, 0,
       0xFFDFB13E},
      {"type 4", [](const ConstSkill &s) { return s.type == 4 && !Elite(s); }, TYPE_FRAME, 4,
       0xFFE93DB5},
      {"type 6", [](const ConstSkill &s) { return s.type == 6 && s.profession != 10 && !Elite(s); },
       TYPE_FRAME, 2, 0xFFA8D438},
      {"type 6 of profession 10",
       [](const ConstSkill &s) { return s.type == 6 && s.profession == 10 && !Elite(s); },
       TYPE_FRAME, 10, 0xFFBE9F49},
      {"other type elite",
       [](const ConstSkill &s) { return s.type != 4 && s.type != 6 && s.type != 8 && Elite(s); },
       TYPE_FRAME, 7, 0xFF4E9C49},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Skills are found by their properties, so the rows do not depend on particular ids. The
    // assert matters because id 0 has valid answers of its own and would fail the comparisons
    // misleadingly.
    uint32_t skill = FindSkill(c.take);
    ASSERT_NE(skill, 0u) << "the table holds no such skill";
    EXPECT_EQ(GmCtlSkillImageFrameCell(skill, c.style), c.cell);
    EXPECT_EQ(GmCtlSkillImageTypeColor(skill, c.style), c.color);
  }
  // No skill falls back to the plain cell 8 even with the type-frame style, and its colour is
  // opaque white, not the grey of the unframed rows.
  EXPECT_EQ(GmCtlSkillImageFrameCell(0, TYPE_FRAME), 8u);
  EXPECT_EQ(GmCtlSkillImageTypeColor(0, TYPE_FRAME), 0xFFFFFFFFu);
}

// The fan covers the face from the current angle on: three vertices per
// side segment left, the first boundary point where the angle meets the
// edge.
TEST_F(GmCtlSkillImageTest, RechargeFanGeometry) {
  // With y pointing up, the top centre is (0.5, 1) and the angle runs clockwise. At 2.5 of 10 it
  // meets the right centre, leaving four segments: to the bottom right, bottom left and top left
  // corners, then the top centre. That makes 4 * 3 = 12 vertices; a full face has five segments,
  // hence the maximum of 15.
  const float rect[4] = {0, 0, 1, 1};
  const struct {
    float elapsed, total;
    uint32_t count;
    GmClockPoint first;
  } cases[] = {
      {0, 10, 15, {0.5f, 1}},       // full face, from the top centre
      {7.5f, 10, 6, {0, 0.5f}},     // a quarter left, from the left centre
      {2.5f, 10, 12, {1, 0.5f}},    // three quarters, from the right centre
      {5, 10, 9, {0.5f, 0}},        // half, from the bottom centre
      {10, 10, 0, {0, 0}},          // nothing left
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elapsed);
    GmClockPoint fan[GM_CTL_SKILL_CLOCK_VERTICES];
    ASSERT_EQ(GmClockBuildFan(c.elapsed, c.total, rect, fan), c.count);
    // An empty fan has no vertices to read, and c.count - 1 would wrap around below.
    if (!c.count)
      continue;
    EXPECT_NEAR(fan[0].x, 0.5f, 1e-6);
    EXPECT_NEAR(fan[0].y, 0.5f, 1e-6);
    EXPECT_NEAR(fan[1].x, c.first.x, 1e-3);
    EXPECT_NEAR(fan[1].y, c.first.y, 1e-3);
    // Every segment ends at the top centre, where the sweep began.
    EXPECT_NEAR(fan[c.count - 1].x, 0.5f, 1e-6);
    EXPECT_NEAR(fan[c.count - 1].y, 1.0f, 1e-6);
  }
}

TEST_F(GmCtlSkillImageTest, RechargeSweepComesAndGoes) {
  uint32_t image = Make();
  // The message carries the remaining time, while the fan is built from the elapsed time. Here 10
  // - 2.5 = 7.5 s have elapsed, which is the quarter-left row of the geometry test: 6 vertices
  // starting at the left centre.
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 2.5f, 10);
  uint32_t sweep = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
  ASSERT_TRUE(sweep);
  GmClockPoint fan[GM_CTL_SKILL_CLOCK_VERTICES];
  ASSERT_EQ(GmCtlSkillRechargeGetFan(sweep, fan), 6u);
  EXPECT_NEAR(fan[1].x, 0, 1e-3);
  EXPECT_NEAR(fan[1].y, 0.5f, 1e-3);
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 10, 10);
  // A new recharge restarts the existing sweep; the child is not recreated.
  EXPECT_EQ(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), sweep);
  EXPECT_EQ(GmCtlSkillRechargeGetFan(sweep, fan), 15u);
  // More remaining than total starts as if nothing had elapsed.
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 12, 10);
  EXPECT_EQ(GmCtlSkillRechargeGetFan(sweep, fan), 15u);
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 0, 10);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
  // A sweep whose time runs out asks its image to remove it.
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 0.05f, 1);
  ASSERT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
  // Ten ticks are 160 ms, well past the 50 ms left. The sweep then notifies the image, which
  // removes the child without a further message from the user.
  Steps(10);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
}

// The rows pin the ends of two key runs, 49 to 57 and 96 to 104, which share glyphs 0 to 8. Keys
// 58 and 105, just past those runs, have no glyph.
TEST_F(GmCtlSkillImageTest, KeyGlyphs) {
  const struct {
    uint32_t key;
    int32_t glyph;
  } glyphs[] = {{49, 0}, {50, 1}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9},
                {32, 10}, {43, 21}, {44, -1}, {58, -1}, {105, -1}, {0, -1}};
  for (const auto &g : glyphs)
    EXPECT_EQ(GmCtlSkillKeyGlyph(g.key), g.glyph) << g.key;
  uint32_t image = Make();
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 50);
  uint32_t key = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
  ASSERT_TRUE(key);
  EXPECT_EQ(GmCtlSkillKeyGlyph(GmCtlSkillKeyGet(key)), 1);
  // A key without a glyph still keeps its child frame, which then maps to -1. Removing the child
  // takes the separate value GM_CTL_SKILL_IMAGE_KEYS, sent below.
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 44);
  EXPECT_EQ(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY), key);
  EXPECT_EQ(GmCtlSkillKeyGlyph(GmCtlSkillKeyGet(key)), -1);
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, GM_CTL_SKILL_IMAGE_KEYS);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY));
}

TEST_F(GmCtlSkillImageTest, UnavailableMarkHidesTheTimersUntilCleared) {
  uint32_t image = Make();
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 5, 10);
  uint32_t adrenaline[2] = {10, 50};
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, adrenaline, nullptr);
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT, 1);
  // This tells whether a child shows, not whether it exists, so the loop below first asserts that
  // each child is there.
  auto shown = [&](int32_t code) { return FrameIsShown(FrameGetChild(image, code)); };
  // The sweep shows with the charge; it hides the animated highlight.
  EXPECT_TRUE(shown(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
  EXPECT_TRUE(shown(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
  EXPECT_FALSE(shown(GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT));
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, 1);
  ASSERT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE));
  for (int32_t code : {GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE,
                       GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT}) {
    ASSERT_TRUE(FrameGetChild(image, code)) << code;
    EXPECT_FALSE(shown(code)) << code;
  }
  // Nothing is sent again for the sweep or the charge: their frames were kept while hidden, so
  // clearing the mark is enough to bring them back.
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, 0);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE));
  EXPECT_TRUE(shown(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
  EXPECT_TRUE(shown(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
  // Without a sweep the animated highlight shows, and the hint waits
  // until nothing else marks the image.
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 0, 10);
  // Removing the sweep swaps the other two: the animated highlight may show now, and the charge
  // gives way to it.
  EXPECT_TRUE(shown(GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT));
  EXPECT_FALSE(shown(GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
  // The request is remembered although no hint child appears yet. Once the highlight and the
  // charge are gone, the image creates the hint without a second message.
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_HINT, 1);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_HINT));
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT, 0);
  // Null stands for {0, 0}. A maximum of zero removes the effect, whereas a zero value with a real
  // maximum keeps it.
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
  EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_HINT));
}

TEST_F(GmCtlSkillImageTest, AdrenalineChargeFractionAndTimer) {
  uint32_t image = Make();
  // The message takes two integers and the effect stores their quotient: 100 / 125 = 0.8.
  uint32_t charge[2] = {100, 125};
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, charge, nullptr);
  uint32_t child = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
  ASSERT_TRUE(child);
  EXPECT_FLOAT_EQ(GmCtlSkillAdrenalineGet(child).fraction, 0.8f);
  EXPECT_FALSE(GmCtlSkillAdrenalineGet(child).blink);
  // A 2 s timer blinks from the first tick and ends with the blink set.
  float seconds = 2;
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &seconds, nullptr);
  Steps(1);
  EXPECT_TRUE(GmCtlSkillAdrenalineGet(child).blink);
  EXPECT_LT(GmCtlSkillAdrenalineGet(child).timer, 2.0f);
  // With the tick before, this makes 151 * 16 ms = 2.416 s, so the 2 s timer has run out.
  Steps(150);
  EXPECT_LE(GmCtlSkillAdrenalineGet(child).timer, 0.0f);
  EXPECT_TRUE(GmCtlSkillAdrenalineGet(child).blink);
  // A full charge removes the effect; so does none.
  charge[0] = 125;
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, charge, nullptr);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
  charge[0] = 0;
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, charge, nullptr);
  // {0, 125} is an empty charge that can still fill, so the effect stays with fraction 0.
  ASSERT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
  EXPECT_EQ(GmCtlSkillAdrenalineGet(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE))
                .fraction, 0.0f);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE));
}

TEST_F(GmCtlSkillImageTest, ImagesShowingOneSkillShareItsIcon) {
  uint32_t skill = FindSkill([](const ConstSkill &) { return true; });
  uint32_t icon = UiSkillGetIconFileId(skill);
  uint32_t a = Make(0, 3), b = Make(0, 4);
  Steps();
  Opened({icon});
  Send(a, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
  Send(b, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
  // Setting the skill an image already shows must do no harm, so b gets it twice.
  Send(b, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
  Steps();
  EXPECT_EQ(Opened({icon}), std::set<uint32_t>{icon});
  // The icon's file is not in the archive: the pending-download effect
  // covers it.
  EXPECT_TRUE(FrameGetChild(a, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
  GmCtlSkillImageIconModel out = {};
  // The answer comes back through the extra argument. The model in it belongs to the caller, so it
  // is closed below.
  FrameSendMessage(a, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &out);
  ASSERT_TRUE(out.model);
  EXPECT_EQ(out.x1, 1.0f);
  HandleClose(out.model);
  // Back to no skill: the pending effect goes, the empty slot shows.
  Send(a, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 0);
  EXPECT_FALSE(FrameGetChild(a, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
  Steps();
}

// A skill id from the server past the table shows the empty slot.
TEST_F(GmCtlSkillImageTest, SkillPastTheTableShowsTheEmptySlot) {
  uint32_t image = Make();
  // SKILLS is the first id outside the table and 0xFFFFFFFF the largest an id can be, so both ends
  // of the invalid range are covered.
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SKILLS);
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 0xFFFFFFFF);
  Steps();
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
  GmCtlSkillImageIconModel out = {};
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &out);
  EXPECT_TRUE(out.model);
  // EXPECT_TRUE lets the test run on with a null model, unlike the ASSERT_TRUE in the sharing
  // test, hence the Safe form here.
  HandleCloseSafe(out.model);
}

TEST_F(GmCtlSkillImageTest, AnimatedHighlightStepsSixteenFramesASecond) {
  uint32_t image = Make();
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT, 1);
  uint32_t highlight = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT);
  ASSERT_TRUE(highlight);
  auto frameOf = [&] {
    // The start value lies outside the sixteen frames, so a query that goes unanswered fails the
    // range check below.
    uint32_t index = ~0u;
    FrameSendMessage(highlight, GM_CTL_SKILL_EFFECT_MSG_QUERY, nullptr, &index);
    return index;
  };
  // Each frame lasts 1/16 s from the moment it showed: four ticks of 16 ms,
  // wherever the random start put the first one; none is skipped.
  Steps(1);
  uint32_t first = frameOf();
  ASSERT_LT(first, 16u);
  // A frame of 62.5 ms ends on the fourth tick, at 64 ms, so eight ticks are two frames. Masking
  // with 15 handles the wrap: from 15 to 1 gives (1 - 15) & 15 = 2.
  Steps(8);
  EXPECT_EQ((frameOf() - first) & 15, 2u);
  uint32_t advances = 0;
  for (uint32_t i = 0, last = frameOf(); i < 64; ++i) {
    Steps(1);
    uint32_t now = frameOf();
    ASSERT_LE((now - last) & 15, 1u);
    advances += now != last;
    last = now;
  }
  // Four ticks a frame make 64 / 4 = 16 advances at most. The lower bound leaves room for some
  // frames that take a fifth tick.
  EXPECT_GE(advances, 13u);
  EXPECT_LE(advances, 16u);
}

TEST_F(GmCtlSkillImageTest, DurationBarDrainsByItself) {
  uint32_t image = Make();
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, 5, 10);
  uint32_t effect = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
  ASSERT_TRUE(effect);
  uint32_t bar = GmCtlSkillDurationGetBar(effect);
  ASSERT_TRUE(bar);
  // The bar counts in milliseconds: its maximum is the total of 10 s and its value the 5 s
  // remaining.
  EXPECT_EQ(CtlProgressGetMax(bar), 10000u);
  EXPECT_EQ(CtlProgressGetValue(bar), 5000u);
  // 1000 units a second, counted by the bar itself.
  Steps(63);
  // 63 ticks are 1.008 s, which leaves about 5000 - 1008 = 3992, within the tolerance of 60.
  EXPECT_NEAR((double)CtlProgressGetValue(bar), 4000, 60);
  // The bar lies 0.85 of the image wide, centred, just above the bottom.
  FramePoint pos = {}, size = {};
  FrameGetPlacement(bar, &pos, &size, nullptr, nullptr);
  float pixel = FrameGetPixelSize();
  EXPECT_NEAR(size.x, 56 * 0.85f, 1e-3);
  // Centring leaves half of the unused width on either side: (1 - 0.85) / 2 = 0.075.
  EXPECT_NEAR(pos.x, 56 * 0.075f, 1e-3);
  // The offset of 56 * 0.04 = 2.24 is rounded down to a whole number of pixels.
  EXPECT_FLOAT_EQ(pos.y, std::floor(56 * 0.04f / pixel) * pixel);
  EXPECT_GT(size.y, 0);
  const struct {
    const char *what;
    float remaining, total;
    uint32_t value, after;
  } cases[] = {
      {"an endless effect is full and still", INFINITY, 10, 10000, 10000},
      {"no total: empty and still", 5, 0, 0, 0},
      {"more left than the total: full, then draining", 20, 10, 10000, 9000},
      {"a quarter", 2.5f, 10, 2500, 1500},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, c.remaining, c.total);
    // The same effect and bar serve all the rows, so bar stays usable through the loop. A total of
    // zero empties the bar but keeps the effect; zero remaining, sent after the loop, removes it.
    ASSERT_EQ(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION), effect);
    EXPECT_EQ(CtlProgressGetValue(bar), c.value);
    Steps(63);
    EXPECT_NEAR((double)CtlProgressGetValue(bar), c.after, 60);
  }
  SendPair(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, 0, 10);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION));
}

TEST_F(GmCtlSkillImageTest, PendingDownloadFadesOnceTheIconArrives) {
  uint32_t skill = FindSkill([](const ConstSkill &) { return true; });
  uint32_t icon = UiSkillGetIconFileId(skill);
  uint32_t image = Make();
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
  Steps();
  uint32_t pending = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING);
  ASSERT_TRUE(pending);
  // Still missing: it asks again every second and stays.
  Steps(130);
  // 130 ticks are 2.08 s, so the effect has asked the archive again in the meantime and found
  // nothing.
  ASSERT_EQ(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING), pending);
  EXPECT_FALSE(FrameIsFading(pending));
  HFile file = FileOpenId(icon, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  // These bytes are no picture; the effect waits for the file to exist, whatever it holds.
  const uint8_t bytes[4] = {1, 2, 3, 4};
  FileWrite(file, bytes, sizeof bytes);
  HandleClose(file);
  ASSERT_TRUE(FileArchiveExists(nullptr, icon, 0));
  // Noticed within the second, then gone after a 1.5 s fade; the image
  // does not cover the icon again.
  Steps(66);
  // 66 ticks are 1.056 s: longer than the second between two checks, so the fade has begun, yet
  // shorter than the 1.5 s it lasts, so the child must still be there.
  ASSERT_EQ(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING), pending);
  EXPECT_TRUE(FrameIsFading(pending));
  EXPECT_LT(FrameGetOpacity(pending), 1.0f);
  // Even a fade that began on the last tick is over after another 1.6 s.
  Steps(100);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
  // A further 1.12 s spans more than one check interval, enough for a wrongly recreated effect to
  // turn up.
  Steps(70);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING));
}

TEST_F(GmCtlSkillImageTest, CaptureFlashBrightensTurnsAndEnds) {
  // The base scale is the mean of width and height times 0.8, here 44.8. Groups 0 and 1 shrink
  // from it to 33.6, while group 2 starts at 1.5 times the base, 67.2, and ends at the same 33.6.
  const float base = (56 + 56) / 2 * 0.8f;
  const struct {
    float elapsed;
    uint32_t level;
    float t;
  } cases[] = {
      {0, 0, 0},        {0.15f, 127, 0.05f}, {0.3f, 255, 0.1f}, {1.5f, 255, 0.5f},
      {2.6f, 255, 2.6f / 3}, {2.85f, 127, 0.95f}, {3, 0, 1},         {10, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elapsed);
    GmCtlSkillCaptureLook look = GmCtlSkillCaptureAt(c.elapsed, 56, 56);
    // The level rises over the first 0.3 s and falls over the last 0.3 s: at 0.15 s it is half of
    // 255, cut down to 127. The multiplication copies that byte into all four channels, giving
    // 0x7F7F7F7F. Times past 3 s stay at the end state.
    EXPECT_EQ(look.color, c.level * 0x01010101u);
    EXPECT_NEAR(look.scale[0], base * (1 - c.t / 4), 1e-3);
    EXPECT_NEAR(look.scale[1], base * (1 - c.t / 4), 1e-3);
    EXPECT_NEAR(look.scale[2], base * ((1 - c.t) * 0.5f + 0.5f) * 1.5f, 1e-3);
    EXPECT_NEAR(look.angle[0], c.t * 3.14159265f, 1e-5);
    EXPECT_NEAR(look.angle[1], -c.t * 3.14159265f * 0.6f, 1e-5);
    EXPECT_NEAR(look.angle[2], c.t * 3.14159265f / 2, 1e-5);
  }
  uint32_t image = Make();
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr, nullptr);
  uint32_t flash = FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE);
  ASSERT_TRUE(flash);
  // 170 ticks are 2.72 s, so the flash is still playing; the 20 below bring it to 3.04 s, past its
  // end, where it destroys its own frame.
  Steps(170);
  ASSERT_EQ(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE), flash);
  float elapsed = 0;
  FrameSendMessage(flash, GM_CTL_SKILL_EFFECT_MSG_QUERY, nullptr, &elapsed);
  EXPECT_NEAR(elapsed, 170 * 0.016f, 0.05f);
  Steps(20);
  EXPECT_FALSE(FrameIsValid(flash));
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE));
}

// Image numbers do not follow the requirement codes, so the mapping is pinned row by row. The
// failed flag alone draws no badge, and a provided badge comes before the one at the left.
TEST_F(GmCtlSkillImageTest, BadgeLayout) {
  constexpr uint32_t NO_COMBO = GM_CTL_SKILL_COMBO_NONE, NO_WEAPON = GM_CTL_SKILL_WEAPON_NONE;
  const FrameRect rect = {0, 0, 56, 56};
  const struct {
    const char *what;
    GmCtlSkillRequirements req;
    std::vector<std::pair<uint32_t, uint32_t>> badges;  // art, image
  } cases[] = {
      {"nothing", {NO_COMBO, NO_COMBO, NO_WEAPON, 1}, {}},
      {"provided 0 is image 3", {0, NO_COMBO, NO_WEAPON, 0}, {{GM_CTL_SKILL_BADGE_PROVIDED, 3}}},
      {"provided 5", {5, NO_COMBO, NO_WEAPON, 0}, {{GM_CTL_SKILL_BADGE_PROVIDED, 5}}},
      {"required 1 is image 0", {NO_COMBO, 1, NO_WEAPON, 0}, {{GM_CTL_SKILL_BADGE_REQUIRED, 0}}},
      {"required 4", {NO_COMBO, 4, NO_WEAPON, 0}, {{GM_CTL_SKILL_BADGE_REQUIRED, 4}}},
      {"a weapon hides the required combo", {2, 3, 2, 1},
       {{GM_CTL_SKILL_BADGE_PROVIDED, 1}, {GM_CTL_SKILL_BADGE_WEAPON, 4}}},
      {"weapon 8 is image 1", {NO_COMBO, NO_COMBO, 8, 0}, {{GM_CTL_SKILL_BADGE_WEAPON, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GmCtlSkillBadge out[2];
    uint32_t count = GmCtlSkillBadgeLayout(c.req, rect, out);
    // The count must match before the loop, which indexes the expected badges with it.
    ASSERT_EQ(count, c.badges.size());
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i].art, c.badges[i].first);
      EXPECT_EQ(out[i].image, c.badges[i].second);
    }
  }
  // Provided at the top right, the others at the left, 4/7 of the image;
  // the weapon bar reaches 8/7 of it down from the top.
  GmCtlSkillBadge out[2];
  ASSERT_EQ(GmCtlSkillBadgeLayout({0, NO_COMBO, 0, 0}, rect, out), 2u);
  // 4/7 of 56 is 32, so the provided badge starts at 56 - 32 = 24 on both axes. The weapon bar is
  // 56 * 8/7 = 64 tall and hangs from the top at 56, so its lower edge is -8, below the image.
  EXPECT_FLOAT_EQ(out[0].rect.x0, 24);
  EXPECT_FLOAT_EQ(out[0].rect.y0, 24);
  EXPECT_FLOAT_EQ(out[0].rect.x1, 56);
  EXPECT_FLOAT_EQ(out[0].rect.y1, 56);
  EXPECT_FLOAT_EQ(out[1].rect.x1, 21);
  EXPECT_FLOAT_EQ(out[1].rect.y0, -8);
  // Without a weapon the required combo gets its badge, and with nothing provided it takes the
  // first place in out: results are packed, not fixed to slots.
  ASSERT_EQ(GmCtlSkillBadgeLayout({NO_COMBO, 0, NO_WEAPON, 0}, rect, out), 1u);
  EXPECT_FLOAT_EQ(out[0].rect.x1, 32);
  EXPECT_FLOAT_EQ(out[0].rect.y0, 24);
}

// The badges start failed; a failure keeps the hint away like the other
// marks, and the image hears only of real changes.
TEST_F(GmCtlSkillImageTest, RequirementBadgesStoreChangesAndHoldTheHintBack) {
  uint32_t image = Make();
  // The test creates the badges itself under the child code the image looks for, so it can set
  // their state directly.
  uint32_t badges = FrameCreate(image, 0x80, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS,
                                GmCtlSkillRequirementsProc, nullptr, nullptr);
  ASSERT_TRUE(badges);
  // 7 is neither of the two possible answers, so a flag left unwritten is noticed.
  uint32_t failed = 7;
  FrameSendMessage(badges, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
  EXPECT_EQ(failed, 1u);
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_HINT, 1);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_HINT));
  const struct {
    GmCtlSkillRequirements req;
    uint32_t changed;
  } steps[] = {
      {{GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_WEAPON_NONE, 1}, 0},
      {{1, GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_WEAPON_NONE, 1}, 1},
      {{1, GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_WEAPON_NONE, 1}, 0},
      {{1, 2, 5, 0}, 1},
  };
  for (const auto &step : steps) {
    uint32_t changed = 7;
    // The first row repeats the state the badges start in and so reports no change; the third
    // repeats the second for the same reason.
    FrameSendMessage(badges, GM_CTL_SKILL_EFFECT_MSG_SET + 1, (void *)&step.req, &changed);
    EXPECT_EQ(changed, step.changed);
    GmCtlSkillRequirements now = GmCtlSkillRequirementsGet(badges);
    EXPECT_EQ(now.provided, step.req.provided);
    EXPECT_EQ(now.weapon, step.req.weapon);
  }
  FrameSendMessage(badges, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
  EXPECT_EQ(failed, 0u);
  // Switching the hint off and on makes the image decide anew, now that the last step has cleared
  // the failure.
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_HINT, 0);
  Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_HINT, 1);
  EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_HINT));
  Steps();
}

using GmCtlSkillImageDeathTest = GmCtlSkillImageTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others. Each EXPECT_DEATH
// statement dies in a child process, so image and badges remain usable for the next one.
TEST_F(GmCtlSkillImageDeathTest, EffectPreconditionsAssert) {
  uint32_t image = Make();
  uint32_t badges = FrameCreate(image, 0x80, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS,
                                GmCtlSkillRequirementsProc, nullptr, nullptr);
  // Weapon 9 means none and is still accepted; 10 is the first value to be refused.
  const GmCtlSkillRequirements tooFar = {0, 0, 10, 0};
  EXPECT_DEATH(FrameSendMessage(badges, GM_CTL_SKILL_EFFECT_MSG_SET + 1, (void *)&tooFar, nullptr),
               "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
  EXPECT_DEATH(FrameSendMessage(badges, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, nullptr),
               "requirementsFailed");
  GmCtlSkillBadge out[2];
  EXPECT_DEATH(GmCtlSkillBadgeLayout({7, GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_WEAPON_NONE, 0},
                                     {0, 0, 56, 56}, out),
               "No valid case for switch variable");
  // Required combos end at 4 and none is 6, so 5 falls in the gap between them, although it is
  // valid as a provided combo.
  EXPECT_DEATH(GmCtlSkillBadgeLayout({GM_CTL_SKILL_COMBO_NONE, 5, GM_CTL_SKILL_WEAPON_NONE, 0},
                                     {0, 0, 56, 56}, out),
               "No valid case for switch variable");
  // The create parameter points to the file id, and an id of zero is refused because there would
  // be no file to wait for.
  uint32_t none = 0;
  EXPECT_DEATH(FrameCreate(image, 0x80, GM_CTL_SKILL_IMAGE_CHILD_PENDING, GmCtlSkillPendingProc,
                           &none, nullptr),
               "m_pendingFileId");
}

TEST_F(GmCtlSkillImageDeathTest, KeyPastTheTableAsserts) {
  uint32_t image = Make();
  // 117 is accepted as the value for no key, so 118 is the first that fails.
  EXPECT_DEATH(Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 118), "key <= KEYS");
  // The answer structure is required; null does not stand for a default here as it does for the
  // pair messages.
  EXPECT_DEATH(FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, nullptr),
               "iconModel");
}

}  // namespace
