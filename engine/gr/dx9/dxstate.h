// Device state lists: every pass of a shader object carries compact lists
// of the render, sampler and texture-stage states that differ from their
// defaults; applying a list against the device context's cache of states
// sends only the values that change. A list therefore describes a pass's
// states completely: a state it leaves out goes back to its default.
//
// A render-state list is [mask of states 0-31, mask of states 32-63, one
// value per set bit in ascending state order]; a sampler or stage list is
// [mask, one value per set bit].
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct IDxContext;
struct IDxShaderCache;
struct IDxDeclCache;
namespace IDx9 {
class CShader;
}

constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_STATE_UNITS = 7;   // samplers and stages lists address
constexpr uint32_t SHADER_RESET_UNITS = 8;   // samplers and stages a reset sends
constexpr uint32_t SHADER_VS_CONST_CACHE = 53;
constexpr uint32_t SHADER_PS_CONST_CACHE = 8;
// Built-in shader constants "grProjection" to "grBones" have ids 0 to 53;
// material constant k has id SHADER_BUILTIN_CONSTS + k.
constexpr uint32_t SHADER_BUILTIN_CONSTS = 54;
// Built-in constant ids; the ...0 ids start runs of eight (lights of a kind,
// texture transforms).
enum : uint32_t {
  SHADER_CONST_PROJECTION = 0,
  SHADER_CONST_VIEW = 1,
  SHADER_CONST_VIEW_PROJ = 2,
  SHADER_CONST_WORLD = 3,
  SHADER_CONST_WORLD_VIEW = 4,
  SHADER_CONST_WORLD_VIEW_PROJ = 5,
  SHADER_CONST_LIGHT_AMBIENT = 6,
  SHADER_CONST_LIGHT_DIR_DIFFUSE0 = 7,
  SHADER_CONST_LIGHT_DIR_DIR0 = 15,
  SHADER_CONST_LIGHT_PT_DIFFUSE0 = 23,
  SHADER_CONST_LIGHT_PT_POS0 = 31,
  SHADER_CONST_TEX_TRANS0 = 39,
  SHADER_CONST_CAMERA_POSITION = 47,
  SHADER_CONST_MODEL_COLOR = 48,
  SHADER_CONST_TIME = 49,
  SHADER_CONST_HAZE_COLOR = 50,
  SHADER_CONST_HAZE_HEIGHT = 51,
  SHADER_CONST_HAZE_PARAMS = 52,
  SHADER_CONST_BONES = 53,
};
// A state that has no default must never be left out of a list once set.
constexpr uint32_t SHADER_STATE_NODEF = 0xFFFFFFFF;

// The device context's mirror of what was sent to the device, and the
// shader objects built on it; one per context, made by the first reset.
struct IDxStateCache {
  uint32_t rsMask[2];  // render states with a non-default value
  uint32_t rsValue[SHADER_RS_COUNT];
  uint32_t samplerMask[SHADER_STATE_UNITS];
  uint32_t samplerValue[SHADER_STATE_UNITS][SHADER_SAMPLER_STATE_COUNT];
  uint32_t stageMask[SHADER_STATE_UNITS];
  uint32_t stageValue[SHADER_STATE_UNITS][SHADER_TSS_COUNT];
  IDirect3DPixelShader9 *pixelShader;
  IDirect3DVertexShader9 *vertexShader;
  uint32_t vertexFormat;  // Direct3D vertex format word; 0 none
  float vsConst[SHADER_VS_CONST_CACHE][4];
  float psConst[SHADER_PS_CONST_CACHE][4];

  // Shader objects by material id, and all of them in one list.
  IDx9::CShader **shaders;
  uint32_t shaderCount;
  IDx9::CShader *shaderList;
  IDxShaderCache *shaderCache;
  IDxDeclCache *declCache;  // vertex declarations by format word

  // Haze, as the haze commands last set it.
  uint32_t hazeOn;
  uint32_t hazeHeight;  // height haze rather than distance haze
  uint32_t hazeColor;   // ARGB
};

// The context's cache; made zeroed on first use.
IDxStateCache *IDxStateGet(IDxContext *context);
// Frees the cache at context destruction (shader objects first).
void IDxStateFree(IDxContext *context);

//============================================================================
// Lists
//============================================================================

void IDxStateApplyRender(IDxContext *context, uint32_t count, const uint32_t *list);
void IDxStateApplySampler(IDxContext *context, uint32_t sampler, uint32_t count,
                          const uint32_t *list);
void IDxStateApplyStage(IDxContext *context, uint32_t stage, uint32_t count,
                        const uint32_t *list);
// One render state (0-63) through the cache.
void IDxStateSetRender(IDxContext *context, uint32_t state, uint32_t value);

// Defaults; a state without one is an assertion.
uint32_t IDxStateDefaultRender(uint32_t state);
uint32_t IDxStateDefaultSampler(uint32_t state);
uint32_t IDxStateDefaultStage(uint32_t stage, uint32_t state);

// The same, SHADER_STATE_NODEF for a state without a default.
uint32_t IDxStateRenderDefaultOf(uint32_t state);
uint32_t IDxStateSamplerDefaultOf(uint32_t state);
uint32_t IDxStateStageDefaultOf(uint32_t stage, uint32_t state);

// Checks of lists read from files, made when they are loaded so that
// applying them never meets a bad one: the count matches the masks, and no
// state without a default is left out (or, for samplers, set outside the
// cache). False for a bad list.
bool IDxStateCheckRenderList(uint32_t count, const uint32_t *list);
bool IDxStateCheckSamplerList(uint32_t count, const uint32_t *list);

//============================================================================
// Device
//============================================================================

// After the device is created or reset: the cache forgets everything, the
// device gets every default and the cached shader constants again, and the
// shader cache is made when there is none.
void IDxStateReset(IDxContext *context);
// Plain textured, alpha-blended drawing.
void IDxStateSetNeutral(IDxContext *context);
// The fog colour of haze, kept apart from the lists' masks so that the
// next pass's list does not take it back to its default; sent only when it
// changes.
void IDxStateSetFogColor(IDxContext *context, uint32_t color);
// Through the cache.
void IDxStateSetPixelShader(IDxContext *context, IDirect3DPixelShader9 *shader);

//============================================================================
// Shader constants
//============================================================================

// The id of a built-in constant name, or SHADER_BUILTIN_CONSTS when the
// name is not one.
uint32_t IDxStateBuiltinConst(const char *name);
// The id a shader gives a constant name: built in, else 54 plus its
// material constant id, registered with the register count.
uint32_t IDxStateConstId(const char *name, uint32_t registers);
