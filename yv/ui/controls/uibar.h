// The game's bars: four skins of the progress control. The action bar
// (textured fill of four skins, frame, pulse, skin cross-fade), the colour
// bar (tinted fill with a marker layer, tinted border, rate arrows), the
// thin bar (two white quads and a smoothed pulse) and the stat bar (health,
// energy and the like: ten skins, eight team colours, low-maximum overlay,
// rate arrows, state overlays).
//
// Each proc is given to FrameCreate; it stacks on CtlProgressProc, which
// keeps value, maximum and text (engine/controls/ctlprogress.h). Class art
// is made with the first frame of a class and released with the last.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

// ---------------------------------------------------------------------------
// Messages (after the progress control's own)

enum : uint32_t {
  UI_BAR_MSG_ACTION_PULSE0 = 80,    // -
  UI_BAR_MSG_ACTION_PULSE1 = 81,    // -
  UI_BAR_MSG_ACTION_SKIN = 82,      // param: skin 0 to 4
  UI_BAR_MSG_COLOR_BORDER = 80,     // param: const uint32_t * ARGB
  UI_BAR_MSG_COLOR_FILL = 81,       // param: const uint32_t * ARGB
  UI_BAR_MSG_COLOR_RATE = 82,       // param: int32_t arrow count
  UI_BAR_MSG_THIN_PULSE = 80,       // -
  UI_BAR_MSG_THIN_COLOR = 81,       // param: const uint32_t * ARGB
  UI_BAR_MSG_STAT_STATE0 = 80,      // param: bool
  UI_BAR_MSG_STAT_LOW_MAX = 81,     // param: uint32_t
  UI_BAR_MSG_STAT_RATE = 82,        // param: int32_t arrow count
  UI_BAR_MSG_STAT_STATE1 = 83,      // param: bool
  UI_BAR_MSG_STAT_SKIN = 84,        // param: skin 0 to 9
  UI_BAR_MSG_STAT_COLOR_ID = 85,    // param: colour id 0 to 8
};

enum : uint32_t {
  UI_CTL_PROGRESS_ACTION_SKINS = 4,  // also "no skin"
  UI_CTL_PROGRESS_STAT_SKINS = 9,    // also "no skin"
  UI_BAR_COLOR_IDS = 8,              // also "no team colour"
};

// Stat bar styles.
enum : uint32_t {
  UI_BAR_STAT_STYLE_WIDE_TEXT = 0x8000,
  UI_BAR_STAT_STYLE_LARGE = 0x10000,
  UI_BAR_STAT_STYLE_DIMMED = 0x20000,
};

int32_t UiCtlProgressActionProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlProgressColorProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlProgressThinProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlProgressStatProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// The arithmetic the bars share

// Smooth step of a fade with t seconds left of T: 0 at t = T, 1 at t = 0;
// 1 when T <= 0.
float UiBarEase(float t, float T);
// A 0.5 s colour fade with t seconds left, channel by channel.
uint32_t UiBarBlendColor(uint32_t from, uint32_t to, float t);

// The strip a fill is cut from: a rectangle of a material, its texel size
// and the columns that mark the moving end of the fill.
struct UiBarFillSource {
  HGrMaterial material;
  float tex[4];  // u start, v start, u end, v end
  uint32_t width, height;
  uint32_t edgeStart, edgeEnd;
};

// The fill's vertices {x, y, z, u, v}, in pairs (top edge, bottom edge)
// from left to right; 4, 6 or 8 of them, all inside rect.
struct UiBarFillGeometry {
  uint32_t vertexCount;
  float vertices[8][5];
};
void UiBarCalcFill(UiBarFillGeometry *out, const FrameRect &rect, const UiBarFillSource &source,
                   uint32_t value, uint32_t maximum);
// The fill as a model of render layer 6 (the caller closes it).
HGrModel UiBarBuildFill(const FrameRect &rect, const UiBarFillSource &source, uint32_t value,
                        uint32_t maximum);

// Where the rate arrows go: the left edge of each of up to |count| arrows of
// width arrowWidth, laid outwards from the centre of rect (right for a
// positive count, left for a negative one), stopping at the first that would
// leave it. Returns how many.
uint32_t UiBarCalcArrows(float *lefts, const FrameRect &rect, int32_t count, float arrowWidth,
                         float textWidth);

// The thin bar's foreground width in pixels.
float UiBarThinForegroundPixels(float widthPixels, float pixel, uint32_t value, uint32_t maximum);
// One step of the thin bar's critically damped pulse (smoothing time 0.5 s).
void UiBarThinSmooth(float *level, float *speed, float target, float dt);

// Class art held now (tests): fill sources with a material per class.
uint32_t UiBarClassArtCount();
