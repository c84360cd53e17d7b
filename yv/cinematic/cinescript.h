// The cinematic script player: a compiled cut scene parsed into timed
// statements and camera keys, played scene by scene. Three camera channels
// (angle, field of view, look-at) are interpolated every frame; statements
// fire at their time (sounds, texts, animations, screen effects). The
// cinematic client owns the one script of a cut scene.
//
// Script bytes come from the game server and are outside input: a broken
// script is logged and keeps what parsed before it, never asserts.
// Threads: the UI thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

struct CinematicScript;

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  CINE_STATEMENTS = 95,
  CINE_SOUND_TYPES = 5,
  CINE_SOUND_CATEGORIES = 4,
  CINE_COLOURS = 10,

  // Speech handler of the sound scripts and the variable that says a
  // cinematic runs.
  CINE_SPEECH_HANDLER = 0x9f04894d,
  CINE_SOUND_VARIABLE = 0x302fd00d,
  CINE_TEXT_SPEECH = 754,

  // Key flags.
  CINE_KEY_EASE_IN = 0x01,
  CINE_KEY_DECREASE = 0x02,
  CINE_KEY_INCREASE = 0x04,
  CINE_KEY_EASE_OUT = 0x08,
  CINE_KEY_HOLD = 0x10,
  CINE_KEY_INTERPOLATE = 0x20,
  CINE_KEY_FOLLOW = 0x40,
  CINE_KEY_RESOLVED = 0x80,

  // Script flags.
  CINE_FLAG_LOOK_AT_MOVING = 0x02,
  CINE_FLAG_VOLUMES = 0x04,
  CINE_FLAG_STARTED = 0x08,
  CINE_FLAG_END = 0x10,

  // What one script may hold: the server's bytes are capped by the client,
  // the events that repeats make by this.
  CINE_REPEAT_EVENTS_MAX = 4096,
};

// UI messages of the script; payloads are arrays of MsgFieldValue words,
// except the camera shakes, whose plain floats the character client sends
// as well.
enum : uint32_t {
  UI_MSG_CINE_CAPTURE_CAMERA = 0x1000006e,  // {float *position, float *lookAt, float *fov}
  UI_MSG_CINE_EFFECT_2 = 0x10000070,        // float[2] {strength, seconds}
  UI_MSG_CINE_EFFECT_3 = 0x10000071,        // float[3] {strength, period, seconds}
  UI_MSG_CINE_TEXT = 0x10000076,            // {coded text, milliseconds}
  UI_MSG_CINE_TEXT_PAIR = 0x10000077,       // {text, text, value}
  UI_MSG_CINE_FADE = 0x1000007b,            // {f32 seconds}
  UI_MSG_CINE_COLOUR_FADE = 0x1000007c,     // {f32 seconds, ARGB, mode}
};

extern const float CINE_FOV_DEFAULT;  // 75 degrees

// ---------------------------------------------------------------------------
// Records (read by the client and by tests)

struct CineStatement {
  uint32_t id;
  uint32_t group;
  uint32_t scene;
  float time;     // seconds from the start of its scene
  uint32_t p[4];  // integers or float bits, as the statement's fields say
};
struct CineScene {
  uint32_t first;
  uint32_t count;
};
struct CineCameraAngle {
  float distance;
  float yaw;
  float pitch;
  uint32_t mode;
};

// ---------------------------------------------------------------------------
// The script

// Parses the bytes (null or empty: a script without statements), registers
// the speech handler and sets the sound variable.
CinematicScript *CineScriptCreate(uint32_t size, const uint8_t *bytes);
// Stops the script's sounds and lip sync, restores the bound characters'
// opacity, unregisters the handler, switches the screen effect off.
void CineScriptDestroy(CinematicScript *script);

// Message 260: binds a character token to an agent with its name.
void CineScriptBindCharacter(CinematicScript *script, uint32_t token, uint32_t agent,
                             const char16_t *name);
// Saves and resets the sound volumes and captures the game camera.
void CineScriptStart(CinematicScript *script);
// An index past the scene table does nothing.
void CineScriptStartScene(CinematicScript *script, uint32_t scene);
// Drops every pending key and statement and asks for the end.
void CineScriptFinish(CinematicScript *script);
void CineScriptRequestEnd(CinematicScript *script);
void CineScriptAdvance(CinematicScript *script, float elapsed);
// The camera after the last advance; CINE_FLAG_LOOK_AT_MOVING is added to
// *flags while the look-at moves.
void CineScriptCamera(CinematicScript *script, float position[3], float lookAt[3], float *fov,
                      uint32_t *flags);
