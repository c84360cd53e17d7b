// The 2D texture record, its loader and the file layer it reads through,
// for the units built on the record (modification queue, texture sheets)
// and the tests.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "base/rtl/file.h"
#include "engine/gr/grtex2d.h"

class CIGrTexture2dData;
struct GrTextureMod;  // a queued modification (the modification queue)

// The name cache's entry: one per loaded name and level key.
struct GrTextureLoader {
  std::u16string name;
  uint32_t mipKey;  // 0 for GR_TEXTURE_SINGLE_LEVEL, else 1
  uint32_t hash;    // StrHash(name) ^ mipKey
  uint32_t stamp;   // frame of the last look at it
  CIGrTexture2dData *texture;
  HFile file = nullptr;
  bool cached = false;
  bool queued = false;
  std::list<GrTextureLoader *>::iterator queueLink;
};

class CIGrTexture2dData : public IGrTextureData {
public:
  explicit CIGrTexture2dData(uint32_t flags);
  ~CIGrTexture2dData() override;

  void AddOwner(GrTextureObject *owner, bool readOnly) override;
  void ReleaseOwner(GrTextureObject *owner) override;
  void DiscardBits() override;
  IGrTextureData *Duplicate(uint32_t flags) override;
  void Complete() override;
  void GetDesc(Coord2u *dims, uint32_t *levels, uint32_t *flags) override;
  uint32_t GetFlags() override { return m_flags; }
  uint32_t GetFormat() override;
  uint32_t GetType() override { return DDI_TEXTURE_2D; }
  bool IsReady() override { return m_ready && !m_modHead; }
  bool PrepareModify() override;
  bool SaveFile(const char16_t *filename) override;

  // Takes pixels (see GrTextureCreate); refused tells a transferred chain
  // that was not adopted.
  void SetBits(void *const *bits, uint32_t format, Coord2u dims, uint32_t levelsGiven,
               uint32_t levelsWanted, bool transfer, bool *refused);
  // An empty texture: description only, pixels on the first change.
  void SetEmpty(uint32_t format, Coord2u dims, uint32_t levels);
  // Level pixels, format and dims; null pixels and GR_FORMATS without any.
  void GetLevel(uint32_t level, const void **bits, uint32_t *format, Coord2u *dims);
  // The devices drop the texture and fetch it whole again.
  void MarkChanged();
  // A rectangle for the next submit (x1, y1 exclusive).
  void MarkRegion(const Rect2u &rect);
  // Copies format, dims, pixels and validity of another record; the level
  // count follows this record's flags.
  void CopyFrom(CIGrTexture2dData *source);
  void Reload(bool force);
  // Works off the queued modifications, within the frame's budget unless
  // forced (grtexmod.cpp).
  void ApplyModifications(bool force);
  // Runs the load step of an open file at once; false when no load of that
  // kind is outstanding.
  bool FinishLoad();
  // Builds levels `from` and up from the level above each.
  void BuildLevels(uint32_t from);

  void **m_bits = nullptr;
  Coord2u m_dims;
  Rect2u m_region = {};
  bool m_inRegionList = false;
  GrTextureLoader *m_file = nullptr;
  uint32_t m_flags;
  uint32_t m_format = GR_FORMATS;
  uint32_t m_levels = 0;
  uint32_t m_ownerCount = 0;
  GrTextureObject *m_readOnlyTexture = nullptr;
  uint32_t m_ready = 0;
  uint32_t m_changed = 0;
  uint32_t m_valid = 1;
  GrTextureMod *m_modHead = nullptr;
  GrTextureMod *m_modTail = nullptr;
  // Which list of textures with pending modifications holds the record:
  // 0 none, 1 the pending list, 2 the frame pass's set-aside list.
  uint32_t m_modList = 0;
  std::list<CIGrTexture2dData *>::iterator m_modListLink;

private:
  // Without pixels, a valid texture that gave them to the device loads them
  // again.
  void ReloadIfDiscarded();
};

// Records alive.
uint32_t GrTextureGetCount();

// The modification queue's side of a record's life (grtexmod.cpp).
// The last owner went: queued changes nobody can see any more are dropped.
void GrTextureModDropUnowned(CIGrTexture2dData *data);
// The record goes: every queued change is dropped and it leaves the
// pending list.
void GrTextureModDropAll(CIGrTexture2dData *data);
// Queues a copy of source into target (target != source).
void GrTextureModQueueCopy(CIGrTexture2dData *target, CIGrTexture2dData *source);
// The per-frame pass over the textures with pending changes.
void GrTextureModFramePass();

// Stored flags: 0x1 dropped, what 0x4, 0x20, 0x40 and render targets imply
// added.
uint32_t GrTextureNormalizeFlags(uint32_t flags);
// True unless each side is a power of two of at least 4.
bool GrTextureCheckDimsError(Coord2u dims);
// The level count a texture of these flags keeps.
uint32_t GrTextureChooseLevels(uint32_t flags, Coord2u dims, uint32_t levelsWanted);

// Loose names from content: false for a name that climbs out with ".." or
// is a full path outside the program's and the data folders.
bool GrTextureIsNameAllowed(const char16_t *name);
// Modification budget of a frame and the count used so far.
extern uint32_t g_textureModifyBudget;
extern uint32_t g_textureModifiedThisFrame;

// The file layer the loader reads through; tests install their own.
struct GrTextureFileProcs {
  HFile (*open)(const char16_t *path, uint32_t flags, uint32_t *error);
  bool (*isReadComplete)(HFile file);
  const void *(*lock)(HFile file, uint32_t *bytes);
  void (*unlock)(HFile file, const void *data);
  void (*close)(HFile file);
};
// Returns the previous procedures.
GrTextureFileProcs GrTextureSetFileProcs(const GrTextureFileProcs &procs);
// The file layer's own calls (start-up installs them).
const GrTextureFileProcs &GrTextureDefaultFileProcs();
// The procedures in use (cube textures read through the same layer).
const GrTextureFileProcs &GrTextureGetFileProcs();

// Opens a texture file by name unless it is already open. Archive files
// may still be downloading, so a missing one is tried again later.
enum GrTextureOpenResult { GR_TEXTURE_OPENED, GR_TEXTURE_OPEN_LATER, GR_TEXTURE_NOT_FOUND };
GrTextureOpenResult GrTextureOpenFile(const char16_t *name, HFile *file);
