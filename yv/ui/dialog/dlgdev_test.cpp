/*
 * Checks the sound dialog through its child controls and the text-style dialog through its
 * description text and its list of samples. The sound tests move a slider, send the dialog the
 * change notification and read the texts that the dialog writes in reply. The distance settings
 * outlive the dialog, so a test that changes them must set them back before it ends. The
 * description test needs no frames and calls the formatting function directly.
 */
#include "yv/ui/dialog/dlgdev.h"

#include <gtest/gtest.h>

#include "base/rtl/str.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frplace.h"
#include "engine/controls/ctltext.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

class DlgDevTest : public UiCtlTest {
protected:
  // Coded texts are made on the test's thread in the event context's.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
  }
  uint32_t OpenSound() { return FrameCreate(m_parent, 0, 5, DlgDevSoundProc, nullptr, nullptr); }
  std::u16string Text(uint32_t dlg, int32_t code) {
    TArray<char16_t> text;
    CtlTextGetText(FrameGetChild(dlg, code), &text);
    // An empty array may have no buffer, so the string is built only when there is text.
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
  // A slider dragged to a value: the dialog hears notification 7.
  void Drag(uint32_t dlg, int32_t code, int32_t value) {
    uint32_t slider = FrameGetChild(dlg, code);
    CtlSliderSetValue(slider, value);
    FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, (void *)(intptr_t)value, nullptr);
  }
};

// Each setting has three codes in a row: label, slider at +1 and value at +2. The categories
// follow the same pattern from code 14, so category 5 has its slider at 14 + 15 + 1 = 30.
TEST_F(DlgDevTest, SlidersSetTheDistanceModelAndReopeningKeepsIt) {
  uint32_t dlg = OpenSound();
  EXPECT_TRUE(FrameTestStyles(dlg, 0x20)) << "a pop-up";
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_FALLOFF), u"FallOff");
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_FALLOFF + 2), u"1.00");
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_MINDIST + 2), u"30%");
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_DEFDIST + 2), u"90'");
  // The minimum is a percentage of the default distance: 30% of 90 feet is 27, and after the drag
  // to 100 feet below it is 30. The maximum of 1080 is twelve times 90.
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_DEF_MIN_TEXT), u"DefMinDist: 27.00'");
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_DEF_MAX_TEXT), u"DefMaxDist: 1080.00'");
  // 22 is the last of the 23 categories, so this also checks that the list reaches its end.
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 22), u"speech");

  // The fall-off is held in hundredths, so 250 reads as 2.50.
  Drag(dlg, DLG_DEV_SOUND_FALLOFF + 1, 250);
  Drag(dlg, DLG_DEV_SOUND_DEFDIST + 1, 100);
  Drag(dlg, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 5 + 1, -1200);
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_FALLOFF + 2), u"2.50");
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_DEF_MIN_TEXT), u"DefMinDist: 30.00'");
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 5 + 2), u"-1200");
  EXPECT_EQ(DlgDevSoundGetCategory(5), -1200);
  FrameDestroy(dlg);

  // Reopened: the distance settings stay, the categories start at 0.
  dlg = OpenSound();
  EXPECT_EQ(DlgDevSoundGetSettings().fallOff, 250u);
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_FALLOFF + 2), u"2.50");
  EXPECT_EQ(CtlSliderGetValue(FrameGetChild(dlg, DLG_DEV_SOUND_DEFDIST + 1)), 100);
  EXPECT_EQ(DlgDevSoundGetCategory(5), 0);
  EXPECT_EQ(Text(dlg, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 5 + 2), u"0");
  // Put the defaults back for the tests after this one.
  Drag(dlg, DLG_DEV_SOUND_FALLOFF + 1, 100);
  Drag(dlg, DLG_DEV_SOUND_DEFDIST + 1, 90);
  FrameDestroy(dlg);
}

