// World sounds of the agent views (weapon impacts, footsteps, armour
// rustle, fly-bys, hits, model and effect sounds) and the battle music that
// follows the strength of the characters around the player.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"
#include "engine/sound/sound.h"

enum : uint32_t {
  // Play flags: one-shot 3-D sounds, and sounds whose values are set
  // before release; the 0x2000 variants are the caller's important ones.
  AV_SND_ONESHOT = 65,
  AV_SND_ONESHOT_IMPORTANT = 8257,
  AV_SND_VALUED = 1,
  AV_SND_VALUED_IMPORTANT = 8193,

  AV_IMPACT_KINDS = 15,
  AV_ARMOR_MATERIALS = 10,
  AV_REUSABLE_FILES = 70,
  SOUND_EFFECTS = 1,
  AV_TILE_SOUNDS = 240,
  AV_MUSIC_TRACKS = 23,

  // Sound values and variables.
  AV_SND_PARAM_IMPACT_A = 0xD2064289,
  AV_SND_PARAM_IMPACT_B = 0xD204D98E,
  AV_SND_PARAM_WHOOSH_MS = 0xF604410C,
  AV_SND_PARAM_HIT_A = 0x590BA63D,
  AV_SND_PARAM_HIT_C = 0x590BC47E,
  AV_SND_PARAM_HIT_BIT = 0x590BC668,
  SND_VAR_BATTLE = 0x4F26A51C,
  SND_VAR_BATTLE_GLOW = 0x4F26A51D,
  SND_VAR_BATTLE_BIG = 0x4F26A51E,
  AV_MUSIC_HANDLER_ID = 0x4F262824,

  // Model sound ids.
  AV_MODEL_SOUND_IMPACT = 0x371374D6,
};

// A character view as the battle music weighs it.
struct AvMusicView {
  uint32_t level;
  uint32_t viewFlags;
  float position[3];
};

// What the sounds ask of the sound engine and the model layer, through one
// table so that tests can record it. The defaults are the engine's calls.
struct AvSoundApi {
  HSound (*play3d)(const char16_t *file, uint32_t flags, const float position[3], float range);
  void (*setParam)(HSound sound, uint32_t key, int32_t value);
  void (*release)(HSound sound);
  void (*setVariable)(uint32_t code, int32_t value);
  void (*setMusic)(int32_t mode, int32_t id);
  int32_t (*getMusicMode)();
  uint32_t (*getQuality)();
  void (*registerHandler)(SndHandlerProc proc, uint32_t id, void *param);
  void (*unregisterHandler)(uint32_t id);
  // Appends the file names a model gives for a sound id.
  void (*modelSoundFiles)(HModel model, uint32_t soundId, TArray<const char16_t *> *files);
  uint32_t (*random)();
  // The character views passing the filter mask.
  void (*musicViews)(uint32_t mask, TArray<AvMusicView> *views);
};
const AvSoundApi &AvSoundServ();
// Null restores the defaults; returns the previous table.
const AvSoundApi *AvSetSoundApi(const AvSoundApi *api);
// The real entries, which null restores (start-up installs them).
const AvSoundApi *AvDefaultSoundApi();

//============================================================================
// Sounds
//============================================================================

// Map load and unload.
void ReusableFileInit();
void AvSoundsShutdown();

// A weapon sound kind (0-14) for an item colour value (0-13, 14 none).
uint32_t ImpactKindForItem(uint32_t colour);
// The archive file of (kind 1-7, one material bit); 0 for none.
uint32_t ReusableFileGet(uint32_t kind, uint32_t materialBit);
// One weapon impact. mask holds the struck part's material bits (not 0).
void ImpactSoundPlay(HModel struck, uint32_t kind, uint32_t mask, const float position[3],
                     float extraDistance, bool flagA, bool flagB, bool important);
// Armour rustle at a footfall: set 0 or 1.
void StateSoundPlay(uint32_t set, uint32_t materials, const float position[3], bool important);
void WhooshSoundPlay(float flightTime, const float from[3], const float to[3], bool important);
void HitSoundPlay(uint32_t a, uint32_t b, uint32_t c, const float position[3], bool important);
// index 0 impact, 1-3 the model's other sounds.
void ModelSoundPlay(HModel model, uint32_t index, const float position[3], bool important);
// Footstep: foot 0 or 1, profession (0 taken as 2), ground kind / 4 (not 0).
void TileSoundPlay(HModel model, uint32_t foot, uint32_t profession, uint32_t tile,
                   const float position[3], bool important);
void EffectSoundPlay(uint32_t effect, const float position[3], bool important);
void AvPlay3dFile(uint32_t fileId, const float position[3], bool important);
// A random file of the model's sound id; null when it has none. The name
// lives as long as the model.
const char16_t *ModelSoundPick(HModel model, uint32_t soundId);

//============================================================================
// Battle music
//============================================================================

void AvMusicInit();
void AvMusicShutdown();
// Per frame.
void AvMusicTick(float elapsed);
// The character view reports combat.
void AvMusicCombatEvent();
// index < AV_MUSIC_TRACKS; larger ones are ignored.
void AvMusicPlayTrack(uint32_t index);
// Cues of the character animations: nothing reads them, so nothing is kept.
void MusicCueAdd(uint32_t agent, const float position[3], uint32_t sequenceId);
void MusicCueRemove(uint32_t agent);

// State for the frame's decisions and for tests.
bool AvMusicBattleOn();
float AvMusicIntensity();
// The one-second step's sums: party strength and threat (tests).
void AvMusicMeasure(float *party, float *threat, bool *glowNear);
