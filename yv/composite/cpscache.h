// Texture cache of the composites: the textures of composite files by file
// id and load mode. A full-resolution texture whose file has not arrived
// yet is stood in for by its reduced companion (file id + 1) scaled up,
// until the file is there. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

enum : uint32_t {
  COMPOSITE_CACHE_HALF = 1,  // the reduced companion, file id + 1
  COMPOSITE_CACHE_FULL = 2,  // the file itself; its companion scaled x2 while missing
  COMPOSITE_CACHE_HALF_DROP = 3,  // the file itself without its top level
  COMPOSITE_CACHE_KEY_HALF = 0x80000000u,  // key bit of the modes with bit 0
};

// A new handle of the cached texture (close it); *substitute (when given)
// tells whether it is a stand-in still waiting for its file.
HGrTexture CompositeTextureCacheGet(uint32_t fileId, uint32_t mode, bool *substitute);
// The skin texture kept for a monster class: a new handle, or null.
HGrTexture CompositeMonsterSkinGet(uint32_t monsterClass);
// Keeps (a reference to) the class's skin texture.
void CompositeMonsterSkinPut(uint32_t monsterClass, HGrTexture texture);
// Empties both caches.
void CompositeTextureCacheClear();
// Nodes held, for tests.
uint32_t CompositeTextureCacheCount();
