/*
 * Tests the archive's on-disk format from two sides. The first tests feed tables of altered
 * headers, trailers and MFTs to the check functions; an altered header or MFT gets a fresh
 * checksum unless the checksum is the point, so a refusal comes from the one rule broken.
 * SampleMft supplies a real MFT, written through the archive manager onto a TestDisk, which the
 * cases take apart, change and encode again. The last two tests go the other way: the manager
 * writes an archive, and a small Python program that shares no code with it reports what the bytes
 * say.
 */
#include "base/rtl/exe/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/rtl/crc.h"
#include "base/rtl/exe/testdisk_test.h"
#include "testing/python.h"

namespace {

// Written twice because the checksum covers bytes 0 to 11 as stored: the first write lays them
// out, the second adds their CRC at byte 12. The MFT size of 384 is 16 entries of 24 bytes.
Bytes ValidHeader(uint32_t blockSize = 512) {
  ArchiveHeader h{ArchiveSignature(), 32, blockSize, 0, 512, 384, 0};
  Bytes bytes(32);
  ArchiveHeaderWrite(h, bytes.data());
  h.crc = Crc32(0, bytes.data(), 12);
  ArchiveHeaderWrite(h, bytes.data());
  return bytes;
}

// The block size lies at bytes 8 to 11, so byte 9 counts units of 256: 2 gives the normal 512, 3
// gives 768, and byte 10 set to 1 gives 65536. Powers of two from 1 to 65536 pass here, while 0,
// 768 and 131072 do not.
TEST(ArchiveFormat, HeaderCheck) {
  struct Case {
    const char *name;
    std::function<void(Bytes *)> change;
    bool recrc;
    bool valid;
  } cases[] = {
      {"as written", [](Bytes *) {}, false, true},
      {"signature of another program", [](Bytes *b) { (*b)[0] ^= 2; }, true, false},
      {"header size 31", [](Bytes *b) { (*b)[4] = 31; }, true, false},
      {"header size 64", [](Bytes *b) { (*b)[4] = 64; }, true, true},
      {"block size 0", [](Bytes *b) { (*b)[9] = 0; }, true, false},
      {"block size 1", [](Bytes *b) { (*b)[8] = 1, (*b)[9] = 0; }, true, true},
      {"block size 768", [](Bytes *b) { (*b)[9] = 3; }, true, false},
      {"block size 65536", [](Bytes *b) { (*b)[9] = 0, (*b)[10] = 1; }, true, true},
      {"block size 131072", [](Bytes *b) { (*b)[9] = 0, (*b)[10] = 2; }, true, false},
      {"checksum stale", [](Bytes *b) { (*b)[9] = 4; }, false, false},
      // Bytes 16 to 31 are outside the checksum.
      {"tail changed", [](Bytes *b) { (*b)[20] = 0x55, (*b)[31] = 0x80; }, false, true},
  };
  for (const Case &c : cases) {
    Bytes bytes = ValidHeader();
    c.change(&bytes);
    // Without a new checksum each changed header would be refused for its CRC and the rule under
    // test would never decide. The stale case leaves it out on purpose: its block size of 1024 is
    // a power of two, so just the CRC is wrong.
    if (c.recrc) {
      uint32_t crc = Crc32(0, bytes.data(), 12);
      memcpy(bytes.data() + 12, &crc, 4);  // little-endian host
    }
    EXPECT_EQ(ArchiveHeaderCheck(bytes.data()), c.valid) << c.name;
  }
  // The signature reads "3QL" and 0x1A for program id 1.
  Bytes header = ValidHeader();
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 4), (Bytes{'3', 'Q', 'L', 0x1A}));
}

