// Transform snapshots: the current view and projection frozen for models
// and the back end, built on demand and recycled.
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_internal.h"

void GrTransformDropSnapshot() {}
