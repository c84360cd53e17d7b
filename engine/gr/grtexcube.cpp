// Cube texture data, the cube name cache with its background reads, and
// the callback through which the back end copies face levels.
#include "engine/gr/grtexcube.h"

#include <list>
#include <string>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/mip.h"

namespace {

constexpr uint32_t CUBE_FACES = 6;
constexpr uint32_t LOAD_INTERVAL_FRAMES = 10;
constexpr uint32_t LOAD_BYTES_PER_FRAME = 65536;
// 4 x 4, 2 x 2 and 1 x 1, the full chain of BLOCK_DIMS.
constexpr uint32_t FALLBACK_LEVELS = 3;

// One DXT1 block whose colours are both 0xFFFF and every index 3: wholly
// transparent.
const uint8_t TRANSPARENT_BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Coord2u BLOCK_DIMS(4, 4);

class CIGrTextureCubeData;

// The cache's entry while a cube is loaded by name.
struct CubeFile {
  std::u16string name;
  uint32_t mipKey;  // 0 for GR_TEXTURE_SINGLE_LEVEL, else 1
  // StrHash(name) ^ mipKey, kept so that DestroyFile can find the entry in s_cache.
  uint32_t hash;
  // s_frame at creation or at the last try by GrTextureCubeProcessLoads.
  uint32_t stamp;
  // Not owned. The data owns this entry through m_file once the first LoadStep has returned true,
  // and destroys it in its destructor.
  CIGrTextureCubeData *data;
  // Set from a successful open until the read is decoded, otherwise null. GetDesc takes null to
  // mean that there is no read to wait for.
  HFile file = nullptr;
  bool cached = false;
  bool pending = false;
  // Valid only while `pending` is true.
  std::list<CubeFile *>::iterator pendingLink;
};

uint32_t s_textureCubeCount;
uint32_t s_frame;
// Holds plain pointers and no reference, so the cache never keeps a cube alive; the entry goes
// when the cube's data does.
std::unordered_multimap<uint32_t, CubeFile *> s_cache;
// Ordered by stamp, oldest first, because files join or move to the tail with the current frame as
// their stamp. GrTextureCubeProcessLoads relies on this when it stops at the first file that is
// too recent.
std::list<CubeFile *> s_pending;

// Halves each side once per level, but never below 1: 8 x 2 at level 2 is 2 x 1, since 2 >> 2
// gives 0.
Coord2u LevelDims(Coord2u dims, uint32_t level) {
  return Coord2u(dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1);
}

void BuildFaceLevels(void **face, uint32_t format, Coord2u dims, uint32_t from, uint32_t levels) {
  // Formats without a shrinker of their own go through the converters.
  if (ImgMipFindShrinker(format))
    ImgMipBuild(face, format, dims, nullptr, from, levels);
  else
    GrImageBuildMips(face, nullptr, format, dims, from, levels, 1.0f);
}

// The pixels of one cube: none yet, those given or decoded, or the fallback. Unless it is a render
// target, a cube without pixels is described by GetDesc, GetFormat and Blt alike as 4 x 4 DXT1, so
// the back end can use its id at once. SetBits and SetFallback both assert that no pixels are
// there yet.
class CIGrTextureCubeData : public IGrTextureData {
public:
  explicit CIGrTextureCubeData(uint32_t flags) : m_flags(GrTextureNormalizeFlags(flags)) {
    ++s_textureCubeCount;
  }
  ~CIGrTextureCubeData() override;

