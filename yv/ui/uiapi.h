// The game UI's entry and exit, and the small API every UI window calls:
// the frame-rate cap, the login block copy, the UI-state query, opening
// web addresses, UI sounds, skill icons, preferred districts, territory
// names and the anchor edges of a movable window.
//
// Threads: the UI thread (the interactive event context's worker) only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/sound/sound.h"
#include "yv/ui/uistate.h"

typedef HHandle HGrDevice;

// The UI states (UI_STATE_*) are the game frame's (uistate.h).

// ---- UI messages ----------------------------------------------------------
enum : uint32_t {
  UI_MSG_GET_STATE = 0x10000170,  // extra: uint32_t *state, preset to UI_STATE_NONE
  UI_MSG_OPEN_URL = 0x1000017b,   // param: const char * UTF-8 address
};

// Web-address ids (the URL table's).
enum : uint32_t {
  UI_URL_ID_NONE = 0,
  UI_URL_IDS = 52,
};

// ---- Start and stop ---------------------------------------------------------

// Once, from the client's create handler after the login client started.
// loginBlock is MAINCLI_LOGIN_BLOCK_BYTES long and copied. False when the UI
// could not start; quit has then been posted.
bool UiInitialize(const void *unused, const uint8_t *loginBlock);
// Undoes UiInitialize, from the client's quit handler.
void UiShutdown();
// The archive files (base ids) without which the login screen shows
// nothing: the start-up update makes sure they are here before the UI
// starts. The array lives as long as the program.
const uint32_t *UiGetStartupFiles(uint32_t *count);
// The root frame "Root" under frame 0, which is bound to the form "SCREEN".
void UiCreateRoot();

// Creates the graphics device and picks its display mode from the
// preferences, with the fallbacks; *device gets the handle even when no
// mode was valid (the caller closes it). forceLowRes: 800 x 600.
bool UiDeviceCreate(HGrDevice *device, bool forceLowRes);

// ---- API ---------------------------------------------------------------------

// 0: no request of the caller's own.
void UiSetFrameRateCap(uint32_t fps);
// The UI's copy of the login block; the password in it is wiped once the
// automatic login has used it (UiWipeLoginPassword).
const uint8_t *UiGetLoginBlock();
void UiWipeLoginPassword();
uint32_t UiGetState();

// Ask the root frame to open an address (it warns first).
void UiOpenUrl(uint32_t urlId);
void UiOpenUrlA(const char *url);
void UiOpenUrlW(const char16_t *url);
// True when the address's host is a wiki host ("wiki." starts the host or
// one of its labels does).
bool UiUrlIsWiki(const char *url);

// A 2-D UI sound: play flags 0x2062 with an option, else 0x2042.
HSound UiPlaySound(const char16_t *fileName, const void *option);
// A one-shot 2-D UI sound of an archive file; it plays to its end.
void UiPlaySoundFile(uint32_t fileId);
uint32_t UiSkillGetIconFileId(uint32_t skillId);
// Asserts on map MISSIONS (877) and on null outputs.
void UiGetPreferredDistrict(uint32_t mapId, int32_t *territory, int32_t *language);
uint32_t UiTerritoryGetNameTextId(int32_t territory);

// Anchor flags of the container edges nearest to a window: 2 left, 8 right,
// 4 bottom, 16 top; no flag for an axis on which the window is centred.
uint32_t UiCalcAnchor(const FramePoint &pos, const FramePoint &size, const FramePoint &container,
                      bool noCentre);

// The value-list procedure of the value preferences whose permitted values
// the game view gives.
void UiPrefGetValueList(uint32_t listKind, const uint32_t **values, uint32_t *count);

// Registered for event 8 while the UI runs.
void UiOnDriverError(const struct EventRecord *event, const void *payload);

// ---- Seams for the screens ----------------------------------------------------

// Another procedure for the root frame (tests); null: the game's own. Returns the previous one.
FrameProc UiSetRootProc(FrameProc proc);

// The root's options window and the dialog skin it gets, which live above
// the shell; start-up installs them, and opening the window before then
// is an assertion. Returns the previous ones; null clears them.
struct UiRootOptionsProcs {
  FrameProc window;
  FrameProc skin;  // added with the close, size and title flags
};
const UiRootOptionsProcs *UiRootSetOptionsProcs(const UiRootOptionsProcs *procs);
// The mission client's host is installed: the UI may call it from now on.
void UiSetMissionClientReady(bool ready);
