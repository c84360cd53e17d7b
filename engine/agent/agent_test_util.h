// A fresh property context, and with it a fresh agent context, per test.
#pragma once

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
