// Small model utilities of the agent views: action points of a model and a
// ray against an upright cylinder.
//
// Threads: the UI and game thread only (the action-point scratch array is
// module state).
#pragma once

#include <cstdint>

#include "engine/model/model.h"

// The first action point of the id; false and a zero vector when the model
// has none.
bool AvGetActionPoint(HModel model, uint32_t id, float out[3]);
// The first count action points of the id; false (out untouched) when the
// model has fewer.
bool AvGetActionPoints(HModel model, uint32_t id, uint32_t count, float (*out)[3]);

// Map unload: the scratch array's memory is given back.
void AvActionPointsFree();

// A ray against the upright cylinder around centre {x, y} with the radius,
// between the heights zMin and zMax (z grows downward, so zMin is the top).
// No hit when both crossings of the side lie beyond the same end, when the
// cylinder lies wholly behind the origin, or when the hit is farther than
// limit. Otherwise the distance of the nearer crossing ahead of the origin.
bool AvRayCylinder(const float origin[3], const float direction[3], const float centre[2],
                   float radius, float zMin, float zMax, float limit, float *distance);
