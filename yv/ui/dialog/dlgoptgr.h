// The graphics pages of the options window: the graphics page (display
// mode, multisampling, UI scale, an overall quality slider) and the
// advanced graphics page inside it (each detail setting on its own). Every
// change is written to the graphics device and the preferences at once; a
// full-screen change must be kept within 15 seconds or it is undone.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/ui/dialog/dlgtimeout.h"

// ---- Pages --------------------------------------------------------------------

// The graphics page; the options window creates it with no argument.
int32_t DlgOptGrProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The advanced page, the graphics page's child 0 ("Advanced").
int32_t DlgOptGrAdvProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  // To the advanced page: read every control again from the settings.
  DLG_OPTGR_ADV_MSG_RELOAD = 70,
  // From the advanced page to its parent after every applied change.
  DLG_OPTGR_ADV_NOTIFY_CHANGED = 6,
};

// Gamma in 16.16 fixed point from the slider's 0 to 1000, and back.
uint32_t DlgOptGrAdvGammaFromSlider(int32_t slider);
int32_t DlgOptGrAdvSliderFromGamma(uint32_t gamma);

// ---- Seams ----------------------------------------------------------------------

// The neighbours the pages set: the map's and the agent views' quality
// preferences, post-processing, the last-resort alert and the quit.
struct DlgOptGrServices {
  uint32_t (*mapGetPref)(uint32_t index);
  void (*mapSetPref)(uint32_t index, uint32_t value);
  // Re-applies the terrain preferences to the current map.
  void (*mapApplyTerrainPrefs)();
  uint32_t (*avGetShadowPref)(uint32_t pref);
  void (*avSetShadowPref)(uint32_t pref, uint32_t value);
  bool (*postProcIsEnabled)();
  void (*postProcStart)();
  void (*postProcStop)();
  void (*setFrameRateCap)(uint32_t fps);
  // The command line's frame-rate option; 0 when not given.
  uint32_t (*paramFps)();
  // The modal alert with an embedded text, then the quit request.
  void (*alertShow)(uint32_t textEmb, uint32_t urlId);
  void (*quit)();
};
// Null restores the real entries. Returns the previous table.
DlgOptGrServices DlgOptGrSetServices(const DlgOptGrServices *services);
// The real entries, which null restores (start-up installs them).
const DlgOptGrServices *DlgOptGrDefaultServices();
