/*
 * Routes the four test procs through one Proc, which logs the delivery, offers it to the script
 * and only then answers or forwards it. FrTrace turns that log into text for comparison, and the
 * fixture resets the shared globals around a fresh root.
 */
#include "engine/frame/frfixture.h"

#include <cstdio>

std::vector<FrDelivery> g_frLog;
std::function<bool(char, const FrameMsgHdr *, void *, void *, int32_t *)> g_frScript;
std::map<char, FrBase> g_frBase;

namespace {

int32_t Proc(char cls, const FrameMsgHdr *hdr, void *param, void *extra) {
  uintptr_t logged = (uintptr_t)param;
  // For a create message the pointer stored at param is logged, not param itself.
  if (hdr->msgId == FRAME_MSG_CREATE && param)
    logged = (uintptr_t) * (void **)param;
  g_frLog.push_back({cls, hdr->frameId, hdr->msgId, hdr->flags, hdr->reserved, logged});
  int32_t result = 0;
  if (g_frScript && g_frScript(cls, hdr, param, extra, &result))
    return result;
  // A class without an entry in g_frBase leaves the query's outputs untouched; the query is not
  // forwarded either way.
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
    auto it = g_frBase.find(cls);
    if (it != g_frBase.end()) {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = it->second.proc;
      *query->baseFlags = it->second.flags;
    }
    return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

int32_t FrProcA(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Proc('A', hdr, param, extra);
}
int32_t FrProcB(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Proc('B', hdr, param, extra);
}
int32_t FrProcC(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Proc('C', hdr, param, extra);
}
int32_t FrProcP(const FrameMsgHdr *hdr, void *param, void *extra) {
  return Proc('P', hdr, param, extra);
}

std::string FrTrace(uint32_t frame, std::vector<uint32_t> msgs) {
  std::string out;
  for (const FrDelivery &d : g_frLog) {
    if (frame && d.frameId != frame)
      continue;
    bool wanted = msgs.empty();
    for (uint32_t m : msgs)
      wanted |= m == d.msgId;
    if (!wanted)
      continue;
    char buf[32];
    snprintf(buf, sizeof(buf), "%s%c%u", out.empty() ? "" : " ", d.cls, d.msgId);
    out += buf;
  }
  return out;
}

void FrameFixture::SetUp() {
  g_frLog.clear();
  g_frScript = nullptr;
  g_frBase.clear();
  ASSERT_FALSE(FrameHasRoot());
  m_root = FrameCreateRoot()->msg.m_frameId;
}

void FrameFixture::TearDown() {
  // Cleared before the root is destroyed, because a script may capture locals of the test body,
  // which has already returned.
  g_frScript = nullptr;
  FrameDestroy(m_root);
  IdMgrFlushReleased();
  EXPECT_FALSE(FrameHasRoot());
  EXPECT_EQ(FrameMsgLiveCount(), 0u);
  g_frBase.clear();
}