  // Without the modification flag a second owner trips the assertion, so further loads of a name
  // must reuse the existing object, which ReadOnlyObject finds through m_readOnlyTexture.
  void AddOwner(GrTextureObject *owner, bool readOnly) override {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
      ASSERT_MSG(!m_ownerCount, "!m_ownerCount");
    m_refCount.AddRef();
    ++m_ownerCount;
    if (readOnly) {
      ASSERT_MSG(!m_readOnlyTexture, "!m_readOnlyTexture");
      m_readOnlyTexture = owner;
    }
  }
  void ReleaseOwner(GrTextureObject *owner) override {
    if (m_readOnlyTexture == owner)
      m_readOnlyTexture = nullptr;
    ASSERT_MSG(m_ownerCount, "m_ownerCount");
    --m_ownerCount;
    if (m_refCount.Release())
      delete this;
  }
  void DiscardBits() override {}
  IGrTextureData *Duplicate(uint32_t) override {
    ASSERT(0);
    return nullptr;
  }
  void Complete() override {}
  void GetDesc(Coord2u *dims, uint32_t *levels, uint32_t *flags) override;
  uint32_t GetFlags() override { return m_flags; }
  // Does not wait for a read as GetDesc does: asked first, a cube still being read answers DXT1.
  uint32_t GetFormat() override {
    return (m_bits || (m_flags & DDI_TEXTURE_RENDER_TARGET)) ? m_format : GR_FORMAT_DXT1;
  }
  uint32_t GetType() override { return DDI_TEXTURE_CUBE; }
  bool IsReady() override { return m_loaded != 0; }
  bool PrepareModify() override { return false; }
  bool SaveFile(const char16_t *) override { return false; }

  void SetBits(void ***faces, uint32_t format, Coord2u dims, uint32_t levelsGiven,
               uint32_t levelsWanted, bool transfer, bool *refused);
  void SetFallback();
  void Blt(uint32_t face, void *destBits, uint32_t destFormat, uint32_t pitch, uint32_t level);

  void ***m_bits = nullptr;
  Coord2u m_dims;
  CubeFile *m_file = nullptr;
  uint32_t m_flags;
  uint32_t m_format = GR_FORMATS;
  uint32_t m_levels = 0;
  uint32_t m_ownerCount = 0;
  GrTextureObject *m_readOnlyTexture = nullptr;
  uint32_t m_loaded = 0;
  uint32_t m_refreshPending = 0;

private:
  // Releases the device's references to this id once. Later calls leave them alone until GetDesc
  // clears m_refreshPending, the sign that the back end has asked again.
  void NewPixels() {
    m_loaded = 1;
    if (!m_refreshPending) {
      m_refreshPending = 1;
      GrIdReleaseDeviceRefs(DDI_ID_TEXTURE, (uint32_t)m_id);
    }
  }
};

//----------------------------------------------------------------------------
// The cache

void LeavePending(CubeFile *file) {
  if (file->pending) {
    s_pending.erase(file->pendingLink);
    file->pending = false;
  }
}

// Leaving first keeps a file from standing in the list twice, so this serves both to add a file
// and to move it.
void PendingAtTail(CubeFile *file) {
  LeavePending(file);
  file->pendingLink = s_pending.insert(s_pending.end(), file);
  file->pending = true;
}

void DestroyFile(CubeFile *file) {
  if (file->cached) {
    auto range = s_cache.equal_range(file->hash);
    // Different names can share a hash, so the pointer decides which entry is erased.
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == file) {
        s_cache.erase(it);
        break;
      }
    }
  }
  LeavePending(file);
  if (file->file)
    GrTextureGetFileProcs().close(file->file);
  delete file;
}

CubeFile *FindFile(const char16_t *name, uint32_t mipKey) {
  auto range = s_cache.equal_range(StrHash(name) ^ mipKey);
  for (auto it = range.first; it != range.second; ++it) {
    CubeFile *file = it->second;
    // The key is already mixed into the hash, but another name's hash may collide with it, so key
    // and name are both compared.
    if (file->mipKey == mipKey && !StrCmpI(file->name.c_str(), name))
      return file;
  }
  return nullptr;
}

// A failed load leaves the transparent cube, logged with the name.
void Report(CubeFile *file, const char16_t *format) {
  // Declared outside the branch because `name` may point into it until LogMsg is done. A 32-bit id
  // in hex needs at most 10 characters and the terminator.
  char16_t text[16];
  const char16_t *name = file->name.c_str();
  if (uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
    StrPrintf(text, 16, u"%#08x", fileId);
    name = text;
  }
  LogMsg(2, format, name);
  file->data->SetFallback();
}