// A trailer is a run of records, each a 16-bit size that counts its own 4-byte head, a 16-bit type
// and a payload. A type with bit 15 set must be understood or the trailer is refused; one without
// it is skipped by its size. In the compressed case 0x10, 0x27, 0, 0 is 0x2710, or 10000 expanded
// bytes.
TEST(ArchiveFormat, TrailerParse) {
  struct Case {
    const char *name;
    Bytes trailer;
    bool good;
    bool compressed;
    uint32_t expanded;
  } cases[] = {
      {"none", {}, true, false, 0},
      {"compressed", {8, 0, 1, 0x80, 0x10, 0x27, 0, 0}, true, true, 10000},
      {"optional record skipped by its size", {6, 0, 5, 0, 9, 9, 8, 0, 1, 0x80, 4, 0, 0, 0}, true, true, 4},
      {"optional record alone", {4, 0, 0x34, 0x12}, true, false, 0},
      {"compressed record of size 12", {12, 0, 1, 0x80, 1, 0, 0, 0, 0, 0, 0, 0}, false, false, 0},
      {"unknown record with bit 15", {4, 0, 2, 0x80}, false, false, 0},
      {"record size 0", {0, 0, 1, 0, 0, 0}, false, false, 0},
      {"record size 3", {3, 0, 1, 0, 0, 0}, false, false, 0},
      {"record past the end", {8, 0, 1, 0, 0, 0}, false, false, 0},
      {"head cut short", {4, 0, 1, 0, 4, 0}, false, false, 0},
  };
  for (const Case &c : cases) {
    // Both start at values that the case without a trailer does not expect, so the parser has to
    // set them even when there is no record to read.
    bool compressed = true;
    uint32_t expanded = 1;
    EXPECT_EQ(ArchiveTrailerParse(c.trailer.data(), (uint32_t)c.trailer.size(), &compressed, &expanded), c.good)
        << c.name;
    if (c.good) {
      EXPECT_EQ(compressed, c.compressed) << c.name;
      EXPECT_EQ(expanded, c.expanded) << c.name;
    }
  }
}

// An archive with files 100 (streams 0, 1, 2) and 200 (stream 0); its MFT
// bytes and the file's length.
struct SampleMft {
  Bytes mft;
  uint64_t offset;
  uint64_t fileSize;
  std::vector<ArchiveEntry> entries;
  uint32_t a0, a1, a2, b0;  // entry indexes

  // Entry 0 of `entries` stays zero, as in the manager's memory; the descriptor lives on in the
  // raw `mft` bytes alone. The header is read after Close and tells where the MFT ended up.
  SampleMft() {
    TestDisk disk;
    disk.Open();
    Bytes data = MakeData(1, 700);
    a0 = ArchiveMgrWriteStream(disk.mgr, 100, 0, data.data(), 700, 0);
    a1 = ArchiveMgrWriteStream(disk.mgr, 100, 1, data.data(), 100, 0);
    a2 = ArchiveMgrWriteStream(disk.mgr, 100, 2, data.data(), 600, 0);
    b0 = ArchiveMgrWriteStream(disk.mgr, 200, 0, data.data(), 50, 0);
    disk.Close();
    ArchiveHeader h;
    ArchiveHeaderRead(disk.file.data(), &h);
    offset = h.mftOffset;
    fileSize = disk.file.size();
    mft.assign(disk.file.begin() + h.mftOffset, disk.file.begin() + h.mftOffset + h.mftSize);
    entries.resize(mft.size() / 24);
    for (size_t i = 1; i < entries.size(); ++i)
      ArchiveEntryRead(mft.data() + 24 * i, &entries[i]);
  }

  // The MFT with the entries written back and a fresh checksum.
  Bytes Encode() const {
    // Starting from the raw bytes keeps the descriptor, which the loop skips, so a case that
    // damages bytes 0 to 23 still sees its damage in the result.
    Bytes out = mft;
    for (size_t i = 1; i < entries.size(); ++i)
      ArchiveEntryWrite(entries[i], out.data() + 24 * i);
    // Entry 3 holds the checksum and is left out of it, so it can be written last, at 3 × 24 = 72,
    // without making the value stale.
    ArchiveEntry self = entries[3];
    self.crc = ArchiveMftChecksum(out.data(), (uint32_t)entries.size());
    ArchiveEntryWrite(self, out.data() + 72);
    return out;
  }

