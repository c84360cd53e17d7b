// The feat board's tests share this: the UI kit's rig with a fake mission
// client holding the boards' entries and writing down every request.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/ui/game/feat/feat.h"

// Stands in for the mission client: tests store ranked entries by board and cycle, and the board
// window reads them through a FeatServices table. The table's functions find the living FeatWorld
// through a global pointer, so one must exist whenever they are called, and only one at a time.
// Add stores an entry, Ready announces a page, and Get serves it when the window asks.
struct FeatWorld;
inline FeatWorld *g_featWorld;

struct FeatWorld {
  FeatWorld() { g_featWorld = this; }
  ~FeatWorld() { g_featWorld = nullptr; }
  FeatWorld(const FeatWorld &) = delete;
  FeatWorld &operator=(const FeatWorld &) = delete;

  // The record holds bare pointers into name and members, so an entry must stay in its list while
  // a record is in use.
  struct Entry {
    MissionCliFeatEntry record = {};
    std::u16string name;
    std::vector<std::u16string> members;
  };
  std::map<std::pair<uint32_t, uint32_t>, std::vector<Entry>> lists;  // (board, cycle)
  std::vector<std::pair<uint32_t, uint32_t>> requests;
  ConstFeatData board = {0, 0, 31500, 0};

  // An entry of rank `rank` with a literal name and members.
  void Add(uint32_t board, uint32_t cycle, uint32_t value, const char16_t *name, bool detail = false,
           std::vector<std::u16string> members = {}) {
    auto &list = lists[{board, cycle}];
    Entry e;
    e.name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, name, 0u);
    e.members = std::move(members);
    // The record's category takes the board and its board takes the cycle; value only says whether
    // there are details, and secondValue is the number shown.
    e.record.category = board;
    e.record.value = detail ? 1 : 0;
    e.record.board = cycle;
    // The size before the push is the new entry's rank, so the first entry gets 0.
    e.record.entryIndex = (uint32_t)list.size();
    e.record.secondValue = value;
    list.push_back(std::move(e));
  }
  // The strings live in the entries: point the records at them.
  const MissionCliFeatEntry *Get(uint32_t board, uint32_t cycle, uint32_t index) {
    auto it = lists.find({board, cycle});
    if (it == lists.end() || index >= it->second.size())
      return nullptr;
    Entry &e = it->second[index];
    // The pointers are set anew on each call because a growing list moves its entries, and short
    // strings move with them.
    e.record.text = e.name.data();
    e.record.nameCount = (uint32_t)e.members.size();
    for (size_t i = 0; i < e.members.size() && i < MISSION_FEAT_NAMES; ++i)
      e.record.names[i] = e.members[i].c_str();
    return &e.record;
  }
  void Ready(uint32_t board, uint32_t cycle) {
    const MissionCliFeatBoardNotice n = {board, cycle};
    FrameBroadcastMessage(UI_MSG_MISSION_FEAT_BOARD, (void *)&n, nullptr);
  }

  // The functions capture nothing, as plain function pointers require. All boards share one
  // ConstFeatData, and only agent 5 exists.
  static const FeatServices &Fake() {
    static const FeatServices FAKE = {
        .request = [](uint32_t board, uint32_t cycle) { g_featWorld->requests.push_back({board, cycle}); },
        .entry = [](uint32_t board, uint32_t cycle, uint32_t index) { return g_featWorld->Get(board, cycle, index); },
        .board = [](uint32_t) -> const ConstFeatData * { return &g_featWorld->board; },
        .agentExists = [](uint32_t agent) { return agent == 5; },
        .agentName = [](uint32_t) -> const char16_t * { return u"Herald"; },
        .mapName = [] { return 31600u; },
    };
    return FAKE;
  }
};
