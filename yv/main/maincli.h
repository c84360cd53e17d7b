// The client's start-up and shutdown around the executive's run loop, and
// the interactive context's create, quit and focus handlers that start and
// stop every client module.
//
// MainCliStartup and MainCliShutdown run on the first thread with no
// property context current; the handlers run on the interactive context's
// worker, the game thread.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

// The login block: the create argument of the interactive context, read by
// the UI start. Words are 32-bit little-endian; texts are UTF-16,
// terminated and cut to their field.
enum : uint32_t {
  MAINCLI_LOGIN_FLAGS = 0,
  MAINCLI_LOGIN_SOUND_EAX = 4,
  MAINCLI_LOGIN_SOUND_OPTIMIZE_STEREO = 8,
  MAINCLI_LOGIN_ACCOUNT = 12,  // MAINCLI_LOGIN_ACCOUNT_CHARS
  MAINCLI_LOGIN_KEY_CHORD = 524,  // 1 when Alt, Ctrl and Shift were held at start-up
  MAINCLI_LOGIN_POST_PROCESS = 528,
  MAINCLI_LOGIN_SOUND_GLOBAL_FOCUS = 532,
  MAINCLI_LOGIN_SOUND_HARDWARE_3D = 536,
  MAINCLI_LOGIN_PASSWORD = 540,  // MAINCLI_LOGIN_PASSWORD_CHARS
  MAINCLI_LOGIN_CHARACTER = 1052,  // MAINCLI_LOGIN_CHARACTER_CHARS
  MAINCLI_LOGIN_REFLECTIONS = 1092,
  MAINCLI_LOGIN_SHADOW_QUALITY = 1096,
  MAINCLI_LOGIN_TERRAIN_QUALITY = 1100,
  MAINCLI_LOGIN_TEXTURE_LOD = 1104,
  MAINCLI_LOGIN_NO_LOD = 1108,
  MAINCLI_LOGIN_VOL_MASTER = 1112,
  MAINCLI_LOGIN_VOL_MUSIC = 1116,
  MAINCLI_LOGIN_VOL_BACKGROUND = 1120,
  MAINCLI_LOGIN_VOL_DIALOG = 1124,
  MAINCLI_LOGIN_VOL_EFFECT = 1128,
  MAINCLI_LOGIN_VOL_UI = 1132,
  MAINCLI_LOGIN_SOUND_QUALITY = 1136,
  MAINCLI_LOGIN_BLOCK_BYTES = 1140,

  MAINCLI_LOGIN_ACCOUNT_CHARS = 256,
  MAINCLI_LOGIN_PASSWORD_CHARS = 256,
  MAINCLI_LOGIN_CHARACTER_CHARS = 20,
};

// Frame rate the client asks for while its window lacks the keyboard focus.
constexpr uint32_t MAINCLI_BACKGROUND_FPS = 60;

// ---- First thread ---------------------------------------------------------

// Prepares the process, reads the options, checks the installation, opens
// the archive, loads the preferences and creates the interactive context.
// Every path that ends without a game asks for quit, so IoRun returns. False
// only when the system refused a thread (errno set); quit is asked then too.
bool MainCliStartup();
// After IoRun: stops the download module, closes the start-up log queue and
// runs what the installer asked for at exit.
void MainCliShutdown();

// Fills the login block from the options and the preferences (which must be
// loaded). The password is in it: the caller wipes it once it is handed on.
void MainCliFillLoginBlock(uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES]);

// ---- Interactive context --------------------------------------------------

// The create handler (start event): registers the client's handlers and
// starts every module in order; a module that fails asks for quit.
void MainCliOnCreate(const EventRecord *event, const void *payload);
