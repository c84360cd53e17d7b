// A row of skill images with their overlays, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

constexpr uint32_t ANY = ~0u;

// Skills of each frame type, with their icons.
uint32_t FindSkill(uint32_t type, bool elite) {
  for (uint32_t id = 1; id < SKILLS; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && (type == ANY || s->type == type) && ((s->flags & 0x4) != 0) == elite && s->profession != 10)
      return id;
  }
  return 0;
}

using GmCtlSkillImageRender = UiRenderTest;

TEST_F(GmCtlSkillImageRender, SkillBarRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // The sixth skill's icon is still being downloaded.
  uint32_t skills[] = {FindSkill(8, false), FindSkill(4, false), FindSkill(6, false),
                       FindSkill(ANY, true), FindSkill(ANY, false), 0, 0};
  constexpr uint32_t PENDING = 5;
  for (uint32_t id = 1; id < SKILLS && !skills[PENDING]; ++id) {
    uint32_t icon = ConstSkillGet(id)->icons[0];
    bool shared = false;
    for (uint32_t i = 0; i < PENDING; ++i)
      shared = shared || UiSkillGetIconFileId(skills[i]) == icon;
    if (icon && !shared && ConstSkillGet(id)->type == 4)
      skills[PENDING] = id;
  }
  for (uint32_t i = 0; i < std::size(skills) - 1; ++i) {
    ASSERT_TRUE(skills[i]) << i;
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), i % 4,
                           UiSkillGetIconFileId(skills[i]));
  }
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  for (uint32_t i = 0; i < std::size(skills) - 1; ++i) {
    if (i == PENDING)
      continue;
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skills[i]));
  }
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t bar = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameSetRect(bar, {0, 0}, screen);
  const float side = 96, gap = 12;
  const float x0 = (screen.x - std::size(skills) * (side + gap)) / 2;
  for (uint32_t i = 0; i < std::size(skills); ++i) {
    uint32_t style = i < 3 ? (uint32_t)GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME : 0u;
    uint32_t image = FrameCreate(bar, style, (int32_t)i, GmCtlSkillImageProc, nullptr, nullptr);
    FrameSetRect(image, {x0 + i * (side + gap), screen.y / 2 - side / 2}, {side, side});
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skills[i],
                     nullptr);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, (void *)(uintptr_t)(49 + i), nullptr);
  }
  // A duration bar of 5 s out of 10, a second on.
  const float duration[2] = {5, 10};
  FrameSendMessage(FrameGetChild(bar, 0), GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (void *)duration,
                   nullptr);
  // A capture flash at its brightest, a second into its three.
  FrameSendMessage(FrameGetChild(bar, 3), GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr, nullptr);
  Steps(4, false, 250);
  // A recharge a quarter done, one three quarters done, and a desaturated
  // icon.
  float recharge[2] = {7.5f, 10};
  FrameSendMessage(FrameGetChild(bar, 1), GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, recharge, nullptr);
  recharge[0] = 2.5f;
  FrameSendMessage(FrameGetChild(bar, 2), GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, recharge, nullptr);
  FrameSendMessage(FrameGetChild(bar, 4), GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, (void *)1,
                   nullptr);
  // A charge at three fifths over the first icon.
  const uint32_t charge[2] = {75, 125};
  FrameSendMessage(FrameGetChild(bar, 0), GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (void *)charge,
                   nullptr);
  // Marks: active and selected, unavailable, a disabled drop target.
  for (uint32_t msg : {GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED})
    FrameSendMessage(FrameGetChild(bar, 3), msg, (void *)1, nullptr);
  FrameSendMessage(FrameGetChild(bar, 4), GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, (void *)1,
                   nullptr);
  for (uint32_t msg : {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED})
    FrameSendMessage(FrameGetChild(bar, 6), msg, (void *)1, nullptr);
  // Badges: a provided and a required combo; a weapon with the failed
  // cover (the weapon hides the required combo).
  const GmCtlSkillRequirements badges[2] = {{1, 3, GM_CTL_SKILL_WEAPON_NONE, 0}, {4, 2, 6, 1}};
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t child = FrameCreate(FrameGetChild(bar, 1 + i), 0x80,
                                 GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS,
                                 GmCtlSkillRequirementsProc, nullptr, nullptr);
    FrameSetZOrder(child, 1);
    FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET + 1, (void *)&badges[i], nullptr);
  }
  // The animated highlight over the downloading icon.
  FrameSendMessage(FrameGetChild(bar, PENDING), GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT,
                   (void *)1, nullptr);
  Steps(6, false, 0);
  ExpectPicture("yv/ui/game/controls/skill_bar.png");
  FrameDestroy(bar);
}

}  // namespace
