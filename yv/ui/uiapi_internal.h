// The neighbours the UI shell calls, gathered in one table so that tests
// replace them: the game view's camera and context, the agent views, the
// model effects file, the map's terrain re-apply and the toolkit's UI
// visibility and language.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/event/event.h"

typedef HHandle HGrDevice;
struct ConstFont;

struct UiServices {
  // Options of the command line, and the UI state (the game frame's answer).
  uintptr_t (*paramFlag)(uint32_t id);
  uint32_t (*paramValue)(uint32_t id);
  uint32_t (*getState)();

  // Event system and alerts.
  void (*setFrameRateCap)(uint32_t fps);
  void (*postQuit)();
  void (*eventRegister)(uint32_t id, EventProc proc);
  void (*eventUnregister)(uint32_t id, EventProc proc);
  void (*alertShow)(uint32_t textEmb, uint32_t urlId);
  bool (*alertAsk)(uint32_t messageEmb, uint32_t questionEmb, uint32_t urlId);

  // Graphics device.
  void (*deviceSetDefault)(HGrDevice device);
  void (*deviceDisableCaps)(HGrDevice device, uint32_t bits);
  bool (*windowMinimize)(HGrDevice device);
  void (*windowRestore)(HGrDevice device);

  // UI toolkit and text.
  void (*frameInitialize)(HGrDevice device);
  void (*frameShutdown)();
  void (*frameShowUi)(bool show);
  void (*frameSetLanguage)(uint32_t language, uint32_t flags);
  void (*frameSetUiScale)(int32_t scale);
  void (*frameSetKeyRemapTable)(uint32_t count, const uint32_t *table);
  void (*frameRegisterFont)(uint32_t fontId, const ConstFont *font, const uint32_t (*ranges)[2]);
  void (*frameRegisterTextStyle)(uint32_t style, uint32_t fontId, uint32_t argb);
  void (*frameLoadFormFile)(uint32_t fileId);
  // The inline-image art of markup text: the art file id, 0 for none.
  void (*setMarkupIconArt)(uint32_t fileId);
  void (*textSetLanguage)(uint32_t language);
  void (*textSetFileRequestHandler)(void (*handler)(uint32_t fileId), uint32_t limit);
  void (*textSetLanguageFiles)(uint32_t language, uint32_t count, const uint32_t *fileIds);

  // Login client, installation, system.
  uint32_t (*gcGetAccountTerritory)();
  uint32_t (*gcGetTerritory)();
  void (*gcSetLanguage)(uint32_t language);
  bool (*gcIsAuthConnected)();
  void (*gcLoginRenew)();
  void (*gcRequestDistrictCounts)(uint32_t gameType, uint32_t mapId, uint32_t key);
  int32_t (*installGetTerritory)();
  uint32_t (*osGetUserLanguage)();
  void (*urlSetLanguage)(int32_t language);
  void (*dnRequestFile)(uint32_t fileId, uint32_t flags);

  // Mission client.
  bool (*mcIsGameMaster)();
  bool (*mcIsTerritoryType56)();
  uint32_t (*mcGetDistrictLanguage)();
  // The map and district the player is in (MISSIONS and 0 without a map).
  uint32_t (*mcGetMissionId)();
  int32_t (*mcGetDistrict)();
  uint32_t (*mcGetGameType)(uint32_t mapId);
  void (*mcSetPrimaryLanguage)(uint32_t language);
  void (*mcSetAlternateLanguage)(uint32_t language);

  // Sound.
  void (*sndSetOwnerWindow)(void *window);
  void (*sndSetMasterVolume)(float volume);
  void (*sndSetTypeVolume)(uint32_t type, float volume);
  void (*sndSetQuality)(int32_t level);
  void (*sndSetOptimizeStereo)(bool on);
  void (*sndSetHardware3d)(bool on);
  void (*sndSetEax)(bool on);
  void (*sndSetGlobalFocus)(bool on);

