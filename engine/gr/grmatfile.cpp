// Material files: a "QMAT" header and tagged chunks. The core reads the
// material's settings ("GRMT") and its texture layers ("GRSN"); the back
// end reads its own chunks by tag. Files are read in the background and
// checked when a material over them is first used.
#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>

#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grtex2d_internal.h"

// One entry for a file name, kept in Names() as long as the source over it lives. The file handle
// is open only while the read is under way. GrMaterialLoad hands the entry to its source through
// m_file, and the source's destructor then destroys it.
struct GrMaterialFile {
  std::u16string name;
  HFile file = nullptr;
  // A plain back pointer that holds no reference; counting it would keep the source alive for
  // good, since the source owns the entry.
  CGrShaderSource *source = nullptr;
  bool pending = false;
  // Meaningful only while pending is true; it lets an entry leave the list without a search.
  std::list<GrMaterialFile *>::iterator pendingLink;
};

namespace {

constexpr uint32_t TAG_GRMT = 0x544d5247;  // "GRMT" as stored
constexpr uint32_t TAG_GRSN = 0x4e535247;
// The last mask word ends 32 bytes from the chunk's start: 8 of tag and size, then these 24.
constexpr uint32_t GRMT_BYTES = 24;        // data bytes of a whole "GRMT"
constexpr uint32_t MAX_LAYERS = 32;

const GrMaterialFileProcs DEFAULT_FILE_PROCS = {
    FileOpen, FileIsReadComplete, FileLock, FileUnlock, [](HFile file) { HandleClose(file); }};
GrMaterialFileProcs s_fileProcs = DEFAULT_FILE_PROCS;

std::unordered_map<std::u16string, GrMaterialFile *> &Names() {
  // Allocated and never deleted, so a source released late, during exit, still finds the map.
  static auto *names = new std::unordered_map<std::u16string, GrMaterialFile *>;
  return *names;
}
std::list<GrMaterialFile *> &Pending() {
  static auto *pending = new std::list<GrMaterialFile *>;
  return *pending;
}

// Does nothing for an entry that is not in the list, so callers need not check first.
void Unpend(GrMaterialFile *entry) {
  if (entry->pending) {
    Pending().erase(entry->pendingLink);
    entry->pending = false;
  }
}

// Leaves the list first, so an entry already pending is moved and never listed twice.
void PendAtTail(GrMaterialFile *entry) {
  Unpend(entry);
  entry->pendingLink = Pending().insert(Pending().end(), entry);
  entry->pending = true;
}

// Also right for a read still under way: the entry leaves the list and its file is closed. The
// source is left alone, as this runs from its destructor.
void DestroyEntry(GrMaterialFile *entry) {
  Names().erase(entry->name);
  Unpend(entry);
  if (entry->file)
    s_fileProcs.close(entry->file);
  delete entry;
}

// Names for messages: archive files by their id.
std::u16string FileDisplayName(const std::u16string &path) {
  if (uint32_t fileId = ExtractArchiveFileId(path.c_str(), nullptr)) {
    // Room for "0x", eight hex digits and the terminator: 2 + 8 + 1 = 11.
    char16_t text[11];
    StrPrintf(text, 11, u"%#08x", fileId);
    return text;
  }
  return path;
}

// One step of reading a file; false when there is no file to read.
bool LoadStep(GrMaterialFile *entry, bool wait) {
  if (!entry->pending)
    return true;
  std::u16string display = FileDisplayName(entry->name);
  if (!entry->file) {
    bool archived = ExtractArchiveFileId(entry->name.c_str(), nullptr);
    // The name check is for loose files; a path with an archive file id skips it.
    if (archived || GrTextureIsNameAllowed(entry->name.c_str()))
      entry->file = s_fileProcs.open(entry->name.c_str(), FILE_OPEN_READ, nullptr);
    if (!entry->file) {
      Unpend(entry);
      // An archive file that does not open is no failure here: the caller keeps the entry, with no
      // data and no message, and the material turns out invalid when it is resolved. A loose file
      // returns false, so that GrMaterialLoad drops the entry.
      if (archived)
        return true;
      LogMsg(2, u"Material '%s' file not found", display.c_str());
      return false;
    }
    PendAtTail(entry);
  }
  if (!wait && !s_fileProcs.isReadComplete(entry->file))
    return true;
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)s_fileProcs.lock(entry->file, &bytes);
  const char *reason = nullptr;
  // The length comes first, because the two checks after it read bytes 0 to 7.
  if (!data || bytes < 8)
    reason = "No or insufficient data";
  else if (memcmp(data, "QMAT", 4))
    reason = "Incorrect signature";
  else if (ByteGetLe32(data + 4) != 4)
    reason = "Incorrect version";
  CGrShaderSource *source = entry->source;
  if (reason) {
    LogMsg(2, u"Failed to load material from '%s': %S", display.c_str(), reason);
  } else {
    // Copied, because the file's buffer is given back just below while chunks are looked up for as
    // long as the source lives.
    source->m_data.assign(data, data + bytes);
    source->m_haveData = true;
  }
  s_fileProcs.unlock(entry->file, data);
  s_fileProcs.close(entry->file);
  entry->file = nullptr;
  // Done for good or bad contents alike, so a file is read and reported once.
  Unpend(entry);
  return true;
}

