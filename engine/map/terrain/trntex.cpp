// The texturing state of a terrain: texture slots and their atlas, the
// lighting and shine settings and their shader constants.
#include "engine/map/terrain/trntex.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntexfile.h"

using namespace ITerrain;

namespace {

// Starts at the value TrnTexSetQuality stores for a quality below 3, so a program that sets no
// quality gets the lower setting. One value serves every terrain.
uint32_t s_layerFlags = 384;
TrnCubeMapProc s_cubeMapProc;

// Both ids hold nothing useful until s_lightIds is true, so a user of either calls LookUpLightIds
// first.
uint32_t s_ambientId, s_diffuseId;
bool s_lightIds;

void LookUpLightIds() {
  if (!s_lightIds) {
    s_ambientId = GrMatConstGetId("lightAmbient");
    s_diffuseId = GrMatConstGetId("lightDiffusePlusAmbient");
    s_lightIds = true;
  }
}

// A constant the default device holds, null for one it never got: a device
// made again, even under an old id, starts without them, so the device
// itself says what it holds, not a note of what was sent.
const uint32_t *HeldConst(uint32_t id) {
  // A constant is four words, so constant id begins at word 4 * id: id 2 covers words 8 to 11. The
  // bound is tested on the id, not on the word index.
  uint32_t count;
  const uint32_t *consts;
  GrCoreCallbacks()->deviceGetShaderConsts((uint32_t)GrDeviceGetDefaultId(), &count, &consts);
  return id < count ? consts + 4 * id : nullptr;
}

// Copies the bits without converting the number: 1.0f becomes the word 0x3F800000, which
// TrnUpdateLighting looks for.
void FloatsToWords(const float f[4], uint32_t w[4]) {
  memcpy(w, f, 4 * sizeof(float));
}

void SetConst(const char *name, const float value[4]) {
  uint32_t words[4];
  FloatsToWords(value, words);
  GrDeviceSetShaderConst(nullptr, GrMatConstGetId(name), words);
}

// The entries array owns the textures. A repeated name puts one entry in several slots, so the
// slots are only emptied; destroying through them would destroy such an entry twice.
void ReleaseTextures(TrnTexState *tex) {
  for (uint32_t i = 0; i < tex->entries.Count(); ++i)
    TrnTexEntryDestroy(tex->entries[i]);
  tex->entries.Clear();
  tex->slots.Clear();
}

// Texturing settings changed: every built chunk of the active rectangle
// is lit and textured again.
void RefreshLight(CTerrain *terrain) {
  CUpdateRequestRefresh(terrain, terrain->update.activeRect, 2);
}

void RefreshMaterials(CTerrain *terrain, bool flush) {
  if (flush)
    CUpdateFlush(terrain);
  CUpdateRequestRefresh(terrain, terrain->update.activeRect, 1);
  if (flush)
    CUpdateFlush(terrain);
}

}  // namespace

TrnTexState *TrnTexStateCreate() {
  // The parentheses zero the plain members as well, so the handles, image pointers and display
  // mode begin null or 0 without being listed here.
  TrnTexState *tex = new (std::nothrow) TrnTexState();
  ASSERT(tex);
  // No chunk has these coordinates. Left at zero, they would tell TrnTexCornerOrder that chunk (0,
  // 0) is already worked out, and its order bytes would stay zero.
  tex->orderChunk[0] = tex->orderChunk[1] = -1;
  for (uint32_t &state : tex->programState)
    state = TRN_PROGRAM_UNTRIED;
  tex->random.Init(0);
  tex->solidTexture = GrBuildSolidTexture(0);
  return tex;
}

void TrnTexStateDestroy(TrnTexState *tex) {
  if (!tex)
    return;
  ReleaseTextures(tex);
  for (HHandle *h : {&tex->atlas.texture, &tex->m_overlayTexture, &tex->solidTexture,
                     &tex->shinyTexture, &tex->shinySolid[0], &tex->shinySolid[1]}) {
    HandleCloseSafe(*h);
    *h = nullptr;
  }
  GrImageFree(tex->m_lightMap);
  GrImageFree(tex->m_loResBuffer);
  delete tex;
}

