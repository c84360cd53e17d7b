// World sounds of the agent views: weapon impacts with their melee layer,
// footsteps, armour rustle, fly-bys, hits, model and effect sounds.
#include "yv/agentview/avsound.h"

#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avmusic_internal.h"

namespace {

// Archive files by (kind 1-7, material bit 0x1..0x200).
const uint32_t s_reusableFiles[7][AV_ARMOR_MATERIALS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};

// Kinds 8-14 have one file each.
const uint32_t s_fixedFiles[7] = {111858, 107746, 111859, 107738, 111861, 107742, 111860};

// Kind 0: the struck model's own sounds, two tried per material bit.
const uint32_t s_modelImpactIds[AV_ARMOR_MATERIALS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299},
    {0x32F8E42D, 0x4C0EC2AB}, {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43},
    {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE}, {0x300F55E9, 0x314AC299},
    {0x4C0EC2AB, 0x32F8E42D},
};

// The extra layer of a melee flurry, by kind; 0 for none.
const uint32_t s_meleeLayer[AV_IMPACT_KINDS] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};

const uint32_t s_modelSoundIds[4] = {0x300F0AA8, 0xC0933155, 0x9D240AA8, 0x4FA575C2};

// The footstep sounds are model sound ids of the client's own: one per
// (ground kind, profession, foot), 20 per ground kind.
uint32_t TileSoundId(uint32_t index) {
  return 0x7A110000u + index;
}

// The client's agent effect sound; 0 leaves it silent.
const uint32_t s_effectFiles[SOUND_EFFECTS] = {0};

// Four slots of 1.5 give a window of 6 on the TriggersGetClock scale. The shorter start value
// applies until ReusableFileInit has run.
constexpr float SLOT_LENGTH_MAP = 1.5f;
constexpr float SLOT_LENGTH_START = 0.25f;
// The comparison is strict: the 16th impact inside the window is the first that can add the layer.
constexpr uint32_t MELEE_LAYER_THRESHOLD = 15;

std::unordered_map<uint32_t, uint32_t> s_reusable;
// Scratch list of ModelSoundPick, empty between calls. Being shared, it does not allow a pick to
// start inside another.
TArray<const char16_t *> s_reusableFileArray;

// A ring of four counters. slot is the index of the oldest one, which began at slotStart, and
// total must equal the sum of counts.
struct ImpactWindow {
  uint32_t counts[4];
  double slotStart;
  uint32_t slot;
  uint32_t total;
  float slotLength;
};
ImpactWindow s_window = {{0, 0, 0, 0}, 0, 0, 0, SLOT_LENGTH_START};

HSound DefaultPlay3d(const char16_t *file, uint32_t flags, const float position[3], float range) {
  return SndPlay3d(file, flags, position, range);
}

void DefaultModelSoundFiles(HModel model, uint32_t id, TArray<const char16_t *> *files) {
  AvModel().soundFiles(model, id, files);
}

// The entries are matched to the members of AvSoundApi by position, so a change of order there has
// to be repeated here.
const AvSoundApi DEFAULT_SOUND_API = {
    DefaultPlay3d,      SndSetParam,          SndRelease,         SndSetVariable,
    SndSetMusic,        SndGetMusicMode,      SndGetQuality,      SndRegisterHandler,
    SndUnregisterHandler, DefaultModelSoundFiles, RandomUnsigned, AvMusicViewsFromManager,
};
const AvSoundApi *s_soundApi = &DEFAULT_SOUND_API;

// The kind sits above bit 16 and the material bit below it, so they cannot overlap: kind 3 with
// 0x20 gives 0x30020.
uint32_t Key(uint32_t kind, uint32_t bit) {
  return kind << 16 | bit;
}

// Plays a file id and lets it go: values are set before the release.
void PlayFile(uint32_t fileId, uint32_t flags, const float position[3], float range,
              const uint32_t *keys, const int32_t *values, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HSound sound = s_soundApi->play3d(path, flags, position, range);
  if (!sound)
    return;
  // With a count of 0 the loop never touches keys and values, which is why callers may pass null
  // for them.
  for (uint32_t i = 0; i < count; ++i)
    s_soundApi->setParam(sound, keys[i], values[i]);
  s_soundApi->release(sound);
}

