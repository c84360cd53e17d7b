// A skill card, skill progress bars in their states, a row of skill stats
// and selection backgrounds, drawn by the OpenGL device and compared with
// the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frcontent.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlskprogress.h"
#include "yv/ui/game/controls/gmctlskstat.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// The action bar's skins and frame, of the loading screen's generator.
void LoadBarArt(FakeFiles *files, const std::string &folder) {
  // The generator runs as Python source text, so the tools folder has to join sys.path before the
  // import can find uiloadgen. The trailing newline lets the next statement start on its own line.
  const std::string prefix =
      "import sys\nsys.path.insert(0, '" + SourcePath("tools") + "')\nimport uiloadgen\n";
  // The ids given to the generator are the same seven that the loop below reads back. An id added
  // to one place and not the other leaves a picture without its file.
  PythonRun(prefix + "sys.exit(uiloadgen.main(['gen', '" + folder +
            "', '205419', '205420', '205421', '205422', '205423', '205424', '205425']))\n");
  for (uint32_t id = 205419; id <= 205425; ++id)
    files->files[UiIconTestArtName(id)] =
        UiIconTestReadFile(folder + "/" + std::to_string(id) + ".dds");
}

// Paints one opaque rectangle over the whole frame, and only when the bit of layer 0 is dirty. The
// message still goes on to FrameDefProc afterwards.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff20242c, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// The card's two forms: icon at the top left, name and stats beside it,
// the description below them; the tag at the top right.
void RegisterCardForms() {
  FormClearAll();  // forms live for the run: other tests' would stand
  const FrameFormControl controls[] = {
      {GM_CTL_SKILL_CARD_CHILD_ICON, 4, 4, 56, 56, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
      {GM_CTL_SKILL_CARD_CHILD_NAME, 66, 4, 150, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
      {GM_CTL_SKILL_CARD_CHILD_COST, 66, 24, 44, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
      {GM_CTL_SKILL_CARD_CHILD_ACTIVATION, 114, 24, 44, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0,
       0},
      {GM_CTL_SKILL_CARD_CHILD_RECHARGE, 162, 24, 44, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
      {GM_CTL_SKILL_CARD_CHILD_UPKEEP, 210, 24, 44, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
      {GM_CTL_SKILL_CARD_CHILD_DESCRIPTION, 66, 46, 230, 95,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP | FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
      {GM_CTL_SKILL_CARD_CHILD_TAG, 220, 4, 76, 16, FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
  };
  // Both forms share one array, and the count decides what each gets. The tag has to stay the last
  // entry: the second form takes the first 7 of 8 and so leaves it out.
  FormRegister(u"GmCtlSkList-Description-Tag", 300, 145, 8, controls);
  FormRegister(u"GmCtlSkList-Description-NoTag", 300, 145, 7, controls);
}

uint32_t FindSkill(uint32_t skip) {
  // Ids start at 1 because 0 means no skill, and 0 is also the answer when nothing fits. A skill
  // needs an icon, an energy cost and a recharge, so that its card and stats have something to
  // draw.
  for (uint32_t id = 1; id < SKILLS; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && *ConstSkillGetEnergy(s->energyIndex) && s->recharge && id > skip)
      return id;
  }
  return 0;
}

// Fixed answers keep the picture independent of any character: the rank is 0 and the skill is
// available. The entries are positional, so they must follow the order of the members in
// GmCtlSkillCardServices.
const GmCtlSkillCardServices SERVICES = {
    [](uint32_t) {
      // Text 8 is the template "%str1%", which passes the literal through unchanged. The test has
      // to put that template into the table before the card asks for its description. The final 0u
      // ends the argument list.
      return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST,
                              u"Strikes the target for 30 damage. Costs nothing while the "
                              u"target is burning.",
                              0u);
    },
    [](uint32_t, uint32_t) { return TextEncodeId(1); },
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return true; },
    GmCtlSkillCardDefaultFormatSeconds,
    nullptr,
};

using GmCtlSkillCardRender = UiRenderTest;

// Art, texts, archive and services are put in place first, then the device starts, the forms are
// registered and the frames are built. The frames are stepped to a fixed moment before the one
// comparison, so changing a step count changes the picture.
TEST_F(GmCtlSkillCardRender, CardProgressStatsAndSelectionOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("card"));
  StartArt("uiskingen", "skin");
  LoadBarArt(&m_files, m_scratch.Native("bar"));
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // Each call passes the id found before it as the one to skip past, and the test there is
  // strictly greater, so the three ids differ and ascend.
  const uint32_t skills[3] = {FindSkill(0), FindSkill(FindSkill(0)),
                              FindSkill(FindSkill(FindSkill(0)))};
  for (uint32_t i = 0; i < 3; ++i) {
    // Stops before id 0 can reach the icon lookup.
    ASSERT_TRUE(skills[i]) << i;
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), i, UiSkillGetIconFileId(skills[i]));
  }
  UiStringTable &table = Texts();
  const std::pair<uint32_t, const char16_t *> texts[] = {
      {1, u""}, {3, u"-"}, {4, u"%num1%"}, {5, u"-%num1%"}, {8, u"%str1%"}, {858, u"%str1%%%"},
      {903, u"Elite"}};
  for (auto [id, text] : texts)
    table.Set(0, id, text);
  for (uint32_t i = 0; i < 3; ++i)
    table.Set(0, ConstSkillGet(skills[i])->name,
              i == 0   ? u"Flame Strike"
              : i == 1 ? u"Ward"
                       : u"Rush");
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // Cleanup is handed to AtEnd and not written at the bottom, because a failed ASSERT or the skip
  // below returns from the body early.
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  // The skill image puts a pending child on an icon whose file the archive lacks, so the three
  // icons are stored before anything is drawn.
  for (uint32_t skill : skills)
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skill));
  const GmCtlSkillCardServices *previous = GmCtlSkillCardSetServices(&SERVICES);
  AtEnd([previous] { GmCtlSkillCardSetServices(previous); });
  if (!StartGl(false, 480, 320))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  RegisterCardForms();
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t back = FrameCreate(0, 0, 12, BackdropProc, nullptr, nullptr);
  FrameSetRect(back, {0, 0}, screen);

  // The card, top left, with its tag.
  uint32_t card = FrameCreate(back, 0, 1, GmCtlSkillCardProc, nullptr, nullptr);
  // The vertical axis points up. On a screen 320 high the card spans 165 to 310, which leaves 10
  // above it.
  FrameSetRect(card, {10, screen.y - 155}, {300, 145});
  FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, (void *)(uintptr_t)skills[0], nullptr);
  FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, (void *)0x2, nullptr);

  // Progress bars: one filling, one completed, one interrupted and a
  // stacked one in the lower half with its bar above the icon.
  const struct {
    FramePoint pos, size;
    // Sent only to the second and third bars, after the first steps. At creation the four bars are
    // started alike, so completing and interrupting act on progress that is already running.
    uint32_t msg;
  } bars[] = {
      {{320, screen.y - 50}, {150, 40}, GM_CTL_SKILL_PROGRESS_MSG_START},
      {{320, screen.y - 100}, {150, 40}, GM_CTL_SKILL_PROGRESS_MSG_COMPLETE},
      {{320, screen.y - 150}, {150, 40}, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT},
      {{420, 20}, {40, 40}, GM_CTL_SKILL_PROGRESS_MSG_START},
  };
  for (uint32_t i = 0; i < std::size(bars); ++i) {
    uint32_t p =
        FrameCreate(back, 0, (int32_t)(10 + i), GmCtlSkillProgressProc, nullptr, nullptr);
    FrameSetRect(p, bars[i].pos, bars[i].size);
    // There are four bars but three skills; the remainder gives the fourth bar the first skill
    // again.
    FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, (void *)(uintptr_t)skills[i % 3],
                     nullptr);
    float seconds = 2;
    FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
  }

  // Selection backgrounds: hover, selected, both; a row of stats on them.
  const uint32_t types[] = {GM_CTL_SKILL_STAT_ENERGY, GM_CTL_SKILL_STAT_ACTIVATION,
                            GM_CTL_SKILL_STAT_RECHARGE, GM_CTL_SKILL_STAT_ENERGY_UPKEEP,
                            GM_CTL_SKILL_STAT_FIXED_FIVE};
  // Row 0 is hovered, row 1 selected and row 2 both. The rows lie 34 apart, at heights 100, 66 and
  // 32.
  for (uint32_t row = 0; row < 3; ++row) {
    uint32_t sel =
        FrameCreate(back, 0, (int32_t)(20 + row), GmCtlSelectionProc, nullptr, nullptr);
    FrameSetRect(sel, {14, 100 - row * 34.0f}, {280, 26});
    if (row != 1)
      FrameSendMessage(sel, GM_CTL_SELECTION_MSG_SET_HOVER, (void *)1, nullptr);
    if (row != 0)
      FrameSendMessage(sel, GM_CTL_SELECTION_MSG_SET_SELECTED, (void *)1, nullptr);
    for (uint32_t i = 0; i < std::size(types); ++i) {
      GmCtlSkillStatCreate create = {skills[row], types[i]};
      // The codes run 30 to 34, 40 to 44 and 50 to 54, clear of the card, the bars and the
      // selections. FrameGetChild looks children up by code, so they must not collide.
      uint32_t stat = FrameCreate(back, 0, (int32_t)(30 + row * 10 + i), GmCtlSkillStatProc,
                                  &create, nullptr);
      // Stats start at 20, 74, 128, 182 and 236; the last ends at 286, inside the selection's
      // right edge at 294. The offset of 3 centres a height of 20 in 26.
      FrameSetRect(stat, {20 + i * 54.0f, 100 - row * 34.0f + 3}, {50, 20});
    }
  }
  Steps(6);
  // Into the activation and the glows.
  for (uint32_t b = 1; b < 3; ++b)
    FrameSendMessage(FrameGetChild(back, (int32_t)(10 + b)), bars[b].msg, nullptr, nullptr);
  Steps(20);
  ExpectPicture("yv/ui/game/controls/skill_card.png");
  // The frames go first, while the forms and the services they were built with still stand.
  FrameDestroy(back);
  FormClearAll();
}

}  // namespace
