// The client's start-up, shutdown and interactive-context handlers.
#include "yv/main/maincli.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe.h"
#include "base/os/exe/exetime.h"
#include "base/os/install/ininstall.h"
#include "base/os/osinput.h"
#include "base/os/osmain.h"
#include "base/os/ospatch.h"
#include "base/os/ospath.h"
#include "base/os/survey.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/gr/grdev.h"
#include "engine/model/model.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/composite/view/cpsview.h"
#include "yv/const/const.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/fcsrv.h"
#include "yv/download/download.h"
#include "yv/lang/langapi.h"
#include "yv/main/maincli_internal.h"
#include "yv/main/maininst.h"
#include "yv/main/mainwire.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcconn.h"
#include "yv/param/param.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uiapi.h"

namespace {

// Preferences the login block and the create handler read.
enum : uint32_t {
  // Row numbers are counted separately per kind, so the same number can mean two things: 2 is both
  // an enum row and a string row here. The prefix says which getter a constant belongs to; passing
  // it to another getter compiles but reads an unrelated preference.
  PREF_ENUM_REFLECTIONS = 2,
  PREF_ENUM_SHADOW_QUALITY = 4,
  PREF_ENUM_TERRAIN_QUALITY = 5,
  PREF_FLAG_POST_PROCESS = 44,
  PREF_FLAG_SOUND_EAX = 54,
  PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,
  PREF_FLAG_SOUND_HARDWARE_3D = 56,
  PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,
  PREF_FLAG_NO_LOD = 84,
  PREF_STRING_EMAIL = 0,
  PREF_STRING_SECURITY_CHARACTER_NAME = 2,
  PREF_VALUE_SOUND_QUALITY = 19,
  PREF_VALUE_TERRITORY = 21,
  PREF_VALUE_TEXTURE_LOD = 22,
  PREF_VALUE_VOL_BACKGROUND = 24,
  PREF_VALUE_VOL_DIALOG = 25,
  PREF_VALUE_VOL_EFFECT = 26,
  PREF_VALUE_VOL_MUSIC = 27,
  PREF_VALUE_VOL_UI = 28,
  PREF_VALUE_VOL_MASTER = 39,
};

// Crash dialog texts are embedded texts 42 to 51.
constexpr uint32_t TEXTEMB_CRASH_DIALOG_FIRST = 42;
// Highest territory the create handler accepts as installed; 0 to 6 are kept, and -1 or 7 is
// replaced by the preference.
constexpr uint32_t TERRITORY_MAX = 6;

// Client state: the first thread owns it at start-up and shutdown, the game
// thread in between, never both at once.
LogQueue *s_logQueue;
// Set just before the download module is enabled, so MainCliShutdown calls DnStop only when
// start-up got that far and not after an early exit.
bool s_downloadStarted;
// Last state given to SetFocus. Only 1 counts as focused; every other value gets the background
// treatment.
uint32_t s_focus;

// ---- The client's own modules --------------------------------------------

// Both switches nest; the start-up only ever pushes them.
void ModelNoImpostors(bool disable) {
  // False does nothing and does not undo an earlier push. Playback combined with the full-detail
  // option pushes twice.
  if (disable)
    ModelDisableImpostors(1);
}

void ModelFullDetail(bool full) {
  if (full)
    ModelForceFullDetail(1);
}

// Whatever agents are left go without notices: the UI that would hear them
// has shut down.
void AgentClearAll() {
  AgentRemoveAll(false);
}

bool GcStart() {
  return GcInitialize(FileCliGetServerPort());
}

// The game UI takes the login block; the start-up log queue stays ours.
bool UiStart(LogQueue **, const uint8_t *loginBlock) {
  // Passing null for the queue leaves s_logQueue set, so MainCliShutdown still closes it.
  return UiInitialize(nullptr, loginBlock);
}

uint32_t GrDefaultMode() {
  return GrDeviceGetMode(nullptr);
}

void SndLoadReverb(const char16_t *path) {
  SndLoadEaxFile(path);
}

// Frees the caches with everything else: the sound system is not used again
// once the context quits.
void SndFreeAll() {
  SndShutdown();
}

// The composite data has one file of its own; a missing or corrupt one is
// logged and the composites show their default models.
void CompositeLoad(const char16_t *) {
  CompositeLoadData();
}

bool KeyIsDown(uint32_t key) {
  return OsKeyIsDown(key);
}

// Filled by position, so the order must match the fields of MainCliModules. Entries with the same
// signature, such as UiShutdown and GcShutdown, can be swapped without a compile error.
const MainCliModules CLIENT_MODULES = {
    TextStartup,
    ModelSetBuildSwitch,
    ModelNoImpostors,
    InstallGetTerritory,
    InstallSetTerritory,
    DnStart,
    CompositeLoad,
    GcStart,
    UiStart,
    SndSetDevice,
    SndSetVariable,
    SndLoadCategories,
    SndLoadReverb,
    SndInit,
    UiCreateRoot,
    ModelFullDetail,
    DnCloseUpdateWindow,
    SndSetWindowState,
    UiSetFrameRateCap,
    GrDefaultMode,
    PrefFlushLocal,
    UiShutdown,
    AgentClearAll,
    GcShutdown,
    CompositeReleaseAll,
    ModelShutdown,
    SndFreeAll,
    KeyIsDown,
};
// The working copy the handlers call through; MainCliSetModules replaces it as a whole.
MainCliModules s_modules = CLIENT_MODULES;

// ---- Login block ----------------------------------------------------------

void PutText(uint8_t *block, uint32_t offset, uint32_t chars, const char16_t *text) {
  // Copies at most chars - 1 units, then zeroes the rest of the field, which both terminates the
  // text and clears stale bytes. With chars 20, a 25-unit name keeps 19 units and the memset
  // writes the last 2 bytes; an empty text zeroes all 40.
  uint32_t n = 0;
  for (; n + 1 < chars && text[n]; ++n)
    BytePutLe16(block + offset + 2 * n, text[n]);
  memset(block + offset + 2 * n, 0, 2 * (chars - n));
}

// ---- Focus ----------------------------------------------------------------

void SetFocus(uint32_t state) {
  // A repeated state ends here, so activation and focus events that report the same change reach
  // the sound system and the UI once.
  if (state == s_focus)
    return;
  s_focus = state;
  s_modules.sndSetWindowState(state == 1);
  s_modules.uiRequestFrameRate(state == 1 ? 0 : MAINCLI_BACKGROUND_FPS);
}

// ---- Create steps ---------------------------------------------------------

void SeedRandom() {
  // Mixes both halves of the clock into two different words. The shifted term in b is the low 32
  // bits of fileTime >> 10. For hi = 1 and lo = 0x400, a is 0xFFFFFBFE, the shifted term is
  // 0x00400001 and b is 0xFFBFFBFE.
  uint64_t fileTime = ExeTimeGetFileTime();
  uint32_t lo = (uint32_t)fileTime, hi = (uint32_t)(fileTime >> 32);
  uint32_t a = ~hi ^ lo;
  uint32_t b = ((hi << 22) | (lo >> 10)) ^ ~lo;
  uint8_t bytesA[4], bytesB[4];
  // Written out in little-endian order so that the hashes do not depend on the machine's byte
  // order.
  BytePutLe32(bytesA, a);
  BytePutLe32(bytesB, b);
  RandomSeed(HashBytes(bytesB, 4), HashBytes(bytesA, 4));
}

}  // namespace