  // `size` is the file length the check is told, apart from the sample's own, so that a test can
  // pretend the file is shorter or longer. The MFT's place is taken from `offset`, which entry 3
  // must match.
  bool Check(const Bytes &bytes, uint64_t size, TArray<uint32_t> *freeEntries = nullptr) const {
    TArray<ArchiveEntry> loaded;
    TArray<uint32_t> free;
    uint32_t generation = 0;
    return ArchiveMftCheck(bytes.data(), (uint32_t)(bytes.size() / 24), offset, size, 512, &loaded,
                           freeEntries ? freeEntries : &free, &generation);
  }
};

TEST(ArchiveFormat, MftCheckRefusesEachBrokenRule) {
  const SampleMft sample;
  ASSERT_TRUE(sample.Check(sample.Encode(), sample.fileSize));
  uint32_t a0 = sample.a0, a1 = sample.a1, a2 = sample.a2, b0 = sample.b0;
  // The writer links a further stream directly after the first entry.
  ASSERT_EQ(sample.entries[a0].nextStream, a2);
  // File 100's chain therefore runs a0, a2, a1, and a1 is its tail. The cases below rely on this
  // order: linking a1 to a2 closes a loop, and cutting a2's link leaves a1 unreached.
  ASSERT_EQ(sample.entries[a2].nextStream, a1);

  struct Case {
    const char *name;
    std::function<void(std::vector<ArchiveEntry> &, Bytes &)> change;
    bool valid;
  } cases[] = {
      {"descriptor signature", [](auto &, Bytes &m) { m[3] = 0; }, false},
      {"descriptor bytes 8 to 11", [](auto &, Bytes &m) { m[8] = 1; }, false},
      {"descriptor count", [](auto &, Bytes &m) { m[12] += 1; }, false},
      {"header entry elsewhere", [](auto &e, Bytes &) { e[1].offset = 512; }, false},
      {"directory entry not a first stream", [](auto &e, Bytes &) { e[2].flags = 1; }, false},
      {"directory entry with a trailer", [](auto &e, Bytes &) { e[2].extraBytes = 1; }, false},
      {"mft entry of another size", [](auto &e, Bytes &) { e[3].size -= 24; }, false},
      {"misaligned run", [=](auto &e, Bytes &) { e[b0].offset += 1; }, false},
      {"run past the end of the file", [=](auto &e, Bytes &) { e[b0].size = 1u << 30; }, false},
      {"chain out of range", [=](auto &e, Bytes &) { e[a1].nextStream = 40; }, false},
      {"chain into the fixed entries", [=](auto &e, Bytes &) { e[a1].nextStream = 5; }, false},
      {"chain into another file", [=](auto &e, Bytes &) { e[a1].nextStream = b0; }, false},
      {"two chains share a tail", [=](auto &e, Bytes &) { e[b0].nextStream = a1; }, false},
      {"chain into a free entry",
       [=](auto &e, Bytes &) {
         // The sample has no free entry among its file entries, so the last one is emptied to make
         // one for a1 to point at.
         e[a1].nextStream = (uint32_t)e.size() - 1;
         e.back() = ArchiveEntry{};
       },
       false},
      {"loop", [=](auto &e, Bytes &) { e[a1].nextStream = a2; }, false},
      {"stray entry looping on itself",
       [=](auto &e, Bytes &) {
         e[a2].nextStream = 0;  // a1 is now reached by nobody
         e[a1].nextStream = a1;
       },
       false},
      {"overlapping runs", [=](auto &e, Bytes &) { e[b0].offset = e[a0].offset + 512; }, false},
      {"free entry holding a run", [=](auto &e, Bytes &) { e[b0].flags = 0; }, true},
      {"stray stream entry", [=](auto &e, Bytes &) { e[a2].nextStream = 0; }, true},
  };
  // The last two cases are accepted: a free entry may still hold an old run, and a used entry that
  // no chain reaches is tolerated. In the overlap case a0's 700 bytes take two blocks of 512, so a
  // run starting 512 bytes after a0 lands in its second block.
  for (const Case &c : cases) {
    SampleMft s = sample;
    // Entries and raw bytes are changed separately and joined by Encode. A change to a raw entry
    // other than the descriptor would be overwritten there, which is why such cases change
    // `entries` instead.
    Bytes raw = s.mft;
    c.change(s.entries, raw);
    s.mft = raw;
    EXPECT_EQ(s.Check(s.Encode(), s.fileSize), c.valid) << c.name;
  }

  Bytes stale = sample.Encode();
  // The crc field lies 20 bytes into an entry, after the offset (8), size (4), extra bytes (2),
  // flags, stream and next stream (4).
  stale[24 * b0 + 20] ^= 1;  // a stream's crc, not recomputed into entry 3
  EXPECT_FALSE(sample.Check(stale, sample.fileSize)) << "checksum";
  EXPECT_FALSE(sample.Check(sample.Encode(), sample.offset + sample.mft.size() - 1)) << "file too short";
}

