// The texture cache of the game controls: textures drawn many times over
// (skill icons above all) keyed by archive file id, counted by reference and
// kept in use order. A record whose last user releases it stays loaded;
// only Trim frees records, the least recently used unreferenced ones first.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/grtex.h"

// Textures created after SetConversion are copied into an empty modifiable
// texture of this GR format and size.
struct GmCtlTextureConversion {
  uint32_t format;
  uint32_t width;
  uint32_t height;
};

class GmCtlTextureCache {
public:
  GmCtlTextureCache();
  // Every record must be unreferenced.
  ~GmCtlTextureCache();
  GmCtlTextureCache(const GmCtlTextureCache &) = delete;
  GmCtlTextureCache &operator=(const GmCtlTextureCache &) = delete;

  // One more reference, loading the texture on first use; texture (may be
  // null) receives a second handle the caller closes. The record becomes the
  // most recently used.
  void AcquireTexture(uint32_t fileId, HGrTexture *texture);
  // A second handle to an acquired texture; the record becomes the most
  // recently used.
  void GetTexture(uint32_t fileId, HGrTexture *texture);
  void ReleaseTexture(uint32_t fileId);
  // Loads without a reference and without touching the use order.
  void PreloadTexture(uint32_t fileId);
  // Null: load textures as they are from now on.
  void SetConversion(const GmCtlTextureConversion *conversion);
  // Frees unreferenced records from the least recently used on until at
  // most maxCount records remain or none is left to free.
  void Trim(uint32_t maxCount);

  uint32_t GetTextureCount() const { return m_textureCount; }
  // 0 for a file id without a record.
  uint32_t GetReferenceCount(uint32_t fileId) const;
  // File ids from the least to the most recently used.
  uint32_t GetUseOrder(uint32_t *fileIds, uint32_t capacity) const;

private:
  struct TextureRecord : THashKeyVal {
    explicit TextureRecord(uint32_t fileId) : THashKeyVal(fileId) {}
    uint32_t GetFileId() const { return m_value; }
    uint32_t GetReferenceCount() const { return m_referenceCount; }
    THashLink link;
    HGrTexture texture = nullptr;
    uint32_t m_referenceCount = 0;
  };
  struct Table : THashTable<TextureRecord, THashKeyVal> {};

  TextureRecord *Find(uint32_t fileId) const;
  TextureRecord *CreateTexture(uint32_t fileId);
  void MoveToTail(TextureRecord *record);
  void Free(TextureRecord *record);

  Table *m_textureTable;
  uint32_t m_textureCount = 0;
  GmCtlTextureConversion *m_conversion = nullptr;
};
