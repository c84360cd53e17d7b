// The game selection window with games in two categories and the card of
// the selected one, drawn by the OpenGL device and compared with the
// picture kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "base/rtl/file.h"
#include "yv/composite/cpscache.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/game/observe/obgame.h"
#include "yv/ui/game/observe/obparty.h"
#include "yv/ui/game/observe/obpool.h"
#include "yv/ui/game/observe/obselect.h"
#include "yv/ui/game/party/ptutil.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// Fills its frame with one flat colour when the lowest layer is redrawn, so the picture has a
// known background behind the window. Each message, the draw included, still goes on to the
// default procedure.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// The games the services hand out. A map keeps them in key order and leaves its elements where
// they are when others are added, so pointers given to the window hold until the map is cleared.
std::map<uint32_t, MissionCliObservableGame> g_games;

const MissionCliObservableGame *FindGame(uint32_t key) {
  auto it = g_games.find(key);
  return it == g_games.end() ? nullptr : &it->second;
}

// Adds the cape pictures to the shared rendering fixture. A test calls LoadCapePictures before it
// starts drawing.
class ObRender : public UiRenderTest {
protected:
  // The pictures a guild cape is painted from (shapes, patterns, trims and
  // emblems, at the game's file ids) as the local data makes them, in the
  // fake files and in the data archive, where the cape painter looks.
  void LoadCapePictures() {
    // Writes a Python list literal from file(0) to file(count - 1). Files 7 and 9 give "[7,9,]",
    // where Python accepts the last comma, and a count of 0 gives "[]".
    auto numbers = [](uint32_t count, auto file) {
      std::string line;
      for (uint32_t i = 0; i < count; ++i)
        line += std::to_string(file(i)) + ",";
      return "[" + line + "]";
    };
    const uint32_t shapes = ConstGuildGetCapeShapeCount();
    const std::string folder = m_scratch.Native("capes");
    // The script saves each texture under its id as the file name and prints that id. The returned
    // lines therefore serve both as ids and as names of the files to read back.
    const std::vector<std::string> ids = PythonRun(
        "import sys, os\nsys.path.insert(0, '" + SourcePath("tools") + "')\nimport vnguildgen\n"
        "os.makedirs('" + folder + "')\ntextures = vnguildgen.tabard_textures(" +
        numbers(shapes, [](uint32_t i) { return ConstGuildGetCapeShape(i)[0]; }) + ", " +
        numbers(shapes, [](uint32_t i) { return ConstGuildGetCapeShape(i)[1]; }) + ", " +
        numbers(ConstGuildGetCapeTrimCount(), ConstGuildGetCapeTrim) + ", " +
        numbers(ConstGuildGetEmblemCount(), ConstGuildGetEmblemFile) +
        ")\nfor i, b in textures.items():\n    open('%s/%d' % ('" + folder +
        "', i), 'wb').write(b)\n    print(i)\n");
    // With no ids the loop below would do nothing, and the trouble would show only as a cape
    // missing from the picture.
    ASSERT_FALSE(ids.empty());
    for (const std::string &line : ids) {
      uint32_t id = (uint32_t)std::stoul(line);
      std::vector<uint8_t> bytes = UiIconTestReadFile(folder + "/" + line);
      m_files.files[UiCtlTestArtName(id)] = bytes;
      if (HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        HandleClose(file);
      }
    }
    // Capes composed from these pictures are dropped from the cache at the end, so a later test
    // does not find them there.
    AtEnd([] { CompositeTextureCacheClear(); });
  }
};

