// Chunk containers. Parsed chunks point into the container's data block;
// written chunks into their own byte arrays. `m_bytes` always holds the
// size RiffWrite will produce, so that the writer can check itself.

#include "base/services/riff.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"

namespace {

enum : uint32_t {
  CHUNK_FLAG_WRITE_LOCK = 1,
  // Equal to the public open flag because RiffOpen stores the caller's flags unchanged in the
  // container.
  RIFF_FLAG_IN_PLACE = RIFF_OPEN_IN_PLACE,
  CHUNK_TABLE_SLOTS = 8,
  CHUNK_ARRAY_GROWTH = 256,
};

// One chunk, keyed by its id. m_data points into the container's block after parsing or into
// m_array after writing, and is null during a write lock. Zero m_bytes marks a chunk that can be
// neither read nor written out.
struct CChunk : THashKeyVal {
  explicit CChunk(uint32_t id) : THashKeyVal(id), m_array(CHUNK_ARRAY_GROWTH) {}

  uint32_t m_flags = 0;
  // A count, so several readers may hold the chunk; writing has to wait until it is zero.
  uint32_t m_readLock = 0;
  const uint8_t *m_data = nullptr;
  uint32_t m_bytes = 0;
  TArray<uint8_t> m_array;
  THashLink m_link;
};

class CRiff : public CRefObject {
public:
  CRiff() {
    CChunk probe(0);
    // The table reaches a chunk's link by its byte offset, measured here on a temporary chunk
    // before any real one is added.
    m_chunks.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), CHUNK_TABLE_SLOTS);
  }
  ~CRiff() override {
    while (CChunk *chunk = m_chunks.Head()) {
      // Unlinked first, because the link lies inside the chunk being destroyed. Chunks are built
      // with placement new in heap memory, hence the explicit destructor call and MemFree instead
      // of delete.
      m_chunks.Unlink(chunk);
      chunk->~CChunk();
      MemFree(chunk);
    }
    if (!(m_flags & RIFF_FLAG_IN_PLACE))
      MemFree(m_block);
  }

  uint8_t m_type = RIFF_TYPE_INVALID;
  uint32_t m_flags = 0;
  // Starts at the header size, since a container without chunks still writes its header.
  uint32_t m_bytes = RIFF_HEADER_BYTES;
  uint8_t *m_block = nullptr;
  THashTable<CChunk, THashKeyVal> m_chunks;
};

CRiff *Get(HRiff riff) {
  CRiff *object = static_cast<CRiff *>(HandleGetObject(riff, 0));
  ASSERT(object);
  return object;
}

CChunk *Find(CRiff *riff, uint32_t id) {
  return riff->m_chunks.Find(THashKeyVal(id));
}

// Does not look for an existing id; callers try Find first, which keeps ids unique in the table.
CChunk *AddChunk(CRiff *riff, uint32_t id) {
  CChunk *chunk = new (MEM_ALLOC(sizeof(CChunk), 0)) CChunk(id);
  riff->m_chunks.HashAdd(chunk, chunk->GetHash());
  return chunk;
}

HRiff MakeHandle(CRiff *riff) {
  return HandleCreate(riff, "HRiff", 0, nullptr, nullptr);
}

}  // namespace

uint8_t RiffGetType(uint32_t bytes, const void *data) {
  ASSERT(data);
  const uint8_t *p = (const uint8_t *)data;
  // The length is tested first, so a short buffer is rejected before its signature or type byte is
  // read.
  if (bytes < RIFF_HEADER_BYTES || ByteGetLe32(p) != RIFF_SIGNATURE || p[4] >= RIFF_TYPES)
    return RIFF_TYPE_INVALID;
  return p[4];
}

