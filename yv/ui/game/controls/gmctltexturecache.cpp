// The game controls' texture cache.
#include "yv/ui/game/controls/gmctltexturecache.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"

namespace {

constexpr uint32_t TABLE_SLOTS = 8;
constexpr uint32_t TABLE_MAX_SLOTS = 1024;
constexpr uint32_t TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_SINGLE_LEVEL;

}  // namespace

GmCtlTextureCache::GmCtlTextureCache() : m_textureTable(new Table) {
  // The link's offset is measured on a real record because the record inherits data from its key
  // base and adds its own, so it is not a standard-layout type, for which offsetof would be
  // guaranteed.
  static const TextureRecord probe(0);
  m_textureTable->m_maxSlots = TABLE_MAX_SLOTS;
  m_textureTable->SetLinkOffset((uint32_t)((const char *)&probe.link - (const char *)&probe),
                                TABLE_SLOTS);
}

GmCtlTextureCache::~GmCtlTextureCache() {
  ASSERT_MSG(m_textureTable, "m_textureTable");
  // Free unlinks the head, so asking for Head again walks the whole table. A record still
  // referenced stops the teardown here.
  while (TextureRecord *record = m_textureTable->Head()) {
    ASSERT_MSG(!record->GetReferenceCount(), "!imageRecord->GetReferenceCount()");
    Free(record);
  }
  ASSERT_MSG(!m_textureCount, "!m_textureCount");
  delete m_conversion;
  delete m_textureTable;
}

// A lookup alone leaves the use order as it is. The key is the file id only, so a texture loaded
// before a change of conversion is still the one found afterwards.
GmCtlTextureCache::TextureRecord *GmCtlTextureCache::Find(uint32_t fileId) const {
  return m_textureTable->Find(THashKeyVal(fileId));
}

// The pixels arrive in the background; the handle is usable at once, and a
// conversion's copy waits in the texture's queue until they are there.
GmCtlTextureCache::TextureRecord *GmCtlTextureCache::CreateTexture(uint32_t fileId) {
  TextureRecord *record = new TextureRecord(fileId);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPathStream(fileId, 0, path);
  record->texture = GrTextureLoad(path, TEXTURE_FLAGS);
  // With a conversion set, the record ends up owning only the converted texture; the handle to the
  // source is closed once the copy has been issued.
  if (m_conversion) {
    HGrTexture converted = GrTextureCreateModifiable(
        m_conversion->format, {m_conversion->width, m_conversion->height}, 0, TEXTURE_FLAGS);
    GrTextureBltAll(converted, {0, 0}, record->texture, 0);
    HandleClose(record->texture);
    record->texture = converted;
  }
  m_textureTable->HashAdd(record, record->GetHash());
  ++m_textureCount;
  return record;
}

// Placing a record before null puts it at the end of the list, the most recently used position.
void GmCtlTextureCache::MoveToTail(TextureRecord *record) {
  m_textureTable->HashReorder(record, LIST_LINK_BEFORE, nullptr);
}

// Does not look at the reference count, so callers check it first. The link lives inside the
// record, so unlinking has to come before the delete.
void GmCtlTextureCache::Free(TextureRecord *record) {
  ASSERT_MSG(m_textureCount, "m_textureCount");
  m_textureTable->Unlink(record);
  HandleCloseSafe(record->texture);
  delete record;
  --m_textureCount;
}

// The reference keeps the record from being trimmed, while the duplicated handle belongs to the
// caller. They are given up separately, through ReleaseTexture and HandleClose.
void GmCtlTextureCache::AcquireTexture(uint32_t fileId, HGrTexture *texture) {
  TextureRecord *record = Find(fileId);
  if (!record)
    record = CreateTexture(fileId);
  ++record->m_referenceCount;
  if (texture)
    *texture = HandleDuplicate(record->texture);
  MoveToTail(record);
}

// Adds no reference, so no ReleaseTexture is owed for this call, only the closing of the handle.
void GmCtlTextureCache::GetTexture(uint32_t fileId, HGrTexture *texture) {
  TextureRecord *record = Find(fileId);
  ASSERT_MSG(record, "textureRecord");
  ASSERT_MSG(record->GetReferenceCount(), "textureRecord->GetReferenceCount()");
  ASSERT_MSG(texture, "texture");
  *texture = HandleDuplicate(record->texture);
  MoveToTail(record);
}

// Only the count drops: the record keeps its texture and its place in the use order.
void GmCtlTextureCache::ReleaseTexture(uint32_t fileId) {
  TextureRecord *record = Find(fileId);
  ASSERT_MSG(record, "textureRecord");
  ASSERT_MSG(record->m_referenceCount, "m_referenceCount");
  --record->m_referenceCount;
}

// A new record starts with no references, so a Trim that comes before the first AcquireTexture may
// free it again.
void GmCtlTextureCache::PreloadTexture(uint32_t fileId) {
  if (!Find(fileId))
    CreateTexture(fileId);
}

// The struct is copied, so the caller's may be a local. CreateTexture alone reads it, which leaves
// loaded records untouched.
void GmCtlTextureCache::SetConversion(const GmCtlTextureConversion *conversion) {
  if (!conversion) {
    delete m_conversion;
    m_conversion = nullptr;
    return;
  }
  if (!m_conversion)
    m_conversion = new GmCtlTextureConversion;
  *m_conversion = *conversion;
}

void GmCtlTextureCache::Trim(uint32_t maxCount) {
  if (m_textureCount <= maxCount)
    return;
  // The early return above keeps this unsigned subtraction from wrapping. With 4 records and a
  // maxCount of 1 the excess is 3; if only two are unreferenced, the walk ends with 2 records
  // left.
  uint32_t excess = m_textureCount - maxCount;
  for (TextureRecord *record = m_textureTable->Head(); record && excess;) {
    // Read before Free, which deletes the record together with its link.
    TextureRecord *next = m_textureTable->Next(record);
    if (!record->GetReferenceCount()) {
      Free(record);
      --excess;
    }
    record = next;
  }
}

uint32_t GmCtlTextureCache::GetReferenceCount(uint32_t fileId) const {
  const TextureRecord *record = Find(fileId);
  return record ? record->GetReferenceCount() : 0;
}

// Returns the full count even when capacity is smaller: with 4 records and room for 2, it writes
// two ids and returns 4.
uint32_t GmCtlTextureCache::GetUseOrder(uint32_t *fileIds, uint32_t capacity) const {
  uint32_t count = 0;
  for (TextureRecord *r = m_textureTable->Head(); r; r = m_textureTable->Next(r)) {
    if (count < capacity)
      fileIds[count] = r->GetFileId();
    ++count;
  }
  return count;
}
