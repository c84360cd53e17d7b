// Frames of the agent layer with 2,000 agents that the server keeps moving:
// each frame the server's time step advances world 0, and the frame clock
// advances world 1, whose copies the tracker steers along world 0's
// recorded paths. The agents walk side by side in a grid, solid, so that
// the cell and contact events run as they do in a crowd. There is no peer
// to compare with: the figure is the time per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "bench/ratio.h"
#include "engine/agent/agent.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgchannel.h"

namespace {

constexpr uint32_t AGENTS = 2000;
constexpr uint32_t FRAMES = 10000;
constexpr uint32_t FRAME_MS = 16;
constexpr uint32_t COLUMNS = 50;
constexpr float SPACING = 100.0f;

void Notify(const AgentNotifyInfo &) {}

void Factory(uint32_t, uint32_t, void *, AgentNotifyProc *notifyProc, void **, float *, uint32_t *) {
  *notifyProc = Notify;
}

// A decoded message record, as the channel hands it to the handler.
struct Record {
  std::vector<uint8_t> bytes;
  explicit Record(uint32_t id) { U(id); }
  Record &U(uint32_t value) {
    uint8_t word[4];
    BytePutLe32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
    return *this;
  }
  Record &F(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return U(bits);
  }
  void Dispatch() const {
    const MsgRecvDef *def = AgentMsgRecvDef(ByteGetLe32(bytes.data()));
    if (!def || !def->dispatch(bytes.data(), nullptr))
      abort();
  }
};

void BM_MovingAgentFrames(benchmark::State &state) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  AgentRegisterDef(YV_AGENTDEF_CHAR, Factory);
  AgentSetWorldRect(-120000, -120000, 120000, 120000);
  Record(32).U(1000).Dispatch();
  for (uint32_t i = 0; i < AGENTS; ++i) {
    float x = -110000.0f + (float)(i % COLUMNS) * SPACING;
    float y = (float)(i / COLUMNS) * SPACING;
    // Standing, solid, radius 20, 100 units a second.
    Record(33).U(i + 1).U(0).U(YV_AGENTDEF_CHAR).U(1).F(x).F(y).U(0).F(1).F(0).U(1).F(100).F(1)
        .F(20).U(0).F(0).U(0).U(0).U(1000).U(0).F(0).F(0).F(0).F(0).U(0).U(0).F(0).F(0).U(0)
        .Dispatch();
    // East, far enough for every frame the benchmark runs.
    Record(42).U(i + 1).F(110000.0f).F(y).U(0).U(0xFFFF).Dispatch();
  }
  Record time31 = Record(31).U(FRAME_MS);

  for (auto _ : state) {
    for (uint32_t frame = 0; frame < FRAMES; ++frame) {
      time31.Dispatch();
      AgentAdvanceTime(FRAME_MS);
    }
  }
  float position[2];
  AgentGetPosition2d(position, AGENTS);
  if (!AgentExists(AGENTS) || position[0] <= -110000.0f)
    state.SkipWithError("the agents did not move");
  state.counters["per_frame"] = benchmark::Counter(
      (double)FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

  AgentRemoveAll(true);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

BENCHMARK(BM_MovingAgentFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
