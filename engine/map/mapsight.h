// The line-of-sight query of the map's own sight data, which the map's
// queries use from the start.
//
// Threads: the thread that owns the map.
#pragma once

#include "engine/map/mapquery.h"

// The procedures asking the current map's sight data.
const MapSightQueryProcs *MapSightQueryProcsOfMap();
