/*
 * Converts the archive's header and entry table between little-endian bytes and structs, and
 * validates them before their offsets and links are followed. The checks build on each other:
 * ArchiveHeaderCheck vouches for the block size, ArchiveMftCheckPlace turns the table's size into
 * an entry count, and ArchiveMftCheck needs both; it runs ArchiveMftCheckHead itself. Failure is a
 * false return, and outputs may then be partly filled. Trailer parsing stands apart from the
 * table.
 */
#include "base/rtl/exe/archive.h"

#include <algorithm>

#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"

namespace {

// The fixed flags must all be set, but further flag bits are tolerated.
bool IsWellFormedFixed(const ArchiveEntry &e) {
  return (e.flags & ArchiveEntry::FLAGS_FIXED) == ArchiveEntry::FLAGS_FIXED && !e.extraBytes &&
         !e.stream && !e.nextStream;
}

// A half-open range of file bytes, its end rounded up to a whole block.
struct Run {
  uint64_t offset;
  uint64_t end;
};

}  // namespace

uint32_t ArchiveSignature() {
  return ARCHIVE_HEADER_SIGNATURE + ProductGetProgramId();
}

void ArchiveHeaderRead(const uint8_t *src, ArchiveHeader *header) {
  header->signature = ByteGetLe32(src);
  header->headerSize = ByteGetLe32(src + 4);
  header->blockSize = ByteGetLe32(src + 8);
  header->crc = ByteGetLe32(src + 12);
  header->mftOffset = ByteGetLe64(src + 16);
  header->mftSize = ByteGetLe32(src + 24);
  header->flags = ByteGetLe32(src + 28);
}

void ArchiveHeaderWrite(const ArchiveHeader &header, uint8_t *dest) {
  BytePutLe32(dest, header.signature);
  BytePutLe32(dest + 4, header.headerSize);
  BytePutLe32(dest + 8, header.blockSize);
  BytePutLe32(dest + 12, header.crc);
  BytePutLe64(dest + 16, header.mftOffset);
  BytePutLe32(dest + 24, header.mftSize);
  BytePutLe32(dest + 28, header.flags);
}

bool ArchiveHeaderCheck(const uint8_t *bytes) {
  ArchiveHeader header;
  ArchiveHeaderRead(bytes, &header);
  if (header.signature != ArchiveSignature() || header.headerSize < ARCHIVE_HEADER_SIZE)
    return false;
  uint32_t bs = header.blockSize;
  // Accepts powers of two up to 0x10000; ArchiveMftCheck relies on this when it rounds with a
  // mask.
  if (!bs || !MathIsPow2(bs) || bs - 1 > 0xFFFF)
    return false;
  // The checksum covers only signature, headerSize and blockSize, so moving the table does not
  // change it.
  return header.crc == Crc32(0, bytes, 12);
}

void ArchiveEntryRead(const uint8_t *src, ArchiveEntry *entry) {
  entry->offset = ByteGetLe64(src);
  entry->size = ByteGetLe32(src + 8);
  entry->extraBytes = ByteGetLe16(src + 12);
  entry->flags = src[14];
  entry->stream = src[15];
  entry->nextStream = ByteGetLe32(src + 16);
  entry->crc = ByteGetLe32(src + 20);
}

void ArchiveEntryWrite(const ArchiveEntry &entry, uint8_t *dest) {
  BytePutLe64(dest, entry.offset);
  BytePutLe32(dest + 8, entry.size);
  BytePutLe16(dest + 12, entry.extraBytes);
  dest[14] = entry.flags;
  dest[15] = entry.stream;
  BytePutLe32(dest + 16, entry.nextStream);
  BytePutLe32(dest + 20, entry.crc);
}

void ArchiveDescriptorRead(const uint8_t *src, ArchiveDescriptor *desc) {
  desc->signature = ByteGetLe32(src);
  desc->generation = ByteGetLe32(src + 4);
  desc->count = ByteGetLe32(src + 12);
}

void ArchiveDescriptorWrite(const ArchiveDescriptor &desc, uint8_t *dest) {
  BytePutLe32(dest, desc.signature);
  BytePutLe32(dest + 4, desc.generation);
  // ArchiveMftCheckHead refuses a table where these four bytes are not zero.
  BytePutLe32(dest + 8, 0);
  BytePutLe32(dest + 12, desc.count);
  BytePutLe64(dest + 16, 0);
}

