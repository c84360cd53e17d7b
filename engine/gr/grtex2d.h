// 2D textures: made from the caller's pixels, made empty for later
// modification, made as render targets, or loaded by file name through a
// name cache whose reads complete in the background and are decoded a few
// per frame. Until its pixels arrive a loading texture shows the back end a
// transparent 4 x 4 DXT1 placeholder.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

// Loads by file name (an ordinary path, or an archive file id path). One
// name and level key (GR_TEXTURE_SINGLE_LEVEL or not) share one texture.
// Names of loose files stay inside the program's and the data folders.
HGrTexture GrTextureLoad(const char16_t *filename, uint32_t flags);
// bits is a level chain of `levels` levels; with GR_TEXTURE_TRANSFER_OWNERSHIP
// the texture adopts it when it is a well-formed chain of that description.
// Each side a power of two of at least 4.
HGrTexture GrTextureCreate(void *const *bits, uint32_t format, Coord2u dims, uint32_t levels,
                           uint32_t flags);
// As GrTextureCreate, a texture object with one reference and no handle
// (release with GrTextureObjectRelease).
GrTextureObject *IGrTextureCreate(void *const *bits, uint32_t format, Coord2u dims, uint32_t levels,
                                  uint32_t flags);
// An empty modifiable texture; levels only with GR_TEXTURE_FORCE_MIP_LEVELS.
HGrTexture GrTextureCreateModifiable(uint32_t format, Coord2u dims, uint32_t levels,
                                     uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool alpha);
HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, uint32_t format, bool mips);
// Devices drop their copy and fetch the new description.
void GrTextureSetRenderTargetDesc(HGrTexture texture, Coord2u dims, uint32_t format);

// The alpha (0 to 255) at uv (each 0 to 1) of a level (a level past the
// last reads the last), waiting for the texture's pixels; 0 without any.
uint32_t GrTextureSampleAlpha(HGrTexture texture, const float uv[2], uint32_t level);

// Modifications per frame: 60 when limited, else no limit.
void GrTextureSetModifyBudget(bool limited);
void GrTextureResetFrameBudget();
// Per frame: queued loads (at most 65,536 file bytes decoded), then the
// modification pass.
void GrTextureFrameUpdate();
// At every submit: hands the changed regions to the devices that hold
// the textures.
void GrTextureSubmitChanges();

// Core callbacks 31 and 32: a level, or a rectangle of every level, of a
// texture converted into the back end's memory.
void DdiTextureBlt(uint32_t textureId, void *destBits, uint32_t destFormat, uint32_t pitch,
                   uint32_t level);
void DdiTextureBltRect(uint32_t textureId, void *const *destBits, uint32_t destFormat,
                       const uint32_t *destPos, const uint32_t *destDims, const uint32_t *pitches,
                       const uint32_t *sourceRect, uint32_t levels);
