// The environment of a map: haze, post-processing, sun and ambient light,
// wind, water surface, sky and cloud layer. One global record and any number
// of local records (circles or polygons); every frame the records around
// the focus point are blended by weight into the current settings, which go
// to the device, the models and the sky, light, cloud and water modules.
//
// Everything runs on the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/services/partition.h"

//============================================================================
// Settings
//============================================================================

// Which parts a record overrides; the global record has every bit.
enum : uint32_t {
  ENV_PART_CLOUD = 0x1,
  ENV_PART_POST = 0x2,
  ENV_PART_HAZE = 0x4,
  ENV_PART_LIGHT = 0x8,
  ENV_PART_EXTRANAME = 0x20,
  ENV_PART_SKY = 0x40,
  ENV_PART_WATER = 0x80,
  ENV_PART_WIND = 0x100,
  ENV_PART_ALL = 0xFFFFFFFF,
};

// Colours are bytes blue, green, red (then alpha). Names are interned
// (EnvNameIntern), so equal names are equal pointers.
struct EnvCloudPart {
  float opacity, fadeFraction, altitude, tiling, scrollSpeed;
  const char16_t *texture;
};
struct EnvPostPart {
  float bloom, saturation, tintAmount;
  uint8_t tintColor[3];
};
struct EnvHazePart {
  uint8_t color[3];
  float start, end, heightStart, heightEnd;
};
struct EnvLightPart {
  uint8_t ambientColor[3];
  float ambientIntensity;
  uint8_t sunColor[3];
  float sunIntensity;
};
struct EnvSkyPart {
  float upperDomeScale, hazeBias, hazeScale;
  const char16_t *texture1, *texture2, *texture3;
  float scrollSpeed1, scrollSpeed2, sunSize;
  const char16_t *sunTexture;
};
enum : uint32_t { ENV_WATER_VALUES = 9 };
struct EnvWaterPart {
  uint32_t kind;
  uint32_t flags;
  float level;
  // waveAmplitude, detailScale, perturbationScale, scroll2Speed,
  // patternScale, scroll1Speed, fresnel, specular, highlightSize
  float values[ENV_WATER_VALUES];
  uint8_t absorptionColor[4];
  uint8_t patternColor[4];
  const char16_t *patternTexture, *perturbationTexture;
};
struct EnvWindPart {
  float azimuth, elevation, gust, speed;
};

struct EnvSettings {
  float x, y;
  float innerRadiusSq;  // polygon: the squared fade width
  float outerRadiusSq;
  uint32_t partFlags;
  EnvCloudPart cloudLayer;
  EnvPostPart post;
  EnvHazePart haze;
  EnvLightPart light;
  float sunAngle;  // taken from the global record only
  const char16_t *extraName;
  EnvSkyPart sky;
  EnvWaterPart water;
  EnvWindPart wind;
};

struct EnvTag : THashKeyVal {
  THashLink link;
  int32_t index;  // -1: the global record
  uint32_t inactive;
};

struct EnvRecord {
  EnvSettings settings;
  int32_t index;  // -1: the global record
  PartitionNode node;
  int32_t visit;
  EnvTag *tag;
  TArray<float> polygon{64};  // x, y pairs; empty for a circle
};

// One entry of the cloud and sky select lists; index -1 is the global record.
struct EnvListEntry {
  int32_t index;
  float weight;
};

// Heaviest first, in place (a quicksort whose pivot, the middle entry, goes
// to the front first: of two equal weights the later comes first).
void EnvSortByWeight(EnvListEntry *e, int32_t n);

// What the water update receives besides time, focus and sun.
struct EnvWaterBlock {
  float level;
  float farDistance;
  float values[ENV_WATER_VALUES];
  float windDir[2];
  uint8_t absorptionColor[4];
  uint8_t patternColor[4];
};

struct Env {
  EnvSettings current;
  uint32_t reflectionWanted;
  float fogScaleInUse;
  float windDirection[3];
  EnvRecord global;
  TArray<EnvRecord *> records{64};
  EnvSettings savedSettings;
  bool showRunning;
  void *show;  // the fireworks show while one runs
  IPartition partition;
  int32_t visitCounter;
  THashTable<EnvTag, THashKeyVal> tags;
  TArray<EnvListEntry> cloudList{16};
  TArray<EnvListEntry> skyList{16};
  float mapRect[4];
  void *modules = nullptr;  // sky and lights, owned by the installed hooks
};

//============================================================================
// Map-facing operations
//============================================================================

