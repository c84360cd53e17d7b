// The performance overlay: the core's performance graphs drawn over the
// picture, one graph at a time, with pre-transformed vertices after the
// scene and before the present.
//
// Threads: the back end's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct IDxContext;
struct IDxPerfOverlay;

// Command 14: arg 1 shows the overlay (creating it on first use), 0 hides.
uint32_t IDxPerfShow(IDxContext *context, uint32_t show);
// Command 30: one float per series follows the 12-byte header; a record
// shorter than the graph's series asks for is dropped.
uint32_t IDxPerfSample(IDxContext *context, uint32_t graphId, const uint8_t *record,
                       uint32_t recordBytes);
// Command 28 with object type 6.
void IDxPerfRelease(IDxContext *context, uint32_t graphId);
// At frame end and by capture, when visible; the size is the back
// buffer's.
void IDxPerfDraw(IDxPerfOverlay *overlay, IDirect3DDevice9 *device, uint32_t width,
                 uint32_t height);
// Tab on the device window; Shift+Tab goes backwards.
void IDxPerfCycle(IDxPerfOverlay *overlay, bool backwards);
// Alt+character on the device window flips a toggle of the shown graph.
void IDxPerfToggleKey(IDxPerfOverlay *overlay, char16_t ch);
void IDxPerfDestroy(IDxPerfOverlay *overlay);

// Shown and visible: what the window and the frame end ask.
bool IDxPerfVisible(const IDxPerfOverlay *overlay);
// The id of the graph shown; 0 when none.
uint32_t IDxPerfShown(const IDxPerfOverlay *overlay);
// The height of point `index` of a series of a graph; false when there is
// no such point.
bool IDxPerfPointY(const IDxPerfOverlay *overlay, uint32_t graphId, uint32_t series,
                   uint32_t index, float *y);
// The ten value labels of a range, lowest first.
std::vector<std::string> IDxPerfValueLabels(float minimum, float maximum);
// Renders lines of white text, 16 texels a line, into a 128-texel-wide
// picture whose height is the line count times 16 rounded up to a power of
// two; each texel is white with the text's coverage as alpha. False when
// the font cannot be loaded.
bool IDxPerfRenderText(const std::u16string *lines, uint32_t count, std::vector<uint32_t> *texels,
                       uint32_t *height);
