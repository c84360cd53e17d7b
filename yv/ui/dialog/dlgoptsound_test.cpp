/*
 * Drives the sound options page through the notifications its child controls send, then checks
 * that the sound module, the stored preferences and the controls agree. Each test gets its own
 * page, created after the module's options are reset. Tests call Notify in a child's name and read
 * the outcome through the Snd and Pref getters.
 */
#include "yv/ui/dialog/dlgoptsound.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frplace.h"
#include "engine/sound/sound.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgoptions.h"

namespace {

class DlgOptSoundTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Must come before FrameCreate, so that the page starts from default options and not from what
    // an earlier test set.
    SndResetOptions();
    m_page = FrameCreate(m_parent, 0, 2, DlgOptSoundProc, nullptr, nullptr);
    FrameSetRect(m_page, {0, 0}, {400, 560});
    Steps(2);
  }
  void TearDown() override {
    SndResetOptions();
    UiCtlTest::TearDown();
  }
  uint32_t Child(int32_t code) { return FrameGetChild(m_page, code); }
  // What the control reports when the player moves or clicks it.
  void Notify(int32_t code, uint32_t id, int32_t a = 0) {
    // The number travels in the pointer itself, so a receiver must convert the pointer, not
    // dereference it.
    FrameNotifyParent(Child(code), id, (void *)(intptr_t)a, nullptr);
  }
  uint32_t m_page = 0;
};

TEST_F(DlgOptSoundTest, SlidersSetTheSoundModuleAndThePreference) {
  const struct {
    int32_t slider;
    int32_t type;  // -1: master
    uint32_t pref;
  } CASES[] = {
      {DLG_SOUND_CHILD_MUSIC, 3, DLG_SOUND_PREF_VOL_MUSIC},
      {DLG_SOUND_CHILD_BACKGROUND, 0, DLG_SOUND_PREF_VOL_BACKGROUND},
      {DLG_SOUND_CHILD_EFFECT, 1, DLG_SOUND_PREF_VOL_EFFECT},
      {DLG_SOUND_CHILD_DIALOG, 4, DLG_SOUND_PREF_VOL_DIALOG},
      {DLG_SOUND_CHILD_UI, 2, DLG_SOUND_PREF_VOL_UI},
      {DLG_SOUND_CHILD_MASTER, -1, DLG_SOUND_PREF_VOL_MASTER},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.slider);
    Notify(c.slider, CTL_SLIDER_NOTIFY_CHANGED, 37);
    EXPECT_EQ(PrefGetValue(c.pref), 37u);
    // The master volume has no type to query, so only its preference is checked. For the others,
    // 37 percent is stored as 37 but reaches the module as the fraction 0.37.
    if (c.type >= 0) {
      EXPECT_NEAR(SndGetTypeVolume(c.type), 0.37f, 0.001f);  // kept as millibels
    }
  }
  // Quality.
  Notify(DLG_SOUND_CHILD_QUALITY, CTL_SLIDER_NOTIFY_CHANGED, 2);
  EXPECT_EQ(SndGetQuality(), 2u);
  EXPECT_EQ(PrefGetValue(DLG_SOUND_PREF_QUALITY), 2u);
}

