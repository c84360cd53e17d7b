// Environmental reverb and occlusion: the listener's environment blended
// from the zone sounds that scripts place, and each sound's reverb send and
// occlusion from a line-of-sight test against the map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/services/profile.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndsound_internal.h"
#include "engine/sound/sndthread_internal.h"
#include "engine/sound/sndcategory.h"

namespace {

// Presets are appended to one table, zone sounds pick them by index, and the blend of the picks
// becomes the current record, which goes to the device only when it changed. Each sound then gets
// its own record, whose occlusion glides between line-of-sight checks. Both kinds of record are
// handled as flat arrays of 32-bit fields, so the limit, default and type tables must follow the
// struct order. SndStepEnvironmentFader has to run first in a frame, because SndComputeSoundReverb
// reads the fader's attenuation and the check count that it resets.
constexpr uint32_t REVERB_FIELDS = sizeof(SndReverbProperties) / 4;
constexpr uint32_t SOUND_REVERB_FIELDS = sizeof(SndSoundReverb) / 4;
constexpr uint32_t MAX_ZONES = 4;

// The environment's whole-number fields: room, room HF, room LF,
// reflections and reverb; the others are floats.
constexpr bool REVERB_FIELD_IS_INT[REVERB_FIELDS] = {
    true, true, true, false, false, false, false, true, false, false, false, false,
    false, false, false, false, true, false, false, false, false, false, false};

constexpr SndReverbProperties REVERB_DEFAULT = {
    -1000, -100, 0, 0.0f, 1.49f, 0.83f, 1.0f, -2602, 0.007f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f,
    0.25f, 0.0f, 200, 0.011f, {1.0f, 0.0f, 0.0f}, 0.0f, -5.0f};
constexpr SndReverbProperties REVERB_MIN = {
    -10000, -10000, -10000, 0.0f, 0.1f, 0.1f, 0.1f, -10000, 0.0f, {-1.0f, -1.0f, -1.0f}, 0.075f,
    0.0f, 0.04f, 0.0f, -10000, 0.0f, {-1.0f, -1.0f, -1.0f}, 0.0f, -100.0f};
constexpr SndReverbProperties REVERB_MAX = {
    0, 0, 0, 10.0f, 20.1f, 2.0f, 2.0f, 1000, 0.3f, {1.0f, 1.0f, 1.0f}, 0.25f,
    1.0f, 4.0f, 1.0f, 2000, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, 0.0f};
// Differs from REVERB_DEFAULT only in the first two fields: room sits at its minimum of -10000,
// and room HF is 0 instead of -100.
constexpr SndReverbProperties NO_ENVIRONMENT = {
    -10000, 0, 0, 0.0f, 1.49f, 0.83f, 1.0f, -2602, 0.007f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f,
    0.25f, 0.0f, 200, 0.011f, {1.0f, 0.0f, 0.0f}, 0.0f, -5.0f};

// The per-sound record: whole-number fields are levels; field 6 is never
// read by a device and never clamped.
constexpr bool SOUND_FIELD_IS_INT[SOUND_REVERB_FIELDS] = {
    true, true, true, true, false, true, false, false, true, false, true, false};
// The limits for this field are both 0, so clamping it would turn the starting 1.5 into 0.
constexpr uint32_t SOUND_FIELD_UNCLAMPED = 6;
constexpr SndSoundReverb SOUND_DEFAULT = {0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};
constexpr SndSoundReverb SOUND_MIN = {-10000, -10000, -10000, -10000, 0.0f, -10000, 0.0f,
                                      0.0f,   -10000, 0.0f,   -10000, 0.0f};
constexpr SndSoundReverb SOUND_MAX = {1000, 0, 1000, 0, 10.0f, 0, 0.0f, 1.0f, 0, 1.0f, 0, 1.0f};

// Occlusion: the listener's ears sit 120 units above its feet (z grows
// downward); only sounds beyond 240 units are tested.
constexpr float EAR_HEIGHT = 120.0f;
constexpr float OCCLUSION_MIN_DISTANCE_SQ = 240.0f * 240.0f;
constexpr float OCCLUSION_FAR_DISTANCE_SQ = 35942400.0f;  // 5995 squared
constexpr uint32_t OCCLUSION_LINE_FLAGS = 0x1C;
constexpr uint32_t MAX_CHECKS_PER_FRAME = 3;
constexpr float OCCLUSION_GLIDE_PER_SECOND = 0.5f;

// Zones refer to presets by position, so the order of appending is part of the contract with the
// scripts.
std::vector<SndReverbProperties> s_environments;
SndReverbProperties s_current = NO_ENVIRONMENT;
SndFader s_environmentFader;
uint32_t s_checksThisFrame;
SndLineOfSightProc s_lineOfSight;

// Field i of a record of 32-bit fields, as int or float.
int32_t &IntField(void *record, uint32_t i) { return ((int32_t *)record)[i]; }
float &FloatField(void *record, uint32_t i) { return ((float *)record)[i]; }
int32_t IntField(const void *record, uint32_t i) { return ((const int32_t *)record)[i]; }
float FloatField(const void *record, uint32_t i) { return ((const float *)record)[i]; }

// Clamps field by field, reading each as int or float as isInt says; a wrong flag would compare
// raw float bits as integers. The field numbered skip is left alone.
void Clamp(void *record, const void *lo, const void *hi, const bool *isInt, uint32_t fields,
           uint32_t skip) {
  for (uint32_t i = 0; i < fields; ++i) {
    if (i == skip)
      continue;
    if (isInt[i])
      IntField(record, i) = std::clamp(IntField(record, i), IntField(lo, i), IntField(hi, i));
    else
      FloatField(record, i) =
          std::clamp(FloatField(record, i), FloatField(lo, i), FloatField(hi, i));
  }
}

void ClampEnvironment(SndReverbProperties *props) {
  // Passing the field count as skip matches no index, so every field is clamped.
  Clamp(props, &REVERB_MIN, &REVERB_MAX, REVERB_FIELD_IS_INT, REVERB_FIELDS, REVERB_FIELDS);
}

}  // namespace

