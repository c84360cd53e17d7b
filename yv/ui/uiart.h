// Art shared by many game windows: the state background of selectable
// items, a banner strip, a panel background, a small check art, a marker
// icon, the root frame's window buttons, a mirrored bar model and a
// textured quad with several texture-coordinate sets.
//
// Threads: the UI thread only; the Add calls only inside a frame's draw.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"

typedef HHandle HGrModel;
typedef HHandle HGrGeoset;

// Archive files of the shared art.
enum : uint32_t {
  UI_ART_FILE_HIGHLIGHTED = 122679,
  UI_ART_FILE_SELECTED = 122681,
  UI_ART_FILE_SELECTED_HIGHLIGHTED = 122683,
  UI_ART_FILE_BANNER = 164426,
  UI_ART_FILE_PANEL = 164437,
  UI_ART_FILE_WINDOW_BUTTONS = 143762,
  UI_ART_FILE_CHECK = 151338,
  UI_ART_FILE_MARKER = 192402,
  UI_ART_FILE_BAR = 205455,
};

// Grows rect by 2 on every side; nothing (and 0) with neither flag.
uint32_t UiArtAddStateBackground(uint32_t frame, const FrameRect &rect, uint32_t layer,
                                 bool selected, bool highlighted, HGrModel *model);
void UiArtAddBanner(uint32_t frame, float width, uint32_t layer);
void UiArtAddBarModel(uint32_t frame, const FramePoint &size, uint32_t layer);
// A quad of size with n texture-coordinate sets (n 1 to 8).
HGrGeoset UiArtBuildQuad(const FramePoint &size, uint32_t sets, const FramePoint *extents,
                         const FramePoint *origins);

// Class procedures.
int32_t UiArtPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiArtCheckProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiArtMarkerProc(const FrameMsgHdr *hdr, void *param, void *extra);
// "BtnExit", "BtnRestore" and "BtnMin" of the root frame; style bit
// 0x800000 minimise, 0x1000000 restore, else exit.
int32_t UiWindowButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The mirrored bar's geometry (tests): left cap end, right cap start and
// the texture column the middle stretches.
struct UiArtBarLayout {
  float left, right, s;
};
UiArtBarLayout UiArtCalcBar(float width);