  // Map, camera, agents, models.
  void (*mapSetPref)(uint32_t index, uint32_t value);
  void (*mapApplyTerrainPrefs)();
  void (*gmSetCameraFov)(float fov);
  void (*gmSetCameraRotationSpeed)(float factor);
  void (*avSetShadowPref)(uint32_t kind, uint32_t value);
  void (*avHideAll)();
  void (*postProcInit)();
  void (*postProcShutdown)();
  void (*impostorStart)();
  void (*impostorStop)();
  void (*modelEffectsLoad)(uint32_t fileId);

  // The game view's per-account context and preference lists.
  void (*gmContextCreate)();
  void (*gmContextDestroy)();
  void (*gmContextReset)();
  void (*gmPrefGetValueList)(uint32_t listKind, const uint32_t **values, uint32_t *count);

  // Account client.
  uint32_t (*accountFeatureGetRemaining)(uint32_t feature);
  // The mission client's host, which the game frame needs; the shell's
  // calls handed to the root and game frames, and taken back.
  void (*startMissionClient)();
  void (*bindShell)();
  void (*unbindShell)();

  // Territories and maps: whether an account of a territory may visit a
  // territory (-2 the international one); a map's type column.
  bool (*territoryIsReachable)(uint32_t accountTerritory, int32_t territory);
  uint32_t (*mapGetType)(uint32_t mapId);
};

// Preferences the shell reads and writes, by kind and index.
enum : uint32_t {
  UI_PREF_ENUM_MULTI_SAMPLE = 1,
  UI_PREF_ENUM_SHADER_QUALITY = 3,
  UI_PREF_ENUM_UI_SCALE = 6,
  UI_PREF_ENUM_FPS_LIMIT = 7,
  UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
  UI_PREF_FLAG_WINDOWED = 46,
  UI_PREF_FLAG_VERTICAL_SYNC = 65,
  UI_PREF_FLAG_WINDOWED_FULLSCREEN = 83,
  UI_PREF_VALUE_DISTRICT_LANGUAGE = 3,
  UI_PREF_VALUE_DISTRICT_TERRITORY = 4,
  UI_PREF_VALUE_FULLSCREEN_GAMMA = 8,
  UI_PREF_VALUE_LANGUAGE = 10,
  UI_PREF_VALUE_LANGUAGE_AUDIO = 11,
  UI_PREF_VALUE_LAST_DEVICE = 12,
  UI_PREF_VALUE_REFRESH = 13,
  UI_PREF_VALUE_SCREEN_SIZE_X = 14,
  UI_PREF_VALUE_SCREEN_SIZE_Y = 15,
  UI_PREF_VALUE_TEXTURE_LOD = 22,
  UI_PREF_VALUE_TEX_FILTER_MODE = 23,
  UI_PREF_VALUE_WINDOW_POS_X = 30,
  UI_PREF_VALUE_WINDOW_POS_Y = 31,
  UI_PREF_VALUE_WINDOW_SIZE_X = 32,
  UI_PREF_VALUE_WINDOW_SIZE_Y = 33,
  UI_PREF_VALUE_CAMERA_FOV = 36,
  UI_PREF_VALUE_CAMERA_ROTATION_SPEED = 37,
  UI_PREF_VALUE_SCREEN_BORDERLESS = 38,
};

// The mission client's host, installed by the UI start; one word of a
// mission's constant record for it.
void UiStartMissionClient();
uint32_t UiMissionWord(uint32_t missionId, uint32_t word);

void UiBindShellServices();
void UiUnbindShellServices();

// The root frame's procedure.
typedef int32_t (*FrameProc)(const struct FrameMsgHdr *hdr, void *param, void *extra);
FrameProc UiRootProcForCreate();

// Members bound where the neighbours' headers may be included.
void UiBindMissionServices(UiServices *services);
void UiBindTextServices(UiServices *services);

// The table in use; tests edit it and put it back with UiResetServices.
UiServices *UiServicesEdit();
const UiServices &UiSvc();
void UiResetServices();

// Graphics device interface UiDeviceCreate asks for: 0, the default back
// end, unless a test names another.
void UiDeviceSetInterfaceForTest(uint32_t interfaceId);

// The language state and the UI context back to not started (tests).
void UiLanguageResetForTest();
void UiStartResetForTest();
