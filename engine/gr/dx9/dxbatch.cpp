/*
 * Draws batches of draw records through Direct3D 9, and keeps the lights, haze and cached device
 * state that those draws need. The setters store lights and haze per context, and they stay in
 * force until set again. A batch is first turned into a linked chain of items, with geometry
 * uploaded and items grouped by vertex format. The chain is then walked once per shader pass, and
 * for each item textures, lights, vertex shader, render states and constants are set before the
 * draw call. Cached values must match the device, because a state or constant found equal to its
 * cached value is not sent.
 */
#include "engine/gr/dx9/dxbatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "engine/gr/dx9/dxbuffer.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/dx9/dxshgen.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxtexture.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grperf.h"

namespace {

// Stands for "no value": a built-in constant the shader does not use, an id that is absent, or a
// cache entry that has to be filled first.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t COMPAT_IGNORE_HAZE_HEIGHT = 0x8;
// The square of this limit, 1e38, still fits in a float, whose maximum is about 3.4e38.
constexpr float RANGE_LIMIT = 1e19f;
// grTime runs through an eight-hour cycle of 100 ns units.
constexpr uint64_t TIME_CYCLE = 288000000000ull;
// Sizes the local arrays in TexTransforms. The coordinate count is asserted against it and the
// bump stage count is clamped to it.
constexpr uint32_t MAX_TEX_TRANSFORMS = 7;

// One draw record of the batch, with the shader and material change records that were in force
// when it was read. The three record pointers point into the batch itself, so an item is good only
// while that batch is being drawn.
struct DrawItem {
  const uint8_t *draw;
  const uint8_t *material;
  const uint8_t *shader;
  // When set, Matrices leaves the world matrix at identity and sends no bones for this item.
  uint32_t softwareTransformed;
  IDx9::DxBufferAlloc *vertices;
  IDx9::DxBufferAlloc *indices;
  uint32_t vertexCount;
  uint32_t fvf;
  // An index into s_items, with -1 at the end. A pointer would dangle when the vector grows during
  // BuildChain.
  int32_t next;
};

// A chain of items within one draw group; a head of -1 means empty. The format is that of the
// first item put in, and only the last bucket may hold others.
struct Bucket {
  int32_t head, tail;
  uint32_t fvf;
};

// The draw state cache; the template below is what every reset starts from.
struct DrawState {
  float cameraPosition[4];
  // Compared by address with the next item's material record, so it has to be cleared before
  // another batch can reuse the same memory.
  const uint8_t *material;
  uint32_t colorWrite;
  uint32_t textureFactor;
  float depthBias;
  uint32_t depthFunc;
  uint32_t depthWrite;
  uint32_t depthTest;
  // The camera snapshot that view, projection and viewProj were built from; NONE forces Matrices
  // to fetch them again.
  uint32_t snapshot;
  uint32_t passShader;  // pass cache: shader id and pass last applied
  uint32_t passIndex;
  IDxBufferBinding binding;
  const uint8_t *draw;
  float ambient[4];
  uint32_t dirCount;
  // Numbers of light slots, not copies of lights; the values are looked up when the constants are
  // written.
  uint32_t dirSlots[IDX_DRAW_MAX_LIGHTS];
  uint32_t pointCount;
  uint32_t pointSlots[IDX_DRAW_MAX_LIGHTS];
  // The flags of the last draw, with IDX_DRAW_NO_HAZE added when haze is off. XOR with the next
  // draw's flags shows which render states must change.
  uint32_t drawFlags;
  uint32_t ambientColor;
  float projection[16], view[16], viewProj[16];
  const uint8_t *shader;
  // One word per built-in constant, with the first register in the low 16 bits and the register
  // count in the high 16. NONE means the bound vertex shader does not read it.
  uint32_t builtin[SHADER_BUILTIN_CONSTS];
};

// The depth function, depth write, depth test and texture factor start at Direct3D 9's own
// defaults, so they are sent only once a draw differs. The colour write mask starts at NONE, which
// no pass asks for, so the first draw sends it.
const DrawState DRAW_TEMPLATE = [] {
  DrawState s = {};
  s.cameraPosition[3] = 1;
  s.colorWrite = NONE;
  s.textureFactor = NONE;
  s.depthFunc = D3DCMP_LESSEQUAL;
  s.depthWrite = 1;
  s.depthTest = 1;
  s.snapshot = NONE;
  s.passShader = NONE;
  s.passIndex = NONE;
  s.ambientColor = NONE;
  for (uint32_t &r : s.builtin)
    r = NONE;
  return s;
}();

// The process's item array: batches run one at a time on the driving
// thread, so one array serves every context and keeps its capacity.
std::vector<DrawItem> s_items;

// Callers pass their own __LINE__, since taken in here it would name this helper for every
// failure.
void Check(HRESULT hr, int line) {
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, line);
}

// Reads the 32 bits as a float without converting the number: 0x3F800000 gives 1.0. The memcpy
// avoids the aliasing problem of a pointer cast.
float Bits(uint32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

}  // namespace

// Everything the drawing code keeps for one context. Only the state member goes back to the
// template in IDxDrawResetState; lights and haze outlive it.
struct IDxDraw {
  IDxLightSlot lights[IDX_LIGHT_SLOTS];
  IDxHazeState haze;
  DrawState state;
};

// Made on first use, so lights and haze may be set before anything is drawn. The template has to
// be copied in because a zeroed state would claim that every built-in constant sits in register 0.
IDxDraw *IDxDrawGet(IDxContext *context) {
  if (!context->draw) {
    context->draw = new IDxDraw();
    context->draw->state = DRAW_TEMPLATE;
  }
  return context->draw;
}

// Clearing the pointer lets IDxDrawGet build a new one later, and makes a second call harmless.
void IDxDrawFree(IDxContext *context) {
  delete context->draw;
  context->draw = nullptr;
}

// The slot must be in range here, where a bad one asserts; IDxDrawSetLight answers a bad slot with
// an error instead. The pointer lasts until IDxDrawFree.
const IDxLightSlot *IDxDrawGetLight(IDxContext *context, uint32_t slot) {
  ASSERT_MSG(slot < IDX_LIGHT_SLOTS, "lightIndex < arrsize(context->lights)");
  return &IDxDrawGet(context)->lights[slot];
}