// The run sits 20 GiB into the file, so its place has to be compared with the file's length in 64
// bits. A block of 512 divides 2^32, which is why the low word alone settles the alignment: 4096
// passes and 4096 + 256 does not.
TEST(ArchiveFormat, MftCheckTestsOnlyTheLowWordOfAnOffsetForAlignment) {
  SampleMft s;
  uint64_t far = (5ull << 32) + 4096;
  s.entries[s.b0].offset = far;
  EXPECT_TRUE(s.Check(s.Encode(), far + 4096));
  s.entries[s.b0].offset = far + 256;
  EXPECT_FALSE(s.Check(s.Encode(), far + 4096));
}

TEST(ArchiveFormat, MftCheckListsFreeEntries) {
  SampleMft s;
  uint32_t top = (uint32_t)s.entries.size();
  s.entries.resize(top + 3);  // three free entries at the end
  s.mft.resize(s.mft.size() + 72);
  // The descriptor's count is at bytes 12 to 15. Setting its low byte is enough while the sample
  // has fewer than 256 entries.
  s.mft[12] = (uint8_t)(top + 3);
  s.entries[s.b0] = ArchiveEntry{};  // freed
  // The grown MFT moves past the end of the archive (the last item's slack
  // need not be in the file).
  s.offset = (s.fileSize + 511) & ~511ull;
  // Entry 3 must name the MFT's new place and its length with the three added entries, 3 × 24 = 72
  // bytes, or the check refuses it.
  s.entries[3].offset = s.offset;
  s.entries[3].size += 72;
  TArray<uint32_t> free;
  ASSERT_TRUE(s.Check(s.Encode(), s.fileSize + 1024, &free));
  std::vector<uint32_t> got(free.Ptr(), free.Term());
  EXPECT_EQ(got, (std::vector<uint32_t>{s.b0, top, top + 1, top + 2}));
}

// Independent reader: header, MFT, checksums, directory and stream chains as
// Python's struct and zlib see them.
const char *READER = R"PY(
import sys, struct, zlib
data = bytes.fromhex(sys.stdin.read().strip())
sig, hsize, bs, hcrc, mftoff, mftsize, flags = struct.unpack_from('<IIIIQII', data, 0)
print('header %#x %d %d %s %d %d %d' % (sig, hsize, bs, hcrc == zlib.crc32(data[:12]), mftoff, mftsize, flags))
mft = data[mftoff:mftoff + mftsize]
dsig, gen, zero, count = struct.unpack_from('<IIII', mft, 0)
print('descriptor %#x %d %d %d' % (dsig, gen, zero, count))
e = [struct.unpack_from('<QIHBBII', mft, 24 * i) for i in range(count)]
print('mft checksum', zlib.crc32(mft[:72] + mft[96:]) == e[3][6])
for i in (1, 2, 3):
    print('fixed', i, *e[i][:6])
