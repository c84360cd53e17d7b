#include "yv/composite/cpscomponent.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "yv/composite/cpscache.h"
#include "yv/composite/cpstex.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/programmer/programmer.h"

// Works on true arrays only; a pointer would give a wrong count. The asserts below quote it in
// their texts, which the tests match.
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Indexed by composite type; 8 is COMPOSITE_COMPONENT_NONE. Several types may share a component:
// 7, 8 and 9 all give 7.
const uint32_t s_components[COMPOSITE_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                                0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
// Divisors from full-resolution atlas pixels to those of a resolution.
const uint32_t s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

// One list per blit target, shared by every profession and sex: the faces,
// hair and the head item share the head's square; the body parts have
// rectangles of their own.
struct BlitList {
  const Rect2u *rects;
  // Component i owns the rectangles from start[i] up to, not including, start[i + 1]; the extra
  // entry closes the last one. In the skin list component 3 has 3 and 5, so rectangles 3 and 4,
  // while component 7 has 8 and 8, so none.
  uint32_t start[COMPOSITE_COMPONENTS + 1];
};
// Right and bottom edges are exclusive. The order must follow the start offsets in s_blits.
const Rect2u s_skinRects[] = {
    {0, 0, 256, 128},   {0, 0, 256, 128},   {0, 0, 256, 128},   {256, 128, 512, 256},
    {384, 0, 512, 128}, {256, 0, 384, 128}, {128, 128, 256, 256}, {0, 128, 128, 256},
};
// The skin layout with all y values doubled, for a target of 512 x 512 instead of 512 x 256.
const Rect2u s_armorRects[] = {
    {0, 0, 256, 256},   {0, 0, 256, 256},   {0, 0, 256, 256},   {256, 256, 512, 512},
    {384, 0, 512, 256}, {256, 0, 384, 256}, {128, 256, 256, 512}, {0, 256, 128, 512},
};
const Rect2u s_emblemRects[] = {{0, 0, 256, 128}};
// Indexed by blit id. Only component 7 paints into target 2, and the rows without rectangles make
// ITextureBlit return early.
const BlitList s_blits[MODEL_NUM_TEX_BLITIDS] = {
    {s_skinRects, {0, 1, 2, 3, 5, 6, 7, 8, 8}},
    {s_armorRects, {0, 1, 2, 3, 5, 6, 7, 8, 8}},
    {s_emblemRects, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

uint32_t TextureMode(uint32_t resolution) {
  return resolution ? COMPOSITE_CACHE_HALF : COMPOSITE_CACHE_FULL;
}

// 0 gives 1, 128 stays 128 and 129 gives 256. The value must not exceed 2^31, or p would wrap to 0
// and the loop would not end; atlas boxes reach 512 at most.
uint32_t RoundUpPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v)
    p <<= 1;
  return p;
}

// The union of the component's rectangles at the resolution, and the
// rectangles themselves.
bool BoundingBox(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component,
                 uint32_t resolution, const Rect2u **rects, uint32_t *count, Rect2u *box) {
  *rects = ConstCompositeGetBlits(profession, sex, blitId, component, count);
  Coord2u dims = CompositeBlitTargetDims(blitId, 0);
  // Starts inside out, so that the first rectangle replaces all four sides. With no rectangles it
  // stays that way, and the false result tells the caller not to use the box.
  Rect2u r = {dims.x, dims.y, 0, 0};
  for (uint32_t i = 0; i < *count; ++i) {
    r.x0 = std::min(r.x0, (*rects)[i].x0);
    r.y0 = std::min(r.y0, (*rects)[i].y0);
    r.x1 = std::max(r.x1, (*rects)[i].x1);
    r.y1 = std::max(r.y1, (*rects)[i].y1);
  }
  // Scaling after the union loses nothing, as the table's edges are multiples of 128. Skin
  // component 3 gives (256, 0)-(512, 256), or (128, 0)-(256, 128) at half resolution.
  uint32_t d = s_scaleR[resolution];
  *box = {r.x0 / d, r.y0 / d, r.x1 / d, r.y1 / d};
  return *count != 0;
}

void FreeColor(CompositeColor **color) {
  delete *color;
  *color = nullptr;
}

// The colour is allocated on first use and reused later; a null pointer means that no tint was
// set.
void SetPacked(CompositeColor **color, const uint8_t packed[5]) {
  if (!*color)
    *color = new CompositeColor;
  ConstColorUnpackAdjust(packed, (*color)->adjust);
}

}  // namespace

