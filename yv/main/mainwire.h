// The client's wiring at start-up: the real entries of the service tables,
// hosts and hooks that a lower module cannot name itself.
#pragma once

#include <cstdint>

#include "engine/map/terrain/trntex.h"
#include "net/filecli/dnbloat.h"

struct AccountCliServices;
struct AvCharServices;
struct AvItemServices;
struct CharCliHeroHost;
struct CharCliWorldHost;
struct CompositeServices;
struct FrameMsgHdr;
struct MapModelProcs;
struct PrefHooks;

// Installs every table the start-up owns (the executive's window calls,
// the character client's hosts, the shell's map services, the composites',
// the ground items' and the account client's services with the item
// client's answers, the character views' guild tags, the hero flags'
// world view, the downloader's expanders, the map's model switches and the
// terrain's cube maps). After the preferences are loaded and the composite
// views installed; on the first thread.
void MainCliInstallWiring();

// Installs the real entry of every lower module's table, host and hook that
// the module could name itself (the ones its setter restores on null). The
// first thing the client does; on the first thread, before any other starts.
void MainInstallServices();

// What it installs, for the wiring test.
const CompositeServices &MainCliCompositeServices();
const AccountCliServices &MainCliAccountServices();
// The preferences' change notices, key bindings and character blob.
const PrefHooks &MainCliPrefHooks();
// The character views' name tags with the guild client's tags.
const AvCharServices &MainCliCharViewServices();
// The ground items' names, models and dyes with the item client's answers.
const AvItemServices &MainCliItemViewServices();
// The root frame stands: the window layer is the game thread's from now on,
// and the executive's key state reads it.
void MainCliEnableKeyState();
const CharCliWorldHost &MainCliCharWorldHost();
// Its broadcast also shows the world's hero flags.
const CharCliHeroHost *MainCliCharHeroHost();
const MapModelProcs *MainCliMapModelProcs();
TrnCubeMapProc MainCliTerrainCubeMapProc();
struct MainCliExpander {
  uint32_t fileType;
  DnExpandProc proc;
};
constexpr uint32_t MAINCLI_EXPANDER_COUNT = 5;
extern const MainCliExpander MAINCLI_EXPANDERS[MAINCLI_EXPANDER_COUNT];
// The HUD's trade button.
int32_t MainCliTradeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
