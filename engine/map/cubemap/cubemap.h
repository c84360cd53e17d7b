// Cube maps of a map: environment cube textures sampled at points of the
// map, which shiny props and terrain reflect. The map's CubeMap chunk holds
// the samples; the first may be flagged as the map's global cube map.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

struct CubeMap;

enum : uint32_t {
  CUBEMAP_SAMPLE_GLOBAL = 0x1,  // on the first sample: the map's global cube map
  CUBEMAP_KIND_GLOBAL = 1,
};

CubeMap *CubeMapCreate();
// Reads the chunk; null when it is truncated or malformed. A sample whose
// image is not a usable cube map gets a white cube texture and one log
// line. names (the chunk's file-name list) may be null.
CubeMap *CubeMapLoad(uint32_t bytes, const void *data, const char16_t *names);
// Closes every texture. Null does nothing.
void CubeMapDestroy(CubeMap *cubeMap);

// The texture of the sample nearest the point (the earlier of equally
// near ones), or a grey cube when there are none; no reference is added:
// it lives as long as the set.
HGrTextureCube CubeMapGetNearest(CubeMap *cubeMap, const float point[3]);
// CUBEMAP_KIND_GLOBAL: a new handle to the global cube map, or null when
// the first sample is not flagged; every other kind, or a null set, null.
HGrTextureCube CubeMapGetTexture(const CubeMap *cubeMap, uint32_t kind);
