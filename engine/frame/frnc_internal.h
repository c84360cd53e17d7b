// The non-client layer's hooks for the mouse layer and the frame's
// lifecycle. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frtext_internal.h"

struct Frame;
struct EventMousePayload;

// Mouse events over the tracked frame, with the element under the mouse
// (0 when the frame under the mouse is another).
void FrameNcOnPress(const EventMousePayload &event, uint32_t element);
void FrameNcOnMove(const EventMousePayload &event, uint32_t element);
void FrameNcOnRelease(const EventMousePayload &event, uint32_t element);
// The mouse left the tracked frame: elements reset, a move or resize under
// way ends; then no frame is tracked.
void FrameNcLeave();
void FrameNcTrack(Frame *frame);
// Before the UI scale broadcast: titles decoded again in the language now.
void FrameNcRedecodeTitles();
// Frame teardown, after the mouse layer's.
void FrameNcOnDestroy(Frame *frame);
// The decoder behind titles; null restores TextDecode.
void FrameNcSetDecoder(const FrameTextDecoderProcs *procs);
