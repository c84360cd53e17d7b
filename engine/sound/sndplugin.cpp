/*
 * Binds an optional shared library that generates music and serves its streams by token.
 * SndPluginLoad finds the folder, loads the library and fills a table of entry points;
 * SndPluginStart then hands out a token, and the stop, format, data and volume calls answer
 * nothing unless they bring the current one. The Bridge functions carry the same calls to users
 * that hold tokens as pointers. A load that fails goes through UnloadSteps, which empties the
 * table, so that later starts return 0.
 */
#include "engine/sound/sndplugin_internal.h"

#include <atomic>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osdll.h"
#include "base/os/osreg.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "engine/sound/sound.h"

namespace {

constexpr uint32_t FOLDER_MAX_CHARS = 512;
constexpr uint32_t PARAMS_BYTES = 24;
// The last field read, at offset 16, is two bytes wide, which makes 18.
constexpr uint32_t WAVE_FORMAT_BYTES = 18;

// The entry points, all with the C calling convention, in the order they
// are resolved.
struct EntryPoints {
  int32_t (*initialize)();
  void (*destroy)();
  void (*setLogging)(int32_t);  // resolved, never called
  int32_t (*start)(const void *params);
  void (*stop)();
  int32_t (*getFormat)(void *waveFormat);
  uint32_t (*getData)(void *dst, uint32_t bytes);
  int32_t (*getVolume)(uint32_t token);
};
const char *const ENTRY_NAMES[] = {"ArtistryInitialize", "ArtistryDestroy",
                                   "ArtistrySetLogging", "ArtistryStart",
                                   "ArtistryStop",       "ArtistryGetFormat",
                                   "ArtistryGetData",    "ArtistryGetVolume"};
// Resolve fills the struct by index as if it were an array of pointers, so names and members must
// stand in the same order. This check catches a missing name, not two swapped ones.
static_assert(sizeof(ENTRY_NAMES) / sizeof(ENTRY_NAMES[0]) == sizeof(EntryPoints) / sizeof(void *),
              "one name per entry point");

void *OsLoad(const char16_t *path) {
  uint32_t error = 0;
  return OsDllLoad(path, &error);
}
void *OsGetProc(void *library, const char *name) {
  return OsDllGetProc((OsDll *)library, name);
}
void OsFree(void *library) {
  uint32_t error = 0;
  OsDllFree((OsDll *)library, &error);
}
const SndPluginLibrary OS_LIBRARY = {OsLoad, OsGetProc, OsFree};

const SndPluginLibrary *s_library = &OS_LIBRARY;
char16_t s_folder[FOLDER_MAX_CHARS + 1];
void *s_handle;
EntryPoints s_instance;
// Read by the decode thread while the main thread starts and stops streams.
std::atomic<uint32_t> s_token;
std::atomic<int32_t> s_state;

// Undoes a load from whatever point it reached; a second call finds nothing left to do. The
// plug-in's destroy runs before the library is freed, because its code lives there, and it also
// runs when initialize refused or a later name was missing.
void UnloadSteps() {
  if (s_instance.destroy)
    s_instance.destroy();
  s_instance = {};
  s_token.store(0);
  if (s_handle)
    s_library->free(s_handle);
  s_handle = nullptr;
  // The broken state outlives the unload, so a failed installation can still be told from an
  // absent one; the next SndPluginLoad resets it.
  s_state.store(s_state.load() == SND_PLUGIN_BROKEN ? SND_PLUGIN_BROKEN : SND_PLUGIN_NONE);
}

// Stops at the first missing name and leaves the earlier slots filled. UnloadSteps depends on
// that: it calls destroy if that slot was reached.
bool Resolve(const char *path) {
  void **slots = reinterpret_cast<void **>(&s_instance);
  for (uint32_t i = 0; i < sizeof(ENTRY_NAMES) / sizeof(ENTRY_NAMES[0]); ++i) {
    void *proc = s_library->getProc(s_handle, ENTRY_NAMES[i]);
    if (!proc) {
      LogMsgA(2, "Music plug-in '%s' has no entry point %s; music plays from files", path,
              ENTRY_NAMES[i]);
      return false;
    }
    memcpy(&slots[i], &proc, sizeof(proc));
  }
  return true;
}

// The stream procs of the decode thread and the music streams. A token
// travels as a pointer-sized value that is never 0 for a started stream.
void *BridgeStart(const SndMusicParams *params) {
  return (void *)(uintptr_t)SndPluginStart(params);
}
void BridgeStop(void *token) {
  SndPluginStop((uint32_t)(uintptr_t)token);
}
int32_t BridgeGetFormat(void *token, SndWaveFormat *format) {
  return SndPluginGetFormat((uint32_t)(uintptr_t)token, format);
}
uint32_t BridgeGetData(void *token, void *dst, uint32_t bytes) {
  return SndPluginGetData((uint32_t)(uintptr_t)token, dst, bytes);
}
int32_t BridgeGetVolume(void *token) {
  return SndPluginGetVolume((uint32_t)(uintptr_t)token);
}
void BridgeLoad() {
  SndPluginLoad();
}
const SndMusicPluginProcs BRIDGE = {BridgeLoad,      SndPluginUnload, BridgeStart,    BridgeStop,
                                    BridgeGetFormat, BridgeGetData,   BridgeGetVolume};

}  // namespace

const SndMusicPluginProcs *SndPluginProcs() {
  return &BRIDGE;
}

void SndPluginSetLibrary(const SndPluginLibrary *library) {
  // UnloadSteps frees the handle through this pointer, so the library may be changed only while
  // nothing is loaded.
  s_library = library ? library : &OS_LIBRARY;
}

