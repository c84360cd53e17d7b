// Frames of the agent view with 500 character views in a fight: every view
// attacks a neighbour once a second, with the hit, the damage and the end of
// the attack queued behind the attack, so that every frame plays actions,
// triggers, effects and animations. Models are plain records behind fake
// handles: the figure is the character view's own time per frame. There is
// no peer to compare with.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/ratio.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avmodel.h"

namespace {

constexpr uint32_t VIEWS = 500;
// At 60 frames a second this is about 167 seconds of fight, in which each view attacks 166 or 167
// times.
constexpr uint32_t FRAMES = 10000;
constexpr float FRAME_SECONDS = 1.0f / 60;
constexpr uint32_t ATTACK_FRAMES = 60;

// Kept sorted by id, since findSequence searches it by halves.
struct BenchModel {
  std::vector<AvModelSequenceInfo> sequences;
};

// A handle is simply the address of a BenchModel. Closing does nothing and duplicating returns the
// same handle, so all views can share one model.
BenchModel *M(HModel h) {
  return (BenchModel *)h;
}

AvModelApi ModelApi() {
  AvModelApi a = {};
  a.close = [](HModel) {};
  a.duplicate = [](HModel h) { return h; };
  a.setPosition = [](HModel, const float *, const float *, const float *) {};
  a.setPositionFacing = [](HModel, const float *, const float *) {};
  a.setScale = [](HModel, float) {};
  a.setOpacity = [](HModel, uint32_t) {};
  a.addEffect = [](HModel, uint32_t) {};
  a.removeEffect = [](HModel, uint32_t) {};
  a.getFileFlags = [](HModel) { return 0u; };
  a.getHeaderFlags = [](HModel) { return 0u; };
  a.getBoundingCylinder = [](HModel, uint32_t, float *r, float *t, float *b) {
    *r = 20;
    *t = 0;
    *b = -100;
  };
  // Sequences with equal ids lie side by side: first is the index where the run starts and count
  // its length. For an unknown id count is 0 and first is merely where it would be inserted.
  a.findSequence = [](HModel h, uint32_t id, uint32_t *count, uint32_t *first) {
    const auto &s = M(h)->sequences;
    auto lo = std::lower_bound(s.begin(), s.end(), id,
                               [](const AvModelSequenceInfo &i, uint32_t v) { return i.id < v; });
    *first = (uint32_t)(lo - s.begin());
    *count = 0;
    while (lo != s.end() && lo->id == id) {
      ++*count;
      ++lo;
    }
  };
  // An index past the end gives a zeroed record instead of reading outside the vector.
  a.getSequenceInfo = [](HModel h, uint32_t index, AvModelSequenceInfo *info) {
    const auto &s = M(h)->sequences;
    *info = index < s.size() ? s[index] : AvModelSequenceInfo{0, 0};
  };
  a.getSequenceEvents = [](HModel, uint32_t, TArray<AvModelEvent> *) {};
  a.enumSequences = [](HModel h, TArray<uint32_t> *ids) {
    for (const AvModelSequenceInfo &s : M(h)->sequences)
      ids->Add(s.id);
  };
  a.playSequence = [](HModel, uint32_t, uint32_t) {};
  a.playSequenceIndex = [](HModel, uint32_t, uint32_t) {};
  a.blendSequence = [](HModel, uint32_t, float, uint32_t) {};
  a.removeBlendSequence = [](HModel, uint32_t) {};
  a.setBlendPosition = [](HModel, uint32_t, float) {};
  a.render = [](HModel, float, ModelRenderList *, uint32_t) {};
  return a;
}

AvServices Services() {
  AvServices s = AvDefaultServices();
  // A grid 25 agents wide with steps of 100: agent 26 stands at (100, 100).
  s.agentGetPosition = [](AgentPoint *p, uint32_t agent) {
    *p = AgentPoint{(float)(agent % 25) * 100.0f, (float)(agent / 25) * 100.0f, 0, 0};
  };
  s.agentGetFacing = [](float f[2], uint32_t) {
    f[0] = 1;
    f[1] = 0;
  };
  s.agentGetMoveDirection = [](float d[2], uint32_t) { d[0] = d[1] = 0; };
  // Flat ground at altitude 0 everywhere, so no map has to be loaded.
  s.mapQueryAltitude = [](float, float, int32_t, float, float *alt, float n[3]) {
    *alt = 0;
    n[0] = n[1] = 0;
    n[2] = -1;
    return true;
  };
  s.mapGetWaterAltitude = [] { return 1000.0f; };
  s.mapCellVisibility = [](const float *) { return 1u; };
  s.broadcast = [](uint32_t, void *) {};
  s.cameraEye = [](float e[3]) { e[0] = e[1] = e[2] = 0; };
  s.markerSetPosition = [](HHandle, const AgentPoint &, const float *) {};
  s.selectForgetAgent = [](uint32_t, bool) {};
  return s;
}

void BM_CharViewFrames(benchmark::State &state) {
  // The tables are handed over by address, so they are static and outlive every use.
  static const AvModelApi MODEL_API = ModelApi();
  static const AvServices SERVICES = Services();
  static const AvAnimModelApi ANIM_API = {
      [](HModel, uint32_t, char16_t *name) {
        name[0] = u'm';
        name[1] = 0;
      },
      [](HModel, TArray<uint32_t> *) {}};
  // Installed before the manager and the views are created, so that these find the fakes in place.
  AvSetModelApi(&MODEL_API);
  AvSetServices(&SERVICES);
  AvAnimSetModelApi(&ANIM_API);
  const float world[4] = {-12288, -12288, 12288, 12288};
  ManagerInit(world);
  TriggersResetClock();

  // Every view holds this local's address as its model handle, so it must live until the teardown
  // below is done.
  BenchModel model;
  for (uint32_t base : {0x33E46F23u, 0x3712868Au, 0x37128598u, 0x337C96C1u, 0x34D2901Fu,
                        0x33E46E31u})
    model.sequences.push_back({SequenceIdMake(base, 'u'), 0.8f});
  // The base ids are not listed in order, and findSequence needs the finished ids ascending.
  std::sort(model.sequences.begin(), model.sequences.end(),
            [](const AvModelSequenceInfo &a, const AvModelSequenceInfo &b) { return a.id < b.id; });

  std::vector<CCharView *> views;
  for (uint32_t agent = 1; agent <= VIEWS; ++agent) {
    CCharView *view = new CCharView(agent, 0x20000001, 3, 0);
    ManagerAddView(view);
    view->AttachModel((HModel)&model);
    view->SetAttackSpeed(1.0f, 1.0f);
    AvCharSharedMax(agent, AV_CHAR_STAT_HEALTH, 1000);
    views.push_back(view);
  }

  uint64_t played = 0;
  for (auto _ : state) {
    for (uint32_t frame = 0; frame < FRAMES; ++frame) {
      // Spreads the attacks over the second: view i attacks in the frames whose remainder by 60
      // equals that of i. Remainders 0 to 19 have 9 attackers, the others 8, together 500.
      for (uint32_t i = frame % ATTACK_FRAMES; i < VIEWS; i += ATTACK_FRAMES) {
        CCharView *attacker = views[i];
        // The remainder makes the last view attack the first.
        CCharView *target = views[(i + 1) % VIEWS];
        attacker->QueueAttack(target->GetAgent(), 0);
        attacker->QueueHit();
        // The damage goes into the target's queue, while the attack, the hit and the end go into
        // the attacker's.
        target->QueueDamage(attacker->GetAgent(), -0.0001f, 0, 0);
        attacker->QueueAttackEnd();
        // Counts the four actions queued, not those finished; a full run makes 83,340 attacks and
        // 333,360 actions.
        played += 4;
      }
      TriggersAdvance(FRAME_SECONDS);
      ManagerUpdate(FRAME_SECONDS);
      for (CCharView *view : views)
        view->Render(0, FRAME_SECONDS, nullptr);
    }
  }
  // A backlog above four actions a view, 2,000 in all, means that they were queued faster than
  // they played, and the time would not stand for a whole fight.
  if (AvSequenceQueueCount() > VIEWS * 4)
    state.SkipWithError("the actions did not play");
  // Frames times iterations over the elapsed time, inverted: seconds per frame.
  state.counters["per_frame"] = benchmark::Counter(
      (double)FRAMES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["actions"] = (double)played;

  // The fake tables are withdrawn last, so they are still installed while views, pools and
  // animation data are taken down.
  ManagerDestroy();
  AvCharModuleShutdown();
  TriggersClear();
  CharPoolsDestroy();
  AnimationDataReleaseAll();
  AvAnimSetModelApi(nullptr);
  AvSetServices(nullptr);
  AvSetModelApi(nullptr);
}

// One iteration is enough, since it holds all 10,000 frames; the setup lies outside the timed
// loop.
BENCHMARK(BM_CharViewFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