void SndDefaultSoundReverb(SndSoundReverb *reverb) { *reverb = SOUND_DEFAULT; }

void SndAddEnvironment(const SndReverbProperties *props) { s_environments.push_back(*props); }
uint32_t SndEnvironmentCount() { return (uint32_t)s_environments.size(); }
const SndReverbProperties *SndGetCurrentEnvironment() { return &s_current; }

void SndFreeEnvironments() {
  s_environments.clear();
  // Clearing alone would keep the capacity; this asks for the memory back as well.
  s_environments.shrink_to_fit();
}

void SndResetEnvironment() {
  s_current = NO_ENVIRONMENT;
  SndGetDevice()->SetReverb(&s_current);
}

void SndFadeEnvironment(float level, uint32_t ms) { SndFaderFade(&s_environmentFader, level, ms); }

void SndStepEnvironmentFader() {
  SndFaderStep(&s_environmentFader);
  // Gives the new frame its full allowance of checks. Without this, repeat checks would stop for
  // good once three had been counted.
  s_checksThisFrame = 0;
}

// Starts at the minima and adds each zone's weighted distance above them, then clamps, since
// several zones can add up past the maximum. With no presets or no zones it returns early and the
// last record stays current.
void SndBlendEnvironment() {
  if (s_environments.empty())
    return;
  CSoundImp *zones[MAX_ZONES];
  uint32_t count = SndGetEnvironmentZones(zones, MAX_ZONES);
  if (!count)
    return;
  SndReverbProperties blend = REVERB_MIN;
  for (uint32_t i = 0; i < REVERB_FIELDS; ++i) {
    for (uint32_t z = 0; z < count; ++z) {
      // Scripts choose the index: one outside the table names no
      // environment and adds nothing.
      int32_t index = zones[z]->m_environment;
      if (index < 0 || (uint32_t)index >= s_environments.size())
        continue;
      const SndReverbProperties &env = s_environments[(uint32_t)index];
      // Zone volume is in hundredths of a decibel: 0 gives weight 1, -2000 gives 0.1. A preset
      // with room -1000 at weight 0.1 adds 900 to -10000, making -9100.
      float weight = powf(10.0f, (float)zones[z]->m_info.volume / 2000.0f);
      if (REVERB_FIELD_IS_INT[i])
        IntField(&blend, i) +=
            (int32_t)(weight * (float)(IntField(&env, i) - IntField(&REVERB_MIN, i)));
      else
        FloatField(&blend, i) += weight * (FloatField(&env, i) - FloatField(&REVERB_MIN, i));
    }
  }
  ClampEnvironment(&blend);
  // Zones that did not change yield the same bits, which spares the device a call each time.
  if (!memcmp(&blend, &s_current, sizeof(blend)))
    return;
  s_current = blend;
  if (SndGetEax())
    SndGetDevice()->SetReverb(&s_current);
}