void SndSetMusicPluginFolder(const char16_t *folder) {
  // An empty string makes the next SndPluginLoad turn to the registry.
  s_folder[0] = 0;
  if (folder)
    StrCopy(s_folder, folder, FOLDER_MAX_CHARS + 1);
}

int32_t SndGetMusicPluginState() {
  return s_state.load();
}

bool SndPluginLoad() {
  s_state.store(SND_PLUGIN_NONE);
  // A folder set by the shell wins; otherwise the plug-in's own installer
  // leaves it in the registry.
  char16_t folder[FOLDER_MAX_CHARS + 1];
  if (s_folder[0])
    StrCopy(folder, s_folder, FOLDER_MAX_CHARS + 1);
  else
    OsRegReadProgramString(u"DirectSong", u"MusicPath", folder, FOLDER_MAX_CHARS + 1);
  if (!folder[0]) {
    // With no folder there is nothing to report: the state stays SND_PLUGIN_NONE and no line is
    // logged.
    UnloadSteps();
    return false;
  }
  // Set before the attempt, so that each failing exit below needs only UnloadSteps, which keeps
  // this state.
  s_state.store(SND_PLUGIN_BROKEN);
  char16_t path[FOLDER_MAX_CHARS + 64];
  PathCombine(path, folder, SND_PLUGIN_FILE_NAME, sizeof(path) / sizeof(path[0]));
  // One UTF-16 unit needs at most three bytes of UTF-8; a surrogate pair needs four for its two
  // units.
  char native[3 * (FOLDER_MAX_CHARS + 64)];
  UtfToUtf8(native, path, sizeof(native));
  s_handle = s_library->load(path);
  if (!s_handle) {
    LogMsgA(2, "Music plug-in '%s' failed to load; music plays from files", native);
    UnloadSteps();
    return false;
  }
  if (!Resolve(native)) {
    UnloadSteps();
    return false;
  }
  if (!s_instance.initialize()) {
    LogMsgA(2, "Music plug-in '%s' failed to initialize; music plays from files", native);
    UnloadSteps();
    return false;
  }
  s_state.store(SND_PLUGIN_IDLE);
  return true;
}

void SndPluginUnload() {
  UnloadSteps();
}

uint32_t SndPluginStart(const SndMusicParams *params) {
  // The slot is null while nothing is loaded.
  if (!s_instance.start)
    return 0;
  // The plug-in reads the block as six little-endian 32-bit fields.
  uint8_t block[PARAMS_BYTES];
  const uint32_t fields[6] = {params->one,         (uint32_t)params->mode, (uint32_t)params->context,
                              (uint32_t)params->p1, (uint32_t)params->p2,   (uint32_t)params->p3};
  for (uint32_t i = 0; i < 6; ++i)
    BytePutLe32(block + 4 * i, fields[i]);
  if (!s_instance.start(block))
    return 0;
  // A start while a stream runs gives the next number, say 2 after 1. That alone makes the old
  // token stale, and its holder gets no more data.
  uint32_t token = s_token.load() + 1;
  if (!token)
    token = 1;  // 0 names no stream
  s_token.store(token);
  s_state.store(SND_PLUGIN_PLAYING);
  return token;
}

void SndPluginStop(uint32_t token) {
  // The test for 0 is needed because s_token is itself 0 while no stream plays, and would match.
  if (!token || token != s_token.load())
    return;
  ASSERT_MSG(s_instance.stop, "s_instance.stop");
  s_instance.stop();
  s_token.store(0);
  s_state.store(SND_PLUGIN_IDLE);
}

bool SndPluginGetFormat(uint32_t token, SndWaveFormat *format) {
  if (!token || token != s_token.load())
    return false;
  ASSERT_MSG(s_instance.getFormat, "s_instance.getFormat");
  // Decoded by offset, so the result depends neither on the padding of SndWaveFormat nor on the
  // byte order of the machine. The caller's format stays untouched on failure.
  uint8_t record[WAVE_FORMAT_BYTES] = {};
  if (!s_instance.getFormat(record))
    return false;
  format->formatTag = ByteGetLe16(record);
  format->channels = ByteGetLe16(record + 2);
  format->samplesPerSec = ByteGetLe32(record + 4);
  format->avgBytesPerSec = ByteGetLe32(record + 8);
  format->blockAlign = ByteGetLe16(record + 12);
  format->bitsPerSample = ByteGetLe16(record + 14);
  format->extraSize = ByteGetLe16(record + 16);
  return true;
}

// Asks again until the region is full or the plug-in answers 0. A plug-in that gives 1000 bytes at
// a time fills 7056 bytes in eight calls, the last for 56. A short count tells the caller that the
// stream ran dry.
uint32_t SndPluginGetData(uint32_t token, void *dst, uint32_t bytes) {
  if (!token || token != s_token.load())
    return 0;
  ASSERT_MSG(s_instance.getData, "s_instance.getData");
  uint8_t *out = (uint8_t *)dst;
  uint32_t written = 0;
  while (written < bytes) {
    uint32_t got = s_instance.getData(out + written, bytes - written);
    if (!got)
      break;
    // A plug-in that claims more than it was given is held to the region.
    written += got < bytes - written ? got : bytes - written;
  }
  return written;
}

int32_t SndPluginGetVolume(uint32_t token) {
  if (!token || token != s_token.load())
    return 0;
  ASSERT_MSG(s_instance.getVolume, "s_instance.getVolume");
  return s_instance.getVolume(token);
}