// The first option that names an output wins; "sndfastbuf" only sets its
// variable.
void MainCliChooseSoundOutput() {
  // With no option set, no call is made and the device stays as it was. Being last in the chain,
  // "sndfastbuf" has no effect when combined with an option above it. The two variable-and-device
  // pairs set the variable first.
  if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
    s_modules.sndSetDevice(SND_DEVICE_NONE);
  } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
    s_modules.sndSetDevice(SND_DEVICE_MUTE);
  } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
    s_modules.sndSetDevice(SND_DEVICE_DS);
  } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
    s_modules.sndSetVariable(SND_VAR_OUTPUT_ASIO, 1);
    s_modules.sndSetDevice(SND_DEVICE_FMOD);
  } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
    s_modules.sndSetVariable(SND_VAR_OUTPUT_WINMM, 1);
    s_modules.sndSetDevice(SND_DEVICE_FMOD);
  } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
    s_modules.sndSetVariable(SND_VAR_FAST_BUFFER, 1);
  }
}

namespace {

void StartSound() {
  // The output must be settled before sndInit, which comes last, after the categories and the
  // reverb file have been handed over.
  MainCliChooseSoundOutput();
  char16_t path[4];
  FileIdToPath(MAINCLI_FILE_SOUND_CATEGORIES, path);
  s_modules.sndLoadCategories(path);
  FileIdToPath(MAINCLI_FILE_SOUND_REVERB, path);
  s_modules.sndLoadReverb(path);
  s_modules.sndInit(0);
}

}  // namespace

// ---- First thread -----------------------------------------------------------

