// The modules the client's create, quit and focus handlers start and stop,
// replaceable by tests.
#pragma once

#include <cstdint>

#include "engine/event/event.h"
#include "engine/sound/sound.h"

struct LogQueue;

struct MainCliModules {
  // Create, in the handler's order.
  void (*textStart)(uint32_t strings, const uint32_t *stringFlags);
  void (*modelSetBuilderSwitch)(uint32_t value);
  void (*modelDisableImpostors)(bool disable);
  int32_t (*installGetTerritory)();
  void (*installSetTerritory)(uint32_t territory);
  bool (*dnStart)(bool install, bool image, bool updateOrRepair, uint32_t unused,
                  uint32_t hostFlags);
  void (*compositeLoadData)(const char16_t *path);
  bool (*gcInitialize)();  // on the file client's port
  // May take the start-up log queue over (and null the pointer). False when
  // the UI could not start; it has then asked its context to quit.
  bool (*uiStart)(LogQueue **logQueue, const uint8_t *loginBlock);
  void (*sndSetDevice)(uint32_t quality);
  void (*sndSetVariable)(uint32_t code, int32_t value);
  void (*sndLoadCategories)(const char16_t *path);
  void (*sndLoadReverb)(const char16_t *path);
  void (*sndInit)(uint32_t seed);
  void (*uiCreateRootFrame)();
  void (*modelForceFullDetail)(bool full);
  void (*dnCloseUpdateWindow)();

  // Focus and frame rate.
  void (*sndSetWindowState)(bool active);
  void (*uiRequestFrameRate)(uint32_t fps);  // 0: no limit of the client's own
  uint32_t (*grGetDeviceMode)();             // of the default device

  // Quit, in the handler's order.
  void (*prefFlushLocal)();
  void (*uiShutdown)();
  void (*agentClearAll)();
  void (*gcShutdown)();
  void (*compositeReleaseAll)();
  void (*modelShutdown)();
  void (*sndFreeCache)();

  // Start-up: whether a key of the OS layer's (0 Alt, 1 Ctrl, 2 Shift) is
  // held now.
  bool (*keyIsDown)(uint32_t key);
};

// Copied; null restores the client's own modules.
void MainCliSetModules(const MainCliModules *modules);
// The client's own modules, for the wiring test.
const MainCliModules &MainCliClientModules();

// Archive files the create handler loads.
enum : uint32_t {
  MAINCLI_FILE_COMPOSITE_DATA = 13290,
  MAINCLI_FILE_SOUND_REVERB = 174679,
  MAINCLI_FILE_SOUND_CATEGORIES = 174680,
  MAINCLI_TEXT_STRINGS = 100298,
};

// Sets the sound output and its variables from the options, before the
// sound system starts.
void MainCliChooseSoundOutput();

// The handlers the create handler registers.
void MainCliOnQuit(const EventRecord *event, const void *payload);
void MainCliOnActivate(const EventRecord *event, const void *payload);
void MainCliOnFocusGained(const EventRecord *event, const void *payload);
void MainCliOnFocusLost(const EventRecord *event, const void *payload);
void MainCliOnUpdate(const EventRecord *event, const void *payload);

// Installs the character client's services, its statistics host and its
// objects' host: the mission client's player and map, 3-D sounds at a
// point's ground, the preferences the server sets and the UI's broadcast.
// After PrefInitialize.
void MainCliInstallCharHosts();
struct CharCliStatHost;
struct CharCliObjHost;
struct CharCliPlayerHost;
struct CharCliChatHost;
// The statistics, objects', players' and chat hosts it installs.
const CharCliStatHost *MainCliCharStatHost();
const CharCliObjHost *MainCliCharObjHost();
const CharCliPlayerHost *MainCliCharPlayerHost();
const CharCliChatHost *MainCliCharChatHost();

// Binds the game UI's map services to the map, the agents and the agent
// views (the shell cannot reach them itself), and the agent views' art to
// the archive's file ids. After the composite views are installed.
void MainCliInstallMapServices();

// Binds the shell's character summary entries: the played character's
// summary, decoded as it enters and sent again to the login server when its
// look or place changed.
void MainCliInstallSummary();

// The sound calls of the character client's host, replaceable by tests.
struct AgentPoint;
struct MainCliCharSound {
  HSound (*play3d)(const char16_t *fileName, uint32_t flags, const float position[3],
                   float range);
  void (*stop)(HSound sound, uint32_t fadeMs);
  void (*close)(HSound sound);
  float (*altitude)(const AgentPoint &point);  // of the ground at the point
};
// Copied; null restores the client's own.
void MainCliSetCharSound(const MainCliCharSound *sound);

// Forgets the focus state (tests).
void MainCliResetForTest();
