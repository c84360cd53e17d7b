/*
 * Simulates particle clouds: emitters add particles, and each update ages and moves them, tests
 * them against planes and refits the cloud's bounds. GrCloudUpdate first steps the particles that
 * already live, then lets the flagged emitters add new ones, which StepParticles moves at once by
 * the part of the frame they have lived. One box is passed through both phases and becomes the
 * bounds at the end. Mesh emitters reach their model through a process-wide table of procs, and
 * fall back to the emitter's path when it gives no vertices. Place an emitter with
 * GrCloudSetEmitterTransform before the first update, or its first path starts at the origin.
 */
#include "engine/gr/grcloud.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "engine/gr/grcloud_internal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

// HandleCreate and IGrCloudResolve must use the same key, or a cloud's handle will not resolve.
constexpr uint32_t CLOUD_KEY = HandleKey("grgm");
constexpr uint32_t MODEL_KEY = HandleKey("grmd");
constexpr uint32_t WORLD_TRANSFORM = 2;
// Particles reserved per emitter at most, however short its period.
constexpr uint32_t RESERVE_PER_EMITTER = 128;
constexpr float TWO_PI = 6.28318530718f;

// Empty until GrCloudSetModelProcs fills it. GatherMeshVertices tests getSubmodelGeometry alone
// before it calls all three, so they have to be installed together.
GrCloudModelProcs s_modelProcs;

// Values from model files are refused with a warning, never asserted on.
void Refuse(const char *why) {
  LogMsgA(2, "Particle cloud refused: %s.\n", why);
}

