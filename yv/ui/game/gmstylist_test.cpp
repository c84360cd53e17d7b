#include "yv/ui/game/gmstylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

uint32_t Word(uint32_t profession, uint32_t sex, uint32_t hairStyle, uint32_t hairColor = 0,
              uint32_t face = 0, uint32_t skin = 0, uint32_t body = 0) {
  return CharCliAppearanceSetSlot(3, profession) | CharCliAppearanceSetSlot(6, sex) |
         CharCliAppearanceSetSlot(2, hairStyle) | CharCliAppearanceSetSlot(1, hairColor) |
         CharCliAppearanceSetSlot(0, face) | CharCliAppearanceSetSlot(7, skin) |
         CharCliAppearanceSetSlot(5, body);
}

struct World {
  uint32_t appearance = 0;
  uint32_t makeovers = 0, sexChanges = 0;
  bool gameMaster = false;
  uint32_t random = 7;
  std::vector<uint32_t> requests, sounds;
} *g_world;

const GmStylistServices FAKES = {
    [] { return g_world->appearance; },
    [](uint32_t feature) {
      return feature == GM_STYLIST_FEATURE_MAKEOVER     ? g_world->makeovers
             : feature == GM_STYLIST_FEATURE_SEX_CHANGE ? g_world->sexChanges
                                                        : 0u;
    },
    [] { return g_world->gameMaster; },
    [](uint32_t word) { g_world->requests.push_back(word); },
    [](uint32_t file) { g_world->sounds.push_back(file); },
    [] { return g_world->random; },
    [] { return 0u; },
    [](uint32_t, uint32_t, uint32_t *shown) {
      *shown = 0;
      return 0u;
    },
    [](uint32_t type) { return type == 45 ? 0u : 1u; },
    [] { return 0u; },
};

class GmStylistTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_world = &m_world;
    m_old = GmStylistSetServices(&FAKES);
  }
  void TearDown() override {
    GmStylistSetServices(m_old);
    g_world = nullptr;
    UiCtlTest::TearDown();
  }
  void Open() {
    m_stylist = FrameCreate(m_parent, 0, 5, GmStylistProc, nullptr, nullptr);
    FrameSetRect(m_stylist, {50, 50}, {650, 550});
    Steps();
    // The test archive has no player assets for these professions: the
    // composite stands in another profession whose colour tables are empty
    // and cannot take a new appearance. The window's rules do not need the
    // preview; the appearances here keep the pickers' swatches as they are.
    FrameDestroy(Child(GM_STYLIST_CHILD_PREVIEW));
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_stylist, code); }
  GmStylistPickerState Picker(int32_t code) const {
    GmStylistPickerState state = {};
    FrameSendMessage(Child(code), GM_STYLIST_PICKER_MSG_GET_STATE, nullptr, &state);
    return state;
  }
  void Pick(int32_t code, uint32_t index) {
    FrameNotifyParent(Child(code), GM_STYLIST_PICKER_NOTIFY_PICKED, (void *)(uintptr_t)index,
                      nullptr);
  }
  std::u16string BoxText() const {
    TArray<char16_t> coded(64);
    FrameSendMessage(FrameGetChild(Child(GM_STYLIST_CHILD_BOX), DLG_MSG_CHILD_TEXT),
                     CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }

  World m_world;
  const GmStylistServices *m_old = nullptr;
  uint32_t m_stylist = 0;
};

// Swatches of styles that hide the hair colour show a plain style; only the
// listed profession, sex and style change.
TEST(GmStylistRules, PreviewHairStyle) {
  const struct {
    uint32_t profession, sex, style, shown;
  } cases[] = {{3, 0, 5, 3},  {3, 1, 5, 5},  {3, 1, 4, 3},  {4, 0, 19, 15}, {4, 1, 19, 19},
               {1, 1, 20, 10}, {2, 1, 22, 2}, {9, 0, 3, 2},  {9, 0, 4, 4},   {10, 1, 6, 3},
               {5, 0, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profession << " " << c.sex << " " << c.style);
    const uint32_t word = Word(c.profession, c.sex, c.style, 9, 2, 4, 3);
    const uint32_t shown = GmStylistPreviewHairStyle(word);
    EXPECT_EQ(CharCliAppearanceGetSlot(2, shown), c.shown);
    EXPECT_EQ(shown, Word(c.profession, c.sex, c.shown, 9, 2, 4, 3));
  }
}

