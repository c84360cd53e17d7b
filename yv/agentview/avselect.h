// Selection: the player's manual target, the client's automatic target,
// the highlighted agent, and the rings drawn on the ground under them.
// The primary target is the manual one when set, else the automatic one;
// the automatic target is rescored every second frame.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/agent/agent.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapoverlay.h"

enum : uint32_t {
  SELECT_ART = 3,  // 0 dashed, 1 double, 2 plain
  UI_MSG_TARGETS_CHANGED = 0x10000020,
  SELECT_TEX_RING = 9089,
  SELECT_TEX_RING_DASHED = 9091,
  SELECT_TARGET_CURSOR_FILE = 9097,
  // Who may be chosen by score, and by nearness when scoring finds none.
  SELECT_MASK_SCORE = 0x1F808,
  SELECT_MASK_NEAREST = 0x301FE80,
};

// Payload of UI_MSG_TARGETS_CHANGED.
struct UiMsgTargetsChanged {
  uint32_t primary;
  uint32_t primaryChanged;
  uint32_t autoTarget;
  uint32_t autoChanged;
  uint32_t manual;
  uint32_t manualChanged;
};

//============================================================================
// Targets
//============================================================================

// The one place targets change; both must name views (or be 0).
void AvSelectSetTargets(uint32_t manual, uint32_t automatic);
void AvSelectSetTarget(uint32_t agent);
void AvSelectSetHighlight(uint32_t agent);
uint32_t SelectGetPrimary();
uint32_t SelectGetAuto();
uint32_t SelectGetManual();
uint32_t SelectGetHighlight();
void SelectSetScoreTargeting(bool on);
void SelectSetNearestFallback(bool on);

// A view is going away: it leaves every role; a character that was the
// manual target is remembered and comes back with SelectRestoreRemembered.
void SelectForgetAgent(uint32_t agent, bool isChar);
void SelectRestoreRemembered(uint32_t agent);
// The view of the agent was rebuilt: its roles and markers are set again.
void SelectRefreshAgent(uint32_t agent);
// Around the time the agent-view UI is hidden.
void SelectSuspend(bool on);

// Once per agent-view frame.
void SelectTick(float elapsed);
// The automatic target's score (0 when none); exposed for its callers'
// tests and the tuning of the weights.
uint32_t AutoTargetChoose(float *bestScore);
float AutoTargetScore(const float position[2], const float focus[2], const float viewDir[2]);

//============================================================================
// Markers, target cursor, lifetime
//============================================================================

HHandle SelectMarkerCreate(float size, uint32_t art);
void SelectShowTargetCursor(const float groundPoint[3]);
void SelectInit();
void SelectShutdown();

//============================================================================
// The agent view's calls (AvApiServices and AvServices entries)
//============================================================================

// which: AV_SELECT_TARGET, _AUTO, _MANUAL or _HIGHLIGHT.
uint32_t SelectGet(uint32_t which);
// option: AV_SELECT_OPTION_SCORE or _NEAREST.
void SelectSetOption(uint32_t option, bool on);
// A screen point in device coordinates; nothing when no ground is under it.
void SelectShowTargetCursorAt(const float screenPoint[2]);
HHandle SelectMarkerCreateArt(uint32_t art, float radius);
void SelectMarkerSetPosition(HHandle marker, const AgentPoint &point, const float facing[2]);
// colour ARGB
void SelectMarkerSetColor(HHandle marker, uint32_t colour);

//============================================================================
// Seams
//============================================================================

struct AvSelectServices {
  HGrTexture (*textureLoad)(uint32_t fileId, uint32_t textureFlags);
  void (*textureClose)(HGrTexture texture);  // ignores null
  HMapOverlay (*overlayCreate)(float radius, uint32_t layerCount, const HGrTexture *textures,
                               const uint32_t *layerFlags);
  void (*overlaySetParams)(HMapOverlay overlay, uint32_t count, const MapOverlayParam *params);
  // Outpost maps do not bring targets back; class flags of a character.
  bool (*mapIsOutpost)();
  uint32_t (*charClassFlags)(uint32_t agent);
};

const AvSelectServices &AvSelectServ();
// Null restores the defaults; returns the previous table.
const AvSelectServices *AvSelectSetServices(const AvSelectServices *services);
// The real entries, which null restores (start-up installs them).
const AvSelectServices *AvSelectDefaultServices();
