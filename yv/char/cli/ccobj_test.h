// A fresh context per test with character agents in both worlds of the
// agent engine, the character factory in place, and every agent-view
// command, UI message and outgoing message recorded.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/byteorder.h"
#include "engine/agent/agent_test_util.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

// The record starts with a little-endian 32-bit id, and 32-bit values follow it. Float(2) reads
// bytes 12 to 15 and copies the bits into a float, so the record must hold at least 8 + 4 * index
// bytes.
struct CharObjSent {
  std::vector<uint8_t> record;
  uint32_t Id() const { return ByteGetLe32(record.data()); }
  float Float(uint32_t index) const {
    uint32_t bits = ByteGetLe32(record.data() + 4 + 4 * index);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }
};

struct CharObjWorld {
  std::vector<std::string> views;  // "AvCharQueueEmote(7, 100, 7, 5)"
  std::vector<uint32_t> uiMessages;
  std::vector<CharObjSent> sent;
  bool explorable = false;
  bool outpost = false;
  uint32_t gender = 99;
  // The fake path map: a straight walk to each of these points.
  std::vector<AgentPoint> trace;
  bool onPath = true;
};

// One instance serves the whole test program, so state would leak from test to test if SetUp did
// not replace it.
inline CharObjWorld &ObjWorld() {
  static CharObjWorld s_world;
  return s_world;
}

// All four arguments and the value are written, whether or not the command uses them. Agent 7 with
// arguments 100, 7, 5, 0 and value 0 gives "AvCharQueueEmote(7, 100, 7, 5, 0, 0)".
inline void ObjRecordView(const CharCliViewCall &call) {
  std::string text = CharCliViewCommandName(call.command);
  char buffer[160];
  snprintf(buffer, sizeof buffer, "(%u, %u, %u, %u, %u, %g)", call.agent, call.args[0], call.args[1],
           call.args[2], call.args[3], (double)call.value);
  ObjWorld().views.push_back(text + buffer);
}

// Copies the bytes, so a test can read the message after the sender's buffer is gone.
inline void ObjRecordSent(uint32_t bytes, const void *record) {
  const uint8_t *p = (const uint8_t *)record;
  ObjWorld().sent.push_back({std::vector<uint8_t>(p, p + bytes)});
}

inline void ObjFakePoints(const std::vector<AgentPoint> &from, uint32_t maxCount, uint32_t *count,
                          AgentPoint *points) {
  *count = 0;
  // Stops at the caller's limit: with three trace points and maxCount 2, count ends at 2 and the
  // third point is dropped.
  for (const AgentPoint &point : from) {
    if (*count == maxCount)
      break;
    points[(*count)++] = point;
  }
}

// The entries are positional and must follow the member order of CharCliObjHost. Both path queries
// return the same trace whatever the start and target, and the distance is a straight line that
// ignores planes and the limit.
inline const CharCliObjHost s_objFakeHost = {
    [] { return ObjWorld().explorable; },
    [] { return ObjWorld().outpost; },
    [](uint32_t item) { return item % 100; },
    [](uint32_t message, const void *) { ObjWorld().uiMessages.push_back(message); },
    [](uint32_t gender) { ObjWorld().gender = gender; },
    [] { return false; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](const AgentPoint &, const float *, uint32_t maxCount, uint32_t *count, AgentPoint *points) {
      ObjFakePoints(ObjWorld().trace, maxCount, count, points);
    },
    [](const AgentPoint &, const AgentPoint &, float, uint32_t maxCount, uint32_t *count,
       AgentPoint *points) { ObjFakePoints(ObjWorld().trace, maxCount, count, points); },
    [](const AgentPoint &a, const AgentPoint &b, float) { return hypotf(b.x - a.x, b.y - a.y); },
    [](const AgentPoint &) { return ObjWorld().onPath; },
};

class CharObjTest : public AgentWorldTest {
protected:
  void SetUp() override {
    AgentWorldTest::SetUp();
    // Clears what the previous test recorded before the recorders go in.
    ObjWorld() = CharObjWorld();
    AgentRegisterDef(YV_AGENTDEF_CHAR, CharCliCharacterFactory);
    m_prevHost = CharCliObjSetHost(&s_objFakeHost);
    m_prevView = CharCliSetViewProc(ObjRecordView);
    m_prevSend = CharCliSetSendProc(ObjRecordSent);
    // A map from -1,000 to 1,000 on both axes.
    static CharCliWorldHost world = *CharCliWorldGetHost();
    // Static, so the table outlives SetUp. It is copied from the installed host at the first
    // SetUp, and only mapRect differs from that copy.
    world.mapRect = [](float rect[4]) {
      rect[0] = rect[1] = -1000;
      rect[2] = rect[3] = 1000;
    };
    m_prevWorld = CharCliSetWorldHost(&world);
  }
  void TearDown() override {
    // The base teardown runs while the fakes are still installed, so whatever it triggers lands in
    // the recorders and not in the restored procs.
    AgentWorldTest::TearDown();
    CharCliSetSendProc(m_prevSend);
    CharCliSetViewProc(m_prevView);
    CharCliObjSetHost(m_prevHost);
    CharCliSetWorldHost(m_prevWorld);
  }

  // A character agent of the class in both worlds, created notification
  // delivered.
  CharCliCharacter *AddChar(uint32_t agent, uint32_t classId, float x = 0, float y = 0) {
    // Both copies exist before the flush, so the notification handlers can already find the agent
    // in either world.
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
      AgentCreateParams params = Params(world, agent, x, y);
      params.instanceValue = classId;
      AgentCreate(params);
    }
    m_agents->notifyQueue.Flush();
    return CharCliCharacterGet(agent);
  }
  // The local player's character, controlled.
  CharCliCharacter *AddPlayer(uint32_t agent, uint32_t playerId, float x = 0, float y = 0) {
    // Set before the agent is created, so the id is in place when the created notification
    // arrives.
    CharCliGetContext()->playerId = playerId;
    return AddChar(agent, CHAR_CLASS_PLAYER_BASE + playerId, x, y);
  }
  void Notify(uint32_t type, uint32_t agent, uint32_t value) {
    m_agents->notifyQueue.Queue(type, agent, 0, value);
    m_agents->notifyQueue.Flush();
  }
  // Runs world 0's timers (the ones the objects use) for ms.
  void AdvanceSync(uint32_t ms) { m_agents->world[WORLD_SYNC].timerQueue.Advance(ms); }
  // Swapping leaves the recorder empty, so the next take returns only later commands. TakeSent
  // works the same way.
  std::vector<std::string> TakeViews() {
    std::vector<std::string> views;
    views.swap(ObjWorld().views);
    return views;
  }
  std::vector<CharObjSent> TakeSent() {
    std::vector<CharObjSent> sent;
    sent.swap(ObjWorld().sent);
    return sent;
  }

  const CharCliObjHost *m_prevHost = nullptr;
  const CharCliWorldHost *m_prevWorld = nullptr;
  CharCliViewProc m_prevView = nullptr;
  CharMsgSendProc m_prevSend = nullptr;
};