// Skips the table's own entry, because that entry stores this checksum. The count must exceed
// INDEX_MFT, or the second length wraps.
uint32_t ArchiveMftChecksum(const uint8_t *mft, uint32_t count) {
  const uint32_t es = ArchiveEntry::ENTRY_SIZE;
  uint32_t crc = Crc32(0, mft, (size_t)ArchiveEntry::INDEX_MFT * es);
  return Crc32(crc, mft + (size_t)(ArchiveEntry::INDEX_MFT + 1) * es,
               (size_t)(count - ArchiveEntry::INDEX_MFT - 1) * es);
}

bool ArchiveMftCheckPlace(uint64_t offset, uint64_t size, uint64_t fileSize, uint32_t *count) {
  if (size % ArchiveEntry::ENTRY_SIZE || size > 0xFFFFFFFFu)
    return false;
  if (size / ArchiveEntry::ENTRY_SIZE < ArchiveEntry::INDEX_FIRST_FILE)
    return false;
  // Subtracting avoids the overflow that offset + size could have. With fileSize 1000 and size
  // 240, offset 760 passes and 761 fails.
  if (size > fileSize || offset > fileSize - size)
    return false;
  *count = (uint32_t)(size / ArchiveEntry::ENTRY_SIZE);
  return true;
}

// Reads nothing past the INDEX_MFT entry, so it can run before the whole table is loaded.
bool ArchiveMftCheckHead(const uint8_t *head, uint32_t count, uint64_t offset) {
  const uint32_t es = ArchiveEntry::ENTRY_SIZE;
  ArchiveDescriptor desc;
  ArchiveDescriptorRead(head, &desc);
  if (desc.signature != ArchiveEntry::SIGNATURE || ByteGetLe32(head + 8) || desc.count != count)
    return false;
  ArchiveEntry hdr, dir, self;
  ArchiveEntryRead(head + ArchiveEntry::INDEX_HEADER * es, &hdr);
  ArchiveEntryRead(head + ArchiveEntry::INDEX_DIRECTORY * es, &dir);
  ArchiveEntryRead(head + ArchiveEntry::INDEX_MFT * es, &self);
  if (!IsWellFormedFixed(hdr) || !IsWellFormedFixed(dir) || !IsWellFormedFixed(self))
    return false;
  if (hdr.offset || hdr.size != ARCHIVE_HEADER_SIZE)
    return false;
  // The product is taken in 64 bits, so a large count cannot wrap round to match the stored size.
  return self.offset == offset && self.size == (uint64_t)count * es;
}

