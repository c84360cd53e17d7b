// Map parameters: the map's rectangle, its flags and version byte, and its
// identity. Every later chunk handler reads them.
#pragma once

#include <cstdint>

constexpr float MAP_CHUNK_DIMS = 3072.0f;  // units across a map chunk of 32 tiles
constexpr uint32_t MAP_PARAMS_SIGNATURE = 0x5943EEEF;
constexpr uint32_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_PARAMS_BYTES = 41;
constexpr uint32_t MAP_PARAMS_FLAG_NEW_MATERIALS = 0x20;  // version byte 3 or more
constexpr uint32_t MAP_PARAMS_VERSION_SHIFT = 24;
// The name whose hash masks the identity while a map is converted.
constexpr char16_t MAP_PARAMS_CONVERT_NAME[] = u"Yvmc";

struct MapParams {
  float x0, y0, x1, y1;  // rectangle in world units
  uint32_t flags;        // bits 0-23 flags, bits 24-31 the version byte
  uint32_t guid[4];
};

inline uint32_t MapParamsVersion(const MapParams *params) {
  return params->flags >> MAP_PARAMS_VERSION_SHIFT;
}

// A rectangle of whole chunks centred on the origin; dims must be whole
// multiples of a chunk (asserted).
void MapParamsInit(MapParams *params, const float dims[2]);
// False for a wrong signature, version or size. The identity is unmasked
// with the hash of fileName.
bool MapParamsLoad(MapParams *params, const char16_t *fileName, uint32_t bytes, const void *data);