// The layers of a "GRSN" chunk, converted; false when the chunk is not
// whole (every array must lie inside it).
struct Layers {
  // The arrays below are parallel: each holds this many values, indexed by layer.
  uint32_t count = 0;
  std::vector<uint32_t> op, flags, texLayer;
  std::vector<int32_t> array, transform;
};

// Moves the file's flag bits to the core's places, then drops combinations that contradict each
// other. File bits 0x4 and 0x10 move up to 0x8 and 0x20; together they are 0x28, a pair that
// cancels out.
uint32_t ConvertFlags(uint32_t file) {
  file &= 0xffffff;
  uint32_t f = file & 0x3;
  if (file & 0x200000)
    f |= 0x4;
  f |= (file & 0x7ffc) << 1;
  if (file & 0x10000)
    f |= 0x20000;
  if (file & 0x20000)
    f |= 0x40000;
  if (file & 0x100000)
    f |= GR_TEXFLAG_TEXTURE_IDENTITY;
  uint32_t opArg = f & GR_TEXFLAG_OP_ARG_MASK;
  // Clearing the lowest set bit leaves something only if two or more were set; then no single op
  // argument is named and all are dropped.
  if (opArg & (opArg - 1))
    f &= ~GR_TEXFLAG_OP_ARG_MASK;
  if ((f & 0x28) == 0x28)
    f &= ~0x28u;
  if ((f & 0x50) == 0x50)
    f &= ~0x50u;
  // An op argument and the bits of 0x78 need each other: without one of those the argument goes,
  // and without an argument the low seven bits go.
  if ((f & GR_TEXFLAG_OP_ARG_MASK) && !(f & 0x78))
    f &= ~GR_TEXFLAG_OP_ARG_MASK;
  if (!(f & GR_TEXFLAG_OP_ARG_MASK))
    f &= ~0x7fu;
  return f;
}

// Checks the count and all five arrays before the first write to out, so a false result leaves it
// untouched.
bool ReadLayers(const std::vector<uint8_t> &bytes, Layers *out) {
  uint32_t size;
  const uint8_t *chunk = GrMaterialFindChunk(bytes, TAG_GRSN, &size);
  if (!chunk)
    return false;
  // Offsets count from the chunk's tag, so the 8 bytes of tag and size are included. With 64 bits,
  // a size near the 32-bit limit does not wrap.
  uint64_t end = 8 + (uint64_t)size;
  // The fixed part is 32 bytes: tag and size 8, the count 4, and five array offsets of 4.
  if (end < 32)
    return false;
  uint32_t count = ByteGetLe32(chunk + 8);
  if (!count || count > MAX_LAYERS)
    return false;
  const uint8_t *arrays[5];
  for (uint32_t i = 0; i < 5; ++i) {
    uint64_t field = 12 + 4 * i;
    // An offset is relative to its own field. The first field is at 12, so a value of 20 puts its
    // array at 32, right after the fixed part; with one layer, 20 in the second field, at 16,
    // gives 36.
    uint64_t at = field + ByteGetLe32(chunk + field);
    if (at + 4 * (uint64_t)count > end)
      return false;
    arrays[i] = chunk + at;
  }
  static const uint8_t OPS[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
  out->count = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t op = ByteGetLe32(arrays[0] + 4 * i);
    int32_t array = (int32_t)ByteGetLe32(arrays[1] + 4 * i);
    // Op codes of 16 and up have no table entry and become a plain load.
    out->op.push_back(op < 16 ? OPS[op] : GR_TEXOP_LOAD);
    // The values -1, -2 and -3 pass through; anything lower is turned into -2.
    out->array.push_back(array < -3 ? -2 : array);
    out->transform.push_back((int32_t)ByteGetLe32(arrays[2] + 4 * i));
    out->flags.push_back(ConvertFlags(ByteGetLe32(arrays[3] + 4 * i)));
    out->texLayer.push_back(ByteGetLe32(arrays[4] + 4 * i));
  }
  return true;
}

