// The Path chunk's bloat: the shipped Stripped stage (terrain seed points
// and the author's checksum) to the Bloated stage the client loads.
//
// Threads: the thread converting the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/services/msprogress.h"

// rect = {minX, minY, maxX, maxY} of the map parameters. The module objects
// are those the earlier chunks' bloats made (any may be null). Appends the
// Bloated chunk to out; false when the Stripped data is damaged.
bool PathDataBloat(uint32_t paramsVersion, const float rect[4], uint32_t paramsFlags,
                   uint32_t stripBytes, const void *stripData, void *terrain, void *props,
                   void *zones, void *collision, MsProgress *progress, TArray<uint8_t> *out);
