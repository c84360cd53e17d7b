// The deck builder in an outpost as the player sees it first: the label and
// the secondary-profession chooser, the attribute points, the header toggle
// and the eight bar skills with their descriptions, drawn by the OpenGL
// device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/bitarray.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskdeck.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// The one agent of this test. The deck's services, the skill list's services and the create record
// must all name the same number, since an agent that is neither the controlled character nor an
// active hero lists no skills.
constexpr uint32_t PLAYER = 100;
// Skill id by bar slot, read through the barSlot answer below. Zero means an empty slot, so a slot
// the test leaves alone shows the empty-slot text.
uint32_t s_bar[8];
// The unlocks answer returns a reference, so the empty array needs static storage rather than a
// temporary inside the lambda.
const CBitArray s_noUnlocks;

// Plain skills with icons of profession 1.
std::vector<uint32_t> BarSkills() {
  std::vector<uint32_t> skills;
  // Takes the lowest matching ids in ascending order, so the same skill table gives the same four
  // skills on each run, as the picture comparison needs. A table with too few matches gives a
  // shorter list, which the test rejects.
  for (uint32_t id = 1; id < SKILLS && skills.size() < 4; ++id) {
    const ConstSkill *s = ConstSkillGet(id);
    if (s->icons[0] && s->profession == 1 && !(s->flags & 4))
      skills.push_back(id);
  }
  return skills;
}

