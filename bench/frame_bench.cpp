// Passes of the frame system over a tree of 2,000 frames, 500 of which take
// the per-pass broadcasts (tick, pre-render, render, post-render), with a
// window resize every 100 passes; against a loop that calls the same procs
// as many times directly, which is the floor of what the broadcasts cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/frame/frame.h"
#include "engine/frame/frame_internal.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t PASSES = 1000;
constexpr uint32_t FRAMES = 2000;
constexpr uint32_t PARENTS = 20;
constexpr uint32_t SUBSCRIBERS = 500;
const uint32_t BROADCASTS[] = {FRAME_MSG_TICK, FRAME_MSG_PRE_RENDER, FRAME_MSG_RENDER,
                               FRAME_MSG_POST_RENDER};

uint32_t s_sink;

// A class that counts what it hears and passes the rest on.
int32_t CountProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId >= FRAME_MSG_PRE_RENDER && hdr->msgId <= FRAME_MSG_POST_RENDER) {
    s_sink += hdr->msgId;
    return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

void BM_FramePasses(benchmark::State &state) {
  Frame *root = FrameCreateRoot();
  std::vector<uint32_t> frames;
  for (uint32_t p = 0; p < PARENTS; ++p)
    frames.push_back(FrameCreate(0, 0, (int32_t)p, CountProc, nullptr, nullptr));
  for (uint32_t i = 0; frames.size() + 1 < FRAMES; ++i)
    frames.push_back(FrameCreate(frames[i % PARENTS], 0, (int32_t)i, CountProc, nullptr, nullptr));
  for (uint32_t i = 0; i < SUBSCRIBERS; ++i) {
    for (uint32_t msg : BROADCASTS)
      FrameRegisterMessage(frames[i * (frames.size() / SUBSCRIBERS)], msg);
  }
  FrameSystemViewSize(1024, 768);
  int wake = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < PASSES; ++i) {
      if (i % 100 == 99)
        FrameSystemViewSize(i % 200 == 99 ? 800 : 1024, i % 200 == 99 ? 600 : 768);
      FrameSystemTick(16);
      FrameSystemDraw(&wake);
    }
  }
  benchmark::DoNotOptimize(s_sink);
  state.SetItemsProcessed(state.iterations() * (int64_t)PASSES);
  FrameDestroy(root->msg.m_frameId);
  IdMgrFlushReleased();
}
BENCHMARK(BM_FramePasses)->Unit(benchmark::kMillisecond);

void BM_DirectCalls(benchmark::State &state) {
  std::vector<void *> slots(SUBSCRIBERS);
  FrameProc volatile proc = CountProc;  // called as the dispatcher calls it
  for (auto _ : state) {
    for (uint32_t i = 0; i < PASSES; ++i) {
      for (uint32_t msg : BROADCASTS) {
        for (uint32_t s = 0; s < SUBSCRIBERS; ++s) {
          FrameMsgHdr hdr = {s + 1, msg, &slots[s], 0, CLASS_FLAG_DISPATCHABLE, 0};
          proc(&hdr, nullptr, nullptr);
        }
      }
    }
  }
  benchmark::DoNotOptimize(s_sink);
  state.SetItemsProcessed(state.iterations() * (int64_t)PASSES);
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_FramePasses", "BM_DirectCalls"}});
}
