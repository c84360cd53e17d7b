// Model file loading: one open of the bloated model file fills the
// skeleton and the geometry records of a name, which the cache then shares
// between all instances. A stale skeleton chunk makes the file bloat again
// once; everything read from the file is checked, and a failure leaves
// empty, valid records behind.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlload_internal.h"

namespace {

enum : uint32_t {
  STREAM_STORED = 0,
  STREAM_MODEL = 2,
  CHUNK_GEOMETRY = 4000,
  CHUNK_SKELETON = 4001,
  CHUNK_COLLISION_4004 = 4004,
  CHUNK_TEXTURE_NAMES = 4005,
  CHUNK_SOUND_NAMES = 4006,
  CHUNK_CYLINDERS = 4007,
  CHUNK_LINEAGE = 4008,
  CHUNK_PLANES = 4011,
  CHUNK_CLASS_FLAGS = 4012,
  CHUNK_MATERIAL_NAMES = 4013,
  CHUNK_ATTACH_NAMES = 4014,
  // Not a chunk id but the first word expected in the geometry and skeleton chunks; the other
  // versioned chunks are compared with numbers of their own.
  CHUNK_VERSION = 38,
};

}  // namespace

// Runs the stored stream of an archive file through the decompressor again. False means that the
// stored stream could not be opened; true does not tell whether the bloating worked, so callers
// find out by opening the model stream afterwards.
bool ModelRebloat(uint32_t fileId) {
  HFile stored = FileOpenArchiveId(nullptr, fileId, STREAM_STORED, FILE_OPEN_READ, nullptr);
  if (!stored)
    return false;
  uint32_t bytes = 0;
  const void *data = FileLock(stored, &bytes);
  IMdlDecompBloat(fileId, bytes, data, nullptr);
  FileUnlock(stored, data);
  HandleClose(stored);
  return true;
}

namespace {

// The chunk's bytes copied into a block of the description, or null.
uint8_t *CopyChunk(HRiff riff, uint32_t id, std::vector<ModelBlock> *blocks, uint32_t *bytes) {
  // The copy belongs to the blocks, so it stays usable after the chunk is unlocked and the file
  // closed.
  const void *data = RiffChunkReadLock(riff, id, bytes);
  uint8_t *copy = nullptr;
  if (data) {
    copy = ModelAllocBlock<uint8_t>(blocks, *bytes);
    memcpy(copy, data, *bytes);
    RiffChunkReadUnlock(riff, id);
  }
  return copy;
}

// Gives back the references ModelLoadSkeleton took on the lineage. It walks just the entries
// counted so far, so it also undoes a lineage that failed halfway.
void ResetSkeleton(ModelSkeleton *skeleton) {
  for (uint32_t i = 0; i < skeleton->m_lineageCount; ++i)
    ModelFileRelease(skeleton->m_lineage[i], false);
  skeleton->m_lineageCount = 0;
  skeleton->desc = ModelSkeletonDesc();
}

// The folder of fileName joined with a relative name.
void JoinToFolder(const char16_t *fileName, const char16_t *name, char16_t *out, uint32_t chars) {
  char16_t folder[MAX_PATH];
  PathRemoveFileName(folder, fileName, MAX_PATH);
  PathCombine(out, folder, name, chars);
}

}  // namespace

bool ModelIsArchivePath(const char16_t *name) {
  return name && ExtractArchiveFileId(name, nullptr) != 0;
}

void ModelDisplayName(const char16_t *name, char16_t *out, uint32_t chars) {
  MdlDecompDisplayName(name, out, chars);
}

// The code comes from the chunk parsers or is set in this file: 6 for a chunk too short or of
// another version, 4 for too many lineage names, 2 for a lineage entry that cannot be used.
void ModelReportLoadError(const char16_t *fileName, uint32_t code) {
  char16_t display[MDL_DISPLAY_NAME_CHARS];
  ModelDisplayName(fileName, display, MDL_DISPLAY_NAME_CHARS);
  LogMsgA(2, "Model: load failed on '%S' (%u)", display, code);
}