// params: the map rectangle {x0, y0, x1, y1} heads the map parameters.
Env *EnvCreate(const float *params);
// Imports the Environment chunk and sets it up; none when the chunk does
// not import. names: the map's file-name list (may be none).
Env *EnvLoad(const float *params, uint32_t bytes, const void *data, const char16_t *names,
             void *terrain, void *water);
void EnvDestroy(Env *env);

// focus: the point the camera looks at; viewDirection: unit, eye to focus.
void EnvUpdate(Env *env, void *water, float elapsedSeconds, const float focus[3],
               const float viewDirection[3]);
// Copies the source's settings into the target (the global record when the
// target tag is missing); seconds is accepted and not used.
void EnvFade(Env *env, uint32_t targetTag, uint32_t sourceTag, float seconds);
void EnvFireworksBegin(Env *env, const char16_t *texture1, const char16_t *texture2,
                       const char16_t *texture3, const char16_t *texture4,
                       const char16_t *skyTexture, const char16_t *sound, uint32_t mode);
void EnvFireworksEnd(Env *env);

// Takes effect at the next update; never below 0.1.
void EnvSetFogScale(float scale);
float EnvGetFogScale();

float EnvGetWaterAltitude(const Env *env);
uint32_t EnvGetWaterKind(const Env *env);
uint32_t EnvGetWaterFlags(const Env *env);
float EnvGetWindStrength(const Env *env);
void EnvGetHazeColor(const Env *env, uint8_t out[3]);
void EnvGetLight(const Env *env, EnvLightPart *light, float *sunAngle);
void EnvGetMapLight(const Env *env, EnvLightPart *light, float *sunAngle);
// The sun direction of the light set.
void EnvGetLightDirection(const Env *env, float out[3]);
uint32_t EnvGetReflectionWanted(const Env *env);
float EnvGetViewDistance(const Env *env);

// The default settings every new map's global record starts from.
const EnvSettings &EnvDefaultSettings();

//============================================================================
// Internals shared with the chunk importer
//============================================================================

Env *EnvAlloc();
void EnvFree(Env *env);  // an object that was never set up
// Interned names: one reference per call; none stays none.
const char16_t *EnvNameIntern(const char16_t *name);
void EnvNameRelease(const char16_t *name);
uint32_t EnvNameRefs(const char16_t *name);  // 0 when not interned
void EnvRecordInternNames(EnvSettings *settings);
void EnvRecordReleaseNames(EnvSettings *settings);
// False when the record does not apply at (x, y).
bool EnvRecordWeight(const EnvRecord *record, float x, float y, float *weight);

// Imports the chunk into a new object that is not yet set up.
Env *EnvDataImport(uint32_t bytes, const void *data, const char16_t *names);

//============================================================================
// Seams: modules above the environment install these at start-up; each
// default does nothing.
//============================================================================

struct EnvHooks {
  void (*setHaze)(uint32_t colorBgra, float start, float end);
  void (*setHazeHeight)(float lower, float upper);
  void (*postSetBloom)(float bloom, float threshold);
  void (*postSetTint)(float amount, const uint8_t color[3], float saturation);
  void (*postUpdate)(float elapsed);
  void (*postReset)();
  void (*setWind)(const float wind[3]);
  // Sky, light set, cloud layer, fireworks and water.
  void (*skyUpdate)(Env *env, float elapsed, const EnvSettings *settings);
  void (*skyRebuild)(Env *env);
  void (*skyCacheTexture)(Env *env, const char16_t *name);
  void (*cloudUpdate)(Env *env, float elapsed, const float windDirection[3]);
  // The models at the next update (after a fade).
  void (*cloudRebuild)(Env *env);
  // The terrain's cloud alpha textures, at set-up of a map with a terrain.
  void (*cloudAlphaMasks)(Env *env, void *terrain);
  void (*lightUpdate)(Env *env, const float viewDirection[3], const EnvLightPart *current,
                      const EnvLightPart *next);
  void (*lightSunDirection)(const Env *env, float out[3]);
  void *(*fireworksCreate)(const char16_t *const textures[4], const char16_t *sound, uint32_t mode);
  void (*fireworksUpdate)(void *show, float elapsed, const float focus[3], const float viewDirection[3]);
  void (*fireworksDestroy)(void *show);
  void (*waterSetPatternTexture)(void *water, const char16_t *name);
  void (*waterSetPerturbationTexture)(void *water, const char16_t *name);
  void (*waterUpdate)(void *water, float elapsed, const float focus[3], const float sunDirection[3],
                      const uint8_t sunColor[3], const EnvWaterBlock *block, uint32_t *reflectionWanted);
  // Frees what the hooks above keep in Env::modules.
  void (*modulesDestroy)(Env *env);
};

// Null members fall back to doing nothing.
void EnvSetHooks(const EnvHooks *hooks);