const CompositeItem *CompositeFindItem(uint32_t id) {
  uint32_t count = 0;
  const CompositeItem *items = CompositeGetItems(&count);
  return id && id < count ? &items[id] : nullptr;
}

uint32_t CompositeFindType(uint32_t id) {
  const CompositeItem *item = CompositeFindItem(id);
  // COMPOSITE_TYPES is out of range for ConstCompositeGetComponent, which asserts, so callers have
  // to check for it first.
  return item ? CompositeItemType(*item) : (uint32_t)COMPOSITE_TYPES;
}

// Changes the texture in place; ITextureBlit therefore passes a temporary texture or a duplicate
// handle, not its source handle.
void CompositeColorApply(const CompositeColor *color, HGrTexture texture) {
  if (!color)
    return;
  const float *a = color->adjust;
  GrTextureAdjustColor(texture, a[0], a[1], a[2], a[3], a[4]);
}

uint32_t ConstCompositeGetComponent(uint32_t type) {
  ASSERT_MSG(type < arrsize(s_components), "type < arrsize(s_components)");
  return s_components[type];
}

const Rect2u *ConstCompositeGetBlits(uint32_t profession, uint32_t sex, uint32_t blitId,
                                     uint32_t component, uint32_t *count) {
  // The tests match this text, which differs from the condition, so the two cannot be aligned on
  // one side alone.
  ASSERT_MSG(profession < COMPOSITE_PROFESSIONS, "profession < CHAR_PROFESSIONS");
  ASSERT_MSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
  ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
  ASSERT_MSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
  ASSERT_MSG(count, "count");
  const BlitList &list = s_blits[blitId];
  *count = list.start[component + 1] - list.start[component];
  return *count ? list.rects + list.start[component] : nullptr;
}

uint32_t ConstCompositeGetScale(uint32_t resolution) {
  ASSERT_MSG(resolution < arrsize(s_scaleR), "resolution < arrsize(s_scaleR)");
  return s_scaleR[resolution];
}

void ComponentLoad(CompositeComponent *c, uint32_t id, uint32_t sex, uint32_t resolution,
                   bool *allReal) {
  // Closes whatever the record held, so garbage in an uninitialised record would be closed as
  // handles.
  ComponentClear(c);
  // Id 0 is what an empty asset list yields (a combination the data lacks):
  // the part is left out and the rest of the body still shows.
  const CompositeItem *found = id ? CompositeFindItem(id) : nullptr;
  if (!found) {
    if (id)
      LogMsgA(2, "Composite id %u is not in the composite data", id);
    else
      LogMsgA(2, "Composite: no asset for a body part; it is left out");
    // Nothing is waiting for a file, so a caller that refreshes until all is real can stop.
    if (allReal)
      *allReal = true;
    return;
  }
  const CompositeItem &item = *found;
  uint32_t type = CompositeItemType(item);
  // A record holds one block of five file slots per sex: the geometry, then four textures. For sex
  // 1 the geometry is slot 5 and the textures are slots 6 to 9.
  c->m_fileOffset = sex ? (uint32_t)COMPOSITE_FILE_SEX_OFFSET : 0u;
  c->m_id = id;
  c->m_geometry = item.file[c->m_fileOffset];
  for (uint32_t i = 0; i < COMPOSITE_COMPONENT_TEXTURES; ++i) {
    uint32_t fileId = item.file[c->m_fileOffset + 1 + i];
    if (!fileId)
      continue;
    bool substitute = false;
    c->m_texture[i] = CompositeTextureCacheGet(fileId, TextureMode(resolution), &substitute);
    if (substitute)
      c->m_flags |= COMPONENT_FLAG_SUBSTITUTE << i;
  }
  // Body parts get both mask flags whether or not they have mask textures; items have to earn them
  // below.
  if (type < COMPOSITE_TYPE_FIRST_ITEM) {
    c->m_flags |= COMPONENT_FLAG_MASK_A | COMPONENT_FLAG_MASK_B;
  } else {
    if (c->m_texture[1])
      c->m_flags |= COMPONENT_FLAG_MASK_A;
    // The data word can set the flag without a texture 3. ComponentPaint then passes a colour but
    // no mask, and the whole texture is tinted.
    if (c->m_texture[3] || (item.data & COMPOSITE_DATA_MASK_TEX2))
      c->m_flags |= COMPONENT_FLAG_MASK_B;
    if (item.data & COMPOSITE_DATA_OVERLAY)
      c->m_flags |= COMPONENT_FLAG_OVERLAY;
  }
  if (resolution)
    c->m_flags |= COMPONENT_FLAG_HALF;
  // 0xf * 0x20 is 0x1e0, the substitute bits of all four textures.
  if (allReal)
    *allReal = !(c->m_flags & (0xf * COMPONENT_FLAG_SUBSTITUTE));
}