// One step of a load; false when the file cannot be had.
bool LoadStep(CubeFile *file, bool blocking, uint32_t *bytesCounter) {
  // Takes a pending file as far as it will go: open, read, decode, hand over the pixels. True
  // means only that the file has not been found missing: it may still be waiting to open or to be
  // read, or it may have proved unusable and got the fallback. In that last case the entry stays
  // in the cache and later loads of the name share the transparent cube.
  if (!file->pending)
    return true;
  const GrTextureFileProcs &procs = GrTextureGetFileProcs();
  const char16_t *name = file->name.c_str();
  if (!file->file) {
    GrTextureOpenResult opened = GrTextureOpenFile(name, &file->file);
    if (opened == GR_TEXTURE_OPEN_LATER)
      return true;
    if (opened == GR_TEXTURE_NOT_FOUND) {
      LeavePending(file);
      Report(file, u"Cube texture '%s' file not found");
      return false;
    }
    // Each caller that can get here has just stamped the file with the current frame, so moving it
    // to the tail keeps s_pending in order.
    PendingAtTail(file);
  }
  // GetDesc passes `blocking` and goes straight on to lock, even if the read is not complete.
  if (!blocking && !procs.isReadComplete(file->file))
    return true;

  uint32_t bytes = 0;
  const void *data = procs.lock(file->file, &bytes);
  if (bytesCounter)
    *bytesCounter += bytes;
  void ***faces = nullptr;
  uint32_t format = GR_FORMATS, levels = 0;
  Coord2u dims;
  bool result = GrImageDecodeCube(bytes, data, &faces, &format, &dims, &levels);
  ASSERT_MSG(result == (faces != nullptr), "result == (bits != NULL)");
  // Decoding reads the locked bytes, so the unlock comes after it. The handle is then cleared so
  // that DestroyFile does not close it again and GetDesc sees no read outstanding.
  procs.unlock(file->file, data);
  procs.close(file->file);
  file->file = nullptr;
  LeavePending(file);

  if (!result) {
    Report(file, u"Cube texture '%s' format unrecognized");
  } else if (dims.x <= 3 || dims.y <= 3) {
    Report(file, u"Cube texture '%s' dimensions too small");
  } else if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y)) {
    Report(file, u"Cube texture '%s' dimensions not a power of two");
  } else {
    bool refused = false;
    // The decoded block passes to the data here, so only the failure branches get to the MemFree
    // below. A 2 x 2 cube fails on size; 8 x 6 passes that test and fails because 6 is no power of
    // two.
    file->data->SetBits(faces, format, dims, levels, levels, true, &refused);
    ASSERT_MSG(!refused, "!transferRejected");
    return true;
  }
  MemFree(faces);
  return true;
}

//----------------------------------------------------------------------------
// The data

CIGrTextureCubeData::~CIGrTextureCubeData() {
  MemFree(m_bits);
  // The entry points back at this object and must not outlive it. DestroyFile also takes it off
  // the pending list and closes a file still open.
  if (m_file)
    DestroyFile(m_file);
  ASSERT_MSG(s_textureCubeCount, "s_textureCubeCount");
  --s_textureCubeCount;
}

void CIGrTextureCubeData::GetDesc(Coord2u *dims, uint32_t *levels, uint32_t *flags) {
  // The back end needs it now: an outstanding read is waited for.
  if (!m_loaded && m_file && m_file->file)
    LoadStep(m_file, true, nullptr);
  m_refreshPending = 0;
  if (m_bits || (m_flags & DDI_TEXTURE_RENDER_TARGET)) {
    *dims = m_dims;
    *levels = m_levels;
  } else {
    *dims = BLOCK_DIMS;
    *levels = 1;
  }
  *flags = m_flags;
}

