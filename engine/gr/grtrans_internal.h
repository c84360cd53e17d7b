// What the transform stacks share with the snapshots built from them.
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"

// The current matrix of the kept inverse of the projection.
const GrMatrix *GrTransformGetInverseProjection();
// Drops the snapshot of the current view and projection: they changed.
void GrTransformDropSnapshot();
// How many matrices the stack holds from its current one on: callers that
// read one matrix per group past the current one stay inside the stack.
uint32_t GrTransformGetMatrixSpan(uint32_t transform);
// The view matrix of the snapshot with that id (asserting on a stale id).
const GrMatrix *GrTransformSnapshotGetViewById(uint32_t snapshotId);