uint32_t ComponentGetGeometry(const CompositeComponent *c, bool *overlay) {
  // An empty record, as left by a failed load, is a caller fault here.
  ASSERT_MSG(c->m_id, "m_id");
  ASSERT_MSG(overlay, "overlay");
  *overlay = (c->m_flags & COMPONENT_FLAG_OVERLAY) != 0;
  return c->m_geometry;
}

void ComponentRefresh(CompositeComponent *c, bool *done) {
  for (uint32_t i = 0; i < COMPOSITE_COMPONENT_TEXTURES; ++i) {
    if (!(c->m_flags & (COMPONENT_FLAG_SUBSTITUTE << i)))
      continue;
    // Stand-ins are only made for full-resolution loads.
    ASSERT_MSG(!(c->m_flags & COMPONENT_FLAG_HALF), "scaled");
    ASSERT_MSG(c->m_id, "m_id");
    uint32_t fileId = CompositeGetItem(c->m_id).file[c->m_fileOffset + 1 + i];
    ASSERT_MSG(fileId, "fileId");
    ASSERT_MSG(c->m_texture[i], "m_texture[index]");
    bool substitute = true;
    HGrTexture texture = CompositeTextureCacheGet(fileId, COMPOSITE_CACHE_FULL, &substitute);
    if (substitute) {
      HandleClose(texture);
      continue;
    }
    HandleClose(c->m_texture[i]);
    c->m_texture[i] = texture;
    c->m_flags &= ~(COMPONENT_FLAG_SUBSTITUTE << i);
  }
  if (done)
    *done = !(c->m_flags & (0xf * COMPONENT_FLAG_SUBSTITUTE));
}

void ComponentSetColorA(CompositeComponent *c, const uint8_t packed[5]) {
  SetPacked(&c->m_colorA, packed);
}

void ComponentSetColorB(CompositeComponent *c, const uint8_t packed[5]) {
  SetPacked(&c->m_colorB, packed);
}

void ComponentSetColor(CompositeComponent *c, const float adjust[COMPOSITE_COLOR_FLOATS]) {
  // Each pointer gets an allocation of its own, because ComponentClear deletes both.
  for (CompositeColor **color : {&c->m_colorA, &c->m_colorB}) {
    if (!*color)
      *color = new CompositeColor;
    std::copy(adjust, adjust + COMPOSITE_COLOR_FLOATS, (*color)->adjust);
  }
}

