// For the map's own tests.
#pragma once

#include <cstdint>

// Called with the base id of each chunk whose destroy handler runs; null
// stops it.
typedef void (*MapChunkTraceProc)(uint32_t baseId);
void MapDataSetDestroyTrace(MapChunkTraceProc proc);
