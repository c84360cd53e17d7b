// Sound scripts: compiled files that play other sound files with computed
// volume, pan, pitch, envelopes, 3-D mode, category and timing, start music,
// read and write the sound variables and wait between steps. The compiled
// code is shared through the sample cache; every scripted instance owns one
// context that runs it. Main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/sound/sound.h"

typedef HHandle HSndScriptCode;
typedef HHandle HSndScriptContext;

// Container type and chunks of a script file.
constexpr uint8_t SND_SCRIPT_CONTAINER_TYPE = 8;
enum : uint32_t {
  SND_SCRIPT_CHUNK_NAMES = 1,  // UTF-16 names, each ended by a zero
  SND_SCRIPT_CHUNK_CODE = 2,
};

// Operation codes; each is one byte followed by its operands.
enum : uint8_t {
  SND_OP_LOAD_LOCAL = 0,   // u8 local index
  SND_OP_STORE_LOCAL = 1,  // u8 local index
  SND_OP_PUSH = 2,         // s32 immediate
  SND_OP_POP = 3,
  SND_OP_ADD = 4,
  SND_OP_SUB = 5,
  SND_OP_LESS = 6,
  SND_OP_JUMP_ZERO = 7,      // u16 code offset
  SND_OP_JUMP_NOT_ZERO = 8,  // u16 code offset
  SND_OP_JUMP = 9,           // u16 code offset
  SND_OP_END = 10,
  SND_OP_WAIT = 11,
  SND_OP_RANDOM = 12,
  SND_OP_PLAY = 13,
  SND_OP_PAN = 14,
  SND_OP_VOLUME = 15,
  SND_OP_PITCH = 16,
  SND_OP_3D_MODE = 17,
  SND_OP_CHECK_0_4 = 18,
  SND_OP_DURATION = 19,
  SND_OP_VOLUME_KEY = 20,
  SND_OP_PAN_KEY = 21,
  SND_OP_PITCH_KEY = 22,
  SND_OP_VOLUME_MB = 23,
  SND_OP_CATEGORY = 24,
  SND_OP_MUSIC_MODE = 25,
  SND_OP_MUSIC_START = 26,
  SND_OP_WAIT_CHILDREN = 27,
  SND_OP_EQUAL = 28,
  SND_OP_ENVIRONMENT = 29,
  SND_OP_MUSIC_EXISTS = 30,
  SND_OP_MUSIC_STOP_ALL = 31,
  SND_OP_SET_MUSIC = 32,
  SND_OP_IMPORTANT = 33,
  SND_OP_MUSIC_ID = 34,
  SND_OP_MUSIC_ID_BIT = 35,
  SND_OP_METER = 36,
  SND_OP_CALL_HANDLER = 37,
  SND_OP_MUSIC_STOP = 38,
  SND_OP_RANDOM_OTHER = 39,
  SND_OP_NOT_EQUAL = 40,
  SND_OP_FADE_TYPE = 41,
  SND_OP_FADE_ENVIRONMENT = 42,
  SND_OP_RANGE = 43,
  SND_OP_SET_PARAM = 44,
  SND_OP_GET_PARAM = 45,
  SND_OP_SET_VARIABLE = 46,
  SND_OP_GET_VARIABLE = 47,
  SND_OP_COUNT = 48,
};

constexpr uint32_t SND_SCRIPT_STACK = 32;
constexpr uint32_t SND_SCRIPT_LOCALS = 32;
// Operations one run may execute; a script that has not waited by then ends.
constexpr uint32_t SND_SCRIPT_MAX_OPS_PER_RUN = 499;

// Compiles a script file; null (logged) when the container holds nothing
// usable. The names resolve against the file's folder.
HSndScriptCode SndScriptLoad(const char16_t *fileName, HRiff riff);

HSndScriptContext SndScriptCreate(HSndScriptCode code, const float position[3], float range,
                                  uint32_t ownerFlags);
// Runs until the script waits or ends: the ms until the next run, 0 when
// the script and everything it started have finished.
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptSetPosition(HSndScriptContext context, const float position[3]);
void SndScriptSetVolume(HSndScriptContext context, float volume);
int32_t SndScriptGetEnvironment(HSndScriptContext context);
bool SndScriptTakeEnvironmentChanged(HSndScriptContext context);
float SndScriptGetLevel(HSndScriptContext context);
void SndScriptSetParam(HSndScriptContext context, uint32_t key, int32_t value);
// Back to the first operation with an empty stack and zeroed locals; the
// children and the music are closed.
void SndScriptRestart(HSndScriptContext context);

// For tests: a local and the children still referenced.
int32_t SndScriptGetLocal(HSndScriptContext context, uint32_t index);
uint32_t SndScriptChildCount(HSndScriptContext context);