// Works out the room send, then the occlusion level: a check sets a target, and the level moves
// towards it. It needs r.occlusion from the previous call, so the caller must keep the record
// between frames.
void SndComputeSoundReverb(CSoundImp *sound) {
  SndSoundReverb &r = sound->m_reverb;
  if (SndGetEax())
    r.room = r.roomHF = sound->m_category ? sound->m_category->GetEffects() : -10000;
  else
    r.room = r.roomHF = -10000;

  // Recovers the linear level from the stored millibels, the starting point of the glide: -2000
  // gives 0.1.
  float current = powf(10.0f, (float)r.occlusion / 2000.0f);
  // Stays true until a line test has really run, so a sound that has never been tested takes its
  // target at once instead of gliding.
  bool first = !sound->m_occlusionChecked;
  uint32_t now = SndNow();
  // The clock wraps: the due time is compared by signed difference.
  if (first || (int32_t)(now - sound->m_occlusionDue) >= 0) {
    float target = 1.0f;
    float ear[3];
    memcpy(ear, SndGetListenerPosition(), sizeof(ear));
    ear[2] -= EAR_HEIGHT;
    // A squared distance, which is why the limits it is compared with are squared too.
    float d = 0.0f;
    for (int i = 0; i < 3; ++i)
      d += (sound->m_info.pos[i] - ear[i]) * (sound->m_info.pos[i] - ear[i]);
    // A 2-D sound has no place in the world to hide behind.
    if (s_lineOfSight && sound->Is3d() && SndGetEax() && d > OCCLUSION_MIN_DISTANCE_SQ &&
        SndGetQuality() >= 3 && (s_checksThisFrame < MAX_CHECKS_PER_FRAME || first)) {
      float distance = 1.0f;
      bool hit = s_lineOfSight(ear, sound->m_info.pos, OCCLUSION_LINE_FLAGS, &distance);
      // An obstacle in the last quarter of the way, close to the sound, does not count as
      // blocking.
      bool blocked = hit && distance < 0.75f;
      // The random part spreads out the next checks of sounds that started together, so they
      // compete less for the same frame's allowance.
      sound->m_occlusionDue = now + 1500 + (uint32_t)RandomRange(0, 501);
      sound->m_occlusionChecked = true;
      ++s_checksThisFrame;
      // Farther sounds are muffled more: 0.4 just past 240 units, about 0.35 at 3000 (d is
      // 9000000, a quarter of the far value), and 0.2 from the far distance on.
      if (blocked)
        target = 0.4f - 0.2f * std::clamp(d / OCCLUSION_FAR_DISTANCE_SQ, 0.0f, 1.0f);
    }
    sound->m_occlusionTarget = target;
  }

  float level;
  if (first) {
    level = sound->m_occlusionTarget;
  } else {
    // A frame of 200 ms allows a step of 0.1, so going from 0.35 back to 1 takes 1.3 seconds.
    float step = (float)SndElapsedMs() / 1000.0f * OCCLUSION_GLIDE_PER_SECOND;
    level = current + std::clamp(sound->m_occlusionTarget - current, -step, step);
  }
  // The lower of the two wins and they are not added, so an environment fade can pull down even a
  // sound with a clear line.
  r.occlusion = std::min(SndVolumeToMillibels(std::clamp(level, 0.0f, 1.0f)),
                         s_environmentFader.attenuation);
  Clamp(&r, &SOUND_MIN, &SOUND_MAX, SOUND_FIELD_IS_INT, SOUND_REVERB_FIELDS,
        SOUND_FIELD_UNCLAMPED);
}

