// The shader cache: one per device context, owner of every Direct3D pixel
// and vertex shader of the back end. Shader records of material binaries
// are shared by content under small ids, device shaders are made on first
// use, and generated vertex shaders are kept by the draw's vertex shader
// key. When the device refuses a generated shader the key is lowered step
// by step until it takes one.
//
// A shader record (as a material binary stores it, already checked): "SHAD",
// size of the rest, tokenCount, self-relative offsets to the bytecode, then
// constantCount, the register descriptors (first register | count << 16)
// and the names.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "platform/d3d9/d3d9.h"

struct IDxShaderCache;

// Texture-coordinate words a binary pass may give its vertex shader.
constexpr uint32_t SHADER_MAX_TEXGEN = 7;

// A constant binding table: pairs (constant id, first register | count <<
// 16), sorted by id.
struct IDxConstTable {
  const uint32_t *pairs;
  uint32_t count;  // pairs
};

IDxShaderCache *IDxShaderCacheCreate(IDirect3DDevice9 *device);
// Every vertex shader entry, every shader data and the cache.
void IDxShaderCacheDestroy(IDxShaderCache *cache);

// The record's id, with one reference added; records equal by content
// share one id.
uint32_t IDxShaderCacheAddRecord(IDxShaderCache *cache, const void *record);
void IDxShaderCacheRelease(IDxShaderCache *cache, uint32_t shaderId);

// The device pixel shader of an id (made on first use; null when the device
// refused it) and its binding table.
IDirect3DPixelShader9 *IDxShaderCacheGetPixel(IDxShaderCache *cache, uint32_t shaderId,
                                              IDxConstTable *outTable);
// The vertex shader of a key (keyBits as dxshgen.h defines them): the
// record's (vertexShaderId >= 0; the other key fields are then ignored) or a
// generated one. Null when even the simplest form was refused.
IDirect3DVertexShader9 *IDxShaderCacheGetVertex(IDxShaderCache *cache, IDxConstTable *outTable,
                                                uint32_t keyBits, uint32_t vertexFormat,
                                                int32_t vertexShaderId, uint32_t texGenCount,
                                                const uint32_t *texGen, uint32_t maxBones);

// What the cache holds, for tests and the debug overlay.
struct IDxShaderCacheStats {
  uint32_t pixelData, vertexData, vertexEntries;
};
void IDxShaderCacheGetStats(const IDxShaderCache *cache, IDxShaderCacheStats *out);

// Seam: what writes generated shaders (the generator by default); tests
// install a stand-in to see the keys the cache asks for. Null restores the
// generator.
typedef void (*IDxShaderCacheGenerateProc)(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings,
                                           uint32_t keyBits, uint32_t fvf, uint32_t texGenCount,
                                           const uint32_t *texGenWords, uint32_t boneCount);
void IDxShaderCacheSetGenerate(IDxShaderCacheGenerateProc proc);
