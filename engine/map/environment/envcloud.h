// The cloud layer: a flat textured disc at a fixed altitude, drawn round
// the camera with its texture fixed to the ground and drifting with the
// wind. Up to two layers, from the two heaviest environments round the
// focus point, are drawn at once. Where the terrain rises into a layer an
// alpha texture computed from the terrain heights cuts the clouds away.
//
// Threads: the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/environment/env.h"

namespace ITerrain {
struct CTerrain;
}

constexpr uint32_t CLOUD_ALPHA_MASKS = 5;
constexpr uint32_t CLOUD_LAYERS = 2;
// One texture unit of the disc spans twice its radius.
constexpr float CLOUD_DISC_RADIUS = 28072.0f;
constexpr float CLOUD_TEXTURE_SPAN = 56144.0f;

struct EnvCloud {
  HGrTexture alphaMasks[CLOUD_ALPHA_MASKS] = {};
  float alphaAltitudes[CLOUD_ALPHA_MASKS] = {};
  int32_t selection = -2;  // -2: rebuild the models at the next update
  float scrollU = 0, scrollV = 0;
  Env *owner = nullptr;  // its cloudList is the layer's select list
  HGrGeoset disc = nullptr;
  HGrModel models[CLOUD_LAYERS] = {};
  uint32_t usesAlpha[CLOUD_LAYERS] = {};
};

void EnvCloudConstruct(EnvCloud *cloud, Env *owner);
void EnvCloudDestruct(EnvCloud *cloud);
// After the environment filled its cloud list: keeps the two heaviest
// entries, rebuilds the models when they changed and scrolls.
void EnvCloudUpdate(EnvCloud *cloud, float dt, const float windDirection[3]);
// Appends the visible layers for a camera at eye.
void EnvCloudBuildRenderList(EnvCloud *cloud, const float eye[3], TArray<HGrModel> *list);
// At set-up of a map with a terrain: one alpha texture per distinct
// altitude, at most CLOUD_ALPHA_MASKS.
void EnvCloudRebuildAlphaMasks(EnvCloud *cloud, ITerrain::CTerrain *terrain);
void EnvCloudInvalidate(EnvCloud *cloud);

// The alpha texture of a layer at altitude over the terrain; none when the
// layer has no texture.
HGrTexture EnvCloudBuildAlphaMask(float altitude, const EnvCloudPart &layer, ITerrain::CTerrain *terrain);
// The texels of that texture's first level, ARGB 8888 row by row: half the
// terrain's corners each way, rounded up to a power of two.
void EnvCloudAlphaTexels(float altitude, float fadeFraction, ITerrain::CTerrain *terrain, uint32_t *width,
                         uint32_t *height, TArray<uint32_t> *texels);
// The disc's vertices (position, colour, u, v: 6 words each) and indices.
void EnvCloudBuildDisc(TArray<uint32_t> *vertices, TArray<uint16_t> *indices);