// Emit and ShapeOffset take a zero range as "term not used" and skip both the arithmetic and the
// random draws for it.
bool RangeIsZero(const CloudRange &range) {
  return range.min == 0 && range.extent == 0;
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Gives up the emitter's model reference and its own copy of the submodel list. Release reports
// when the last reference went, and the caller then deletes the object. Fields are reset so that
// GrCloudSetEmitterModel can fill them again.
void ReleaseModel(CloudEmitter *emitter) {
  if (emitter->model && emitter->model->m_refCount.Release())
    delete emitter->model;
  emitter->model = nullptr;
  MemFree(emitter->submodels);
  emitter->submodels = nullptr;
  emitter->submodelCount = 0;
}

// The models and lists hang off raw pointers in the entries, so they are released before Clear
// drops the entries.
void StopEmitters(CGrCloud *cloud) {
  for (uint32_t i = 0; i < cloud->emitters.Count(); ++i)
    ReleaseModel(&cloud->emitters[i]);
  cloud->emitters.Clear();
}

// The last particle moves into the freed slot, so a pointer or index to either of the two is stale
// afterwards.
void RemoveParticle(CGrCloud *cloud, uint32_t index) {
  cloud->m_particleArray.DeleteUnordered(index);
}

struct Box {
  float min[3];
  float max[3];
};

// Both ends are tested: a box still at +-infinity takes its first point as
// both its min and its max.
void Widen(Box *box, const float p[3]) {
  // A NaN coordinate fails both tests and leaves the box as it was.
  for (int i = 0; i < 3; ++i) {
    if (p[i] < box->min[i])
      box->min[i] = p[i];
    if (p[i] > box->max[i])
      box->max[i] = p[i];
  }
}

// Computes w - (w.n)n, which needs n to have unit length. With w = (3, -4, 0) and n = (0, 1, 0)
// the dot is -4 and w becomes (3, 0, 0).
void RemoveNormal(float w[3], const float n[3]) {
  float dot = Dot(w, n);
  for (int i = 0; i < 3; ++i)
    w[i] -= dot * n[i];
}

// True when the particle survives the planes it crossed during a step of h
// seconds from p0, v0.
bool CollideObstacles(CGrCloud *cloud, CloudParticle *particle, const float p0[3],
                      const float v0In[3], float h) {
  // A local copy, because each hit changes the starting velocity that later planes blend from.
  // Planes are handled in array order, each seeing the position and velocity the one before left,
  // while p0 stays the start of the step.
  float v0[3] = {v0In[0], v0In[1], v0In[2]};
  for (uint32_t o = 0; o < cloud->obstacles.Count(); ++o) {
    const CloudObstacle &obstacle = cloud->obstacles[o];
    const float *n = obstacle.normal;
    // Signed distances to the plane before and after the step; positive is in front.
    float d0 = Dot(n, p0) + obstacle.d;
    float d1 = Dot(n, particle->position) + obstacle.d;
    // A particle that starts on the plane passes through it.
    if (!(d1 <= 0 && d0 > 0))
      continue;
    if (obstacle.type == GR_CLOUD_OBSTACLE_KILL)
      return false;
    // Fraction of the step at which the plane was reached: d0 = 3 and d1 = -1 give t = 0.75. The
    // test above ensures d0 > 0 and d1 <= 0, so the divisor is above zero.
    float t = d0 / (d0 - d1);
    float *p = particle->position;
    float *v = particle->velocity;
    for (int i = 0; i < 3; ++i) {
      // Pulls the particle back to the point of contact and gives it the velocity blended for that
      // moment.
      p[i] = p0[i] * (1 - t) + p[i] * t;
      v[i] = v0[i] * (1 - t) + v[i] * t;
    }
    // The particle now lies on the plane, so being in front after one more second of this velocity
    // means it is already heading away. Its normal motion is then dropped, and a bounce below
    // finds nothing left to flip.
    float ahead[3] = {p[0] + v[0], p[1] + v[1], p[2] + v[2]};
    if (Dot(n, ahead) + obstacle.d > 0) {
      RemoveNormal(v, n);
      RemoveNormal(particle->acceleration, n);
      RemoveNormal(v0, n);
    }
    switch (obstacle.type) {
    // Mirrors the velocity, v - 2(v.n)n: (3, -4, 0) on a floor with normal (0, 1, 0) becomes (3,
    // 4, 0). The starting velocity is mirrored too, so that a later plane in the same step blends
    // between matching values.
    case GR_CLOUD_OBSTACLE_BOUNCE: {
      float vn = Dot(v, n);
      float v0n = Dot(v0, n);
      for (int i = 0; i < 3; ++i) {
        v[i] -= 2 * vn * n[i];
        v0[i] -= 2 * v0n * n[i];
      }
      break;
    }
    case GR_CLOUD_OBSTACLE_SLIDE:
      // Still heading into the plane: only the motion along it is kept, or
      // the particle would slide through.
      if (Dot(v, n) < 0) {
        RemoveNormal(v, n);
        RemoveNormal(particle->acceleration, n);
        RemoveNormal(v0, n);
      }
      break;
    // Acceleration is set at birth and not refreshed by StepParticles, so clearing it here keeps
    // forces from moving the particle again. The continue goes on to the next plane, past the
    // damping and the leftover motion below.
    case GR_CLOUD_OBSTACLE_STOP:
      for (int i = 0; i < 3; ++i)
        v[i] = v0[i] = particle->acceleration[i] = 0;
      continue;
    default:
      // GrCloudSetObstacles lets no other type in.
      ASSERT_ALWAYS("No valid case for switch variable 'obstacle->type'");
    }
    // Damping is a fraction: 0.25 leaves 75% of the velocity. The rest of the step is then spent
    // at the new velocity; with h = 0.1 and t = 0.75 that is 0.025 seconds. The next plane tests
    // the resulting position.
    for (int i = 0; i < 3; ++i) {
      v[i] -= obstacle.damping * v[i];
      v0[i] -= obstacle.damping * v0[i];
      p[i] += v[i] * h * (1 - t);
    }
  }
  return true;
}

// Steps particles from the last down to `first` over h seconds, widening
// the box by each survivor; the last goes first so that swap-removal never
// skips one.
void StepParticles(CGrCloud *cloud, uint32_t first, float h, Box *box) {
  // Seeds the box from particle 0 before it moves, so the box is finite even if every particle
  // dies in this pass. It overwrites the box, which loses nothing: `first` is 0 either in the
  // whole-cloud pass or for a newborn that entered an empty array.
  if (first == 0 && cloud->m_particleArray.Count()) {
    const float *p = cloud->m_particleArray[0].position;
    for (int i = 0; i < 3; ++i)
      box->min[i] = box->max[i] = p[i];
  }
  const float k = cloud->drag;
  for (uint32_t index = cloud->m_particleArray.Count(); index-- > first;) {
    CloudParticle *particle = &cloud->m_particleArray[index];
    particle->age += h;
    // A particle whose age equals its lifetime still lives. The test comes before the move, so a
    // dying particle does not widen the box.
    if (particle->age > particle->lifetime) {
      RemoveParticle(cloud, index);
      continue;
    }
    float p0[3], v0[3];
    for (int i = 0; i < 3; ++i) {
      p0[i] = particle->position[i];
      v0[i] = particle->velocity[i];
      // Drag acts on the velocity at the start of the step, and the position advances by the mean
      // of old and new velocity. For acceleration -10, k = 0.5, velocity 4 and h = 0.1, dv is
      // -1.2, the position gains 0.34 and the velocity ends at 2.8.
      float dv = (particle->acceleration[i] - k * v0[i]) * h;
      particle->position[i] += (v0[i] + dv / 2) * h;
      particle->velocity[i] += dv;
    }
    // The collision test needs the saved start of the step, since position and velocity have
    // already been overwritten.
    if (cloud->obstacles.Count() && !CollideObstacles(cloud, particle, p0, v0, h)) {
      RemoveParticle(cloud, index);
      continue;
    }
    Widen(box, particle->position);
  }
}

// Position-and-normal records of a mesh emitter's chosen submodel, in world
// space, for one emission.
struct MeshVertex {
  // ConvertFvf writes straight into these records, so the layout must stay that of GR_FVF_POSITION
  // | GR_FVF_NORMAL: position, then normal, no padding.
  float position[3];
  float normal[3];
};

// Each early return leaves `out` empty, which Emit takes as "spawn on the path". The submodel is
// drawn once per call, so all particles of one Emit share it.
void GatherMeshVertices(const CloudEmitter &emitter, TArray<MeshVertex> *out) {
  if (emitter.shape != GR_CLOUD_EMITTER_MESH || !emitter.model || !emitter.submodelCount ||
      !s_modelProcs.getSubmodelGeometry)
    return;
  uint32_t submodel = emitter.submodels[GrEffectRand() % emitter.submodelCount];
  // The list came from a file: an index the model lacks spawns on the path.
  if (submodel >= s_modelProcs.getSubmodelCount(emitter.model))
    return;
  uint32_t matrixCount = 0;
  const GrMatrix *matrices = nullptr;
  s_modelProcs.getSubmodelTransforms(emitter.model, submodel, &matrixCount, &matrices);
  GrIdObject *geometry = s_modelProcs.getSubmodelGeometry(emitter.model, submodel);
  // The type is checked before m_id is used as a geoset id below.
  if (!geometry || geometry->m_type != DDI_ID_GEOSET || !matrixCount || !matrices)
    return;
  uint32_t vertexCount = 0, vertexFvf = 0;
  const void *vertices = nullptr;
  DdiGeosetGetVertices((uint32_t)geometry->m_id, &vertexCount, &vertices, &vertexFvf);
  if (!vertexCount || !vertices || !(vertexFvf & GR_FVF_POSITION))
    return;
  // Group indices pick among the submodel's matrices; a geoset that needs
  // more than the model gives is not read.
  if (vertexFvf & GR_FVF_GROUP) {
    // The group word follows the position; its first byte picks the matrix.
    const uint8_t *bytes = (const uint8_t *)vertices;
    uint32_t stride = GrFvfGetVertexSize(vertexFvf);
    // All group indices are checked before anything is converted, because the ConvertFvf call is
    // not given matrixCount. One index out of range drops the whole submodel for this emission.
    for (uint32_t i = 0; i < vertexCount; ++i) {
      if (bytes[(size_t)i * stride + 3 * sizeof(float)] >= matrixCount)
        return;
    }
  }
  out->SetCount(vertexCount);
  ConvertFvf(out->Ptr(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, vertexFvf, vertexCount,
             matrices, 1);
}

// Offset of a new particle from its spawn point by the emitter's shape;
// zero when the shape has no size.
void ShapeOffset(const CloudEmitter &emitter, const MeshVertex *record, float offset[3]) {
  // Cleared first, so that a mesh emitter without a record also ends with no offset.
  offset[0] = offset[1] = offset[2] = 0;
  const CloudRange &size = emitter.size;
  if (RangeIsZero(size))
    return;
  const float *r0 = emitter.transform.m[0];
  const float *r1 = emitter.transform.m[1];
  switch (emitter.shape) {
  case GR_CLOUD_EMITTER_DISC: {
    float a = (float)GrEffectRand() * TWO_PI / (float)GR_EFFECT_RAND_MAX;
    // The radius is uniform in length, not in area, so particles lie denser towards the inner
    // edge.
    float radius = CloudRangeRandom(size);
    float c = cosf(a), s = sinf(a);
    for (int i = 0; i < 3; ++i)
      offset[i] = radius * (c * r0[i] + s * r1[i]);
    break;
  }
  case GR_CLOUD_EMITTER_LINE: {
    float length = CloudRangeRandom(size);
    for (int i = 0; i < 3; ++i)
      offset[i] = length * r0[i];
    break;
  }
  // The hemisphere variant keeps the offset on the side the vertex normal points to.
  case GR_CLOUD_EMITTER_MESH:
    if (record)
      CloudRandomVectorHemisphere(offset, size, record->normal);
    break;
  // The range is read as two half sizes here: its max along r0 and its min along r1. A size of 2
  // to 5 spreads particles up to 5 either way along r0 and up to 2 along r1.
  case GR_CLOUD_EMITTER_RECT: {
    float u = 2 * ((float)GrEffectRand() / (float)GR_EFFECT_RAND_MAX - 0.5f);
    float v = 2 * ((float)GrEffectRand() / (float)GR_EFFECT_RAND_MAX - 0.5f);
    float width = size.min + size.extent;
    for (int i = 0; i < 3; ++i)
      offset[i] = width * u * r0[i] + size.min * v * r1[i];
    break;
  }
  case GR_CLOUD_EMITTER_SPHERE:
    CloudRandomVector(offset, size);
    break;
  }
}

// Adds dt to the emitter's timer and spawns one particle for each whole period it holds, at the
// place on the path where the emitter was at that moment. What remains in the timer carries over
// to the next update.
void Emit(CGrCloud *cloud, CloudEmitter *emitter, float dt, Box *box) {
  if (emitter->timer + dt < emitter->period) {
    emitter->timer += dt;
    return;
  }
  // The emitter's path over the frame: a cubic Hermite curve from where it
  // was to where it is, so that a fast emitter leaves a smooth trail.
  float p0[3], p1[3], v1[3], c1[3], c2[3], c3[3];
  for (int i = 0; i < 3; ++i) {
    p0[i] = emitter->previousPosition[i];
    p1[i] = emitter->transform.m[i][3];
    // Mean velocity over the frame. GrCloudUpdate returns early unless dt > 0, so the divisions by
    // dt here and below are never by zero.
    v1[i] = (p1[i] - p0[i]) / dt;
    float t0 = emitter->previousVelocity[i] * dt;
    float t1 = v1[i] * dt;
    // Coefficients of p0 + c1 s + c2 s^2 + c3 s^3 for s from 0 to 1, with end slopes t0 and t1. On
    // one axis, p0 = 0, p1 = 1, t0 = 0 and t1 = 1 give c1 = 0, c2 = 2, c3 = -1: 0.375 at s = 0.5
    // and exactly p1 at s = 1.
    c1[i] = t0;
    c2[i] = 3 * p1[i] - 3 * p0[i] - 2 * t0 - t1;
    c3[i] = 2 * p0[i] - 2 * p1[i] + t0 + t1;
  }

  TArray<MeshVertex> records;
  GatherMeshVertices(*emitter, &records);

  const float lifetimeMax = CloudLifetimeMax(cloud);
  // The stall cut below removes whole periods, so the emission rhythm is kept. With a longest life
  // of 2, a period of 0.3 and a timer of 10, the remainder of 8 is -0.1 and the timer becomes 1.9,
  // which is 27 periods less.
  emitter->timer += dt;
  // After a stall only the particles that would still live are made. The
  // exact remainder keeps this right however long the stall was.
  if (emitter->timer > lifetimeMax)
    emitter->timer = lifetimeMax + remainderf(emitter->timer - lifetimeMax, emitter->period);

  for (uint32_t emitted = 0; emitter->timer >= emitter->period; ++emitted) {
    // At the cap the remaining whole periods are thrown away, so the backlog does not roll into
    // the next update.
    if (emitted == GR_CLOUD_MAX_EMISSIONS) {
      emitter->timer = fmodf(emitter->timer, emitter->period);
      break;
    }
    // After the subtraction the timer holds how long ago this particle was born, and s is that
    // moment as a fraction of the frame. With dt = 0.1, period 0.04 and a timer of 0.1, the births
    // fall at s = 0.4 and s = 0.8.
    emitter->timer -= emitter->period;
    float s = (dt - emitter->timer) / dt;
    float position[3], pathVelocity[3];
    for (int i = 0; i < 3; ++i) {
      position[i] = p0[i] + s * (c1[i] + s * (c2[i] + s * c3[i]));
      // The curve's derivative by s; dividing by dt turns it into distance per second.
      pathVelocity[i] = (c1[i] + 2 * c2[i] * s + 3 * c3[i] * s * s) / dt;
    }
    // A mesh vertex replaces the path position, but pathVelocity still comes from the path, so
    // `inherit` works for mesh emitters too.
    const MeshVertex *record = nullptr;
    if (records.Count()) {
      record = &records[GrEffectRand() % records.Count()];
      memcpy(position, record->position, sizeof position);
    }
    float offset[3];
    ShapeOffset(*emitter, record, offset);

    CloudParticle particle;
    for (int i = 0; i < 3; ++i) {
      particle.position[i] = position[i] + offset[i];
      particle.velocity[i] = emitter->velocity[i];
    }
    if (!RangeIsZero(emitter->inherit)) {
      float f = CloudRangeRandom(emitter->inherit);
      for (int i = 0; i < 3; ++i)
        particle.velocity[i] += f * pathVelocity[i];
    }
    // Multiplies the offset itself, not its direction, so particles spawned farther out leave
    // faster, and those without an offset gain nothing.
    if (!RangeIsZero(emitter->radial)) {
      float f = CloudRangeRandom(emitter->radial);
      for (int i = 0; i < 3; ++i)
        particle.velocity[i] += f * offset[i];
    }
    if (!RangeIsZero(emitter->random)) {
      float extra[3];
      CloudRandomVector(extra, emitter->random);
      for (int i = 0; i < 3; ++i)
        particle.velocity[i] += extra[i];
    }
    // GrCloudAddEmitter demands a mass range that starts above zero, so this never divides by
    // zero.
    particle.inverseMass = 1 / CloudRangeRandom(emitter->mass);
    particle.age = 0;
    // Acceleration is worked out once, here, and stays with the particle. Force 6 on mass 2 with a
    // cloud acceleration of -10 gives 3 - 10 = -7.
    particle.lifetime = CloudRangeRandom(cloud->lifetime);
    for (int i = 0; i < 3; ++i)
      particle.acceleration[i] = cloud->force[i] * particle.inverseMass + cloud->acceleration[i];
    particle.rotation = GrEffectRand() & 15;
    // The new particle is the last one, so stepping from its index moves it alone. That step may
    // already remove it when its lifetime is shorter than the time since its birth.
    uint32_t index = cloud->m_particleArray.Add(particle);
    // Born partway through the frame: it has lived `timer` seconds by now.
    StepParticles(cloud, index, emitter->timer, box);
  }
  // The next curve starts from this position and velocity, which joins the two paths without a
  // kink.
  memcpy(emitter->previousPosition, p1, sizeof p1);
  memcpy(emitter->previousVelocity, v1, sizeof v1);
}

// The -1 that GrCloudAddEmitter returns on refusal is out of range here as well, and gives null.
// The pointer goes into the array, so do not keep it across an Add.
CloudEmitter *EmitterAt(CGrCloud *cloud, uint32_t emitter) {
  return emitter < cloud->emitters.Count() ? &cloud->emitters[emitter] : nullptr;
}

}  // namespace

//============================================================================
// Ranges and random numbers

uint32_t GrEffectRand() {
  // Keeps the top 15 of 32 bits, which gives 0 to 32767 and so matches GR_EFFECT_RAND_MAX.
  return RandomUnsigned() >> 17;
}

bool CloudRangeStore(CloudRange *out, const GrCloudRange &range) {
  if (!std::isfinite(range.min) || !std::isfinite(range.max)) {
    Refuse("range not finite");
    return false;
  }
  if (!(range.min <= range.max)) {
    Refuse("range.min <= range.max");
    return false;
  }
  // The checks above keep extent from being negative, so min is the lowest value a range can
  // yield. The "min > 0" tests on lifetime and mass rely on that.
  out->min = range.min;
  out->extent = range.max - range.min;
  return true;
}

// Both ends can occur: a draw of 0 gives min and 32767 gives min + extent. A range without extent
// takes no number from the generator.
float CloudRangeRandom(const CloudRange &range) {
  if (range.extent == 0)
    return range.min;
  return range.min + (float)GrEffectRand() * range.extent / (float)GR_EFFECT_RAND_MAX;
}

void CloudRandomVector(float out[3], const CloudRange &range) {
  if (range.min == 0) {
    float e = range.extent;
    out[0] = out[1] = out[2] = 0;
    if (e == 0)
      return;
    // Draws points in the cube around the ball until one falls inside; scaling a cube point down
    // instead would crowd the diagonals.
    do {
      for (int i = 0; i < 3; ++i)
        out[i] = (float)GrEffectRand() * 2 * e / (float)GR_EFFECT_RAND_MAX - e;
    } while (Dot(out, out) > e * e);
    return;
  }
  float lengthSquared;
  // Draws inside the unit ball for an even spread of directions. A zero vector is drawn again
  // because the length divides below.
  do {
    for (int i = 0; i < 3; ++i)
      out[i] = (float)GrEffectRand() * 2 / (float)GR_EFFECT_RAND_MAX - 1;
    lengthSquared = Dot(out, out);
  } while (lengthSquared == 0 || lengthSquared > 1);
  float length = lengthSquared;
  MathSqrt(&length);
  float scale = CloudRangeRandom(range) / length;
  for (int i = 0; i < 3; ++i)
    out[i] *= scale;
}

void CloudRandomVectorHemisphere(float out[3], const CloudRange &range, const float normal[3]) {
  CloudRandomVector(out, range);
  // Flipping the whole vector keeps its length, so the range still holds.
  if (Dot(out, normal) < 0) {
    for (int i = 0; i < 3; ++i)
      out[i] = -out[i];
  }
}

//============================================================================
// Clouds

CGrCloud::~CGrCloud() {
  StopEmitters(this);
  // Drops the reference GrCloudCreate took. If it was the last one, that cloud's destructor runs
  // in turn and releases its own rebirth cloud.
  if (rebirthCloud && rebirthCloud->m_refCount.Release())
    delete rebirthCloud;
  delete flipbook;
}

CGrCloud *IGrCloudResolve(HGrCloud cloud) {
  return GrIdFromHandleAs<CGrCloud>(cloud, CLOUD_KEY, DDI_ID_DYNAMIC);
}

CGrDynamic *IGrCloudFromHandle(HGrCloud cloud) {
  return IGrCloudResolve(cloud);
}

// The procs are copied, so the caller's struct need not outlive the call; the returned copy can be
// passed back to restore the earlier state.
GrCloudModelProcs GrCloudSetModelProcs(const GrCloudModelProcs *procs) {
  GrCloudModelProcs previous = s_modelProcs;
  s_modelProcs = procs ? *procs : GrCloudModelProcs{};
  return previous;
}

HGrCloud GrCloudCreate(uint32_t transformIndex, float particleSize, const float force[3],
                       const float acceleration[3], float drag, const GrCloudRange *lifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags) {
  // A rebirth cloud may come with probability 0 and is still referenced; a probability without a
  // cloud is refused.
  CGrCloud *rebirthCloudPtr = rebirthCloud ? IGrCloudResolve(rebirthCloud) : nullptr;
  if (!rebirthCloudPtr && rebirthProbability != 0) {
    Refuse("rebirthCloudPtr || !rebirthProbability");
    return nullptr;
  }
  CloudRange life;
  if (!CloudRangeStore(&life, *lifetime))
    return nullptr;
  if (!(life.min > 0)) {
    Refuse("particleLifetime.min > 0");
    return nullptr;
  }
  // All refusals come before this allocation, so a failed call has nothing to free.
  CGrCloud *cloud = new CGrCloud(transformIndex);
  ASSERT(PropIsInteractive());
  cloud->particleSize = particleSize;
  memcpy(cloud->force, force, sizeof cloud->force);
  memcpy(cloud->acceleration, acceleration, sizeof cloud->acceleration);
  cloud->drag = drag;
  cloud->lifetime = life;
  // Stored on the scale of GrEffectRand: 0.25 becomes 8191.75, rounded to 8192.
  cloud->rebirthProbability = (uint32_t)lrintf(rebirthProbability * (float)GR_EFFECT_RAND_MAX);
  if (rebirthCloudPtr) {
    rebirthCloudPtr->m_refCount.AddRef();
    cloud->rebirthCloud = rebirthCloudPtr;
  }
  // Unknown flag bits are dropped.
  cloud->m_flags = flags & (GR_CLOUD_QUAD_GEOMETRY | GR_CLOUD_RANDOM_ROTATION);
  if (cloud->m_flags & GR_CLOUD_RANDOM_ROTATION)
    cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
  // One opaque white entry, so the colour table is not empty before a ramp is set; CloudRampIndex
  // needs a count of at least 1.
  cloud->colorTable.Add(0xFFFFFFFF);
  return HandleCreate(cloud, "HGrCloud", CLOUD_KEY, nullptr, nullptr);
}

int32_t GrCloudAddEmitter(HGrCloud handle, uint32_t shape, float period, const GrCloudRange *size,
                          const float velocity[3], const GrCloudRange *inherit,
                          const GrCloudRange *radial, const GrCloudRange *random,
                          const GrCloudRange *mass) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  // NaN and infinity fail here too: an infinite period would never emit
  // and a NaN one would emit forever.
  if (!(period > 0) || !std::isfinite(period)) {
    Refuse("period > 0");
    return -1;
  }
  if (shape >= GR_CLOUD_EMITTER_SHAPES) {
    Refuse("unknown emitter shape");
    return -1;
  }
  // Zeroing matters: the model and list pointers must be null until GrCloudSetEmitterModel fills
  // them, and the previous position must match the identity transform set below.
  CloudEmitter emitter = {};
  if (!CloudRangeStore(&emitter.size, *size) || !CloudRangeStore(&emitter.inherit, *inherit) ||
      !CloudRangeStore(&emitter.radial, *radial) ||
      !CloudRangeStore(&emitter.random, *random) || !CloudRangeStore(&emitter.mass, *mass))
    return -1;
  if (!(emitter.mass.min > 0)) {
    Refuse("particleMass.min > 0");
    return -1;
  }
  emitter.shape = shape;
  // A full timer makes the first update emit whatever its dt. With a period of 0.5 and dt = 0.016
  // the timer reaches 0.516 and drops to 0.016, so the particle is born at s = 0, the start of the
  // frame.
  emitter.timer = period;
  emitter.period = period;
  memcpy(emitter.velocity, velocity, sizeof emitter.velocity);
  GrMatrixIdentity(&emitter.transform);
  int32_t index = (int32_t)cloud->emitters.Add(emitter);

  const float lifetimeMax = CloudLifetimeMax(cloud);
  // Sums live particles and what each emitter can have alive at once. A longest life of 2 with
  // period 0.25 gives 8 + 1 = 9; period 0.01 would pass 128 and is capped. The comparison is made
  // in float because a tiny period could give a count too large for uint32_t. Emit does not
  // consult this figure.
  uint32_t reserve = cloud->m_particleArray.Count();
  for (uint32_t i = 0; i < cloud->emitters.Count(); ++i) {
    float perLife = floorf(lifetimeMax / cloud->emitters[i].period) + 1;
    reserve += perLife < (float)RESERVE_PER_EMITTER ? (uint32_t)perLife : RESERVE_PER_EMITTER;
  }
  cloud->m_particleArray.SetCount(reserve, cloud->m_particleArray.Count());
  return index;
}

