// The tabard designer and its pickers over a scripted guild.
#include <cstring>

#include "base/rtl/random.h"
#include "engine/controls/ctlslider.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/game/controls/gmctlcolorpick.h"
#include "yv/ui/game/vendor/vnguild_test.h"

namespace {

class VnTabardTest : public VnGuildTest {
protected:
  uint32_t OpenPage(uint32_t cost = 10000) {
    m_record = {VN_KIND_GUILD_TABARD, 5, cost, 1};
    return Open(&m_record, 560, 640);
  }
  void Leader(uint32_t rank = 5) {
    m_guild.guild = 12;
    m_guild.rank = rank;
  }
  void Cape(std::array<uint32_t, 7> words) {
    m_guild.hasCape = true;
    m_guild.cape = words;
  }
  static TabardRecord Written(uint32_t picker) {
    TabardRecord t = {};
    FrameSendMessage(picker, VN_PICKER_MSG_WRITE, nullptr, &t);
    return t;
  }
  static std::array<uint32_t, 7> Words(const TabardRecord &t) {
    std::array<uint32_t, 7> w;
    memcpy(w.data(), &t, sizeof t);
    return w;
  }
  // A picker by itself under the test's owner.
  uint32_t Picker(FrameProc proc, const TabardRecord *cape) {
    uint32_t picker = FrameCreate(m_owner, 0, 9, proc, (void *)cape, nullptr);
    FrameSetRect(picker, {0, 0}, {400, 160});
    Steps();
    return picker;
  }
  static uint32_t Accept(uint32_t page) { return FrameGetChild(page, VN_TABARD_CHILD_ACCEPT); }

