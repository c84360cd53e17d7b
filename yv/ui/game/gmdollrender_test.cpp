// A window with a character doll over its backdrop and a posse roster of
// the player and two heroes, drawn by the OpenGL device and compared with
// the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmposse_test.h"

namespace {

using namespace posse_test;
using GmDollRender = UiRenderTest;

TEST_F(GmDollRender, DollAndRosterRenderOnTheOpenGlDevice) {
  StartArt("gmdollgen", "doll");
  World world;
  world.AddHero(120, PLAYER);
  world.AddHero(121, PLAYER);
  s_world = &world;
  const GmAgentDollServices saved = GmAgentDollSetServices(nullptr);
  const GmAgentDollServices fake = FakeServices();
  GmAgentDollSetServices(&fake);
  AtEnd([saved] {
    GmAgentDollSetServices(&saved);
    s_world = nullptr;
  });
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t window = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameSetRect(window, {0, 0}, screen);

  // The doll: a player of the default look before a slate blue backdrop.
  // The rig has no composite data, so its model is the white stand-in; the
  // big doll hides it to show the backdrop whole, the roster's dolls show
  // it.
  uint32_t doll = FrameCreate(window, DOLL_STYLE_BACKGROUND, 1, GmDollProc,
                              nullptr, nullptr);
  FrameSetRect(doll, {screen.x / 2 - 120, screen.y / 2 - 60}, {240, 300});
  const GmDollColor slate = {0xff5060a0, 1};
  FrameSendMessage(doll, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&slate, nullptr);
  FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, nullptr, nullptr);
  FrameSendMessage(doll, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)-1, nullptr);

  // The roster below it: the player selected, two heroes, five
  // placeholders.
  uint32_t roster = FrameCreate(window, 0, 2, GmPosseRosterProc, nullptr, nullptr);
  FrameSetRect(roster, {screen.x / 2 - 180, 40}, {360, 90});
  FrameSendMessage(roster, POSSE_MSG_SELECT, (void *)(uintptr_t)121, nullptr);
  // The colours settle: the springs take a quarter of a second.
  Steps(30, false, 50);
  ExpectPicture("yv/ui/game/doll_roster.png");
  FrameDestroy(window);
}

}  // namespace
