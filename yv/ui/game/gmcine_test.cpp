// The cinematic effects frame on the UI kit's recording rig: what a
// cinematic's start, texts, fades and end leave on screen.
#include "yv/ui/game/gmcine.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/msg/msgcodec.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmview.h"

namespace {

struct Recorded {
  bool privileged = false;
  int skips = 0;
} *g_rec;

class GmCineTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_rec = &m_rec;
    static const GmCinematicServices SERVICES = {
        [] { return g_rec->privileged; },
        [] {
          ++g_rec->skips;
          return 0u;
        }};
    GmCinematicSetServices(&SERVICES);
  }
  void TearDown() override {
    GmCinematicSetServices(nullptr);
    UiCtlTest::TearDown();
  }
  uint32_t Open(uint32_t style = 128) {
    uint32_t frame =
        FrameCreate(m_parent, style, CONTROL_CINEMATIC, GmCinematicEffectsProc, nullptr, nullptr);
    FrameSetRect(frame, {0, 0}, {800, 600});
    return frame;
  }
  uint32_t Child(uint32_t frame, int32_t code) { return FrameGetChild(frame, code); }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 16) {
      m_table.Update(16);
      Steps(1);
    }
  }
  Recorded m_rec;
};

void Send(uint32_t msg, std::vector<MsgFieldValue> words) {
  FrameBroadcastMessage(msg, words.data(), nullptr);
}

MsgFieldValue Seconds(float seconds) {
  return std::bit_cast<uint32_t>(seconds);
}

TEST(GmCineBars, LetterboxHeights) {
  const struct {
    float w, h, bar;
  } CASES[] = {
      {1024, 768, 107.25f},    // 4:3: 0.5 x (768 - 553.5)
      {1800, 600, 600 / 16.f},  // very wide: at least an eighth in all
      {400, 1000, 250},         // very tall: at most half
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.w);
    EXPECT_NEAR(GmCinematicBarHeight(c.w, c.h), c.bar, 0.01f);
  }
  EXPECT_FLOAT_EQ(GmCinematicBarHeight(1800, 600), 600.0f / 16);
}

// Start and end, with and without the cinematic's own title: the skip
// button, its count and the bars come and go; the standard title card and
// black screen come only without one, and the card goes at the end only
// when it was the standard one.
TEST_F(GmCineTest, StartAndEndWithAndWithoutOwnTitle) {
  for (uintptr_t title : {0, 1}) {
    SCOPED_TRACE(title);
    uint32_t frame = Open();
    EXPECT_EQ(FrameGetMouseFlags(frame), 0u);
    FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)title, nullptr);
    for (int32_t code : {GM_CINE_CHILD_BUTTON_SKIP, GM_CINE_CHILD_TEXT_SKIP_COUNT,
                         GM_CINE_CHILD_IMAGE_BAR_BOTTOM, GM_CINE_CHILD_IMAGE_BAR_TOP})
      EXPECT_NE(Child(frame, code), 0u) << code;
    GmCinematicTitleCard card = {};
    EXPECT_EQ(GmCinematicGetTitleCard(frame, &card), !title);
    if (!title) {
      EXPECT_EQ(std::u16string(card.codedTitle), TextEncodeId(47340));
      EXPECT_EQ(std::u16string(card.codedSubtitle), TextEncodeId(47341));
      EXPECT_EQ(card.seconds, 5000.0f);
      EXPECT_EQ(card.position, -1);
      ASSERT_NE(Child(frame, GM_CINE_CHILD_IMAGE_FADE), 0u);
      EXPECT_EQ(FrameGetOpacity(Child(frame, GM_CINE_CHILD_IMAGE_FADE)), 1.0f);
    } else {
      EXPECT_EQ(Child(frame, GM_CINE_CHILD_IMAGE_FADE), 0u);
      // The cinematic's own card: its milliseconds as seconds.
      std::u16string first = TextEncodeId(901), second = TextEncodeId(902);
      Send(UI_MSG_CINE_TEXT_PAIR, {(MsgFieldValue)first.c_str(), (MsgFieldValue)second.c_str(),
                                   4500});
      ASSERT_TRUE(GmCinematicGetTitleCard(frame, &card));
      EXPECT_EQ(std::u16string(card.codedTitle), first);
      EXPECT_EQ(card.seconds, 4.5f);
    }
    // A second start is the server's mistake: logged, nothing doubled.
    uint32_t skip = Child(frame, GM_CINE_CHILD_BUTTON_SKIP);
    FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)title, nullptr);
    EXPECT_EQ(Child(frame, GM_CINE_CHILD_BUTTON_SKIP), skip);

    FrameBroadcastMessage(UI_MSG_CINE_ENDED, nullptr, nullptr);
    for (int32_t code : {GM_CINE_CHILD_BUTTON_SKIP, GM_CINE_CHILD_TEXT_SKIP_COUNT,
                         GM_CINE_CHILD_IMAGE_BAR_BOTTOM, GM_CINE_CHILD_IMAGE_BAR_TOP,
                         GM_CINE_CHILD_SUBTITLE})
      EXPECT_EQ(Child(frame, code), 0u) << code;
    EXPECT_EQ(Child(frame, GM_CINE_CHILD_TITLE_CARD) != 0, title != 0);
    if (!title) {
      // The black screen fades back over half a second and goes.
      EXPECT_TRUE(FrameIsFading(Child(frame, GM_CINE_CHILD_IMAGE_FADE)));
      Run(600);
      EXPECT_EQ(Child(frame, GM_CINE_CHILD_IMAGE_FADE), 0u);
    }
    // An end without a start is logged and ignored.
    FrameBroadcastMessage(UI_MSG_CINE_ENDED, nullptr, nullptr);
    FrameDestroy(frame);
  }
}