void GrCloudSetEmitterModel(HGrCloud handle, uint32_t emitterIndex, HHandle model,
                            uint32_t submodelCount, const uint32_t *submodels) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  // A null model is allowed and takes the old one away, though the submodel list must still be
  // given. The emitter then spawns on its path.
  GrIdObject *modelPtr = model ? GrIdFromHandle(model, MODEL_KEY, DDI_ID_MODEL) : nullptr;
  if (model && !modelPtr) {
    Refuse("!model || modelPtr");
    return;
  }
  if (emitterIndex == (uint32_t)-1) {
    Refuse("emitter != (unsigned)-1");
    return;
  }
  if (!submodelCount || !submodels) {
    Refuse("submodelCount && submodel");
    return;
  }
  CloudEmitter *emitter = EmitterAt(cloud, emitterIndex);
  if (!emitter)
    return;
  // Reached after all checks, so a refused call leaves the emitter's earlier model and list in
  // place.
  ReleaseModel(emitter);
  if (modelPtr)
    modelPtr->m_refCount.AddRef();
  emitter->model = modelPtr;
  emitter->submodels = (uint32_t *)MEM_ALLOC(submodelCount * sizeof(uint32_t), 0);
  memcpy(emitter->submodels, submodels, submodelCount * sizeof(uint32_t));
  emitter->submodelCount = submodelCount;
}

