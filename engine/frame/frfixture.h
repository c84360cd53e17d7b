// Test classes for the frame tests: procs that log every delivery and let a
// test script a reply, and a fixture that brings a root up and takes every
// frame down again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/frame/frame_internal.h"

struct FrDelivery {
  char cls;  // 'A', 'B', 'C', 'P'
  uint32_t frameId;
  uint32_t msgId;
  uint32_t flags;
  uint32_t reserved;
  uintptr_t param;
};

// What every test proc does: logs, asks the script, answers the class query
// from g_frBase, passes the rest down.
extern std::vector<FrDelivery> g_frLog;
// Return true from the script to stop there with *result.
extern std::function<bool(char cls, const FrameMsgHdr *hdr, void *param, void *extra,
                          int32_t *result)>
    g_frScript;
// Base class and its entry flags per class letter.
struct FrBase {
  FrameProc proc;
  uint32_t flags;
};
extern std::map<char, FrBase> g_frBase;

int32_t FrProcA(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t FrProcB(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t FrProcC(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t FrProcP(const FrameMsgHdr *hdr, void *param, void *extra);

// "C9 B11 ..." of the log entries for frame (0: every entry), message ids
// in msgs (empty: every message).
std::string FrTrace(uint32_t frame = 0, std::vector<uint32_t> msgs = {});

class FrameFixture : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  uint32_t Root() const { return m_root; }

  uint32_t m_root = 0;
};