// Filled by position: the entries must keep the field order of GmDeckServices. The two flag
// preferences and the skill records come from the real modules, so the test sets the view through
// PrefSetFlag. The points answers 12 and 200 read "Attribute Points: 12 of 200" in the picture.
const GmDeckServices SERVICES = {
    [] { return PLAYER; },
    [](uint32_t) { return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Aria", 0u); },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 2u; },
    [](uint32_t) { return (1u << 2) | (1u << 3) | (1u << 4); },
    [](uint32_t, uint32_t) {},
    [](uint32_t profession) { return 1000 + profession; },
    [](uint32_t *) -> const CharCliHero * { return nullptr; },
    [](uint32_t) -> const CharCliHero * { return nullptr; },
    [](uint32_t) -> const CharCliHeroPoolEntry * { return nullptr; },
    [](uint32_t) { return 12; },
    [](uint32_t) { return 200u; },
    [](uint32_t, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
      *skill = s_bar[hotKey];
      *copy = 0;
    },
    [](uint32_t *, uint32_t *, uint32_t *) { return false; },
    []() -> const CBitArray & { return s_noUnlocks; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return 0u; },  // an outpost
    [] { return false; },
    PrefGetFlag,
    PrefSetFlag,
    [](uint32_t) { return 0u; },
    [](uint32_t, const char16_t *) {},
    ConstSkillGet,
    [](uint32_t) { return 0u; },
    [](TArray<uint32_t> *, uint32_t, uint32_t, uint32_t, bool) {},
};

using GmSkDeckRender = UiRenderTest;

TEST_F(GmSkDeckRender, DeckBuilderInAnOutpost) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmskdeckgen", m_scratch.Native("deck"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  std::vector<uint32_t> skills = BarSkills();
  // The names and the bar slots below are indexed by position in this list, so exactly four skills
  // are needed.
  ASSERT_EQ(skills.size(), 4u);
  UiStringTable &table = Texts();
  // Profession names sit at 1000 plus the profession, matching the professionName answer: the
  // allowed bits 2, 3 and 4 lead to texts 1002 to 1004, and primary profession 1 to text 1001.
  for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
           {1, u""}, {3, u""}, {8, u"%str1%"}, {1001, u"Swordsman"}, {1002, u"Archer"},
           {1003, u"Mender"}, {1004, u"Gravecaller"}, {35886, u"Skills and Attributes"},
           {44161, u"Secondary Profession:"}, {44162, u"%str1% / %str2%"},
           {57737, u"Attribute Points: %num1% of %num2%"}, {44160, u"Skills of %str1%"},
           {58889, u"%str1%<br>%str2%"}, {58888, u"Empty slot: open the skill list to fill it."},
           {4, u"%num1%"}, {859, u"%num1%...%num2%"}, {876, u"%str2%%str3%"},
           {877, u"%str2%%str3%"}, {878, u""}, {97702, u""}})
    table.Set(0, id, text);
  // Every type line reads the same here.
  for (uint32_t id : {911u, 912u, 913u, 914u, 915u, 916u, 917u, 918u, 919u, 920u, 921u, 922u,
                      948u, 36630u, 36631u, 36632u, 36633u, 40705u, 40706u})
    table.Set(0, id, u"Skill");
  const char16_t *names[] = {u"Swift Cut", u"Whirling Edge", u"Steady Guard", u"Battle Rage"};
  for (uint32_t i = 0; i < skills.size(); ++i) {
    const ConstSkill *s = ConstSkillGet(skills[i]);
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), i, UiSkillGetIconFileId(skills[i]));
    table.Set(0, s->name, names[i]);
      table.Set(0, s->description, u"Strikes the foe and leaves it bleeding for a while.");
    table.Set(0, s->conciseDescription, u"Strike; the foe bleeds.");
    // The first three skills go to slots 0 to 2 and the fourth to slot 5. Slots 3, 4, 6 and 7 stay
    // empty, so the picture covers empty slots both between and after filled ones.
    s_bar[i == 3 ? 5 : i] = skills[i];
  }
  GmDeckSetServices(&SERVICES);
  AtEnd([] { GmDeckSetServices(nullptr); });
  // Null entries leave out the roster, the attribute list and the template control, so the window
  // edits the agent of its create record. The table is static and so still exists when the
  // clean-up steps run.
  static const GmDeckControlProcs NO_ROSTER = {GmSkillBarProc, nullptr, nullptr, nullptr};
  GmDeckSetControlProcs(&NO_ROSTER);
  AtEnd([] { GmDeckSetControlProcs(nullptr); });
  // The skill list asks its own service table. This one copies the table that was installed and
  // replaces the answers that must agree with SERVICES: the same agent, professions 1 and 2, and
  // no heroes.
  static const GmCtlSkillListServices LIST = [] {
    GmCtlSkillListServices svc = *GmCtlSkillListSetServices(nullptr);
    svc.controlledAgent = [] { return PLAYER; };
    svc.missionId = [] { return 0u; };
    svc.primaryProfession = [](uint32_t) { return 1u; };
    svc.secondaryProfession = [](uint32_t) { return 2u; };
    svc.enumActiveHeroes = [](uint32_t *) -> const CharCliHero * { return nullptr; };
    svc.activeHeroByAgent = [](uint32_t) -> const CharCliHero * { return nullptr; };
    svc.attribGet = [](uint32_t, uint32_t) -> const CharCliAttrib * { return nullptr; };
    return svc;
  }();
  GmCtlSkillListSetServices(&LIST);
  AtEnd([] { GmCtlSkillListSetServices(nullptr); });
  GmContextCreate();
  AtEnd([] { GmContextDestroy(); });
  // The skill bar asks the mission client: one with no map.
  static const MissionCliHost MISSION_HOST = {};
  MissionCliSetHost(&MISSION_HOST);
  AtEnd([] { MissionCliSetHost(nullptr); });
  uint32_t error = 0;
  // Opened for writing as well, because the loop below stores the skill icons in it.
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  for (uint32_t skill : skills)
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skill));
  if (!StartGl(true, 560, 720))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // With flag 12 clear the window opens in its text view, which shows the bar skills with their
  // descriptions instead of the list. Set here so that a value left by another test cannot change
  // the picture.
  PrefSetFlag(11, 0);
  PrefSetFlag(12, 0);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The group header's design, as the game's form file gives it.
  uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
  // Laid out for the 220 by 24 design size: the 16-high expand button at 4 leaves 4 above and
  // below, and the name starts at 22 and runs 198 to the right edge.
  const FrameFormControl header[] = {
      {UI_GROUP_CHILD_EXPAND, 0, 4, 16, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 16, 16},
      {UI_GROUP_CHILD_NAME, 22, 0, 198, 24,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 24},
  };
  // The form is registered under its name before the deck builder is created; the frame that
  // carried the design is not needed afterwards. The count 2 must match the entries of header.
  FrameSetFormFromMemory(design, u"UiCtlGroupHeader", 220, 24, 2, header);
  FrameDestroy(design);
  uint32_t record[1] = {PLAYER};
  uint32_t deck = FrameCreate(0, FRAME_STYLE_POPUP, 28, GmDeckBuilderProc, record, u"DeckBuilder");
  ASSERT_TRUE(deck);
  FrameAddClass(deck, UiCtlDlgProc, 89);
  // Leaves a margin of 10 on each side of the screen. The window's size follows the size given to
  // StartGl, so changing that changes the picture.
  FrameSetRect(deck, {10, 10}, {screen.x - 20, screen.y - 20});
  Steps(12);
  ExpectPicture("yv/ui/game/deck_builder.png");
  FrameDestroy(deck);
}

}  // namespace
