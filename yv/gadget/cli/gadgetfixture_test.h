// Agents for the gadget client's tests and fuzz target: made in both worlds
// with their created notification delivered, as the server's agents are.
#pragma once

#include <cstdint>

#include "engine/agent/agent.h"
#include "engine/agent/agent_internal.h"

inline void GadgetTestAddAgent(uint32_t agent, uint32_t index, uint32_t def = YV_AGENTDEF_GADGET) {
  for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
    AgentCreateParams params = {};
    params.world = world;
    params.agent = agent;
    params.def = def;
    params.instanceValue = index;
    params.facing[0] = 1;
    params.maxSpeed = 200;
    params.moveSpeed = 1;
    params.boundingRadius = 20;
    params.time = AgentContextGet()->world[world].timerQueue.GetTime();
    AgentCreate(params);
  }
  AgentContextGet()->notifyQueue.Flush();
}