TEST_F(GmCineTest, SecondSubtitleReplacesTheFirstAndRestartsTheTimer) {
  m_table.Set(0, 911, u"First line");
  m_table.Set(0, 912, u"Second line");
  uint32_t frame = Open();
  std::u16string first = TextEncodeId(911), second = TextEncodeId(912);
  Send(UI_MSG_CINE_TEXT, {(MsgFieldValue)first.c_str(), 1000});
  Run(800);
  Send(UI_MSG_CINE_TEXT, {(MsgFieldValue)second.c_str(), 1000});
  Run(32);
  uint32_t subtitle = Child(frame, GM_CINE_CHILD_SUBTITLE);
  ASSERT_NE(subtitle, 0u);
  TArray<char16_t> text;
  CtlTextMlGetText(subtitle, &text);
  EXPECT_EQ(std::u16string(text.Ptr(), text.Count()).find(u"Second line"), 0u);
  // Past the first one's end, within the second's.
  Run(500);
  EXPECT_EQ(Child(frame, GM_CINE_CHILD_SUBTITLE), subtitle);
  Run(600);
  EXPECT_EQ(Child(frame, GM_CINE_CHILD_SUBTITLE), 0u);
  FrameDestroy(frame);
}

TEST_F(GmCineTest, SkipButtonAsksOnceAndCountShowsWhoWants) {
  m_table.Set(0, 756, u"%num1% of %num2% want to skip");
  uint32_t frame = Open();
  FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)1, nullptr);
  uint32_t count = Child(frame, GM_CINE_CHILD_TEXT_SKIP_COUNT);
  EXPECT_FALSE(FrameIsShown(count));
  Send(UI_MSG_CINE_NOTIFY, {2, 5});
  Run(64);
  EXPECT_TRUE(FrameIsShown(count));
  TArray<char16_t> text;
  CtlTextGetText(count, &text);
  EXPECT_EQ(std::u16string(text.Ptr()), u"2 of 5 want to skip");
  Send(UI_MSG_CINE_NOTIFY, {0, 5});
  EXPECT_FALSE(FrameIsShown(count));

  uint32_t skip = Child(frame, GM_CINE_CHILD_BUTTON_SKIP);
  EXPECT_TRUE(FrameIsEnabled(skip));
  CtlBtnClick(skip);
  EXPECT_EQ(m_rec.skips, 1);
  EXPECT_FALSE(FrameIsEnabled(skip));
  // The next cinematic offers it again; the server may disable it.
  FrameBroadcastMessage(UI_MSG_CINE_ENDED, nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)1, nullptr);
  skip = Child(frame, GM_CINE_CHILD_BUTTON_SKIP);
  EXPECT_TRUE(FrameIsEnabled(skip));
  FrameBroadcastMessage(UI_MSG_CINE_FLAGGED, nullptr, nullptr);
  EXPECT_FALSE(FrameIsEnabled(skip));
  EXPECT_EQ(m_rec.skips, 1);
  FrameDestroy(frame);
}