TEST(GmStylistRules, Wrap) {
  const struct {
    uint32_t value, largest, wrapped;
  } cases[] = {{5, 5, 5}, {6, 5, 0}, {0xffffffffu, 5, 5}, {9, 5, 5}, {3, 5, 3}, {16, 15, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(GmStylistWrap(c.value, c.largest), c.wrapped) << c.value << " " << c.largest;
}

// Each value in range replaces its slot of the player's appearance; the
// body size is stored as size - 8; values past their range keep the slot.
TEST_F(GmStylistTest, ComposeAppearance) {
  m_world.appearance = Word(3, 1, 7, 4, 2, 1, 14);
  EXPECT_EQ(GmStylistComposeAppearance(9, 5, 3, 6, 10, false), Word(3, 1, 9, 5, 6, 3, 2));
  EXPECT_EQ(GmStylistComposeAppearance(0, 0, 0, 0, 0, false), Word(3, 1, 0, 0, 0, 0, 8));
  EXPECT_EQ(GmStylistComposeAppearance(64, 32, 32, 32, 16, false), m_world.appearance);
  EXPECT_EQ(GmStylistComposeAppearance(64, 32, 32, 32, 16, true), Word(3, 0, 7, 4, 2, 1, 14));
  EXPECT_EQ(CharCliAppearanceGetSlot(5, GmStylistComposeAppearance(64, 32, 32, 32, 15, false)),
            7u);
}

// Unchanged, Apply is off and no cost shows; a pick turns both on and back.
// With no uses of either feature left, Apply explains so and sends nothing.
TEST_F(GmStylistTest, ApplyWithoutUsesSendsNothing) {
  m_world.appearance = Word(1, 0, 1, 1, 0, 0, 0);  // body size 8
  Open();
  EXPECT_FALSE(FrameIsEnabled(Child(GM_STYLIST_CHILD_APPLY)));
  EXPECT_FALSE(FrameIsShown(Child(GM_STYLIST_CHILD_COST)));
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_HAIR_COLOR).selected, 1u);
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_HAIR_COLOR).largest,
            (int32_t)ConstCharGetCreateCountA(1) - 1);
  Pick(GM_STYLIST_CHILD_HAIR_COLOR, 0);
  EXPECT_TRUE(FrameIsEnabled(Child(GM_STYLIST_CHILD_APPLY)));
  EXPECT_TRUE(FrameIsShown(Child(GM_STYLIST_CHILD_COST)));
  Pick(GM_STYLIST_CHILD_HAIR_COLOR, 1);
  EXPECT_FALSE(FrameIsEnabled(Child(GM_STYLIST_CHILD_APPLY)));
  Pick(GM_STYLIST_CHILD_HAIR_COLOR, 0xffffffffu);  // below the first: the last
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_HAIR_COLOR).selected, ConstCharGetCreateCountA(1) - 1);
  FrameNotifyParent(Child(GM_STYLIST_CHILD_APPLY), 6, nullptr, nullptr);
  ASSERT_TRUE(Child(GM_STYLIST_CHILD_BOX));
  EXPECT_EQ(BoxText(), std::u16string(TextEncodeId(87741)));
  FrameNotifyParent(Child(GM_STYLIST_CHILD_BOX), DLG_MSG_NOTIFY_OK, nullptr, nullptr);
  EXPECT_TRUE(m_world.requests.empty());
  EXPECT_TRUE(m_world.sounds.empty());
  EXPECT_TRUE(FrameIsValid(m_stylist));
}

// With a use left (or as a game master) Apply asks first; yes sends the
// chosen appearance, plays the sound and closes the window.
TEST_F(GmStylistTest, ConfirmedApplySendsTheChoice) {
  const struct {
    uint32_t makeovers, sexChanges;
    bool gameMaster, otherSex;
    uint32_t ask;
  } cases[] = {{1, 0, false, false, 87543}, {0, 1, false, false, 87544},
               {1, 1, false, true, 87544},  {0, 0, true, false, 87544}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.makeovers << " " << c.sexChanges << " " << c.gameMaster);
    m_world = {};
    m_world.appearance = Word(1, 0, 1, 1, 0, 0, 0);
    m_world.makeovers = c.makeovers;
    m_world.sexChanges = c.sexChanges;
    m_world.gameMaster = c.gameMaster;
    Open();
    if (c.otherSex)
      CtlBtnClick(Child(GM_STYLIST_CHILD_OTHER_SEX));
    Pick(GM_STYLIST_CHILD_FACE, 2);
    FrameNotifyParent(Child(GM_STYLIST_CHILD_SIZE), 8, (void *)(uintptr_t)12, nullptr);
    FrameNotifyParent(Child(GM_STYLIST_CHILD_APPLY), 6, nullptr, nullptr);
    EXPECT_EQ(BoxText(), std::u16string(TextEncodeId(c.ask)));
    EXPECT_TRUE(m_world.requests.empty());
    FrameNotifyParent(Child(GM_STYLIST_CHILD_BOX), DLG_MSG_NOTIFY_YES, nullptr, nullptr);
    ASSERT_EQ(m_world.requests.size(), 1u);
    EXPECT_EQ(m_world.requests[0], Word(1, c.otherSex ? 1 : 0, 1, 1, 2, 0, 4));
    EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{144759});
    EXPECT_FALSE(FrameIsValid(m_stylist));
  }
}

