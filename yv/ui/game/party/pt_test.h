// The rig of the party window tests: the UI kit's rig with the party
// helpers, the roster and the buttons on fakes, a host frame that keeps
// what its children tell it, and the party client's UI messages made by
// hand.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

// Gives party window tests a small world to change by hand and a record of what came out of it.
// SetUp points s_world at the fixture's PtWorld, then puts service tables in place whose functions
// read that world at each call, so a test can alter a field at any time. A host frame stands above
// the controls under test and writes their notifications into the world as text. Tests create a
// roster, send messages to it and compare Heard, Items or Selection. TearDown puts the earlier
// services back.
struct PtWorld {
  uint32_t mapKind = PT_MAP_OUTPOST;
  uint32_t playerId = 1;
  bool leader = true;
  bool locked = false;
  uint32_t members = 0;
  std::set<uint32_t> pets;
  std::vector<std::pair<uint32_t, uint32_t>> minionFlags;
  std::vector<std::string> logs;
  // What the host heard: {notification, word} (selections as type/selected/id).
  std::vector<std::string> heard;
};

class PtTest : public UiCtlTest {
protected:
  // The fakes and HostProc are plain functions without an object, so they reach the running
  // fixture through this pointer. SetUp has to set it before any of them is called.
  static inline PtWorld *s_world;
  PtWorld m_world;
  PtUtilServices m_util = {};
  PtRosterServices m_roster = {};
  PtButtonServices m_buttons = {};
  const PtUtilServices *m_savedUtil = nullptr;
  const PtRosterServices *m_savedRoster = nullptr;
  const PtButtonServices *m_savedButtons = nullptr;
  GmAgentStatusServices m_savedStatus = {};
  uint32_t m_host = 0;

  static int32_t HostProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
      auto *rec = (const FrameNotifyRec *)param;
      // The same field is a pointer to a selection here and a bare number for the count below, so
      // only this branch may follow it, and only when it isn't null. A count of zero is still
      // noted, as "count 0".
      if (rec->notifyId == ROSTER_NOTIFY_SELECTION && rec->a) {
        auto *s = (const PartySelection *)rec->a;
        s_world->heard.push_back("select " + std::to_string(s->memberType) + "/" +
                                 std::to_string(s->selected) + "/" + std::to_string(s->id));
      } else if (rec->notifyId == ROSTER_NOTIFY_COUNT) {
        s_world->heard.push_back("count " + std::to_string((uintptr_t)rec->a));
      }
    }
    return FrameDefProc(hdr, param, extra);
  }

  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_world = &m_world;
    m_util.mapKind = [] { return s_world->mapKind; };
    // Only the party size word has a value, so the party holds eight; any other mission word reads
    // as 0.
    m_util.missionWord = [](uint32_t word) { return word == PT_MISSION_WORD_MAX_PARTY ? 8u : 0u; };
    m_util.isObserver = [] { return false; };
    m_util.playerId = [] { return s_world->playerId; };
    m_util.playerName = [](uint32_t) -> const char16_t * { return nullptr; };
    m_util.teamName = [](uint32_t) -> const char16_t * { return nullptr; };
    m_util.teamColor = [](uint32_t) { return 0u; };
    m_util.teamRank = [](uint32_t) { return 0u; };
    m_util.log = [](const char *text) { s_world->logs.push_back(text); };
    // Each setter hands back the table that was in force, which TearDown needs to restore it.
    m_savedUtil = PtUtilSetServices(&m_util);
    m_roster.isPet = [](uint32_t agent) { return s_world->pets.count(agent) != 0; };
    m_roster.minionFlags = [](uint32_t agent) {
      // The first pair for an agent wins; an agent without a pair has no flags.
      for (auto [a, flags] : s_world->minionFlags)
        if (a == agent)
          return flags;
      return 0u;
    };
    m_savedRoster = PtRosterSetServices(&m_roster);
    m_buttons.isLeader = [] { return s_world->leader; };
    m_buttons.isLocked = [] { return s_world->locked; };
    m_buttons.ownMembers = [] { return s_world->members; };
    m_savedButtons = PtButtonSetServices(&m_buttons);
    // Name rows of agents nobody knows.
    m_savedStatus = GmAgentStatusSetServices(nullptr);
    // Starts from the saved table, so entries not replaced below keep their earlier functions.
    GmAgentStatusServices status = m_savedStatus;
    status.agentValid = [](uint32_t) { return false; };
    status.viewType = [](uint32_t) { return 0u; };
    status.charKnown = [](uint32_t) { return false; };
    status.mapKind = [] { return s_world->mapKind; };
    status.isObserving = [] { return false; };
    status.playerAgent = [](uint32_t) { return 0u; };
    status.controlledAgent = [] { return 0u; };
    status.partyId = [] { return 0u; };
    status.inParty = [](uint32_t, uint32_t) { return false; };
    status.playerReady = [](uint32_t, uint32_t) { return false; };
    status.manualTarget = [] { return 0u; };
    GmAgentStatusSetServices(&status);
    m_host = FrameCreate(m_parent, 0, 5, HostProc, nullptr, nullptr);
    FrameSetRect(m_host, {0, 0}, {300, 400});
  }
  void TearDown() override {
    // The host goes first, while the fakes still answer for whatever hangs below it; the services
    // then return in the reverse order of SetUp.
    FrameDestroy(m_host);
    GmAgentStatusSetServices(&m_savedStatus);
    PtButtonSetServices(m_savedButtons);
    PtRosterSetServices(m_savedRoster);
    PtUtilSetServices(m_savedUtil);
    UiCtlTest::TearDown();
  }

  uint32_t Roster(uint32_t style = 0, uint32_t party = 0) {
    // The party is passed by the address of this parameter, so the roster must read it during
    // creation.
    return FrameCreate(m_host, style | 0x300, 0, PtRosterProc, &party, nullptr);
  }
  static void Send(uint32_t msg, std::initializer_list<MsgFieldValue> words) {
    std::vector<MsgFieldValue> rec(words);
    FrameBroadcastMessage(msg, rec.data(), nullptr);
  }
  static uint32_t Items(uint32_t roster, uint32_t list) {
    uint32_t frame = FrameGetChild(roster, (int32_t)list);
    uint32_t n = 0, item = 0, code = 0;
    if (!frame)
      return 0;
    // The walk ends when the list reports item 0. With three items, FIRST finds one, NEXT finds
    // two more and a last NEXT gives 0, so the result is 3. A missing list also counts as 0.
    CtlFrameListGetRelativeItem(frame, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      ++n;
      CtlFrameListGetRelativeItem(frame, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return n;
  }
  static PartySelection Selection(uint32_t roster) {
    // Zeroed first, so a roster that doesn't answer yields an empty selection.
    PartySelection s = {};
    FrameSendMessage(roster, ROSTER_MSG_GET_SELECTION, nullptr, &s);
    return s;
  }
  std::vector<std::string> Heard() {
    std::vector<std::string> out;
    // The swap empties the record, so each call returns only what was heard since the one before.
    out.swap(m_world.heard);
    return out;
  }
};