// Hands back its argument so that a setter can check the terrain and reach into it in one
// expression.
CTerrain *TrnTexCheck(CTerrain *terrainPtr) {
  ASSERT_MSG(terrainPtr, "terrainPtr");
  ASSERT_MSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  return terrainPtr;
}

// Runs in three passes over the names: open the files, make the entries and fill the atlas, close
// the files. Names A, B, A give two entries and two atlas cells, with slots 0 and 2 pointing at
// the same entry. A count of zero leaves one white slot and no slot colours.
void TrnSetTextures(CTerrain *terrain, uint32_t count, const char16_t *const *names) {
  TrnTexState *tex = TrnTexCheck(terrain)->tex;
  ASSERT_MSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
  // Texture files may need rewriting, so each is opened for writing when
  // it can be; a repeated name shares the first one's entry.
  TArray<HFile> files;
  for (uint32_t i = 0; i < count; ++i) {
    HFile file = nullptr;
    for (uint32_t j = 0; j < i; ++j)
      if (!StrCmp(names[i], names[j])) {
        file = files[j];
        break;
      }
    if (!file && names[i][0]) {
      // A name that cannot be opened for reading is never asked for with write access; its file
      // stays null and is handed on as null below.
      if (HFile probe = FileOpen(names[i], FILE_OPEN_READ, nullptr)) {
        HandleClose(probe);
        file = FileOpen(names[i], FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        if (!file)
          file = FileOpen(names[i], FILE_OPEN_READ, nullptr);
      }
    }
    files.Add(file);
  }
  ReleaseTextures(tex);
  // At least one slot is kept, so that the blending can send an id beyond the table to slot 0.
  tex->slots.SetCount(count ? count : 1);
  tex->slotColours.Clear();
  // Without names the white slot still needs a cell beside the blank one.
  TrnTexAtlasReset(tex, count ? count : 1);
  if (!count) {
    TrnTexEntry *entry = TrnTexEntryCreateSolid();
    tex->entries.Add(entry);
    tex->slots[0] = entry;
    TrnTexAtlasAdd(tex, entry);
  }
  for (uint32_t i = 0; i < count; ++i) {
    TrnTexEntry *entry = nullptr;
    for (uint32_t j = 0; j < i; ++j)
      if (!StrCmp(names[i], names[j])) {
        entry = tex->slots[j];
        break;
      }
    if (!entry) {
      entry = TrnTexEntryCreate(names[i], files[i]);
      if (!entry)
        entry = TrnTexEntryCreateSolid();
      tex->entries.Add(entry);
      // Called once for each distinct name, in slot order, which fixes the cells: the first
      // texture gets the cell after the blank one.
      TrnTexAtlasAdd(tex, entry);
    }
    tex->slots[i] = entry;
    // Added for repeated names too, so that colour i belongs to slot i.
    tex->slotColours.Add(entry->average);
  }
  // Repeated names share one handle, so a file is closed only at the first index that holds it.
  for (uint32_t i = 0; i < count; ++i) {
    bool shared = false;
    for (uint32_t j = 0; j < i; ++j)
      shared = shared || files[j] == files[i];
    if (files[i] && !shared)
      HandleClose(files[i]);
  }
}

const uint16_t *TrnGetSlotColours(CTerrain *terrain, uint32_t *count) {
  TrnTexState *tex = TrnTexCheck(terrain)->tex;
  ASSERT(count);
  *count = tex->slotColours.Count();
  // Points into the state's own array, which the next TrnSetTextures clears and refills, so
  // callers must not keep it past that.
  return tex->slotColours.Ptr();
}

void TrnSetDisplayMode(CTerrain *terrain, uint32_t mode) {
  TrnTexState *tex = TrnTexCheck(terrain)->tex;
  if (mode == tex->m_displayMode)
    return;
  CUpdateFlush(terrain);
  tex->m_displayMode = mode;
  RefreshMaterials(terrain, false);
  CUpdateFlush(terrain);
}

void TrnSetOverlayTexture(CTerrain *terrain, HHandle texture) {
  TrnTexState *tex = TrnTexCheck(terrain)->tex;
  // Duplicated before the old handle is closed: if the caller passes the very handle stored here,
  // closing first would leave nothing to duplicate. The caller keeps its own handle.
  HHandle copy = texture ? HandleDuplicate(texture) : nullptr;
  HandleCloseSafe(tex->m_overlayTexture);
  tex->m_overlayTexture = copy;
  RefreshMaterials(terrain, false);
}

void TrnSetAltMaterials(CTerrain *terrain, uint32_t alternate) {
  TrnTexCheck(terrain);
  // Folded to 0 or 1 first, so that going from 1 to 2 counts as no change and rebuilds nothing.
  alternate = alternate ? 1 : 0;
  if (alternate == terrain->texturing.altMaterials)
    return;
  CUpdateFlush(terrain);
  terrain->texturing.altMaterials = alternate;
  RefreshMaterials(terrain, true);
}

void TrnSetLightScale1(CTerrain *terrain, float scale) {
  TrnTexCheck(terrain)->texturing.lightScale1 = scale;
  RefreshLight(terrain);
}

void TrnSetLightScale2(CTerrain *terrain, float scale) {
  TrnTexCheck(terrain)->texturing.lightScale2 = scale;
  RefreshLight(terrain);
}

void TrnSetLightAngle(CTerrain *terrain, float angle) {
  TrnTexCheck(terrain);
  terrain->texturing.lightAngle = angle;
  // The angle is in radians. Its sine is kept beside it, so the two must change together.
  terrain->texturing.lightDirZ = sinf(angle);
  RefreshLight(terrain);
}

void TrnSetShadowColour(CTerrain *terrain, uint16_t rgb565) {
  TrnTexCheck(terrain)->texturing.shadowColour = rgb565;
  RefreshLight(terrain);
}

uint16_t TrnShadowColourFromBgr(const uint8_t bgr[3]) {
  uint32_t c[3] = {bgr[0], bgr[1], bgr[2]};
  uint32_t brightest = c[0] > c[1] ? c[0] : c[1];
  brightest = brightest > c[2] ? brightest : c[2];
  float level = (float)brightest / 255.0f;
  // Shadows stay dark: no channel above 15%.
  if (level > 0.15f) {
    // One factor for all three channels keeps the hue. Black never gets here, so level is not zero
    // in the division.
    float k = 0.15f / level;
    for (uint32_t &v : c)
      v = MathRoundToUnsigned((float)v * k);
  }
  // Adding 128 before dividing by 255 rounds to the nearest step, and 255 still gives 31 or 63, so
  // no channel spills into its neighbour.
  uint32_t b = (c[0] * 31 + 128) / 255, g = (c[1] * 63 + 128) / 255, r = (c[2] * 31 + 128) / 255;
  return (uint16_t)(r << 11 | g << 5 | b);
}

void TrnSetShadowColourBgr(CTerrain *terrain, const uint8_t bgr[3]) {
  TrnSetShadowColour(terrain, TrnShadowColourFromBgr(bgr));
}

void TrnSetShiny(CTerrain *terrain, const char16_t *texture, float strength, float scale,
                 float normalScale, float height) {
  TrnTexState *tex = TrnTexCheck(terrain)->tex;
  TrnTexturing &t = terrain->texturing;
  // The stored order differs from the parameter order: normal scale, height, scale, strength.
  t.shiny[0] = normalScale;
  t.shiny[1] = height;
  t.shiny[2] = scale;
  t.shiny[3] = strength;
  t.hasShiny = 1;
  t.shinyTexture = texture ? texture : u"";
  HandleCloseSafe(tex->shinyTexture);
  tex->shinyTexture = texture && texture[0] ? GrTextureLoad(texture, 0) : nullptr;
  // Without a device the settings above are still kept; only the shader constants are left unsent.
  if (!GrDeviceExists())
    return;
  // A scale of zero sends 0 instead of dividing by it.
  float s = scale ? 1.0f / scale : 0.0f;
  const float shinyScale[4] = {s, s, s, s};
  const float shinyStrength[4] = {strength, strength, strength, strength};
  const float shinyHeight[4] = {-1.0f / (2.0f * height), 0, 0, 0};
  const float nScale[4] = {normalScale, 0, 0, 0};
  const float const0[4] = {1, 0, 0, 0};
  const float step[4] = {-0.472f, 17.857141f, -2.0f, 3.0f};
  SetConst("trnShinyScale", shinyScale);
  SetConst("trnShinyStrength", shinyStrength);
  SetConst("trnShinyHeight", shinyHeight);
  SetConst("trnNScale", nScale);
  SetConst("trnConst0", const0);
  SetConst("trnShinyStep", step);
}

// Only the light's third component counts, as for level ground. White diffuse at 1, white ambient
// at 0.2 and light (0, 0, 1) give ambient 0.2 and a sum of 1.2, cut to 1. The ambient output
// itself is not cut.
void TrnLightingValues(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3],
                       float ambientScale, const float light[3], float amb[4], float sum[4]) {
  // Bytes are blue, green, red; constants red, green, blue.
  float w = light[2] * diffuseScale;
  for (int i = 0; i < 3; ++i) {
    amb[i] = ambientScale * (float)ambient[2 - i] / 255.0f;
    float v = amb[i] + w * (float)diffuse[2 - i] / 255.0f;
    sum[i] = v < 1.0f ? v : 1.0f;
  }
  // TrnUpdateLighting reads this 1 as the sign that lighting has been set, so it must stay 1.
  amb[3] = sum[3] = 1.0f;
}

