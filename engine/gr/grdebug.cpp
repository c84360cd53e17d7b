// Debug drawing: flat-coloured override materials chosen per draw.
#include "engine/gr/grdebug.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/dxt.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/byteorder.h"

namespace {

constexpr uint32_t MODE_OVERLAY = 1;
constexpr uint32_t MAX_LAYERS = 2;
// Materials without and with culling disabled.
constexpr uint32_t ENTRY_FLAGS[2] = {0x100, 0x180};

// A 4 x 4 DXT1 texture of one level whose block is the colour.
GrTextureObject *SolidTexture(uint32_t color) {
  // The 4 x 4 image is a single DXT1 block, 8 bytes, so the two words written below fill level 0
  // completely.
  void **bits = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u(4, 4), 1, nullptr);
  uint32_t words[2];
  ImgDxtEncodeSolidColor(words, color, true);
  // The words go out byte by byte in little-endian order, so the block's bytes come out the same
  // whatever the host's byte order.
  BytePutLe32((uint8_t *)bits[0], words[0]);
  BytePutLe32((uint8_t *)bits[0] + 4, words[1]);
  // Ownership of the image memory goes with the call, which is why nothing frees bits here. The
  // caller gets a texture reference it must release.
  return IGrTextureCreate(bits, GR_FORMAT_DXT1, Coord2u(4, 4), 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Builds one override material and caches its draw info in the entry, so Select copies stored
// numbers for a draw and never asks the material. The entry owns the material until
// ~GrDebugOverride releases it.
void SetEntry(GrDebugOverride::Entry *entry, uint32_t layers, GrTextureObject *const *textures,
              const uint32_t *ops, const uint32_t *texFlags, uint32_t materialFlags) {
  // The override colours need no coordinates of the geometry's own.
  const int32_t texArray[MAX_LAYERS] = {-1, -1};
  CGrMaterial *material =
      IGrMaterialCreate(layers, textures, ops, texFlags, texArray, nullptr, materialFlags, 0);
  ASSERT_MSG(material, "material");
  GrMaterialDrawInfo info;
  IGrMaterialGetDrawInfo(material, &info);
  *entry = {material, info.collageId, info.shaderId, info.shaderFlags, info.materialFlags};
}

// One row describes modes 2 to 4. With one layer, the second colour and op are fillers that
// GrDebugCreate does not use.
struct ModeSetup {
  uint32_t layers;
  uint32_t colors[MAX_LAYERS];
  uint32_t ops[MAX_LAYERS];
  const uint32_t *texFlags;
};

}  // namespace

// Releases the first m_entryCount entries and asserts that each has a material, so the count must
// match the entries filled in.
GrDebugOverride::~GrDebugOverride() {
  for (uint32_t i = 0; i < m_entryCount; ++i) {
    ASSERT_MSG(m_entries[i].m_material, "m_material");
    IGrMaterialRelease(m_entries[i].m_material);
  }
}

// The entry index is twice the pair plus one when the draw disables culling. In mode 5 a draw with
// material flags 0x20080 gets pair 2 and the culling bit, so entry 2 * 2 + 1 = 5. All four
// arguments are read or replaced in place.
void GrDebugOverride::Select(int32_t *shaderId, uint32_t *shaderFlags, int32_t *collageId,
                             uint32_t *materialFlags) {
  uint32_t pair = 0;
  // Six entries exist only in mode 5; with two, the pair stays 0. The 0xE0000 test comes first, so
  // a translucent draw that has one of those flags still gets pair 2.
  if (m_entryCount == 6) {
    if (*materialFlags & 0xE0000)
      pair = 2;
    else if (*shaderFlags & GR_SHADER_TRANSLUCENT)
      pair = 1;
  }
  // The draw's own flags must be read here, before the assignments below overwrite them.
  const Entry &entry = m_entries[2 * pair + ((*materialFlags & GR_MATERIAL_DISABLE_CULLING) ? 1 : 0)];
  ASSERT_MSG(entry.m_material, "m_material");
  *shaderId = entry.shaderId;
  *shaderFlags = entry.shaderFlags;
  *collageId = entry.collageId;
  *materialFlags = entry.materialFlags;
}

GrDebugOverride *GrDebugCreate(uint32_t mode) {
  GrDebugOverride *debug = nullptr;
  static const uint32_t MODE3_FLAGS[MAX_LAYERS] = {0, 0x400000};
  static const uint32_t MODE4_FLAGS[MAX_LAYERS] = {0x22, 0x400000};
  static const uint32_t MODE5_FLAGS[1] = {0x22};
  if (mode >= 2 && mode <= 4) {
    const ModeSetup setups[3] = {
        {1, {0xFF202020, 0}, {3, 0}, nullptr},
        {2, {0xFF202020, 0xFF202020}, {3, 3}, MODE3_FLAGS},
        {2, {0xFFE0E0FF, 0xFF303040}, {0, 0}, MODE4_FLAGS},
    };
    // Modes 2, 3 and 4 map to rows 0, 1 and 2; the range check above keeps the index valid.
    const ModeSetup &setup = setups[mode - 2];
    debug = new GrDebugOverride;
    debug->m_forceColorClear = mode <= 3 ? 1 : 0;
    // Mode 3 puts the one texture in both layers.
    GrTextureObject *textures[MAX_LAYERS] = {SolidTexture(setup.colors[0]), nullptr};
    if (setup.layers == 2)
      textures[1] = mode == 3 ? textures[0] : SolidTexture(setup.colors[1]);
    for (uint32_t e = 0; e < 2; ++e)
      SetEntry(&debug->m_entries[e], setup.layers, textures, setup.ops, setup.texFlags,
               ENTRY_FLAGS[e]);
    debug->m_entryCount = 2;
    // Drops the creation references once both materials are built. In mode 3 both layers share one
    // texture, so the second release is skipped to avoid giving up the same reference twice.
    GrTextureObjectRelease(textures[0]);
    if (textures[1] && textures[1] != textures[0])
      GrTextureObjectRelease(textures[1]);
  } else if (mode == 5) {
    // Pairs: opaque, translucent, and materials with any of flags 0xE0000.
    static const uint32_t COLORS[6] = {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000,
                                       0xFFFF0000, 0xFFE000E0, 0xFFE000E0};
    debug = new GrDebugOverride;
    const uint32_t op = 0;
    // Bit 0 of e picks the culling flags and e / 2 is the pair, the same layout Select computes
    // its index from.
    for (uint32_t e = 0; e < 6; ++e) {
      GrTextureObject *texture = SolidTexture(COLORS[e]);
      SetEntry(&debug->m_entries[e], 1, &texture, &op, MODE5_FLAGS, ENTRY_FLAGS[e & 1]);
      GrTextureObjectRelease(texture);
    }
    debug->m_entryCount = 6;
  }
  if (debug)
    debug->m_refCount.AddRef();
  // This runs for mode 0 too, so a default device must exist whatever the mode.
  GrDevice *device = GrDeviceFromHandle(nullptr);
  ASSERT(device);
  // Queued on each call, with 0 for modes other than 1, so leaving mode 1 switches the overlay off
  // again.
  GrDeviceQueueRecord(device, GR_QUEUE_RESOURCE, sizeof(DdiCommand), DDI_CMD_PERF_HUD,
                      mode == MODE_OVERLAY ? 1 : 0);
  return debug;
}

// Accepts null, which is what modes 0 and 1 leave in the device.
void GrDebugRelease(GrDebugOverride *debug) {
  if (debug && debug->m_refCount.Release())
    delete debug;
}

// Changes the caller's flags and colour before the clear is queued: a depth-only clear with flags
// 2 becomes 3 in modes 2 and 3. Without an override, or in modes 4 and 5, both stay as given.
void GrDebugAdjustClear(const GrDebugOverride *debug, uint32_t *flags, uint32_t *color) {
  if (debug && debug->m_forceColorClear == 1) {
    *flags |= 0x1;  // colour
    *color = GR_DEBUG_CLEAR_COLOR;
  }
}
