// The rig the skill choice and deck builder tests share: the UI kit's rig
// with the skill art, the event context's text module on the test's thread,
// the real skill list with its card and tooltip left out, and a world of
// characters that the windows' fake services answer from.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/bitarray.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/uiicongen_test.h"

constexpr uint32_t GM_SK_PLAYER = 100;
constexpr uint32_t GM_SK_HERO_AGENT = 201;
constexpr uint32_t GM_SK_HERO = 3;

struct GmSkWorld {
  std::vector<std::string> calls;
  std::map<uint32_t, uint32_t> copies;  // skill -> copies the character has
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> professions = {
      {GM_SK_PLAYER, {1, 2}}, {GM_SK_HERO_AGENT, {3, 0}}};
  uint32_t bar[8] = {};
  CBitArray unlocks;
  uint32_t mapKind = 0;
  uint32_t missionFlags = 0;
  bool chapter5 = false;
  std::vector<CharCliHero> heroes = {{GM_SK_HERO, GM_SK_HERO_AGENT, 0, 0, {}, 0}};
  CharCliHeroPoolEntry heroData = {};
  std::vector<uint32_t> deck;  // what a sealed deck deals
  std::map<uint32_t, uint32_t> prefFlags;
  void Call(const std::string &s) { calls.push_back(s); }
};
inline GmSkWorld *g_skWorld;

inline const CharCliHero *GmSkFindHero(uint32_t agent) {
  for (const CharCliHero &h : g_skWorld->heroes)
    if (h.agent == agent)
      return &h;
  return nullptr;
}

// The first skill of the table that the predicate takes.
inline uint32_t GmSkFindSkill(const std::function<bool(const ConstSkill &)> &take,
                              uint32_t after = 0) {
  for (uint32_t id = after + 1; id < SKILLS; ++id)
    if (ConstSkillGet(id)->icons[0] && take(*ConstSkillGet(id)))
      return id;
  return 0;
}

inline const GmCtlSkillListServices GM_SK_LIST_SERVICES = {
    [](uint32_t) { return true; },
    [](uint32_t) { return TextEncodeId(3); },
    [](float) { return TextEncodeId(3); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [] { return GM_SK_PLAYER; },
    [](uint32_t agent) { return GmSkFindHero(agent); },
    [](uint32_t *cursor) -> const CharCliHero * {
      return *cursor < g_skWorld->heroes.size() ? &g_skWorld->heroes[(*cursor)++] : nullptr;
    },
    [](uint32_t, uint32_t) -> const CharCliAttrib * { return nullptr; },
    [](uint32_t agent) { return g_skWorld->professions[agent].first; },
    [](uint32_t agent) { return g_skWorld->professions[agent].second; },
    [] { return 0u; },
    [] { return 7u; },
};

class GmSkTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    RestartWithEventProps();
    g_skWorld = &m_world;
    // The skill bar and the lists ask the mission client: one with no map.
    static const MissionCliHost MISSION_HOST = {};
    MissionCliSetHost(&MISSION_HOST);
    m_oldList = GmCtlSkillListSetServices(&GM_SK_LIST_SERVICES);
    GmCtlSkillListResetContext();
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    GmCtlSkillListSetServices(m_oldList);
    GmCtlSkillListResetContext();
    MissionCliSetHost(nullptr);
    g_skWorld = nullptr;
    HandleCloseSafe(m_archive);
  }
  // The coded text a markup or plain text control shows, decoded.
  std::u16string Shown(uint32_t text) {
    TArray<char16_t> coded(64);
    if (!FrameSendMessage(text, CTLML_MSG_GET_CODED_TEXT, nullptr, &coded))
      FrameSendMessage(text, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }
  static std::u16string Coded(const char16_t *coded) { return coded; }
  static SkillListEntry Selection(uint32_t list) {
    SkillListEntry entry = {0, 0};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
    return entry;
  }
  static void Select(uint32_t list, uint32_t skill) {
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (void *)(uintptr_t)skill, nullptr);
  }
  static uint32_t Copies(uint32_t list, uint32_t skill) {
    SkillListEntry entry = {skill, 0};
    uint32_t copies = 0;
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT, &entry, &copies);
    return copies;
  }
  void Steps(int n = 3) {
    for (int i = 0; i < n; ++i) {
      m_table.Update(16);
      UiCtlTest::Steps(1);
    }
  }

  GmSkWorld m_world;
  HArchive m_archive = nullptr;
  const GmCtlSkillListServices *m_oldList = nullptr;
};