// Three games go into g_games and reach the window through the services. The broadcast makes the
// window read them, fill its list and, as nothing is selected yet, ask the list to select its
// first game, whose card is then part of the picture.
TEST_F(ObRender, GamesInTwoCategoriesWithTheCard) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "observegen", m_scratch.Native("obart"));
  UiArtGenLoad(&m_files, "uiicongen", m_scratch.Native("icons"));
  LoadCapePictures();
  StartArt("uiskingen", "skin");
  ObServices services = {};
  services.findGame = FindGame;
  services.gameCount = [] { return (uint32_t)g_games.size(); };
  // Indexes count through the map in key order. The index must be below gameCount, since advancing
  // past the end of the map is undefined.
  services.gameAt = [](uint32_t index) {
    auto it = g_games.begin();
    std::advance(it, index);
    return (const MissionCliObservableGame *)&it->second;
  };
  services.refreshGames = [] {};
  services.observe = [](uint32_t) {};
  // The clock stands still, so a text worked out from it is the same on each run.
  services.clockMs = [] { return 5000u; };
  const ObServices *saved = ObSetServices(&services);
  // The pool is static, so keys left by an earlier test would otherwise still be in it.
  ObRandomPoolClear();
  // Every map shows the picture the icon art has.
  UiMapThumbnailFileProc savedPicture =
      UiMapThumbnailSetFileProc([](uint32_t) { return (uint32_t)UI_MAP_THUMB_ART_DEFAULT; });
  UiServicesEdit()->dnRequestFile = [](uint32_t, uint32_t) {};
  // Set up before StartGl can skip the test, so the saved services and the picture function are
  // put back on that path too. The saved pointers are captured by value and do not depend on the
  // test's locals.
  AtEnd([saved, savedPicture] {
    ObRandomPoolClear();
    ObSetServices(saved);
    UiMapThumbnailSetFileProc(savedPicture);
    UiResetServices();
    g_games.clear();
  });
  const uint32_t lang = Texts().Language();
  // The text id of the name of map 1, the map each game below is played on. Taking it from the
  // constants lets the text table below name the map under the id that the map itself carries.
  const uint32_t mapName = ConstMissionGetClientData(1)->words[29];
  for (auto [id, text] : {std::pair{831u, u"Games you can watch"}, {832u, u"No games"},
                          {40u, u"Close"}, {827u, u"Observe"}, {833u, u"versus"},
                          {834u, u"(nobody)"}, {835u, u"%str1% vs %str2%"},
                          {829u, u"Started %str1%"}, {1635u, u"%num1% %str1% ago"},
                          {1637u, u"minutes"}, {ConstObserveGetTypeName(5), u"Harvest Games"},
                          {2663u, u"Special events"},
                          {ConstObserveGetCategoryName(2), u"Team battles"},
                          {901u, u"Iron Wolves"}, {902u, u"Red Herons"}, {903u, u"Grey Owls"},
                          {904u, u"Sun Guard"}, {905u, u"Night Fox"}, {mapName, u"Aspen Field"},
                          {50512u, u"Observe automatically"}, {691u, u"Map"}})
    Texts().Set(lang, id, text);
  if (!StartGl(true, 480, 400))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // The group header's design, as the game's form file gives it.
  uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
  const FrameFormControl header[] = {
      {UI_GROUP_CHILD_EXPAND, 0, 4, 16, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 16, 16},
      {UI_GROUP_CHILD_NAME, 22, 0, 198, 24,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 24},
  };
  FrameSetFormFromMemory(design, u"UiCtlGroupHeader", 220, 24, 2, header);
  FrameDestroy(design);

  // The game records keep bare pointers into these strings, so the strings are static and outlast
  // the test body. Assigning to them after add has run could leave those pointers dangling.
  static std::u16string names[5];
  for (uint32_t i = 0; i < 5; ++i)
    names[i] = TextEncodeId(901 + i);
  // Stores one game; a and b are indexes into names, and a negative b makes a game with one side.
  // add(3, 2, 0, 25, 4, -1) is game 3 of kind 2, 25 minutes old, with names[4], the text 905, as
  // its only team.
  auto add = [](uint32_t key, uint32_t kind, uint32_t eventType, uint32_t minutes, uint32_t a,
                int32_t b) {
    MissionCliObservableGame game{};
    game.gameKey = key;
    game.values[OB_GAME_MAP_ID] = 1;
    game.values[OB_GAME_MINUTES] = minutes;
    game.values[OB_GAME_KIND] = kind;
    game.values[OB_GAME_EVENT_TYPE] = eventType;
    game.teamCount = b < 0 ? 1 : 2;
    game.teams[0].name = names[a].c_str();
    game.teams[0].value = 1;
    if (b >= 0) {
      game.teams[1].name = names[b].c_str();
      game.teams[1].value = 2;
    }
    g_games[key] = game;
  };
  // Kind 0 with event type 5 makes one category; games 2 and 3 share kind 2 and so make the other.
  add(1, 0, 5, 12, 0, 1);
  // The first side of the selected game wears its guild's cape.
  static const uint32_t CAPE[MISSION_OBSERVE_TEAM_VALUES] = {20, 60, 100, 0, 0, 2, 1};
  // The cape is written into the stored record after add, because add replaces the whole record
  // under its key and would wipe it.
  g_games[1].teams[0].flag1 = 1;
  std::copy(std::begin(CAPE), std::end(CAPE), g_games[1].teams[0].values);
  add(2, 2, 0, 7, 2, 3);
  add(3, 2, 0, 25, 4, -1);

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 89, ObGameSelectProc, nullptr, nullptr);
  ASSERT_TRUE(window);
  FrameSetRect(window, {20, 20}, {screen.x - 40, screen.y - 40});
  // The window registers for this message while it is created, so it has to be sent afterwards.
  // refreshGames does nothing here, and without the broadcast the list would stay empty and
  // hidden.
  FrameBroadcastMessage(UI_MSG_MISSION_OBSERVABLE_GAMES, nullptr, nullptr);
  Steps(60, true, 20);
  ExpectPicture("yv/ui/game/observe/observe_games.png");
  FrameDestroy(view);
}