void ComponentPaint(const CompositeComponent *c, HModel model, uint32_t profession, uint32_t sex,
                    uint32_t component, uint32_t resolution) {
  ASSERT_MSG(model, "model");
  if (c->m_texture[2]) {
    // The mask is used only together with a colour; without one the texture is painted plain.
    bool masked = (c->m_flags & COMPONENT_FLAG_MASK_B) && c->m_colorB;
    Composite::ITextureBlit(model, c->m_texture[2], profession, sex, 0, component, resolution, 1,
                            masked ? c->m_colorB : nullptr, masked ? c->m_texture[3] : nullptr);
  }
  if (c->m_texture[0]) {
    bool masked = (c->m_flags & COMPONENT_FLAG_MASK_A) && c->m_colorA;
    Composite::ITextureBlit(model, c->m_texture[0], profession, sex, 1, component, resolution, 0,
                            masked ? c->m_colorA : nullptr, masked ? c->m_texture[1] : nullptr);
  }
}

// The handles and colours have to go before the record is zeroed, as it holds the only pointers to
// them. Clearing twice does no harm.
void ComponentClear(CompositeComponent *c) {
  for (HGrTexture &texture : c->m_texture)
    HandleCloseSafe(texture);
  FreeColor(&c->m_colorA);
  FreeColor(&c->m_colorB);
  *c = CompositeComponent{};
}

void Composite::ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex,
                             uint32_t blitId, uint32_t component, uint32_t resolution,
                             uint32_t mode, const CompositeColor *color, HGrTexture mask) {
  ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
  ASSERT_MSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
  ASSERT_MSG(profession < COMPOSITE_PROFESSIONS, "profession < CHAR_PROFESSIONS");
  ASSERT_MSG(resolution < arrsize(s_scaleR), "resolution < arrsize(s_scaleR)");
  HGrTexture target = nullptr;
  // The target is a handle of our own, closed on each way out below.
  ModelGetTexture(model, blitId, &target, nullptr);
  if (!target) {
    LogMsgA(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
    return;
  }
  const Rect2u *rects = nullptr;
  uint32_t count = 0;
  Rect2u box;
  if (!BoundingBox(profession, sex, blitId, component, resolution, &rects, &count, &box)) {
    HandleClose(target);
    return;
  }
  uint32_t d = s_scaleR[resolution];
  // The source is laid out like the bounding box, so the box's corner is subtracted. For skin
  // component 3 at half resolution, (384, 0)-(512, 128) becomes (192, 0)-(256, 64) and then (64,
  // 0)-(128, 64).
  auto sourceRect = [&](const Rect2u &r) {
    return Rect2u{r.x0 / d - box.x0, r.y0 / d - box.y0, r.x1 / d - box.x0, r.y1 / d - box.y0};
  };
  if (mask) {
    ASSERT_MSG(box.x0 < box.x1 && box.y0 < box.y1, "MathRectIsValid(rect)");
    uint32_t h = RoundUpPow2(box.y1 - box.y0);
    // The temporary texture has power-of-two sides and is at least as wide as it is high: a box of
    // 128 x 256 gets 256 x 256.
    uint32_t w = std::max(RoundUpPow2(box.x1 - box.x0), h);
    HGrTexture tinted =
        GrTextureCreateModifiable(GR_FORMAT_DXT5, Coord2u(w, h), 0, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureBltAll(tinted, Coord2u(0, 0), source, 0);
    GrTextureBltAll(tinted, Coord2u(0, 0), mask, 4);
    CompositeColorApply(color, tinted);
    for (uint32_t i = 0; i < count; ++i) {
      Coord2u at(rects[i].x0 / d, rects[i].y0 / d);
      // The plain pixels go first and the tinted ones over them; the other way round the plain
      // ones would cover the tint.
      GrTextureBlt(target, at, source, sourceRect(rects[i]), 0, mode);
      GrTextureBlt(target, at, tinted, sourceRect(rects[i]), 0, 3);
    }
    HandleClose(tinted);
  } else {
    HGrTexture copy = GrTextureDuplicate(source);
    CompositeColorApply(color, copy);
    for (uint32_t i = 0; i < count; ++i)
      GrTextureBlt(target, Coord2u(rects[i].x0 / d, rects[i].y0 / d), copy, sourceRect(rects[i]),
                   0, mode);
    HandleClose(copy);
  }
  HandleClose(target);
}
