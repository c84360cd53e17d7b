// Texture objects, handle duplication and the texture callbacks that only
// describe a texture to the back end.
#include "engine/gr/grtex.h"

#include <atomic>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/prop.h"

namespace {

// Ties HGrTexture handles to shared texture data. A handle resolves to a texture object, and the
// plain queries pass straight through its m_data. Duplicating a modifiable texture only adds an
// owner to the same data; the pixels are copied later, when PrepareModify refuses a change in
// place, and s_copyCount counts those copies. The back end comes in from the other side, by id
// through DataOf, to ask for size, type and a usable format. A static object enters its callbacks
// in the core table at start-up.
std::atomic<uint32_t> s_copyCount;

IGrTextureData *DataOf(uint32_t textureId) {
  return GrIdGetAs<IGrTextureData>(DDI_ID_TEXTURE, textureId);
}

// Each format's fall-backs, in the order the back end tries them.
constexpr uint32_t NONE = GR_FORMATS;
constexpr uint32_t MAX_FALLBACKS = 8;
// A row ends at its first NONE. The slots after that are zero-filled, not NONE, so a caller
// counting candidates up must stop at the first failure. The L 8 row uses all eight slots and has
// no NONE of its own.
const uint32_t FALLBACKS[GR_FORMATS][MAX_FALLBACKS] = {
    /* ARGB 8888 */ {GR_FORMAT_ARGB4444, NONE},
    /* XRGB 8888 */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_ARGB8888, NONE},
    /* ARGB 4444 */ {GR_FORMAT_ARGB8888, NONE},
    /* ARGB 1555 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* RGB 888 */
    {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
     NONE},
    /* RGB 565 */
    {GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888,
     GR_FORMAT_ARGB8888, NONE},
    /* RGB 555 */
    {GR_FORMAT_ARGB1555, GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888,
     GR_FORMAT_ARGB8888, NONE},
    /* R 32F */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, NONE},
    /* AL 88 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* AL 44 */ {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* AL 8 */ {GR_FORMAT_AL88, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* L 8 */
    {GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
     GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888},
    /* A 8 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* P 8 */ {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* VU 88 */ {NONE},
    /* DXT1 */
    {GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* DXT2 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* DXT3 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* DXT4 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* DXT5 */ {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* DXTA */ {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, NONE},
    /* DXTL */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, NONE},
    /* DXTN */
    {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444, GR_FORMAT_RGB888,
     GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, NONE},
};

uint32_t CandidateFormat(uint32_t format, uint32_t candidate) {
  // Keeps the table index in range, and makes a texture without a format run out at once, even for
  // candidate 0.
  if (format >= GR_FORMATS)
    return NONE;
  if (!candidate)
    return format;
  // Candidate 1 is slot 0. For RGB 565, candidate 1 gives RGB 555, 6 gives ARGB 8888 and 7 the
  // closing NONE. For L 8 the bound ends the row, since candidate 9 would lie past the last slot.
  return candidate <= MAX_FALLBACKS ? FALLBACKS[format][candidate - 1] : NONE;
}

}  // namespace

//============================================================================
// Texture objects
//============================================================================

GrTextureObject::~GrTextureObject() {
  // The callback gets the object while m_data is still attached; releasing the owner afterwards
  // may delete the data.
  if (m_destroyProc)
    m_destroyProc(this, m_destroyParam);
  if (m_data)
    m_data->ReleaseOwner(this);
  ASSERT_MSG(!m_refCount.Count(), "!m_refCount");
}

// The new object is entered as an owner of the data and stays one until its destructor runs. It
// starts without a reference of its own, so a handle or an AddRef has to follow.
GrTextureObject *GrTextureObjectCreate(IGrTextureData *data, bool readOnly) {
  ASSERT(data);
  GrTextureObject *texture = new GrTextureObject;
  texture->m_data = data;
  data->AddOwner(texture, readOnly);
  return texture;
}

void GrTextureObjectRelease(GrTextureObject *texture) {
  if (texture->m_refCount.Release())
    delete texture;
}

GrTextureObject *GrTextureFromHandle(HGrTexture texture) {
  GrTextureObject *texturePtr =
      static_cast<GrTextureObject *>(HandleGetObject(texture, GR_TEXTURE_KEY));
  ASSERT(texturePtr);
  return texturePtr;
}

HGrTexture GrTextureCreateHandle(GrTextureObject *texture) {
  ASSERT(PropIsInteractive());
  return HandleCreate(texture, "HGrTexture", GR_TEXTURE_KEY, nullptr, nullptr);
}

void GrTextureSetDestroyCallback(GrTextureObject *texture, GrTextureDestroyProc proc,
                                 uint32_t param) {
  texture->m_destroyProc = proc;
  texture->m_destroyParam = param;
}

HGrTexture GrTextureDuplicate(HGrTexture texture) {
  GrTextureObject *texturePtr = GrTextureFromHandle(texture);
  // Data without this flag takes only one owner, so its handles share one object. Modifiable data
  // gets a second object, so that a later change through one handle can split off from the other.
  if (texturePtr->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
    texturePtr = GrTextureObjectCreate(texturePtr->m_data, false);
  return GrTextureCreateHandle(texturePtr);
}

int32_t GrTextureGetId(GrTextureObject *texture) {
  return texture->m_data->m_id;
}

uint32_t IGrTextureGetType(GrTextureObject *texture) {
  return texture->m_data->GetType();
}

void GrTextureUpdate(GrTextureObject *texture) {
  texture->m_data->Complete();
}

bool GrTextureIsLoaded(GrTextureObject *texture) {
  return texture->m_data->IsReady();
}

void GrTextureMakeUnique(GrTextureObject *texture) {
  IGrTextureData *data = texture->m_data;
  if (data->PrepareModify())
    return;
  // The copy is taken before this object lets go, so the data cannot go
  // with it.
  IGrTextureData *copy = data->Duplicate(data->GetFlags());
  // With two owners A and B, a change through A leaves the old data to B alone and gives A the
  // copy, so both data objects end with one owner. A is attached as not read-only because it is
  // about to change the copy.
  texture->m_data = copy;
  data->ReleaseOwner(texture);
  copy->AddOwner(texture, false);
  ++s_copyCount;
}

uint32_t GrTextureGetCopyCount() {
  return s_copyCount.load();
}

//============================================================================
// Core callbacks
//============================================================================

uint32_t DdiTextureUploaded(uint32_t textureId) {
  DataOf(textureId)->DiscardBits();
  return 1;
}

void DdiTextureDescribe(uint32_t textureId, uint32_t *dims, uint32_t *levels, uint32_t *flags) {
  Coord2u d;
  // Not a mere read: for 2D data this finishes a pending load, applies queued changes and clears
  // the changed mark.
  DataOf(textureId)->GetDesc(&d, levels, flags);
  dims[0] = d.x;
  dims[1] = d.y;
}

uint32_t DdiTextureGetFormat(uint32_t textureId, uint32_t candidate, uint32_t *format,
                             uint32_t *bitsPerPixel) {
  uint32_t result = CandidateFormat(DataOf(textureId)->GetFormat(), candidate);
  *format = result;
  *bitsPerPixel = result < GR_FORMATS ? ImgFmtGetBitCount(result) : 0;
  return result < GR_FORMATS;
}

uint32_t DdiTextureGetType(uint32_t textureId) {
  return DataOf(textureId)->GetType();
}

uint32_t DdiTextureIsValid(uint32_t textureId) {
  return GrIdIsValid(DDI_ID_TEXTURE, textureId);
}

namespace {

// Writes single slots of the table in place, so entries made elsewhere, such as the blit
// callbacks, stay as they are.
struct CallbackInit {
  CallbackInit() {
    DdiCoreCallbacks *table = GrCoreCallbacksEdit();
    table->textureDiscardBits = DdiTextureUploaded;
    table->textureGetDesc = DdiTextureDescribe;
    table->textureGetFormat = DdiTextureGetFormat;
    table->textureGetType = DdiTextureGetType;
    table->textureIsLive = DdiTextureIsValid;
  }
} s_callbackInit;

}  // namespace
