// One frame of a 1,000-segment streak (the emitter's update, the bounds and
// the fill of its vertices and indices) beside a plain loop doing the same
// arithmetic on bare arrays (no handles, emitter table or checks), and
// beside copying the same vertices and indices from a ready array, the
// floor of what a ribbon can cost. The plain loop must write the same
// vertices and indices; that is checked once before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/gr/grcloud.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/testing/grrecord.h"
#include "bench/ratio.h"

namespace {

// Lifetime over drop period: a thousand live cross-sections.
constexpr float LIFE_TIME = 1;
constexpr float DROP_PERIOD = 0.001f;
constexpr float FRAME = 0.001f;
constexpr float U_SCALE = 1;
// Frames before timing: the ring fills, as a second of play does.
constexpr int WARM_UP = 2000;
// Room for the vertices and indices of a full ring.
constexpr size_t MAX_SECTIONS = 1100;

// The blade's two edges move along x; the cross-sections drift along z.
constexpr float VELOCITY[3] = {0, 0, 0.5f};
void Edges(float x, float a[3], float b[3]) {
  a[0] = x, a[1] = 0, a[2] = 0;
  b[0] = x, b[1] = 1, b[2] = 0;
}

struct Buffers {
  std::vector<CloudVertex> vertices = std::vector<CloudVertex>(2 * MAX_SECTIONS);
  std::vector<uint16_t> indices = std::vector<uint16_t>(6 * MAX_SECTIONS);
};

// Our streak: one emitter, updated, bounded and filled as a frame does.
class Ours {
public:
  Ours() {
    m_dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    m_streak = GrStreakCreate(0);
    GrStreakAddEmitter(m_streak, LIFE_TIME, DROP_PERIOD, U_SCALE, 0);
    m_g = IGrStreakFromHandle(m_streak);
    GrMatrixIdentity(&m_identity);
  }
  ~Ours() {
    HandleClose(m_streak);
    HandleClose(m_dev);
  }
  void Frame(Buffers *out) {
    m_x += FRAME;
    float a[3], b[3];
    Edges(m_x, a, b);
    GrStreakUpdateEmitter(m_streak, 0, FRAME, a, VELOCITY, b, VELOCITY);
    GrStreakUpdateBounds(m_streak);
    uint32_t transformed = 0;
    m_g->Fill(m_g->GetVertexCount(), out->vertices.data(), m_g->GetVertexFvf(),
              m_g->GetIndexCount(), out->indices.data(), &m_identity, &m_identity, &transformed,
              0);
  }
  uint32_t Sections() { return m_g->GetVertexCount() / 2; }

private:
  GrRecorder m_rec;
  HGrDevice m_dev = nullptr;
  HGrStreak m_streak = nullptr;
  CGrDynamic *m_g = nullptr;
  GrMatrix m_identity;
  float m_x = 0;
};

// The same ribbon on bare arrays: the age update and the drop from the
// tail, the drift and the box, the drops along the frame's curve, the head,
// then per cross-section its colour, u and two vertices, and the quads.
class Plain {
public:
  Plain() : m_capacity((uint32_t)ceilf(LIFE_TIME / DROP_PERIOD) + 3), m_ring(m_capacity) {}

  void Frame(Buffers *out) {
    m_x += FRAME;
    float a[3], b[3];
    Edges(m_x, a, b);
    Update(FRAME, a, b);
    Fill(out->vertices.data(), out->indices.data());
  }
  uint32_t Sections() const { return m_count; }
  const float *Bounds() const { return m_lo; }

private:
  struct Section {
    float a[3], b[3], va[3], vb[3];
    float life, time;
  };

  Section &At(uint32_t j) {
    uint32_t k = m_head + j;
    return m_ring[k >= m_capacity ? k - m_capacity : k];
  }
  Section &Push() {
    if (m_count == m_capacity) {
      m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
      --m_count;
    }
    return At(m_count++);
  }
  void Widen(const float p[3]) {
    for (int i = 0; i < 3; ++i) {
      if (p[i] < m_lo[i])
        m_lo[i] = p[i];
      if (p[i] > m_hi[i])
        m_hi[i] = p[i];
    }
  }

  void Update(float h, const float A[3], const float B[3]) {
    for (int i = 0; i < 3; ++i) {
      m_lo[i] = INFINITY;
      m_hi[i] = -INFINITY;
    }
    if (m_first) {
      m_first = false;
      memcpy(m_a2, A, sizeof m_a2);
      memcpy(m_a1, A, sizeof m_a1);
      memcpy(m_b2, B, sizeof m_b2);
      memcpy(m_b1, B, sizeof m_b1);
    }
    if (m_count > 1)
      --m_count;
    const float f = h / LIFE_TIME;
    while (m_count > 1 && At(1).life <= f) {
      m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
      --m_count;
    }
    for (uint32_t j = 0; j < m_count; ++j) {
      Section &s = At(j);
      s.life = s.life > f ? s.life - f : 0;
      for (int i = 0; i < 3; ++i) {
        s.a[i] += s.va[i] * h;
        s.b[i] += s.vb[i] * h;
      }
      Widen(s.a);
      Widen(s.b);
    }
    m_timer += h;
    if (m_timer > LIFE_TIME)
      m_timer = LIFE_TIME + remainderf(m_timer - LIFE_TIME, DROP_PERIOD);
    while (m_timer >= DROP_PERIOD) {
      m_totalTime += DROP_PERIOD;
      m_timer -= DROP_PERIOD;
      const float t = (h - m_timer) / h;
      const float t2 = t * t, t3 = t2 * t;
      const float w0 = -0.25f * t3 + 0.75f * t2 - 0.5f * t;
      const float w1 = 0.5f * t3 - 1.5f * t2 + 1;
      const float w2 = -0.25f * t3 + 0.75f * t2 + 0.5f * t;
      Section &s = Push();
      for (int i = 0; i < 3; ++i) {
        s.a[i] = w0 * m_a2[i] + w1 * m_a1[i] + w2 * A[i];
        s.b[i] = w0 * m_b2[i] + w1 * m_b1[i] + w2 * B[i];
        s.va[i] = VELOCITY[i];
        s.vb[i] = VELOCITY[i];
        s.a[i] += s.va[i] * m_timer;
        s.b[i] += s.vb[i] * m_timer;
      }
      s.life = 1 - m_timer / LIFE_TIME;
      s.time = m_totalTime;
    }
    memcpy(m_a2, m_a1, sizeof m_a2);
    memcpy(m_a1, A, sizeof m_a1);
    memcpy(m_b2, m_b1, sizeof m_b2);
    memcpy(m_b1, B, sizeof m_b1);
    Section &s = Push();
    memcpy(s.a, A, sizeof s.a);
    memcpy(s.b, B, sizeof s.b);
    memcpy(s.va, VELOCITY, sizeof s.va);
    memcpy(s.vb, VELOCITY, sizeof s.vb);
    s.life = 1;
    s.time = m_totalTime + m_timer;
    Widen(A);
    Widen(B);
  }

