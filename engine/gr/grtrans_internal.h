// What the transform stacks share with the snapshots built from them.
#pragma once

#include "engine/gr/grmatrix.h"

// The current matrix of the kept inverse of the projection.
const GrMatrix *GrTransformGetInverseProjection();
// Drops the snapshot of the current view and projection: they changed.
void GrTransformDropSnapshot();