const IDxHazeState *IDxDrawGetHaze(IDxContext *context) {
  return &IDxDrawGet(context)->haze;
}

//============================================================================
// Matrices
//============================================================================

void IDxMatrixMultiply(float out[16], const float a[16], const float b[16]) {
  // The product is built aside so that out may be one of the inputs, as when Matrices multiplies
  // the projection in place. Vectors are rows here, so a is applied before b.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                     a[4 * i + 3] * b[12 + j];
  memcpy(out, r, sizeof r);
}

void IDxMatrixTranspose(float out[16], const float m[16]) {
  // Built aside as well, so out may be m.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[4 * j + i] = m[4 * i + j];
  memcpy(out, r, sizeof r);
}

// A determinant of size 1e-8 or less, or one that is NaN, fills out with zeros and gives the
// caller no other sign. A uniform scale of 0.001 already falls under this, its determinant being
// 1e-9.
void IDxMatrixInverse(float out[16], const float m[16]) {
  // Cofactors by 2 x 2 sub-determinants of the upper and lower row pairs.
  float s0 = m[0] * m[5] - m[4] * m[1], s1 = m[0] * m[6] - m[4] * m[2];
  float s2 = m[0] * m[7] - m[4] * m[3], s3 = m[1] * m[6] - m[5] * m[2];
  float s4 = m[1] * m[7] - m[5] * m[3], s5 = m[2] * m[7] - m[6] * m[3];
  float c5 = m[10] * m[15] - m[14] * m[11], c4 = m[9] * m[15] - m[13] * m[11];
  float c3 = m[9] * m[14] - m[13] * m[10], c2 = m[8] * m[15] - m[12] * m[11];
  float c1 = m[8] * m[14] - m[12] * m[10], c0 = m[8] * m[13] - m[12] * m[9];
  // Each minor of rows 0 and 1 is paired with the minor of rows 2 and 3 over the other two
  // columns. For the identity only s0 and c5 are 1 and the rest are 0, which gives 1.
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A mirror has a negative determinant and inverts like any other matrix.
  if (!(std::fabs(det) > 1e-8f)) {
    memset(out, 0, 16 * sizeof(float));
    return;
  }
  float k = 1.0f / det, r[16];
  r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * k;
  r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * k;
  r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * k;
  r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * k;
  r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * k;
  r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * k;
  r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * k;
  r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * k;
  r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * k;
  r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * k;
  r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * k;
  r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * k;
  r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * k;
  r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * k;
  r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * k;
  r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * k;
  memcpy(out, r, sizeof r);
}

//============================================================================
// Constants
//============================================================================

void IDxDrawSetVsConst(IDxContext *context, uint32_t reg, const float *vec4) {
  IDxStateCache *c = IDxStateGet(context);
  if (reg < SHADER_VS_CONST_CACHE) {
    if (!memcmp(c->vsConst[reg], vec4, sizeof c->vsConst[reg]))
      return;
    memcpy(c->vsConst[reg], vec4, sizeof c->vsConst[reg]);
  }
  Check(context->device->SetVertexShaderConstantF(reg, vec4, 1), __LINE__);
}

// Takes the first register in the low 16 bits and the count in the high 16: 0x0003000A writes
// registers 10 to 12 from twelve floats.
void IDxDrawSetVsConstN(IDxContext *context, uint32_t registerAndCount, const float *vec4s) {
  uint32_t reg = registerAndCount & 0xFFFF, count = registerAndCount >> 16;
  IDxStateCache *c = IDxStateGet(context);
  // Only a run that changes something, or reaches past the cache, is sent.
  bool same = reg + count <= SHADER_VS_CONST_CACHE &&
              !memcmp(c->vsConst[reg], vec4s, count * 4 * sizeof(float));
  // An empty run that starts past the cache does not count as the same, so a count of zero needs
  // its own test.
  if (same || !count)
    return;
  // A run that crosses the end of the cache is sent whole, yet the registers inside the cache are
  // still recorded, so later comparisons see what the device holds.
  for (uint32_t i = 0; i < count && reg + i < SHADER_VS_CONST_CACHE; ++i)
    memcpy(c->vsConst[reg + i], vec4s + 4 * i, 4 * sizeof(float));
  Check(context->device->SetVertexShaderConstantF(reg, vec4s, count), __LINE__);
}

// Compares as floats, unlike the vertex side: 0 and -0 count as equal, and a NaN never matches, so
// it is sent each time.
void IDxDrawSetPsConst(IDxContext *context, uint32_t reg, const float *vec4) {
  IDxStateCache *c = IDxStateGet(context);
  if (reg < SHADER_PS_CONST_CACHE) {
    float *cached = c->psConst[reg];
    if (cached[0] == vec4[0] && cached[1] == vec4[1] && cached[2] == vec4[2] &&
        cached[3] == vec4[3])
      return;
    memcpy(cached, vec4, 4 * sizeof(float));
  }
  Check(context->device->SetPixelShaderConstantF(reg, vec4, 1), __LINE__);
}

//============================================================================
// Lights and haze
//============================================================================

uint32_t IDxDrawSetLight(IDxContext *context, const DdiCommand *record) {
  uint32_t slot = record->arg;
  // The core owns 32 slots; a record naming another is refused, not stored.
  if (slot >= IDX_LIGHT_SLOTS)
    return DDI_RESULT_ERROR;
  IDxLightSlot *light = &IDxDrawGet(context)->lights[slot];
  light->type = DdiGet<uint32_t>(record, 12);
  for (uint32_t i = 0; i < 3; ++i) {
    // Both colours lie in the record in reverse order: diffuse[0] comes from byte 24 and
    // diffuse[2] from byte 16. The vector at bytes 40 to 48 is in plain order, and WriteLights
    // uses it as a direction or a position depending on the type.
    light->diffuse[i] = DdiGet<float>(record, 24 - 4 * i);
    light->ambient[i] = DdiGet<float>(record, 36 - 4 * i);
    light->vector[i] = DdiGet<float>(record, 40 + 4 * i);
  }
  light->diffuse[3] = 0;
  light->ambient[3] = 0;
  // A range of 64 is stored as an invRange32 of 0.5, while WriteLights sends the other way round,
  // 64 / 32 = 2.
  float range = DdiGet<float>(record, 56);
  // A light of range 0 (or less) reaches nothing; 32 / range would be
  // infinite and poison every sum it joins.
  light->invRange32 = range > 0 ? 32.0f / range : 0.0f;
  light->range = std::min(range, RANGE_LIMIT);
  return DDI_RESULT_OK;
}

