// The compass: the HUD's round radar around the controlled agent. It shows
// the world-map picture, the agents, map markers, the quest target, paths
// and pings of the party and the flags placed for heroes, and lets the
// player ping, draw paths and place hero flags.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct CharCliHero;
struct CharCliMarkerInfo;
struct CharCliPosition;

// The game view's compass child, created with no parameter.
int32_t CompassFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Hero commands: 0 all heroes (the party flag), 1..7 the activated heroes in
// order; AI_COMMAND_NONE for none.
enum : uint32_t {
  AI_COMMAND_FLAGS = 8,
  AI_COMMAND_NONE = 8,
};

// Control messages of the compass frame.
enum : uint32_t {
  COMPASS_MSG_PLACE_AT_SCREEN = 70,  // param: const float[2] of the 3D view; extra: bool *armed
  COMPASS_MSG_PLACE_AT_POINT = 71,   // param: const float[2] game point
  COMPASS_MSG_IS_ARMED = 72,         // extra: bool *
  COMPASS_MSG_SHOW_PATH = 73,        // param: const CompassPathRec *
  COMPASS_MSG_COMMAND_KEY = 74,      // param: command 0..7, or AI_COMMAND_NONE
  COMPASS_MSG_CLEAR_FLAGS = 75,
  COMPASS_MSG_GET_ARMED = 76,        // extra: uint32_t *
  COMPASS_MSG_IS_PLACED = 77,        // param: command; extra: bool *
};

struct CompassPathRec {
  uint32_t count;
  const float (*points)[2];  // game units
};

// Whatever the compass asks of the agents, the camera, the character and
// party clients, the preferences, sound and the clock. Defaults are the real
// modules; tests install fakes. Null restores the defaults. Returns the
// previous table.
struct GmCompassServices {
  uint32_t (*controlledAgent)();                            // AvGetControlledAgent
  bool (*validate)(uint32_t agent);                         // AvValidate
  void (*position)(float out[3], uint32_t agent);           // AvGetPosition
  void (*position2d)(float out[2], uint32_t agent);         // AgentGetPosition2d
  uint32_t (*target)();                                     // AvGetTarget
  void (*enumAgents)(uint32_t mask, TArray<uint32_t> *ids); // AvEnumAgents
  uint32_t (*charColor)(uint32_t agent);                    // AvGetCharColor
  uint32_t (*selectedMarker)();                             // the marker the view selected
  void (*setHeroFlag)(uint32_t flag, const float point[3]); // AvSetHeroFlag
  void (*clearHeroFlag)(uint32_t flag);                     // AvClearHeroFlag
  void (*viewDirection)(float out[3], uint32_t allowReverse);  // GmCamGetViewDirection
  uint32_t (*prefFlag)(uint32_t pref);                      // PrefGetFlag
  uint32_t (*timeMs)();                                     // TimeGetMs
  const CharCliHero *(*heroEnumActive)(uint32_t *cursor);   // CharCliHeroEnumActive
  uint32_t (*heroActiveCount)();                            // CharCliHeroGetActiveCount
  void (*partyFlag)(uint32_t out[4]);                       // CharCliHeroGetPartyFlag
  void (*heroFlagAll)(const CharCliPosition &point);        // CharCliHeroFlagAll
  void (*heroFlagMove)(uint32_t heroAgent, const CharCliPosition &point);
  void (*drawMinimapPath)(uint32_t path, uint32_t count, const int32_t (*knots)[2]);
  bool (*markerGet)(uint32_t id, CharCliMarkerInfo *out);   // CharCliMarkerGet
  bool (*markerEnum)(uint32_t *cursor, CharCliMarkerInfo *out);
  bool (*challengeActive)(uint32_t *id, CharCliPosition *position, uint32_t *map);
  const char16_t *(*agentName)(uint32_t agent);             // CharCliAgentGetName
  bool (*isLeader)();                                       // PartyCliIsLeader
  uint32_t (*playerPartyId)();                              // PartyCliGetPlayerPartyId
  uint32_t (*henchmanCount)(uint32_t party);                // PartyCliGetHenchmanCount
  uint32_t (*heroCount)(uint32_t party);                    // PartyCliGetHeroCount
  bool (*rayIntersect)(const float origin[3], const float direction[3], float hit[3],
                       uint32_t *pathMap);                  // MapQueryRayIntersect
  void (*playSound)(uint32_t fileId);                       // a one-shot sound of the archive
  void (*playUiSound)(uint32_t fileId);                     // UiPlaySound
};
const GmCompassServices *GmCompassSetServices(const GmCompassServices *services);
// The real entries, which null restores (start-up installs them).
const GmCompassServices *GmCompassDefaultServices();
const GmCompassServices &GmCompassSvc();
