#include "yv/composite/cpscache.h"

#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"

namespace {

struct CacheNode {
  bool substitute;
  HGrTexture texture;
};

// Keyed by file id, with bit 31 for the modes with bit 0. The upper word
// keeps the top-level-dropped load of a file apart from its companion's
// load, which has the same low word but other pixels.
std::unordered_map<uint64_t, CacheNode> s_cache;
std::unordered_map<uint32_t, HGrTexture> s_monsterSkin;

// The companion file scaled to twice its size, or null when it cannot be
// read (it may be missing too): then the caller loads the file's
// placeholder instead.
HGrTexture LoadScaledCompanion(uint32_t companion) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(companion, path);
  void **srcBits = nullptr;
  void *palette = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u dims;
  if (!GrImageLoad(path, &srcBits, &palette, &format, &dims, &levels) || !srcBits)
    return nullptr;
  HGrTexture texture = nullptr;
  Coord2u scaled(dims.x * 2, dims.y * 2);
  if (scaled.x <= GR_IMAGE_MAX_SIDE && scaled.y <= GR_IMAGE_MAX_SIDE) {
    void **imgBits = GrImageAlloc(GR_FORMAT_ARGB8888, scaled, 1, nullptr);
    GrImageScale(imgBits, nullptr, GR_FORMAT_ARGB8888, scaled, srcBits, palette, format, dims, 0.0f);
    texture = GrTextureCreate(imgBits, GR_FORMAT_ARGB8888, scaled, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(imgBits);
  }
  GrImageFree(srcBits);
  return texture;
}

}  // namespace

HGrTexture CompositeTextureCacheGet(uint32_t fileId, uint32_t mode, bool *substitute) {
  ASSERT(fileId);
  uint64_t key = (mode & 1) ? fileId | COMPOSITE_CACHE_KEY_HALF : fileId;
  if (mode == COMPOSITE_CACHE_HALF_DROP)
    key |= 1ull << 32;
  uint32_t requested = mode == COMPOSITE_CACHE_HALF ? fileId + 1 : fileId;
  bool present = FileArchiveExists(nullptr, requested, 0);

  auto found = s_cache.find(key);
  if (found != s_cache.end()) {
    const CacheNode &node = found->second;
    if (!node.substitute || (mode & 1) || !present) {
      if (substitute)
        *substitute = node.substitute;
      return GrTextureDuplicate(node.texture);
    }
    // The real file has arrived: the stand-in goes.
    HandleClose(node.texture);
    s_cache.erase(found);
  }

  CacheNode node = {false, nullptr};
  if (mode == COMPOSITE_CACHE_FULL && !present) {
    node.texture = LoadScaledCompanion(fileId + 1);
    node.substitute = node.texture != nullptr;
  }
  if (!node.texture) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(requested, path);
    if (!present)
      LogMsg(2, u"Composite texture file %u missing.", requested);
    node.texture = GrTextureLoad(path, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(node.texture);
    if (mode == COMPOSITE_CACHE_HALF_DROP)
      GrTextureRemoveLevel(node.texture, false);
  }
  s_cache[key] = node;
  if (substitute)
    *substitute = node.substitute;
  return GrTextureDuplicate(node.texture);
}

void CompositeTextureCacheClear() {
  for (auto &entry : s_cache)
    HandleClose(entry.second.texture);
  s_cache.clear();
  for (auto &entry : s_monsterSkin)
    HandleClose(entry.second);
  s_monsterSkin.clear();
}

HGrTexture CompositeMonsterSkinGet(uint32_t monsterClass) {
  auto found = s_monsterSkin.find(monsterClass);
  return found == s_monsterSkin.end() ? nullptr : GrTextureDuplicate(found->second);
}

void CompositeMonsterSkinPut(uint32_t monsterClass, HGrTexture texture) {
  HGrTexture &slot = s_monsterSkin[monsterClass];
  HandleCloseSafe(slot);
  slot = GrTextureDuplicate(texture);
}

uint32_t CompositeTextureCacheCount() {
  return (uint32_t)s_cache.size();
}
