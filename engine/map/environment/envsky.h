// The sky: a textured dome around the camera with up to two cross-fading
// layers, an upper dome with a third texture (programmable devices only)
// and a sun sprite. The environment fills the select list each frame and
// drives it through its hooks (EnvSkyInstallHooks).
//
// Threads: the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/environment/env.h"

constexpr uint32_t MAX_LAYERS = 2;

enum : uint32_t { SKY_PIXEL_PROGRAMS = 4, SKY_VERTEX_PROGRAMS = 2 };

struct EnvSkyCacheEntry {
  const char16_t *name;  // the environment's interned name
  HGrTexture texture;
};

struct EnvSky {
  uint32_t skyBlendWeights0 = 0, skyBlendWeights1 = 0, skyCloudScroll1 = 0, skyCloudScroll2 = 0,
           skyHazeScale = 0;
  int32_t selection = -2;
  uint32_t hasUpperTexture = 1;
  Env *m_env = nullptr;
  float radius = 0;
  float m_farDist = 0;
  uint32_t created = 0;
  HGrModel dome = nullptr, upperDome = nullptr;
  HGrMaterialProgram pixelPrograms[SKY_PIXEL_PROGRAMS] = {};
  HGrMaterialProgram vertexPrograms[SKY_VERTEX_PROGRAMS] = {};
  HGrTexture m_placeHolderTexture = nullptr;
  TArray<EnvSkyCacheEntry> cache{8};
  float scroll1 = 0, scroll2 = 0;
  TArray<EnvListEntry> m_selectArray{32};
  HGrModel sun = nullptr;
  uint32_t m_useShaders = 0;
  // The sun sprite's settings when it was last built.
  float sunSize = 0, sunAngle = 0;
  const char16_t *sunTexture = nullptr;
};

void EnvSkyConstruct(EnvSky *sky);
void EnvSkyDestruct(EnvSky *sky);
void EnvSkyAddWeight(EnvSky *sky, int32_t index, float weight);
void EnvSkyNormalize(EnvSky *sky, float total);
// newSettings: this frame's blend; the environment's current settings are
// still last frame's.
void EnvSkyUpdate(EnvSky *sky, float dt, Env *env, const EnvSettings *newSettings);
void EnvSkyBuildRenderList(EnvSky *sky, const EnvSkyPart *currentSky, TArray<HGrModel> *list);
void EnvSkyInvalidate(EnvSky *sky);
void EnvSkyCacheTexture(EnvSky *sky, const char16_t *name);

// The dome's vertices (position, colour, u, v: 7 words each) and indices.
void EnvSkyBuildDome(float radius, TArray<uint32_t> *vertices, TArray<uint16_t> *indices);

// Built-in programs and material blocks. Ours are installed from the
// start; null restores them, and a set without programs makes a
// programmable device draw the sky with layered materials.
struct EnvSkyBuiltins {
  const void *pixel[SKY_PIXEL_PROGRAMS];
  uint32_t pixelBytes[SKY_PIXEL_PROGRAMS];
  const void *vertex[SKY_VERTEX_PROGRAMS];
  uint32_t vertexBytes[SKY_VERTEX_PROGRAMS];
  const void *domeMaterial[MAX_LAYERS];  // one layer, two layers
  uint32_t domeMaterialBytes[MAX_LAYERS];
  const void *upperMaterial[MAX_LAYERS];
  uint32_t upperMaterialBytes[MAX_LAYERS];
};
void EnvSkySetBuiltins(const EnvSkyBuiltins *builtins);

// Our own programs and material blocks (envskymatdata.cpp).
enum : uint32_t {
  SKY_BLOB_PIXEL_DOME1,    // texture2 over texture1, in the haze
  SKY_BLOB_PIXEL_DOME2,    // two such layers cross-faded by skyBlendWeights0.w
  SKY_BLOB_PIXEL_UPPER1,   // texture3 in the haze
  SKY_BLOB_PIXEL_UPPER2,   // two texture3s cross-faded
  SKY_BLOB_VERTEX_UPPER,   // far-plane dome, texture3 scrolled by skyCloudScroll2
  SKY_BLOB_VERTEX_DOME,    // far-plane dome, clouds scrolled by skyCloudScroll1
  SKY_BLOB_MATERIAL_DOME1,
  SKY_BLOB_MATERIAL_DOME2,
  SKY_BLOB_MATERIAL_UPPER1,
  SKY_BLOB_MATERIAL_UPPER2,
  SKY_BLOBS,
};
struct EnvSkyBlob {
  const uint8_t *data;
  uint32_t bytes;
};
EnvSkyBlob EnvSkyBuiltinBlob(uint32_t which);
extern const char *const SKY_PROGRAM_CONSTANTS[];
extern const uint32_t SKY_PROGRAM_CONSTANT_COUNT;