// Bars along the bottom and top edges, the skip button in the bottom
// right, the subtitle centred in the bottom bar, the count in the top one.
TEST_F(GmCineTest, LayoutInTheBars) {
  m_table.Set(0, 755, u"Skip");
  m_table.Set(0, 913, u"Subtitle");
  uint32_t frame = Open();
  FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)1, nullptr);
  std::u16string line = TextEncodeId(913);
  Send(UI_MSG_CINE_TEXT, {(MsgFieldValue)line.c_str(), 5000});
  Send(UI_MSG_CINE_NOTIFY, {1, 4});
  Run(64);
  FramePoint screen = {};
  FrameGetPlacement(0, nullptr, &screen, nullptr, nullptr);
  const float bar = GmCinematicBarHeight(screen.x, screen.y);
  auto placed = [&](int32_t code, FramePoint *pos, FramePoint *size) {
    FrameGetPlacement(Child(frame, code), pos, size, nullptr, nullptr);
  };
  FramePoint pos = {}, size = {};
  placed(GM_CINE_CHILD_IMAGE_BAR_BOTTOM, &pos, &size);
  EXPECT_EQ(pos.y, 0.0f);
  EXPECT_EQ(size.x, 800.0f);
  EXPECT_FLOAT_EQ(size.y, bar);
  placed(GM_CINE_CHILD_IMAGE_BAR_TOP, &pos, &size);
  EXPECT_FLOAT_EQ(pos.y, 600 - bar);
  placed(GM_CINE_CHILD_BUTTON_SKIP, &pos, &size);
  EXPECT_GT(size.x, 0.0f);
  EXPECT_FLOAT_EQ(pos.x + size.x, 800.0f);
  EXPECT_EQ(pos.y, 0.0f);
  placed(GM_CINE_CHILD_SUBTITLE, &pos, &size);
  EXPECT_GT(size.y, 0.0f);
  EXPECT_FLOAT_EQ(pos.x + size.x / 2, 400.0f);
  EXPECT_FLOAT_EQ(pos.y + size.y / 2, bar / 2);
  placed(GM_CINE_CHILD_TEXT_SKIP_COUNT, &pos, &size);
  EXPECT_FLOAT_EQ(pos.y + size.y / 2, 600 - bar / 2);
  FrameDestroy(frame);
}

TEST_F(GmCineTest, ColourFadesAndTheOpaqueStart) {
  // Play without a loading screen starts behind black.
  uint32_t frame = Open(128 | 0x1000);
  uint32_t image = Child(frame, GM_CINE_CHILD_IMAGE_FADE);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(FrameGetOpacity(image), 1.0f);
  Send(UI_MSG_CINE_FADE, {Seconds(0.25f)});
  EXPECT_TRUE(FrameIsFading(image));
  Run(300);
  EXPECT_EQ(Child(frame, GM_CINE_CHILD_IMAGE_FADE), 0u);

  // A colour fade in over a second.
  Send(UI_MSG_CINE_COLOUR_FADE, {Seconds(1.0f), 0xffffffff, 7});
  image = Child(frame, GM_CINE_CHILD_IMAGE_FADE);
  ASSERT_NE(image, 0u);
  EXPECT_EQ(FrameGetOpacity(image), 0.0f);
  Run(500);
  EXPECT_GT(FrameGetOpacity(image), 0.3f);
  EXPECT_LT(FrameGetOpacity(image), 0.7f);
  // At once: the same image, opaque.
  Send(UI_MSG_CINE_COLOUR_FADE, {Seconds(0.0f), 0xff000000, 0});
  EXPECT_EQ(Child(frame, GM_CINE_CHILD_IMAGE_FADE), image);
  Steps();
  EXPECT_EQ(FrameGetOpacity(image), 1.0f);
  FrameDestroy(frame);
}

// Ctrl+Shift+B toggles the bars, for privileged players only.
TEST_F(GmCineTest, PrivilegedKeyTogglesTheBars) {
  enum : uint32_t { VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12 };
  const struct {
    bool privileged;
    std::vector<uint32_t> modifiers;
    bool toggles;
  } CASES[] = {{true, {VK_CONTROL, VK_SHIFT}, true},
               {true, {VK_SHIFT}, false},
               {true, {VK_CONTROL, VK_SHIFT, VK_MENU}, false},
               {false, {VK_CONTROL, VK_SHIFT}, false}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.modifiers.size() + 10 * c.privileged);
    m_rec.privileged = c.privileged;
    uint32_t frame = Open();
    Run(32);
    for (bool on : {true, false}) {
      for (uint32_t vk : c.modifiers)
        m_rig->Key(vk, true);
      m_rig->Key('B', true);
      m_rig->Key('B', false);
      for (uint32_t vk : c.modifiers)
        m_rig->Key(vk, false);
      Run(32);
      EXPECT_EQ(Child(frame, GM_CINE_CHILD_IMAGE_BAR_BOTTOM) != 0, on && c.toggles);
    }
    // The bars message shows and hides them the same way.
    Send(UI_MSG_CINE_BARS, {1});
    EXPECT_NE(Child(frame, GM_CINE_CHILD_IMAGE_BAR_TOP), 0u);
    Send(UI_MSG_CINE_BARS, {0});
    EXPECT_EQ(Child(frame, GM_CINE_CHILD_IMAGE_BAR_TOP), 0u);
    FrameDestroy(frame);
  }
}

}  // namespace
