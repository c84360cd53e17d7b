// Texture handles of the graphics core. A texture has two layers: the
// texture data (pixels, format, levels; the driver id object of type 10,
// one class for 2D textures and one for cube textures) and in front of it
// the small texture object an HGrTexture handle refers to, which owns a
// share of the data and may carry a destroy callback. Several texture
// objects may share one data object; a modifiable texture takes its own
// copy of the data before it is changed (GrTextureMakeUnique).
//
// The back end reads textures by id through core callback slots 30 to 37.
//
// Threads: the thread of the interactive event context; reference counts
// are interlocked.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgfmt.h"

typedef HHandle HGrTexture;
typedef HHandle HGrTextureCube;

// Texture flags, given at creation and kept by the data.
enum : uint32_t {
  GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1,  // the creator's chain becomes the texture's; never kept
  GR_TEXTURE_BLIT_SOURCE = 0x2,         // may be read by blits; set with 0x40
  GR_TEXTURE_CURSOR = 0x4,              // a 32 x 32 cursor image; implies 0x20
  GR_TEXTURE_FULL_DETAIL = 0x10,        // the back end keeps every level; set with 0x20
  GR_TEXTURE_SINGLE_LEVEL = 0x20,       // no mip chain; part of the name-cache key
  GR_TEXTURE_ENABLE_MODIFICATION = 0x40,
  GR_TEXTURE_FORCE_MIP_LEVELS = 0x100,    // keep the creator's level count
  GR_TEXTURE_RENDER_TARGET_MIPS = 0x200,  // read by the back end only
  DDI_TEXTURE_RENDER_TARGET = 0x10000,    // no pixels in the core; implies 0x20
  DDI_TEXTURE_TRANSFER_DEVICE = 0x20000,  // pixels dropped once uploaded, reloaded on demand
};

enum : uint32_t {
  DDI_TEXTURE_2D = 0,
  DDI_TEXTURE_CUBE = 2,
};

constexpr uint32_t GR_TEXTURE_KEY = HandleKey("grtx");

class GrTextureObject;

// The interface both data classes give the texture objects and the back
// end, in the order of their operations.
class IGrTextureData : public GrIdObject {
public:
  IGrTextureData() : GrIdObject(DDI_ID_TEXTURE) {}

  // Owners are texture objects; the data goes with its last owner.
  virtual void AddOwner(GrTextureObject *owner, bool readOnly) = 0;
  virtual void ReleaseOwner(GrTextureObject *owner) = 0;
  // The back end holds the pixels now (DDI_TEXTURE_TRANSFER_DEVICE only).
  virtual void DiscardBits() = 0;
  // A new data object with a copy of the contents, no owner yet.
  virtual IGrTextureData *Duplicate(uint32_t flags) = 0;
  // Finishes pending loading and applies queued modifications.
  virtual void Complete() = 0;
  virtual void GetDesc(Coord2u *dims, uint32_t *levels, uint32_t *flags) = 0;
  virtual uint32_t GetFlags() = 0;
  // GR_FORMATS while there is none yet.
  virtual uint32_t GetFormat() = 0;
  virtual uint32_t GetType() = 0;
  virtual bool IsReady() = 0;
  // True when the one owner may change the data in place.
  virtual bool PrepareModify() = 0;
  virtual bool SaveFile(const char16_t *filename) = 0;
};

typedef void (*GrTextureDestroyProc)(GrTextureObject *texture, uint32_t param);

// The object behind HGrTexture and HGrTextureCube handles.
class GrTextureObject : public CRefObject {
public:
  ~GrTextureObject() override;

  IGrTextureData *m_data = nullptr;
  GrTextureDestroyProc m_destroyProc = nullptr;
  uint32_t m_destroyParam = 0;
};

// A texture object over data (attached read-only or not), no reference yet.
GrTextureObject *GrTextureObjectCreate(IGrTextureData *data, bool readOnly);
// Drops a reference taken without a handle (IGrTextureCreate).
void GrTextureObjectRelease(GrTextureObject *texture);
// The texture object of a handle; a null one is asserted ("texturePtr").
GrTextureObject *GrTextureFromHandle(HGrTexture texture);
// A handle with one new reference to texture (asserts PropIsInteractive()).
HGrTexture GrTextureCreateHandle(GrTextureObject *texture);

// Runs once, when the texture object goes, with param.
void GrTextureSetDestroyCallback(GrTextureObject *texture, GrTextureDestroyProc proc,
                                 uint32_t param);
// Another handle: to a new texture object over the same data when the
// texture is modifiable, else to the same object.
HGrTexture GrTextureDuplicate(HGrTexture texture);
int32_t GrTextureGetId(GrTextureObject *texture);
uint32_t IGrTextureGetType(GrTextureObject *texture);
void GrTextureUpdate(GrTextureObject *texture);
bool GrTextureIsLoaded(GrTextureObject *texture);
// Before a change: takes a copy of the data unless this object may change
// it in place.
void GrTextureMakeUnique(GrTextureObject *texture);
// Copies GrTextureMakeUnique has taken in this process.
uint32_t GrTextureGetCopyCount();

// Core callbacks of slots 30 and 34 to 37 (the table is filled at start-up).
uint32_t DdiTextureUploaded(uint32_t textureId);
void DdiTextureDescribe(uint32_t textureId, uint32_t *dims, uint32_t *levels, uint32_t *flags);
// Candidate 0 is the texture's own format, 1 and on its fall-backs; false
// with GR_FORMATS and 0 bits once they run out.
uint32_t DdiTextureGetFormat(uint32_t textureId, uint32_t candidate, uint32_t *format,
                             uint32_t *bitsPerPixel);
uint32_t DdiTextureGetType(uint32_t textureId);
uint32_t DdiTextureIsValid(uint32_t textureId);