// Adopts the caller's block or copies it, then builds the levels still lacking. Take 8 x 8 faces
// with one level for a texture that keeps four: a block with room for one level cannot be adopted,
// so a block of four is allocated, level 0 copied and levels 1 to 3 built from it. `refused`
// reports a transfer that was not adopted.
void CIGrTextureCubeData::SetBits(void ***faces, uint32_t format, Coord2u dims,
                                  uint32_t levelsGiven, uint32_t levelsWanted, bool transfer,
                                  bool *refused) {
  ASSERT_MSG(!m_bits, "!m_bits");
  uint32_t levels = GrTextureChooseLevels(m_flags, dims, levelsWanted);
  bool adopted = false;
  if (transfer && faces) {
    // A full chain always has room; a shorter one only when no level is
    // to be built.
    adopted = ImgMemValidateCube(faces, format, dims, 0) ||
              (levels <= levelsGiven && ImgMemValidateCube(faces, format, dims, levelsGiven));
  }
  *refused = transfer && !adopted;
  m_format = format;
  m_dims = dims;
  m_levels = levels;
  if (adopted) {
    m_bits = faces;
  } else if (faces && !(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
    m_bits = ImgMemAllocCube(format, dims, levels);
    uint32_t copied = levels < levelsGiven ? levels : levelsGiven;
    for (uint32_t face = 0; face < CUBE_FACES; ++face)
      ImgBlt(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr, dims,
             copied, 0, nullptr);
  }
  // Must follow the copy, which reads from this block.
  if (*refused)
    MemFree(faces);
  // An adopted block can be filled in place: one that is short of levels was accepted only because
  // it has room for the full chain.
  if (m_bits && levelsGiven && levelsGiven < levels) {
    for (uint32_t face = 0; face < CUBE_FACES; ++face)
      BuildFaceLevels(m_bits[face], format, dims, levelsGiven, levels);
  }
  NewPixels();
}

void CIGrTextureCubeData::SetFallback() {
  ASSERT_MSG(!m_bits, "!m_bits");
  m_format = GR_FORMAT_DXT1;
  m_dims = BLOCK_DIMS;
  m_levels = (m_flags & GR_TEXTURE_SINGLE_LEVEL) ? 1 : FALLBACK_LEVELS;
  if (!(m_flags & DDI_TEXTURE_RENDER_TARGET)) {
    m_bits = ImgMemAllocCube(m_format, m_dims, m_levels);
    for (uint32_t face = 0; face < CUBE_FACES; ++face) {
      // With two equal colours a DXT1 block is in its three-colour mode, where index 3 means
      // transparent black. One block covers the whole 4 x 4 level.
      memcpy(m_bits[face][0], TRANSPARENT_BLOCK, sizeof TRANSPARENT_BLOCK);
      BuildFaceLevels(m_bits[face], m_format, m_dims, 1, m_levels);
    }
  }
  NewPixels();
}

// Converts one level and never waits for a read. Without pixels the source is the transparent
// block at the level's size, 1 x 1 for level 2. If only this level's pointer is null, the size is
// held to 4 a side, because the source is still a single block.
void CIGrTextureCubeData::Blt(uint32_t face, void *destBits, uint32_t destFormat, uint32_t pitch,
                              uint32_t level) {
  ASSERT_MSG(!(m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
  ASSERT(face < CUBE_FACES);
  const void *source = TRANSPARENT_BLOCK;
  uint32_t format = GR_FORMAT_DXT1;
  Coord2u dims = LevelDims(BLOCK_DIMS, level);
  if (m_bits) {
    ASSERT_MSG(level < m_levels, "level < m_levels");
    dims = LevelDims(m_dims, level);
    if (m_bits[face][level]) {
      source = m_bits[face][level];
      format = m_format;
    } else {
      dims = Coord2u(dims.x < 4 ? dims.x : 4, dims.y < 4 ? dims.y : 4);
    }
  }
  void *const dest[1] = {destBits};
  const void *const sources[1] = {source};
  // A conversion of two passes is only worth a trace, which keeps nothing.
  ImgBlt(dest, nullptr, destFormat, &pitch, sources, nullptr, format, nullptr, dims, 1, 0,
         nullptr);
}

GrTextureObject *ReadOnlyObject(CIGrTextureCubeData *data) {
  if (data->m_readOnlyTexture)
    return data->m_readOnlyTexture;
  return GrTextureObjectCreate(data, true);
}

HGrTextureCube CreateHandle(GrTextureObject *texture) {
  ASSERT(PropIsInteractive());
  return HandleCreate(texture, "HGrTextureCube", GR_TEXTURE_KEY, nullptr, nullptr);
}

}  // namespace

//============================================================================
// Public calls
//============================================================================

HGrTextureCube GrTextureCubeCreate(void ***faces, uint32_t format, Coord2u dims, uint32_t levels,
                                   uint32_t flags) {
  ASSERT_MSG(faces, "bits");
  ASSERT_MSG(format < GR_FORMATS, "format < GR_FORMATS");
  ASSERT_MSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
             "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
  ASSERT_MSG(!GrTextureCheckDimsError(dims), "!CIGrTextureCubeData::CheckDimsError(dims)");
  ASSERT(levels);
  ASSERT_MSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION),
             "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
  CIGrTextureCubeData *data = new CIGrTextureCubeData(flags);
  bool refused = false;
  // The transfer flag is taken from the argument, because the data does not keep it in its own
  // flags.
  data->SetBits(faces, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0,
                &refused);
  // A refused transfer was copied; the trace that says so keeps nothing.
  return CreateHandle(GrTextureObjectCreate(data, true));
}

HGrTextureCube GrTextureCubeLoad(const char16_t *filename, uint32_t flags) {
  ASSERT(filename);
  ASSERT_MSG(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
  ASSERT_MSG(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
  ASSERT_MSG(!(flags & GR_TEXTURE_ENABLE_MODIFICATION),
             "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
  uint32_t mipKey = (flags & GR_TEXTURE_SINGLE_LEVEL) ? 0 : 1;
  if (CubeFile *file = FindFile(filename, mipKey)) {
    // Later flags are added to the shared data and so affect every holder of the cube. Both loads
    // agree on GR_TEXTURE_SINGLE_LEVEL, since their keys matched.
    file->data->m_flags |= flags;
    return CreateHandle(ReadOnlyObject(file->data));
  }
  CIGrTextureCubeData *data = new CIGrTextureCubeData(flags);
  CubeFile *file = new CubeFile;
  file->name = filename;
  file->mipKey = mipKey;
  file->hash = StrHash(filename) ^ mipKey;
  file->stamp = s_frame;
  file->data = data;
  s_cache.emplace(file->hash, file);
  file->cached = true;
  // Has to come before the first LoadStep, which does nothing for a file that is not pending.
  PendingAtTail(file);
  HGrTextureCube handle = CreateHandle(GrTextureObjectCreate(data, true));
  uint32_t bytes = 0;
  // m_file is set only now, so a file found missing at once leaves no entry behind: the handle
  // keeps the fallback, and the next load of the name tries the file again.
  if (LoadStep(file, false, &bytes)) {
    ASSERT_MSG(!data->m_file, "!m_file");
    data->m_file = file;
  } else {
    DestroyFile(file);
  }
  return handle;
}

void GrTextureCubeProcessLoads() {
  ++s_frame;
  uint32_t bytes = 0;
  while (!s_pending.empty()) {
    CubeFile *file = s_pending.front();
    // The unsigned difference holds when s_frame wraps: stamp 0xFFFFFFFE and frame 8 give 10.
    if (s_frame - file->stamp < LOAD_INTERVAL_FRAMES)
      break;
    // The new stamp also ends the loop: when every waiting file has had its turn, the front one is
    // 0 frames old.
    file->stamp = s_frame;
    PendingAtTail(file);
    // A file that went away after it was opened leaves the fall-back cube.
    LoadStep(file, false, &bytes);
    // Checked after the step, so a file is always read whole: two files of 40000 bytes end the
    // frame at 80000. Reads not yet complete add nothing.
    if (bytes >= LOAD_BYTES_PER_FRAME)
      break;
  }
}

uint32_t GrTextureCubeGetCount() {
  return s_textureCubeCount;
}

void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void *destBits, uint32_t destFormat,
                       uint32_t pitch, uint32_t level) {
  IGrTextureData *data = GrIdGetAs<IGrTextureData>(DDI_ID_TEXTURE, textureId);
  ASSERT_MSG(data->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
  // The cast is valid only for cube data, and other kinds of texture share the same id space;
  // hence the type check above.
  static_cast<CIGrTextureCubeData *>(data)->Blt(face, destBits, destFormat, pitch, level);
}

namespace {

struct HookInit {
  // Runs during static initialisation. Swapping in an empty set yields the hooks installed so far,
  // so putting them back with one step changed keeps the others.
  HookInit() {
    GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
    hooks.frameSteps[GR_FRAME_STEP_CUBE_TEXTURES] = GrTextureCubeProcessLoads;
    GrDeviceSetHooks(hooks);
    GrCoreCallbacksEdit()->textureCubeBlt = DdiTextureCubeBlt;
  }
} s_hookInit;

}  // namespace