void PlayName(const char16_t *file, uint32_t flags, const float position[3], float range) {
  HSound sound = s_soundApi->play3d(file, flags, position, range);
  if (sound)
    s_soundApi->release(sound);
}

// Counts one impact in the four-slot window and returns the window's total.
uint32_t CountImpact() {
  ImpactWindow &w = s_window;
  double now = TriggersGetClock();
  double d = now - w.slotStart;
  // Whole slots since the oldest one began: 0 to 3 falls inside the window, more means that old
  // slots must expire.
  uint32_t g = (uint32_t)(d / w.slotLength);
  // After a gap of eight slots everything counted is stale, so the window restarts at now. This
  // also keeps the expiry loop below to a few passes. slot can stay where it is, as positions are
  // relative to it.
  if (d >= 8.0 * w.slotLength) {
    w.counts[0] = w.counts[1] = w.counts[2] = w.counts[3] = 0;
    w.total = 0;
    w.slotStart = now;
    ++w.counts[w.slot];
  } else if (g < 4) {
    ++w.counts[(w.slot + g) % 4];
  } else {
    // Expires just enough old slots to make the impact's slot the newest. With g = 5 two slots go,
    // slotStart advances by two lengths, and the impact lands at offset 3. Each count leaves total
    // before it is zeroed, or the sum would drift.
    for (uint32_t i = 0; i < g - 3; ++i) {
      w.total -= w.counts[w.slot];
      w.counts[w.slot] = 0;
      w.slotStart += w.slotLength;
      w.slot = (w.slot + 1) % 4;
    }
    ++w.counts[(w.slot + 3) % 4];
  }
  return ++w.total;
}

// Given a single material bit, this is its row in s_modelImpactIds: 0x20 gives row 5.
uint32_t BitIndex(uint32_t bit) {
  return MathHighBitPos(bit);
}

}  // namespace

const AvSoundApi &AvSoundServ() {
  return *s_soundApi;
}

// The pointer is stored, not the table, so a replacement must outlive its use. Null selects the
// default, which keeps s_soundApi from ever being null.
const AvSoundApi *AvSetSoundApi(const AvSoundApi *api) {
  const AvSoundApi *prev = s_soundApi;
  s_soundApi = api ? api : &DEFAULT_SOUND_API;
  return prev;
}

const AvSoundApi *AvDefaultSoundApi() {
  return &DEFAULT_SOUND_API;
}

//============================================================================
// Map load and unload
//============================================================================

void ReusableFileInit() {
  // Until this has run, ReusableFileGet finds nothing and impact kinds 1 to 7 are silent. It also
  // restarts the impact window with the longer slots.
  s_reusable.clear();
  for (uint32_t kind = 1; kind <= 7; ++kind)
    for (uint32_t i = 0; i < AV_ARMOR_MATERIALS; ++i)
      s_reusable[Key(kind, 1u << i)] = s_reusableFiles[kind - 1][i];
  s_window = ImpactWindow{{0, 0, 0, 0}, TriggersGetClock(), 0, 0, SLOT_LENGTH_MAP};
}

void AvSoundsShutdown() {
  s_reusable.clear();
  s_reusableFileArray.Clear();
}

// Expects exactly one material bit: a mask such as 0x3 is not a key and yields 0. Using find
// avoids adding empty entries for misses.
uint32_t ReusableFileGet(uint32_t kind, uint32_t materialBit) {
  auto it = s_reusable.find(Key(kind, materialBit));
  return it == s_reusable.end() ? 0 : it->second;
}

// The result is either 3, whose file depends on the material, or one of 8 to 14, which have a
// fixed file. Colour 6 gives kind 8 and so the first entry of s_fixedFiles.
uint32_t ImpactKindForItem(uint32_t colour) {
  switch (colour) {
  case 3:
    return 9;
  case 4:
    return 12;
  case 5:
    return 13;
  case 6:
    return 8;
  case 7:
  case 13:
    return 10;
  case 8:
    return 14;
  case 11:
    return 11;
  default:
    return 3;
  }
}

