// Internals of the cinematic script shared by its parser and player
// (cinescript.cpp) and its statements (cinestmt.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "base/rtl/array.h"
#include "net/msg/msgcodec.h"
#include "yv/cinematic/cinescript.h"

inline constexpr uint32_t CINE_NO_TOKEN = 0xffffffff;

struct CineAngleKey {
  float time;
  uint32_t kind;
  uint32_t flags;
  CineCameraAngle angle;
};
struct CineFovKey {
  float time;
  uint32_t kind;
  uint32_t flags;
  float fov;
  uint32_t raw;
};
struct CineLookKey {
  float time;
  uint32_t kind;
  uint32_t flags;
  uint32_t p[3];
  float position[3];
};
struct CineGeneralEvent {
  float time;
  uint32_t id;
  uint32_t group;
  uint32_t p[3];
};

struct CineCharToken {
  uint32_t token;
  uint32_t agent;
  uint32_t nameOffset;
};
struct CinePosToken {
  uint32_t token;
  float position[3];
};
struct CineTokenBinding {
  uint32_t token;
  uint32_t agent;
};

struct CinematicScript {
  float heightOffset = 0;
  CineCameraAngle cameraAngle = {};
  CineCameraAngle startAngle = {};
  float cameraFov = 0;
  float startFov = CINE_FOV_DEFAULT;
  float lookAt[3] = {};
  float startLookAt[3] = {};
  TArray<CineScene> scenes{32};
  TArray<CineTokenBinding> bindings{64};
  TArray<CineStatement> statements{8};
  // The head of each list is its channel's current event.
  std::deque<CineAngleKey> angleKeys;
  std::deque<CineFovKey> fovKeys;
  std::deque<CineGeneralEvent> general;
  std::deque<CineLookKey> lookKeys;
  uint32_t flags = 0;
  TArray<uint32_t> lipSynced{64};
  TArray<HHandle> sounds{64};
  TArray<char16_t> pool{128};
  float savedVolumes[CINE_SOUND_TYPES] = {};
  float time = 0;
  TArray<CineCharToken> characters{8};
  TArray<CinePosToken> positions{8};
  uint32_t repeatEvents = 0;
};

const CineServices &CineSvc();
void CineLog(uint32_t severity, const char *format, ...) __attribute__((format(printf, 2, 3)));
CineCharToken *CineFindCharacter(CinematicScript *s, uint32_t token);
CinePosToken *CineFindPosition(CinematicScript *s, uint32_t token);
// The agent of a bound character token, 0 when unbound.
uint32_t CineAgentOf(CinematicScript *s, uint32_t token);
// A string of the pool; empty past its end.
const char16_t *CinePooled(CinematicScript *s, uint32_t offset);
void CineBroadcast(uint32_t message, std::initializer_list<MsgFieldValue> words);

// Statements (cinestmt.cpp).
void CineFire(CinematicScript *s, const CineGeneralEvent &e);
// The sound system's speech handler: shows the pending speech line.
void CineSpeechHandler(void *param);
void CineClearSpeech();
