// Passes of the frame system over a tree of 2,000 frames, 500 of which take
// the per-pass broadcasts (tick, pre-render, render, post-render), with a
// window resize every 100 passes; against a loop that calls the same procs
// as many times directly, which is the floor of what the broadcasts cost.
// Also the render cache rebuilding its frame order and display list for
// 2,000 frames that each show a background.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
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

// Every frame shows one quad in its first layer.
int32_t BackgroundProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *rec = (const FrameDrawRec *)param;
    if (rec->dirtyLayers & 1)
      FrameContentAddRect(hdr->frameId, rec->clientRect, 0xFF808080, 0, 0, nullptr);
    return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

void BM_RenderCacheRebuild(benchmark::State &state) {
  // Views are bound against a device: a recording one that keeps nothing.
  GrRecorder recorder;
  recorder.keepRecords = false;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(device, GR_MODE_WINDOWED);
  GrDeviceValidate(device);
  Frame *root = FrameCreateRoot();
  FrameSystemViewSize(1024, 768);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  std::vector<uint32_t> frames;
  for (uint32_t p = 0; p < PARENTS; ++p)
    frames.push_back(FrameCreate(0, 0, (int32_t)p, BackgroundProc, nullptr, nullptr));
  for (uint32_t i = 0; frames.size() + 1 < FRAMES; ++i)
    frames.push_back(
        FrameCreate(frames[i % PARENTS], 0, (int32_t)i, BackgroundProc, nullptr, nullptr));
  for (uint32_t i = 0; i < frames.size(); ++i) {
    float x = (float)(i % 40) / 40 * screen.x, y = (float)(i / 40 % 40) / 40 * screen.y;
    FrameSetRect(frames[i], {x * 0.1f, y * 0.1f}, {screen.x / 50, screen.y / 50});
  }
  int wake = 0;
  FrameSystemTick(16);
  FrameSystemDraw(&wake);  // lays out and fills the layers once
  for (auto _ : state) {
    FrameCacheInvalidateOrder();
    FrameCacheDraw(nullptr, 0.016f);
  }
  const FrameCacheCommand *commands = nullptr;
  uint32_t count = FrameCacheGetCommands(&commands), drawn = 0;
  for (uint32_t i = 0; i < count; ++i)
    drawn += commands[i].kind == 0 ? commands[i].count : 0;
  state.counters["models"] = drawn;
  state.counters["commands"] = count;
  state.SetItemsProcessed(state.iterations() * (int64_t)FRAMES);
  FrameDestroy(root->msg.m_frameId);
  IdMgrFlushReleased();
  HandleClose(device);
}
BENCHMARK(BM_RenderCacheRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_FramePasses", "BM_DirectCalls"}});
}
