// Particle clouds: dynamic geometry that spawns particles from emitters,
// moves them under constant forces with linear drag, bounces them off
// planes, ages them out, and draws them as camera-facing quads or
// triangles coloured and sized by tables sampled from ramps.
//
// Model building makes one cloud per cloud record of a model file; every
// value it passes comes from that file, so bad values are refused with a
// warning and a failure result, never a fatal assertion. Handles of another
// kind are programming errors and assert.
//
// The range, random and ramp helpers at the end are shared by the other
// particle-like effects (lightning, streaks).
//
// Threads: the thread that drives the graphics device.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

class CGrDynamic;
class GrIdObject;
struct GrMatrix;
typedef HHandle HGrCloud;

//============================================================================
// Constants
//============================================================================

// Cloud flags. Random rotation only makes sense on quads, so it sets
// GR_CLOUD_QUAD_GEOMETRY too.
constexpr uint32_t GR_CLOUD_QUAD_GEOMETRY = 1;
constexpr uint32_t GR_CLOUD_RANDOM_ROTATION = 2;

// Emitter shapes.
enum : uint32_t {
  GR_CLOUD_EMITTER_DISC = 0,    // ring of random radius in the transform's X-Y plane
  GR_CLOUD_EMITTER_LINE = 1,    // along the transform's X axis
  GR_CLOUD_EMITTER_MESH = 2,    // a random vertex of the emitter's model
  GR_CLOUD_EMITTER_RECT = 3,    // rectangle in the transform's X-Y plane
  GR_CLOUD_EMITTER_SPHERE = 4,  // ball or shell, see CloudRandomVector
  GR_CLOUD_EMITTER_SHAPES = 5,
};

// What an obstacle plane does to a particle that crosses it.
enum : uint32_t {
  GR_CLOUD_OBSTACLE_BOUNCE = 0,
  GR_CLOUD_OBSTACLE_SLIDE = 1,
  GR_CLOUD_OBSTACLE_STOP = 2,
  GR_CLOUD_OBSTACLE_KILL = 3,
};

// Largest ramp table of a cloud, and table entries per second of age.
constexpr uint32_t GR_CLOUD_RAMP_MAX_ENTRIES = 256;
constexpr float GR_CLOUD_RAMP_ENTRIES_PER_SECOND = 60.0f;

// Particles one emitter may spawn in one update. The timer already skips
// emissions whose particles would be dead; this bounds what a tiny period
// could still ask for.
constexpr uint32_t GR_CLOUD_MAX_EMISSIONS = 16384;

//============================================================================
// Ranges and random numbers (shared by the effects)
//============================================================================

// A range as callers and files give it.
struct GrCloudRange {
  float min;
  float max;
};

// A range as it is kept: extent = max - min.
struct CloudRange {
  float min;
  float extent;
};

// The effects' generator: 0 to GR_EFFECT_RAND_MAX from the program's
// seedable generator (RandomSeed in base/rtl/random.h).
constexpr uint32_t GR_EFFECT_RAND_MAX = 32767;
uint32_t GrEffectRand();

// Stores a range; false (and a warning) when min > max or either end is
// not a finite number, *out untouched then.
bool CloudRangeStore(CloudRange *out, const GrCloudRange &range);
// min when extent is 0, else min + r x extent / 32767.
float CloudRangeRandom(const CloudRange &range);
// min 0: the zero vector, or a point uniform in the ball of radius extent.
// min non-zero: a random direction scaled by the range's random value.
void CloudRandomVector(float out[3], const CloudRange &range);
// As CloudRandomVector, negated when it points away from normal.
void CloudRandomVectorHemisphere(float out[3], const CloudRange &range, const float normal[3]);

//============================================================================
// Ramps (shared by the effects)
//============================================================================

// Entries of a table for particles living up to lifetimeMax seconds:
// floor(lifetimeMax x 60) + 1, at most maxEntries; *rampRate gets the
// entries per second of age, (n - 1) / lifetimeMax.
uint32_t CloudRampLength(float lifetimeMax, uint32_t maxEntries, float *rampRate);
// Entry j gets the ramp's value at age j / rampRate: the first key's value
// before the first key, linear between keys, the last key's after the last.
// Colours interpolate per byte, rounded to nearest.
void CloudRampSampleColors(uint32_t *table, uint32_t count, float rampRate, uint32_t keyCount,
                           const float *keyTime, const uint32_t *keyColor);
void CloudRampSampleScales(float *table, uint32_t count, float rampRate, uint32_t keyCount,
                           const float *keyTime, const float *keyScale);