SndLineOfSightProc SndSetLineOfSightProc(SndLineOfSightProc proc) {
  SndLineOfSightProc previous = s_lineOfSight;
  s_lineOfSight = proc;
  return previous;
}

// ---------------------------------------------------------------------------
// The environment file: one preset per section, absent keys take the
// defaults.

bool SndLoadEaxFile(const char16_t *fileName) {
  // Done before the name is looked at, so even a null name ends a running fade and restores the
  // full level.
  SndFaderFade(&s_environmentFader, 1.0f, 0);
  if (!fileName)
    return false;
  HProfile profile = ProfileCreate();
  if (!ProfileLoadFile(profile, fileName)) {
    LogMsg(2, u"Sound: Failed to load eax init file %s", fileName);
    HandleClose(profile);
    return false;
  }
  // Keys in field order; the pans take three values.
  static const struct {
    const char16_t *key;
    uint32_t values;
  } KEYS[] = {
      {u"RoomEffect", 1}, {u"RoomEffectHF", 1}, {u"RoomEffectLF", 1},
      {u"RoomRolloffFactor", 1}, {u"DecayTime", 1}, {u"DecayHFRatio", 1},
      {u"DecayLFRatio", 1}, {u"Reflections", 1}, {u"ReflectionsDelay", 1},
      {u"ReflectionsPan", 3}, {u"EchoTime", 1}, {u"EchoDepth", 1},
      {u"ModulationTime", 1}, {u"ModulationDepth", 1}, {u"Reverb", 1},
      {u"ReverbDelay", 1}, {u"ReverbPan", 3}, {u"EnvironmentDiffusion", 1},
      {u"AirAbsorptionHF", 1},
  };
  // Loading appends, so success is judged by growth and not by the table being filled already.
  uint32_t before = (uint32_t)s_environments.size();
  HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
  while (const char16_t *section = ProfileSectionEnumNext(sections)) {
    // The profile keeps a nameless section for keys above the first
    // header; without keys it is no preset.
    if (!section[0]) {
      HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
      bool empty = !ProfileKeyEnumNext(keys);
      HandleClose(keys);
      if (empty)
        continue;
    }
    SndReverbProperties props = REVERB_DEFAULT;
    // Runs on across all keys, pans included: the 19 keys cover 23 fields. A key added or moved in
    // KEYS without the same change in the struct would shift every later value.
    uint32_t field = 0;
    for (const auto &k : KEYS) {
      for (uint32_t v = 0; v < k.values; ++v, ++field) {
        if (REVERB_FIELD_IS_INT[field])
          IntField(&props, field) =
              ProfileGetInt(profile, section, k.key, IntField(&REVERB_DEFAULT, field), v);
        else
          FloatField(&props, field) =
              ProfileGetFloat(profile, section, k.key, FloatField(&REVERB_DEFAULT, field), v);
      }
    }
    // The section name is not kept; a preset is known only by its index. Values are stored as read
    // and are limited only after blending.
    s_environments.push_back(props);
  }
  HandleClose(sections);
  HandleClose(profile);
  return s_environments.size() > before;
}