// The caller's transform indices must cover every index the layers name.
bool TransformsFit(const Layers &layers, size_t given) {
  for (int32_t t : layers.transform)
    if (t != -1 && (t < 0 || (size_t)t >= given))
      return false;
  return true;
}

uint32_t GrmtShaderFlags(uint32_t f) {
  uint32_t s = 0;
  if (f & 0x1)
    s |= 0x4000;
  if (f & 0x6)
    s |= 0x80000;
  // Sets two shader bits, one of which file bit 0x40 also sets by itself.
  if (f & 0x8)
    s |= 0x300000;
  if (f & 0x10)
    s |= 0x40000000;
  if (f & 0x20)
    s |= 0x20000;
  if (f & 0x40)
    s |= 0x100000;
  if (f & 0x80)
    s |= GR_SHADER_TRANSLUCENT;
  if (f & 0x100)
    s |= GR_SHADER_INCONSISTENT_BLEND;
  return s;
}

// Takes a reference of its own on the source, which the shader's destructor gives back, so callers
// still release theirs.
CGrShader *MakeBinaryShader(CGrShaderSource *source, const std::vector<uint32_t> &transforms,
                            uint32_t shaderFlags) {
  auto *s = new CGrShaderBinary;
  source->m_refCount.AddRef();
  s->m_source = source;
  s->m_texTransform = transforms;
  s->m_flags = shaderFlags;
  // The range is the highest index plus one: {0, 4} gives 5, and no transforms leave it as it was.
  for (uint32_t t : transforms)
    s->m_texTransformRange = std::max(s->m_texTransformRange, t + 1);
  // The source's address can stand for its contents, because sources are already shared by file
  // name or by bytes.
  uintptr_t identity = (uintptr_t)source;
  s->m_hash = HashBytes(&identity, sizeof identity) ^
              HashDword(HashBytes(transforms.data(), (uint32_t)(transforms.size() * 4)));
  GrIdObjectAssign(s, DDI_ID_MATERIAL);
  return GrShaderShare(s);
}

}  // namespace

//============================================================================
// Sources and binary shaders

// Sources from memory are shared by their bytes.
static std::unordered_multimap<uint32_t, CGrShaderSource *> &GrMemorySources() {
  static auto *table = new std::unordered_multimap<uint32_t, CGrShaderSource *>;
  return *table;
}

CGrShaderSource::~CGrShaderSource() {
  if (m_shared) {
    auto range = GrMemorySources().equal_range(m_hash);
    // Several sources may have the same hash, so the one to remove is found by its address.
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == this) {
        GrMemorySources().erase(it);
        break;
      }
  }
  // Also frees the name, so the next load of this file starts afresh.
  if (m_file)
    DestroyEntry(m_file);
}

// Either way the caller gets a reference that it must release. The stored hash must not change
// afterwards, since the destructor finds the table entry by it.
CGrShaderSource *GrShaderSourceShareMemory(const void *data, uint32_t bytes) {
  uint32_t hash = HashBytes(data, bytes);
  auto range = GrMemorySources().equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    CGrShaderSource *s = it->second;
    // A matching hash only narrows the search; size and bytes decide.
    if (s->m_data.size() == bytes && !memcmp(s->m_data.data(), data, bytes)) {
      s->m_refCount.AddRef();
      return s;
    }
  }
  auto *s = new CGrShaderSource;
  s->m_refCount.AddRef();
  s->m_data.assign((const uint8_t *)data, (const uint8_t *)data + bytes);
  s->m_haveData = true;
  s->m_fromMemory = true;
  s->m_hash = hash;
  s->m_shared = true;
  GrMemorySources().emplace(hash, s);
  return s;
}

CGrShaderBinary::~CGrShaderBinary() {
  // Release is true when the last reference has gone, and then the source is deleted here.
  if (m_source && m_source->m_refCount.Release())
    delete m_source;
}

// Equal hashes are not enough: the transform indices reach the back end.
bool CGrShaderBinary::Equals(CGrShader *other) {
  auto *o = static_cast<CGrShaderBinary *>(other);
  return m_source == o->m_source && m_texTransform == o->m_texTransform;
}

