// Agent shadows: a map overlay under every character view, either a round
// blob or, for the agents nearest the controlled character, the model's
// silhouette rendered from the sun into a texture each frame. The shadow
// quality (0-4) sets how many silhouette textures exist; as the player
// moves, the nearest agents take them over with a quarter-second fade.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/model.h"

typedef HHandle HShadow;

enum : uint32_t {
  SHADOW_BLOB_TEXTURE = 9087,
  SHADOW_QUALITY_MAX = 4,
};

// With priority (the controlled character) the shadow sorts first and the
// textures are handed out again at once around the position.
HShadow ShadowCreate(HModel model, const float position[3], bool priority);
// Per frame from the view's render; *drawn is 1 when a silhouette was drawn.
void ShadowUpdate(HShadow shadow, HModel model, const float position[3], int32_t plane,
                  float elapsed, float timeScale, float cameraDistance, uint32_t *drawn);
// Fades out over the seconds (0: stays as it is).
void ShadowSetFadeOut(HShadow shadow, float seconds);
void ShadowSetQuality(uint32_t quality);
uint32_t ShadowGetQuality();
void ShadowsTick();
void ShadowsFinishTransitions();
void ShadowsInit();
void ShadowsShutdown();

// For the tests and the debug overlay: the shadow's texture group (-1 a
// blob), whether it can ever take a silhouette, its fade.
int32_t ShadowGetGroup(HShadow shadow);
bool ShadowIsEligible(HShadow shadow);
float ShadowGetFade(HShadow shadow);

// The character view's calls: the controlled character's shadow is the
// priority one; drawn tells the view its model was advanced by the pass.
HShadow ShadowCreateForChar(HModel model, bool controlled);
bool ShadowUpdateForChar(HShadow shadow, HModel model, const float position[3], int32_t plane,
                         float elapsed, float timeScale, float cameraDistance);

//============================================================================
// Seams
//============================================================================

// The map's light as the shadows see it.
struct AvShadowEnvironment {
  float sunElevation;  // radians
  uint8_t ambient[3];  // r, g, b
  float ambientIntensity;
  float shadowBias;
  uint8_t shadowColor[3];  // r, g, b
};

struct AvShadowServices {
  HGrTexture (*textureLoad)(uint32_t fileId, uint32_t textureFlags);
  bool (*renderTargetsSupported)();
  HGrTexture (*renderTargetCreate)(uint32_t size);
  void (*textureClose)(HGrTexture texture);  // ignores null
  HMapOverlay (*overlayCreate)(float radius, HGrTexture texture, uint32_t layerFlags);
  HMapOverlay (*overlayCreateRect)(const float rect[4], HGrTexture texture, uint32_t layerFlags);
  void (*overlaySetRadius)(HMapOverlay overlay, float radius);
  void (*overlaySetRect)(HMapOverlay overlay, const float rect[4]);
  void (*overlaySetPosition)(HMapOverlay overlay, float x, float y, int32_t plane,
                             const float rotation[2]);
  void (*overlaySetColor)(HMapOverlay overlay, const uint8_t bgra[4]);
  void (*overlaySetTexture)(HMapOverlay overlay, HGrTexture texture);
  void (*overlayClose)(HMapOverlay overlay);
  void (*environment)(AvShadowEnvironment *env);
  uint32_t (*preference)();  // 4: shadows reach farther
  float (*modelScale)(HModel model);
  // The model's posed extent this frame: radius around the position and
  // height above it.
  void (*modelBounds)(HModel model, float elapsed, float *radius, float *height);
  // The silhouette pass: the model seen from the sun into the texture.
  // light = {cos, sin, cos / sin} of the sun's elevation.
  void (*drawSilhouette)(HModel model, float elapsed, const float position[3], float radius,
                         float height, const float light[3], HGrTexture target);
  // Where silhouettes gather: the controlled agent's view position.
  bool (*referencePoint)(float point[3]);
};

const AvShadowServices &AvShadowServ();
// Null restores the defaults; returns the previous table.
const AvShadowServices *AvShadowSetServices(const AvShadowServices *services);
// The real entries, which null restores (start-up installs them).
const AvShadowServices *AvShadowDefaultServices();