// A picker holds one swatch per choice; a left press on a swatch picks it
// and moves the selection; a press past the choices does nothing.
TEST_F(GmStylistTest, SwatchPressPicks) {
  m_world.appearance = Word(1, 0, 1, 1, 0, 0, 0);
  Open();
  // The swatches are the items of the list the picker's view scrolls.
  const uint32_t icons = FrameGetChild(Child(GM_STYLIST_CHILD_FACE), 0);
  ASSERT_TRUE(icons);
  const uint32_t list = CtlViewGetPage(icons);
  const int32_t largest = Picker(GM_STYLIST_CHILD_FACE).largest;
  ASSERT_GT(largest, 0);
  EXPECT_TRUE(CtlFrameListGetItemFrameId(list, (uint32_t)largest));
  EXPECT_FALSE(CtlFrameListGetItemFrameId(list, (uint32_t)largest + 1));
  FrameNotifyParent(CtlFrameListGetItemFrameId(list, (uint32_t)largest), 6, nullptr, nullptr);
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_FACE).selected, (uint32_t)largest);
  EXPECT_TRUE(FrameIsEnabled(Child(GM_STYLIST_CHILD_APPLY)));
  FrameNotifyParent(CtlFrameListGetItemFrameId(list, 0), 6, (void *)1, nullptr);  // right button
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_FACE).selected, (uint32_t)largest);
}

// Random picks stay within each picker's choices, whatever the draw.
TEST_F(GmStylistTest, RandomStaysInRange) {
  for (uint32_t draw : {0u, 7u, 1000003u, 0xfffffffeu}) {
    SCOPED_TRACE(draw);
    m_world.appearance = Word(2, 1, 0, 0, 0, 0, 0);
    m_world.random = draw;
    Open();
    CtlBtnClick(Child(GM_STYLIST_CHILD_RANDOM));
    for (int32_t code = GM_STYLIST_CHILD_HAIR_STYLE; code <= GM_STYLIST_CHILD_SKIN_COLOR; ++code) {
      const GmStylistPickerState state = Picker(code);
      EXPECT_LE((int32_t)state.selected, state.largest) << code;
    }
    FrameDestroy(m_stylist);
  }
}

// The other-sex box recomputes the ranges for that sex and clamps the
// chosen values into them.
TEST_F(GmStylistTest, OtherSexRecomputesRanges) {
  uint32_t profession = 0;
  for (uint32_t p = 1; p <= 10 && !profession; ++p)
    if (ConstCharGetCreateCountB(p, 0) > ConstCharGetCreateCountB(p, 1) &&
        ConstCharGetCreateCountB(p, 1))
      profession = p;
  ASSERT_TRUE(profession) << "no profession with fewer styles for sex 1";
  const uint32_t last = ConstCharGetCreateCountB(profession, 0) - 1;
  m_world.appearance = Word(profession, 0, last);
  Open();
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_HAIR_STYLE).selected, last);
  CtlBtnClick(Child(GM_STYLIST_CHILD_OTHER_SEX));
  const uint32_t other = ConstCharGetCreateCountB(profession, 1) - 1;
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_HAIR_STYLE).largest, (int32_t)other);
  EXPECT_EQ(Picker(GM_STYLIST_CHILD_HAIR_STYLE).selected, other);
  EXPECT_EQ(CharCliAppearanceGetSlot(6, Picker(GM_STYLIST_CHILD_HAIR_STYLE).base), 1u);
  EXPECT_TRUE(FrameIsEnabled(Child(GM_STYLIST_CHILD_APPLY)));
  EXPECT_TRUE(FrameIsShown(Child(GM_STYLIST_CHILD_COST)));
}

}  // namespace