// Team 3 shows a cape with emblem 0.
const MissionCliTeamCape *PanelCape(uint32_t team) {
  // Static, because the caller gets a pointer to it that must outlive this call. The zeroed record
  // is what makes the emblem 0.
  static const MissionCliTeamCape CAPE = {};
  return team == 3 ? &CAPE : nullptr;
}

// Draws the roster as a plain block with a fixed size of 150 by 60, so the panel's layout depends
// on no roster contents. The measure message returns at once and does not reach the default
// procedure, while a draw does.
int32_t PanelRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1))
    FrameContentAddRect(hdr->frameId, ((const FrameDrawRec *)param)->frameRect, 0xff506070, 0, 0,
                        nullptr);
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    *((FrameMeasureRec *)param)->desired = {150, 60};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// The observe panel's team buttons: a team without a colour in grey, one
// in its colour, one with its guild's emblem, the first checked; then the
// menu button.
TEST_F(ObRender, ObservePanelTeamButtons) {
  UiArtGenLoad(&m_files, "observegen", m_scratch.Native("obart"));
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("cardart"));
  LoadCapePictures();
  StartArt("uiskingen", "skin");
  ObServices services = {};
  // Tokens 101 to 103 become teams 1 to 3 in findTeam. Team 1 gets colour 0 and is the one without
  // a colour, team 2 has colour 2, and team 3 has a cape as well, so each button shows a different
  // case.
  services.enumTeams = [](TArray<uint32_t> *tokens) {
    for (uint32_t t : {101u, 102u, 103u})
      tokens->Add(t);
  };
  services.findTeam = [](uint32_t token, uint32_t) { return token - 100; };
  services.teamColor = [](uint32_t team) { return team == 1 ? 0u : team; };
  services.rosterProc = PanelRosterProc;
  services.teamCape = PanelCape;
  const ObServices *saved = ObSetServices(&services);
  PtUtilServices names = {};
  names.teamName = [](uint32_t) -> const char16_t * { return nullptr; };
  names.teamRank = [](uint32_t) { return 0u; };
  const PtUtilServices *savedNames = PtUtilSetServices(&names);
  // Both service tables are restored even if the test is skipped below, as this is registered
  // before StartGl runs.
  AtEnd([saved, savedNames] {
    ObSetServices(saved);
    PtUtilSetServices(savedNames);
  });
  Texts();
  if (!StartGl(true, 512, 384))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t panel = FrameCreate(view, 0x300, 2, ObPartyPanelProc, nullptr, nullptr);
  ASSERT_TRUE(panel);
  FrameSetRect(panel, {20, 10}, {screen.x - 40, screen.y - 20});
  Steps(30, true, 20);
  ExpectPicture("yv/ui/game/observe/observe_panel.png");
  FrameDestroy(view);
}

}  // namespace