  void Fill(CloudVertex *pv, uint16_t *pi) {
    const uint32_t color = 0xFFFFFFFF, alphaByte = color >> 24;
    const float headTime = m_totalTime + m_timer;
    for (uint32_t j = 0; j < m_count; ++j) {
      const Section &s = At(j);
      const float alpha = floorf(s.life * (float)alphaByte);
      const uint32_t c =
          (color & 0x00FFFFFF) | (alpha > 0 ? (alpha < 255 ? (uint32_t)alpha : 255) : 0) << 24;
      const float u = U_SCALE * (s.time - headTime) / LIFE_TIME + 1;
      *pv++ = {{s.a[0], s.a[1], s.a[2]}, c, {u, 0}};
      *pv++ = {{s.b[0], s.b[1], s.b[2]}, c, {u, 1}};
    }
    for (uint32_t b = 0; b + 2 < 2 * m_count; b += 2) {
      const uint16_t q[6] = {(uint16_t)b,       (uint16_t)(b + 2), (uint16_t)(b + 3),
                             (uint16_t)b,       (uint16_t)(b + 3), (uint16_t)(b + 1)};
      memcpy(pi, q, sizeof q);
      pi += 6;
    }
  }

  uint32_t m_capacity;
  std::vector<Section> m_ring;
  uint32_t m_head = 0, m_count = 0;
  bool m_first = true;
  float m_timer = 0, m_totalTime = 0;
  float m_a2[3], m_a1[3], m_b2[3], m_b1[3];
  float m_lo[3], m_hi[3];
  float m_x = 0;
};

void BM_StreakFrame(benchmark::State &state) {
  Ours ours;
  Buffers out;
  for (int i = 0; i < WARM_UP; ++i)
    ours.Frame(&out);
  for (auto _ : state) {
    ours.Frame(&out);
    benchmark::DoNotOptimize(out.vertices.data());
    benchmark::DoNotOptimize(out.indices.data());
  }
  state.counters["segments"] = ours.Sections();
}
BENCHMARK(BM_StreakFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainRibbon(benchmark::State &state) {
  Plain plain;
  Buffers out;
  for (int i = 0; i < WARM_UP; ++i)
    plain.Frame(&out);
  for (auto _ : state) {
    plain.Frame(&out);
    benchmark::DoNotOptimize(out.vertices.data());
    benchmark::DoNotOptimize(out.indices.data());
    benchmark::DoNotOptimize(plain.Bounds());
  }
  state.counters["segments"] = plain.Sections();
}
BENCHMARK(BM_PlainRibbon)->Unit(benchmark::kMicrosecond);

void BM_RibbonCopy(benchmark::State &state) {
  std::vector<CloudVertex> ready(2 * 1000), vertices(2 * MAX_SECTIONS);
  std::vector<uint16_t> readyIndices(6 * 999), indices(6 * MAX_SECTIONS);
  for (size_t i = 0; i < ready.size(); ++i)
    ready[i] = {{(float)i, 0, 0}, 0xFFFFFFFF, {0, 0}};
  for (size_t i = 0; i < readyIndices.size(); ++i)
    readyIndices[i] = (uint16_t)i;
  for (auto _ : state) {
    memcpy(vertices.data(), ready.data(), ready.size() * sizeof(CloudVertex));
    memcpy(indices.data(), readyIndices.data(), readyIndices.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_RibbonCopy)->Unit(benchmark::kMicrosecond);

// The plain loop is a peer only while it writes what the streak writes:
// every frame through the warm-up and a few after, bit for bit.
bool SameRibbons() {
  Ours ours;
  Plain plain;
  Buffers a, b;
  for (int frame = 0; frame < WARM_UP + 10; ++frame) {
    ours.Frame(&a);
    plain.Frame(&b);
    uint32_t n = ours.Sections();
    if (plain.Sections() != n ||
        memcmp(a.vertices.data(), b.vertices.data(), 2 * n * sizeof(CloudVertex)) ||
        (n && memcmp(a.indices.data(), b.indices.data(), 6 * (n - 1) * sizeof(uint16_t)))) {
      fprintf(stderr, "frame %d: the plain ribbon differs from the streak (%u, %u sections)\n",
              frame, n, plain.Sections());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (!SameRibbons())
    return 1;
  return bench::RatioMain(argc, argv,
                          {{"BM_StreakFrame", "BM_PlainRibbon"}, {"BM_StreakFrame", "BM_RibbonCopy"}});
}
