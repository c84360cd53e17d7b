/*
 * Keeps a list of live bolts per lightning object and turns it into vertices and triangles.
 * GrLightningCreate checks the parameters and makes the object, sources and targets are then added
 * to it by index, and GrLightningUpdate ages bolts, takes bounds, reshapes and fires, in that
 * order. Firing goes through Spawn, which picks a target, places both ends and appends a bolt.
 * Fill reads the same list, so the counts it is given must be taken after the last update. A bolt
 * owns its offsets buffer until it dies, when the buffer moves to freeOffsets for a later bolt.
 */
#include "engine/gr/grlightning.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grlightning_internal.h"
#include "engine/gr/grmatrix.h"

namespace {

constexpr uint32_t LIGHTNING_KEY = HandleKey("grgm");
constexpr float TWO_PI = 6.28318530718f;
// Draw flag of a dimmed draw.
constexpr uint32_t DRAW_HALF_COLOR = 0x2000;
// A source's timer stays within one period of its last bolt and an update
// adds at most a second, so this many bolts a source and update is more
// than a sound source can ask for. It only ends the loop of a source whose
// timer outgrew its period (a huge period lowered later).
constexpr uint32_t MAX_FIRES_PER_UPDATE =
    (uint32_t)(GR_LIGHTNING_MAX_STEP / GR_LIGHTNING_MIN_PERIOD) + 1;

// Values from model files are refused with a warning, never asserted on.
void Refuse(const char *why) {
  LogMsgA(2, "Lightning refused: %s.\n", why);
}

// A draw of GR_EFFECT_RAND_MAX gives exactly 1, so callers must cope with both ends of [0, 1].
float RandUnit() {
  return (float)GrEffectRand() / (float)GR_EFFECT_RAND_MAX;
}

// r x 2 / 32767 - 1: a value in [-1, 1].
float RandSigned() {
  return (float)GrEffectRand() * 2 / (float)GR_EFFECT_RAND_MAX - 1;
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The results go through locals, so out may be the same array as a or b.
void Cross(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

bool Finite3(const float v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// An end of a bolt on an endpoint's shape; dir points toward the other end.
void EndpointPoint(float out[3], const float position[3], uint32_t shape, const CloudRange &range,
                   const float dir[3]) {
  float offset[3];
  switch (shape) {
  case GR_LIGHTNING_SHAPE_DISC: {
    // The disc ignores dir: it lies flat in X-Y wherever the other end is. The angle is drawn
    // before the radius, and swapping the two would change the points a given seed yields.
    float a = (float)GrEffectRand() * TWO_PI / (float)GR_EFFECT_RAND_MAX;
    float radius = CloudRangeRandom(range);
    offset[0] = cosf(a) * radius;
    offset[1] = sinf(a) * radius;
    offset[2] = 0;
    break;
  }
  case GR_LIGHTNING_SHAPE_HEMISPHERE:
    CloudRandomVectorHemisphere(offset, range, dir);
    break;
  default:
    // Shapes are checked when they are stored.
    CloudRandomVector(offset, range);
    break;
  }
  for (int i = 0; i < 3; ++i)
    out[i] = position[i] + offset[i];
}

// Midpoint displacement of the inner points between first and last.
void Displace(CGrLightning *lightning, float *offsets, uint32_t first, uint32_t last) {
  // Point i keeps its pair at offsets[2 * i] and offsets[2 * i + 1]. Both end pairs must be set
  // before the call, since each midpoint starts from their average. With numSegments 3 the first
  // call spans points 0 to 4: point 2 moves by up to 4/3 x jitter, then points 1 and 3 by up to
  // 2/3 x jitter around the average of their neighbours.
  const float n = (float)lightning->m_params.numSegments;
  const float jitter = lightning->m_params.jitter;
  while (last - first > 1) {
    uint32_t k = last - first;
    uint32_t mid = first + k / 2;
    float g = (float)k / n;
    // The first draw bends y and the second x. Their order is part of the shape that a seed
    // produces.
    float r1 = RandSigned();
    float r2 = RandSigned();
    offsets[2 * mid] = (offsets[2 * first] + offsets[2 * last]) / 2 + r2 * g * jitter;
    offsets[2 * mid + 1] = (offsets[2 * first + 1] + offsets[2 * last + 1]) / 2 + r1 * g * jitter;
    // The left half is done by recursion and the right half by the loop, so the nesting grows only
    // with the logarithm of the span.
    Displace(lightning, offsets, first, mid);
    first = mid;
  }
}

// Rewrites the bolt's buffer in place, so it serves a new bolt and a reshaped one alike.
// bolt->offsets must already point to numSegments + 2 pairs.
void NewShape(CGrLightning *lightning, LightningBolt *bolt) {
  const uint32_t last = lightning->m_params.numSegments + 1;
  float *offsets = bolt->offsets;
  offsets[0] = offsets[1] = 0;
  offsets[2 * last] = offsets[2 * last + 1] = 0;
  Displace(lightning, offsets, 0, last);
  // The phase is redrawn with each shape, even when GR_LIGHTNING_TEXTURE_PHASE is off, so the flag
  // does not alter the random sequence.
  bolt->phase = RandUnit();
}

// One vertex for each tip and two for each inner point: 4 with one segment, 8 with three.
// GetVertexCount and the writes in Fill must keep to the same number.
uint32_t VerticesPerBolt(const CGrLightning *lightning) {
  return 2 * lightning->m_params.numSegments + 2;
}

// targetMask has only bits of existing targets.
void Spawn(CGrLightning *lightning, uint32_t sourceIndex, uint32_t targetMask) {
  // The reference stays good throughout, because only m_bolts and freeOffsets change here, not
  // m_sources.
  const LightningSource &source = lightning->m_sources[sourceIndex];
  const uint32_t origBits = targetMask & source.targetMask;
  // With no candidate the shot is lost, not put off: the caller has already taken the period from
  // the timer. The test also keeps the modulo below from dividing by zero.
  if (!origBits)
    return;
  // 16-bit indices address the object's vertices: no bolt past them.
  if ((lightning->m_bolts.Count() + 1) * VerticesPerBolt(lightning) > GR_LIGHTNING_MAX_VERTICES)
    return;
  // A uniform choice among the candidates: skip k of them, lowest first.
  uint32_t bits = origBits;
  uint32_t k = GrEffectRand() % (uint32_t)std::popcount(bits);
  // For bits 0x16 (targets 1, 2 and 4) and k = 1, the loop clears bit 1 and the lowest bit left
  // names target 2.
  for (; k; --k)
    bits &= bits - 1;
  uint32_t targetIndex = (uint32_t)std::countr_zero(bits);
  ASSERT((1u << targetIndex) & origBits);
  const LightningTarget &target = lightning->m_targets[targetIndex];

  LightningBolt bolt;
  // The directions run between the two centres, not between the random points, so neither end
  // depends on where the other one lands.
  float d[3], back[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = target.position[i] - source.position[i];
    back[i] = -d[i];
  }
  EndpointPoint(bolt.end, target.position, target.shape, target.range, back);
  bolt.lifetime = CloudRangeRandom(lightning->m_params.lifetime);
  EndpointPoint(bolt.start, source.position, source.shape, source.range, d);
  bolt.age = 0;
  // numSegments is set once at creation, so all buffers of an object have one size and a dead
  // bolt's buffer fits a new bolt. Shrinking the list after reading its top hands ownership to the
  // bolt.
  if (lightning->freeOffsets.Count()) {
    bolt.offsets = *lightning->freeOffsets.Top();
    lightning->freeOffsets.SetCount(lightning->freeOffsets.Count() - 1);
  } else {
    bolt.offsets =
        (float *)MEM_ALLOC((lightning->m_params.numSegments + 2) * 2 * sizeof(float), 0);
  }
  bolt.sourceIndex = sourceIndex;
  bolt.targetIndex = targetIndex;
  // The shape can be drawn only now that offsets is set. The bolt is then added complete, and its
  // buffer is released through m_bolts from there on.
  NewShape(lightning, &bolt);
  lightning->m_bolts.Add(bolt);
}

// The checks every endpoint from a file passes; *out untouched on failure.
bool StoreEndpoint(uint32_t shape, const GrCloudRange *range, const float position[3],
                   CloudRange *out) {
  // The range is stored last, after shape and position have passed, so callers may copy those two
  // once this returns true.
  if (shape >= GR_LIGHTNING_SHAPES) {
    Refuse("No valid case for switch variable 'ep.shape'");
    return false;
  }
  if (!Finite3(position)) {
    Refuse("position not finite");
    return false;
  }
  return CloudRangeStore(out, *range);
}

// At least the floor; NaN takes the floor too, infinity never fires.
float StorePeriod(float period) {
  // Written as a >= test so that a comparison with NaN fails and selects the floor. A period of 0
  // or -5 becomes 0.01 as well.
  return period >= GR_LIGHTNING_MIN_PERIOD ? period : GR_LIGHTNING_MIN_PERIOD;
}

}  // namespace

// A buffer is in exactly one of the two lists, as Update moves it to freeOffsets and Spawn moves
// it back, so it is freed once.
CGrLightning::~CGrLightning() {
  for (uint32_t i = 0; i < m_bolts.Count(); ++i)
    MemFree(m_bolts[i].offsets);
  for (uint32_t i = 0; i < freeOffsets.Count(); ++i)
    MemFree(freeOffsets[i]);
}

// The other functions use the returned pointer without a check and rely on the assertion here.
CGrLightning *IGrLightningResolve(HGrLightning lightning) {
  // Every geometry shares the key and id type: the class tells them apart.
  GrIdObject *object = GrIdFromHandle(lightning, LIGHTNING_KEY, DDI_ID_DYNAMIC);
  CGrLightning *ptr = dynamic_cast<CGrLightning *>(object);
  ASSERT_MSG(ptr, "HGrLightning expected");
  return ptr;
}

CGrDynamic *IGrLightningFromHandle(HGrLightning lightning) {
  return IGrLightningResolve(lightning);
}

HGrLightning GrLightningCreate(uint32_t transformIndex, const GrCloudRange *lifetime,
                               float flickerRate, uint32_t numSegments, float scrollRate,
                               float textureLength, float halfWidth, float jitter,
                               uint32_t flags) {
  // Values are gathered in a local, and the object is created only after the last check, so a
  // refusal has nothing to release.
  LightningParams params = {};
  if (!CloudRangeStore(&params.lifetime, *lifetime))
    return nullptr;
  // No inner point leaves a bolt without a quad, and its ends would be
  // written outside the buffers; one bolt must fit the 16-bit indices.
  if (numSegments == 0 || 2 * (uint64_t)numSegments + 2 > GR_LIGHTNING_MAX_VERTICES) {
    // The largest accepted value is 32767, which gives exactly 65536 vertices. The sum is done in
    // 64 bits because 2 x 0x80000000 would wrap to 0 in 32 bits and pass.
    Refuse("numSegments out of range");
    return nullptr;
  }
  // Only finiteness is asked for here. A flickerRate of zero or less is accepted, and the update
  // tests for a positive rate before it reshapes.
  if (!std::isfinite(flickerRate) || !std::isfinite(scrollRate) || !std::isfinite(halfWidth) ||
      !std::isfinite(jitter)) {
    Refuse("parameter not finite");
    return nullptr;
  }
  // The negated comparison also catches NaN. Fill divides by this length, so zero must not get
  // through.
  if (!(textureLength > 0) || !std::isfinite(textureLength)) {
    Refuse("textureLength > 0");
    return nullptr;
  }
  params.flags = flags;
  params.flickerRate = flickerRate;
  params.numSegments = numSegments;
  params.scrollRate = scrollRate;
  params.textureLength = textureLength;
  params.halfWidth = halfWidth;
  params.jitter = jitter;

  CGrLightning *lightning = new CGrLightning(transformIndex);
  ASSERT(PropIsInteractive());
  lightning->m_params = params;
  // One white entry lets Fill look up a colour before a ramp is set. With rampRate still 0, age
  // has no effect on it.
  lightning->colorTable.Add(0xFFFFFFFF);
  // A rate of 20 gives 0.05 s. A rate of 0 gives infinity, which no subtraction of dt brings down.
  lightning->flickerTimer = 1 / flickerRate;
  return HandleCreate(lightning, "HGrLightning", LIGHTNING_KEY, nullptr, nullptr);
}

int32_t GrLightningAddSource(HGrLightning handle, uint32_t shape, float period,
                             const GrCloudRange *range, const float position[3],
                             uint32_t targetMask) {
  CGrLightning *lightning = IGrLightningResolve(handle);
  LightningSource source = {};
  if (!StoreEndpoint(shape, range, position, &source.range))
    return -1;
  memcpy(source.position, position, sizeof source.position);
  source.shape = shape;
  source.period = StorePeriod(period);
  // A random start within the period keeps sources of equal period from firing in step.
  source.timer = RandUnit() * source.period;
  // Stored as given, so bits may name targets that are added later. The update drops those that do
  // not exist yet.
  source.targetMask = targetMask;
  return (int32_t)lightning->m_sources.Add(source);
}

int32_t GrLightningAddTarget(HGrLightning handle, uint32_t shape, const GrCloudRange *range,
                             const float position[3]) {
  CGrLightning *lightning = IGrLightningResolve(handle);
  // Target masks have 32 bits.
  if (lightning->m_targets.Count() >= GR_LIGHTNING_MAX_TARGETS) {
    // Index 31 is the last that 1u << targetIndex can express in a mask.
    Refuse("m_targets.Count() < 32");
    return -1;
  }
  LightningTarget target = {};
  if (!StoreEndpoint(shape, range, position, &target.range))
    return -1;
  memcpy(target.position, position, sizeof target.position);
  target.shape = shape;
  return (int32_t)lightning->m_targets.Add(target);
}

void GrLightningSetSource(HGrLightning handle, uint32_t index, uint32_t shape, float period,
                          const GrCloudRange *range, const float position[3],
                          uint32_t targetMask) {
  CGrLightning *lightning = IGrLightningResolve(handle);
  ASSERT_MSG(index < lightning->m_sources.Count(), "index < m_sources.Count()");
  LightningSource &source = lightning->m_sources[index];
  CloudRange stored;
  if (!StoreEndpoint(shape, range, position, &stored))
    return;
  // Shape, range, period and targetMask affect later shots only. The timer is kept, so a shorter
  // period can make several shots due at the next update.
  source.shape = shape;
  source.range = stored;
  // The floor of a new source holds here too: a period of 0 would fire
  // without end.
  source.period = StorePeriod(period);
  source.targetMask = targetMask;
  float move[3];
  for (int i = 0; i < 3; ++i) {
    // The difference must be taken before the old position is overwritten, since the bolts below
    // move by it.
    move[i] = position[i] - source.position[i];
    source.position[i] = position[i];
  }
  // sourceIndex stays valid because sources are never removed. Offsets are in units of the bolt's
  // length, so a bolt keeps its bends and stretches as its start moves.
  for (uint32_t b = 0; b < lightning->m_bolts.Count(); ++b) {
    LightningBolt &bolt = lightning->m_bolts[b];
    if (bolt.sourceIndex != index)
      continue;
    for (int i = 0; i < 3; ++i)
      bolt.start[i] += move[i];
  }
}

void GrLightningSetTarget(HGrLightning handle, uint32_t index, uint32_t shape,
                          const GrCloudRange *range, const float position[3]) {
  CGrLightning *lightning = IGrLightningResolve(handle);
  ASSERT_MSG(index < lightning->m_targets.Count(), "index < m_targets.Count()");
  LightningTarget &target = lightning->m_targets[index];
  CloudRange stored;
  if (!StoreEndpoint(shape, range, position, &stored))
    return;
  target.shape = shape;
  target.range = stored;
  float move[3];
  for (int i = 0; i < 3; ++i) {
    // As with sources, the step is taken from the old position first. Each bolt keeps its random
    // place on the target's shape and is only shifted.
    move[i] = position[i] - target.position[i];
    target.position[i] = position[i];
  }
  for (uint32_t b = 0; b < lightning->m_bolts.Count(); ++b) {
    LightningBolt &bolt = lightning->m_bolts[b];
    if (bolt.targetIndex != index)
      continue;
    for (int i = 0; i < 3; ++i)
      bolt.end[i] += move[i];
  }
}

void GrLightningSetColorRamp(HGrLightning handle, uint32_t rampKeyCount, const float *rampTime,
                             const uint32_t *rampColor) {
  CGrLightning *lightning = IGrLightningResolve(handle);
  if (!rampKeyCount || !rampTime || !rampColor) {
    Refuse(!rampKeyCount ? "rampKeyCount" : !rampTime ? "rampTime" : "rampColor");
    return;
  }
  // Key times come from files: only finite, ascending keys are sampled.
  for (uint32_t k = 0; k < rampKeyCount; ++k) {
    // Equal neighbouring times pass; only a step backwards is refused. The whole list is checked
    // before the table is touched, so a refusal keeps the old ramp.
    if (!std::isfinite(rampTime[k]) || (k && rampTime[k] < rampTime[k - 1])) {
      Refuse("ramp key times not ascending");
      return;
    }
  }
  // With a single key its time has no influence: a rate of 0 leaves one colour for all ages.
  if (rampKeyCount == 1) {
    lightning->colorTable.SetCount(1);
    lightning->colorTable[0] = rampColor[0];
    lightning->rampRate = 0;
    return;
  }
  const CloudRange &life = lightning->m_params.lifetime;
  float rate = 0;
  // The table spans the longest possible life, min + extent. For 2 s it is cut to 16 entries and
  // the rate becomes 15 / 2 = 7.5 entries a second.
  uint32_t n = CloudRampLength(life.min + life.extent, GR_LIGHTNING_RAMP_MAX_ENTRIES, &rate);
  // Bolts that live no time have one entry and no rate (not 0 / 0).
  lightning->rampRate = n > 1 ? rate : 0;
  lightning->colorTable.SetCount(n);
  CloudRampSampleColors(lightning->colorTable.Ptr(), n, lightning->rampRate, rampKeyCount,
                        rampTime, rampColor);
}

uint32_t GrLightningUpdate(HGrLightning handle, float dt, uint32_t sourceMask,
                           uint32_t targetMask) {
  // The order matters: new bolts are fired last, so they start at age 0 and are neither aged,
  // reshaped nor counted in the bounds until the next update.
  CGrLightning *lightning = IGrLightningResolve(handle);
  // Time never runs backwards, and a stall counts as one second.
  if (!(dt > 0))
    dt = 0;
  if (dt > GR_LIGHTNING_MAX_STEP)
    dt = GR_LIGHTNING_MAX_STEP;

  TArray<LightningBolt> &bolts = lightning->m_bolts;
  for (uint32_t i = 0; i < bolts.Count();) {
    LightningBolt &bolt = bolts[i];
    bolt.age += dt;
    // A bolt whose age equals its lifetime still lives.
    if (bolt.age > bolt.lifetime) {
      // The last bolt takes its place and is looked at next.
      lightning->freeOffsets.Add(bolt.offsets);
      // The buffer had to be saved first, since deletion reuses the slot that bolt refers to.
      bolts.DeleteUnordered(i);
      continue;
    }
    ++i;
  }
  // Without bolts the earlier bounds stay. Starting from a real point means the box never includes
  // a made-up one.
  if (bolts.Count()) {
    float min[3], max[3];
    memcpy(min, bolts[0].start, sizeof min);
    memcpy(max, bolts[0].start, sizeof max);
    for (uint32_t i = 0; i < bolts.Count(); ++i) {
      for (const float *p : {bolts[i].start, bolts[i].end}) {
        for (int c = 0; c < 3; ++c) {
          if (p[c] < min[c])
            min[c] = p[c];
          if (p[c] > max[c])
            max[c] = p[c];
        }
      }
    }
    GrGeometrySetBounds(lightning, min, max);
  }

  lightning->flickerTimer -= dt;
  // The rate test keeps the division below away from zero and lets a negative rate mean no
  // flicker.
  if (lightning->flickerTimer <= 0 && lightning->m_params.flickerRate > 0) {
    // One value is shared by all bolts: Fill adds it to their texture offsets, so they jump
    // together.
    lightning->flickerValue = RandSigned();
    // No catch-up: one reshaping however long the frame was.
    lightning->flickerTimer = 1 / lightning->m_params.flickerRate;
    for (uint32_t i = 0; i < bolts.Count(); ++i)
      NewShape(lightning, &bolts[i]);
  }

  const uint32_t sourceCount = lightning->m_sources.Count();
  const uint32_t targetCount = lightning->m_targets.Count();
  // Spawn counts on targetMask naming existing targets only: with three targets, ~0u becomes 0x7.
  // A mask has 32 bits, so a source of index 32 or above has none and does not fire.
  sourceMask &= MathBitMaskCreate(sourceCount < 32 ? sourceCount : 32);
  targetMask &= MathBitMaskCreate(targetCount < 32 ? targetCount : 32);
  for (uint32_t bits = sourceMask; bits; bits &= bits - 1) {
    uint32_t index = (uint32_t)std::countr_zero(bits);
    LightningSource &source = lightning->m_sources[index];
    // Only sources in the mask gain time; the others keep their timers where they were.
    source.timer += dt;
    // With period 0.25, timer 0.1 and dt 0.5, the timer reads 0.6, fires at 0.35 and again at 0.1,
    // and stops with 0.1 carried over.
    for (uint32_t fired = 0; source.period < source.timer; ++fired) {
      if (fired == MAX_FIRES_PER_UPDATE) {
        // At a timer of 9e29, subtracting 0.01 does not change the float, so the remainder is
        // taken in one step instead.
        source.timer = fmodf(source.timer, source.period);
        break;
      }
      source.timer -= source.period;
      Spawn(lightning, index, targetMask);
    }
  }
  // Bolts fired just now count too, so the first shot already returns 1.
  return bolts.Count() != 0;
}

void CGrLightning::Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf,
                        uint32_t indexCount, uint16_t *indices, const GrMatrix *groupMatrices,
                        const GrMatrix *viewMatrix, uint32_t *transformed, uint32_t drawFlags) {
  // The driver sized its buffers from the counts of this same frame.
  ASSERT_MSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
  ASSERT_MSG(vertexCount == GetVertexCount(),
             "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
  ASSERT_MSG(indexCount == GetIndexCount(),
             "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
  // Bolts are written in the object's own space.
  *transformed = 0;
  const float origin[3] = {0, 0, 0};
  float eyeWorld[3], eye[3];
  // The eye is the view space origin taken back to the world, then through the first group matrix
  // into the object's space, where the bolts are.
  GrMatrixInverseTransformPoint(eyeWorld, viewMatrix, origin);
  GrMatrixInverseTransformPoint(eye, groupMatrices, eyeWorld);

  const uint32_t n = m_params.numSegments;
  const float halfWidth = m_params.halfWidth;
  const float textureLength = m_params.textureLength;
  const float scrollRate = m_params.scrollRate;
  auto *pv = (CloudVertex *)vertices;
  uint16_t *pi = indices;
  auto put = [&pv](const float p[3], uint32_t color, float tu, float tv) {
    memcpy(pv->position, p, sizeof pv->position);
    pv->color = color;
    pv->uv[0] = tu;
    pv->uv[1] = tv;
    ++pv;
  };

  for (uint32_t bi = 0; bi < m_bolts.Count(); ++bi) {
    const LightningBolt &bolt = m_bolts[bi];
    const float *S = bolt.start;
    const float *E = bolt.end;
    float u[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    float L = sqrtf(Dot(u, u));
    if (L > 0) {
      for (float &c : u)
        c /= L;
    } else {
      // Both ends on one point: any direction gives the same dot.
      u[0] = u[1] = 0;
      u[2] = 1;
    }
    float toEye[3] = {eye[0] - S[0], eye[1] - S[1], eye[2] - S[2]};
    float side[3];
    // The side is at right angles to both the bolt and the line to the eye, which turns the
    // ribbon's face to the viewer. For a bolt along +X from the origin and an eye at (5, 0, 10) it
    // is (0, 10, 0), scaled to (0, 1, 0).
    Cross(side, toEye, u);
    float lengthSquared = Dot(side, side);
    // An eye on the bolt's line sees it edge on: no width then.
    if (lengthSquared > 0) {
      // The call replaces its argument, so from here lengthSquared holds 1 / length.
      MathRecipSqrt(&lengthSquared);
      for (float &c : side)
        c *= lengthSquared;
    }
    // a1 and a2 are both at right angles to u, so the offsets never move a point along the bolt.
    const float a1[3] = {u[1], -u[0], 0};
    float a2[3];
    Cross(a2, u, a1);

    // Wrapping the age to one cycle keeps the coordinate small. At rate 2 and age 0.7, fmodf(-0.7,
    // 0.5) is -0.2 and t0 is -0.4, a whole repeat away from -1.4.
    float t0 = scrollRate != 0 ? scrollRate * fmodf(-bolt.age, 1 / scrollRate) : 0;
    t0 += flickerValue;
    if (m_params.flags & GR_LIGHTNING_TEXTURE_PHASE)
      t0 += bolt.phase;

    uint32_t color = colorTable[CloudRampIndex(bolt.age, rampRate, colorTable.Count())];
    if (drawFlags & DRAW_HALF_COLOR)
      color = CloudColorHalve(color);

    // The bolt's first vertex in the whole buffer; its triangles count from here. Inner point i
    // has the vertices b + 2i - 1 and b + 2i.
    const uint32_t b = (uint32_t)(pv - (CloudVertex *)vertices);
    put(S, color, t0, 0.5f);
    for (uint32_t i = 1; i <= n; ++i) {
      const float ox = bolt.offsets[2 * i];
      const float oy = bolt.offsets[2 * i + 1];
      const float along = (float)i / (float)(n + 1) * L;
      float P[3], edge[3];
      for (int c = 0; c < 3; ++c)
        P[c] = S[c] + u[c] * along + L * (ox * a2[c] + oy * a1[c]);
      // The texture runs by distance along the straight line: with n = 1, L = 10 and textureLength
      // 5, the middle pair lies one repeat past the start.
      const float ti = t0 + (float)i * L / ((float)(n + 1) * textureLength);
      for (int c = 0; c < 3; ++c)
        edge[c] = P[c] + halfWidth * side[c];
      put(edge, color, ti, 0);
      for (int c = 0; c < 3; ++c)
        edge[c] = P[c] - halfWidth * side[c];
      put(edge, color, ti, 1);
    }
    put(E, color, t0 + L / textureLength, 0.5f);

    auto tri = [&pi](uint32_t x, uint32_t y, uint32_t z) {
      // The narrowing loses nothing, as Spawn keeps the object to 65536 vertices and the highest
      // index to 65535.
      pi[0] = (uint16_t)x;
      pi[1] = (uint16_t)y;
      pi[2] = (uint16_t)z;
      pi += 3;
    };
    // One triangle for each tip and two for each gap between inner points make 2n triangles, the
    // 6n indices that GetIndexCount reports. With n = 1 the loop adds none.
    tri(b, b + 2, b + 1);
    for (uint32_t k = 0; k + 1 < n; ++k) {
      tri(b + 2 * k + 1, b + 2 * k + 2, b + 2 * k + 3);
      tri(b + 2 * k + 2, b + 2 * k + 4, b + 2 * k + 3);
    }
    tri(b + 2 * n - 1, b + 2 * n, b + 2 * n + 1);
  }
  ASSERT(pv == (CloudVertex *)vertices + vertexCount);
  ASSERT(pi == indices + indexCount);
}
