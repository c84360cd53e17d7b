// The travel panel's callout, for the panel and its tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The callout from the panel's draw rectangle to point (both in the
// panel's coordinates): four vertices (the point first) and up to two
// triangles; returns the number of indices, 0 when the point is inside.
uint32_t MapTravelCallout(const FrameRect &rect, FramePoint point, FramePoint vertices[4],
                          uint16_t indices[6]);