TEST_F(DlgDevTest, OpeningTheSoundDialogTwiceAsserts) {
  // In this style the child process runs the test binary afresh instead of continuing from a fork,
  // which suits a process that has threads. Both openings stand inside the statement, so the
  // parent process opens no dialog.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        OpenSound();
        OpenSound();
      },
      "!s_instance\\+\\+");
}

TEST(DlgDevText, DescriptionNamesStyleFontEffectsColourAndHeight) {
  // The cases cover known effects, a known one beside an unknown bit (0x201 gives Bold and a
  // question mark), an unknown bit alone, and no effects, where the brackets are left out.
  const struct {
    uint32_t style, font, flags;
    const char16_t *effects;
  } CASES[] = {
      {0, 0, 0x3, u"    * Effects: 0x3 (Bold, Hotkey)\n"},
      {3, 7, 0x201, u"    * Effects: 0x201 (Bold, ?)\n"},
      {11, 2, 0x200, u"    * Effects: 0x200 (?)\n"},
      {12, 9, 0x180, u"    * Effects: 0x180 (Strikeout, Underline)\n"},
      {14, 5, 0, u"    * Effects: 0\n"},
  };
  const char16_t *const STYLES[] = {u"BODY", nullptr, nullptr, u"CONTROL"};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.style);
    ConstTxtStyle record = {c.style, c.font, c.flags, 0x12, 0x3, 0xAB, u"unused"};
    std::u16string text = DlgDevTextDescribe(c.style, record, 17.25f);
    // Gives names only for the styles used in the cases; style 12 has none here and must come out
    // as a question mark.
    std::u16string style = c.style < 4 && STYLES[c.style] ? STYLES[c.style]
                           : c.style == 11             ? u"CINECAPTION"
                                                       : u"?";
    std::u16string font = c.font == 0 ? u"BODY" : c.font == 7 ? u"BANNER" : c.font == 2 ? u"TITLEBAR"
                          : c.font == 5                        ? u"CINECAPTION"
                                                               : u"?";
    char16_t head[128];
    StrPrintf(head, 128, u"    * Style: %s (%u)\n    * Font: %s (%u)\n", style.c_str(), c.style,
              font.c_str(), c.font);
    // A height of 17.25 lies half way between two one-decimal values, and the expected text is
    // 17.2.
    EXPECT_EQ(text, std::u16string(head) + c.effects +
                        u"    * Color (RGB): 0x123AB (18, 3, 171)\n    * Height: 17.2\n\n");
  }
}

TEST_F(DlgDevTest, TextStyleDialogListsEveryStyleAndTag) {
  uint32_t dlg = FrameCreate(m_parent, 0, 6, DlgDevTextProc, nullptr, nullptr);
  EXPECT_TRUE(FrameTestStyles(dlg, 0x20));
  uint32_t view = FrameGetChild(dlg, 0);
  ASSERT_NE(view, 0u);
  uint32_t page = 0;
  // The view hands back its page frame through the last argument; the samples are children of that
  // page.
  FrameSendMessage(view, 0x7ffffffc, nullptr, &page);
  ASSERT_NE(page, 0u);
  uint32_t items = 0;
  // The loop tries one code more than there are items: 2 * 15 + 15 = 45 items, but codes 0 to 45.
  // An extra child at code 45 would raise the count and fail the test.
  for (uint32_t code = 0; code < 2 * DLG_DEV_TEXT_STYLES + DLG_DEV_TEXT_TAGS + 1; ++code)
    items += FrameGetChild(page, (int32_t)code) != 0;
  EXPECT_EQ(items, 2 * DLG_DEV_TEXT_STYLES + DLG_DEV_TEXT_TAGS);
  // Each style takes two codes, so the sample of style 13 is at 26, and it must be drawn in that
  // very style.
  EXPECT_EQ(FrameGetTextStyleIndex(FrameGetChild(page, 2 * 13)), 13);
  FrameDestroy(dlg);
}

}  // namespace
