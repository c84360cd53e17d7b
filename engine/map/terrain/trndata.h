// The Terrain chunk of a map file: bloating the shipped Stripped form into
// the Bloated form, and importing the Bloated form into a terrain.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"

constexpr uint32_t TRN_DATA_MAGIC = 0x87821134;
constexpr uint32_t TRN_DATA_VERSION = 17;

// Appends the Bloated chunk to buffer; false when the Stripped data is
// damaged (buffer then holds an incomplete chunk).
bool TrnDataBloat(uint32_t stripDataLength, const uint8_t *stripData, MsProgress *progress,
                  TArray<uint8_t> *buffer);
// A terrain from Bloated data, or null. deps: the texture file names, each
// NUL-terminated, ended by an empty name.
CTerrain *TrnDataImport(const TrnRect &mapRect, uint32_t flags, uint32_t bloatDataLength,
                        const uint8_t *bloatData, const char16_t *deps, MsProgress *progress);
// The import, with the log line on failure.
CTerrain *TrnCreate(const TrnRect &mapRect, uint32_t flags, uint32_t bloatDataLength,
                    const uint8_t *bloatData, const char16_t *deps, MsProgress *progress);

// Diffuse light of each of the dimX x dimY corners of block-ordered
// little-endian f32 heights, appended in block order. lightDir = (x, 0, z).
void TrnIntensityBake(uint32_t dimX, uint32_t dimY, float lightX, float lightZ,
                      const uint8_t *heights, TArray<uint8_t> *out);