// Accepts names that stay below the folder of the file naming them. Empty names and archive paths
// pass at once, as neither is joined to a folder.
bool ModelNameIsSafe(const char16_t *name) {
  if (!name[0] || ModelIsArchivePath(name))
    return true;
  if (!PathIsRelative(name) || IsSlash(name[0]))
    return false;
  for (const char16_t *part = name; *part;) {
    const char16_t *end = part;
    while (*end && !IsSlash(*end))
      ++end;
    // Only a whole part of two dots is refused: "a/../b" fails, while "a/..b" passes.
    if (end - part == 2 && part[0] == u'.' && part[1] == u'.')
      return false;
    // A colon could name a drive or a stream on Windows, even in a path that counts as relative.
    for (const char16_t *c = part; c < end; ++c)
      if (*c == u':')
        return false;
    part = *end ? end + 1 : end;
  }
  return true;
}

// Reads a chunk made of a u32 count and that many zero-terminated UTF-16 names. A missing or
// malformed chunk gives an empty list without a report; the names of a good one live in blocks.
ModelNameList ModelReadNameList(HRiff riff, uint32_t chunkId, std::vector<ModelBlock> *blocks,
                                const char16_t *fileName) {
  ModelNameList list;
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)RiffChunkReadLock(riff, chunkId, &bytes);
  uint32_t count = bytes >= 4 ? ByteGetLe32(data) : 0;
  uint32_t chars = bytes >= 4 ? (bytes - 4) / 2 : 0;
  // Each name needs at least its terminator, so a count above the number of characters cannot be
  // true. Twelve bytes leave four characters, and a count of 5 is refused before anything is
  // allocated by it.
  if (!count || count > chars) {
    if (data)
      RiffChunkReadUnlock(riff, chunkId);
    return list;
  }
  // The text is copied out first, so the chunk can be unlocked before the checks below, which may
  // return early.
  std::vector<char16_t> text(chars);
  for (uint32_t i = 0; i < chars; ++i)
    text[i] = ByteGetLe16(data + 4 + 2 * i);
  RiffChunkReadUnlock(riff, chunkId);
  std::vector<uint32_t> starts;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // For two names stored as "ab", 0, "c", 0 the starts become 0 and 3, and at ends on 5.
    uint32_t end = at;
    while (end < chars && text[end])
      ++end;
    if (end == chars)
      return list;  // a name without its terminator
    starts.push_back(at);
    at = end + 1;
  }
  const char16_t **names = ModelAllocBlock<const char16_t *>(blocks, count);
  // Characters behind the last counted name are dropped, since at stands just past its terminator.
  char16_t *copy = ModelAllocBlock<char16_t>(blocks, at);
  memcpy(copy, text.data(), (size_t)at * 2);
  for (uint32_t i = 0; i < count; ++i) {
    char16_t *name = copy + starts[i];
    // A refused name is blanked rather than removed, so the names after it keep their indices.
    if (!ModelNameIsSafe(name)) {
      char16_t display[MDL_DISPLAY_NAME_CHARS];
      ModelDisplayName(fileName, display, MDL_DISPLAY_NAME_CHARS);
      LogMsgA(2, "Model: file '%S' names '%S' outside its folder", display, name);
      name[0] = 0;
    }
    names[i] = name;
  }
  list.count = count;
  list.names = names;
  return list;
}

