// The water: one large horizontal disc at the map's water level, drawn
// around the camera. Its look follows the environment's water settings,
// handed over every frame; its technique (0 to 4) follows what those ask
// for and what the device can do, from a scrolling pattern up to
// programmed materials with a reflection target, a fresnel texture, a
// perturbation texture and a sun highlight.
//
// Threads: the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

struct EnvWaterBlock;

constexpr uint32_t WATER_TECHNIQUES = 5;
constexpr uint32_t WATER_TECHNIQUE_NONE = 5;
constexpr uint32_t WATER_NOISE_FRAMES = 32;

enum : uint32_t {
  WATER_PROGRAM_PIXEL1,
  WATER_PROGRAM_PIXEL2,
  WATER_PROGRAM_VERTEX1,
  WATER_PROGRAM_VERTEX2,
  WATER_PROGRAMS,
};

struct MapWater {
  uint32_t constAbsorption, constFresnel, constPattern, constSpecularColor;
  uint32_t allowed[WATER_TECHNIQUES];
  uint8_t absorptionColor[4];  // in use: blue, green, red, alpha
  float farDist;
  HGrMaterial m_material[WATER_NOISE_FRAMES];
  HGrModel m_model;
  TArray<char16_t> noiseNames{128};  // 32 NUL-terminated names in a row, or empty
  TArray<char16_t> patternName{128};
  TArray<char16_t> perturbationName{128};
  HGrMaterialProgram programs[WATER_PROGRAMS];
  uint32_t m_reflectQuality;
  float altitude;
  uint32_t m_technique;
  HGrTexture absorptionTexture;
  HGrTexture m_textureFresnel;
  HGrTexture m_textureNoise[WATER_NOISE_FRAMES];
  HGrTexture m_texturePattern;
  HGrTexture m_texturePerturbation;
  HGrTexture m_textureSpecular;
  HGrTexture reflectTarget;
  uint32_t reflectWidth, reflectHeight;
  uint32_t visible;
};

//============================================================================
// Map chunk handlers
//============================================================================

MapWater *MapWaterCreate();
// Never fails: a chunk that does not read leaves reflection quality 0.
// names: the map's file-name list; its first 32 names are the noise
// textures (may be none).
MapWater *MapWaterLoad(uint32_t bytes, const void *data, const char16_t *names);
void MapWaterDestroy(MapWater *water);

//============================================================================
// Map
//============================================================================

float MapWaterGetAltitude(const MapWater *water);
void MapWaterBuildRenderList(const MapWater *water, TArray<HGrModel> *list);
// Draws the models mirrored into the reflection target.
void MapWaterRenderReflection(MapWater *water, const HGrModel *models, uint32_t count);

//============================================================================
// Environment
//============================================================================

// Copy the name (none clears it) and rebuild on the next update.
void MapWaterSetPatternTexture(MapWater *water, const char16_t *name);
void MapWaterSetPerturbationTexture(MapWater *water, const char16_t *name);
void MapWaterUpdate(MapWater *water, float dt, const float focus[3], const float lightDirection[3],
                    const uint8_t sunColor[3], const EnvWaterBlock *block,
                    uint32_t *reflectionWanted);

//============================================================================
// Built-in programs and material block for techniques 3 and 4. Ours are
// installed from the start; null restores them. Without programs those
// techniques are not offered.
//============================================================================

struct MapWaterBuiltins {
  const void *program[WATER_PROGRAMS];
  uint32_t programBytes[WATER_PROGRAMS];
  const void *material;  // the material block for devices without programs
  uint32_t materialBytes;
};
void MapWaterSetBuiltins(const MapWaterBuiltins *builtins);

// Our own (mapwatermatdata.cpp): the programs in WATER_PROGRAM_* order, then
// the material block.
enum : uint32_t { WATER_BLOB_MATERIAL = WATER_PROGRAMS, WATER_BLOBS };
struct MapWaterBlob {
  const uint8_t *data;
  uint32_t bytes;
};
MapWaterBlob MapWaterBuiltinBlob(uint32_t which);
extern const char *const WATER_PROGRAM_CONSTANTS[];
extern const uint32_t WATER_PROGRAM_CONSTANT_COUNT;

//============================================================================
// Internals, exposed for tests
//============================================================================

// Re-creates the reflection target when its size changes; true when it did.
bool MapWaterUpdateReflectionTarget(MapWater *water);
// Texel rows of the generated textures at level 0 (the chain halves each
// level); out holds width x height entries.
void MapWaterFresnelLevel(uint32_t width, uint32_t height, uint8_t *out);
void MapWaterPerturbationLevel(uint32_t width, uint32_t height, float scale, int8_t *out);
void MapWaterSpecularLevel(uint32_t width, uint32_t height, uint8_t *out);
// The disc: 1 + 16 x 24 vertices (position and normal) and its indices.
void MapWaterDiscGeometry(float farDist, TArray<float> *vertices, TArray<uint16_t> *indices);
