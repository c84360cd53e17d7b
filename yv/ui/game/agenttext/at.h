// Agent texts: the small frames over agents in the game view. Plain floats
// and model floats (numbers, laid-out texts) rise and fade; speech bubbles,
// name plates and party icons follow their agents and are stacked every
// update pass so that none covers another.
//
// The game view owns them: it creates each as its own child frame with one
// of the procs below, brackets their life with AtStartup and AtShutdown and
// runs AtAvoidUpdate once per update pass while the camera's view and
// projection transforms are loaded. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// ---- Module --------------------------------------------------------------------

void AtStartup();
void AtShutdown();
// Places every bubble, name plate and party icon and settles them upwards
// so that no two boxes overlap.
void AtAvoidUpdate();

// ---- Frame procs (create records below) -------------------------------------------

int32_t AtFloatProc(const FrameMsgHdr *hdr, void *param, void *extra);        // AtFloatCreate
int32_t AtModelNumberProc(const FrameMsgHdr *hdr, void *param, void *extra);  // AtNumberCreate
int32_t AtModelTextProc(const FrameMsgHdr *hdr, void *param, void *extra);    // AtModelTextCreate
int32_t AtMonologProc(const FrameMsgHdr *hdr, void *param, void *extra);      // AtMonologCreate
int32_t AtNameProc(const FrameMsgHdr *hdr, void *param, void *extra);         // AtNameCreate
int32_t AtPartyProc(const FrameMsgHdr *hdr, void *param, void *extra);        // AtPartyCreate

// Word for word the agent view's floating records.
struct AtFloatCreate {
  uint32_t agent;
  uint32_t kind;
  const char16_t *codedText;
  uint32_t color;
  uint32_t textStyle;
  uint32_t styleFlag;  // 0: the slow style
};
struct AtNumberCreate {
  uint32_t agent;
  uint32_t kind;  // chooses the digit texture
  const char16_t *codedCaption;
  uint32_t unused3;
  uint32_t captionStyle;
  uint32_t unused5;
  uint32_t iconId;    // 0: none
  uint32_t iconMode;  // 1 icon beside the digits, 2 caption under them
  uint32_t otherAgent;
  int32_t value;
};
struct AtModelTextCreate {
  uint32_t agent;
  uint32_t kind;
  const char16_t *codedText;
  uint32_t color;
  uint32_t textStyle;
  uint32_t unused5;
  uint32_t unused6;
  uint32_t otherAgent;
};
struct AtMonologCreate {
  uint32_t agent;
  const char16_t *codedText;
  uint32_t displayMs;  // 0: from the text's length
  uint32_t truncate;
};
// Also the record of AT_NAME_MSG_TEXTS.
struct AtNameCreate {
  uint32_t agent;
  uint32_t background;
  uint32_t clickable;
  const char16_t *codedName;
  int32_t sortKey;
  uint32_t nameColor;  // used when its alpha is not 0
  uint32_t nameStyle;
  uint32_t nameFormat;
  const char16_t *codedDesc;  // may be null or empty
  uint32_t descColor;
  uint32_t descStyle;
};
struct AtPartyCreate {
  uint32_t playerId;
  uint32_t value;  // below 2: the player's doll, else an icon with the number
  uint32_t color;
};

// What a party icon uses of the game UI's agent doll control, which sits
// above this library (the control's tests check that the two agree).
enum : uint32_t {
  AT_AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000,
  AT_AGENT_DOLL_MSG_SET_AGENT = 84,       // param: agent id
  AT_AGENT_DOLL_MSG_SET_BACKGROUND = 85,  // param: const AtDollColor *
};
struct AtDollColor {
  uint32_t color;  // ARGB
  uint32_t immediate;
};

enum : uint32_t {
  AT_NAME_MSG_TEXTS = 0x1000001c,   // AtNameCreate
  AT_NAME_MSG_STATE = 0x10000009,   // {agent, state word}
  AT_MSG_CHAT_FILTER = 0x1000013d,  // {level}
  AT_MSG_PREF_FLAG = 0x1000013f,    // {flag preference}
  AT_MSG_SELECT = 0x100000b1,       // {select flags, agent}
  AT_MSG_HOVER = 0x10000185,        // agent id or 0
};

// ---- Helpers open to tests --------------------------------------------------------

struct AtCurveKey {
  float time;
  float value;
};
// The curve's value at t: linear or Catmull-Rom between its keys, the first
// and last values outside them, 0 without keys.
float AtModelFloatCurveValue(const AtCurveKey *keys, uint32_t count, float t, bool smooth);
// The scale, alpha and vertical offset curves of floater spline 0 to 2 at t.
void AtModelFloatSplineValues(uint32_t spline, float t, float out[3]);
// Bubble text in place: template codes and paragraph tags dropped, the chat
// filter applied, and with truncate long texts shortened to 28 characters
// and "...".
void AtMonologFilterText(TArray<char16_t> *text, uint32_t filterLevel, bool truncate);

// ---- Seams ------------------------------------------------------------------------
// What the texts ask of the agents, the player, the preferences and the
// chat filter. The defaults are the real entries; tests install fakes, null
// restores the defaults.
struct AtServices {
  bool (*agentValid)(uint32_t agent);
  void (*agentPosition)(uint32_t agent, float out[3]);
  float (*agentHeight)(uint32_t agent);
  uint32_t (*agentCharFlags)(uint32_t agent);
  uint32_t (*agentAllegiance)(uint32_t agent);
  uint32_t (*playerAgent)(uint32_t playerId);
  uint32_t (*prefFlag)(uint32_t pref);
  uint32_t (*prefValue)(uint32_t pref);
  uint32_t (*chatFilterLevel)();
  void (*filterText)(char16_t *text, uint32_t level);
};
const AtServices *AtSetServices(const AtServices *services);
// The real entries, which null restores (start-up installs them).
const AtServices *AtDefaultServices();
const AtServices &AtSvc();

// The game view above: its size as last laid out, where its camera stands,
// and the agent doll that party icons show. The client's start-up installs
// the view's entries; until then the view is empty and the camera at the
// origin. Null restores those stand-ins.
struct AtViewHost {
  void (*viewSize)(float out[2]);
  void (*cameraPosition)(float out[3]);
  FrameProc agentDollProc;  // null: the icon shows no doll
};
const AtViewHost *AtSetViewHost(const AtViewHost *host);
const AtViewHost &AtView();