print('reserved zero', mft[96:384] == bytes(288))
o, s = e[2][0], e[2][1]
d = data[o:o + s]
print('directory', s, zlib.crc32(d) == e[2][6])
out = []
for k in range(s // 8):
    fid, idx = struct.unpack_from('<II', d, 8 * k)
    j = idx
    while fid and j:
        o, s, x, f, st, n, c = e[j]
        out.append('stream %d %d %d %d %d %s %d' % (fid, st, s, x, f, zlib.crc32(data[o:o + s]) == c, o % bs))
        j = n
print('\n'.join(sorted(out)))
)PY";

// The file goes to the script as hex text on its standard input, and each line it prints comes
// back as one string.
std::vector<std::string> PythonRead(const Bytes &file) {
  return PythonRun(READER, HexBytes(file.data(), file.size()));
}

TEST(ArchiveFormat, NewArchiveAsAnIndependentReaderSeesIt) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  ASSERT_EQ(disk.file.size(), 896u);  // header block, then the MFT's block
  uint32_t mftCrc = disk.mgr->m_entryArray[3].crc;
  // The fields after the index in a fixed line are offset, size, extra bytes, flags, stream and
  // next stream. The empty directory passes its check because the CRC-32 of no bytes is 0. The
  // final empty string is the line printed for an empty list of streams.
  std::vector<std::string> expected = {
      "header 0x1a4c5133 32 512 True 512 384 0",
      "descriptor 0x1a74664d 1 0 16",
      "mft checksum True",
      "fixed 1 0 32 0 3 0 0",
      "fixed 2 0 0 0 3 0 0",
      "fixed 3 512 384 0 3 0 0",
      "reserved zero True",
      "directory 0 True",
      "",
  };
  EXPECT_EQ(PythonRead(disk.file), expected);
  EXPECT_NE(mftCrc, 0u);
}

TEST(ArchiveFormat, FilesLinksAndStreamsAsAnIndependentReaderSeesThem) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes big = MakeData(2, 3000), small = MakeData(3, 20);
  Bytes trailer = small;
  trailer.insert(trailer.end(), {8, 0, 1, 0x80, 99, 0, 0, 0});
  ArchiveMgrWriteStream(disk.mgr, 5, 0, big.data(), 3000, 0);
  ArchiveMgrWriteStream(disk.mgr, 5, 3, small.data(), 20, 0);
  ArchiveMgrWriteStream(disk.mgr, 6, 0, trailer.data(), (uint32_t)trailer.size(), 8);
  ArchiveMgrWriteStream(disk.mgr, 7, 0, nullptr, 0, 0);
  // The link gives file 5 a second directory record with no new entries, so both ids report the
  // same streams. Four ids at 8 bytes each make the directory 32 bytes long.
  ASSERT_TRUE(ArchiveMgrLink(disk.mgr, 0x80000005, 5));
  disk.Run();
  std::vector<std::string> got = PythonRead(disk.file);
  // The lines are sorted as text, so id 2147483653 (0x80000005) comes before 5. The fields are id,
  // stream, size, extra bytes, flags, CRC match and offset within a block; flags 3 marks a file's
  // first stream and 1 a further one. File 6 stores 20 + 8 = 28 bytes, and its CRC covers the
  // trailer too.
  std::vector<std::string> want = {
      "directory 32 True",
      "stream 2147483653 0 3000 0 3 True 0",
      "stream 2147483653 3 20 0 1 True 0",
      "stream 5 0 3000 0 3 True 0",
      "stream 5 3 20 0 1 True 0",
      "stream 6 0 28 8 3 True 0",
      "stream 7 0 0 0 3 True 0",
  };
  EXPECT_EQ(std::vector<std::string>(got.end() - 7, got.end()), want);
  EXPECT_EQ(got[0].substr(0, 30), "header 0x1a4c5133 32 512 True ");
  EXPECT_EQ(got[2], "mft checksum True");
}

}  // namespace
