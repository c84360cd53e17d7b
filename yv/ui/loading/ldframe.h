// The loading screen: while a map is entered the whole screen shows a
// picture of the map (a snapshot of the loaded map, or the painted picture
// of its region), its name, a bar and a status line fed by the downloader's
// progress, the map server's address and a banner. The game frame creates
// it as its child 0 and asks it to close with LD_MSG_CLOSE; it then fades
// out over 1.5 s and is destroyed by the frame system.
//
// One loading screen at a time. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/ui/uigame.h"

enum : uint32_t {
  LD_MSG_CLOSE = 70,  // no argument
};

// The create argument, filled by the game frame from the redirect notice:
// {map id, same map (1: the map being entered is the one loaded), report
// value for the downloader's progress tracking}.
using LdCreateParam = UiLoadingParam;

int32_t LdFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// What the screen asks of its neighbours; bound to the downloader, the
// mission client and the map at start, replaced by tests.

struct LdProgress {
  uint32_t signature;  // changes whenever anything shown changes
  uint32_t percent;
  uint32_t state;      // 0 connecting, 2 downloading, 3 to 5 the later phases
  uint32_t bytes;
  uint32_t rate;       // bytes per second
  int32_t count;       // files left; -1 unknown
};

struct LdServices {
  void (*dnCancelAll)();
  // Cancels the unfinished extra requests and asks for the map manifest.
  void (*dnCancelExtraAndRequestManifest)();
  void (*dnTrackBegin)(uint32_t report, uint32_t second);
  void (*dnTrackEnd)();
  void (*dnTrackGetProgress)(LdProgress *progress);
  // The 24-byte server record of the current redirect.
  void (*getRedirectKey)(uint8_t key[24]);
  uint32_t (*nowMs)();
  bool (*mapIsCreated)();
  void (*mapGetMissionCamera)(float eye[3], float target[3]);
  // Renders the map once with the agents hidden; null: no snapshots.
  void (*mapRenderSnapshot)(const float eye[3], const float target[3], const float up[3]);
};
// The services in use, and a replacement (null puts the defaults back).
const LdServices *LdGetServices();
void LdSetServices(const LdServices *services);
// The real entries, which null restores (start-up installs them).
const LdServices *LdDefaultServices();

// ---------------------------------------------------------------------------
// For tests

// A status line: text id and its numeric arguments.
struct LdStatusText {
  uint32_t textId;
  uint32_t argCount;
  uint32_t args[3];
};
LdStatusText LdFrameCalcStatus(uint32_t state, uint32_t bytes, uint32_t rate);
// The side of the snapshot texture for a screen side.
uint32_t LdFrameSnapshotSide(uint32_t screen);
// The painted picture of a region word.
uint32_t LdFrameRegionPicture(uint32_t region);
// The live loading frame, 0 when none.
uint32_t LdFrameGetId();
