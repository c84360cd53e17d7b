// The music plug-in bridge: an optional shared library of another vendor,
// "ds_Yolvane.dll" in the configured music folder, that generates music in
// place of the music files. It is loaded when the decode thread starts and
// unloaded when it stops; its streams are named by tokens, and a stale
// token makes every call answer 0, which ends the old stream.
//
// Threads: the main thread loads, starts and stops; the decode thread pulls
// format and data (the token check is the only guard).
#pragma once

#include <cstdint>

#include "engine/sound/snddecode_internal.h"

// SndGetMusicPluginState.
enum : int32_t {
  SND_PLUGIN_NONE = 0,     // no folder configured, or unloaded
  SND_PLUGIN_BROKEN = 1,   // configured, but the library, an entry point or its start-up failed
  SND_PLUGIN_IDLE = 2,
  SND_PLUGIN_PLAYING = 3,
};

// The plug-in's file name inside the music folder.
#define SND_PLUGIN_FILE_NAME u"ds_Yolvane.dll"

// The bridge as music streams and the decode thread use it.
const SndMusicPluginProcs *SndPluginProcs();

bool SndPluginLoad();
void SndPluginUnload();
uint32_t SndPluginStart(const SndMusicParams *params);  // 0 when no stream starts
void SndPluginStop(uint32_t token);
bool SndPluginGetFormat(uint32_t token, SndWaveFormat *format);
uint32_t SndPluginGetData(uint32_t token, void *dst, uint32_t bytes);
int32_t SndPluginGetVolume(uint32_t token);

// How the bridge reaches the library file: the OS layer's shared libraries
// unless a test installs its own. Null puts the OS layer back.
struct SndPluginLibrary {
  void *(*load)(const char16_t *path);  // null on failure (logged by the loader)
  void *(*getProc)(void *library, const char *name);
  void (*free)(void *library);
};
void SndPluginSetLibrary(const SndPluginLibrary *library);