// Returns null for a null model or when no file is found. A random number is drawn only if there
// are several files to choose from.
const char16_t *ModelSoundPick(HModel model, uint32_t soundId) {
  ASSERT_MSG(!s_reusableFileArray.Count(), "!s_reusableFileArray.Count()");
  if (!model)
    return nullptr;
  s_soundApi->modelSoundFiles(model, soundId, &s_reusableFileArray);
  const char16_t *file = nullptr;
  uint32_t count = s_reusableFileArray.Count();
  if (count == 1)
    file = s_reusableFileArray[0];
  else if (count > 1)
    file = s_reusableFileArray[s_soundApi->random() % count];
  // The list must be empty again for the assertion at the next call, and ImpactSoundPlay may call
  // three times in a row. The chosen pointer was copied out beforehand.
  s_reusableFileArray.SetCount(0);
  return file;
}

//============================================================================
// Sounds
//============================================================================

void ImpactSoundPlay(HModel struck, uint32_t kind, uint32_t mask, const float position[3],
                     float extraDistance, bool flagA, bool flagB, bool important) {
  // Data from the character view's records; an unknown kind plays nothing.
  if (kind >= AV_IMPACT_KINDS)
    return;
  // Counted before the material test, so impacts that end up without a file of their own still add
  // to the flurry.
  uint32_t total = CountImpact();
  // The layer comes on top of the normal impact, for about one in six. The order of the tests
  // means that no random number is drawn below the threshold or for kinds without a layer.
  if (total > MELEE_LAYER_THRESHOLD && s_meleeLayer[kind] && s_soundApi->random() % 6 == 0)
    PlayFile(s_meleeLayer[kind], AV_SND_ONESHOT, position, extraDistance, nullptr, nullptr, 0);

  // A struck part without armour material bits (or with none of the ten
  // known) has no impact file to pick.
  uint32_t bits = mask & ((1u << AV_ARMOR_MATERIALS) - 1);
  // This also protects the next line, where a bit count of 0 would be a division by zero.
  if (!bits)
    return;
  // Picks one of the set bits with equal weight by dropping the lowest bit skip times. For 0x2A
  // there are three; skip = 2 goes 0x2A, 0x28, 0x20, and the lowest bit left is the choice.
  uint32_t skip = s_soundApi->random() % (uint32_t)__builtin_popcount(bits);
  for (uint32_t i = 0; i < skip; ++i)
    bits &= bits - 1;
  uint32_t bit = bits & (0u - bits);

  uint32_t flags = important ? AV_SND_VALUED_IMPORTANT : AV_SND_VALUED;
  // Filled from the front, so a false flag leaves no gap and count covers exactly the values to
  // send.
  uint32_t keys[2];
  int32_t values[2];
  uint32_t count = 0;
  if (flagA) {
    keys[count] = AV_SND_PARAM_IMPACT_A;
    values[count++] = 1;
  }
  if (flagB) {
    keys[count] = AV_SND_PARAM_IMPACT_B;
    values[count++] = 1;
  }

  if (kind) {
    // Kinds 8 to 14 ignore which bit was picked, though they still needed one to get this far.
    uint32_t file = kind <= 7 ? ReusableFileGet(kind, bit) : s_fixedFiles[kind - 8];
    if (file)
      PlayFile(file, flags, position, extraDistance, keys, values, count);
    return;
  }
  // Kind 0 goes from specific to general: the two sounds for the material, the model's general
  // impact sound, then the kind 3 file. A null struck model falls through to that file, since each
  // pick returns null.
  const uint32_t *ids = s_modelImpactIds[BitIndex(bit)];
  const char16_t *name = ModelSoundPick(struck, ids[0]);
  if (!name)
    name = ModelSoundPick(struck, ids[1]);
  if (!name)
    name = ModelSoundPick(struck, AV_MODEL_SOUND_IMPACT);
  if (!name) {
    if (uint32_t file = ReusableFileGet(3, bit))
      PlayFile(file, flags, position, extraDistance, keys, values, count);
    return;
  }
  // Played here because PlayFile takes a file id and PlayName sends no values.
  HSound sound = s_soundApi->play3d(name, flags, position, extraDistance);
  if (!sound)
    return;
  for (uint32_t i = 0; i < count; ++i)
    s_soundApi->setParam(sound, keys[i], values[i]);
  s_soundApi->release(sound);
}