void TrnSetLighting(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3],
                    float ambientScale, const float light[3]) {
  LookUpLightIds();
  float amb[4], sum[4];
  TrnLightingValues(diffuse, diffuseScale, ambient, ambientScale, light, amb, sum);
  uint32_t ambWords[4], sumWords[4];
  FloatsToWords(amb, ambWords);
  FloatsToWords(sum, sumWords);
  GrDeviceSetShaderConst(nullptr, s_ambientId, ambWords);
  GrDeviceSetShaderConst(nullptr, s_diffuseId, sumWords);
}

uint32_t TrnTexLayerFlags() {
  return s_layerFlags;
}

void TrnTexSetQuality(uint32_t quality) {
  s_layerFlags = quality < 3 ? 384 : 8576;
}

// A caller can put the returned procedure back later; passing null leaves the terrain without cube
// maps.
TrnCubeMapProc TrnSetCubeMapProc(TrnCubeMapProc proc) {
  TrnCubeMapProc previous = s_cubeMapProc;
  s_cubeMapProc = proc;
  return previous;
}

void TrnUpdateLighting() {
  if (!GrDeviceExists())
    return;
  // The map lights the terrain from its environment; until it has done so
  // on this device, white light straight down. Every value set has w = 1.
  LookUpLightIds();
  // Null when the device holds too few constants to reach this id, which counts as not set.
  // TrnSetLighting sends this constant second, so finding it means the ambient one was sent as
  // well.
  const uint32_t *held = HeldConst(s_diffuseId);
  if (held && held[3] == 0x3F800000)
    return;
  const uint8_t white[3] = {255, 255, 255};
  const float down[3] = {0, 0, 1};
  TrnSetLighting(white, 1.0f, white, 0.2f, down);
}

HHandle TrnTexNearestCubeMap(const float point[3]) {
  return s_cubeMapProc ? s_cubeMapProc(point) : nullptr;
}