HRiff RiffOpen(uint32_t flags, uint32_t dataBytes, const void *data) {
  ASSERT(data);
  const uint8_t *bytes = (const uint8_t *)data;
  if (dataBytes < RIFF_HEADER_BYTES || ByteGetLe32(bytes) != RIFF_SIGNATURE ||
      bytes[4] >= RIFF_TYPES) {
    LogMsg(2, u"Riff: Invalid container header (%u bytes)", dataBytes);
    return nullptr;
  }

  CRiff *riff = new CRiff;
  riff->m_type = bytes[4];
  riff->m_flags = flags;
  if (flags & RIFF_FLAG_IN_PLACE) {
    // Nothing is copied: the caller's buffer must outlive the container, as chunk pointers lead
    // into it. The destructor leaves it alone.
    riff->m_block = (uint8_t *)bytes;
  } else {
    riff->m_block = (uint8_t *)MEM_DUP(bytes, dataBytes, 0);
  }

  const uint8_t *block = riff->m_block;
  uint32_t offset = RIFF_HEADER_BYTES;
  // offset never exceeds dataBytes, so the unsigned difference cannot wrap: the header check
  // ensures it at the start, and each later step is checked before it is taken.
  while (dataBytes - offset >= RIFF_CHUNK_HEADER_BYTES) {
    uint32_t id = ByteGetLe32(block + offset);
    uint32_t count = ByteGetLe32(block + offset + 4);
    offset += RIFF_CHUNK_HEADER_BYTES;
    // Compares with the bytes left rather than adding to offset, which a huge count could
    // overflow. With 10 bytes left, a count of 12 ends the loop; chunks found so far stay and the
    // open still succeeds.
    if (count > dataBytes - offset)
      break;  // truncated: the container ends before this chunk
    const uint8_t *chunkData = block + offset;
    offset += count;
    // Skipped before the lookup, so an empty repeat does not erase earlier data under the same id.
    if (!count) {
      LogMsg(1, u"Riff: Discarding zero byte chunk %u", id);
      continue;
    }
    CChunk *chunk = Find(riff, id);
    if (chunk) {
      // A repeated id keeps the later data; its earlier bytes leave the size.
      riff->m_bytes -= RIFF_CHUNK_HEADER_BYTES + chunk->m_bytes;
    } else {
      chunk = AddChunk(riff, id);
    }
    chunk->m_data = chunkData;
    chunk->m_bytes = count;
    riff->m_bytes += RIFF_CHUNK_HEADER_BYTES + count;
  }
  return MakeHandle(riff);
}

