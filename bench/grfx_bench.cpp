// One simulation step of the effects that move every frame: a cloud of
// 10,000 particles and a 32 x 32 cloth, each beside a plain loop doing the
// same arithmetic on a bare array (no handles, tables or checks). The
// 1,000-segment streak is timed by grstreak_bench.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/grcloth.h"
#include "engine/gr/grcloth_internal.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grcloud_internal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/testing/grrecord.h"
#include "bench/ratio.h"

namespace {

//============================================================================
// Particles
//============================================================================

constexpr uint32_t PARTICLES = 10000;
// Small enough that no particle ages out however long the benchmark runs.
constexpr float PARTICLE_DT = 1e-4f;
// The cloud receives this vector, while the plain loop writes the same -9.8 as a literal into its
// particles. Change both together or the two stop doing the same arithmetic.
constexpr float GRAVITY[3] = {0, -9.8f, 0};
constexpr float DRAG = 0.1f;

// Fills the cloud through its own emitter, then stops the emitter and times updates alone, so the
// particle count stays put during the measurement.
void BM_CloudStep(benchmark::State &state) {
  GrRecorder rec;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  const float none[3] = {0, 0, 0}, up[3] = {0, 2, 0};
  const GrCloudRange lifetime = {1e9f, 1e9f}, zero = {0, 0}, one = {1, 1}, size = {0, 1};
  HGrCloud cloud = GrCloudCreate(0, 0.1f, none, GRAVITY, DRAG, &lifetime, 0, nullptr, 0);
  GrCloudAddEmitter(cloud, GR_CLOUD_EMITTER_SPHERE, 1e-4f, &size, up, &zero, &one, &one, &one);
  CGrCloud *object = static_cast<CGrCloud *>(IGrCloudFromHandle(cloud));
  const uint32_t on = 1;
  // One update may emit several particles, so the cloud can end slightly above 10,000; the counter
  // reports the number it really holds.
  while (object->m_particleArray.Count() < PARTICLES)
    GrCloudUpdate(cloud, 1e-4f, nullptr, 1, &on);
  GrCloudStopEmitters(cloud);
  for (auto _ : state)
    GrCloudUpdate(cloud, PARTICLE_DT, nullptr, 0, nullptr);
  // Read through the object's own pointer, so it has to come before the cloud's handle is closed.
  state.counters["particles"] = object->m_particleArray.Count();
  HandleClose(cloud);
  HandleClose(dev);
}
BENCHMARK(BM_CloudStep)->Unit(benchmark::kMicrosecond);

// Ageing, the drag integration and the box, as the cloud's step does them.
void BM_PlainParticles(benchmark::State &state) {
  struct Particle {
    float position[3], velocity[3], acceleration[3];
    float age, lifetime;
  };
  std::vector<Particle> particles(PARTICLES);
  for (uint32_t k = 0; k < PARTICLES; ++k) {
    // Spreads the particles around a unit circle, up to an angle of about 10 radians, so that the
    // box has a real extent to find.
    float a = 0.001f * (float)k;
    particles[k] = {{std::cos(a), std::sin(a), 0}, {0, 2, std::cos(a)}, {0, -9.8f, 0}, 0, 1e9f};
  }
  std::vector<Particle> live;
  for (auto _ : state) {
    float lo[3], hi[3];
    // The box starts from an actual particle rather than from zeros, which would pull the origin
    // into it. The vector cannot be empty here, as no particle reaches its lifetime.
    memcpy(lo, particles[0].position, sizeof lo);
    memcpy(hi, lo, sizeof hi);
    // Walking down lets a dead particle be replaced by the last one, which has already been
    // stepped. If slot 2 of 5 dies, particle 4 moves there and the walk goes on at 1, with nothing
    // skipped or stepped twice.
    for (uint32_t k = (uint32_t)particles.size(); k-- > 0;) {
      Particle &p = particles[k];
      p.age += PARTICLE_DT;
      if (p.age > p.lifetime) {
        p = particles.back();
        particles.pop_back();
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        // Position moves by the mean of the old and new velocity, so it must be updated before the
        // velocity. With velocity 2 and acceleration -9.8, dv is (-9.8 - 0.2) * 1e-4 = -0.001 and
        // the particle moves (2 - 0.0005) * 1e-4.
        float dv = (p.acceleration[i] - DRAG * p.velocity[i]) * PARTICLE_DT;
        p.position[i] += (p.velocity[i] + dv / 2) * PARTICLE_DT;
        p.velocity[i] += dv;
        lo[i] = std::fmin(lo[i], p.position[i]);
        hi[i] = std::fmax(hi[i], p.position[i]);
      }
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::DoNotOptimize(particles.data());
  }
}
BENCHMARK(BM_PlainParticles)->Unit(benchmark::kMicrosecond);

//============================================================================
// Cloth
//============================================================================

// A 32 x 32 sheet hanging from its top row, its neighbours held by 1,984
// constraints, four relaxation passes a step.
constexpr uint32_t SIDE = 32;
constexpr uint32_t CLOTH_VERTS = SIDE * SIDE;
constexpr uint32_t ITERATIONS = 4;
constexpr float CLOTH_GRAVITY[3] = {0, -30.0f, 0};

// The mesh both cloth benchmarks start from, so they relax the same constraints in the same order.
// A vertex takes five floats, a constraint two entries in `pairs` and one in `rest`.
struct Sheet {
  std::vector<float> vertices;  // position, (u, v)
  std::vector<uint16_t> indices;
  std::vector<uint16_t> pairs;
  std::vector<float> rest;

  Sheet() {
    // Rows are written from the top, so the hanging row is vertices 0 to 31. The plain loop relies
    // on this when it pins that row with a single copy.
    for (uint32_t r = 0; r < SIDE; ++r) {
      for (uint32_t c = 0; c < SIDE; ++c) {
        float u = (float)c / (SIDE - 1), v = (float)r / (SIDE - 1);
        vertices.insert(vertices.end(), {(float)c * 0.1f, -(float)r * 0.1f, 0, u, v});
        uint16_t k = (uint16_t)(r * SIDE + c);
        // Linking only to the right and downwards gives each pair of neighbours one constraint: 31
        // * 32 in either direction.
        if (c + 1 < SIDE)
          pairs.insert(pairs.end(), {k, (uint16_t)(k + 1)});
        if (r + 1 < SIDE)
          pairs.insert(pairs.end(), {k, (uint16_t)(k + SIDE)});
        // Each cell becomes two triangles sharing a diagonal, wound the same way. The first cell
        // gives 0, 32, 1 and 1, 32, 33, and both normals point along +z.
        if (c + 1 < SIDE && r + 1 < SIDE)
          indices.insert(indices.end(), {k, (uint16_t)(k + SIDE), (uint16_t)(k + 1),
                                         (uint16_t)(k + 1), (uint16_t)(k + SIDE),
                                         (uint16_t)(k + SIDE + 1)});
      }
    }
    // The rest length equals the grid spacing, so the sheet starts unstretched.
    rest.assign(pairs.size() / 2, 0.1f);
  }
};

// Stands in for a model's matrices, so the cloth can be simulated with a null model. It has static
// storage because the hooks hand out its address.
GrMatrix s_identity;
uint32_t IdentityDebugId(HGrModel) {
  return 0;
}
const GrMatrix *IdentityGroups(HGrModel, uint32_t, uint32_t *count) {
  *count = 1;
  return &s_identity;
}
const GrMatrix *IdentityBone(HGrModel, uint32_t) {
  return &s_identity;
}

void BM_ClothStep(benchmark::State &state) {
  GrRecorder rec;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  // The matrix is filled before the hooks that return it are installed and before the cloth is
  // created.
  GrMatrixIdentity(&s_identity);
  GrClothModelHooks previous =
      GrClothSetModelHooks({IdentityDebugId, IdentityGroups, IdentityBone});
  const Sheet sheet;
  HGrCloth cloth = GrClothCreate(1, CLOTH_VERTS, sheet.vertices.data(),
                                 (uint32_t)sheet.indices.size(), sheet.indices.data(), SIDE,
                                 nullptr, 1, nullptr, 0, nullptr, 0);
  GrClothSetConstraints(cloth, 0, (uint32_t)sheet.rest.size(), sheet.pairs.data(),
                        sheet.rest.data());
  for (auto _ : state)
    GrClothSimulate(cloth, GR_CLOTH_STEP, ITERATIONS, nullptr, 0, CLOTH_GRAVITY, 1.0f);
  // A failed cloth would make the timing meaningless. The flag lives in the object, so it is read
  // before the handle is closed.
  if (static_cast<CGrCloth *>(IGrClothFromHandle(cloth))->m_failed)
    state.SkipWithError("the cloth failed");
  HandleClose(cloth);
  // The hooks are global to the cloth code, so the former ones are put back, after the cloth that
  // used ours is closed.
  GrClothSetModelHooks(previous);
  HandleClose(dev);
}
BENCHMARK(BM_ClothStep)->Unit(benchmark::kMicrosecond);

// Verlet integration, re-pinning the top row through its matrix, relaxation
// with plain divisions, the box and the face normals: the arithmetic of the
// cloth's step.
void BM_PlainCloth(benchmark::State &state) {
  const Sheet sheet;
  struct V {
    float v[3];
  };
  std::vector<V> p(CLOTH_VERTS), q(CLOTH_VERTS), pinned(SIDE), normals(CLOTH_VERTS);
  for (uint32_t k = 0; k < CLOTH_VERTS; ++k)
    memcpy(p[k].v, &sheet.vertices[5 * k], sizeof p[k].v);
  // Here p holds the current positions and q the previous ones. Making them equal starts the sheet
  // at rest.
  q = p;
  GrMatrix m;
  GrMatrixIdentity(&m);
  for (auto _ : state) {
    for (uint32_t k = 0; k < CLOTH_VERTS; ++k) {
      for (int i = 0; i < 3; ++i)
        q[k].v[i] = 2.0f * p[k].v[i] - q[k].v[i] + CLOTH_GRAVITY[i] * (1.0f / 900.0f);
    }
    std::swap(p, q);
    for (uint32_t k = 0; k < SIDE; ++k)
      GrMatrixTransformPoint(pinned[k].v, &m, &sheet.vertices[5 * k]);
    for (uint32_t pass = 0; pass < ITERATIONS; ++pass) {
      for (size_t c = 0; c < sheet.rest.size(); ++c) {
        // Both ends are changed in place, so later constraints in the pass see the moves of
        // earlier ones and the order of the pairs affects the result.
        float *a = p[sheet.pairs[2 * c]].v, *b = p[sheet.pairs[2 * c + 1]].v;
        const float L = sheet.rest[c];
        float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        // S / (2L) approximates the distance without a square root and is exact at rest. For L =
        // 0.1 and a distance of 0.2, S is 0.05, the estimate 0.25, w is capped at 1 and k is
        // 0.075, so each end moves 0.015 and the distance falls to 0.17. S includes L squared, so
        // coinciding points do not divide by zero.
        float S = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + L * L;
        float w = std::fmin(2.0f * L / S, 1.0f);
        float k = 0.5f * w * (S / (2.0f * L) - L);
        for (int i = 0; i < 3; ++i) {
          a[i] += k * d[i];
          b[i] -= k * d[i];
        }
      }
      // Relaxation moves the top row like any other, so it is put back after each pass; otherwise
      // the next pass would pull against a row that had drifted.
      memcpy(p.data(), pinned.data(), SIDE * sizeof(V));
    }
    float lo[3], hi[3];
    memcpy(lo, p[0].v, sizeof lo);
    memcpy(hi, lo, sizeof hi);
    for (const V &x : p) {
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::fmin(lo[i], x.v[i]);
        hi[i] = std::fmax(hi[i], x.v[i]);
      }
    }
    memset(normals.data(), 0, normals.size() * sizeof(V));
    for (size_t t = 0; t + 2 < sheet.indices.size(); t += 3) {
      const uint16_t i0 = sheet.indices[t], i1 = sheet.indices[t + 1], i2 = sheet.indices[t + 2];
      float e1[3], e2[3];
      for (int i = 0; i < 3; ++i) {
        e1[i] = p[i1].v[i] - p[i0].v[i];
        e2[i] = p[i2].v[i] - p[i0].v[i];
      }
      // The cross product is left unnormalized, so its length is twice the triangle's area and
      // larger triangles weigh more in the sums at their corners.
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
      for (uint16_t k : {i0, i1, i2}) {
        for (int i = 0; i < 3; ++i)
          normals[k].v[i] += n[i];
      }
    }
    // The box and normals are not read again, so without these calls the compiler could drop the
    // work that produces them.
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::DoNotOptimize(normals.data());
  }
}
BENCHMARK(BM_PlainCloth)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv,
                          {{"BM_CloudStep", "BM_PlainParticles"}, {"BM_ClothStep", "BM_PlainCloth"}});
}
