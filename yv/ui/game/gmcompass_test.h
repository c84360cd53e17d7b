// The compass tests' rig: the UI rig with the compass art in its files and
// a map of the test's own (mission, world and chunk grid) behind the world
// helpers' services.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/exe/archive.h"
#include "base/rtl/file.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/uiicongen_test.h"

// tools/gmcompassgen.py: chunk (cx, cy) is file CHUNK_BASE + cy * 3 + cx.
constexpr uint32_t COMPASS_TEST_CHUNK_BASE = 712000;
// The grid of chunk art: 3 by 2 gives six files, 712000 to 712005. Install stores that many and
// chunkFile numbers them with the same row stride, so these sizes and the generated art must
// change together.
constexpr uint32_t COMPASS_TEST_CHUNKS_X = 3;
constexpr uint32_t COMPASS_TEST_CHUNKS_Y = 2;
constexpr uint32_t COMPASS_TEST_MAP_IMAGE = 1833;
constexpr uint32_t COMPASS_TEST_MISSION = 5;
constexpr uint32_t COMPASS_TEST_FILL = 9153;

// The services hand out pointers into this struct or read it at the call, so a test can change a
// member after Install and the next call sees it.
struct GmCompassFakeMap {
  ConstMissionClientData missions[MISSIONS] = {};
  ConstWorldData world = {};
  uint32_t mapKind = 1;
  uint32_t missionId = COMPASS_TEST_MISSION;
  bool observer = false;
  // 96000 / 1000 and 76800 / 800 both give 96 game units to a map texel, the unit in which path
  // knots travel. The size in texels comes from the mission rect set in Install.
  float mapRect[4] = {0, 0, 96000, 76800};  // 1000 x 800 map texels
  uint32_t dims[2] = {0, 0};
  CBitArray explored;
};

// The clients behind the compass: heroes, flags, markers, the clock, and
// what the compass asked of them.
struct GmCompassFakeClients {
  // The clock stands still until a test moves it, so fades, knot sampling and the send countdown
  // can be stepped exactly.
  uint32_t now = 1000;
  std::vector<CharCliHero> heroes;
  // Infinity in both coordinates means no flag: the canvas shows a flag as soon as either one is
  // finite.
  float partyFlag[2] = {INFINITY, INFINITY};
  std::vector<CharCliMarkerInfo> markers;
  bool leader = false;
  uint32_t henchmen = 0;
  uint32_t controlled = 0;
  float controlledAt[2] = {0, 0};
  std::vector<std::pair<uint32_t, std::pair<float, float>>> agents;  // id, position
  uint32_t fixedCompass = 0;
  // Requests: {hero agent or 0 for all, x, y}.
  struct FlagRequest {
    uint32_t agent;
    float x, y;
  };
  std::vector<FlagRequest> flagRequests;
  // One entry per drawMinimapPath call, so a test can see how queued knots were split into
  // messages. Knots are in the rounded units of 96; the path id is not kept.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> pathBatches;
  std::vector<uint32_t> sounds;
};

