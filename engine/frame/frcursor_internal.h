// The cursor layer's hooks in the frame system. UI thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"

struct Frame;

// With the device at start-up: the default arrow for every system cursor.
void FrameCursorInit(HGrDevice device);
// Every art and cached cursor texture is released.
void FrameCursorShutdown();
// Before the frame tree is drawn: hands changed art to the device, or
// rebinds the software cursor (built again when the screen units changed).
void FrameCursorUpdate();
// After the frame tree: the software cursor, where the device has no
// hardware one.
void FrameCursorDraw(HGrDevice device);
// Null while the device shows a hardware cursor.
HGrModel FrameCursorGetSoftwareModel();
// The mouse at a normalized position (0 to 1, y upwards): the drag frame
// and the software cursor follow it.
void FrameCursorOnMouseMove(float x, float y);
// The frame's art goes; a drag frame is forgotten.
void FrameCursorOnDestroy(Frame *frame);
bool FrameIsDragFrame(const Frame *frame);