void CineScriptRestoreVolumes(CinematicScript *script);

uint32_t CineScriptGetFlags(const CinematicScript *script);
// True while a fired statement waits for its time.
bool CineScriptHasPendingEvents(const CinematicScript *script);

// Reads for the client and for tests.
uint32_t CineScriptGetStatementCount(const CinematicScript *script);
const CineStatement *CineScriptGetStatement(const CinematicScript *script, uint32_t index);
uint32_t CineScriptGetSceneCount(const CinematicScript *script);
CineScene CineScriptGetScene(const CinematicScript *script, uint32_t scene);
// False for an undefined position token.
bool CineScriptGetPosition(const CinematicScript *script, uint32_t token, float out[3]);
// The agent of a bound character token, 0 when unbound.
uint32_t CineScriptGetCharacter(const CinematicScript *script, uint32_t token);
const char16_t *CineScriptGetString(const CinematicScript *script, uint32_t offset);
float CineScriptGetTime(const CinematicScript *script);
CineCameraAngle CineScriptGetCameraAngle(const CinematicScript *script);
float CineScriptGetFov(const CinematicScript *script);
uint32_t CineScriptGetGeneralEventCount(const CinematicScript *script);

// ---------------------------------------------------------------------------
// Seams: the map, agent views, sound and post-processing the statements
// drive. The defaults are the real modules; the terrain's update switch has
// no call of the map yet and is a logged no-op.

struct CineServices {
  // FrameBroadcastMessage; the payload is null or an array of words.
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  void (*log)(uint32_t severity, const char *text);
  uint32_t (*missionId)();

  float (*sndGetTypeVolume)(uint32_t type);
  void (*sndSetTypeVolume)(uint32_t type, float volume);
  void (*sndFadeTypeVolume)(uint32_t type, float scale, uint32_t ms);
  HHandle (*sndPlay)(const char16_t *file, uint32_t flags);
  HHandle (*sndPlay3d)(const char16_t *file, uint32_t flags, const float position[3]);
  void (*sndSetVolume)(HHandle sound, float volume);
  void (*sndStop)(HHandle sound, uint32_t fadeMs);
  void (*sndClose)(HHandle sound);
  void (*sndSetVariable)(uint32_t code, int32_t value);
  void (*sndRegisterHandler)(void (*proc)(void *param), uint32_t id, void *param);
  void (*sndUnregisterHandler)(uint32_t id);

  float (*terrainAltitude)(float x, float y);
  void (*mapFadeEnvironment)(uint32_t a, uint32_t b, float seconds);
  void (*terrainEnableUpdates)(uint32_t enable);

  bool (*avValidate)(uint32_t agent);
  void (*avGetPosition)(float out[3], uint32_t agent);
  float (*avGetHeight)(uint32_t agent);
  void (*avSetOpacity)(uint32_t agent, float opacity, uint32_t ms);
  void (*avSetLipSyncSound)(uint32_t agent, HHandle sound);
  void (*avStopLipSync)(uint32_t agent);
  void (*avStowItems)(uint32_t agent, bool stow);
  void (*avAnimate)(uint32_t agent, uint32_t sequence, bool loop, uint32_t offset);
  void (*avEndLoop)(uint32_t agent);
  void (*avPlaySequence)(uint32_t agent, uint32_t sequence, bool once);
  void (*avStopSequence)(uint32_t agent, uint32_t sequence);
  void (*avSetSequenceValue)(uint32_t agent, uint32_t sequence, float value);

  void (*postFadeIn)(float seconds);
  void (*postFadeOut)(float seconds);
  void (*postBloom)(float amount);
  void (*postMotionBlur)(float alpha, float zoom);
  void (*postTint)(float amount, uint32_t colour, float saturation);
};
// Null restores the defaults; returns the previous services.
const CineServices *CineSetServices(const CineServices *services);
// The real entries, which null restores (start-up installs them).
const CineServices *CineDefaultServices();
const CineServices *CineGetServices();
