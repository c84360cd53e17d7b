// A fresh property context, and with it a fresh agent context, per test;
// agents made directly in both worlds, with their notifications recorded.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/prop.h"
#include "engine/agent/agent_internal.h"

class AgentContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    m_agents = AgentContextGet();
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }

  PropContext *m_context = nullptr;
  AgentContext *m_agents = nullptr;
};

// Every notification, in delivery order.
inline std::vector<AgentNotifyInfo> &AgentTestNotes() {
  static std::vector<AgentNotifyInfo> s_notes;
  return s_notes;
}

inline void AgentTestRecord(const AgentNotifyInfo &info) {
  AgentTestNotes().push_back(info);
}

// Client data is the agent's instance value turned into a pointer.
inline void AgentTestFactory(uint32_t, uint32_t instanceValue, void *, AgentNotifyProc *notifyProc,
                             void **clientData, float *, uint32_t *) {
  *notifyProc = AgentTestRecord;
  *clientData = (void *)(uintptr_t)instanceValue;
}

class AgentWorldTest : public AgentContextTest {
protected:
  void SetUp() override {
    AgentContextTest::SetUp();
    AgentTestNotes().clear();
    for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
      AgentRegisterDef(def, AgentTestFactory);
    AgentSetWorldRect(-10000, -10000, 10000, 10000);
  }
  void TearDown() override {
    AgentRemoveAll(true);
    AgentContextTest::TearDown();
  }

  static AgentCreateParams Params(uint32_t world, uint32_t agent, float x, float y) {
    AgentCreateParams params = {};
    params.world = world;
    params.agent = agent;
    params.def = YV_AGENTDEF_CHAR;
    params.instanceValue = agent;
    params.point = AgentPoint{x, y, 0, 0};
    params.facing[0] = 1;
    params.maxSpeed = 200;
    params.moveSpeed = 1;
    params.boundingRadius = 20;
    params.time = AgentContextGet()->world[world].timerQueue.GetTime();
    return params;
  }
  // Both copies, standing, with the created notification delivered.
  void Add(uint32_t agent, float x = 0, float y = 0, uint32_t def = YV_AGENTDEF_CHAR,
           uint32_t flags = 0) {
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
      AgentCreateParams params = Params(world, agent, x, y);
      params.def = def;
      params.flags = flags;
      AgentCreate(params);
    }
    m_agents->notifyQueue.Flush();
  }
  CAgent *Async(uint32_t agent) { return AgentFind(1, agent); }
  CAgent *Sync(uint32_t agent) { return AgentFind(WORLD_SYNC, agent); }
  std::vector<AgentNotifyInfo> &Notes() { return AgentTestNotes(); }
  // Types of the notifications delivered since the last call.
  std::vector<uint32_t> TakeTypes() {
    std::vector<uint32_t> types;
    for (const AgentNotifyInfo &info : Notes())
      types.push_back(info.type);
    Notes().clear();
    return types;
  }
};
