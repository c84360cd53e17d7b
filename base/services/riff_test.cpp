/*
 * Checks the chunk container from both sides. Bytes laid out by hand go into RiffOpen and
 * RiffGetType, and what RiffWrite gives is compared with known sizes, with the bytes it was opened
 * from, or with the reading of a Python script that shares no code with it. ReadChunk and
 * WriteChunk release what they lock, so a test can use the same chunk again; the death tests call
 * the lock functions directly to break that pairing. Containers opened in place read from the
 * test's own bytes, which therefore stay alive until HandleClose.
 */
#include "base/services/riff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "testing/python.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Container bytes built by hand: the header, then {id, count, data} chunks.
struct Builder {
  Bytes bytes;
  // signature must point to at least four characters; exactly four are copied, without a
  // terminator.
  explicit Builder(uint8_t type, const char *signature = "fflq")
      : bytes(signature, signature + 4) {
    bytes.push_back(type);
  }
  // claimed replaces the stored byte count while data stays as given, which is how a truncated
  // chunk is made. UINT32_MAX stands for the real size, so that one count cannot be claimed.
  Builder &Chunk(uint32_t id, const std::string &data, uint32_t claimed = UINT32_MAX) {
    Put(id);
    Put(claimed == UINT32_MAX ? (uint32_t)data.size() : claimed);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  void Put(uint32_t v) {
    // Shifting puts the low byte first whatever the host's byte order: 10 becomes 0A 00 00 00.
    for (int i = 0; i < 4; ++i)
      bytes.push_back((uint8_t)(v >> (8 * i)));
  }
};

std::string ReadChunk(HRiff riff, uint32_t id) {
  // Starts nonzero, so the check below proves that a null return also set the count to 0.
  uint32_t bytes = 99;
  const char *data = (const char *)RiffChunkReadLock(riff, id, &bytes);
  // Nothing is unlocked after a null return: unlocking an absent chunk asserts.
  if (!data) {
    EXPECT_EQ(bytes, 0u);
    return "<none>";
  }
  std::string text(data, bytes);
  RiffChunkReadUnlock(riff, id);
  return text;
}

void WriteChunk(HRiff riff, uint32_t id, const std::string &data) {
  TArray<uint8_t> *array = RiffChunkWriteLock(riff, id);
  // A rewritten chunk must come back emptied, or the new data would follow the old.
  EXPECT_EQ(array->Count(), 0u);
  array->Append((const uint8_t *)data.data(), (uint32_t)data.size());
  RiffChunkWriteUnlock(riff, id);
}

Bytes Serialise(HRiff riff) {
  TArray<uint8_t> out;
  RiffWrite(riff, &out);
  return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// The container as an independent reader sees it: the header, then one
// line per chunk.
std::vector<std::string> PythonChunks(const Bytes &bytes) {
  // The last line says True only when the final chunk ends exactly at the end of the bytes. Python
  // shortens a slice that runs past the end without an error, so a count that is too large would
  // show only there.
  return PythonRun(
      "import struct, sys\n"
      "b = bytes.fromhex(sys.stdin.read().strip())\n"
      "sig, kind = struct.unpack_from('<4sB', b, 0)\n"
      "print(sig.decode(), kind)\n"
      "o = 5\n"
      "while o < len(b):\n"
      "    cid, n = struct.unpack_from('<II', b, o)\n"
      "    o += 8\n"
      "    print(cid, b[o:o + n].decode())\n"
      "    o += n\n"
      "print('end', o == len(b))\n",
      HexBytes(bytes.data(), bytes.size()));
}

// Types 0 and 9 lie just outside the valid range, and the four-byte input is one byte short of a
// header.
TEST(Riff, GetTypeReadsOnlyValidHeaders) {
  struct Case {
    Bytes bytes;
    uint8_t type;
  } cases[] = {
      {Builder(3).bytes, 3},
      {Builder(8).Chunk(1, "x").bytes, 8},
      {Builder(0).bytes, RIFF_TYPE_INVALID},
      {Builder(9).bytes, RIFF_TYPE_INVALID},
      {Builder(3, "fflr").bytes, RIFF_TYPE_INVALID},
      {Bytes{'f', 'f', 'l', 'q'}, RIFF_TYPE_INVALID},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(HexBytes(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(RiffGetType((uint32_t)c.bytes.size(), c.bytes.data()), c.type);
  }
}

TEST(Riff, WrittenLayoutMatchesAnIndependentReader) {
  HRiff riff = RiffCreate(3);
  WriteChunk(riff, 10, "abcd");
  WriteChunk(riff, 7, "");  // a chunk with no data is left out
  WriteChunk(riff, 2, "e");

  TArray<uint8_t> out;
  out.Add(0xEE);  // earlier contents stay in front
  RiffWrite(riff, &out);
  // One byte was already there; then come 5 for the header, 8 + 4 for chunk 10 and 8 + 1 for chunk
  // 2. Chunk 7 adds nothing, not even its chunk header.
  ASSERT_EQ(out.Count(), 1u + 26u);
  EXPECT_EQ(out[0], 0xEE);
  Bytes bytes(out.Ptr() + 1, out.Ptr() + out.Count());
  EXPECT_EQ(PythonChunks(bytes),
            (std::vector<std::string>{"fflq 3", "10 abcd", "2 e", "end True"}));
  EXPECT_EQ(RiffGetType((uint32_t)bytes.size(), bytes.data()), 3);
  HandleClose(riff);
}

TEST(Riff, RoundTripAndRewriteInPlace) {
  HRiff riff = RiffCreate(2);
  WriteChunk(riff, 10, "first");
  // The largest 32-bit id must work like any other.
  WriteChunk(riff, 0xFFFFFFFFu, std::string("z\x01z"));
  WriteChunk(riff, 2, "second");
  Bytes bytes = Serialise(riff);
  HandleClose(riff);

  // Copied and used in place read the same.
  for (uint32_t flags : {0u, (uint32_t)RIFF_OPEN_IN_PLACE}) {
    SCOPED_TRACE(flags);
    HRiff read = RiffOpen(flags, (uint32_t)bytes.size(), bytes.data());
    ASSERT_TRUE(read);
    EXPECT_EQ(ReadChunk(read, 10), "first");
    EXPECT_EQ(ReadChunk(read, 0xFFFFFFFFu), std::string("z\x01z"));
    EXPECT_EQ(ReadChunk(read, 2), "second");
    EXPECT_EQ(ReadChunk(read, 3), "<none>");
    // With no empty or damaged chunk in the input, an untouched container gives its input back
    // byte for byte.
    EXPECT_EQ(Serialise(read), bytes);
    HandleClose(read);
  }

  // Rewriting keeps the chunk's place; a new chunk goes last.
  HRiff edit = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, (uint32_t)bytes.size(),
                        bytes.data());
  // Grows from 5 bytes to 15, more than the chunk's room in the caller's buffer.
  WriteChunk(edit, 10, "rewritten chunk");
  WriteChunk(edit, 5, "new");
  EXPECT_EQ(PythonChunks(Serialise(edit)),
            (std::vector<std::string>{"fflq 2", "10 rewritten chunk",
                                      "4294967295 z\x01z", "2 second", "5 new",
                                      "end True"}));
  // Emptying a chunk takes it out of the output.
  WriteChunk(edit, 2, "");
  // The header, chunks 10, 4294967295 and 5, and the end line: one fewer than the six above.
  EXPECT_EQ(PythonChunks(Serialise(edit)).size(), 5u);
  HandleClose(edit);
}

// Damage at the end costs only the chunk it touches. Most cases leave one chunk "ab", written as 5
// + 8 + 2 = 15 bytes; "xyz" makes it 16. In the case with count 0xFFFFFFF9, chunk 2's data starts
// at offset 23, and 23 + 0xFFFFFFF9 wraps to 16 in 32 bits, which is inside the 25 bytes given, so
// a bounds check on the wrapped sum would accept it.
TEST(Riff, MalformedInputOpensWhatIsWhole) {
  struct Case {
    const char *name;
    Bytes bytes;
    std::vector<std::pair<uint32_t, std::string>> chunks;  // as read back
    uint32_t written;  // bytes RiffWrite gives
  } cases[] = {
      {"last chunk truncated", Builder(1).Chunk(1, "ab").Chunk(2, "cd", 3).bytes,
       {{1, "ab"}, {2, "<none>"}}, 15},
      {"count past any end", Builder(1).Chunk(1, "ab").Chunk(2, "cd", 0xFFFFFFF9u).bytes,
       {{1, "ab"}, {2, "<none>"}}, 15},
      {"chunk header cut", [] {
         Bytes b = Builder(1).Chunk(1, "ab").bytes;
         b.insert(b.end(), {2, 0, 0, 0, 1});
         return b;
       }(), {{1, "ab"}}, 15},
      {"zero-byte chunk skipped", Builder(1).Chunk(4, "").Chunk(1, "ab").bytes,
       {{4, "<none>"}, {1, "ab"}}, 15},
      {"repeated id keeps the later data", Builder(1).Chunk(1, "ab").Chunk(1, "xyz").bytes,
       {{1, "xyz"}}, 16},
      {"header only", Builder(1).bytes, {{1, "<none>"}}, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HRiff riff = RiffOpen(0, (uint32_t)c.bytes.size(), c.bytes.data());
    ASSERT_TRUE(riff);
    for (const auto &[id, data] : c.chunks)
      EXPECT_EQ(ReadChunk(riff, id), data) << id;
    EXPECT_EQ(Serialise(riff).size(), c.written);
    HandleClose(riff);
  }
}

TEST(Riff, ZeroByteChunkIsLogged) {
  // Opened before the container, so that the line logged during parsing lands in this queue.
  LogQueue *log = LogQueueOpen(0);
  Bytes bytes = Builder(1).Chunk(77, "").bytes;
  HRiff riff = RiffOpen(0, (uint32_t)bytes.size(), bytes.data());
  ASSERT_TRUE(riff);
  unsigned severity = 0;
  const char16_t *text = LogQueueRead(log, &severity);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::u16string(text), u"Riff: Discarding zero byte chunk 77");
  HandleClose(riff);
  LogQueueClose(log);
}

// The signature is compared with case, so "FFLQ" is refused even with a whole chunk behind it.
TEST(Riff, BadHeadersAreRefusedNotFatal) {
  const Bytes cases[] = {
      Builder(9).bytes,
      Builder(1, "FFLQ").Chunk(1, "ab").bytes,
      Bytes{'f', 'f', 'l', 'q'},
      Bytes{0},
  };
  for (const Bytes &bytes : cases) {
    SCOPED_TRACE(HexBytes(bytes.data(), bytes.size()));
    EXPECT_FALSE(RiffOpen(0, (uint32_t)bytes.size(), bytes.data()));
  }
}

// Each EXPECT_DEATH runs its statement in a child process, so containers and locks left open there
// do not reach the later checks. The expected texts are regular expressions, hence the escaped
// bar.
TEST(RiffDeathTest, LockMisuse) {
  Bytes bytes = Builder(1).Chunk(1, "ab").bytes;
  auto open = [&](uint32_t flags) {
    return RiffOpen(flags, (uint32_t)bytes.size(), bytes.data());
  };
  uint32_t n;
  EXPECT_DEATH(RiffCreate(0), "type != RIFF_TYPE_INVALID");
  EXPECT_DEATH(RiffCreate(9), "type < RIFF_TYPES");
  EXPECT_DEATH(RiffChunkWriteLock(open(0), 1), "RIFF_CREATE_WRITE \\| RIFF_CREATE_APPEND");
  EXPECT_DEATH(RiffChunkWriteLock(open(RIFF_CREATE_APPEND), 1), "RIFF_CREATE_APPEND");
  // Chunk 1 exists but is not locked; chunk 2, in the next check, does not exist at all.
  EXPECT_DEATH(RiffChunkReadUnlock(open(0), 1), "chunk->readLock");
  EXPECT_DEATH(RiffChunkReadUnlock(open(0), 2), "chunk");
  EXPECT_DEATH(RiffChunkWriteUnlock(open(RIFF_CREATE_WRITE), 1), "CHUNK_FLAG_WRITE_LOCK");
  EXPECT_DEATH(
      {
        HRiff riff = open(RIFF_CREATE_WRITE);
        RiffChunkReadLock(riff, 1, &n);
        RiffChunkWriteLock(riff, 1);
      },
      "!chunk->readLock");
  EXPECT_DEATH(
      {
        HRiff riff = open(RIFF_CREATE_WRITE);
        RiffChunkWriteLock(riff, 1)->Add(1);
        RiffChunkReadLock(riff, 1, &n);
      },
      "CHUNK_FLAG_WRITE_LOCK");

  // Appending adds new chunks.
  HRiff riff = open(RIFF_CREATE_APPEND);
  WriteChunk(riff, 2, "cd");
  EXPECT_EQ(Serialise(riff).size(), 5u + 10u + 10u);
  HandleClose(riff);
}

TEST(Riff, ExtractNextWalksStoredStrings) {
  const char16_t wide[] = u"ab\0\0cd";  // "ab", "", then "cd" without a terminator
  // end leaves out the literal's own terminator at wide[6], so "cd" has none within the range.
  const char16_t *cursor = wide, *end = wide + 6;
  EXPECT_EQ(std::u16string(StrExtractNext(&cursor, end)), u"ab");
  EXPECT_EQ(std::u16string(StrExtractNext(&cursor, end)), u"");
  EXPECT_EQ(StrExtractNext(&cursor, end), nullptr);
  // The cursor went from 0 to 3 past "ab", then to 4 past the empty string; the failed call left
  // it on the 'c'.
  EXPECT_EQ(cursor, wide + 4);

  const char narrow[] = "x\0yz";
  const char *c = narrow;
  // This range takes in the literal's terminator at narrow[4], so "yz" is whole and the cursor
  // stops at the end, where the next call gives null.
  EXPECT_STREQ(StrExtractNextA(&c, narrow + 5), "x");
  EXPECT_STREQ(StrExtractNextA(&c, narrow + 5), "yz");
  EXPECT_EQ(StrExtractNextA(&c, narrow + 5), nullptr);
}

}  // namespace