void GrCloudSetEmitterTransform(HGrCloud handle, uint32_t emitterIndex) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  CloudEmitter *emitter = EmitterAt(cloud, emitterIndex);
  if (!emitter)
    return;
  // Copies the matrix as it is now; the world transform must be set before this call, and again
  // with a new call whenever the emitter moves.
  GrMatrixCopy(&emitter->transform, GrTransformGetMatrix(WORLD_TRANSFORM));
  // Once updates have begun, Emit owns previousPosition, and resetting it here would erase the
  // motion the path is built from.
  if (!cloud->updated) {
    for (int i = 0; i < 3; ++i)
      emitter->previousPosition[i] = emitter->transform.m[i][3];
  }
}

void GrCloudSetObstacles(HGrCloud handle, uint32_t count, const float (*planes)[4],
                         const uint32_t *types, const float *dampings) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  if (count && (!planes || !types || !dampings)) {
    Refuse("obstacle arrays missing");
    return;
  }
  // All types are checked before the array is touched, so a refusal changes nothing. A count of 0
  // needs no arrays and clears the obstacles.
  for (uint32_t i = 0; i < count; ++i) {
    if (types[i] > GR_CLOUD_OBSTACLE_KILL) {
      Refuse("unknown obstacle type");
      return;
    }
  }
  cloud->obstacles.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) {
    CloudObstacle &obstacle = cloud->obstacles[i];
    // Normals are stored as given, not normalised; the reflection and projection in
    // CollideObstacles count on unit length.
    memcpy(obstacle.normal, planes[i], sizeof obstacle.normal);
    obstacle.d = planes[i][3];
    obstacle.type = types[i];
    obstacle.damping = dampings[i];
  }
}