// min(round(age x rampRate), count - 1); count is at least 1.
uint32_t CloudRampIndex(float age, float rampRate, uint32_t count);
// Half of each channel, alpha included: the look of a dimmed draw.
inline uint32_t CloudColorHalve(uint32_t color) {
  return (color >> 1) & 0x7F7F7F7F;
}

// The vertex every particle-like effect writes: format 0x109 (position,
// diffuse, one set of texture coordinates).
struct CloudVertex {
  static constexpr uint32_t Fvf = 0x109;
  float position[3];
  uint32_t color;
  float uv[2];
};
static_assert(sizeof(CloudVertex) == 24);

//============================================================================
// Clouds
//============================================================================

// A cloud drawn with the transform in slot transformIndex. particleSize is
// the particles' edge length; force is divided by each particle's mass,
// acceleration is not; drag is per second; lifetime.min must be above 0.
// rebirthProbability (0 to 1) needs a rebirthCloud, which is only kept (one
// reference). Null when a value is refused.
HGrCloud GrCloudCreate(uint32_t transformIndex, float particleSize, const float force[3],
                       const float acceleration[3], float drag, const GrCloudRange *lifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);

// Adds an emitter that emits one particle every period seconds (> 0), the
// first at the next update. size shapes the spawn offset; velocity is given
// to every particle, plus inherit x the emitter's own velocity, radial x the
// spawn offset and a CloudRandomVector of random; mass.min must be above 0.
// Returns the emitter index, -1 when a value is refused.
int32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrCloudRange *size,
                          const float velocity[3], const GrCloudRange *inherit,
                          const GrCloudRange *radial, const GrCloudRange *random,
                          const GrCloudRange *mass);
// A mesh emitter spawns on the vertices of one of the model's submodels,
// picked at random from the list at each emission (one model reference
// kept, the list copied). Submodel indices the model does not have are
// skipped at emission. An emitter index out of range is ignored.
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HHandle model,
                            uint32_t submodelCount, const uint32_t *submodels);
// The emitter takes the current world transform (transform 2). Before the
// first update this also places it, so that the first update sees no
// motion. An index out of range is ignored.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
// Replaces the obstacles: count planes {nx, ny, nz, d} (a point p is in front
// when n.p + d > 0), GR_CLOUD_OBSTACLE_* types and the fraction of the
// velocity each hit removes. Refused whole (obstacles unchanged) when a
// type is unknown or an array is missing.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*planes)[4],
                         const uint32_t *types, const float *dampings);

// Advances the cloud by dt seconds; emitter i emits only while
// emitterFlags[i] is non-zero. wind is not used. Non-zero while particles
// live.
uint32_t GrCloudUpdate(HGrCloud cloud, float dt, const float wind[3], uint32_t emitterFlagCount,
                       const uint32_t *emitterFlags);
// Removes every emitter; live particles go on. Returns the longest life
// left to a particle, 0 without particles.
float GrCloudStopEmitters(HGrCloud cloud);

// Colour over a particle's age: keyCount ascending key times (seconds) and
// ARGB colours. One key (without a scale ramp) colours every particle.
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t rampKeyCount, const float *rampTime,
                         const uint32_t *rampColor);
// Edge length over a particle's age. One key just sets the particle size.
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t rampKeyCount, const float *rampTime,
                         const float *rampScale);
// Animates texture cells: the texture holds cellX x cellY cells, rows top
// down; particles show cells start to start + count - 1 at fps frames per
// second of age. Makes the cloud draw quads. Zero counts are refused.
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t flipbookCellX, uint32_t flipbookCellY,
                        uint32_t flipbookStart, uint32_t flipbookCount, float flipbookFps);

// The cloud's object (no reference added), for the core's own units.
CGrDynamic *IGrCloudFromHandle(HGrCloud cloud);

//============================================================================
// Seam for the model unit
//============================================================================

// What a mesh emitter asks of its model (a driver id object of type
// DDI_ID_MODEL): the submodel count, the matrices of a submodel's groups and
// its geometry. The model unit installs these at start-up; until then mesh
// emitters spawn on their path.
struct GrCloudModelProcs {
  uint32_t (*getSubmodelCount)(GrIdObject *model);
  void (*getSubmodelTransforms)(GrIdObject *model, uint32_t submodel, uint32_t *count,
                                const GrMatrix **matrices);
  GrIdObject *(*getSubmodelGeometry)(GrIdObject *model, uint32_t submodel);
};
// Null removes them. Returns the previous procs.
GrCloudModelProcs GrCloudSetModelProcs(const GrCloudModelProcs *procs);