uint32_t IDxDrawSetHaze(IDxContext *context, const DdiCommand *record) {
  IDxHazeState *haze = &IDxDrawGet(context)->haze;
  float start = DdiGet<float>(record, 12), end = DdiGet<float>(record, 16);
  // An empty span (end = start) would make the range parameters infinite.
  haze->enabled = end != 0 && end > start;
  // When haze is off the old range and colour stay in place and are still written as constants; it
  // is the fog render state that turns haze off. An end of exactly 0 counts as off even when start
  // is negative.
  if (haze->enabled) {
    float span = end - start;
    haze->range[0] = start;
    haze->range[1] = end;
    // With start 100 and end 500 these become 0.0025 and 1.25, so range[3] - d * range[2] runs
    // from 1 at distance 100 to 0 at distance 500.
    haze->range[2] = 1.0f / span;
    haze->range[3] = end / span;
    uint32_t argb = record->arg;
    haze->color[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    haze->color[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    haze->color[2] = (float)(argb & 0xFF) / 255.0f;
    haze->color[3] = 1;
    haze->colorRaw = argb;
  }
  // The state cache gets its own copy even when haze is off, and the colour is then the last one
  // that was set with haze on.
  IDxStateCache *c = IDxStateGet(context);
  c->hazeOn = haze->enabled;
  c->hazeColor = haze->colorRaw;
  return DDI_RESULT_OK;
}

uint32_t IDxDrawSetHazeHeight(IDxContext *context, const DdiCommand *record) {
  // Returns before anything is stored, so on such an adapter the height haze keeps whatever state
  // it had.
  if (context->adapter.compatFlags & COMPAT_IGNORE_HAZE_HEIGHT)
    return DDI_RESULT_OK;
  IDxHazeState *haze = &IDxDrawGet(context)->haze;
  // The lower height travels as raw float bits in the integer argument of the record.
  float low = Bits(record->arg), high = DdiGet<float>(record, 12);
  haze->heightEnabled = high > low;
  if (haze->heightEnabled) {
    // From 0 to 50 the span is 50, giving 0.01, 0.02 and 1 for the last three values. If high is
    // not above low, the old values stay and only the enabled flag drops.
    float span = high - low;
    haze->height[0] = low;
    haze->height[1] = 1.0f / (2 * span);
    haze->height[2] = 1.0f / span;
    haze->height[3] = high / span;
  }
  IDxStateGet(context)->hazeHeight = haze->heightEnabled;
  return DDI_RESULT_OK;
}

//============================================================================
// State
//============================================================================

void IDxDrawResetState(IDxContext *context) {
  IDxDrawGet(context)->state = DRAW_TEMPLATE;
}

// No pass number equals NONE, so the next item drawn binds its textures again even when its
// material has not changed.
void IDxDrawClearPass(IDxContext *context) {
  DrawState *s = &IDxDrawGet(context)->state;
  s->passShader = NONE;
  s->passIndex = NONE;
}

//============================================================================
// Batch
//============================================================================

namespace {

// Sends without any comparison; the callers check against DrawState first and record the new
// value.
void SetRender(IDxContext *context, D3DRENDERSTATETYPE state, uint32_t value) {
  Check(context->device->SetRenderState(state, value), __LINE__);
}

bool Used(const DrawState *s, uint32_t id) {
  return s->builtin[id] != NONE;
}

// Does nothing when the bound shader does not read the constant, so callers can offer every value
// without asking.
void WriteVec(IDxContext *context, const DrawState *s, uint32_t id, const float *vec4) {
  if (Used(s, id))
    IDxDrawSetVsConst(context, s->builtin[id] & 0xFFFF, vec4);
}

// A 4 x 4 matrix goes out transposed, in as many registers as the shader
// gave it (four at most).
void WriteMatrix(IDxContext *context, const DrawState *s, uint32_t id, const float *m) {
  if (!Used(s, id))
    return;
  float t[16];
  IDxMatrixTranspose(t, m);
  // A count of 0 in the high half means four registers. The word 0x00030008 sends three, to
  // registers 8 to 10: the first three columns of the matrix, which is enough when the fourth is
  // 0, 0, 0, 1.
  uint32_t word = s->builtin[id], count = std::min(word >> 16 ? word >> 16 : 4u, 4u);
  IDxDrawSetVsConstN(context, (word & 0xFFFF) | count << 16, t);
}

// Appends bucket chains 0 to 3 to the global chain.
void Flush(Bucket *buckets, int32_t *head, int32_t *tail) {
  for (uint32_t b = 0; b < 4; ++b) {
    if (buckets[b].head < 0)
      continue;
    if (*tail < 0)
      *head = buckets[b].head;
    else
      s_items[(size_t)*tail].next = buckets[b].head;
    *tail = buckets[b].tail;
    // Emptied so that the next group starts afresh. Nothing moves across a group boundary, which
    // keeps the groups in batch order.
    buckets[b] = {-1, -1, 0};
  }
}

// Reads the batch's records in order and returns the index of the first item to draw, or -1 when
// there is none. Draws with the same group key may be reordered by vertex format to save format
// changes. A malformed record ends the walk, and the items before it are still drawn.
int32_t BuildChain(IDxContext *context, const uint8_t *batch, uint32_t total) {
  s_items.clear();
  Bucket buckets[4] = {{-1, -1, 0}, {-1, -1, 0}, {-1, -1, 0}, {-1, -1, 0}};
  int32_t head = -1, tail = -1;
  // The latest change records, which apply to each draw that follows until they are replaced.
  const uint8_t *shader = nullptr, *material = nullptr;
  bool haveKey = false;
  uint32_t prevKey = 0;
  uint32_t at = DdiGet<uint32_t>(batch, 0);
  while (at + 8 <= total) {
    const uint8_t *rec = batch + at;
    uint32_t bytes = DdiGet<uint32_t>(rec, 0), type = DdiGet<uint32_t>(rec, 4);
    // A record must lie whole in the batch and advance.
    if (bytes < 8 || bytes > total - at)
      break;
    at += bytes;
    // Keeps the record's address rather than its contents. IDxDrawBatch compares those addresses,
    // so two records with equal contents still count as a change of shader or material.
    if (type == DDI_CMD_BATCH_SHADER || type == DDI_CMD_BATCH_COLLAGE) {
      ASSERT_MSG(at < total, "curr != term");
      if (bytes < DDI_BATCH_CHANGE_BYTES)
        break;
      (type == DDI_CMD_BATCH_SHADER ? shader : material) = rec;
      continue;
    }
    if (type != DDI_CMD_BATCH_DRAW_GEOSET && type != DDI_CMD_BATCH_DRAW_DYNAMIC)
      continue;
    if (bytes < DDI_DRAW_BYTES)
      break;
    // A different key closes the current group, so draws are regrouped only among neighbours that
    // share it.
    uint32_t key = DdiGet<uint32_t>(rec, BATCH_DRAW_GROUP);
    if (haveKey && key != prevKey)
      Flush(buckets, &head, &tail);
    haveKey = true;
    prevKey = key;

    DrawItem item = {};
    item.draw = rec;
    item.material = material;
    item.shader = shader;
    item.next = -1;
    // Geometry is uploaded while the chain is built, before the first draw call of the batch. An
    // item left without vertices stays in the chain and is passed over later.
    if (type == DDI_CMD_BATCH_DRAW_GEOSET)
      IDxBufferUploadGeoset(context, shader ? DdiGet<uint32_t>(shader, BATCH_SHADER_FLAGS) : 0,
                            rec, &item.softwareTransformed, &item.fvf, &item.vertices,
                            &item.indices, &item.vertexCount);
    else
      IDxBufferUploadDynaset(context, rec, &item.softwareTransformed, &item.fvf,
                             &item.vertices, &item.indices, &item.vertexCount);
    int32_t index = (int32_t)s_items.size();
    s_items.push_back(item);
    uint32_t b = 0;
    // Finds the bucket of this format or the first empty one: formats A, B, A, C come out as A, A,
    // B, C. The search stops at the fourth bucket whatever it holds, so a fourth and any further
    // formats share it in order of arrival.
    while (b < 3 && buckets[b].head >= 0 && buckets[b].fvf != item.fvf)
      ++b;
    if (buckets[b].head < 0) {
      buckets[b] = {index, index, item.fvf};
    } else {
      s_items[(size_t)buckets[b].tail].next = index;
      buckets[b].tail = index;
    }
  }
  // The last group has no change of key after it to close it.
  Flush(buckets, &head, &tail);
  return head;
}

// Sorts the lights named by the mask, where bit n is slot n, into directional and omni lists. Once
// a list is full, lights in higher slots are left out of it.
void GatherLights(IDxContext *context, IDxDraw *draw, uint32_t mask, uint32_t drawFlags) {
  DrawState *s = &draw->state;
  for (uint32_t bit = 0; bit < IDX_LIGHT_SLOTS; ++bit) {
    if (!(mask & (1u << bit)))
      continue;
    const IDxLightSlot *light = &draw->lights[bit];
    if (light->type == GR_LIGHT_DIRECTIONAL) {
      if (!(drawFlags & BATCH_DRAW_NO_DIR_LIGHTS) && s->dirCount < IDX_DRAW_MAX_LIGHTS)
        s->dirSlots[s->dirCount++] = bit;
    } else if (light->type == GR_LIGHT_OMNI) {
      if (s->pointCount < IDX_DRAW_MAX_LIGHTS)
        s->pointSlots[s->pointCount++] = bit;
    } else {
      ASSERT_ALWAYS("(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
    }
    // Ambient light is added for each slot in the mask, even when the light itself was left out
    // because of the draw flags or a full list.
    for (uint32_t i = 0; i < 3; ++i)
      s->ambient[i] += light->ambient[i];
  }
  (void)context;
}

// The light constants; the shader keys at most seven of a kind, so only
// as many are written as it reads.
void WriteLights(IDxContext *context, IDxDraw *draw) {
  DrawState *s = &draw->state;
  static const float ZERO[4] = {};
  uint32_t dirs = std::min(s->dirCount, SHGEN_KEY_MAX_LIGHTS);
  uint32_t points = std::min(s->pointCount, SHGEN_KEY_MAX_LIGHTS);
  for (uint32_t k = 0; k < dirs; ++k) {
    const IDxLightSlot *light = IDxDrawGetLight(context, s->dirSlots[k]);
    float dir[4] = {light->vector[0], light->vector[1], light->vector[2], 0};
    WriteVec(context, s, SHADER_CONST_LIGHT_DIR_DIR0 + k, dir);
    WriteVec(context, s, SHADER_CONST_LIGHT_DIR_DIFFUSE0 + k, light->diffuse);
  }
  for (uint32_t k = 0; k < points; ++k) {
    const IDxLightSlot *light = IDxDrawGetLight(context, s->pointSlots[k]);
    // The fourth components carry the range: a light with range 64 sends 2 with its position and
    // 64 with its colour.
    float pos[4] = {light->vector[0], light->vector[1], light->vector[2], light->range / 32};
    float diffuse[4] = {light->diffuse[0], light->diffuse[1], light->diffuse[2], light->range};
    WriteVec(context, s, SHADER_CONST_LIGHT_PT_POS0 + k, pos);
    WriteVec(context, s, SHADER_CONST_LIGHT_PT_DIFFUSE0 + k, diffuse);
  }
  // Without a directional light the first pair is zeroed, so that a shader reading it does not
  // pick up the light of an earlier draw.
  if (!dirs) {
    WriteVec(context, s, SHADER_CONST_LIGHT_DIR_DIR0, ZERO);
    WriteVec(context, s, SHADER_CONST_LIGHT_DIR_DIFFUSE0, ZERO);
  }
  WriteVec(context, s, SHADER_CONST_LIGHT_AMBIENT, s->ambient);
}

// Fetches the camera only when the snapshot changes, then works out the item's world matrix and
// writes all the transform constants. It must run after the vertex shader is bound, since that
// decides the registers.
void Matrices(IDxContext *context, DrawState *s, const DrawItem &item) {
  const DdiCoreCallbacks *core = IDxCore();
  uint32_t snapshot = DdiGet<uint32_t>(item.draw, BATCH_DRAW_SNAPSHOT);
  if (snapshot != s->snapshot && core->transformGetCamera) {
    s->snapshot = snapshot;
    float eye[3];
    core->transformGetCamera(snapshot, s->view, s->projection, eye);
    s->cameraPosition[0] = eye[0];
    s->cameraPosition[1] = eye[1];
    s->cameraPosition[2] = eye[2];
    s->cameraPosition[3] = 1;
    IDxMatrixMultiply(s->viewProj, s->view, s->projection);
    float inv[16], invT[16];
    // Multiplying a plane, as a row, by the inverse transpose of viewProj takes it from world
    // space to clip space. This uses the projection as fetched, before the clip plane below alters
    // it.
    IDxMatrixInverse(inv, s->viewProj);
    IDxMatrixTranspose(invT, inv);
    if (context->clipPlaneCount == 1 &&
        (context->adapter.compatFlags & COMPAT_NO_USER_CLIP_PLANES)) {
      // No user clip planes: the one plane becomes the near plane.
      ASSERT_MSG(context->clipPlaneCount == 1, "context->clipPlanes == 1");
      const float *p = context->clipPlanes[0];
      // The identity with its third column replaced by the plane in clip space. The new z is then
      // the point's signed distance measure to the plane, negative behind it, and the near test z
      // >= 0 cuts those points away.
      float oblique[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      for (int r = 0; r < 4; ++r)
        oblique[4 * r + 2] =
            p[0] * invT[r] + p[1] * invT[4 + r] + p[2] * invT[8 + r] + p[3] * invT[12 + r];
      IDxMatrixMultiply(s->projection, s->projection, oblique);
      IDxMatrixMultiply(s->viewProj, s->view, s->projection);
    } else if (context->clipPlanesInForce) {
      IDxDeviceSetFrustum(context, invT, (int32_t)snapshot);
    }
  }
  // Written for each item even when the camera is the same, because another shader may want them
  // in other registers. The constant cache drops the repeats.
  WriteMatrix(context, s, SHADER_CONST_VIEW, s->view);
  WriteMatrix(context, s, SHADER_CONST_PROJECTION, s->projection);
  WriteMatrix(context, s, SHADER_CONST_VIEW_PROJ, s->viewProj);

  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t model = DdiGet<uint32_t>(item.draw, BATCH_DRAW_MODEL);
  uint32_t submodel = DdiGet<uint32_t>(item.draw, BATCH_DRAW_SUBMODEL);
  if (!item.softwareTransformed) {
    uint32_t count = 0;
    const float *m4 = nullptr;
    if (core->transformGetModel4x4)
      core->transformGetModel4x4(model, submodel, &count, &m4);
    if (count && m4)
      memcpy(world, m4, sizeof world);
    const GrMatrix *groups = nullptr;
    uint32_t groupCount = core->transformGetModelMatrices
                              ? core->transformGetModelMatrices(model, submodel, &groups)
                              : 0;
    if (Used(s, SHADER_CONST_BONES) && groupCount && groups) {
      uint32_t word = s->builtin[SHADER_CONST_BONES];
      // Each group takes three registers of four floats. With room for 60 registers and 10 groups,
      // 30 are sent; the smaller number keeps the write inside the shader's range and the read
      // inside the bones array.
      uint32_t regs = std::min(word >> 16, 3 * groupCount);
      std::vector<float> bones(12 * (size_t)groupCount);
      for (uint32_t g = 0; g < groupCount; ++g)
        memcpy(&bones[12 * (size_t)g], groups[g].m, 12 * sizeof(float));
      IDxDrawSetVsConstN(context, (word & 0xFFFF) | regs << 16, bones.data());
    }
  }
  WriteVec(context, s, SHADER_CONST_CAMERA_POSITION, s->cameraPosition);
  float wv[16], wvp[16];
  // World first, then view, then projection, with the projection that may have been altered for
  // the clip plane.
  IDxMatrixMultiply(wv, world, s->view);
  IDxMatrixMultiply(wvp, wv, s->projection);
  WriteMatrix(context, s, SHADER_CONST_WORLD, world);
  WriteMatrix(context, s, SHADER_CONST_WORLD_VIEW, wv);
  WriteMatrix(context, s, SHADER_CONST_WORLD_VIEW_PROJ, wvp);
}

void PixelConstants(IDxContext *context, IDxDraw *draw, const IDxPassOutputs &out,
                    const DrawItem &item, const float *modelColor) {
  DrawState *s = &draw->state;
  uint32_t drawFlags = DdiGet<uint32_t>(item.draw, BATCH_DRAW_FLAGS);
  const auto *consts = DdiGet<const IDxMaterialConstValue *>(item.draw, DDI_DRAW_CONSTS);
  uint32_t constCount = DdiGet<uint32_t>(item.draw, DDI_DRAW_CONST_COUNT);
  uint32_t globalCount = 0;
  const uint32_t *globals = nullptr;
  if (IDxCore()->deviceGetShaderConsts)
    IDxCore()->deviceGetShaderConsts(context->deviceIndex, &globalCount, &globals);
  static const float ZERO[4] = {};
  bool dir = s->dirCount && !(drawFlags & BATCH_DRAW_NO_DIR_LIGHTS);
  // The constants come in pairs of id and register. Ids from SHADER_BUILTIN_CONSTS upwards belong
  // to the material and are looked up with that base taken off.
  for (uint32_t i = 0; i < out.constantCount; ++i) {
    uint32_t id = out.constants[2 * i], reg = out.constants[2 * i + 1] & 0xFFFF;
    const float *value = nullptr;
    float dirVec[4];
    if (id >= SHADER_BUILTIN_CONSTS) {
      value = IDxMaterialConstFind(consts, constCount, id - SHADER_BUILTIN_CONSTS, globalCount,
                                   globals);
      // A material constant that is not found is sent as zero. A built-in id with no case below
      // leaves its register as it was.
      if (!value)
        value = ZERO;
    } else if (id == SHADER_CONST_LIGHT_AMBIENT) {
      value = s->ambient;
    } else if (id == SHADER_CONST_LIGHT_DIR_DIFFUSE0) {
      value = dir ? draw->lights[s->dirSlots[0]].diffuse : ZERO;
    } else if (id == SHADER_CONST_LIGHT_DIR_DIR0) {
      const float *v = dir ? draw->lights[s->dirSlots[0]].vector : ZERO;
      // Copied so that the fourth component is 0 whatever the light's vector holds.
      dirVec[0] = v[0];
      dirVec[1] = v[1];
      dirVec[2] = v[2];
      dirVec[3] = 0;
      value = dirVec;
    } else if (id == SHADER_CONST_MODEL_COLOR) {
      value = modelColor;
    } else if (id == SHADER_CONST_HAZE_COLOR) {
      value = draw->haze.color;
    }
    if (value)
      IDxDrawSetPsConst(context, reg, value);
  }
}

void TexturesForPass(IDxContext *context, IDxDraw *draw, const IDxPassOutputs &out,
                     const DrawItem &item) {
  DrawState *s = &draw->state;
  int32_t ids[SHADER_MAX_STAGES];
  uint32_t layerCount = 0;
  const uint32_t *layers = nullptr;
  uint32_t materialId = item.material ? DdiGet<uint32_t>(item.material, BATCH_MATERIAL_ID) : NONE;
  if (item.material && IDxCore()->collageGetTextures)
    layerCount = IDxCore()->collageGetTextures(materialId, &layers);
  uint32_t samplers = std::min(out.textureCount, SHADER_MAX_STAGES);
  for (uint32_t i = 0; i < samplers; ++i) {
    // The pass names layers of the material's collage, and the collage turns a layer into a
    // texture id. A negative layer means the sampler gets no texture, passed on as -1.
    int32_t layer = out.textures[i];
    if (layer < 0) {
      ids[i] = -1;
      continue;
    }
    ASSERT_MSG((uint32_t)layer < layerCount, "layer < layerCount");
    ids[i] = (int32_t)layers[layer];
  }
  float value = item.material ? DdiGet<float>(item.material, BATCH_MATERIAL_VALUE) : 0;
  IDxTexBind(context, samplers, ids, value);
  // Lets the next item with the same material record in the same pass skip the binding.
  s->material = item.material;
}

void TexTransforms(IDxContext *context, DrawState *s, const IDxPassOutputs &out,
                   const DrawItem &item) {
  uint32_t model = DdiGet<uint32_t>(item.draw, BATCH_DRAW_MODEL);
  const DdiCoreCallbacks *core = IDxCore();
  if ((out.passFlags & SHADER_PASS_TEX_TRANSFORMS) && core->transformGetTexture) {
    uint32_t count = out.texGenCount;
    ASSERT_MSG(count <= MAX_TEX_TRANSFORMS, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    float matrices[16 * MAX_TEX_TRANSFORMS] = {};
    uint32_t words[MAX_TEX_TRANSFORMS], flags3d = 0;
    for (uint32_t k = 0; k < count; ++k) {
      // A transform of -1 becomes NONE here, and no matrix is written for that coordinate set
      // afterwards.
      words[k] = (uint32_t)out.transforms[k];
      if (out.texCoords[k] & 0x100)
        flags3d |= 1u << k;
    }
    core->transformGetTexture(model, count, words, flags3d, matrices);
    for (uint32_t k = 0; k < count; ++k)
      if (words[k] != NONE)
        WriteMatrix(context, s, SHADER_CONST_TEX_TRANS0 + k, matrices + 16 * k);
  }
  if ((out.passFlags & SHADER_PASS_BUMP_MATRICES) && core->transformGetPerturb) {
    // Bump matrices go by texture stage, not by coordinate set, and only stages whose transform
    // word has bit 0x100 are asked for and set.
    uint32_t count = std::min(out.textureCount, MAX_TEX_TRANSFORMS);
    float perturb[4 * MAX_TEX_TRANSFORMS] = {};
    uint32_t words[MAX_TEX_TRANSFORMS];
    for (uint32_t k = 0; k < count; ++k)
      words[k] = (out.transforms[k] >= 0 && ((uint32_t)out.transforms[k] & 0x100))
                     ? (uint32_t)out.transforms[k]
                     : NONE;
    core->transformGetPerturb(model, count, words, perturb);
    for (uint32_t k = 0; k < count; ++k) {
      if (words[k] == NONE)
        continue;
      // The core hands (m00, m10, m01, m11).
      static const uint32_t STATES[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT00 + 2,
                                         D3DTSS_BUMPENVMAT00 + 1, D3DTSS_BUMPENVMAT00 + 3};
      for (uint32_t e = 0; e < 4; ++e) {
        // SetTextureStageState takes an integer, so the float's bits are passed unconverted; 1.0
        // goes out as 0x3F800000.
        uint32_t bits;
        memcpy(&bits, &perturb[4 * k + e], 4);
        ASSERT(bits != NONE && perturb[4 * k + e] >= -1 && perturb[4 * k + e] <= 1);
        Check(context->device->SetTextureStageState(
                  k, (D3DTEXTURESTAGESTATETYPE)STATES[e], bits),
              __LINE__);
      }
    }
  }
}

}  // namespace

// Draws one whole batch. Neighbouring items with the same shader record form a run, which is drawn
// fully in pass 0, then again in pass 1, and so on. With a and b on a two-pass shader and c on a
// one-pass shader, the order is a0 b0 a1 b1 c0.
uint32_t IDxDrawBatch(IDxContext *context, const DdiCommand *record) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  uint32_t result = IDxDeviceBeginScene(context);
  if (result != DDI_RESULT_OK)
    return result;
  if (context->devLost)
    return DDI_RESULT_DEVICE_LOST;
  IDxDraw *draw = IDxDrawGet(context);
  DrawState *s = &draw->state;
  if (record->arg != s->ambientColor) {
    SetRender(context, D3DRS_AMBIENT, record->arg);
    s->ambientColor = record->arg;
  }
  const uint8_t *batch = (const uint8_t *)record;
  int32_t head = BuildChain(context, batch, DdiGet<uint32_t>(batch, 12));
  if (head < 0)
    return DDI_RESULT_OK;
  // Tested after the chain is built, before anything is drawn, so a context waiting for an update
  // keeps its draw state untouched.
  if (context->needsUpdate)
    return DDI_RESULT_UPDATE_NEEDED;

  // Stays set for the whole loop. The loop is left only by its condition or a break, so the
  // clean-up below runs each time and clears it.
  context->drawInBatch = 1;
  uint32_t drawCalls = 0, materials = 0, materialPasses = 0;
  const uint8_t *selected = nullptr;
  uint32_t pass = 0;
  bool complete = true;
  int32_t runStart = -1;
  IDxPassOutputs out = {};
  bool closing = false;
  int32_t i = head;
  while (!context->needsUpdate) {
    bool apply = false;
    if (i < 0) {
      // The end of the chain with passes left: the run again, next pass.
      if (complete)
        break;
      ++pass;
      i = runStart;
      apply = true;
    } else if (s_items[(size_t)i].shader != selected) {
      // With the last pass done, this item opens a new run. Otherwise the walk goes back to the
      // start of the old run for its next pass and meets this item again later.
      if (complete) {
        selected = s_items[(size_t)i].shader;
        pass = 0;
        runStart = i;
      } else {
        ++pass;
        i = runStart;
      }
      apply = true;
    }
    const DrawItem &item = s_items[(size_t)i];
    uint32_t shaderId = selected ? DdiGet<uint32_t>(selected, BATCH_SHADER_ID) : NONE;
    if (apply) {
      uint32_t last = 1;
      if (!selected || !IDxShaderApplyPass(context, shaderId, pass, &out, &last)) {
        // With no shader selected, the next item that has one starts a run at pass 0 instead of
        // going on with the pass that could not be applied.
        selected = nullptr;
        complete = true;
        i = item.next;
        continue;
      }
      complete = last != 0;
    }
    int32_t next = item.next;
    // The pass has already been applied by now, so the other items of the run still draw with it.
    if (!item.vertices) {
      i = next;
      continue;
    }
    uint32_t shaderFlags = DdiGet<uint32_t>(selected, BATCH_SHADER_FLAGS);
    uint32_t drawFlags = DdiGet<uint32_t>(item.draw, BATCH_DRAW_FLAGS);
    uint32_t color = DdiGet<uint32_t>(item.draw, BATCH_DRAW_COLOR);
    s->draw = item.draw;

    // Binding is skipped only when shader, pass and material are all unchanged. A material counts
    // once, in pass 0, while each binding counts as a material pass.
    if (apply || item.material != s->material || pass != s->passIndex) {
      TexturesForPass(context, draw, out, item);
      ++materialPasses;
      if (!pass)
        ++materials;
    }
    s->shader = selected;
    s->passShader = shaderId;
    s->passIndex = pass;

    // Gathered anew for each item. Vertices that carry their own diffuse colour take no lights,
    // and their ambient sum stays 0.
    s->dirCount = s->pointCount = 0;
    s->ambient[0] = s->ambient[1] = s->ambient[2] = s->ambient[3] = 0;
    bool lit = (shaderFlags & BATCH_SHADER_LIT) && !(item.fvf & D3DFVF_DIFFUSE);
    if (lit)
      GatherLights(context, draw, DdiGet<uint32_t>(item.draw, BATCH_DRAW_LIGHTS), drawFlags);

    // The light counts must be known before this bind. Constants can be written only after it,
    // because the registers they go to are the ones kept in s->builtin, handed over here.
    IDxVertexBind bind = {};
    bind.context = context;
    bind.materialId = shaderId;
    bind.drawFlags = drawFlags;
    bind.pass = pass;
    bind.vertexFormat = item.fvf;
    bind.dirLights = s->dirCount;
    bind.pointLights = s->pointCount;
    bind.constants = DdiGet<const IDxMaterialConstValue *>(item.draw, DDI_DRAW_CONSTS);
    bind.constantCount = bind.constants ? DdiGet<uint32_t>(item.draw, DDI_DRAW_CONST_COUNT) : 0;
    bind.builtinRegisters = s->builtin;
    IDxShaderBindVertex(&bind);
    if (lit)
      WriteLights(context, draw);

    // The values are Direct3D's channel bits: 8 is alpha alone and 15 is all four. A pass with
    // both flags writes no colour.
    uint32_t colorWrite = (out.passFlags & SHADER_PASS_NO_COLOR_WRITE)       ? 0
                          : (out.passFlags & SHADER_PASS_ALPHA_WRITE_ONLY) ? 8
                                                                           : 15;
    if (colorWrite != s->colorWrite) {
      SetRender(context, D3DRS_COLORWRITEENABLE, colorWrite);
      s->colorWrite = colorWrite;
    }
    // With neither flag the factor keeps its last value, so nothing is sent.
    uint32_t factor = (shaderFlags & BATCH_SHADER_TFACTOR_ZERO)    ? 0
                      : (shaderFlags & BATCH_SHADER_TFACTOR_COLOR) ? color
                                                                   : s->textureFactor;
    if (factor != s->textureFactor) {
      SetRender(context, D3DRS_TEXTUREFACTOR, factor);
      s->textureFactor = factor;
    }
    // Splits the ARGB colour into red, green, blue, alpha from 0 to 1: 0x80FF0000 gives 1, 0, 0
    // and about 0.502.
    float modelColor[4] = {(float)((color >> 16) & 0xFF) / 255, (float)((color >> 8) & 0xFF) / 255,
                           (float)(color & 0xFF) / 255, (float)(color >> 24) / 255};
    WriteVec(context, s, SHADER_CONST_MODEL_COLOR, modelColor);

    // Haze being off is folded into the flags, so one comparison catches both a change by the draw
    // and a change by IDxDrawSetHaze.
    uint32_t flags = drawFlags;
    if (!draw->haze.enabled)
      flags |= IDX_DRAW_NO_HAZE;
    uint32_t changed = flags ^ s->drawFlags;
    s->drawFlags = flags;
    if (changed & IDX_DRAW_NO_HAZE)
      SetRender(context, D3DRS_FOGENABLE, !(flags & IDX_DRAW_NO_HAZE));
    if ((changed & BATCH_DRAW_NO_MULTISAMPLE) && context->multiSampleType)
      SetRender(context, D3DRS_MULTISAMPLEANTIALIAS, !(flags & BATCH_DRAW_NO_MULTISAMPLE));

    // Passes after the first normally test for EQUAL, so they touch only the pixels where the
    // first pass left its depth. BATCH_DRAW_DEPTH_EQUAL overrides the other choices. With depth
    // disabled everything passes and nothing is written.
    uint32_t depthFunc = D3DCMP_ALWAYS, depthWrite = 0;
    if (!context->depthDisabled) {
      depthFunc = (!pass || (out.passFlags & SHADER_PASS_DEPTH_LESSEQUAL) ||
                   (drawFlags & BATCH_DRAW_DEPTH_LESSEQUAL))
                      ? D3DCMP_LESSEQUAL
                      : D3DCMP_EQUAL;
      if (drawFlags & BATCH_DRAW_DEPTH_EQUAL)
        depthFunc = D3DCMP_EQUAL;
      // A sorted shader writes depth only if it also has the keep flag and the draw has no sort
      // bits set.
      bool sorted = (shaderFlags & BATCH_SHADER_DEPTH_WRITE_SORTED) != 0;
      depthWrite = !((shaderFlags & BATCH_SHADER_DEPTH_WRITE_OFF) ||
                     (sorted && !(shaderFlags & BATCH_SHADER_DEPTH_WRITE_KEEP)) ||
                     (sorted && (drawFlags & BATCH_DRAW_SORT_MASK)));
    }
    if ((shaderFlags & BATCH_SHADER_NO_DEPTH_WRITE) || (out.passFlags & BATCH_PASS_NO_DEPTH_WRITE))
      depthWrite = 0;
    uint32_t depthTest =
        !((shaderFlags & BATCH_SHADER_NO_DEPTH_TEST) || (out.passFlags & BATCH_PASS_NO_DEPTH_TEST));
    // Later passes are pulled a little nearer, further with each pass: pass 2 gets -2 / 65535,
    // about -0.00003. The first pass has no bias.
    float bias = (pass && (shaderFlags & BATCH_SHADER_DEPTH_BIAS)) ? -(float)pass / 65535.0f : 0;
    if (depthFunc != s->depthFunc) {
      SetRender(context, D3DRS_ZFUNC, depthFunc);
      s->depthFunc = depthFunc;
    }
    if (depthWrite != s->depthWrite) {
      SetRender(context, D3DRS_ZWRITEENABLE, depthWrite);
      s->depthWrite = depthWrite;
    }
    if (depthTest != s->depthTest) {
      SetRender(context, D3DRS_ZENABLE, depthTest);
      s->depthTest = depthTest;
    }
    // Compared and sent as raw bits, since SetRenderState takes the float's bit pattern in an
    // integer.
    if (memcmp(&bias, &s->depthBias, 4)) {
      uint32_t bits;
      memcpy(&bits, &bias, 4);
      SetRender(context, D3DRS_DEPTHBIAS, bits);
      s->depthBias = bias;
    }

    const IDxHazeState *haze = &draw->haze;
    WriteVec(context, s, SHADER_CONST_HAZE_COLOR, haze->color);
    WriteVec(context, s, SHADER_CONST_HAZE_HEIGHT, haze->height);
    WriteVec(context, s, SHADER_CONST_HAZE_PARAMS, haze->range);
    Matrices(context, s, item);
    PixelConstants(context, draw, out, item, modelColor);

    if (Used(s, SHADER_CONST_TIME)) {
      // The remainder is taken in integers and divided as a double, so the float only has to hold
      // 0 to 28800 seconds. Near the top of that range its steps are still about 0.002 seconds.
      float t = (float)((double)(ExeTimeGetFileTime() % TIME_CYCLE) / 10000000.0);
      const float time[4] = {t, t, t, t};
      WriteVec(context, s, SHADER_CONST_TIME, time);
    }
    TexTransforms(context, s, out, item);

    IDxBufferBindVertices(context, &s->binding, item.vertices);
    uint32_t firstVertex, vertexCount;
    IDxBufferGetRange(item.vertices, &firstVertex, &vertexCount);
    HRESULT hr;
    if (item.indices) {
      IDxBufferBindIndices(context, &s->binding, item.indices);
      uint32_t firstIndex, indexCount;
      IDxBufferGetRange(item.indices, &firstIndex, &indexCount);
      // The first vertex is passed as the base added to each index, so the indices count from the
      // item's own first vertex. A range of 36 indices draws 12 triangles.
      hr = context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (int32_t)firstVertex, 0,
                                                 item.vertexCount, firstIndex, indexCount / 3);
    } else {
      hr = context->device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, item.vertexCount / 3);
    }
    // This error is noted on the context instead of going through Check, and needsUpdate is tested
    // again before the next item.
    if (hr == D3DERR_DRIVERINTERNALERROR) {
      IDxDeviceMarkNeedsUpdate(context);
    } else if (FAILED(hr) && !context->devWindow) {
      // The window was closed under this frame (the player closed it while
      // the frame drew): nothing can be drawn any more, and shut-down
      // follows. The frame ends here.
      closing = true;
      break;
    } else {
      Check(hr, __LINE__);
    }
    ++drawCalls;
    i = next;
  }

  IDirect3DDevice9 *device = context->device;
  if (closing) {
    // The results are ignored here, because with the window gone these calls may fail as well.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
  } else {
    Check(device->SetStreamSource(0, nullptr, 0, 0), __LINE__);
    Check(device->SetIndices(nullptr), __LINE__);
  }
  context->drawInBatch = 0;
  IDxTexEndBatch(context);
  IDxStateSetPixelShader(context, nullptr);
  IDxStateCache *c = IDxStateGet(context);
  // Asks the cache first, so the device is called only when a vertex shader is set, and clears
  // both together to keep them in step.
  if (c->vertexShader) {
    Check(device->SetVertexShader(nullptr), __LINE__);
    c->vertexShader = nullptr;
  }
  // Material and shader point into this batch, and a later batch at the same address could seem
  // unchanged. The binding is emptied to match the streams just cleared, and the snapshot so that
  // the camera and clip plane are worked out afresh.
  s->material = nullptr;
  s->snapshot = NONE;
  s->binding = {};
  s->shader = nullptr;
  // Also reported when the loop ended early, with the counts reached so far.
  if (IDxCore()->perfAddCounter) {
    IDxCore()->perfAddCounter(GR_COUNTER_DRAW_CALLS, drawCalls);
    IDxCore()->perfAddCounter(GR_COUNTER_MATERIALS, materials);
    IDxCore()->perfAddCounter(GR_COUNTER_MATERIAL_PASSES, materialPasses);
  }
  // An update that became necessary during the loop cut the batch short, and the caller learns of
  // it here.
  return context->needsUpdate ? DDI_RESULT_UPDATE_NEEDED : DDI_RESULT_OK;
}