uint32_t CGrShaderBinary::GetTextureMask(uint32_t index) {
  ASSERT(index < 4);
  // Filled in by GrMaterialResolve from the settings chunk.
  return m_source->m_masks[index];
}

// Waits for the file, reads the layers anew on every call and has GrStagePlan lay them out. The
// records come back with layer numbers, which are then replaced by the file's texture layer and
// array and the caller's transform index.
bool CGrShaderBinary::GetPass(uint32_t pass, uint32_t *stageCounts, uint32_t *stages,
                              bool *last) {
  GrShaderSourceWait(m_source);
  Layers layers;
  if (!ReadLayers(m_source->m_data, &layers) || !TransformsFit(layers, m_texTransform.size()))
    return false;
  if (!GrStagePlan(layers.count, layers.op.data(), layers.flags.data(), pass, stageCounts, stages,
                   last, true))
    return false;
  GrStageComplete(stages, stageCounts[pass]);
  for (uint32_t i = 0; i < stageCounts[pass]; ++i) {
    uint32_t *r = stages + i * DDI_STAGE_WORDS;
    int32_t layer = (int32_t)r[DDI_STAGE_TEX_LAYER];
    // A stage without a layer has nothing to look up, and -1 must not be used as an index.
    if (layer == -1)
      continue;
    ASSERT_MSG((uint32_t)layer < layers.count, "layer < data->layerCount");
    r[DDI_STAGE_TEX_LAYER] = layers.texLayer[layer];
    r[DDI_STAGE_TEX_ARRAY] = (uint32_t)layers.array[layer];
    int32_t t = layers.transform[layer];
    // The file names a position in the caller's list: with {5, 2} given, position 1 becomes
    // transform 2.
    r[DDI_STAGE_TEX_TRANSFORM] = t == -1 ? (uint32_t)-1 : m_texTransform[t];
  }
  return true;
}

const uint8_t *GrMaterialFindChunk(const std::vector<uint8_t> &bytes, uint32_t tag,
                                   uint32_t *size) {
  // The smallest file with a chunk has 16 bytes: signature and version 8, then a tag and size.
  if (bytes.size() <= 15)
    return nullptr;
  for (uint64_t pos = 8; pos + 8 <= bytes.size();) {
    const uint8_t *chunk = bytes.data() + pos;
    uint32_t chunkSize = ByteGetLe32(chunk + 4);
    if (pos + 8 + chunkSize > bytes.size())
      return nullptr;  // a chunk that does not fit ends the walk
    if (ByteGetLe32(chunk) == tag) {
      *size = chunkSize;
      // Points at the tag, not the data, so callers read the data from offset 8. The first chunk
      // with the tag wins.
      return chunk;
    }
    // Chunks follow each other without padding: a size of 5 moves on by 13 bytes.
    pos += 8 + (uint64_t)chunkSize;
  }
  return nullptr;
}

// Returns at once for a source from memory, which has no file entry, and for a file already read.
void GrShaderSourceWait(CGrShaderSource *source) {
  if (source->m_file && source->m_file->pending && !LoadStep(source->m_file, true))
    source->m_data.clear();
}

//============================================================================
// Materials over files

HGrMaterial GrMaterialMakeBinary(CGrShaderSource *source, uint32_t textureCount,
                                 const HGrTexture *texture, uint32_t texTransformCount,
                                 const uint32_t *texTransform, uint32_t materialFlags) {
  std::vector<GrTextureObject *> textures(textureCount);
  for (uint32_t i = 0; i < textureCount; ++i) {
    textures[i] = static_cast<GrTextureObject *>(HandleGetObject(texture[i], GR_TEXTURE_KEY));
    // Tested before anything is shared, so returning here leaves nothing to release.
    if (!textures[i]) {
      ASSERT_MSG(textures[i], "texturePtr[index]");
      return nullptr;
    }
  }
  const uint32_t invalidFlags = 0x718418;
  ASSERT_MSG(!(materialFlags & invalidFlags), "!(materialFlags & invalidFlags)");
  CGrCollage *collage = GrCollageShare(textures.data(), textureCount);
  std::vector<uint32_t> transforms(texTransform, texTransform + texTransformCount);
  CGrShader *shader =
      MakeBinaryShader(source, transforms, GrMaterialBinaryShaderFlags(materialFlags));
  CGrMaterial *m = GrMaterialShare(collage, shader, materialFlags, 2, true);
  ASSERT(PropIsInteractive());
  HGrMaterial handle = HandleCreate(m, "HGrMaterial", GR_MATERIAL_KEY, nullptr, nullptr);
  // Gives up the reference held here; the handle now keeps the material.
  IGrMaterialRelease(m);
  return handle;
}

HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void *data, uint32_t textureCount,
                                     const HGrTexture *texture, uint32_t texTransformCount,
                                     const uint32_t *texTransform, uint32_t materialFlags) {
  if (!bytes || !data || (textureCount && !texture)) {
    ASSERT_MSG(bytes && data, "bytes && data");
    ASSERT_MSG(!textureCount || texture, "!textureCount || texture");
    return nullptr;
  }
  ASSERT_MSG(!texTransformCount || texTransform, "!texTransformCount || texTransform");
  CGrShaderSource *source = GrShaderSourceShareMemory(data, bytes);
  HGrMaterial handle = GrMaterialMakeBinary(source, textureCount, texture, texTransformCount,
                                            texTransform, materialFlags);
  // A material made above holds the source through its shader. If none was made, this is the last
  // reference and the source goes.
  if (source->m_refCount.Release())
    delete source;
  // The bytes are all here, so faults show up at once; GrMaterialLoad leaves this step for later,
  // as its file may still be being read.
  if (handle)
    GrMaterialResolve(IGrMaterialFromHandle(handle));
  return handle;
}

HGrMaterial GrMaterialLoad(const char16_t *filename, uint32_t textureCount,
                           const HGrTexture *texture, uint32_t texTransformCount,
                           const uint32_t *texTransform, uint32_t materialFlags) {
  if (!filename || (textureCount && !texture) || (texTransformCount && !texTransform)) {
    ASSERT(filename);
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    return nullptr;
  }
  GrMaterialFile *entry = nullptr;
  CGrShaderSource *source;
  // A known name shares its source and leaves entry null, so the file is not opened a second time.
  auto found = Names().find(filename);
  if (found != Names().end()) {
    source = found->second->source;
    source->m_refCount.AddRef();
  } else {
    source = new CGrShaderSource;
    source->m_refCount.AddRef();
    entry = new GrMaterialFile;
    entry->name = filename;
    entry->source = source;
    Names().emplace(entry->name, entry);
    // Must come before the LoadStep below, which takes an entry that is not pending as finished.
    PendAtTail(entry);
  }
  HGrMaterial handle = GrMaterialMakeBinary(source, textureCount, texture, texTransformCount,
                                            texTransform, materialFlags);
  if (entry) {
    // Starts the read without waiting for it. If a loose file is not found the entry is destroyed,
    // so a later load tries the name again; the handle is still returned, over a source with no
    // data.
    if (LoadStep(entry, false)) {
      ASSERT_MSG(!source->m_file, "!m_file");
      source->m_file = entry;
    } else {
      DestroyEntry(entry);
    }
  }
  // If no material was made, this deletes the source, and with it the entry and its open file.
  if (source->m_refCount.Release())
    delete source;
  return handle;
}

void IGrMaterialPollFiles() {
  std::list<GrMaterialFile *> &pending = Pending();
  for (auto it = pending.begin(); it != pending.end();) {
    // Steps on before LoadStep, which may take this entry out of the list and so end its iterator.
    GrMaterialFile *entry = *it++;
    LoadStep(entry, false);
  }
}

const void *DdiShaderGetBinary(uint32_t shaderId, uint32_t tag, uint32_t *shaderFlags,
                               uint32_t *transformCount, const uint32_t **transforms) {
  auto *s = GrIdGetAs<CGrShader>(DDI_ID_MATERIAL, shaderId);
  ASSERT_MSG(s->IsBinary(), "shader->IsBinary()");
  auto *binary = static_cast<CGrShaderBinary *>(s);
  GrShaderSourceWait(binary->m_source);
  *shaderFlags = s->m_flags;
  *transformCount = (uint32_t)binary->m_texTransform.size();
  *transforms = binary->m_texTransform.data();
  // Not passed on: the returned pointer starts at the tag, so the back end can read the size from
  // the chunk itself. Pointers handed out here belong to the shader and its source and live no
  // longer than they do.
  uint32_t size;
  return GrMaterialFindChunk(binary->m_source->m_data, tag, &size);
}

