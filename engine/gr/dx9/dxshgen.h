// Vertex shader generator (IDx9::CShaderGen): writes vs_1_1 bytecode as
// Direct3D 9 tokens for passes that bring no vertex shader of their own,
// with the constant binding table that tells the draw code which built-in
// constants go into which registers. No text assembler is involved.
//
// The shader cache drives it: one generation per distinct key, into the
// cache's reused token buffer. The device may still refuse the result; the
// cache then lowers the key and generates again.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// ---------------------------------------------------------------------------
// Key bits

// Bits 0-2: directional lights, bits 3-5: point lights (0-7 each; a draw
// with eight of one kind is keyed and drawn as seven).
inline constexpr uint32_t SHGEN_KEY_LIGHT_MASK = 0x7;
inline constexpr uint32_t SHGEN_KEY_DIR_SHIFT = 0;
inline constexpr uint32_t SHGEN_KEY_POINT_SHIFT = 3;
inline constexpr uint32_t SHGEN_KEY_MAX_LIGHTS = 7;
// Bits 6-7: haze mode.
inline constexpr uint32_t SHGEN_KEY_HAZE_SHIFT = 6;
inline constexpr uint32_t SHGEN_KEY_HAZE_MASK = 0x3;
enum : uint32_t {
  SHGEN_HAZE_DISTANCE = 0,
  SHGEN_HAZE_HEIGHT = 1,
  SHGEN_HAZE_NONE = 2,
};
// Bits 8-15: vertex option bits of the pass.
inline constexpr uint32_t SHGEN_KEY_OPTION_SHIFT = 8;
inline constexpr uint32_t SHGEN_KEY_OPTION_MASK = 0xFF;
enum : uint32_t {
  VERTEX_OPT_DIFFUSE = 0x1,  // write oD0
  VERTEX_OPT_DUAL = 0x2,     // write oD1: light 0 alone in oD0, the rest in oD1
  VERTEX_OPT_NDOTE = 0x4,    // weight light terms by N.E instead of clamping at 0
  VERTEX_OPT_WRAP = 0x8,     // wrapped diffuse for directional lights
  VERTEX_OPT_HALVE = 0x10,   // halve the colour outputs
};

constexpr uint32_t ShgenKey(uint32_t dirLights, uint32_t pointLights, uint32_t hazeMode,
                            uint32_t options) {
  return dirLights << SHGEN_KEY_DIR_SHIFT | pointLights << SHGEN_KEY_POINT_SHIFT |
         hazeMode << SHGEN_KEY_HAZE_SHIFT | options << SHGEN_KEY_OPTION_SHIFT;
}

// ---------------------------------------------------------------------------
// Texture-coordinate words (0xFFFFFFFF: unused)

inline constexpr uint32_t TEXGEN_UNUSED = 0xFFFFFFFF;
inline constexpr uint32_t TEXGEN_MAX_WORDS = 8;  // oT0-oT7, grTexTrans0-7
inline constexpr uint32_t TEXGEN_VECTOR_MASK = 0xF;
inline constexpr uint32_t TEXGEN_SPACE_SHIFT = 4;
inline constexpr uint32_t TEXGEN_SPACE_MASK = 0xF;
enum : uint32_t {
  // Vectors 0-7 name a vertex texture coordinate set.
  TEXGEN_VEC_EYE = 8,        // vertex to camera
  TEXGEN_VEC_HALF = 9,       // eye vector and the first directional light
  TEXGEN_VEC_LIGHT = 10,     // direction to the first directional light
  TEXGEN_VEC_NORMAL = 11,
  TEXGEN_VEC_POSITION = 12,
  TEXGEN_VEC_DEPTH = 13,     // z / w of the clip position
  TEXGEN_VEC_COUNT = 14,     // words naming this or more are invalid
};
enum : uint32_t {
  TEXGEN_SPACE_OBJECT = 0,
  TEXGEN_SPACE_TANGENT = 1,
  TEXGEN_SPACE_VIEW = 2,
  TEXGEN_SPACE_WORLD = 3,
};
enum : uint32_t {
  TEXGEN_PROJECTED = 0x100,   // four components
  TEXGEN_THREE = 0x200,       // three components
  TEXGEN_SPHERE = 0x400,      // x * 0.5 + 0.5, -y * 0.5 + 0.5
  TEXGEN_REFLECT = 0x2000,    // reflect about the normal of the word's space
  TEXGEN_MATRIX_2D = 0x8000,
  TEXGEN_MATRIX_3D = 0x10000,
  TEXGEN_COLOR = 0x20000,     // write the next oD instead of the next oT
  TEXGEN_COLOR_WYZX = 0x40000,
};

// True when every word of the list is unused or names a vector below
// TEXGEN_VEC_COUNT; words from files are checked with it before they reach
// the generator.
bool IDxShaderTexGenValid(uint32_t count, const uint32_t *words);

// ---------------------------------------------------------------------------
// Registers and the constant binding table

// Built-in constants take registers from c0 upward and must end at or below
// this register; "grBones" sits here, three registers per bone.
inline constexpr uint32_t SHADER_MAX_VS_CONST = 53;
// Literals are referenced as this register plus their pool index until the
// shader is finished.
inline constexpr uint32_t CONST_FLOAT_OFFSET = 512;

// The binding table is a run of word pairs {constant id, register word}:
// ids 0-53 are the built-in constants, 54 + k material constant k. The
// register word holds the first register in its low 16 bits and the
// register count in its high 16 bits. The generator appends in order of
// first use; the cache sorts.
struct IDxShaderBinding {
  uint32_t constId;
  uint32_t regWord;
};
constexpr uint32_t IDxShaderRegWord(uint32_t first, uint32_t count) {
  return first | count << 16;
}
constexpr uint32_t IDxShaderRegFirst(uint32_t regWord) { return regWord & 0xFFFF; }
constexpr uint32_t IDxShaderRegCount(uint32_t regWord) { return regWord >> 16; }

// ---------------------------------------------------------------------------
// Generation

// Appends the whole shader for the key to tokens (which the caller has
// emptied) and the bindings, as word pairs, to bindings (emptied here).
// fvf is the back end's Direct3D vertex format word (dxd3d.h); texGenWords
// holds texGenCount words (at most TEXGEN_MAX_WORDS, all valid); boneCount
// sizes the "grBones" binding of skinned formats. False, with both arrays
// empty, when the key needs more constant registers than lie below the
// bones: the caller treats it as a shader the device refused and lowers the
// key. Exhausted temporaries and haze mode 3 are assertions.
bool IDxShaderGenerate(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t keyBits,
                       uint32_t fvf, uint32_t texGenCount, const uint32_t *texGenWords,
                       uint32_t boneCount);
