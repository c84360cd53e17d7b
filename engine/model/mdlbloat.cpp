/*
 * Turns one stored chunk container into two new ones, a model container and a collision container,
 * and writes each to its own stream. IMdlDecompBloat opens both streams, lets MdlDecompChunks
 * convert chunk by chunk from the stored handle into the two output handles, then serializes and
 * writes the results. A chunk that fails is reported and emptied while the remaining chunks are
 * still converted. MdlBloatState carries the handles, buffers and outcome from the first call of a
 * split bloat to the second. UI images bypass the conversion and are copied byte for byte.
 */
#include "engine/model/mdlbloat.h"

#include <cstdio>
#include <cstring>

#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/mdldecomp_internal.h"

namespace {

// The CHUNK_ ids are looked up in the stored container, and this includes 4003 and 4010 in spite
// of their 4000 range. The BLOATED_ ids are written: 4004, 4007, 4011 and 4012 go to the collision
// container, the others to the model container.
enum : uint32_t {
  CHUNK_GEOMETRY = 3000,
  CHUNK_ANIMATION = 3001,
  CHUNK_COLLISION_MESH = 3002,
  CHUNK_NAMES_3003 = 3003,
  CHUNK_NAMES_3004 = 3004,
  CHUNK_ANIM_FILES = 3005,
  CHUNK_3006 = 3006,
  CHUNK_PLANES = 3007,
  CHUNK_NAMES_3008 = 3008,
  CHUNK_NAMES_3009 = 3009,
  CHUNK_UI_IMAGE = 4003,
  CHUNK_UI_IMAGE2 = 4010,
  BLOATED_GEOMETRY = 4000,
  BLOATED_ANIMATION = 4001,
  BLOATED_COLLISION_MESH = 4004,
  BLOATED_NAMES_4005 = 4005,
  BLOATED_NAMES_4006 = 4006,
  BLOATED_CYLINDERS = 4007,
  BLOATED_ANIM_FILES = 4008,
  BLOATED_4009 = 4009,
  BLOATED_PLANES = 4011,
  BLOATED_CLASS_FLAGS = 4012,
  BLOATED_NAMES_4013 = 4013,
  BLOATED_NAMES_4014 = 4014,
};

// Stream numbers under one archive file id. The stored form is read from 0, and the others are
// written here.
enum : uint32_t {
  STREAM_STORED = 0,
  STREAM_UI_IMAGE = 1,
  STREAM_MODEL = 2,
  STREAM_COLLISION = 11,
  STREAM_UI_IMAGE2 = 12,
};

// Writes bytes as the whole contents of a stream; false when it cannot be
// opened for writing.
bool WriteStream(uint32_t fileId, uint32_t stream, const void *data, uint32_t bytes) {
  HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
  if (!file)
    return false;
  FileWrite(file, data, bytes);
  HandleClose(file);
  return true;
}

struct ChunkIn {
  const uint8_t *data;
  uint32_t bytes;
};

// A null data pointer is how the callers recognise a chunk to pass over.
ChunkIn ReadLock(HRiff riff, uint32_t id) {
  ChunkIn in;
  in.data = (const uint8_t *)RiffChunkReadLock(riff, id, &in.bytes);
  return in;
}

// Does nothing when the lock gave no data, so callers can pair it with ReadLock without testing
// first.
void ReadUnlock(HRiff riff, uint32_t id, const ChunkIn &in) {
  if (in.data)
    RiffChunkReadUnlock(riff, id);
}

// A versioned chunk: version word 1, then the payload.
bool CopyVersioned(const char16_t *name, HRiff stored, HRiff model, uint32_t storedId,
                   uint32_t bloatedId, bool keepVersion) {
  // A missing chunk counts as success and creates no output chunk. With the words 1, 7, 9 as
  // input, 12 bytes are written when keepVersion is set, otherwise the 8 bytes of 7 and 9.
  ChunkIn in = ReadLock(stored, storedId);
  bool ok = true;
  if (in.data) {
    TArray<uint8_t> *out = RiffChunkWriteLock(model, bloatedId);
    // The size test comes first so that the version word is not read from a chunk shorter than 4
    // bytes.
    if (in.bytes >= 4 && ByteGetLe32(in.data) == 1) {
      uint32_t skip = keepVersion ? 0 : 4;
      MdlAppend(out, in.data + skip, in.bytes - skip);
    } else {
      MdlDecompReportFailure(name, storedId, in.bytes, in.data, 0, out);
      ok = false;
    }
    RiffChunkWriteUnlock(model, bloatedId);
  }
  ReadUnlock(stored, storedId, in);
  return ok;
}

}  // namespace

