// The attribute list's and the attributes window's tests share this: the
// UI kit's rig with a small character standing in for the character and
// mission clients, and every request written down.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/attributes/attributes.h"

// Backs the attribute tests with an in-memory world: a test fills in the fields, the service table
// from Fake answers reads out of them, and the requests that would change something are appended
// to a list as text. The table's entries are lambdas without captures, so they reach the world
// through one global pointer, which the constructor sets and the destructor clears. One world may
// exist at a time, and it must exist before the table is called. The fixture installs the table
// once the UI rig is up and puts the earlier one back before the rig goes down.
struct AttribWorld;
inline AttribWorld *g_attribWorld;

struct AttribWorld {
  AttribWorld() { g_attribWorld = this; }
  ~AttribWorld() { g_attribWorld = nullptr; }
  AttribWorld(const AttribWorld &) = delete;
  AttribWorld &operator=(const AttribWorld &) = delete;

  // The key sorts by agent first and attribute second; attribEnum depends on that order to walk
  // one agent's entries as a single run.
  std::map<std::pair<uint32_t, uint32_t>, CharCliAttrib> attribs;  // (agent, attribute)
  int32_t points = 0;
  uint32_t mapKind = 0;  // outpost
  bool mapless = false;
  uint32_t missionFlags = 0;
  uint32_t missionId = 5;
  ConstMissionClientData mission = {};
  std::map<uint32_t, uint32_t> stats;
  uint32_t start = 0, term = 0;
  std::map<uint32_t, CharCliTitle> titles;
  std::map<uint32_t, CharCliTitleTier> tiers;
  uint32_t playerTitle = 0;
  uint32_t primary = 1, secondary = 0;
  std::u16string playerName = u"Aria Vell";
  // Requests in the order they were made, each written as Call formats it.
  std::vector<std::string> calls;

  void Attrib(uint32_t agent, uint32_t id, int32_t rank, int32_t value, int32_t cost, int32_t nextCost) {
    // Overwrites an existing entry in place. Map nodes do not move, so a pointer that attrib
    // returned earlier sees the new values.
    attribs[{agent, id}] = {id, rank, value, cost, nextCost};
  }
  // The character client's announcement of a changed entry.
  void Announce(uint32_t agent, uint32_t id) {
    // Indexing creates a zeroed entry when the test set none, so announcing an unknown pair also
    // makes it visible to attrib and attribEnum. The notice is a local: its address is good only
    // during the broadcast.
    const CharCliAttribChangeNotice n = {agent, &attribs[{agent, id}]};
    FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_CHANGED, (void *)&n, nullptr);
  }

  static const AttribServices &Fake() {
    // Built once and shared by the tests. The lambdas look up g_attribWorld at each call, so the
    // same table serves whichever world is alive.
    static const AttribServices FAKE = {
        .attrib = [](uint32_t agent, uint32_t id) -> const CharCliAttrib * {
          auto it = g_attribWorld->attribs.find({agent, id});
          return it == g_attribWorld->attribs.end() ? nullptr : &it->second;
        },
        .attribEnum = [](uint32_t agent, uint32_t *cursor) -> const CharCliAttrib * {
          // The cursor is the lowest attribute id still to visit. With ids 3 and 17 for the agent,
          // cursor 0 returns 3 and becomes 4, then returns 17 and becomes 18, then ends.
          auto it = g_attribWorld->attribs.lower_bound({agent, *cursor});
          // Without the agent check the walk would run on into the next agent's entries.
          if (it == g_attribWorld->attribs.end() || it->first.first != agent)
            return nullptr;
          *cursor = it->first.second + 1;
          return &it->second;
        },
        .pointsAvail = [](uint32_t) { return g_attribWorld->points; },
        .increase = [](uint32_t agent, uint32_t id) { Call("Increase", agent, id); },
        .decrease = [](uint32_t agent, uint32_t id) { Call("Decrease", agent, id); },
        .mapKind = [] { return g_attribWorld->mapKind; },
        .maplessEntry = [] { return g_attribWorld->mapless; },
        .missionFlags = [] { return g_attribWorld->missionFlags; },
        .missionId = [] { return g_attribWorld->missionId; },
        .missionData = [](uint32_t) -> const ConstMissionClientData * { return &g_attribWorld->mission; },
        .playerId = [] { return 7u; },
        .controlledAgent = [] { return 40u; },
        .playerName = [](uint32_t) -> const char16_t * { return g_attribWorld->playerName.c_str(); },
        .playerTitle = [](uint32_t) { return g_attribWorld->playerTitle; },
        .professions =
            [](uint32_t, uint32_t *primary, uint32_t *secondary) {
              *primary = g_attribWorld->primary;
              *secondary = g_attribWorld->secondary;
            },
        .stat =
            [](uint32_t stat) {
              auto it = g_attribWorld->stats.find(stat);
              return it == g_attribWorld->stats.end() ? 0u : it->second;
            },
        .bounds =
            [](uint32_t, uint32_t *start, uint32_t *term) {
              *start = g_attribWorld->start;
              *term = g_attribWorld->term;
              return 0u;
            },
        .factionMax = [](uint32_t faction) { return 1000u * (faction + 1); },
        .titleEnum =
            [](uint32_t *cursor) {
              auto it = g_attribWorld->titles.lower_bound(*cursor);
              // The end is told by a special id, not a null pointer, and the cursor stays where it
              // was.
              if (it == g_attribWorld->titles.end())
                return (uint32_t)CHAR_CHALLENGE_NONE;
              *cursor = it->first + 1;
              return it->first;
            },
        .title = [](uint32_t id) -> const CharCliTitle * {
          auto it = g_attribWorld->titles.find(id);
          return it == g_attribWorld->titles.end() ? nullptr : &it->second;
        },
        .titleName = [](uint32_t) -> const char16_t * { return TextEncodeId(8); },
        .titleDescription = [](uint32_t) -> const char16_t * { return TextEncodeId(9); },
        .tier = [](uint32_t id) -> const CharCliTitleTier * {
          auto it = g_attribWorld->tiers.find(id);
          return it == g_attribWorld->tiers.end() ? nullptr : &it->second;
        },
        .tierFormat = [](uint32_t id, uint32_t, bool) -> const char16_t * { return TextEncodeId(9000 + id); },
        .formatRank = [](uint32_t, uint32_t value) -> const char16_t * {
          return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, value, 0u);
        },
        .gender = [] { return 0u; },
        .setDisplayedTitle = [](uint32_t title) { Call("SetDisplayedTitle", title); },
        .hideTitle = [] { Call("HideTitle"); },
        .accountName = []() -> const CharCliAcctNameData * { return nullptr; },
    };
    return FAKE;
  }

  template <typename... Args>
  static void Call(const char *name, Args... args) {
    // The separator goes in only once the line holds something: Call("Increase", 40u, 3u) records
    // "Increase(40, 3)", and a call without arguments records "HideTitle()".
    std::string line;
    ((line += (line.empty() ? "" : ", ") + std::to_string(args)), ...);
    g_attribWorld->calls.push_back(std::string(name) + "(" + line + ")");
  }
};

class AttribTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Installed last, so the rig's set-up and the restart run before the fake is in place.
    m_old = AttribSetServices(&AttribWorld::Fake());
  }
  void TearDown() override {
    AttribSetServices(&m_old);
    UiCtlTest::TearDown();
  }
  AttribServices m_old = {};
  // Constructed with the fixture, before SetUp, and destroyed after TearDown, so the global
  // pointer is valid for as long as the fake table is installed.
  AttribWorld m_world;
};
