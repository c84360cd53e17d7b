// Cube textures: six faces, made from pixels in memory or loaded by file
// name (a DDS cube map) in the background, one texture per name and level
// key. A missing or unusable file gives a transparent 4 x 4 DXT1 cube. The
// back end reads them by id like 2D textures and gets face levels through
// DdiTextureCubeBlt. Cube textures are never modifiable.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

// faces is a cube chain (img/imgmem.h) of `levels` levels per face; with
// GR_TEXTURE_TRANSFER_OWNERSHIP the texture adopts it when it is laid out
// as the texture needs, else copies and frees it. Each side a power of two
// of at least 4.
HGrTextureCube GrTextureCubeCreate(void ***faces, uint32_t format, Coord2u dims, uint32_t levels,
                                   uint32_t flags);
// Loads by file name (an ordinary path or an archive file id path); names
// of loose files stay inside the program's and the data folders.
HGrTextureCube GrTextureCubeLoad(const char16_t *filename, uint32_t flags);
// Once a frame: reads a few pending files (about 64 KiB), each at most once
// in 10 frames.
void GrTextureCubeProcessLoads();
// Cube textures alive.
uint32_t GrTextureCubeGetCount();

// Core callback 33: a level of a face converted into the back end's memory.
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void *destBits, uint32_t destFormat,
                       uint32_t pitch, uint32_t level);