bool MainCliStartup() {
  MainInstallServices();
  PathSetCurrentToProgramDir();
  UrlSetLanguage((int32_t)OsGetUserLanguage());
  for (uint32_t i = 0; i < ERR_DIALOG_TEXTS; ++i)
    ErrSetDialogText(i, ConstTxtEmbGet(TEXTEMB_CRASH_DIALOG_FIRST + i));
  s_logQueue = LogQueueOpen(0);
  // The audible devices are chosen before sound starts (after the UI).
  SndInstallOutputDevices();
  if (!ThreadWatchdog(1, 0) || !IoInitialize()) {
    // EventQuit may change errno, and the caller is promised the cause of the failure, so it is
    // saved across the call.
    int cause = errno;
    EventQuit();
    errno = cause;
    return false;
  }
  ParamInitialize();
  if (ParamGetFlag(PARAM_FLAG_EXIT)) {
    // Returns true although no game follows: false is kept for a refused thread, and the quit
    // request is what ends the run loop.
    EventQuit();
    return true;
  }

  DnInstallerInitialize();
  char16_t folder[MAX_PATH];
  InstallGetUserDataPath(folder, MAX_PATH);
  // Has to precede the diagnostics branch, which reads the folder back to place its report.
  OsSetDataFolder(folder);

  if (ParamGetFlag(PARAM_FLAG_DIAG)) {
    char16_t report[MAX_PATH];
    if (!OsGetDataFolder(MAX_PATH, folder))
      folder[0] = 0;
    PathCombine(report, folder, DIAG_REPORT_NAME, MAX_PATH);
    DiagRun(report);
    EventQuit();
    return true;
  }

  if (!MainInstCheck(0)) {
    EventQuit();
    return true;
  }
  if (const char16_t *authsrv = ParamGetString(PARAM_STRING_AUTHSRV); *authsrv)
    GcSetAuthServer(authsrv);
  s_downloadStarted = true;
  DnSetEnabled(true);
  uint32_t startupFiles = 0;
  const uint32_t *startupFileIds = UiGetStartupFiles(&startupFiles);
  // The list is handed over before DnOpenArchive, the first step that can act on it.
  DnSetStartupFiles(startupFileIds, startupFiles);
  if (!DnOpenArchive()) {
    EventQuit();
    return true;
  }

  LangInitialize();
  PrefInitialize();
  // Character views show composite models from here on.
  CompositeViewInstall(true);
  MainCliInstallWiring();
  uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES];
  // Needs ParamInitialize and PrefInitialize to have run, since empty options fall back to stored
  // preferences.
  MainCliFillLoginBlock(block);
  EventContextCreate(MainCliOnCreate, MAINCLI_LOGIN_BLOCK_BYTES, block, nullptr);
  // The context keeps its own copy until the UI has taken it.
  explicit_bzero(block, sizeof(block));
  return true;
}

void MainCliShutdown() {
  if (s_downloadStarted) {
    s_downloadStarted = false;
    DnStop();
  }
  // The pointer can already be null: uiStart is allowed to take the queue over and clear it, and
  // closing it here as well would be a second close.
  if (s_logQueue) {
    LogQueueClose(s_logQueue);
    s_logQueue = nullptr;
  }
  if (ParamGetFlag(PARAM_FLAG_MCE))
    OsRelaunchMediaCenter();
  InstallRelaunchElevated();
}

