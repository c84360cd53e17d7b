// Draw batches: the core's list of shader, material and draw records turned
// into a chain of draw items grouped by vertex format, walked pass by pass
// with a cache of the depth, fog, colour-write and texture-factor states,
// the built-in shader constants written through constant caches, and the
// draw calls. Also the context's light slots and haze values.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "engine/gr/grint.h"

struct IDxContext;

// Batch records inside DDI_CMD_DRAW_BATCH (arg: the ambient colour; 12 the
// batch's total bytes). Each record starts {u32 bytes, u32 type}; offsets
// are bytes from the record's start. The record sizes and the address
// fields of a draw (DDI_BATCH_*, DDI_DRAW_*) are the core's, in grint.h.
enum : uint32_t {
  BATCH_SHADER_ID = 8,
  BATCH_SHADER_FLAGS = 12,
  BATCH_MATERIAL_ID = 8,
  BATCH_MATERIAL_VALUE = 12,  // float handed to texture binding
  BATCH_DRAW_MODEL = 8,
  BATCH_DRAW_SUBMODEL = 12,
  BATCH_DRAW_BUFFER = 16,     // geoset or dynamic set id
  BATCH_DRAW_SNAPSHOT = 20,
  BATCH_DRAW_FLAGS = 24,
  BATCH_DRAW_COLOR = 28,      // ARGB
  BATCH_DRAW_GROUP = 32,
  BATCH_DRAW_LIGHTS = 36,     // bit i: light slot i
};

// Shader flags read by the draw.
enum : uint32_t {
  BATCH_SHADER_NO_DEPTH_TEST = 0x80,
  BATCH_SHADER_NO_DEPTH_WRITE = 0x100,
  BATCH_SHADER_TFACTOR_COLOR = 0x20000,
  BATCH_SHADER_TFACTOR_ZERO = 0x40000,
  BATCH_SHADER_LIT = 0x80000,
  BATCH_SHADER_DEPTH_WRITE_KEEP = 0x400000,
  BATCH_SHADER_DEPTH_WRITE_OFF = 0x3800000,
  BATCH_SHADER_DEPTH_WRITE_SORTED = 0x4000000,
  BATCH_SHADER_DEPTH_BIAS = 0x40000000,
};

// Draw flags read by the draw, beyond those of dxshader.h.
enum : uint32_t {
  BATCH_DRAW_DEPTH_EQUAL = 0x4,
  BATCH_DRAW_DEPTH_LESSEQUAL = 0x40,
  BATCH_DRAW_NO_MULTISAMPLE = 0x200,
  BATCH_DRAW_NO_DIR_LIGHTS = 0x1000,
  BATCH_DRAW_SORT_MASK = 0xE0000,
};

// Pass flags the draw reads beyond those of dxshader.h.
enum : uint32_t {
  BATCH_PASS_NO_DEPTH_TEST = 0x20,
  BATCH_PASS_NO_DEPTH_WRITE = 0x40,
};

constexpr uint32_t IDX_LIGHT_SLOTS = 32;
// Lights of one kind a draw can use.
constexpr uint32_t IDX_DRAW_MAX_LIGHTS = 8;

struct IDxLightSlot {
  uint32_t type;  // GR_LIGHT_DIRECTIONAL or GR_LIGHT_OMNI
  float vector[3];  // position or direction
  float diffuse[4];
  float ambient[4];
  float invRange32;  // 32 / range; 0 for a light that reaches nothing
  float range;       // at most 1e19
};

struct IDxHazeState {
  float color[4];
  uint32_t colorRaw;
  uint32_t enabled;
  float height[4];
  uint32_t heightEnabled;
  float range[4];
};

// The context's draw unit; made on first use, freed with the context.
struct IDxDraw;
IDxDraw *IDxDrawGet(IDxContext *context);
void IDxDrawFree(IDxContext *context);
const IDxLightSlot *IDxDrawGetLight(IDxContext *context, uint32_t slot);
const IDxHazeState *IDxDrawGetHaze(IDxContext *context);

//============================================================================
// Commands
//============================================================================

// DDI_CMD_DRAW_BATCH; the record lies whole in the run (its total checked
// by the interpreter).
uint32_t IDxDrawBatch(IDxContext *context, const DdiCommand *record);
// DDI_CMD_LIGHT, arg the slot.
uint32_t IDxDrawSetLight(IDxContext *context, const DdiCommand *record);
// DDI_CMD_HAZE and DDI_CMD_HAZE_HEIGHT.
uint32_t IDxDrawSetHaze(IDxContext *context, const DdiCommand *record);
uint32_t IDxDrawSetHazeHeight(IDxContext *context, const DdiCommand *record);

//============================================================================
// State
//============================================================================

// At every device reset: the draw state cache from its template.
void IDxDrawResetState(IDxContext *context);
// After the performance overlay drew: the pass cache.
void IDxDrawClearPass(IDxContext *context);

// Vertex shader constants 0-52 and pixel shader constants 0-7 are cached;
// an unchanged value is not sent again. registerAndCount: register in the
// low 16 bits, count in the high 16.
void IDxDrawSetVsConst(IDxContext *context, uint32_t reg, const float *vec4);
void IDxDrawSetVsConstN(IDxContext *context, uint32_t registerAndCount, const float *vec4s);
void IDxDrawSetPsConst(IDxContext *context, uint32_t reg, const float *vec4);

//============================================================================
// 4 x 4 matrices (row vectors, translation in the fourth row)
//============================================================================

void IDxMatrixMultiply(float out[16], const float a[16], const float b[16]);
void IDxMatrixTranspose(float out[16], const float m[16]);
// |determinant| at most 1e-8 gives the zero matrix.
void IDxMatrixInverse(float out[16], const float m[16]);