// The fakes both the compass's tests and its picture use.
class GmCompassFakes {
public:
  // The art in files and, for what the compass decodes itself, in an
  // archive in folder; the fakes installed.
  void Install(FakeFiles *files, ScratchFolder *folder) {
    m_art = folder->Native("compass");
    UiArtGenLoad(files, "gmcompassgen", m_art);
    uint32_t error = 0;
    m_archive = ArchiveOpen(folder->Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    // A failed ASSERT returns from Install at once, so the fakes below are not installed. It also
    // needs Install to return void.
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    UiIconTestStoreInArchive(*files, COMPASS_TEST_MAP_IMAGE);
    UiIconTestStoreInArchive(*files, COMPASS_TEST_FILL);
    for (uint32_t i = 0; i < COMPASS_TEST_CHUNKS_X * COMPASS_TEST_CHUNKS_Y; ++i)
      UiIconTestStoreInArchive(*files, COMPASS_TEST_CHUNK_BASE + i);
    s_map = &m_map;
    // The map lies at world-map texels (200, 300) .. (1200, 1100) of a
    // world of 3 x 2 chunks.
    uint32_t *w = m_map.missions[COMPASS_TEST_MISSION].words;
    w[MISSION_COL_WORLD] = 1;
    // The size has to agree with mapRect: 1200 - 200 = 1000 and 1100 - 300 = 800 texels, at 96
    // units each.
    const uint32_t b[4] = {200, 300, 1200, 1100};
    std::memcpy(w + MISSION_COL_RECT_B, b, sizeof(b));
    m_map.world.chunkCX = COMPASS_TEST_CHUNKS_X;
    m_map.world.chunkCY = COMPASS_TEST_CHUNKS_Y;
    // Starts from a copy of the table this call returns, so a service not replaced below keeps
    // that table's entry. The copy is a member because its address is handed over and must outlive
    // this function.
    m_services = *GmWorldHelpSetServices(nullptr);
    // The lambdas capture nothing, so that they convert to plain function pointers; they reach the
    // fake state through the static s_map instead. The mission number is not checked and must be
    // below MISSIONS.
    m_services.missionData = [](uint32_t m) -> const ConstMissionClientData * {
      return &s_map->missions[m];
    };
    m_services.mapKind = [] { return s_map->mapKind; };
    // Follows missionId, so a test that switches missions must also fill that row: the others
    // start with world 0.
    m_services.world = [] { return s_map->missions[s_map->missionId].words[MISSION_COL_WORLD]; };
    m_services.missionId = [] { return s_map->missionId; };
    m_services.isObserver = [] { return s_map->observer; };
    m_services.mapRect = [](float rect[4]) { std::memcpy(rect, s_map->mapRect, 16); };
    m_services.mapDims = []() -> const uint32_t * { return s_map->dims; };
    m_services.mapBits = []() -> const CBitArray * { return &s_map->explored; };
    m_services.worldData = [](uint32_t) -> const ConstWorldData * { return &s_map->world; };
    m_services.chunkFile = [](uint32_t, ConstWorldMapCell cell) -> const uint32_t * {
      // One static holds the answer, so a result must be read before the next call overwrites it.
      // Cell (2, 1) gives 712000 + 1 * 3 + 2 = 712005; a cell outside the grid gives null.
      static uint32_t id;
      if (cell.x >= COMPASS_TEST_CHUNKS_X || cell.y >= COMPASS_TEST_CHUNKS_Y)
        return nullptr;
      id = COMPASS_TEST_CHUNK_BASE + cell.y * COMPASS_TEST_CHUNKS_X + cell.x;
      return &id;
    };
    GmWorldHelpSetServices(&m_services);
    s_clients = &m_clients;
    m_compassServices = *GmCompassSetServices(nullptr);
    GmCompassServices &c = m_compassServices;
    c.controlledAgent = [] { return s_clients->controlled; };
    // Only the controlled agent is valid, not those in agents, so a ping that follows another
    // agent is dropped at the next canvas update.
    c.validate = [](uint32_t agent) { return agent == s_clients->controlled && agent != 0; };
    // Ignores the agent asked for and answers with the controlled one's place, unlike position2d
    // below.
    c.position = [](float out[3], uint32_t) {
      out[0] = s_clients->controlledAt[0];
      out[1] = s_clients->controlledAt[1];
      out[2] = 0;
    };
    // An unknown agent is at (0, 0). An entry in agents overrides the controlled position, and the
    // last of several entries with one id wins.
    c.position2d = [](float out[2], uint32_t agent) {
      out[0] = out[1] = 0;
      if (agent == s_clients->controlled) {
        out[0] = s_clients->controlledAt[0];
        out[1] = s_clients->controlledAt[1];
      }
      for (const auto &a : s_clients->agents)
        if (a.first == agent) {
          out[0] = a.second.first;
          out[1] = a.second.second;
        }
    };
    c.target = [] { return 0u; };
    c.enumAgents = [](uint32_t mask, TArray<uint32_t> *ids) {
      // The mask must match exactly; with another one the list is left as it came.
      if (mask == 0x801)  // living characters of allegiance 1
        for (const auto &a : s_clients->agents)
          ids->Add(a.first);
    };
    c.charColor = [](uint32_t) { return 0xff40ff40u; };
    c.selectedMarker = [] { return 0u; };
    c.setHeroFlag = [](uint32_t, const float *) {};
    c.clearHeroFlag = [](uint32_t) {};
    c.viewDirection = [](float out[3], uint32_t) {
      out[0] = 0;
      out[1] = 1;
      out[2] = 0;
    };
    c.prefFlag = [](uint32_t pref) { return pref == 92 ? s_clients->fixedCompass : 0u; };
    c.timeMs = [] { return s_clients->now; };
    // The result points into the heroes vector, so it must not be kept across an AddHero, which
    // may move the elements.
    c.heroEnumActive = [](uint32_t *cursor) -> const CharCliHero * {
      return *cursor < s_clients->heroes.size() ? &s_clients->heroes[(*cursor)++] : nullptr;
    };
    c.heroActiveCount = [] { return (uint32_t)s_clients->heroes.size(); };
    // The coordinates travel as raw float bits in integer words, hence the copies instead of
    // conversions.
    c.partyFlag = [](uint32_t out[4]) {
      std::memcpy(&out[0], &s_clients->partyFlag[0], 4);
      std::memcpy(&out[1], &s_clients->partyFlag[1], 4);
      out[2] = out[3] = 0;
    };
    c.heroFlagAll = [](const CharCliPosition &p) {
      s_clients->flagRequests.push_back({0, p.x, p.y});
    };
    c.heroFlagMove = [](uint32_t agent, const CharCliPosition &p) {
      s_clients->flagRequests.push_back({agent, p.x, p.y});
    };
    // The knots are copied because the caller clears its queue once they have been sent.
    c.drawMinimapPath = [](uint32_t, uint32_t count, const int32_t (*knots)[2]) {
      std::vector<std::pair<int32_t, int32_t>> batch;
      for (uint32_t i = 0; i < count; ++i)
        batch.push_back({knots[i][0], knots[i][1]});
      s_clients->pathBatches.push_back(batch);
    };
    c.markerGet = [](uint32_t id, CharCliMarkerInfo *out) {
      for (const CharCliMarkerInfo &m : s_clients->markers)
        if (m.id == id) {
          *out = m;
          return true;
        }
      return false;
    };
    c.markerEnum = [](uint32_t *cursor, CharCliMarkerInfo *out) {
      if (*cursor >= s_clients->markers.size())
        return false;
      *out = s_clients->markers[(*cursor)++];
      return true;
    };
    c.challengeActive = [](uint32_t *, CharCliPosition *, uint32_t *) { return false; };
    c.agentName = [](uint32_t) -> const char16_t * { return nullptr; };
    c.isLeader = [] { return s_clients->leader; };
    c.playerPartyId = [] { return 1u; };
    c.henchmanCount = [](uint32_t) { return s_clients->henchmen; };
    c.heroCount = [](uint32_t) { return 0u; };
    c.rayIntersect = [](const float *, const float *, float hit[3], uint32_t *plane) {
      hit[0] = hit[1] = hit[2] = 0;
      *plane = 0;
      return false;
    };
    // Both sound services write to one list, so it shows the order of the calls but not which
    // service was used.
    c.playSound = [](uint32_t id) { s_clients->sounds.push_back(id); };
    c.playUiSound = [](uint32_t id) { s_clients->sounds.push_back(id); };
    GmCompassSetServices(&m_compassServices);
  }
  // An activated hero with its flag at (x, y).
  void AddHero(uint32_t agent, float x = INFINITY, float y = INFINITY) {
    CharCliHero hero = {};
    hero.agent = agent;
    hero.flagPoint = {x, y, 0, 0};
    m_clients.heroes.push_back(hero);
  }
  // Position goes into words 0 and 1 as float bits, flags into word 5 and the icon into word 6.
  void AddMarker(uint32_t id, float x, float y, uint32_t flags, uint32_t icon = 0) {
    CharCliMarkerInfo m = {};
    m.id = id;
    std::memcpy(&m.words[0], &x, 4);
    std::memcpy(&m.words[1], &y, 4);
    m.words[5] = flags;
    m.words[6] = icon;
    m_clients.markers.push_back(m);
  }
  // The services are taken out before the statics are cleared, since the lambdas dereference s_map
  // and s_clients without a check.
  void Uninstall() {
    GmWorldHelpSetServices(nullptr);
    GmCompassSetServices(nullptr);
    s_map = nullptr;
    s_clients = nullptr;
    HandleCloseSafe(m_archive);
    m_archive = nullptr;
  }
  // The row of the test's own mission, whatever missionId currently says.
  uint32_t *Mission() { return m_map.missions[COMPASS_TEST_MISSION].words; }
  // The bytes of a generated file.
  std::vector<uint8_t> ArtFile(uint32_t id) {
    // A file that can't be opened gives an empty vector, not an error.
    std::ifstream in(m_art + "/" + std::to_string(id) + ".dds", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::string m_art;
  HArchive m_archive = nullptr;
  GmCompassFakeMap m_map;
  GmWorldHelpServices m_services;
  GmCompassFakeClients m_clients;
  GmCompassServices m_compassServices;
  // Shared by every instance, so one set of fakes can be installed at a time.
  static inline GmCompassFakeMap *s_map = nullptr;
  static inline GmCompassFakeClients *s_clients = nullptr;
};

class GmCompassTest : public UiCtlTest, public GmCompassFakes {
protected:
  // The base goes first: Install works on the files and scratch folder that it provides.
  void SetUp() override {
    UiCtlTest::SetUp();
    Install(&m_files, &m_scratch);
  }
  // The base is torn down while the fakes are still in place, so compass code it sets off still
  // finds its services.
  void TearDown() override {
    UiCtlTest::TearDown();
    Uninstall();
  }
};