void StateSoundPlay(uint32_t set, uint32_t materials, const float position[3], bool important) {
  // At quality 0 nothing plays, at 1 just the important sounds, from 2 on all of them.
  if (s_soundApi->getQuality() < (important ? 1u : 2u))
    return;
  static const uint32_t BITS[4] = {0x20, 0x2, 0x200, 0x40};
  static const uint32_t FILES[2][4] = {{230139, 230040, 230106, 230073},
                                       {230128, 230029, 230095, 230062}};
  const uint32_t *files = FILES[set ? 1 : 0];
  // The order of BITS is the priority, and one sound at most is played. Materials 0x42 match 0x2
  // before 0x40, so set 0 plays 230040.
  for (uint32_t i = 0; i < 4; ++i)
    if (materials & BITS[i]) {
      PlayFile(files[i], important ? AV_SND_ONESHOT_IMPORTANT : AV_SND_ONESHOT, position, 0,
               nullptr, nullptr, 0);
      return;
    }
}

void WhooshSoundPlay(float flightTime, const float from[3], const float to[3], bool important) {
  float at[3];
  // The sound is placed nine tenths of the way along the path, close to the target.
  for (int i = 0; i < 3; ++i)
    at[i] = from[i] + 0.9f * (to[i] - from[i]);
  // Flight time in seconds less 0.22, as milliseconds, but at least 100: 0.5 gives about 280,
  // while 0.3 would give 80 and is raised to 100.
  float ms = (flightTime - 0.22f) * 1000.0f;
  int32_t value = ms > 100.0f ? (int32_t)ms : 100;
  uint32_t key = AV_SND_PARAM_WHOOSH_MS;
  PlayFile(301114, important ? AV_SND_VALUED_IMPORTANT : AV_SND_VALUED, at, 0, &key, &value, 1);
}

void HitSoundPlay(uint32_t a, uint32_t b, uint32_t c, const float position[3], bool important) {
  // Keys and values pair up by index. b goes last, and as the position of its highest set bit
  // rather than as the mask.
  const uint32_t keys[3] = {AV_SND_PARAM_HIT_A, AV_SND_PARAM_HIT_C, AV_SND_PARAM_HIT_BIT};
  const int32_t values[3] = {(int32_t)a, (int32_t)c, (int32_t)MathHighBitPos(b)};
  PlayFile(276806, important ? AV_SND_VALUED_IMPORTANT : AV_SND_VALUED, position, 0, keys, values,
           3);
}

void ModelSoundPlay(HModel model, uint32_t index, const float position[3], bool important) {
  ASSERT_MSG(index < 4, "index < 4");
  if (const char16_t *name = ModelSoundPick(model, s_modelSoundIds[index]))
    PlayName(name, important ? AV_SND_ONESHOT_IMPORTANT : AV_SND_ONESHOT, position, 0);
}

void TileSoundPlay(HModel model, uint32_t foot, uint32_t profession, uint32_t tile,
                   const float position[3], bool important) {
  ASSERT_MSG(tile, "tileType");
  // Left at 0, the index would slip into another ground kind: tile 2 with foot 0 would give 18,
  // which belongs to tile 1.
  if (!profession)
    profession = 2;
  // The same as foot + 20 * (tile - 1) + 2 * (profession - 1). Tile 1, profession 1, foot 0 gives
  // 0; tile 2, profession 2, foot 1 gives 23.
  uint32_t index = foot + 20 * tile + 2 * profession - 22;
  // The sum is unsigned, so anything under 22 would wrap to a huge index. It is tested before the
  // subtraction as well as against the upper end.
  if (foot + 20 * tile + 2 * profession < 22 || index > AV_TILE_SOUNDS - 1)
    return;
  if (const char16_t *name = ModelSoundPick(model, TileSoundId(index)))
    PlayName(name, important ? AV_SND_ONESHOT_IMPORTANT : AV_SND_ONESHOT, position, 0);
}

void EffectSoundPlay(uint32_t effect, const float position[3], bool important) {
  // The assertion guards the table access below; an entry of 0 returns without a sound.
  ASSERT_MSG(effect < SOUND_EFFECTS, "effect < SOUND_EFFECTS");
  if (s_effectFiles[effect])
    AvPlay3dFile(s_effectFiles[effect], position, important);
}

void AvPlay3dFile(uint32_t fileId, const float position[3], bool important) {
  PlayFile(fileId, important ? AV_SND_ONESHOT_IMPORTANT : AV_SND_ONESHOT, position, 0, nullptr,
           nullptr, 0);
}