HRiff RiffCreate(uint8_t type) {
  ASSERT_MSG(type != RIFF_TYPE_INVALID && type < RIFF_TYPES,
             "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
  CRiff *riff = new CRiff;
  riff->m_type = type;
  riff->m_flags = RIFF_CREATE_WRITE;
  return MakeHandle(riff);
}

const void *RiffChunkReadLock(HRiff riff, uint32_t id, uint32_t *bytes) {
  ASSERT(bytes);
  *bytes = 0;
  CChunk *chunk = Find(Get(riff), id);
  if (!chunk)
    return nullptr;
  ASSERT_MSG(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
  // No lock is taken when null is returned, for a missing or an empty chunk, so the caller must
  // not unlock then; RiffChunkReadUnlock would assert.
  if (!chunk->m_bytes)
    return nullptr;
  ++chunk->m_readLock;
  *bytes = chunk->m_bytes;
  return chunk->m_data;
}

void RiffChunkReadUnlock(HRiff riff, uint32_t id) {
  CChunk *chunk = Find(Get(riff), id);
  ASSERT(chunk);
  ASSERT_MSG(chunk->m_readLock, "chunk->readLock");
  ASSERT_MSG(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
  --chunk->m_readLock;
}

// Starts the chunk's contents afresh instead of adding to them. A container in append mode accepts
// only new ids and asserts on an existing one. The returned array belongs to the chunk and is to
// be filled before RiffChunkWriteUnlock.
TArray<uint8_t> *RiffChunkWriteLock(HRiff riff, uint32_t id) {
  CRiff *object = Get(riff);
  ASSERT_MSG(object->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND),
             "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
  CChunk *chunk = Find(object, id);
  if (chunk) {
    ASSERT_MSG(!(object->m_flags & RIFF_CREATE_APPEND), "!(riff->flags & RIFF_CREATE_APPEND)");
    ASSERT_MSG(!(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK),
               "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    ASSERT_MSG(!chunk->m_readLock, "!chunk->readLock");
    if (chunk->m_bytes) {
      // Strictly greater, because the container's own header must remain in the total after this
      // chunk is taken out.
      ASSERT_MSG(object->m_bytes > chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES,
                 "riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
      object->m_bytes -= chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES;
    }
  } else {
    chunk = AddChunk(object, id);
  }
  chunk->m_data = nullptr;
  // While locked the chunk counts as empty, so it is absent from the total and RiffWrite passes
  // over it.
  chunk->m_bytes = 0;
  chunk->m_array.SetCount(0);
  chunk->m_flags |= CHUNK_FLAG_WRITE_LOCK;
  return &chunk->m_array;
}

void RiffChunkWriteUnlock(HRiff riff, uint32_t id) {
  CRiff *object = Get(riff);
  CChunk *chunk = Find(object, id);
  ASSERT(chunk);
  ASSERT_MSG(chunk->m_flags & CHUNK_FLAG_WRITE_LOCK, "chunk->flags & CHUNK_FLAG_WRITE_LOCK");
  chunk->m_flags &= ~CHUNK_FLAG_WRITE_LOCK;
  // Taken only now, because the array may have moved while it grew.
  chunk->m_data = chunk->m_array.Ptr();
  chunk->m_bytes = chunk->m_array.Count();
  // An empty chunk adds nothing, not even its header, in step with RiffWrite. Rewriting 10 bytes
  // as 4 thus lowers the total by 6: header and 10 leave at the lock, header and 4 return here.
  if (chunk->m_bytes)
    object->m_bytes += RIFF_CHUNK_HEADER_BYTES + chunk->m_bytes;
}

void RiffWrite(HRiff riff, TArray<uint8_t> *out) {
  CRiff *object = Get(riff);
  ASSERT(out);
  // Makes room for the whole container in one step, so ptr and term stay valid throughout the
  // loop.
  uint8_t *ptr = out->Grow(object->m_bytes);
  uint8_t *term = ptr + object->m_bytes;
  BytePutLe32(ptr, RIFF_SIGNATURE);
  ptr[4] = object->m_type;
  ptr += RIFF_HEADER_BYTES;
  for (CChunk *chunk = object->m_chunks.Head(); chunk; chunk = object->m_chunks.Next(chunk)) {
    if (!chunk->m_bytes)
      continue;
    // Checked before the copy, so a wrong total stops here instead of writing past the end.
    ASSERT_MSG(chunk->m_bytes + RIFF_CHUNK_HEADER_BYTES <= (uint32_t)(term - ptr),
               "chunkTerm <= term");
    BytePutLe32(ptr, chunk->m_value);
    BytePutLe32(ptr + 4, chunk->m_bytes);
    memcpy(ptr + RIFF_CHUNK_HEADER_BYTES, chunk->m_data, chunk->m_bytes);
    ptr += RIFF_CHUNK_HEADER_BYTES + chunk->m_bytes;
  }
  // Catches the opposite error, a total larger than the chunks actually written.
  ASSERT_MSG(ptr == term, "ptr == term");
}

// Steps through zero-terminated strings packed one after another. From "ab", zero, "c" it returns
// "ab" and moves the cursor to c; the next call finds no zero before end, returns null and leaves
// the cursor there. An empty string is returned as a pointer to its zero, not as null.
template <class C>
static const C *ExtractNext(const C **cursor, const C *end) {
  ASSERT(cursor);
  const C *start = *cursor;
  for (const C *p = start; p < end; ++p) {
    if (!*p) {
      *cursor = p + 1;
      return start;
    }
  }
  return nullptr;
}

const char16_t *StrExtractNext(const char16_t **cursor, const char16_t *end) {
  return ExtractNext(cursor, end);
}

const char *StrExtractNextA(const char **cursor, const char *end) {
  return ExtractNext(cursor, end);
}