// Opens the bloated stream of an archive file, or a loose file by its path. The caller closes the
// handle; null comes back after a log line.
HFile ModelOpenModelFile(const char16_t *fileName, uint32_t openFlags) {
  uint32_t error = 0;
  uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
  HFile file;
  if (fileId) {
    file = FileOpenArchiveId(nullptr, fileId, STREAM_MODEL, openFlags, &error);
    // A failed open for reading may mean that the file was not bloated yet, so it is bloated and
    // tried once more. An open for writing gets no such second try.
    if (!file && !(openFlags & FILE_OPEN_WRITE) && ModelRebloat(fileId))
      file = FileOpenArchiveId(nullptr, fileId, STREAM_MODEL, openFlags, &error);
  } else {
    file = FileOpen(fileName, openFlags, &error);
  }
  if (!file) {
    char16_t display[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(fileName, display, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(2, "Model: file '%S' could not be opened (%u)", display, error);
  }
  return file;
}

// Returns 0 or an error code, and on an error the skeleton has been reset. Lineage entries are
// loaded through ModelLoadFile, which can come back here for their own lineage.
uint32_t ModelLoadSkeleton(ModelSkeleton *skeleton, const char16_t *fileName, HRiff riff) {
  ModelSkeletonDesc *d = &skeleton->desc;
  d->soundPaths = ModelReadNameList(riff, CHUNK_SOUND_NAMES, &d->blocks, fileName);
  d->lineageNames = ModelReadNameList(riff, CHUNK_LINEAGE, &d->blocks, fileName);
  d->attachNames = ModelReadNameList(riff, CHUNK_ATTACH_NAMES, &d->blocks, fileName);

  uint32_t bytes = 0;
  uint8_t *chunk = CopyChunk(riff, CHUNK_SKELETON, &d->blocks, &bytes);
  uint32_t code = 0;
  // A file without a skeleton chunk is no error: code stays 0 and its lineage is still loaded.
  if (chunk)
    code = bytes > 3 && ByteGetLe32(chunk) == CHUNK_VERSION
               ? ModelParseSkeletonChunk(d, chunk, bytes)
               : 6;
  // The limit has to be checked before the loop below, which stores into m_lineage without a check
  // of its own.
  if (!code && d->lineageNames.count > MODEL_LINEAGE_MAX)
    code = 4;
  if (code) {
    ModelReportLoadError(fileName, code);
    ResetSkeleton(skeleton);
    return code;
  }

  // The lineage: animation files whose sequences this skeleton plays.
  ModelNameList lineage = d->lineageNames;
  for (uint32_t i = 0; i < lineage.count; ++i) {
    const char16_t *name = lineage.names[i];
    char16_t path[MAX_PATH];
    if (!ModelIsArchivePath(name) && name[0]) {
      JoinToFolder(fileName, name, path, MAX_PATH);
      name = path;
    }
    ModelSkeleton *entry = nullptr;
    if (name[0]) {
      // The mark is set while the entry loads. If A names B and B names A, loading B finds A in
      // the cache still marked, and B refuses it instead of recursing without end.
      skeleton->m_loading = true;
      ModelLoadFile(name, nullptr, &entry, nullptr);
      skeleton->m_loading = false;
    }
    // The skeleton itself is compared separately, because its m_loading is cleared again by now.
    // An empty name leaves entry null and fails here too.
    if (!entry || !entry->IsValid() || entry->m_loading || entry == skeleton) {
      ModelReportLoadError(fileName, 2);
      // An entry nobody holds waits on the idle list like any other.
      if (entry && entry != skeleton && !entry->m_instanceCount && !entry->m_onUnused) {
        ModelFileAddRef(entry);
        ModelFileRelease(entry, false);
      }
      // One unusable entry discards the whole skeleton, including the references on the entries
      // before it. The log shows code 2, the caller gets 4.
      ResetSkeleton(skeleton);
      return 4;
    }
    // This reference keeps the entry for as long as the lineage points to it; ResetSkeleton
    // releases it.
    ModelFileAddRef(entry);
    skeleton->m_lineage[skeleton->m_lineageCount++] = entry;
  }
  return 0;
}

// Parses a copy held by the geometry's blocks, as ModelLoadFile unlocks the chunk right after this
// call. An empty range skips the memcpy.
uint32_t ModelLoadGeometryChunk(ModelGeometry *geometry, const uint8_t *start, const uint8_t *end) {
  uint32_t bytes = (uint32_t)(end - start);
  uint8_t *chunk = ModelAllocBlock<uint8_t>(&geometry->desc.blocks, bytes);
  if (bytes)
    memcpy(chunk, start, bytes);
  return ModelParseGeometryChunk(geometry, chunk, bytes);
}

// Finds or creates the records asked for; either pointer may be null. There is no return value:
// after a failure the caller holds an empty record, which stays in the cache and is handed out
// again without another read. Only records created by this call are filled.
void ModelLoadFile(const char16_t *fileName, ModelGeometry **geometry, ModelSkeleton **skeleton,
                   HFile *fileOut) {
  ASSERT_MSG(fileName && fileName[0], "fileName");
  if (fileOut)
    *fileOut = nullptr;
  ModelGeometry *newGeometry = nullptr;
  ModelSkeleton *newSkeleton = nullptr;
  if (geometry) {
    *geometry = (ModelGeometry *)ModelFileFind(MODEL_FILE_GEOMETRY, fileName);
    if (!*geometry) {
      *geometry = newGeometry = new ModelGeometry(fileName);
      // The record enters the cache before it is read, so a lineage that leads back to this file
      // finds it rather than creating another.
      ModelFileInsert(newGeometry);
    }
  }
  if (skeleton) {
    *skeleton = (ModelSkeleton *)ModelFileFind(MODEL_FILE_SKELETON, fileName);
    if (!*skeleton) {
      *skeleton = newSkeleton = new ModelSkeleton(fileName);
      ModelFileInsert(newSkeleton);
    }
  }
  // When everything was cached no file is opened, and fileOut stays null.
  if (!newGeometry && !newSkeleton)
    return;

  HFile file = ModelOpenModelFile(fileName, FILE_OPEN_READ);
  if (!file)
    return;
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  uint8_t type = RiffGetType(bytes, data);
  HRiff riff = nullptr;
  // Types 2 and 5 are taken here, while the collision readers further down accept 2 alone.
  if (type != 2 && type != 5) {
    char16_t display[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(fileName, display, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(2, "Model: invalid model file '%S'", display);
  } else {
    riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
  }

  // Any nonzero code leads here, a failed lineage included. The result of the second reading is
  // not looked at: if it fails, the skeleton stays empty and the geometry is still loaded.
  if (riff && newSkeleton && ModelLoadSkeleton(newSkeleton, fileName, riff)) {
    // A stale bloated file: bloat it again and read the skeleton once more.
    char16_t display[MDL_DISPLAY_NAME_CHARS];
    ModelDisplayName(fileName, display, MDL_DISPLAY_NAME_CHARS);
    LogMsgA(1, "Model: rebloating '%S'", display);
    ResetSkeleton(newSkeleton);
    // The riff reads the locked bytes in place, so it is closed before they are unlocked.
    HandleClose(riff);
    riff = nullptr;
    FileUnlock(file, data);
    // Cleared so that the clean-up at the end does not unlock twice when the file cannot be opened
    // again.
    data = nullptr;
    uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    // A loose file has no stored stream to bloat from; it is merely locked and read a second time
    // through the same handle.
    if (fileId) {
      // The stream is rewritten: read it through a new handle.
      ModelRebloat(fileId);
      HandleClose(file);
      file = ModelOpenModelFile(fileName, FILE_OPEN_READ);
    }
    if (file) {
      data = FileLock(file, &bytes);
      type = RiffGetType(bytes, data);
      if (type == 2 || type == 5)
        riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
      if (riff)
        ModelLoadSkeleton(newSkeleton, fileName, riff);
    }
  }

  // After a rebloat this is the new riff, so skeleton and geometry come from the same version of
  // the stream.
  if (riff && newGeometry) {
    ModelGeometryDesc *d = &newGeometry->desc;
    d->textureNames = ModelReadNameList(riff, CHUNK_TEXTURE_NAMES, &d->blocks, fileName);
    d->materialNames = ModelReadNameList(riff, CHUNK_MATERIAL_NAMES, &d->blocks, fileName);
    uint32_t chunkBytes = 0;
    const uint8_t *chunk = (const uint8_t *)RiffChunkReadLock(riff, CHUNK_GEOMETRY, &chunkBytes);
    uint32_t code = 0;
    if (chunk)
      code = chunkBytes > 3 && ByteGetLe32(chunk) == CHUNK_VERSION
                 ? ModelLoadGeometryChunk(newGeometry, chunk, chunk + chunkBytes)
                 : 6;
    // Unlocking before the code is examined covers success and failure alike.
    if (chunk)
      RiffChunkReadUnlock(riff, CHUNK_GEOMETRY);
    if (code) {
      ModelReportLoadError(fileName, code);
      newGeometry->Reset();
    }
    // Set after a possible Reset, so that a loose file keeps the flag even when its geometry
    // failed.
    if (!ModelIsArchivePath(fileName))
      newGeometry->desc.m_geometryFlags |= MODEL_GEOMETRY_FLAG_LOOSE;
  }

  // Small or flat models are not worth an impostor.
  if (riff && newGeometry && newSkeleton && newGeometry->desc.geosetCount &&
      (newSkeleton->desc.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
    // Decided just when both records are new, since it needs the geometry's counts and the
    // skeleton's cylinder together.
    const ModelGeometryDesc &g = newGeometry->desc;
    uint32_t sum = g.streakCount + g.lightningCount + g.clothCount + g.cloudCount + g.geosetCount;
    uint64_t indexTotal = 0;
    for (uint32_t i = 0; i < g.geosetCount; ++i)
      indexTotal += g.geosets[i].indexCount[2];
    const ModelCylinder &c = newSkeleton->desc.cylinders[0];
    float height = c.top - c.bottom;
    // Fewer than 300 indices lose the flag only with a single part: one geoset of 299 does, two
    // geosets of 6 keep it. The height test is written as a negation so that a NaN height also
    // drops the flag.
    if ((indexTotal < 300 && sum < 2) || !(height >= 2.0f || height <= -2.0f))
      newSkeleton->desc.m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
  }

  // Riff, lock and handle are let go in this order, each resting on the next. A caller that passed
  // fileOut owns the handle and must close it.
  if (riff)
    HandleClose(riff);
  if (file && data)
    FileUnlock(file, data);
  if (fileOut)
    *fileOut = file;
  else if (file)
    HandleClose(file);
}

//============================================================================
// Conversions of material values
//============================================================================

uint32_t ModelConvertMaterialFlags(uint8_t f, uint32_t *stateBits) {
  // 0x2 and 0x4 each set a flag and together add a third, so 0x6 gives 0xE0000. Bits 0x10 and 0x20
  // reach stateBits alone: 0x32 returns 0x20000 with state bits 0xE.
  uint32_t flags = 0;
  if (f & 0x1)
    flags |= GR_MATERIAL_DISABLE_CULLING;
  if (f & 0x2)
    flags |= 0x20000;
  if (f & 0x4)
    flags |= 0x80000;
  if ((f & 0x6) == 0x6)
    flags |= 0x40000;
  if (f & 0x8)
    flags |= 0x40;
  if (stateBits)
    *stateBits = (f & 0x2 ? 0x2u : 0u) | (f & 0x10 ? 0x4u : 0u) | (f & 0x20 ? 0x8u : 0u);
  return flags;
}

uint32_t ModelConvertMaterialKind(uint8_t kind) {
  static const uint8_t KINDS[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
  // The top bit is ignored, so 0x88 is read as 8 and becomes 11; values from 11 up become 0.
  uint32_t k = kind & 0x7F;
  return k < 11 ? KINDS[k] : 0;
}

// Translates each bit through the table, then removes combinations that contradict each other or
// are incomplete.
uint32_t ModelConvertLayerFlags(uint32_t w) {
  static const uint32_t MAP[17][2] = {
      {0x1, 0x1},        {0x2, 0x2},        {0x4, 0x8},        {0x8, 0x20},
      {0x10, 0x200000},  {0x20, 0x40000},   {0x40, 0x800},     {0x80, 0x80},
      {0x100, 0x100},    {0x200, 0x200},    {0x400, 0x400},    {0x800, 0x10},
      {0x1000, 0x40},    {0x2000, 0x4000},  {0x4000, 0x8000},  {0x8000, 0x20000},
      {0x10000, 0x80000}};
  uint32_t out = 0;
  for (const auto &m : MAP)
    if (w & m[0])
      out |= m[1];
  // Opposites cancel before the group tests below, which rely on it: 0x7 maps to 0xB, loses 0x3
  // here, and the 0x8 left over is then cleared as well.
  for (uint32_t pair : {0x3u, 0x28u, 0x50u})
    if ((out & pair) == pair)
      out &= ~pair;
  // Bits of 0x3 and of 0x78 count only together. 0x5 maps to 0x9 and stays, while 0x1 on its own
  // ends as 0.
  if (!(out & 0x3))
    out &= ~0x78u;
  if (!(out & 0x78))
    out &= ~0x3u;
  return out;
}

uint32_t ModelConvertStageOp(uint8_t op) {
  static const uint8_t OPS[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
  // Values past the table give 0, the same as op 0.
  return op < 13 ? OPS[op] : 0;
}

// Sets from -3 up are accepted; on a refusal out is left as it was.
bool ModelConvertTexCoordSet(int8_t set, int32_t *out) {
  if (set < -3)
    return false;
  *out = set;
  return true;
}

uint32_t ModelConvertAddressMode(uint8_t mode, uint8_t textureByte) {
  static const uint8_t MODES[7] = {6, 0, 1, 2, 3, 4, 5};
  uint32_t m = mode & 0x1F;
  // Unknown modes fall back to 6 and lose bit 0x20, which the other returns carry along: 0x26
  // becomes 0x25.
  if (m >= 7)
    return 6;
  // Mode 5 depends on bit 0x80 of the texture byte: 0x25 becomes 0x24 with it and 0x26 without.
  if (m == 5 && !(textureByte & 0x80))
    return 6 | (mode & 0x20u);
  return MODES[m] | (mode & 0x20u);
}

// step counts u32 elements, not bytes: with step 8, array 3 starts 24 elements in. A null base
// makes every array null.
void ModelStageTableInit(ModelStageTable *table, uint32_t *base, uint32_t step) {
  for (uint32_t i = 0; i < MODEL_STAGE_ARRAYS; ++i)
    table->arrays[i] = base ? base + (size_t)i * step : nullptr;
}

//============================================================================
// Collision file readers
//============================================================================

namespace {

// Appends chunk `id`'s {version, n, n x 16} entries when they fit.
void AppendEntries(HRiff riff, uint32_t id, uint32_t version, bool countNeeded,
                   TArray<ModelFileEntry16> *out) {
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)RiffChunkReadLock(riff, id, &bytes);
  if (out && bytes >= 8 && ByteGetLe32(data) == version) {
    uint32_t n = ByteGetLe32(data + 4);
    // Dividing the room instead of multiplying n avoids overflow with a huge count. A chunk of 40
    // bytes has room for 2 entries; bytes left over are tolerated.
    if ((n || !countNeeded) && n <= (bytes - 8) / 16)
      out->Append((const ModelFileEntry16 *)(data + 8), n);
  }
  if (data)
    RiffChunkReadUnlock(riff, id);
}

}  // namespace

// Any output may be null. The file stays open for its owner. For a file of another type the
// outputs are not touched, not even set to 0, so callers should initialise them.
void ModelReadFileInfo(HFile file, uint32_t *skelClassFlags, uint32_t *geomClassFlags,
                       TArray<ModelFileEntry16> *entries4004,
                       TArray<ModelFileEntry16> *entries4007) {
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  if (RiffGetType(bytes, data) == 2) {
    if (skelClassFlags)
      *skelClassFlags = 0;
    if (geomClassFlags)
      *geomClassFlags = 0;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    if (riff) {
      uint32_t chunkBytes = 0;
      const uint8_t *c = (const uint8_t *)RiffChunkReadLock(riff, CHUNK_CLASS_FLAGS, &chunkBytes);
      // The word at 4 belongs to the geometry and the one at 8 to the skeleton, the reverse of the
      // parameter order.
      if (chunkBytes >= 12 && ByteGetLe32(c) == 1) {
        if (skelClassFlags)
          *skelClassFlags = ByteGetLe32(c + 8);
        if (geomClassFlags)
          *geomClassFlags = ByteGetLe32(c + 4);
      }
      if (c)
        RiffChunkReadUnlock(riff, CHUNK_CLASS_FLAGS);
      AppendEntries(riff, CHUNK_COLLISION_4004, 2, false, entries4004);
      AppendEntries(riff, CHUNK_CYLINDERS, 1, true, entries4007);
      HandleClose(riff);
    }
  }
  FileUnlock(file, data);
}

// Appends one flag byte and one count per group, and all planes in a single row: with counts 2 and
// 3 the second group starts at the third plane added. The result is 0 in every case, so a failure
// shows only as arrays that did not grow.
uint32_t ModelReadFilePlanes(HFile file, TArray<uint8_t> *flags, TArray<uint32_t> *planeCounts,
                             TArray<ModelPlane> *planes) {
  ASSERT_MSG(flags, "flags");
  ASSERT_MSG(planeCounts, "planeCounts");
  ASSERT_MSG(planes, "planes");
  static const uint8_t KINDS[5] = {12, 13, 14, 4, 8};
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  HRiff riff = RiffGetType(bytes, data) == 2 ? RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data) : nullptr;
  if (riff) {
    uint32_t chunkBytes = 0;
    const uint8_t *c = (const uint8_t *)RiffChunkReadLock(riff, CHUNK_PLANES, &chunkBytes);
    MdlReader r{c, c + chunkBytes};
    uint32_t version = 0, n = 0;
    if (c && r.U32(&version) && r.U32(&n) && version == 1 && n) {
      // The whole chunk is checked before anything is appended.
      std::vector<uint8_t> kinds;
      std::vector<uint32_t> counts;
      std::vector<ModelPlane> found;
      bool ok = true;
      for (uint32_t g = 0; g < n && ok; ++g) {
        uint32_t kind = 0, m = 0;
        const uint8_t *p = nullptr;
        // The size is computed in 64 bits, because 16 times a count of 0x10000000 would wrap to 0
        // in 32. The check of kind guards the index into KINDS.
        ok = r.U32(&kind) && r.U32(&m) && kind < 5 && (p = r.Take(16ull * m)) != nullptr;
        if (!ok)
          break;
        kinds.push_back(KINDS[kind]);
        counts.push_back(m);
        for (uint32_t i = 0; i < m; ++i) {
          ModelPlane plane;
          for (int k = 0; k < 4; ++k)
            plane.v[k] = MdlGetF32(p + 16 * i + 4 * k);
          found.push_back(plane);
        }
      }
      // A bad group anywhere drops the whole chunk, which keeps the three arrays in step with each
      // other.
      if (ok) {
        flags->Append(kinds.data(), (uint32_t)kinds.size());
        planeCounts->Append(counts.data(), (uint32_t)counts.size());
        planes->Append(found.data(), (uint32_t)found.size());
      }
    }
    if (c)
      RiffChunkReadUnlock(riff, CHUNK_PLANES);
    HandleClose(riff);
  }
  FileUnlock(file, data);
  return 0;
}