void GrMaterialResolve(CGrMaterial *m) {
  if (m->m_resolved)
    return;
  // Set before the checks, so a material that fails them is not tried, or logged, again.
  m->m_resolved = true;
  ASSERT_MSG(m->m_shader->IsBinary(), "m_shader->IsBinary()");
  auto *s = static_cast<CGrShaderBinary *>(m->m_shader);
  CGrShaderSource *r = s->m_source;
  GrShaderSourceWait(r);
  std::u16string display = r->m_file ? FileDisplayName(r->m_file->name) : u"";

  uint32_t size = 0;
  const uint8_t *chunk = GrMaterialFindChunk(r->m_data, TAG_GRMT, &size);
  // A short chunk would be read past its end: it counts as none.
  if (!chunk || size < GRMT_BYTES) {
    m->m_valid = false;
    return;
  }
  uint32_t arrayRange = chunk[8], textureCount = chunk[9], transformRange = chunk[10];
  uint32_t sortCode = chunk[11], flags = ByteGetLe16(chunk + 12), types = ByteGetLe16(chunk + 14);
  if (arrayRange > 8 || transformRange > 8) {
    if (arrayRange > 8)
      LogMsgA(0, "Material texArrayRange %u invalid.", arrayRange);
    if (transformRange > 8)
      LogMsgA(0, "Material texTransformRange %u invalid.", transformRange);
    m->m_valid = false;
    return;
  }
  uint32_t chunkFlags = GrmtShaderFlags(flags);
  // The shader may be shared with other materials, so its flags can gather bits this material did
  // not ask for; the end of this function sorts that out.
  s->m_flags |= chunkFlags;
  s->m_texArrayRange = arrayRange;
  for (uint32_t k = 0; k < 4; ++k)
    r->m_masks[k] = ByteGetLe32(chunk + 16 + 4 * k);

  CGrCollage *collage = m->m_collage;
  uint32_t have = (uint32_t)collage->m_texture.size();
  if (textureCount != have) {
    LogMsgA(0, "Material expected %u textures but got %u.", textureCount, have);
    // Too few textures make the material invalid; too many are logged and accepted. If 2 are
    // expected, 3 will do and 1 will not. Transform indices are treated alike below.
    if (have < textureCount) {
      m->m_valid = false;
      return;
    }
  }
  if (types != collage->m_cubeMask) {
    if (r->m_fromMemory)
      LogMsgA(2, "Embedded material texture types 0x%x don't match collage 0x%x!", types,
              collage->m_cubeMask);
    else
      LogMsg(2, u"Material '%s' texture types 0x%x don't match collage 0x%x!", display.c_str(),
             types, collage->m_cubeMask);
  }
  uint32_t given = (uint32_t)s->m_texTransform.size();
  if (given != transformRange) {
    if (r->m_fromMemory)
      LogMsgA(0, "Embedded material expected %u texture transform indices but got %u.",
              transformRange, given);
    else
      LogMsg(0, u"Material %s expected %u texture transform indices but got %u.",
             display.c_str(), transformRange, given);
    if (given < transformRange) {
      m->m_valid = false;
      return;
    }
  }
  // Layers that do not fit their chunk or name transforms the caller did
  // not give would be read wrongly later: such a file is not drawn.
  Layers layers;
  // Having no layer chunk is fine, and the material stays valid; a chunk that is there must be
  // whole.
  if (GrMaterialFindChunk(r->m_data, TAG_GRSN, &size) &&
      (!ReadLayers(r->m_data, &layers) || !TransformsFit(layers, given))) {
    m->m_valid = false;
    return;
  }
  static const uint8_t SORTS[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
  // Codes of 12 and up fall back to sort order 2.
  m->m_sortOrder = sortCode < 12 ? SORTS[sortCode] : 2;
  uint32_t wanted = chunkFlags | GrMaterialBinaryShaderFlags(m->m_flags);
  // Wanted is built from this file and this material alone. If the shader has other flags, the
  // material moves to one that matches and leaves the old shader to its other users.
  if (s->m_flags != wanted) {
    CGrShader *other = MakeBinaryShader(r, s->m_texTransform, wanted);
    other->m_texArrayRange = arrayRange;
    m->m_shader = other;
    // Released after the new shader has its own reference on the source; the other way round, the
    // source could be deleted while still needed.
    GrShaderRelease(s);
  }
}

// Hands back the table in use until now, so the caller can put it back.
GrMaterialFileProcs GrMaterialSetFileProcs(const GrMaterialFileProcs &procs) {
  GrMaterialFileProcs prev = s_fileProcs;
  s_fileProcs = procs;
  return prev;
}

const GrMaterialFileProcs &GrMaterialDefaultFileProcs() {
  return DEFAULT_FILE_PROCS;
}
