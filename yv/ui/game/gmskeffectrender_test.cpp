// An effects strip of three icons (morale, the counter and a timed skill
// effect), drawn by the OpenGL device and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Renders an effects strip against faked services and compares the frame with a stored picture.
// The test first generates the art and a data archive, picks a skill and installs the fakes; only
// then does it start the device and create the strip over a black backdrop. The fakes read s_skill
// and s_now when they are called, so the skill chosen in the test body reaches them, and the
// unmoving clock keeps the timed effect at the same point in each frame.
constexpr uint32_t AGENT = 40;
uint32_t s_skill;
uint32_t s_now = 100000;

// Built from an empty record, so a service that is not set here stays null.
const GmEffectServices RENDER_FAKES = [] {
  GmEffectServices s = {};
  s.buffEnumSource = [](uint32_t, uint32_t *) -> const CharCliBuffSource * { return nullptr; };
  s.buffEnumTarget = [](uint32_t agent, uint32_t *cursor) -> const CharCliBuffTarget * {
    // Ten seconds of twenty left.
    static CharCliBuffTarget buff;
    buff = {s_skill, 8, 1, 0, 20, s_now - 10000};
    // The cursor moves on only for AGENT: the first call gives the effect, the second finds the
    // cursor at 1 and ends the walk with null.
    return agent == AGENT && (*cursor)++ == 0 ? &buff : nullptr;
  };
  s.counterValue = [](uint32_t) { return 3u; };
  s.morale = [](uint32_t) { return 85u; };
  s.controlledAgent = [] { return AGENT; };
  s.prefFlag = [](uint32_t) { return 0u; };
  s.nowMs = [] { return s_now; };
  s.addRecentSkill = [](uint32_t) {};
  return s;
}();

// The HUD's place: black, drawn every pass so that the icons' pop-ins
// leave nothing behind.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff000000, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

using GmEffectRender = UiRenderTest;

TEST_F(GmEffectRender, EffectsStripRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmskeffectgen", m_scratch.Native("fx"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // Takes the first skill of type 3 that has an icon. Id 0 is passed over because s_skill uses 0
  // for "not found yet".
  for (uint32_t id = 1; id < SKILLS && !s_skill; ++id)
    if (ConstSkillGet(id)->icons[0] && ConstSkillGet(id)->type == 3)
      s_skill = id;
  ASSERT_TRUE(s_skill);
  UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), 1, UiSkillGetIconFileId(s_skill));
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(s_skill));
  Texts().Set(0, 4, u"%num1%");
  // The fakes must be in place before the strip is created, and the old services go back at the
  // end so that later tests do not see them.
  const GmEffectServices *old = GmEffectSetServices(&RENDER_FAKES);
  AtEnd([old] { GmEffectSetServices(old); });
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t parent = FrameCreate(0, 0, 7, BackdropProc, nullptr, nullptr);
  FrameSetRect(parent, {0, 0}, screen);
  uint32_t agent = AGENT;
  uint32_t strip = FrameCreate(parent, 0, 75, GmEffectMonitorProc, &agent, nullptr);
  const float side = 96;
  FrameSendMessage(strip, GM_EFFECT_MSG_SET_ICON_MAX, (void *)&side, nullptr);
  // With 96 a side the strip starts 144 left of the middle, half the width of three icons, though
  // it is 384 wide.
  FrameSetRect(strip, {screen.x / 2 - 1.5f * side, screen.y / 2 - side / 2}, {4 * side, side});
  // Past the icons' half-second pop-in.
  Steps(40, true, 16);
  ExpectPicture("yv/ui/game/effects_strip.png");
  FrameDestroy(parent);
}

}  // namespace
