// Components of a composite: one body part or worn item, its geometry file
// and the four textures it paints into the model's blit textures, with the
// colour adjustments that tint them. Also the fixed atlas layout that says
// where each component paints. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/model.h"

enum : uint32_t {
  COMPOSITE_COMPONENTS = 8,
  COMPOSITE_COMPONENT_NONE = 8,
  COMPOSITE_COMPONENT_TEXTURES = 4,
  COMPOSITE_COLOR_FLOATS = 5,
  CHAR_APPEARANCE_SEXES = 2,

  // Component flags.
  COMPONENT_FLAG_MASK_A = 0x1,  // texture 0 painted through mask texture 1 with colour A
  COMPONENT_FLAG_MASK_B = 0x2,  // texture 2 painted through mask texture 3 with colour B
  COMPONENT_FLAG_HALF = 0x8,
  COMPONENT_FLAG_OVERLAY = 0x10,  // geometry added to the body part's
  COMPONENT_FLAG_SUBSTITUTE = 0x20,  // shifted by the texture index
};

// A colour adjustment: brightness added, contrast, hue, saturation, value.
struct CompositeColor {
  float adjust[COMPOSITE_COLOR_FLOATS];
};
void CompositeColorApply(const CompositeColor *color, HGrTexture texture);

struct CompositeComponent {
  uint32_t m_flags;
  uint32_t m_fileOffset;  // 0 for sex 0, 5 for sex 1
  uint32_t m_id;
  uint32_t m_geometry;
  HGrTexture m_texture[COMPOSITE_COMPONENT_TEXTURES];
  CompositeColor *m_colorA;
  CompositeColor *m_colorB;
};

struct CompositeItem;
// The data file's record of an id; null for 0 and ids the file does not
// have (ids also come from servers and item data).
const CompositeItem *CompositeFindItem(uint32_t id);
// The type of an id; COMPOSITE_TYPES for an unknown one.
uint32_t CompositeFindType(uint32_t id);

// ---------------------------------------------------------------------------
// Atlas layout

// The component of a composite type; COMPOSITE_COMPONENT_NONE for none.
uint32_t ConstCompositeGetComponent(uint32_t type);
// The destination rectangles (full-resolution pixels) of a component in a
// blit target; null with *count 0 when it paints nothing there.
const Rect2u *ConstCompositeGetBlits(uint32_t profession, uint32_t sex, uint32_t blitId,
                                     uint32_t component, uint32_t *count);
uint32_t ConstCompositeGetScale(uint32_t resolution);

// ---------------------------------------------------------------------------
// Components

// Loads the id's geometry and textures for a sex at a resolution (0 full,
// 1 half). *allReal (when given) tells whether no texture is a stand-in.
// An id the data file does not have leaves the record empty, logged.
void ComponentLoad(CompositeComponent *c, uint32_t id, uint32_t sex, uint32_t resolution,
                   bool *allReal);
uint32_t ComponentGetGeometry(const CompositeComponent *c, bool *overlay);
// Replaces stand-in textures whose files have arrived; *done when none is
// left.
void ComponentRefresh(CompositeComponent *c, bool *done);
void ComponentSetColorA(CompositeComponent *c, const uint8_t packed[5]);
void ComponentSetColorB(CompositeComponent *c, const uint8_t packed[5]);
void ComponentSetColor(CompositeComponent *c, const float adjust[COMPOSITE_COLOR_FLOATS]);
// Paints the component's textures into the model's blit textures 0 and 1.
void ComponentPaint(const CompositeComponent *c, HModel model, uint32_t profession, uint32_t sex,
                    uint32_t component, uint32_t resolution);
// Closes the textures, frees the colours and zeroes the record.
void ComponentClear(CompositeComponent *c);

namespace Composite {
// Paints a component's texture into a blit target of the model, tinted
// through a mask when one is given.
void ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex,
                  uint32_t blitId, uint32_t component, uint32_t resolution, uint32_t mode,
                  const CompositeColor *color, HGrTexture mask);
}  // namespace Composite