// Everything a bloat must remember between calls. A set modelFile means the streams are open, and
// a non-empty modelBytes means the conversion has run, so modelBytes has to start empty. The
// stored handle reads the caller's data in place and does not own it.
struct MdlBloatState {
  uint8_t type;
  HRiff stored;
  HFile modelFile;
  HRiff model;
  TArray<uint8_t> modelBytes{256};
  HFile collisionFile;
  HRiff collision;
  TArray<uint8_t> collisionBytes{256};
  char16_t name[FILE_ID_PATH_CHARS];
  bool failed;
};

// Mixes each byte into the low bits and then shifts the sum left by one, dropping bits above 32.
// Empty data returns the seed.
uint32_t MdlDecompChecksum(const uint8_t *data, uint32_t bytes) {
  uint32_t sum = 0xA20B56F5u;
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t c = data[i];
    sum ^= c ^ (c << 2);
    sum <<= 1;
  }
  return sum;
}

// Names that hold an archive file id are shown as that id, so 0x200 becomes 0x000200: the width of
// 8 includes the 0x. Other names are copied as they are, and a null name gives an empty string.
void MdlDecompDisplayName(const char16_t *name, char16_t *out, uint32_t chars) {
  ASSERT(out && chars);
  uint32_t fileId = name ? ExtractArchiveFileId(name, nullptr) : 0;
  if (fileId) {
    char text[16];
    snprintf(text, sizeof(text), "%#08x", fileId);
    uint32_t i = 0;
    // The i + 1 keeps one place free for the terminator, so a long name is cut to chars - 1
    // characters.
    for (; text[i] && i + 1 < chars; ++i)
      out[i] = (char16_t)text[i];
    out[i] = 0;
    return;
  }
  uint32_t i = 0;
  for (; name && name[i] && i + 1 < chars; ++i)
    out[i] = name[i];
  out[i] = 0;
}

// Logs the failed source chunk with its checksum, then empties the output so that no half-written
// result is stored. Callers hold the write lock on output while they call this, and release it
// themselves.
void MdlDecompReportFailure(const char16_t *name, uint32_t chunkId, uint32_t bytes,
                            const uint8_t *data, uint32_t flags, TArray<uint8_t> *output) {
  char16_t display[MDL_DISPLAY_NAME_CHARS];
  MdlDecompDisplayName(name, display, MDL_DISPLAY_NAME_CHARS);
  LogMsgA(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", display, chunkId, bytes,
          flags);
  LogMsgA(2, "checksum %x", MdlDecompChecksum(data, bytes));
  output->Clear();
}

