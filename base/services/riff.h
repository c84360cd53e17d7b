// Chunk containers: a five-byte header ("fflq" and a type byte) followed by
// chunks of {32-bit id, 32-bit byte count, data}, little-endian, unpadded.
// Map, model and terrain files and the reconnect record are containers of
// this kind. Readers take chunk data under read locks; a writer fills a
// chunk's byte array under its write lock and serialises the container.
// A container is used by one thread at a time.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

typedef HHandle HRiff;

enum : uint32_t {
  RIFF_SIGNATURE = 0x716c6666u,  // the bytes "fflq"
  RIFF_HEADER_BYTES = 5,
  RIFF_CHUNK_HEADER_BYTES = 8,
};

enum : uint8_t {
  RIFF_TYPE_INVALID = 0,
  RIFF_TYPES = 9,  // types are 1 to 8
};

enum : uint32_t {
  RIFF_OPEN_IN_PLACE = 1,  // use the caller's buffer, which outlives the container
  RIFF_CREATE_WRITE = 2,
  RIFF_CREATE_APPEND = 4,  // new chunks only; existing ones stay as they are
};

// Parses a container. Null, with a log line, when the data is too short for
// the header, has another signature or an unknown type: the data comes from
// files and servers. Chunk data that runs past the end ends the container
// before it; chunks of no bytes are dropped.
HRiff RiffOpen(uint32_t flags, uint32_t dataBytes, const void *data);
// An empty writable container of the type (1 to 8).
HRiff RiffCreate(uint8_t type);
// The type of the container at data, or RIFF_TYPE_INVALID when it is none.
uint8_t RiffGetType(uint32_t bytes, const void *data);

// The chunk's data, valid until the container closes (written data: until
// the chunk is rewritten); null and *bytes = 0 for an absent or empty chunk.
const void *RiffChunkReadLock(HRiff riff, uint32_t id, uint32_t *bytes);
void RiffChunkReadUnlock(HRiff riff, uint32_t id);
// The chunk's byte array, emptied, to be filled before the unlock. Creates
// a missing chunk at the end of the order; a rewritten one keeps its place.
TArray<uint8_t> *RiffChunkWriteLock(HRiff riff, uint32_t id);
void RiffChunkWriteUnlock(HRiff riff, uint32_t id);

// Appends the serialised container to *out: the header, then every chunk
// that holds data, in the order their ids were first added.
void RiffWrite(HRiff riff, TArray<uint8_t> *out);

// Zero-terminated strings stored one after another: the string at *cursor,
// moving the cursor past its terminator; null when no terminator lies
// before end.
const char16_t *StrExtractNext(const char16_t **cursor, const char16_t *end);
const char *StrExtractNextA(const char **cursor, const char *end);
