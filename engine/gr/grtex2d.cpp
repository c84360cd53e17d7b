// 2D texture records, the name cache with its background loads, and the
// callbacks through which the back end copies texture pixels.
#include "engine/gr/grtex2d_internal.h"

#include <cstring>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osmain.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/mip.h"

// Keeps 2D texture records from creation to upload. A file texture starts with a loader in the
// name cache and the load queue; LoadStep opens and decodes the file, and SetBits gives the record
// its pixels or, on failure, the placeholder. Whole changes drop the device's references, while
// partial ones gather in a region list that GrTextureSubmitChanges empties. The back end then
// pulls: GetDesc brings the record up to date and the blit callbacks copy its levels. Cache, queue
// and region list hold bare pointers, so loaders and records must leave them before they are
// deleted.
uint32_t g_textureModifyBudget = 60;
// TextureFrameStep sets this back to zero before the frame's modification pass runs.
uint32_t g_textureModifiedThisFrame;

namespace {

// A queued loader gets a step from the frame update at most once in this many frames; with a stamp
// of 100 it is next due at frame 110.
constexpr uint32_t LOAD_INTERVAL_FRAMES = 10;
// Tested after a file is taken, so it bounds when the pass stops and not how much it reads: two
// files of 40000 bytes are both decoded, 80000 in all, and then the pass ends.
constexpr uint32_t LOAD_BYTES_PER_FRAME = 65536;
constexpr uint32_t CURSOR_SIDE = 32;

// One DXT1 block whose colours are both 0xFFFF and every index 3: wholly
// transparent.
const uint8_t PLACEHOLDER[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The block is only ever read.
void *const PLACEHOLDER_BITS[1] = {const_cast<uint8_t *>(PLACEHOLDER)};
constexpr Coord2u PLACEHOLDER_DIMS(4, 4);

uint32_t s_textureCount;
uint32_t s_frame;
// Keyed by the hash alone, so different names may share a key and a hit has to be confirmed
// against the loader's own name and mipKey.
std::unordered_multimap<uint32_t, GrTextureLoader *> s_nameCache;
// Loaders whose image is still to be decoded. The frame update works from the front and puts what
// it has tried at the tail.
std::list<GrTextureLoader *> s_loadQueue;
// Records with a partial change not yet passed on. m_inRegionList mirrors membership, so a record
// is in here at most once.
std::list<CIGrTexture2dData *> s_regionList;

void CloseFile(HFile file) {
  HandleClose(file);
}

const GrTextureFileProcs DEFAULT_FILE_PROCS = {FileOpen, FileIsReadComplete, FileLock, FileUnlock,
                                               CloseFile};
GrTextureFileProcs s_fileProcs = DEFAULT_FILE_PROCS;

}  // namespace

// The order matters, since the second test reads what the first one set: a cursor, 0x4, becomes
// 0x24 and then 0x34. A modifiable texture, 0x40, becomes 0x42. Running the result through again
// changes nothing, which GrTextureLoad relies on when it merges flags.
uint32_t GrTextureNormalizeFlags(uint32_t flags) {
  flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
  if (flags & (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_CURSOR))
    flags |= GR_TEXTURE_SINGLE_LEVEL;
  if (flags & GR_TEXTURE_SINGLE_LEVEL)
    flags |= GR_TEXTURE_FULL_DETAIL;
  if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
    flags |= GR_TEXTURE_BLIT_SOURCE;
  return flags;
}

// True means the size is bad: 4 x 4 passes, 4 x 2 is too small, and 48 x 64 fails because 48 is
// not a power of two.
bool GrTextureCheckDimsError(Coord2u dims) {
  return dims.x < 4 || dims.y < 4 || !MathIsPow2(dims.x) || !MathIsPow2(dims.y);
}

uint32_t GrTextureChooseLevels(uint32_t flags, Coord2u dims, uint32_t levelsWanted) {
  // A forced count wins even over the single-level flag: flags 0x120 with 3 wanted give 3. With
  // none wanted the force flag has no effect.
  if (levelsWanted && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
    return levelsWanted;
  if (flags & GR_TEXTURE_SINGLE_LEVEL)
    return 1;
  return ImgCalcLevelCount(dims);
}

namespace {

bool CursorDimsBad(uint32_t flags, Coord2u dims) {
  if (!(flags & GR_TEXTURE_CURSOR) || (dims.x == CURSOR_SIDE && dims.y == CURSOR_SIDE))
    return false;
  LogMsgA(2, "Cursor dimensions must be %ux%u", CURSOR_SIDE, CURSOR_SIDE);
  return true;
}

Coord2u LevelDims(Coord2u dims, uint32_t level) {
  // A side that has shrunk to nothing stays at 1, so 64 x 8 at level 4 is 4 x 1.
  return Coord2u(dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1);
}

//----------------------------------------------------------------------------
// Loose names

bool IsSeparator(char16_t ch) {
  return ch == u'\\' || ch == u'/';
}

// Whether path lies in folder (a full path; a trailing separator or none).
bool IsUnder(const char16_t *path, const char16_t *folder) {
  size_t n = 0;
  // A path shorter than the folder fails here, since its end mark differs from the folder's next
  // character; nothing past its end is read. Apart from the two kinds of separator the characters
  // must match exactly, case included.
  for (; folder[n]; ++n) {
    char16_t a = path[n], b = folder[n];
    if (a != b && !(IsSeparator(a) && IsSeparator(b)))
      return false;
  }
  // The match must end at a separator: folder C:\Game takes in C:\Game\a but not C:\Games\a, nor
  // the folder itself. An empty folder contains nothing.
  return n && (IsSeparator(folder[n - 1]) || IsSeparator(path[n]));
}

}  // namespace

// Texture names come from content: a loose file must stay inside the
// program's folder or the data folder, so a name never reaches elsewhere.
GrTextureOpenResult GrTextureOpenFile(const char16_t *name, HFile *file) {
  if (*file)
    return GR_TEXTURE_OPENED;
  uint32_t fileId = ExtractArchiveFileId(name, nullptr);
  // A name that carries an archive file id does not go through the folder check; that applies to
  // loose names.
  if (fileId || GrTextureIsNameAllowed(name))
    *file = GrTextureGetFileProcs().open(name, FILE_OPEN_READ, nullptr);
  if (*file)
    return GR_TEXTURE_OPENED;
  // An archive file that cannot be opened yet may still come, so its loader stays queued, whereas
  // a missing loose file ends the load.
  return fileId ? GR_TEXTURE_OPEN_LATER : GR_TEXTURE_NOT_FOUND;
}

bool GrTextureIsNameAllowed(const char16_t *name) {
  const char16_t *part = name;
  for (const char16_t *p = name;; ++p) {
    if (!*p || IsSeparator(*p)) {
      // A parent step is refused wherever it stands, because IsUnder compares text only and would
      // accept C:\Game\..\x. Only a whole part of two dots counts, so a..b passes. The end of the
      // name closes a part just as a separator does, which catches a trailing one.
      if (p - part == 2 && part[0] == u'.' && part[1] == u'.')
        return false;
      if (!*p)
        break;
      part = p + 1;
    }
  }
  if (PathIsRelative(name))
    return true;
  char16_t folder[MAX_PATH];
  PathGetProgramDir(folder, MAX_PATH);
  if (folder[0] && IsUnder(name, folder))
    return true;
  return OsGetDataFolder(MAX_PATH, folder) && IsUnder(name, folder);
}

namespace {

//----------------------------------------------------------------------------
// Loaders

void Dequeue(GrTextureLoader *loader) {
  // queueLink is a valid iterator only while queued is set, so the flag must be tested before the
  // link is used.
  if (loader->queued) {
    s_loadQueue.erase(loader->queueLink);
    loader->queued = false;
  }
}

void QueueAtTail(GrTextureLoader *loader) {
  // Taking the loader out first keeps it from standing in the queue twice.
  Dequeue(loader);
  loader->queueLink = s_loadQueue.insert(s_loadQueue.end(), loader);
  loader->queued = true;
}

// Removes just this loader's entry among those sharing its hash. The loader lives on and can still
// finish its load, but later loads of the name no longer find it.
void Uncache(GrTextureLoader *loader) {
  if (!loader->cached)
    return;
  auto range = s_nameCache.equal_range(loader->hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == loader) {
      s_nameCache.erase(it);
      break;
    }
  }
  loader->cached = false;
}

// Leaves the cache and the queue before the delete, as both hold bare pointers. The record's
// m_file is not cleared here; a caller whose record lives on has to do that.
void DestroyLoader(GrTextureLoader *loader) {
  Uncache(loader);
  Dequeue(loader);
  if (loader->file)
    s_fileProcs.close(loader->file);
  delete loader;
}

GrTextureLoader *FindLoader(const char16_t *name, uint32_t mipKey) {
  // GrTextureLoad must build the hash the same way when it enters a loader, or the entry would not
  // be found again.
  uint32_t hash = StrHash(name) ^ mipKey;
  auto range = s_nameCache.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    GrTextureLoader *loader = it->second;
    if (loader->mipKey == mipKey && !StrCmpI(loader->name.c_str(), name))
      return loader;
  }
  return nullptr;
}

// A failed load leaves the placeholder, logged with the name.
void Report(GrTextureLoader *loader, const char16_t *format) {
  char16_t text[16];
  const char16_t *name = loader->name.c_str();
  // Names that stand for an archive file are logged as their id.
  if (uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
    StrPrintf(text, 16, u"%#08x", fileId);
    name = text;
  }
  LogMsg(2, format, name);
  CIGrTexture2dData *texture = loader->texture;
  // Marks the load as failed, so that ReloadIfDiscarded does not ask for this file again.
  texture->m_valid = 0;
  bool refused = false;
  // The block is static storage, so it is handed over without transfer: SetBits copies it, and the
  // record can later free its own copy like any other chain.
  texture->SetBits(PLACEHOLDER_BITS, GR_FORMAT_DXT1, PLACEHOLDER_DIMS, 1, 1, false, &refused);
  ASSERT_MSG(!refused, "!transferRejected");
}

// One step of a load; false when the file cannot be had.
bool LoadStep(GrTextureLoader *loader, bool force, uint32_t *bytesCounter) {
  // A loader outside the queue has nothing left to load. Reload therefore has to queue it before a
  // step can have any effect.
  if (!loader->queued)
    return true;
  const char16_t *name = loader->name.c_str();
  if (!loader->file) {
    GrTextureOpenResult opened = GrTextureOpenFile(name, &loader->file);
    if (opened == GR_TEXTURE_OPEN_LATER)
      return true;
    if (opened == GR_TEXTURE_NOT_FOUND) {
      Dequeue(loader);
      Report(loader, u"Texture '%s' file not found");
      return false;
    }
    QueueAtTail(loader);
  }
  // With force the file is locked without asking whether its read has completed, for callers that
  // need the pixels now.
  if (!force && !s_fileProcs.isReadComplete(loader->file))
    return true;

  uint32_t bytes = 0;
  const void *data = s_fileProcs.lock(loader->file, &bytes);
  *bytesCounter += bytes;
  void **bits = nullptr;
  uint32_t format = GR_FORMATS, levels = 0;
  Coord2u dims;
  bool result = GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels);
  ASSERT_MSG(result == (bits != nullptr), "result == (bits != NULL)");
  s_fileProcs.unlock(loader->file, data);
  s_fileProcs.close(loader->file);
  // The file is done with whatever the decoder said. FinishLoad and Reload test this handle, so it
  // has to be null once closed.
  loader->file = nullptr;
  Dequeue(loader);