// Converts every known chunk and returns false if one of them failed. The order matters in two
// places: the class flags need the geometry and animation results, and the cylinders come out of
// the animation step.
bool MdlDecompChunks(const char16_t *name, HRiff stored, HRiff model, HRiff collision) {
  bool ok = true;

  // 1. Geometry.
  uint32_t geometryFlags = 0;
  ChunkIn in = ReadLock(stored, CHUNK_GEOMETRY);
  if (in.data) {
    TArray<uint8_t> *out = RiffChunkWriteLock(model, BLOATED_GEOMETRY);
    if (!MdlDecompGeometry(in.data, in.data + in.bytes, out, &geometryFlags)) {
      MdlDecompReportFailure(name, CHUNK_GEOMETRY, in.bytes, in.data, geometryFlags, out);
      ok = false;
    }
    RiffChunkWriteUnlock(model, BLOATED_GEOMETRY);
  }
  ReadUnlock(stored, CHUNK_GEOMETRY, in);

  // 2, 3. Name lists and the versioned chunk kept whole.
  const uint32_t lists[][2] = {{CHUNK_NAMES_3003, BLOATED_NAMES_4005},
                               {CHUNK_NAMES_3004, BLOATED_NAMES_4006},
                               {CHUNK_NAMES_3008, BLOATED_NAMES_4013},
                               {CHUNK_NAMES_3009, BLOATED_NAMES_4014}};
  // The &= does not short-circuit, so a failed list does not stop the ones after it.
  for (const auto &ids : lists)
    ok &= CopyVersioned(name, stored, model, ids[0], ids[1], false);
  ok &= CopyVersioned(name, stored, model, CHUNK_3006, BLOATED_4009, true);

  // 4, 5. Animation, with the animation files it combines.
  uint32_t animationFlags = 0, cylinderCount = 0, animFiles = 0;
  // The animation step fills this while the model container is being written, but the data belongs
  // in the collision container, so it waits here until step 8.
  TArray<uint8_t> cylinders;
  TArray<char16_t> animNames;
  in = ReadLock(stored, CHUNK_ANIMATION);
  if (in.data) {
    TArray<uint8_t> *out = RiffChunkWriteLock(model, BLOATED_ANIMATION);
    if (!MdlDecompAnimation(in.data, in.data + in.bytes, out, name, &animationFlags,
                            &cylinderCount, stored, &cylinders, &animFiles, &animNames)) {
      MdlDecompReportFailure(name, CHUNK_ANIMATION, in.bytes, in.data, animationFlags, out);
      // Cylinders from a failed animation must not reach the collision container; an empty array
      // makes step 8 skip them.
      cylinders.SetCount(0);
      ok = false;
    }
    RiffChunkWriteUnlock(model, BLOATED_ANIMATION);
  }
  ReadUnlock(stored, CHUNK_ANIMATION, in);
  if (animFiles) {
    TArray<uint8_t> *out = RiffChunkWriteLock(model, BLOATED_ANIM_FILES);
    MdlAppend32(out, animFiles);
    for (uint32_t i = 0; i < animNames.Count(); ++i)
      MdlAppend16(out, animNames[i]);
    RiffChunkWriteUnlock(model, BLOATED_ANIM_FILES);
  }

  // 6. Class flags of both chunks.
  TArray<uint8_t> *out = RiffChunkWriteLock(collision, BLOATED_CLASS_FLAGS);
  // This chunk is written even when both source chunks are absent; the flags then keep their
  // initial 0.
  MdlAppend32(out, 1);
  MdlAppend32(out, geometryFlags);
  MdlAppend32(out, animationFlags);
  RiffChunkWriteUnlock(collision, BLOATED_CLASS_FLAGS);

  // 7. Collision mesh records.
  in = ReadLock(stored, CHUNK_COLLISION_MESH);
  // A chunk too short for its two header words is passed over without a report.
  if (in.data && in.bytes >= 8) {
    out = RiffChunkWriteLock(collision, BLOATED_COLLISION_MESH);
    uint32_t n = ByteGetLe32(in.data + 4);
    // The product is taken in 64 bits, because a count of 0x10000000 times 16 would wrap to 0 in
    // 32 bits and pass the test.
    if (ByteGetLe32(in.data) == 2 && (uint64_t)n * 16 <= in.bytes - 8) {
      // Copies the header words and the counted records; bytes after them are dropped. Two records
      // give 8 + 32 = 40 bytes.
      MdlAppend(out, in.data, 8 + (uint64_t)n * 16);
    } else {
      MdlDecompReportFailure(name, CHUNK_COLLISION_MESH, in.bytes, in.data, 0, out);
      ok = false;
    }
    RiffChunkWriteUnlock(collision, BLOATED_COLLISION_MESH);
  }
  ReadUnlock(stored, CHUNK_COLLISION_MESH, in);

  // 8. Bounding cylinders.
  if (cylinders.Count()) {
    out = RiffChunkWriteLock(collision, BLOATED_CYLINDERS);
    MdlAppend32(out, 1);
    MdlAppend32(out, cylinderCount);
    MdlAppend(out, cylinders.Ptr(), cylinders.Count());
    RiffChunkWriteUnlock(collision, BLOATED_CYLINDERS);
  }

  // 9. Plane groups.
  in = ReadLock(stored, CHUNK_PLANES);
  if (in.data && in.bytes >= 5) {
    out = RiffChunkWriteLock(collision, BLOATED_PLANES);
    MdlCursor cur = {in.data, in.data + in.bytes};
    uint32_t version = 0, n = 0;
    // Zero groups count as a failure, unlike a missing chunk.
    bool good = cur.U32(&version) && cur.U32(&n) && version == 1 && n;
    for (uint32_t g = 0; good && g < n; ++g) {
      // Each group is an 8-byte head, whose second word is a count, followed by that many 16-byte
      // entries. The cursor ends after the last group, and its position gives the length to copy:
      // one group of two entries makes 8 + 8 + 32 = 48 bytes.
      const uint8_t *head = cur.Take(8);
      good = head && cur.Take((uint64_t)ByteGetLe32(head + 4) * 16);
    }
    if (good) {
      MdlAppend(out, in.data, (uint64_t)(cur.p - in.data));
    } else {
      MdlDecompReportFailure(name, CHUNK_PLANES, in.bytes, in.data, 0, out);
      ok = false;
    }
    RiffChunkWriteUnlock(collision, BLOATED_PLANES);
  }
  ReadUnlock(stored, CHUNK_PLANES, in);
  return ok;
}