void MainCliFillLoginBlock(uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES]) {
  // A non-empty option wins over the stored preference. The pointers are asserted first because
  // the emptiness tests read through them.
  const char16_t *email = ParamGetString(PARAM_STRING_EMAIL);
  const char16_t *character = ParamGetString(PARAM_STRING_CHARACTER);
  ASSERT_MSG(email, "email");
  ASSERT_MSG(character, "securityCharacterName");
  if (!*email)
    email = PrefGetString(PREF_STRING_EMAIL);
  if (!*character)
    character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
  // The keys are sampled at this moment, Alt, Ctrl and Shift in turn, so the chord counts only if
  // all are still held when the block is filled.
  bool chord = s_modules.keyIsDown(0) && s_modules.keyIsDown(1) && s_modules.keyIsDown(2);

  // Each row ties a field's offset to the getter for its kind of preference. A new word needs its
  // offset in the header and a row here, or its bytes stay unset.
  static const struct {
    uint32_t offset;
    uint32_t (*get)(uint32_t pref);
    uint32_t pref;
  } WORDS[] = {
      {MAINCLI_LOGIN_SOUND_EAX, PrefGetFlag, PREF_FLAG_SOUND_EAX},
      {MAINCLI_LOGIN_SOUND_OPTIMIZE_STEREO, PrefGetFlag, PREF_FLAG_SOUND_OPTIMIZE_STEREO},
      {MAINCLI_LOGIN_POST_PROCESS, PrefGetFlag, PREF_FLAG_POST_PROCESS},
      {MAINCLI_LOGIN_SOUND_GLOBAL_FOCUS, PrefGetFlag, PREF_FLAG_SOUND_GLOBAL_FOCUS},
      {MAINCLI_LOGIN_SOUND_HARDWARE_3D, PrefGetFlag, PREF_FLAG_SOUND_HARDWARE_3D},
      {MAINCLI_LOGIN_REFLECTIONS, PrefGetEnum, PREF_ENUM_REFLECTIONS},
      {MAINCLI_LOGIN_SHADOW_QUALITY, PrefGetEnum, PREF_ENUM_SHADOW_QUALITY},
      {MAINCLI_LOGIN_TERRAIN_QUALITY, PrefGetEnum, PREF_ENUM_TERRAIN_QUALITY},
      {MAINCLI_LOGIN_TEXTURE_LOD, PrefGetValue, PREF_VALUE_TEXTURE_LOD},
      {MAINCLI_LOGIN_NO_LOD, PrefGetFlag, PREF_FLAG_NO_LOD},
      {MAINCLI_LOGIN_VOL_MASTER, PrefGetValue, PREF_VALUE_VOL_MASTER},
      {MAINCLI_LOGIN_VOL_MUSIC, PrefGetValue, PREF_VALUE_VOL_MUSIC},
      {MAINCLI_LOGIN_VOL_BACKGROUND, PrefGetValue, PREF_VALUE_VOL_BACKGROUND},
      {MAINCLI_LOGIN_VOL_DIALOG, PrefGetValue, PREF_VALUE_VOL_DIALOG},
      {MAINCLI_LOGIN_VOL_EFFECT, PrefGetValue, PREF_VALUE_VOL_EFFECT},
      {MAINCLI_LOGIN_VOL_UI, PrefGetValue, PREF_VALUE_VOL_UI},
      {MAINCLI_LOGIN_SOUND_QUALITY, PrefGetValue, PREF_VALUE_SOUND_QUALITY},
  };
  BytePutLe32(block + MAINCLI_LOGIN_FLAGS, 0);
  BytePutLe32(block + MAINCLI_LOGIN_KEY_CHORD, chord ? 1 : 0);
  for (const auto &word : WORDS)
    BytePutLe32(block + word.offset, word.get(word.pref));
  // The fields meet without overlap: the account's 256 units end at 12 + 512 = 524, the password's
  // at 540 + 512 = 1052 and the character's at 1052 + 40 = 1092. Together with the 19 words this
  // writes all 1140 bytes, so the caller need not clear the block first.
  PutText(block, MAINCLI_LOGIN_ACCOUNT, MAINCLI_LOGIN_ACCOUNT_CHARS, email);
  PutText(block, MAINCLI_LOGIN_PASSWORD, MAINCLI_LOGIN_PASSWORD_CHARS,
          ParamGetString(PARAM_STRING_PASSWORD));
  PutText(block, MAINCLI_LOGIN_CHARACTER, MAINCLI_LOGIN_CHARACTER_CHARS, character);

  // The options hide the whole password from recordings; the block holds it
  // cut, which that text would no longer match.
  char16_t cut[MAINCLI_LOGIN_PASSWORD_CHARS];
  // Cut to the same field size as the block's password, so that the hidden text equals what the
  // block holds. An empty password is skipped, as there is nothing to hide.
  StrCopy(cut, ParamGetString(PARAM_STRING_PASSWORD), MAINCLI_LOGIN_PASSWORD_CHARS);
  if (*cut)
    EventRecordHideText(cut);
  explicit_bzero(cut, sizeof(cut));
}

// ---- Interactive context ----------------------------------------------------

