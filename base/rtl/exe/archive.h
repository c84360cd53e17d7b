// The data archive's on-disk records and the checks every opener applies.
//
// The archive is one file of blocks: a 32-byte header, a master file table
// (MFT) of 24-byte entries, a directory of {file id, MFT index} records and
// the stored streams, each item in its own run of whole blocks. Everything is
// little-endian and read and written field by field.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  ARCHIVE_HEADER_SIZE = 32,
  ARCHIVE_HEADER_SIGNATURE = 0x1A4C5132,  // plus the program id
  ARCHIVE_NEW_BLOCK_SIZE = 512,
  // Header flags.
  ARCHIVE_FLAG_MODIFYING = 1,    // a change is not yet committed
  ARCHIVE_FLAG_VERIFY_ALL = 2,   // check every stream's CRC at the next open
  // Bytes 16 to 31 of the header: the part rewritten in place.
  ARCHIVE_HEADER_TAIL_OFFSET = 16,
  ARCHIVE_HEADER_TAIL_SIZE = 16,
  ARCHIVE_DIR_RECORD_SIZE = 8,
  FILE_ID_UNUSED = 0,
  // Trailer record types of a stored stream.
  ARCHIVE_TRAILER_COMPRESSED = 0x8001,
};

struct ArchiveHeader {
  uint32_t signature;
  uint32_t headerSize;
  uint32_t blockSize;
  uint32_t crc;  // of bytes 0 to 11
  uint64_t mftOffset;
  uint32_t mftSize;  // 0: no MFT written yet
  uint32_t flags;
};

// The signature this program writes and accepts.
uint32_t ArchiveSignature();
void ArchiveHeaderRead(const uint8_t *src, ArchiveHeader *header);
void ArchiveHeaderWrite(const ArchiveHeader &header, uint8_t *dest);
// Whether the first 32 bytes of a file make it an archive.
bool ArchiveHeaderCheck(const uint8_t *bytes);

// One MFT entry. Entry 0 is the descriptor, which has its own layout
// (ArchiveDescriptor); in memory the entry at index 0 stays all zero.
struct ArchiveEntry {
  enum : uint32_t {
    ENTRY_SIZE = 24,
    INDEX_DESCRIPTOR = 0,
    INDEX_HEADER = 1,
    INDEX_DIRECTORY = 2,
    INDEX_MFT = 3,
    INDEX_FIRST_FILE = 16,
    FLAG_ENTRY_USED = 1,
    FLAG_FIRST_STREAM = 2,
    FLAGS_FIXED = FLAG_ENTRY_USED | FLAG_FIRST_STREAM,
    SIGNATURE = 0x1A74664D,  // "Mft" and 0x1A
  };

  uint64_t offset;
  uint32_t size;  // 0: no data and no run
  uint16_t extraBytes;
  uint8_t flags;
  uint8_t stream;
  uint32_t nextStream;  // MFT index of the file's next stream, 0 = last
  uint32_t crc;

  // The header is the only item whose place never changes.
  static bool IsFixedLocation(uint32_t index) { return index == INDEX_HEADER; }
};

struct ArchiveDescriptor {
  uint32_t signature;
  uint32_t generation;
  uint32_t count;
};

void ArchiveEntryRead(const uint8_t *src, ArchiveEntry *entry);
void ArchiveEntryWrite(const ArchiveEntry &entry, uint8_t *dest);
void ArchiveDescriptorRead(const uint8_t *src, ArchiveDescriptor *desc);
void ArchiveDescriptorWrite(const ArchiveDescriptor &desc, uint8_t *dest);

// The MFT checksum: CRC-32 of every entry but entry 3, over the stored bytes.
uint32_t ArchiveMftChecksum(const uint8_t *mft, uint32_t count);

// Whether an MFT of `size` bytes at `offset` can lie in a file of fileSize
// bytes at all; its count through *count.
bool ArchiveMftCheckPlace(uint64_t offset, uint64_t size, uint64_t fileSize, uint32_t *count);

// The part of the MFT check that its first 16 entries (384 bytes) decide:
// the descriptor and the fixed entries, entry 3 naming this very place.
bool ArchiveMftCheckHead(const uint8_t *head, uint32_t count, uint64_t offset);

// The rest of the MFT check, over the MFT's `count` × 24 stored bytes, which
// lie at `offset`. On success the entries (entry 0 zeroed), the free entry
// indexes at 16 and above in increasing order, and the generation.
bool ArchiveMftCheck(const uint8_t *mft, uint32_t count, uint64_t offset, uint64_t fileSize,
                     uint32_t blockSize, TArray<ArchiveEntry> *entries, TArray<uint32_t> *freeEntries,
                     uint32_t *generation);

struct ArchiveDirRecord {
  uint32_t fileId;  // FILE_ID_UNUSED: a free record
  uint32_t mftIndex;
};

// Trailer of a stored stream: its last `bytes` bytes. Gives the expanded
// size when the data before it is compressed (*compressed true).
bool ArchiveTrailerParse(const uint8_t *trailer, uint32_t bytes, bool *compressed,
                         uint32_t *uncompressedSize);