uint32_t GrCloudUpdate(HGrCloud handle, float dt, const float *, uint32_t emitterFlagCount,
                       const uint32_t *emitterFlags) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  // Set even when dt is refused below, so from here on GrCloudSetEmitterTransform no longer moves
  // the previous position.
  cloud->updated = 1;
  GrPerfAddCounterCore(GR_COUNTER_PARTICLES, cloud->m_particleArray.Count());
  // A negative or NaN step would run time backwards or poison every
  // particle; it is treated as no time at all.
  if (!(dt > 0))
    return cloud->m_particleArray.Count() != 0;

  // Inverted, so that the first point widened into it sets both ends.
  Box box = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  // Must run before the emitters: newborns are stepped inside Emit for their own share of the
  // frame and would otherwise move by a full dt as well.
  StepParticles(cloud, 0, dt, &box);
  // Emitters beyond the caller's flags count as switched off; like those with a zero flag, their
  // timers stand still.
  uint32_t flagCount = emitterFlagCount < cloud->emitters.Count() ? emitterFlagCount
                                                                  : cloud->emitters.Count();
  for (uint32_t i = flagCount; i-- > 0;) {
    if (emitterFlags[i])
      Emit(cloud, &cloud->emitters[i], dt, &box);
  }

  // The negated test also catches NaN, and the infinite box left when the cloud is empty and
  // nothing was emitted.
  bool inRange = true;
  for (int i = 0; i < 3; ++i) {
    if (!(fabsf(box.min[i]) < GR_GEOMETRY_MAX_COORD && fabsf(box.max[i]) < GR_GEOMETRY_MAX_COORD))
      inRange = false;
  }
  if (inRange) {
    // The box was fitted to particle centres, so it grows by 1.5 edge lengths on each side: 3
    // units for a particle size of 2.
    float pad = 1.5f * cloud->particleSize;
    for (int i = 0; i < 3; ++i) {
      box.min[i] -= pad;
      box.max[i] += pad;
    }
    GrGeometrySetBounds(cloud, box.min, box.max);
  } else {
    GrGeometryResetBounds(cloud);
  }
  return cloud->m_particleArray.Count() != 0;
}

float GrCloudStopEmitters(HGrCloud handle) {
  CGrCloud *cloud = IGrCloudResolve(handle);
  StopEmitters(cloud);
  // With the emitters gone nothing new is born, so once updates have advanced by more than the
  // returned time the cloud is empty.
  float longest = 0;
  for (uint32_t i = 0; i < cloud->m_particleArray.Count(); ++i) {
    const CloudParticle &particle = cloud->m_particleArray[i];
    float left = particle.lifetime - particle.age;
    if (left > longest)
      longest = left;
  }
  return longest;
}