  CIGrTexture2dData *texture = loader->texture;
  if (!result) {
    Report(loader, u"Texture '%s' format unrecognized");
  } else if (dims.x <= 3 || dims.y <= 3) {
    Report(loader, u"Texture '%s' dimensions too small");
  } else if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y)) {
    Report(loader, u"Texture '%s' dimensions not a power of two");
  } else {
    bool refused = false;
    // The chain is passed with transfer, so SetBits either adopts it or copies and frees it; this
    // function must not free it afterwards.
    texture->SetBits(bits, format, dims, levels, levels, true, &refused);
    ASSERT_MSG(!refused, "!transferRejected");
    return true;
  }
  // The record took the placeholder instead, so the decoded chain is still this function's to
  // release.
  GrImageFree(bits);
  // A bad image still counts as true, because the file was there. Only a missing file gives false,
  // on which GrTextureLoad discards a new loader.
  return true;
}

CIGrTexture2dData *DataOfId(uint32_t textureId) {
  IGrTextureData *data = GrIdGetAs<IGrTextureData>(DDI_ID_TEXTURE, textureId);
  // 2D and cube data share one id type, so the type has to be checked before the downcast.
  ASSERT_MSG(data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
  return static_cast<CIGrTexture2dData *>(data);
}

CIGrTexture2dData *DataOfHandle(HGrTexture texture) {
  GrTextureObject *texturePtr = GrTextureFromHandle(texture);
  ASSERT_MSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D,
             "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
  return static_cast<CIGrTexture2dData *>(texturePtr->m_data);
}

GrTextureObject *CreateObject(void *const *bits, uint32_t format, Coord2u dims, uint32_t levels,
                              uint32_t flags, const char *traceText) {
  ASSERT(bits);
  ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
  ASSERT_MSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
             "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
  ASSERT_MSG(!GrTextureCheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
  ASSERT(levels);
  CIGrTexture2dData *data = new CIGrTexture2dData(flags);
  bool refused = false;
  // Ownership is read from the caller's flags, since the record's constructor has already stripped
  // that bit from its own. A refused chain needs no handling here: the record then works from a
  // copy.
  data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0,
                &refused);
  (void)traceText;  // the trace hook keeps nothing
  return GrTextureObjectCreate(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
}

HGrTexture CreateEmpty(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
  CIGrTexture2dData *data = new CIGrTexture2dData(flags);
  data->SetEmpty(format, dims, levels);
  GrTextureObject *texture =
      GrTextureObjectCreate(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
  return GrTextureCreateHandle(texture);
}

// Reading alpha from formats other than DXT5: the level goes through the
// converters into ARGB 8888 first.
uint32_t SampleAlpha(const void *bits, uint32_t format, Coord2u dims, const float uv[2]) {
  ASSERT(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1);
  if (format == GR_FORMAT_DXT5)
    return ImgSampleAlphaDxt5(bits, format, dims, uv);
  void **argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  const void *const source[1] = {bits};
  GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, source, nullptr, format, dims, 1, 0);
  // Takes one texel without filtering. Scaling by the side less one keeps uv 1 in range: for a
  // width of 64, u of 1 gives column 63 and 0.5 gives 31.
  uint32_t x = MathFloorToUnsigned((float)(dims.x - 1) * uv[0]);
  uint32_t y = MathFloorToUnsigned((float)(dims.y - 1) * uv[1]);
  // A texel takes 4 bytes, and alpha is the last of them in memory, hence the offset of 3.
  uint32_t alpha = ((const uint8_t *)argb[0])[4 * ((size_t)y * dims.x + x) + 3];
  GrImageFree(argb);
  return alpha;
}

}  // namespace

//============================================================================
// The record
//============================================================================

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : m_flags(GrTextureNormalizeFlags(flags)) {
  ++s_textureCount;
}

CIGrTexture2dData::~CIGrTexture2dData() {
  // Queued modifications are dropped first, while the pixels still exist. The loader belongs to
  // the record and goes with it, and the region list must not keep a pointer to a dead record.
  GrTextureModDropAll(this);
  GrImageFree(m_bits);
  if (m_file)
    DestroyLoader(m_file);
  ASSERT_MSG(s_textureCount, "s_textureCount");
  --s_textureCount;
  if (m_inRegionList)
    s_regionList.remove(this);
}

void CIGrTexture2dData::AddOwner(GrTextureObject *owner, bool readOnly) {
  // Only modifiable data may be shared between texture objects. Of its owners at most one is
  // read-only, and GrTextureLoad hands that one out again for later read-only requests.
  if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
    ASSERT_MSG(!m_ownerCount, "!m_ownerCount");
  m_refCount.AddRef();
  ++m_ownerCount;
  if (readOnly) {
    ASSERT_MSG(!m_readOnlyTexture, "!m_readOnlyTexture");
    m_readOnlyTexture = owner;
  }
}

void CIGrTexture2dData::ReleaseOwner(GrTextureObject *owner) {
  if (m_readOnlyTexture == owner)
    m_readOnlyTexture = nullptr;
  ASSERT_MSG(m_ownerCount, "m_ownerCount");
  --m_ownerCount;
  // Has to come before the release below, which may delete this record; no member may be touched
  // after that.
  if (!m_ownerCount)
    GrTextureModDropUnowned(this);
  if (m_refCount.Release())
    delete this;
}

void CIGrTexture2dData::DiscardBits() {
  ASSERT_MSG(!m_modHead, "!m_modHead");
  ASSERT_MSG(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
  ASSERT_MSG(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
  ASSERT_MSG(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION),
             "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
  // The loader is the only way back to the pixels, so they may go only while it exists. Format,
  // size and m_valid stay, which lets ReloadIfDiscarded recognise the state.
  ASSERT_MSG(m_file, "m_file");
  GrImageFree(m_bits);
  m_bits = nullptr;
}

IGrTextureData *CIGrTexture2dData::Duplicate(uint32_t flags) {
  // The pixels of such a texture may have been discarded, which would leave nothing to copy from.
  ASSERT_MSG(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
  CIGrTexture2dData *copy = new CIGrTexture2dData(flags);
  copy->m_valid = m_valid;
  // A source still loading or changing is copied once its queue reaches
  // the copy.
  if (m_modHead || !m_ready) {
    GrTextureModQueueCopy(copy, this);
    copy->MarkChanged();
  } else {
    copy->CopyFrom(this);
  }
  return copy;
}

void CIGrTexture2dData::CopyFrom(CIGrTexture2dData *source) {
  ASSERT_MSG(m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
  ASSERT_MSG(!(m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
  GrImageFree(m_bits);
  // The source may have no pixels, in which case nothing is allocated below and the freed pointer
  // must not remain.
  m_bits = nullptr;
  m_format = source->m_format;
  m_dims = source->m_dims;
  m_valid = source->m_valid;
  // The level count follows from the copy's flags and not from the source. If the full chain is 5
  // levels and the source has 3, those 3 are copied and the last 2 built from them.
  m_levels = (m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : ImgCalcLevelCount(m_dims);
  if (source->m_bits) {
    m_bits = GrImageAlloc(m_format, m_dims, m_levels, nullptr);
    uint32_t copied = m_levels < source->m_levels ? m_levels : source->m_levels;
    ImgBlt(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, m_format, nullptr, m_dims,
           copied, 0, nullptr);
    BuildLevels(copied);
  }
  m_ready = 1;
  MarkChanged();
}

// The argument is the number of levels already filled, which is also the index of the first one to
// build. With none filled there is nothing to shrink, and with all filled nothing to do.
void CIGrTexture2dData::BuildLevels(uint32_t from) {
  if (!m_bits || !from || from >= m_levels)
    return;
  // Formats without a shrinker of their own go through the converters.
  if (ImgMipFindShrinker(m_format))
    ImgMipBuild(m_bits, m_format, m_dims, nullptr, from, m_levels);
  else
    GrImageBuildMips(m_bits, nullptr, m_format, m_dims, from, m_levels, 1.0f);
}

bool CIGrTexture2dData::FinishLoad() {
  // Works only on a load whose file is already open; one still waiting to be opened is left to the
  // frame update. The result says that a step was made, not that it succeeded.
  if (!m_file || !m_file->file || m_ready)
    return false;
  uint32_t bytes = 0;
  LoadStep(m_file, true, &bytes);
  return true;
}

void CIGrTexture2dData::Complete() {
  // The load comes first, so that the modifications fall on the loaded pixels.
  FinishLoad();
  ApplyModifications(true);
}

void CIGrTexture2dData::ReloadIfDiscarded() {
  if (!m_bits && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file)
    Reload(true);
}

void CIGrTexture2dData::GetDesc(Coord2u *dims, uint32_t *levels, uint32_t *flags) {
  if (m_modHead || !m_ready)
    Complete();
  // Cleared after Complete, because SetBits sets the mark again. From here on a new change is
  // reported to the device once more.
  m_changed = 0;
  ReloadIfDiscarded();
  *flags = m_flags;
  // Size, level count and format must describe the same image: without pixels GetFormat answers
  // DXT1 and DdiTextureBlt sends the 4 x 4 block. Render targets have no pixels in the core and
  // report their real size.
  if (!m_bits && !(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
    *dims = PLACEHOLDER_DIMS;
    *levels = 1;
    return;
  }
  *dims = m_dims;
  *levels = m_levels;
}

uint32_t CIGrTexture2dData::GetFormat() {
  if (m_bits)
    return m_format;
  ReloadIfDiscarded();
  if (m_bits)
    return m_format;
  if (!(m_flags & DDI_TEXTURE_RENDER_TARGET))
    return GR_FORMAT_DXT1;
  return m_format;
}

void CIGrTexture2dData::GetLevel(uint32_t level, const void **bits, uint32_t *format,
                                 Coord2u *dims) {
  ASSERT_MSG(!(m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
  ReloadIfDiscarded();
  // Null bits tell the caller to use the placeholder, and the size is already that of its level: 4
  // x 4 at level 0, 2 x 2 at level 1.
  if (!m_bits) {
    *bits = nullptr;
    *format = GR_FORMATS;
    *dims = LevelDims(PLACEHOLDER_DIMS, level);
    return;
  }
  ASSERT_MSG(level < m_levels, "level < m_levels");
  *bits = m_bits[level];
  *format = m_format;
  *dims = LevelDims(m_dims, level);
}

bool CIGrTexture2dData::PrepareModify() {
  // With other owners nothing is touched, loader included, since they go on using the file's
  // image; GrTextureMakeUnique then takes a copy.
  if (m_ownerCount > 1)
    return false;
  // A changed texture is no longer the file's: later loads of the name
  // read it again.
  if (m_file) {
    // A queued loader still has to fetch the pixels that will be modified, so it only gives up its
    // name. One that has finished is of no more use and is destroyed.
    if (m_file->queued) {
      Uncache(m_file);
    } else {
      DestroyLoader(m_file);
      m_file = nullptr;
    }
  }
  return true;
}

bool CIGrTexture2dData::SaveFile(const char16_t *filename) {
  ASSERT_MSG(m_bits, "m_bits");
  return GrImageSaveFile(filename, m_bits, nullptr, m_format, m_dims, m_levels);
}

void CIGrTexture2dData::SetBits(void *const *bits, uint32_t format, Coord2u dims,
                                uint32_t levelsGiven, uint32_t levelsWanted, bool transfer,
                                bool *refused) {
  ASSERT_MSG(!m_bits, "!m_bits");
  *refused = false;
  // A cursor of the wrong size leaves the record without pixels, so the back end is shown the
  // placeholder.
  if (CursorDimsBad(m_flags, dims)) {
    if (transfer)
      GrImageFree((void **)bits);
    return;
  }
  uint32_t levels = GrTextureChooseLevels(m_flags, dims, levelsWanted);
  bool adopted = false;
  if (bits && transfer) {
    // The chain must have room for every level the texture keeps: a full
    // chain always has, a shorter one only when no level is to be built.
    ImgMemValidateInfo full = {(void **)bits, format, dims, 0, false};
    ImgMemValidateInfo exact = {(void **)bits, format, dims, levelsGiven, false};
    // A single given level is adopted when only one is to be kept. If five are to be kept, it is
    // adopted only when its memory already holds a full chain; otherwise it is copied into a new
    // allocation and the rest are built there.
    adopted = ImgMemValidate(full) || (levels <= levelsGiven && ImgMemValidate(exact));
    *refused = !adopted;
  }
  m_format = format;
  m_dims = dims;
  m_levels = levels;
  if (adopted) {
    m_bits = (void **)bits;
  } else if (bits && !(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
    m_bits = GrImageAlloc(format, dims, levels, nullptr);
    uint32_t copied = levels < levelsGiven ? levels : levelsGiven;
    ImgBlt(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, copied, 0,
           nullptr);
    if (transfer)
      GrImageFree((void **)bits);
  }
  BuildLevels(levelsGiven);
  // Pixels, size and levels are complete at this point, so the changes applied below find a
  // finished image.
  m_ready = 1;
  MarkChanged();
  ApplyModifications(false);
}

// Allocates no pixels: the record is ready but m_bits stays null, so unless it is a render target
// it is described as the placeholder until something fills it.
void CIGrTexture2dData::SetEmpty(uint32_t format, Coord2u dims, uint32_t levels) {
  if (CursorDimsBad(m_flags, dims))
    return;
  m_levels = GrTextureChooseLevels(m_flags, dims, levels);
  m_format = format;
  m_dims = dims;
  m_ready = 1;
  MarkChanged();
  ApplyModifications(false);
}

void CIGrTexture2dData::MarkChanged() {
  if (m_changed)
    return;
  m_changed = 1;
  // A whole change covers any partial one, so the pending region is dropped. Until GetDesc clears
  // the mark, further calls return at the top.
  if (m_inRegionList) {
    s_regionList.remove(this);
    m_inRegionList = false;
  }
  GrIdReleaseDeviceRefs(DDI_ID_TEXTURE, (uint32_t)m_id);
}

void CIGrTexture2dData::MarkRegion(const Rect2u &rect) {
  if (m_changed)
    return;
  if (!m_inRegionList) {
    m_region = rect;
    s_regionList.push_back(this);
    m_inRegionList = true;
    return;
  }
  // Grows to the box around both regions, which may take in texels neither touched: 0,0,8,8 and
  // 16,4,32,12 become 0,0,32,12.
  m_region.x0 = rect.x0 < m_region.x0 ? rect.x0 : m_region.x0;
  m_region.y0 = rect.y0 < m_region.y0 ? rect.y0 : m_region.y0;
  m_region.x1 = rect.x1 > m_region.x1 ? rect.x1 : m_region.x1;
  m_region.y1 = rect.y1 > m_region.y1 ? rect.y1 : m_region.y1;
}

void CIGrTexture2dData::Reload(bool force) {
  ASSERT_MSG(m_file, "m_file");
  m_ready = 0;
  QueueAtTail(m_file);
  // A load closes its file at the end, so the first call after a discard normally just queues the
  // loader. A forced call made once the frame update has opened the file again decodes it at once.
  if (force && m_file->file) {
    uint32_t bytes = 0;
    LoadStep(m_file, true, &bytes);
  }
}

uint32_t GrTextureGetCount() {
  return s_textureCount;
}

// Loaders do not remember which procedures opened their file, so files open at the time of the
// change are read and closed through the new set. The old set is returned so that it can be put
// back.
GrTextureFileProcs GrTextureSetFileProcs(const GrTextureFileProcs &procs) {
  GrTextureFileProcs prev = s_fileProcs;
  s_fileProcs = procs;
  return prev;
}

const GrTextureFileProcs &GrTextureDefaultFileProcs() {
  return DEFAULT_FILE_PROCS;
}

const GrTextureFileProcs &GrTextureGetFileProcs() {
  return s_fileProcs;
}

//============================================================================
// Creation and loading
//============================================================================

HGrTexture GrTextureLoad(const char16_t *filename, uint32_t flags) {
  ASSERT(filename);
  ASSERT_MSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
  // The same file with and without a mip chain makes two separate cache entries.
  uint32_t mipKey = (flags & GR_TEXTURE_SINGLE_LEVEL) ? 0 : 1;
  GrTextureLoader *loader = FindLoader(filename, mipKey);
  CIGrTexture2dData *data;
  bool fresh = false;
  if (loader) {
    data = loader->texture;
    // These uses need the pixels in the core. Once the flag is gone ReloadIfDiscarded no longer
    // fetches them, so pixels already dropped are queued for reading here.
    if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
        (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
      if (data->m_valid && !data->m_bits && data->m_file)
        data->Reload(false);
      data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
    }
    // Flags of later requests add up on the shared record. This must happen before the object is
    // made, because AddOwner accepts a second owner only on modifiable data.
    data->m_flags = GrTextureNormalizeFlags(data->m_flags | flags);
  } else {
    data = new CIGrTexture2dData(flags);
    loader = new GrTextureLoader;
    loader->name = filename;
    loader->mipKey = mipKey;
    loader->hash = StrHash(filename) ^ mipKey;
    loader->stamp = s_frame;
    loader->texture = data;
    s_nameCache.emplace(loader->hash, loader);
    loader->cached = true;
    QueueAtTail(loader);
    fresh = true;
  }

  GrTextureObject *texture = nullptr;
  // A second read-only request gets the existing texture object, since the data takes no other
  // read-only owner; a modifiable request gets an object of its own.
  if (!(flags & GR_TEXTURE_ENABLE_MODIFICATION) && data->m_readOnlyTexture)
    texture = data->m_readOnlyTexture;
  else
    texture = GrTextureObjectCreate(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
  HGrTexture handle = GrTextureCreateHandle(texture);

  if (fresh) {
    uint32_t bytes = 0;
    // A missing file still yields a handle, showing the placeholder that Report set. Destroying
    // the loader also removes the name from the cache, so the next load of it tries the file
    // afresh.
    if (LoadStep(loader, false, &bytes)) {
      ASSERT_MSG(!data->m_file, "!m_file");
      data->m_file = loader;
    } else {
      DestroyLoader(loader);
    }
  }
  return handle;
}

HGrTexture GrTextureCreate(void *const *bits, uint32_t format, Coord2u dims, uint32_t levels,
                           uint32_t flags) {
  GrTextureObject *texture =
      CreateObject(bits, format, dims, levels, flags,
                   "GrTextureCreate(): Transfer of texture ownership rejected (%ux%u, %u levels)");
  return GrTextureCreateHandle(texture);
}

GrTextureObject *IGrTextureCreate(void *const *bits, uint32_t format, Coord2u dims, uint32_t levels,
                                  uint32_t flags) {
  GrTextureObject *texture =
      CreateObject(bits, format, dims, levels, flags,
                   "IGrTextureCreate(): Transfer of texture ownership rejected (%ux%u, %u levels)");
  // Stands in for the reference a handle would hold; GrTextureObjectRelease gives it back.
  texture->m_refCount.AddRef();
  return texture;
}

HGrTexture GrTextureCreateModifiable(uint32_t format, Coord2u dims, uint32_t levels,
                                     uint32_t flags) {
  ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
  ASSERT_MSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
             "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
  ASSERT_MSG(!GrTextureCheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
  ASSERT_MSG(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS),
             "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
  return CreateEmpty(format, dims, levels, flags | GR_TEXTURE_ENABLE_MODIFICATION);
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool alpha) {
  // 0x10110 is the render target, forced level count and full detail flags; normalising adds the
  // single-level flag, 0x20.
  return CreateEmpty(alpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, dims, 1, 0x10110);
}

HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, uint32_t format, bool mips) {
  // 0x200 only tells the back end about mips; the record's level count stays 1 either way.
  return CreateEmpty(format, dims, 1, mips ? 0x10310 : 0x10110);
}

void GrTextureSetRenderTargetDesc(HGrTexture texture, Coord2u dims, uint32_t format) {
  CIGrTexture2dData *data = DataOfHandle(texture);
  ASSERT_MSG(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET,
             "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
  data->m_dims = dims;
  data->m_format = format;
  // There are no pixels to convert, so it is enough to drop the device's references; unlike
  // MarkChanged this happens on each call.
  GrIdReleaseDeviceRefs(DDI_ID_TEXTURE, (uint32_t)data->m_id);
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const float uv[2], uint32_t level) {
  CIGrTexture2dData *data = DataOfHandle(texture);
  // Comes before the next test because Reload clears m_ready, which then sends the record through
  // Complete. If the pixels are still not there, the answer is 0.
  if (!data->m_bits && data->m_valid && (data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
      data->m_file)
    data->Reload(true);
  if (data->m_modHead || !data->m_ready)
    data->Complete();
  if (!data->m_bits)
    return 0;
  if (level >= data->m_levels)
    level = data->m_levels - 1;
  return SampleAlpha(data->m_bits[level], data->m_format, LevelDims(data->m_dims, level), uv);
}

//============================================================================
// Per frame and per submit
//============================================================================

void GrTextureSetModifyBudget(bool limited) {
  // The highest 32-bit value amounts to no limit.
  g_textureModifyBudget = limited ? 60 : 0xFFFFFFFF;
}

void GrTextureResetFrameBudget() {
  g_textureModifiedThisFrame = 0;
}

void GrTextureFrameUpdate() {
  ++s_frame;
  uint32_t bytes = 0;
  while (!s_loadQueue.empty()) {
    GrTextureLoader *loader = s_loadQueue.front();
    // The unsigned difference stays right when the frame counter wraps. It also ends the loop:
    // loaders tried in this pass carry the current frame and are not due when they reach the front
    // again.
    if (s_frame - loader->stamp < LOAD_INTERVAL_FRAMES)
      break;
    loader->stamp = s_frame;
    // Moved before the step, because a finished step takes the loader out of the queue and must
    // have the last word.
    QueueAtTail(loader);
    // A file gone since it was first read leaves the placeholder; the
    // loader stays the record's, out of the queue.
    LoadStep(loader, false, &bytes);
    if (bytes >= LOAD_BYTES_PER_FRAME)
      break;
  }
  GrTextureModFramePass();
}

void GrTextureSubmitChanges() {
  while (!s_regionList.empty()) {
    CIGrTexture2dData *data = s_regionList.front();
    s_regionList.pop_front();
    // Cleared as the record leaves the list, so that the next partial change starts a new
    // rectangle instead of growing this one.
    data->m_inRegionList = false;
    const uint32_t rect[4] = {data->m_region.x0, data->m_region.y0, data->m_region.x1,
                              data->m_region.y1};
    GrIdQueueTextureRefresh((uint32_t)data->m_id, rect);
  }
}

//============================================================================
// Pixels for the back end
//============================================================================

void DdiTextureBlt(uint32_t textureId, void *destBits, uint32_t destFormat, uint32_t pitch,
                   uint32_t level) {
  CIGrTexture2dData *data = DataOfId(textureId);
  const void *bits;
  uint32_t format;
  Coord2u dims;
  data->GetLevel(level, &bits, &format, &dims);
  // The destination is always written: without pixels it receives the transparent block, at the
  // size GetLevel gave for it.
  if (!bits) {
    bits = PLACEHOLDER;
    format = GR_FORMAT_DXT1;
  }
  void *const dest[1] = {destBits};
  const void *const source[1] = {bits};
  uint32_t passes = 1;
  ImgBlt(dest, nullptr, destFormat, &pitch, source, nullptr, format, nullptr, dims, 1, 0, &passes);
  if (passes > 1)
    GrPerfNoteSlowBlit(__FILE__, __LINE__, "DdiTextureBlt()", destFormat, format, 0);
}

void DdiTextureBltRect(uint32_t textureId, void *const *destBits, uint32_t destFormat,
                       const uint32_t *destPos, const uint32_t *destDims, const uint32_t *pitches,
                       const uint32_t *sourceRect, uint32_t levels) {
  if (!GrIdIsValid(DDI_ID_TEXTURE, textureId))
    return;
  CIGrTexture2dData *data = DataOfId(textureId);
  ASSERT_MSG(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET),
             "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
  if (!data->m_bits && data->m_valid && (data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
      data->m_file)
    data->Reload(true);
  // Unlike DdiTextureBlt this leaves the destination as it is when there are no pixels, as it also
  // does for an id that is no longer valid.
  if (!data->m_bits)
    return;
  uint32_t passes = 1;
  ImgBltRect(destBits, nullptr, destFormat, Coord2u(destPos[0], destPos[1]),
             Coord2u(destDims[0], destDims[1]), pitches, data->m_bits, nullptr, data->m_format,
             Rect2u{sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]}, data->m_dims,
             nullptr, levels, 0, &passes);
  if (passes > 1)
    GrPerfNoteSlowBlit(__FILE__, __LINE__, "DdiTextureBltRect()", destFormat, data->m_format, 0);
}

//============================================================================
// Start-up
//============================================================================

namespace {

// Handles of key 'grtx' hold texture objects; a plain id object in their
// place (made by a back end's own tests) stands for itself.
GrIdObject *TextureIdObject(HGrTexture texture) {
  CRefObject *object = HandleGetObject(texture, GR_TEXTURE_KEY);
  ASSERT(object);
  if (GrTextureObject *texturePtr = dynamic_cast<GrTextureObject *>(object))
    return texturePtr->m_data;
  return GrIdFromHandle(texture, GR_TEXTURE_KEY, DDI_ID_TEXTURE);
}

void TextureMakeCurrent(HGrTexture texture) {
  CRefObject *object = HandleGetObject(texture, GR_TEXTURE_KEY);
  // A plain id object fails the cast and is left alone, as it has no load or modifications to
  // finish.
  if (GrTextureObject *texturePtr = dynamic_cast<GrTextureObject *>(object))
    GrTextureUpdate(texturePtr);
}

void TextureFrameStep() {
  // The budget is renewed first, so that the modification pass at the end of the update starts
  // from zero.
  GrTextureResetFrameBudget();
  GrTextureFrameUpdate();
}

struct HookInit {
  HookInit() {
    // Setting empty hooks returns the current ones. They are extended and put back, which keeps
    // entries made by others.
    GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
    hooks.textureGetIdObject = TextureIdObject;
    hooks.textureMakeCurrent = TextureMakeCurrent;
    hooks.queueTextureChanges = GrTextureSubmitChanges;
    hooks.frameSteps[GR_FRAME_STEP_TEXTURE_CACHE] = TextureFrameStep;
    GrDeviceSetHooks(hooks);
    DdiCoreCallbacks *table = GrCoreCallbacksEdit();
    table->textureBlt = DdiTextureBlt;
    table->textureBltRect = DdiTextureBltRect;
  }
} s_hookInit;

}  // namespace