void MainCliOnCreate(const EventRecord *event, const void *payload) {
  // The login block follows the event's own head, so the payload must hold both before anything is
  // read from it.
  ASSERT(event->bytes >= sizeof(EventStartHead) + MAINCLI_LOGIN_BLOCK_BYTES);
  // Registered before any module starts, so the handler is in place when a module below fails and
  // quit is asked for. MainCliOnQuit then runs its whole list, so a stop function must accept a
  // module that never started.
  EventHandlerRegister(EVENT_QUIT, MainCliOnQuit, 0);
  EventHandlerRegister(EVENT_ACTIVATE, MainCliOnActivate, 0);
  EventHandlerRegister(EVENT_FOCUS_GAINED, MainCliOnFocusGained, 0);
  EventHandlerRegister(EVENT_FOCUS_LOST, MainCliOnFocusLost, 0);
  EventHandlerRegister(EVENT_UPDATE, MainCliOnUpdate, 0);
  // Matches the initial s_focus of 0: the client counts as unfocused until an event says
  // otherwise.
  EventSetFrameRateCap(MAINCLI_BACKGROUND_FPS);
  SeedRandom();

  static_assert((uint32_t)MAINCLI_TEXT_STRINGS == (uint32_t)CONST_TEXT_NONE);
  uint32_t flagCount;
  s_modules.textStart(MAINCLI_TEXT_STRINGS, ConstTextGetStringFlags(&flagCount));
  s_modules.modelSetBuilderSwitch(1);
  if (EventIsPlayback())
    s_modules.modelDisableImpostors(true);
  // Compared as signed, so a negative result also falls back to the preference.
  int32_t territory = s_modules.installGetTerritory();
  if (territory < 0 || territory > (int32_t)TERRITORY_MAX)
    s_modules.installSetTerritory(PrefGetValue(PREF_VALUE_TERRITORY));

  // The modules below load from the archive and use the file client's port, so a failure here ends
  // the handler before any of them starts.
  if (!s_modules.dnStart(!MainInstIsInstalledCopy(), ParamGetFlag(PARAM_FLAG_IMAGE) != 0,
                         ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR), 0,
                         (uint32_t)ParamGetFlag(PARAM_FLAG_FQDN))) {
    EventQuit();
    return;
  }
  char16_t path[4];
  FileIdToPath(MAINCLI_FILE_COMPOSITE_DATA, path);
  s_modules.compositeLoadData(path);
  if (!s_modules.gcInitialize()) {
    EventQuit();
    return;
  }

  // The UI copies what it needs; the password in the event's copy is wiped
  // at once, so it outlives neither the login's start nor the queue's block.
  uint8_t *block = (uint8_t *)payload + sizeof(EventStartHead);
  // The block is written to below although the payload arrives const. The wipe comes before the
  // result is tested, so a failed UI start clears the password too.
  bool uiStarted = s_modules.uiStart(&s_logQueue, block);
  explicit_bzero(block + MAINCLI_LOGIN_PASSWORD, 2 * MAINCLI_LOGIN_PASSWORD_CHARS);
  // No EventQuit here: a UI that cannot start has already asked for quit itself.
  if (!uiStarted)
    return;

  StartSound();
  s_modules.uiCreateRootFrame();
  MainCliEnableKeyState();
  if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
    s_modules.modelForceFullDetail(true);
    s_modules.modelDisableImpostors(true);
  }
  // Comes last, so the update window stays up until the root frame exists.
  s_modules.dnCloseUpdateWindow();
}

void MainCliOnQuit(const EventRecord *, const void *) {
  // Preferences are flushed while every module is still up. The UI goes before the agents it
  // listens to, and the sound system goes last.
  s_modules.prefFlushLocal();
  s_modules.uiShutdown();
  s_modules.agentClearAll();
  s_modules.gcShutdown();
  s_modules.compositeReleaseAll();
  s_modules.modelShutdown();
  s_modules.sndFreeCache();
}

void MainCliOnActivate(const EventRecord *, const void *payload) {
  // In any other device mode activation is ignored, and only the focus events change the state.
  if (s_modules.grGetDeviceMode() != 0)
    return;
  uint32_t active;
  // Copied out because the payload is untyped bytes with no promised alignment.
  memcpy(&active, payload, sizeof(active));
  SetFocus(active);
}

void MainCliOnFocusGained(const EventRecord *, const void *) {
  SetFocus(1);
}

void MainCliOnFocusLost(const EventRecord *, const void *) {
  // Matters for states other than 0 and 1, which an activation can store: a state of 2 stays 2
  // here, while 1 drops to 0.
  if (s_focus == 1)
    SetFocus(0);
}

void MainCliOnUpdate(const EventRecord *, const void *) {
  // Asks again on each update event even when the focus has not changed, which SetFocus would
  // skip.
  s_modules.uiRequestFrameRate(s_focus == 1 ? 0 : MAINCLI_BACKGROUND_FPS);
}

void MainCliSetModules(const MainCliModules *modules) {
  // The whole table is replaced, not merged, and the handlers call entries without a null check,
  // so a test must fill each entry its path reaches.
  s_modules = modules ? *modules : CLIENT_MODULES;
}

const MainCliModules &MainCliClientModules() {
  // Returns the constant table, not s_modules, so a replacement set by a test does not show here.
  return CLIENT_MODULES;
}

void MainCliResetForTest() {
  // Writes the state directly, so no sound or frame-rate call is made; replaced modules stay in
  // place.
  s_focus = 0;
}
