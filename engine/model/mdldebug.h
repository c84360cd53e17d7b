// Model debug displays: the material modes (mip-level colouring, part-count
// colouring) and the effect models drawn with a model (collision shapes,
// collision geosets, walk paths, normals, bone groups, bounding cylinders,
// light and skeleton markers), all made from the model's own data and the
// built-in textures and materials.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/model/model_internal.h"

enum : uint32_t {
  MODEL_MATERIAL_MODE_NORMAL = 0,
  MODEL_MATERIAL_MODE_MIP_LEVELS = 1,
  MODEL_MATERIAL_MODE_PART_COUNT = 2,
  MODEL_MATERIAL_MODES = 3,
};

enum : uint32_t {
  MODEL_EFFECT_MODEL_NONE = 0,
  MODEL_EFFECT_MODEL_COLLISION_SHAPES = 1,
  MODEL_EFFECT_MODEL_COLLISION_GEOSETS = 2,
  MODEL_EFFECT_MODEL_COLLISION_ALL = 3,
  MODEL_EFFECT_MODEL_WALK_PATHS = 4,
  MODEL_EFFECT_MODEL_NORMALS = 5,
  MODEL_EFFECT_MODEL_BONE_GROUPS = 6,
  MODEL_EFFECT_MODEL_CYLINDER_0 = 7,
  MODEL_EFFECT_MODEL_CYLINDER_1 = 8,
  MODEL_EFFECT_MODEL_LIGHT = 9,
  MODEL_EFFECT_MODEL_SKELETON = 10,
};

// Builds and binds the material set of the mode; 0 for another mode.
uint32_t ModelMaterialModeApply(CModel *model, uint32_t mode);
// Builds the effect model of the type into m_grEffectModel (which must be
// empty); 0 for another type.
uint32_t ModelEffectModelBuild(CModel *model, uint32_t type);
void ModelEffectModelRebuild(CModel *model);
void ModelEffectModelSet(CModel *model, uint32_t type);

// The colour (ARGB) of a collision shape of the flag word.
uint32_t MdlDebugShapeColor(uint32_t flags);
// The part-count colour (ARGB) of a geometry with n parts.
uint32_t MdlDebugPartColor(uint32_t parts);
// A new handle of the mip-display texture of an image file: each level of
// a block-compressed image recoloured (1 red, 2 green, further blue); the
// white texture for an image that does not load or is of another kind.
HGrTexture MdlTex(const char16_t *modelFileName, const char16_t *texPath);

// The materials of the display keys, for the material sets (mdlmat.cpp).
HGrMaterial MdlDebugLayeredMaterial(ModelGeometry *geometry, uint32_t key,
                                    const ModelFileMaterial &mtl, uint32_t firstStage);
HGrMaterial MdlDebugBinaryMaterial(ModelGeometry *geometry, uint32_t key, uint32_t index,
                                   uint32_t firstTexture, uint32_t firstBinding,
                                   uint32_t loadFlags);
// The geometry goes: its display data go with it.
void MdlDebugGeometryReset(ModelGeometry *geometry);