  VendorServiceRecord m_record = {};
};

TEST_F(VnTabardTest, TheCapeIsSevenLittleEndianWordsWithPatternColourBeforeEmblemColour) {
  // The oracle: struct '<7I' of (background, pattern colour, emblem colour,
  // shape, trim, emblem, flags).
  const uint32_t values[7] = {0x12, 0x34, 0x56, 7, 30, 171, 0x9};
  uint8_t packed[28];
  for (uint32_t i = 0; i < 7; ++i)
    for (uint32_t b = 0; b < 4; ++b)
      packed[i * 4 + b] = (uint8_t)(values[i] >> (8 * b));
  TabardRecord read;
  memcpy(&read, packed, sizeof read);
  EXPECT_EQ(read.background, 0x12u);
  EXPECT_EQ(read.patternColor, 0x34u);
  EXPECT_EQ(read.emblemColor, 0x56u);
  EXPECT_EQ(read.emblem, 171u);

  // The colour picker puts target 2 (pattern) at offset 4, target 1
  // (emblem) at offset 8.
  const uint32_t picker = Picker(VnTabardColorProc, &read);
  uint8_t out[28] = {};
  FrameSendMessage(picker, VN_PICKER_MSG_WRITE, nullptr, out);
  EXPECT_EQ(0, memcmp(out, packed, 12));

  // Without a cape every share is complete: colours {0, 8}, shape, trim
  // and emblem 0.
  const uint32_t plain[3] = {Picker(VnTabardColorProc, nullptr), Picker(VnTabardPatternProc, nullptr),
                             Picker(VnTabardEmblemProc, nullptr)};
  TabardRecord t;
  memset(&t, 0xEE, sizeof t);
  for (uint32_t p : plain)
    FrameSendMessage(p, VN_PICKER_MSG_WRITE, nullptr, &t);
  EXPECT_EQ(Words(t), (std::array<uint32_t, 7>{8, 8, 8, 0, 0, 0, 0}));
}

TEST_F(VnTabardTest, ColourTargetsKeepTheirOwnBrightness) {
  const TabardRecord cape = {ConstColorPackGuild({3, 4}), ConstColorPackGuild({5, 6}), ConstColorPackGuild({7, 9}),
                             0, 0, 0, 0};
  const uint32_t picker = Picker(VnTabardColorProc, &cape);
  const uint32_t slider = FrameGetChild(picker, VN_COLOR_CHILD_BRIGHTNESS);
  // The emblem target is the one edited at first.
  EXPECT_EQ(CtlSliderGetValue(slider), 9);
  FrameNotifyParent(FrameGetChild(picker, VN_COLOR_CHILD_PATTERN), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(CtlSliderGetValue(slider), 6);
  FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, (void *)(uintptr_t)12, nullptr);
  FrameNotifyParent(FrameGetChild(picker, VN_COLOR_CHILD_GRID), GM_CTL_COLOR_PICK_NOTIFY_PICKED, (void *)(uintptr_t)14,
                    nullptr);
  const TabardRecord t = Written(picker);
  EXPECT_EQ(t.patternColor, ConstColorPackGuild({14, 12}));
  EXPECT_EQ(t.background, cape.background);
  EXPECT_EQ(t.emblemColor, cape.emblemColor);
  FrameNotifyParent(FrameGetChild(picker, VN_COLOR_CHILD_BACKGROUND), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(CtlSliderGetValue(slider), 4);
}

TEST_F(VnTabardTest, ArrowsStepThroughTrimsAndShapesAndWrap) {
  struct Case {
    uint32_t shape, trim;
    int32_t button;
    uint32_t wantShape, wantTrim;
  };
  const Case cases[] = {
      {0, 0, VN_PATTERN_CHILD_LEFT, 8, 31},        {8, 31, VN_PATTERN_CHILD_RIGHT, 0, 0},
      {3, 5, VN_PATTERN_CHILD_LEFT, 3, 4},         {3, 31, VN_PATTERN_CHILD_RIGHT, 4, 0},
      {0, 7, VN_PATTERN_CHILD_LEFT_LARGE, 8, 7},   {8, 7, VN_PATTERN_CHILD_RIGHT_LARGE, 0, 7},
  };
  for (const Case &c : cases) {
    const TabardRecord cape = {0, 0, 0, c.shape, c.trim, 0, 0};
    const uint32_t picker = Picker(VnTabardPatternProc, &cape);
    FrameNotifyParent(FrameGetChild(picker, c.button), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
    const TabardRecord t = Written(picker);
    EXPECT_EQ(t.shape, c.wantShape) << c.shape << "," << c.trim << " button " << c.button;
    EXPECT_EQ(t.trim, c.wantTrim) << c.shape << "," << c.trim << " button " << c.button;
    FrameDestroy(picker);
  }
  // The arrows' images, by flags word and state.
  const uint32_t images[][3] = {{1, 0, 1}, {0, 2, 3}, {2, 4, 5}, {4, 6, 7}, {8, 8, 9}, {3, 0, 1}, {6, 4, 5}};
  for (const auto &row : images) {
    EXPECT_EQ(VnTabardArrowImage(row[0], false), row[1]) << row[0];
    EXPECT_EQ(VnTabardArrowImage(row[0], true), row[2]) << row[0];
  }
}

TEST_F(VnTabardTest, AcceptNeedsALeaderTheFeeAndAChangedDesign) {
  Leader();
  Cape({0x18, 0x28, 0x38, 2, 3, 40, 1});
  m_world.gold = 10000;
  uint32_t page = OpenPage(10000);
  // The designer starts from the cape: nothing to buy yet.
  EXPECT_EQ(m_guild.dollAgent, 17u);
  ASSERT_FALSE(m_guild.dollCapes.empty());
  EXPECT_EQ(m_guild.dollCapes.back(), (std::array<uint32_t, 7>{0x18, 0x28, 0x38, 2, 3, 40, 1}));
  EXPECT_FALSE(Enabled(Accept(page)));

  // One step away enables Accept at exactly the fee; back again disables.
  const uint32_t pattern = FrameGetChild(page, VN_TABARD_CHILD_PATTERN);
  Click(FrameGetChild(pattern, VN_PATTERN_CHILD_RIGHT));
  EXPECT_TRUE(Enabled(Accept(page)));
  EXPECT_EQ(m_guild.dollCapes.back()[4], 4u);
  Click(FrameGetChild(pattern, VN_PATTERN_CHILD_LEFT));
  EXPECT_FALSE(Enabled(Accept(page)));
  Click(FrameGetChild(pattern, VN_PATTERN_CHILD_RIGHT_LARGE));
  EXPECT_TRUE(Enabled(Accept(page)));

  // One gold short, or below the leader's rank: never.
  m_world.gold = 9999;
  FrameBroadcastMessage(UI_MSG_ITEM_GOLD, nullptr, nullptr);
  EXPECT_FALSE(Enabled(Accept(page)));
  m_world.gold = 10000;
  m_guild.rank = 4;
  uint32_t rank = 4;
  FrameBroadcastMessage(UI_MSG_GUILD_RANK, &rank, nullptr);
  EXPECT_FALSE(Enabled(Accept(page)));
  m_guild.rank = 5;
  FrameBroadcastMessage(UI_MSG_GUILD_RANK, &rank, nullptr);
  ASSERT_TRUE(Enabled(Accept(page)));

  // Accept sends message 55 with the fee and the design.
  Click(Accept(page));
  EXPECT_FALSE(Enabled(Accept(page)));
  ASSERT_EQ(m_guild.requests.size(), 1u);
  EXPECT_EQ(m_guild.requests[0].message, 55u);
  EXPECT_EQ(m_guild.requests[0].words, (std::vector<uint32_t>{10000, 0x18, 0x28, 0x38, 3, 3, 40, 1}));
  // A failure reopens Accept; a success closes the window.
  Refuse(VN_KIND_GUILD_TABARD, 12);
  EXPECT_TRUE(Enabled(Accept(page)));
  Click(Accept(page));
  Done(VN_KIND_GUILD_REGISTER);
  EXPECT_TRUE(FrameIsValid(page));
  Done(VN_KIND_GUILD_TABARD);
  Steps();
  EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(VnTabardTest, RandomNeverRepeatsTheEmblemAndZoomAlternates) {
  Leader();
  Cape({0x18, 0x28, 0x38, 2, 3, 40, 0});
  const uint32_t page = OpenPage();
  const uint32_t emblem = FrameGetChild(page, VN_TABARD_CHILD_EMBLEM);
  // A draw that lands on the current emblem moves on to the next.
  m_guild.randoms = {1, 2, 3, 4, 5, 6, 40, 7, 8};
  m_guild.randomNext = 0;
  Click(FrameGetChild(page, VN_TABARD_CHILD_RANDOM));
  EXPECT_EQ(Written(emblem).emblem, 41u);
  // The kit's seeded source, many times over.
  m_guild.randoms.clear();
  VnGuildServices seeded = VN_GUILD_FAKE;
  seeded.random = RandomUnsigned;
  VnGuildSetServices(&seeded);
  uint32_t last = Written(emblem).emblem;
  for (int i = 0; i < 200; ++i) {
    Click(FrameGetChild(page, VN_TABARD_CHILD_RANDOM));
    const TabardRecord t = Written(emblem);
    ASSERT_NE(t.emblem, last) << i;
    ASSERT_LT(t.emblem, 172u);
    last = t.emblem;
  }
  // Views 6 and 1 in turn, starting with the close-up.
  m_guild.dollViews.clear();
  for (int i = 0; i < 3; ++i)
    Click(FrameGetChild(page, VN_TABARD_CHILD_ZOOM));
  EXPECT_EQ(m_guild.dollViews, (std::vector<uint32_t>{6, 1, 6}));
}

TEST_F(VnTabardTest, OutOfRangeCapesAreClampedBeforeThePickers) {
  Leader();
  Cape({0x1FF, 0x328, 0x38, 40, 99, 200, 2});
  m_world.gold = 20000;
  const uint32_t page = OpenPage();
  EXPECT_EQ(Written(FrameGetChild(page, VN_TABARD_CHILD_EMBLEM)).emblem, 171u);
  const TabardRecord pattern = Written(FrameGetChild(page, VN_TABARD_CHILD_PATTERN));
  EXPECT_EQ(pattern.shape, 8u);
  EXPECT_EQ(pattern.trim, 31u);
  const TabardRecord colors = Written(FrameGetChild(page, VN_TABARD_CHILD_COLOR));
  EXPECT_EQ(colors.background, 0xFFu);
  EXPECT_EQ(colors.patternColor, 0x28u);
  // The clamped design is not the cape word for word: it may be bought.
  EXPECT_TRUE(Enabled(Accept(page)));
}

TEST_F(VnTabardTest, JoiningAndLeavingTheGuildSwitchesThePage) {
  const uint32_t page = OpenPage();
  EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_HELP));
  EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));
  EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_CANCEL));
  // A guild without a cape starts from a random design.
  Leader();
  FrameBroadcastMessage(UI_MSG_GUILD_OWN, nullptr, nullptr);
  ASSERT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));
  EXPECT_EQ(m_guild.dollCapes.size(), 1u);
  EXPECT_TRUE(Enabled(Accept(page)) == (m_world.gold >= 10000));
  m_guild.guild = 0;
  FrameBroadcastMessage(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));
  EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));
}

}  // namespace
