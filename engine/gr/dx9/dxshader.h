// Shader objects: one per material id, a list of passes. Applying a pass
// puts the device into the pass's states and tells the draw code which
// textures, coordinates and transforms the pass uses. Two kinds share the
// interface: stage shaders, built from the material's fixed-function
// stages, and binary shaders, built from a material binary and preferred
// whenever the material has one the device can run.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/dx9/dxtexture.h"
#include "engine/gr/grmodel.h"

struct IDxContext;

constexpr uint32_t SHADER_MAX_PASSES = 8;
// SHADER_MAX_STAGES (dxtexture.h): stages of a pass, the frame-buffer
// stage included.
constexpr uint32_t SHADER_MAX_TEXTURES = SHADER_MAX_STAGES - 1;

// Pass flags for the draw code.
enum : uint32_t {
  SHADER_PASS_NO_COLOR_WRITE = 0x4,
  SHADER_PASS_ALPHA_WRITE_ONLY = 0x8,
  SHADER_PASS_DEPTH_LESSEQUAL = 0x10,
  SHADER_PASS_BUMP_MATRICES = 0x400,
  SHADER_PASS_TEX_TRANSFORMS = 0x800,
};

// Vertex option bits of a pass.
enum : uint32_t {
  SHADER_VERTEX_COLOR0 = 0x1,  // the pass reads the vertex shader's first colour
  SHADER_VERTEX_DRAW_0x800 = 0x8,
};

// What a pass tells the draw code. Arrays point into the shader object and
// stay valid until it is destroyed.
struct IDxPassOutputs {
  uint32_t textureCount;
  const int32_t *textures;     // texture references; -1 none
  uint32_t texGenCount;
  const uint32_t *texCoords;   // texture-coordinate words
  const int32_t *transforms;   // texture-transform references; -1 none
  uint32_t passFlags;
  uint32_t constantCount;      // pairs in constants; 0 for stage shaders
  const uint32_t *constants;   // (constant id, register word) pairs
};

// What the vertex shader of a pass needs.
struct IDxPassVertexInfo {
  int32_t vertexShaderId;  // the shader cache's id, -1 generated
  uint32_t vertexOptions;
  uint32_t texGenCount;
  const uint32_t *texGen;
};

namespace IDx9 {

class CShader {
public:
  // Enters the object into the context's shader array and list.
  CShader(IDxContext *context, uint32_t materialId);
  // Clears the object's slot and unlinks it.
  virtual ~CShader();
  // True when applied.
  virtual bool ApplyPass(uint32_t pass, IDxPassOutputs *out) = 0;
  virtual uint32_t PassCount() const = 0;
  virtual void PassVertexInfo(uint32_t pass, IDxPassVertexInfo *out) const = 0;
  bool IsValid() const { return PassCount() != 0; }

  CShader *m_prev = nullptr, *m_next = nullptr;  // the context's list
  IDxContext *m_context;
  uint32_t m_materialId;
};

}  // namespace IDx9

// A stage shader for the material id; the object enters the array itself.
IDx9::CShader *IDxShaderStageCreate(IDxContext *context, uint32_t materialId);

//============================================================================
// Shader array
//============================================================================

// Gets or makes the material's shader object: a binary shader when the
// material has a binary the device can run, else a stage shader.
IDx9::CShader *IDxShaderGet(IDxContext *context, uint32_t materialId);
// DDI_CMD_RELEASE of a material id.
void IDxShaderRelease(IDxContext *context, uint32_t materialId);
// Before a device reset or release: every shader object and the shader
// cache.
void IDxShaderDestroyAll(IDxContext *context);
// 0 when the shader has no passes, else the pass's apply; *outLast says
// whether it was the last pass.
uint32_t IDxShaderApplyPass(IDxContext *context, uint32_t materialId, uint32_t pass,
                            IDxPassOutputs *out, uint32_t *outLast);
// DDI_CMD_SHADER_PREPARE: DDI_RESULT_OK for a valid shader, else
// DDI_RESULT_ERROR.
uint32_t IDxShaderPrepare(IDxContext *context, uint32_t materialId);

// One material constant value, as the draw hands them in: the model's own
// submodel constants, keyed by material constant id and sorted by it.
using IDxMaterialConstValue = GrSubmodelConstant;
// The value of material constant `id` for a draw: the draw's own (values
// sorted by id; null means none), else the device's global value (4 floats
// a constant) when id is below globalCount, else null.
const float *IDxMaterialConstFind(const IDxMaterialConstValue *values, uint32_t count,
                                  uint32_t id, uint32_t globalCount, const uint32_t *globals);

// Draw flags read here.
enum : uint32_t {
  IDX_DRAW_NO_HAZE = 0x100,
  IDX_DRAW_VERTEX_OPTION_8 = 0x800,
};

struct IDxVertexBind {
  IDxContext *context;
  uint32_t materialId;
  uint32_t drawFlags;
  uint32_t pass;
  uint32_t vertexFormat;    // Direct3D vertex format word
  uint32_t dirLights;       // 0-8
  uint32_t pointLights;     // 0-8
  const IDxMaterialConstValue *constants;
  uint32_t constantCount;
  // Out: register word of each built-in constant the shader reads,
  // 0xFFFFFFFF for those it does not.
  uint32_t *builtinRegisters;  // SHADER_BUILTIN_CONSTS words
};
// Selects and sets the vertex shader, the vertex format and the material
// constants for one pass of a draw.
void IDxShaderBindVertex(const IDxVertexBind *bind);

//============================================================================
// Seams
//============================================================================

// Makes the binary shader of a material, or null when the material has no
// binary the device can run; installed by the material binary unit.
typedef IDx9::CShader *(*IDxShaderBinaryCreateProc)(IDxContext *context, uint32_t materialId);
void IDxShaderSetBinaryCreate(IDxShaderBinaryCreateProc proc);