TEST_F(DlgOptSoundTest, CheckBoxesSetTheSwitches) {
  // Checked focus box: sound stops without focus, stored inverted.
  PrefSetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS, 1);
  Notify(DLG_SOUND_CHILD_FOCUS, CTL_BTN_NOTIFY_CHECKED);
  EXPECT_EQ(PrefGetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS), 0u);
  EXPECT_FALSE(SndGetGlobalFocus());
  Notify(DLG_SOUND_CHILD_FOCUS, CTL_BTN_NOTIFY_UNCHECKED);
  EXPECT_NE(PrefGetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS), 0u);
  EXPECT_TRUE(SndGetGlobalFocus());

  Notify(DLG_SOUND_CHILD_STEREO, CTL_BTN_NOTIFY_CHECKED);
  EXPECT_NE(PrefGetFlag(DLG_SOUND_PREF_OPTIMIZE_STEREO), 0u);
  EXPECT_TRUE(SndGetOptimizeStereo());

  // Unchecking hardware 3-D takes the reverb box with it but leaves the
  // stored reverb setting alone.
  PrefSetFlag(DLG_SOUND_PREF_EAX, 1);
  CtlBtnSetChecked(Child(DLG_SOUND_CHILD_REVERB), true);
  // Enabled by hand first: without hardware channels the page leaves this box disabled, and the
  // check for that below would pass even if the notification did nothing.
  FrameEnable(Child(DLG_SOUND_CHILD_REVERB), true);
  Notify(DLG_SOUND_CHILD_HARDWARE_3D, CTL_BTN_NOTIFY_UNCHECKED);
  EXPECT_FALSE(CtlBtnIsChecked(Child(DLG_SOUND_CHILD_REVERB)));
  EXPECT_FALSE(FrameIsEnabled(Child(DLG_SOUND_CHILD_REVERB)));
  EXPECT_NE(PrefGetFlag(DLG_SOUND_PREF_EAX), 0u);
  EXPECT_EQ(PrefGetFlag(DLG_SOUND_PREF_HARDWARE_3D), 0u);
}

// This machine's output has no hardware 3-D channels: both boxes stay
// disabled, and the page works without them.
TEST_F(DlgOptSoundTest, WithoutHardwareChannelsTheBoxesStayDisabled) {
  ASSERT_LE(SndDeviceGetChannelCount(), 15);
  EXPECT_FALSE(FrameIsEnabled(Child(DLG_SOUND_CHILD_HARDWARE_3D)));
  EXPECT_FALSE(FrameIsEnabled(Child(DLG_SOUND_CHILD_REVERB)));
  EXPECT_TRUE(FrameIsEnabled(Child(DLG_SOUND_CHILD_STEREO)));
  // No plug-in: the status window is empty and takes no room.
  uint32_t status = Child(DLG_SOUND_CHILD_MUSIC_STATUS);
  ASSERT_TRUE(status);
  EXPECT_FALSE(FrameGetChild(status, 0));
  // Starts at 1 by 1 so that the zeros must come from the measuring.
  FramePoint size = {1, 1};
  FrameMeasure(&size, status, {100, 100});
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);
}

TEST_F(DlgOptSoundTest, RestoreDefaultsWritesTheModulesValues) {
  // Module and preference are moved together (0.2 with 20, 0.1 with 10), so the restore has to
  // write both sides.
  SndSetMasterVolume(0.2f);
  PrefSetValue(DLG_SOUND_PREF_VOL_MASTER, 20);
  SndSetTypeVolume(3, 0.1f);
  PrefSetValue(DLG_SOUND_PREF_VOL_MUSIC, 10);
  SndSetGlobalFocus(false);
  PrefSetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS, 0);
  Notify(DLG_SOUND_CHILD_RESTORE, CTL_BTN_NOTIFY_CLICK);
  EXPECT_EQ(PrefGetValue(DLG_SOUND_PREF_VOL_MASTER), 100u);
  // Rounds to a whole percent: 0.496 gives 49.6, plus 0.5 is 50.1, cut to 50.
  uint32_t music = (uint32_t)(SndGetTypeVolume(3) * 100 + 0.5f);
  // If the default were 10 as well, the next check would pass without any restore.
  EXPECT_NE(music, 10u);
  EXPECT_EQ(PrefGetValue(DLG_SOUND_PREF_VOL_MUSIC), music);
  EXPECT_EQ(PrefGetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS) != 0, SndGetGlobalFocus());
  // The controls show the module again.
  int32_t shown = -1;
  // A slider that did not answer would leave -1, which no volume matches.
  FrameSendMessage(Child(DLG_SOUND_CHILD_MUSIC), CTL_SLIDER_MSG_GET_VALUE, &shown, nullptr);
  EXPECT_EQ(shown, (int32_t)music);
  EXPECT_EQ(CtlBtnIsChecked(Child(DLG_SOUND_CHILD_FOCUS)), !SndGetGlobalFocus());
}

}  // namespace