bool ArchiveMftCheck(const uint8_t *mft, uint32_t count, uint64_t offset, uint64_t fileSize,
                     uint32_t blockSize, TArray<ArchiveEntry> *entries, TArray<uint32_t> *freeEntries,
                     uint32_t *generation) {
  const uint32_t es = ArchiveEntry::ENTRY_SIZE;
  ASSERT(count >= ArchiveEntry::INDEX_FIRST_FILE);
  if (!ArchiveMftCheckHead(mft, count, offset))
    return false;
  ArchiveDescriptor desc;
  ArchiveDescriptorRead(mft, &desc);

  entries->SetCount(count);
  // Slot 0 holds the descriptor, not an entry; it is kept as zeros so that indices agree with the
  // table.
  entries->ZeroRange(0, 1);
  for (uint32_t i = 1; i < count; ++i)
    ArchiveEntryRead(mft + (size_t)i * es, &(*entries)[i]);
  const ArchiveEntry *e = entries->Ptr();
  const ArchiveEntry &self = e[ArchiveEntry::INDEX_MFT];

  if (ArchiveMftChecksum(mft, count) != self.crc)
    return false;

  for (uint32_t i = 1; i < count; ++i) {
    // Size alone decides here and in the overlap check: an entry not marked used still has to be
    // well placed if it has a size.
    if (!e[i].size)
      continue;
    // The low 32 bits are enough, since a power-of-two block size divides 2^32.
    if ((uint32_t)e[i].offset % blockSize)
      return false;
    if (e[i].size > fileSize || e[i].offset > fileSize - e[i].size)
      return false;
  }

  // Stream chains. Beyond staying in range and free of cycles, a chain may
  // only run through used entries that start no file and belong to no other
  // chain: a shared or stray link would let one entry, and its run, be freed
  // twice later.
  TArray<uint8_t> mark;  // bit 0: linked to; bit 1: chain walked
  mark.SetCount(count);
  mark.ZeroRange(0, count);
  for (uint32_t i = ArchiveEntry::INDEX_FIRST_FILE; i < count; ++i) {
    if (!(e[i].flags & ArchiveEntry::FLAG_ENTRY_USED) || !e[i].nextStream)
      continue;
    uint32_t next = e[i].nextStream;
    if (next < ArchiveEntry::INDEX_FIRST_FILE || next >= count)
      return false;
    if (!(e[next].flags & ArchiveEntry::FLAG_ENTRY_USED) || (e[next].flags & ArchiveEntry::FLAG_FIRST_STREAM))
      return false;
    // If entries 20 and 21 both name 22, the second link is refused here.
    if (mark[next] & 1)
      return false;
    mark[next] |= 1;
  }
  // With every in-degree at most 1 a chain can only loop through entries
  // that no first entry reaches; walk each loop-free path once.
  for (uint32_t i = ArchiveEntry::INDEX_FIRST_FILE; i < count; ++i) {
    if (!(e[i].flags & ArchiveEntry::FLAG_ENTRY_USED) || (mark[i] & 2))
      continue;
    if (mark[i] & 1)
      continue;  // walked from the head of its chain
    // Index 0 ends a chain. For 20 -> 21 -> 22 the walk starts at 20, the only one not linked to.
    // In a loop 30 -> 31 -> 30 both are linked to, so no walk starts there and the next pass
    // refuses them.
    for (uint32_t j = i; j; j = e[j].nextStream)
      mark[j] |= 2;
  }
  for (uint32_t i = ArchiveEntry::INDEX_FIRST_FILE; i < count; ++i) {
    if ((e[i].flags & ArchiveEntry::FLAG_ENTRY_USED) && !(mark[i] & 2))
      return false;  // on a cycle
  }

  freeEntries->SetCount(0);
  // The free list comes out in ascending index order.
  for (uint32_t i = ArchiveEntry::INDEX_FIRST_FILE; i < count; ++i) {
    if (!(e[i].flags & ArchiveEntry::FLAG_ENTRY_USED))
      freeEntries->Add(i);
  }

  TArray<Run> runs;
  for (uint32_t i = 1; i < count; ++i) {
    // With 512-byte blocks, 700 bytes at offset 1024 occupy 1024 up to 2048: (700 + 511) & ~511 is
    // 1024. The sum and mask are 64-bit, so sizes near 4 GiB do not wrap.
    if (e[i].size)
      runs.Add({e[i].offset, e[i].offset + ((e[i].size + (uint64_t)blockSize - 1) & ~(uint64_t)(blockSize - 1))});
  }
  // Once sorted, comparing neighbours is enough to prove all runs disjoint. Runs are never empty,
  // so two with equal offsets fail in either order. The header and the table are among them, so no
  // file data can overlap either.
  std::sort(runs.Ptr(), runs.Term(), [](const Run &a, const Run &b) { return a.offset < b.offset; });
  for (uint32_t i = 1; i < runs.Count(); ++i) {
    if (runs[i].offset < runs[i - 1].end)
      return false;
  }

  *generation = desc.generation;
  return true;
}

// Walks records that each start with a 16-bit size, counting these four header bytes, and a 16-bit
// type. An empty trailer is valid and means not compressed; if the compression record repeats, the
// last one wins.
bool ArchiveTrailerParse(const uint8_t *trailer, uint32_t bytes, bool *compressed,
                         uint32_t *uncompressedSize) {
  *compressed = false;
  *uncompressedSize = 0;
  uint32_t consumed = 0;
  while (consumed < bytes) {
    if (bytes - consumed < 4)
      return false;
    const uint8_t *rec = trailer + consumed;
    uint32_t size = ByteGetLe16(rec), type = ByteGetLe16(rec + 2);
    // A size below 4 could not cover its own header, and 0 would keep the loop from advancing.
    if (size < 4 || size > bytes - consumed)
      return false;
    if (type == ARCHIVE_TRAILER_COMPRESSED) {
      if (size != 8)
        return false;
      *compressed = true;
      *uncompressedSize = ByteGetLe32(rec + 4);
    } else if (type & 0x8000) {
      // An unknown type with the top bit set fails the parse; other unknown types are skipped by
      // their size.
      return false;
    }
    consumed += size;
  }
  return true;
}