// The result tells whether the first image is present. The second image is optional and does not
// affect it.
bool MdlDecompUnpackUiImages(uint32_t fileId, HRiff stored) {
  ChunkIn first = ReadLock(stored, CHUNK_UI_IMAGE);
  if (!first.data)
    return false;
  WriteStream(fileId, STREAM_UI_IMAGE, first.data, first.bytes);
  ReadUnlock(stored, CHUNK_UI_IMAGE, first);
  ChunkIn second = ReadLock(stored, CHUNK_UI_IMAGE2);
  if (second.data)
    WriteStream(fileId, STREAM_UI_IMAGE2, second.data, second.bytes);
  ReadUnlock(stored, CHUNK_UI_IMAGE2, second);
  return true;
}

namespace {

// Closes whatever was opened, since a failed open can leave some handles null. Clearing the
// caller's pointer lets the same variable start a new bloat.
void Release(MdlBloatState *s, MdlBloatState **state) {
  if (s->model)
    HandleClose(s->model);
  if (s->modelFile)
    HandleClose(s->modelFile);
  if (s->collision)
    HandleClose(s->collision);
  if (s->collisionFile)
    HandleClose(s->collisionFile);
  if (s->stored)
    HandleClose(s->stored);
  delete s;
  if (state)
    *state = nullptr;
}

}  // namespace

bool IMdlDecompBloat(uint32_t fileId, uint32_t bytes, const void *data, MdlBloatState **state) {
  MdlBloatState *s = state && *state ? *state : nullptr;
  if (!s) {
    // The empty parentheses zero the handles, which the tests on modelFile and in Release rely on.
    s = new MdlBloatState();
    if (state)
      *state = s;
  }
  bool openFailed = false;
  // Skipped on the second call of a split bloat, which is why that call may pass null data.
  if (!s->modelFile) {
    s->type = data ? RiffGetType(bytes, data) : (uint8_t)RIFF_TYPE_INVALID;
    if (s->type != 2 && s->type != 5) {
      Release(s, state);
      return true;
    }
    s->modelFile = FileOpenArchiveId(nullptr, fileId, STREAM_MODEL, FILE_OPEN_WRITE, nullptr);
    if (!s->modelFile) {
      openFailed = true;
    } else {
      FileIdToPath(fileId, s->name);
      s->stored = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
      s->model = RiffCreate(s->type);
      // Both streams are opened before anything is written, so a failure here leaves without
      // having stored a converted model. The model container takes the source's type, while the
      // collision container has type 2 in either case.
      s->collisionFile =
          FileOpenArchiveId(nullptr, fileId, STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
      if (!s->collisionFile)
        openFailed = true;
      else
        s->collision = RiffCreate(2);
    }
    if (openFailed) {
      // Nothing could be stored: the caller must not take the file as
      // bloated.
      LogMsgA(2, "MdlBloat: unable to open the streams of file %x for writing", fileId);
      Release(s, state);
      return false;
    }
  }

  bool ranNow = false;
  if (!s->modelBytes.Count()) {
    ranNow = true;
    // Kept in the record so that the second call can return the outcome of the conversion.
    s->failed = !MdlDecompChunks(s->name, s->stored, s->model, s->collision);
    RiffWrite(s->model, &s->modelBytes);
    FileWrite(s->modelFile, s->modelBytes.Ptr(), s->modelBytes.Count());
    if (s->collision && !s->collisionBytes.Count()) {
      RiffWrite(s->collision, &s->collisionBytes);
      FileWrite(s->collisionFile, s->collisionBytes.Ptr(), s->collisionBytes.Count());
    }
  }
  // With a state pointer, type 5 stops here and keeps the record for the images, while type 2 has
  // nothing left to do and frees it. Without one, control runs on to the images in the same call.
  if (state && ranNow) {
    if (s->type == 5)
      return !s->failed;
    bool result = !s->failed;
    Release(s, state);
    return result;
  }
  if (s->type == 5)
    MdlDecompUnpackUiImages(fileId, s->stored);
  bool result = !s->failed;
  Release(s, state);
  return result;
}

bool IMdlDecompUnpackUiImpostor(uint32_t fileId) {
  HFile file = FileOpenArchiveId(nullptr, fileId, STREAM_STORED, FILE_OPEN_READ, nullptr);
  if (!file)
    return false;
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  if (!data || !bytes) {
    LogMsgA(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    if (data)
      FileUnlock(file, data);
    HandleClose(file);
    return false;
  }
  bool result = false;
  HRiff stored = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
  if (stored) {
    // The container reads the locked bytes in place, so it is closed before the file is unlocked.
    result = MdlDecompUnpackUiImages(fileId, stored);
    HandleClose(stored);
  }
  FileUnlock(file, data);
  HandleClose(file);
  return result;
}
