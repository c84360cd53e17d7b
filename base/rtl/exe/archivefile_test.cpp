#include "base/rtl/exe/archivefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "base/compress/compress.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/filetest_test.h"
#include "base/rtl/exe/testdisk_test.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

struct LogCapture {
  LogQueue *queue = LogQueueOpen(0);
  ~LogCapture() { LogQueueClose(queue); }
  bool Saw(const std::u16string &line) {
    bool seen = false;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(queue, &severity))
      seen |= line == text;
    return seen;
  }
};

CArchiveFile *Open(const std::u16string &path, uint32_t flags, uint32_t *error = nullptr) {
  uint32_t ignored;
  return ExeArchiveOpen(path.c_str(), flags, error ? error : &ignored, nullptr);
}

// Opens, locks, copies and closes one stream; "<missing>" when it is not there.
Bytes Read(CArchiveFile *archive, uint32_t fileId, uint32_t stream = 0) {
  uint32_t opened = 0;
  if (!ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_READ, &opened))
    return ToBytes("<missing>");
  EXPECT_EQ(opened, 1u);
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)ExeArchiveStreamLock(archive, fileId, stream, &bytes);
  Bytes content(data, data + bytes);
  ExeFileUnlock(data);
  ExeArchiveStreamClose(archive, fileId, stream, &opened);
  EXPECT_EQ(opened, 0u);
  return content;
}

void Write(CArchiveFile *archive, uint32_t fileId, uint32_t stream, const Bytes &data, uint32_t flags = 0) {
  uint32_t opened = 0;
  ASSERT_TRUE(ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_WRITE, &opened));
  ExeArchiveStreamWrite(archive, fileId, stream, data.data(), (uint32_t)data.size(), flags, &opened);
  EXPECT_EQ(opened, 1u);
  ExeArchiveStreamClose(archive, fileId, stream, &opened);
}

void Close(CArchiveFile *archive, const std::u16string &path) {
  ExeArchiveRelease(archive);
  ASSERT_TRUE(WaitClosed(path, FILE_KIND_ARCHIVE));
}

std::map<std::pair<uint32_t, uint32_t>, ArchiveStreamInfo> Enumerate(CArchiveFile *archive) {
  TArray<ArchiveStreamInfo> streams;
  ExeArchiveEnumerate(archive, &streams);
  std::map<std::pair<uint32_t, uint32_t>, ArchiveStreamInfo> byId;
  for (uint32_t i = 0; i < streams.Count(); ++i)
    byId[{streams[i].lowestId, streams[i].stream}] = streams[i];
  return byId;
}

uint32_t HeaderFlags(const Bytes &file) {
  return file.size() < 32 ? 0 : file[28] | file[29] << 8 | file[30] << 16 | (uint32_t)file[31] << 24;
}

TEST(ArchiveFile, StreamsRoundTrip) {
  struct Case {
    const char *name;
    uint32_t fileId;
    Bytes data;
    uint32_t flags;
    bool shrinks;  // stored compressed
  } cases[] = {
      {"empty", 1, {}, 0, false},
      {"a few bytes", 2, ToBytes("hello"), 0, false},
      {"does not compress", 3, MakeData(3, 10000), 0, false},
      {"compresses", 4, Compressible(4, 100000), 0, true},
      {"compresses, stored as asked", 5, Compressible(5, 100000), ARCHIVE_WRITE_UNCOMPRESSED, false},
      {"second stream", 4 | 0x100, Compressible(6, 3000), 0, true},
  };
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  for (const Case &c : cases)
    Write(archive, c.fileId & 0xFF, c.fileId >> 8, c.data, c.flags);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "reopened" : "as written");
    std::map<std::pair<uint32_t, uint32_t>, ArchiveStreamInfo> stored = Enumerate(archive);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Read(archive, c.fileId & 0xFF, c.fileId >> 8), c.data);
      const ArchiveStreamInfo &info = stored[{c.fileId & 0xFF, c.fileId >> 8}];
      if (c.shrinks)
        EXPECT_LT(info.size, c.data.size() / 2);
      else
        EXPECT_EQ(info.size, c.data.size());  // the bytes, no trailer
    }
    Close(archive, path);
    archive = Open(path, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
  }
  Close(archive, path);
}

// The archive holds the player's preferences and mail: a writer creates it
// for the user alone whatever the umask, and never writes through a link
// planted at its path (here to an empty file, which would be taken as a
// new archive).
TEST(ArchiveFile, WriterMakesItPrivateAndRefusesALink) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  mode_t oldMask = umask(0);
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  umask(oldMask);
  ASSERT_TRUE(archive);
  Write(archive, 1, 0, ToBytes("mail"));
  Close(archive, path);
  struct stat st;
  ASSERT_EQ(stat(folder.Native("data.arc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  folder.Write("victim", std::string());
  ASSERT_EQ(symlink(folder.Native("victim").c_str(), folder.Native("link.arc").c_str()), 0);
  uint32_t error = 0;
  EXPECT_FALSE(Open(folder.Path("link.arc"), FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
  EXPECT_NE(error, 0u);
  EXPECT_TRUE(folder.Read("victim").empty());
  ASSERT_EQ(lstat(folder.Native("link.arc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(ArchiveFile, WriteThroughAReadOpenReplacesTheContent) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  uint32_t opened = 0;
  // Missing but writable: the open succeeds without opening anything.
  ASSERT_TRUE(ExeArchiveStreamOpen(archive, 9, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, &opened));
  EXPECT_EQ(opened, 0u);
  EXPECT_FALSE(ExeArchiveExists(archive, 9, 0));
  for (const Bytes &content : {Compressible(1, 5000), ToBytes("short"), Compressible(2, 9000)}) {
    ExeArchiveStreamWrite(archive, 9, 0, content.data(), (uint32_t)content.size(), 0, &opened);
    EXPECT_EQ(opened, 1u);
    uint32_t bytes;
    const uint8_t *data = (const uint8_t *)ExeArchiveStreamLock(archive, 9, 0, &bytes);
    EXPECT_EQ(Bytes(data, data + bytes), content);
    ExeFileUnlock(data);
    EXPECT_EQ(Read(archive, 9), content);  // another opener shares the stream
  }
  ExeArchiveStreamClose(archive, 9, 0, &opened);
  Close(archive, path);
  archive = Open(path, FILE_OPEN_READ);
  EXPECT_EQ(Read(archive, 9), Compressible(2, 9000));
  Close(archive, path);
}

TEST(ArchiveFile, OpenersShareOneReadAndLinksShareContent) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  Bytes content = Compressible(7, 40000);
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  Write(archive, 10, 0, content);
  ASSERT_TRUE(ExeArchiveLink(archive, 20, 10));
  uint32_t lowest = 0, highest = 0;
  ASSERT_TRUE(ExeArchiveGetIdRange(archive, 20, &lowest, &highest));
  EXPECT_EQ(lowest, 10u);
  EXPECT_EQ(highest, 20u);
  Close(archive, path);

  archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  EXPECT_EQ(Open(path, FILE_OPEN_READ), archive);  // one object per path
  ExeArchiveRelease(archive);
  std::vector<IoRecorder::Op> ops;
  uint32_t a = 0, b = 0, c = 0, bytes[3];
  const void *data[3];
  {
    IoRecorder recorder;
    ASSERT_TRUE(ExeArchiveStreamOpen(archive, 10, 0, FILE_OPEN_READ, &a));
    ASSERT_TRUE(ExeArchiveStreamOpen(archive, 10, 0, FILE_OPEN_READ, &b));
    ASSERT_TRUE(ExeArchiveStreamOpen(archive, 20, 0, FILE_OPEN_READ, &c));
    data[0] = ExeArchiveStreamLock(archive, 10, 0, &bytes[0]);
    data[1] = ExeArchiveStreamLock(archive, 10, 0, &bytes[1]);
    data[2] = ExeArchiveStreamLock(archive, 20, 0, &bytes[2]);
    EXPECT_TRUE(ExeArchiveStreamIsReadComplete(archive, 20, 0));
    ops = recorder.Ops();
  }
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const IoRecorder::Op &op) { return op.code == NOTIFY_FILE_READ; }), 1);
  // One buffer, expanded once.
  EXPECT_EQ(data[0], data[1]);
  EXPECT_EQ(data[0], data[2]);
  EXPECT_EQ(Bytes((const uint8_t *)data[2], (const uint8_t *)data[2] + bytes[2]), content);
  for (const void *d : data)
    ExeFileUnlock(d);
  ExeArchiveStreamClose(archive, 10, 0, &a);
  EXPECT_EQ(Read(archive, 10), content);  // the other openers still read it
  ExeArchiveStreamClose(archive, 10, 0, &b);
  ExeArchiveStreamClose(archive, 20, 0, &c);

  // Deleting one name leaves the other.
  ASSERT_TRUE(ExeArchiveDelete(archive, 10));
  EXPECT_FALSE(ExeArchiveExists(archive, 10, 0));
  EXPECT_EQ(Read(archive, 20), content);
  Close(archive, path);
  archive = Open(path, FILE_OPEN_READ);
  EXPECT_EQ(Read(archive, 10), ToBytes("<missing>"));
  EXPECT_EQ(Read(archive, 20), content);
  Close(archive, path);
}

TEST(ArchiveFile, OpenErrors) {
  ScratchFolder folder;
  Bytes other = ToBytes("not an archive, and it must stay as it is");
  folder.Write("other", other);
  uint32_t error = 0;
  EXPECT_FALSE(Open(folder.Path("other"), FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
  EXPECT_EQ(error, FILE_ERROR_NOT_ARCHIVE);
  ASSERT_TRUE(WaitClosed(folder.Path("other"), FILE_KIND_ARCHIVE));
  EXPECT_EQ(folder.Read("other"), other);
  EXPECT_FALSE(Open(folder.Path("missing"), FILE_OPEN_READ, &error));
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);

  // One path is either a loose file or an archive.
  std::u16string path = folder.Path("data.arc");
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  EXPECT_FALSE(ExeFileOpen(path.c_str(), FILE_OPEN_READ, &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  Close(archive, path);
  CStandaloneFile *loose = ExeFileOpen(path.c_str(), FILE_OPEN_READ, &error);
  ASSERT_TRUE(loose);
  EXPECT_FALSE(Open(path, FILE_OPEN_READ, &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  ExeFileRelease(loose);
  ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));

  // An archive open for reading cannot also serve writers.
  archive = Open(path, FILE_OPEN_READ);
  ASSERT_TRUE(archive);
  EXPECT_FALSE(Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  Close(archive, path);
}

TEST(ArchiveFile, ChangesCutTheFileToTheArchiveEnd) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  Write(archive, 1, 0, ToBytes("small"));
  Write(archive, 2, 0, MakeData(1, 200000));
  Close(archive, path);
  size_t full = folder.Read("data.arc").size();
  EXPECT_GT(full, 200000u);
  archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(ExeArchiveDelete(archive, 2));
  // The space is free once the change is durable, and the end moves back
  // once later commits have retired the directory and MFT above it.
  uint64_t end = 0;
  for (int i = 0; i < 2000 && (end = ExeArchiveGetEnd(archive)) > 100000; ++i) {
    Write(archive, 99, 0, {});
    ASSERT_TRUE(ExeArchiveDelete(archive, 99));
    usleep(2000);
  }
  EXPECT_LT(end, 100000u);
  Close(archive, path);
  size_t cut = folder.Read("data.arc").size();
  EXPECT_LE(cut, end);
  archive = Open(path, FILE_OPEN_READ);
  ASSERT_TRUE(archive);
  EXPECT_EQ(ExeArchiveGetEnd(archive), cut);
  EXPECT_EQ(Read(archive, 1), ToBytes("small"));
  Close(archive, path);
}

// An archive image with file 5 stored as given and an intact file 6.
Bytes ImageWith(const Bytes &stored, uint32_t extraBytes, uint64_t *offset) {
  TestDisk disk;
  disk.Open();
  ArchiveMgrWriteStream(disk.mgr, 5, 0, stored.data(), (uint32_t)stored.size(), extraBytes);
  Bytes intact = ToBytes("intact");
  ArchiveMgrWriteStream(disk.mgr, 6, 0, intact.data(), (uint32_t)intact.size(), 0);
  *offset = disk.mgr->m_entryArray[ArchiveMgrFindStream(disk.mgr, 5, 0)].offset;
  disk.Close();
  return disk.file;
}

Bytes WithTrailer(Bytes data, uint16_t type, uint32_t expanded) {
  uint8_t trailer[8] = {8, 0, (uint8_t)type, (uint8_t)(type >> 8), (uint8_t)expanded,
                        (uint8_t)(expanded >> 8), (uint8_t)(expanded >> 16), (uint8_t)(expanded >> 24)};
  data.insert(data.end(), trailer, trailer + 8);
  return data;
}

TEST(ArchiveFile, CorruptStreamsReadEmpty) {
  struct Case {
    const char *name;
    Bytes stored;
    uint32_t extraBytes;
    bool flipByte;  // damage the stored bytes on disk: the CRC fails
  } cases[] = {
      {"CRC fails", Compressible(1, 3000), 0, true},
      {"unknown trailer record", WithTrailer(ToBytes("hello"), 0x8002, 5), 8, false},
      {"compressed data that does not expand", WithTrailer(MakeData(2, 40), 0x8001, 100), 8, false},
      {"expanded size below the stored size", WithTrailer(MakeData(3, 40), 0x8001, 10), 8, false},
      {"expanded size no buffer holds", WithTrailer(MakeData(4, 40), 0x8001, 0x7FFFFFF0), 8, false},
      {"expanded size at the top", WithTrailer(MakeData(5, 40), 0x8001, 0xFFFFFFFF), 8, false},
      {"trailer longer than the stream", {8, 0, 1, 0x80}, 8, false},
  };
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t offset;
    Bytes image = ImageWith(c.stored, std::min<uint32_t>(c.extraBytes, (uint32_t)c.stored.size()), &offset);
    if (c.flipByte)
      image[offset + 7] ^= 0x40;
    folder.Write("data.arc", image);
    LogCapture log;
    CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    uint32_t opened = 0, bytes = 99;
    ASSERT_TRUE(ExeArchiveStreamOpen(archive, 5, 0, FILE_OPEN_READ, &opened));
    const uint8_t *data = (const uint8_t *)ExeArchiveStreamLock(archive, 5, 0, &bytes);
    ASSERT_TRUE(data);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(data[0], 0);
    ExeFileUnlock(data);
    ExeArchiveStreamClose(archive, 5, 0, &opened);
    EXPECT_TRUE(log.Saw(u"File 0x5 stream 0x0 is corrupt"));
    EXPECT_EQ(Read(archive, 6), ToBytes("intact"));
    Close(archive, path);
    // The next open checks every stream.
    EXPECT_TRUE(HeaderFlags(folder.Read("data.arc")) & ARCHIVE_FLAG_VERIFY_ALL);
    archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    // Only a stream whose CRC fails costs its file, and only that file.
    EXPECT_EQ(ExeArchiveExists(archive, 5, 0), !c.flipByte);
    EXPECT_EQ(Read(archive, 6), ToBytes("intact"));
    Close(archive, path);
    EXPECT_FALSE(HeaderFlags(folder.Read("data.arc")) & ARCHIVE_FLAG_VERIFY_ALL);
  }
}

// Threads that lock one stream at once while it is expanded outside the file
// lock all get its content, or all get the refusal of a stream that is
// corrupt, which the first of them may still be reading when the others
// meet it; the stream's buffer is replaced once.
TEST(ArchiveFile, LockersOfOneStreamShareItsExpansion) {
  Bytes content = Compressible(7, 200000);
  Bytes packed(content.size());
  uint32_t packedBytes = 0;
  CmpCompress(packed.data(), &packedBytes, content.data(), (uint32_t)content.size(), nullptr, 0, 0);
  ASSERT_LT(packedBytes, content.size());
  packed.resize(packedBytes);
  struct Case {
    const char *name;
    Bytes stored;
    uint32_t extraBytes;
    bool flipByte;  // damage the stored bytes on disk: the CRC fails
    Bytes expected;
  } cases[] = {
      {"expands", WithTrailer(packed, 0x8001, (uint32_t)content.size()), 8, false, content},
      {"does not expand", WithTrailer(MakeData(2, 40), 0x8001, 100), 8, false, {}},
      {"unknown trailer record", WithTrailer(MakeData(3, 40), 0x8002, 40), 8, false, {}},
      {"CRC fails", Compressible(4, 3000), 0, true, {}},
  };
  constexpr uint32_t THREADS = 4, ROUNDS = 20;
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t offset;
    Bytes image = ImageWith(c.stored, c.extraBytes, &offset);
    if (c.flipByte)
      image[offset + 7] ^= 0x40;
    folder.Write("data.arc", image);
    LogCapture log;
    CArchiveFile *archive = Open(path, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    std::atomic<int> wrong{0};
    for (uint32_t round = 0; round < ROUNDS; ++round) {
      // Held open across the round so that every thread finds one stream.
      uint32_t held = 0;
      ASSERT_TRUE(ExeArchiveStreamOpen(archive, 5, 0, FILE_OPEN_READ, &held));
      std::atomic<uint32_t> ready{0};
      std::vector<const void *> seen(THREADS);
      std::vector<std::thread> lockers;
      for (uint32_t t = 0; t < THREADS; ++t) {
        lockers.emplace_back([&, t] {
          uint32_t opened = 0, bytes = 99;
          ExeArchiveStreamOpen(archive, 5, 0, FILE_OPEN_READ, &opened);
          for (++ready; ready < THREADS;)
            std::this_thread::yield();
          const uint8_t *data = (const uint8_t *)ExeArchiveStreamLock(archive, 5, 0, &bytes);
          // Content of either kind reads as terminated text.
          if (Bytes(data, data + bytes) != c.expected || data[bytes] || data[bytes + 1])
            ++wrong;
          seen[t] = data;
          ExeFileUnlock(data);
          ExeArchiveStreamClose(archive, 5, 0, &opened);
        });
      }
      for (std::thread &t : lockers)
        t.join();
      for (uint32_t t = 1; t < THREADS; ++t)
        EXPECT_EQ(seen[t], seen[0]);
      ExeArchiveStreamClose(archive, 5, 0, &held);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(log.Saw(u"File 0x5 stream 0x0 is corrupt"), c.expected.empty());
    Close(archive, path);
  }
}

// Threads that open and lock one stream at once, none holding it before:
// one of them starts its read, which the others may find not yet issued.
TEST(ArchiveFile, OpenersRacingOneReadAllGetItsContent) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  Bytes stored = MakeData(3, 100000), packed = Compressible(4, 150000);
  Write(archive, 1, 0, stored, ARCHIVE_WRITE_UNCOMPRESSED);
  Write(archive, 2, 0, packed);
  Close(archive, path);
  archive = Open(path, FILE_OPEN_READ);
  ASSERT_TRUE(archive);
  constexpr uint32_t THREADS = 4, ROUNDS = 50;
  std::atomic<int> wrong{0};
  for (uint32_t round = 0; round < ROUNDS; ++round) {
    uint32_t fileId = 1 + round % 2;
    const Bytes &expected = fileId == 1 ? stored : packed;
    std::atomic<uint32_t> ready{0};
    std::vector<std::thread> openers;
    for (uint32_t t = 0; t < THREADS; ++t) {
      openers.emplace_back([&] {
        for (++ready; ready < THREADS;)
          std::this_thread::yield();
        if (Read(archive, fileId) != expected)
          ++wrong;
      });
    }
    for (std::thread &t : openers)
      t.join();
  }
  EXPECT_EQ(wrong, 0);
  Close(archive, path);
}

// An archive made by hand: the header, the MFT at 512, the directory and
// stream 0 of each given file, at the places given. Only the first bytes of
// a stream are written; the rest of it, like the file's tail, is a hole, so
// that runs of gigabytes cost nothing.
struct HandMade {
  struct Stream {
    uint32_t fileId;
    uint64_t offset;
    uint32_t size;
    Bytes data;  // its first bytes; the CRC counts only when they are all
  };
  std::vector<Stream> streams;
  uint64_t dirOffset = 1024;
  uint32_t dirSize = 0;  // 0: as the records need

  void Write(const ScratchFolder &folder, const char *name, uint64_t fileSize) const {
    uint32_t count = 16 + (uint32_t)streams.size();
    ASSERT_LE(count * 24, 512u);
    Bytes dir;
    for (uint32_t i = 0; i < streams.size(); ++i) {
      uint8_t record[8];
      BytePutLe32(record, streams[i].fileId);
      BytePutLe32(record + 4, 16 + i);
      dir.insert(dir.end(), record, record + 8);
    }
    Bytes mft(count * 24);
    ArchiveDescriptorWrite({ArchiveEntry::SIGNATURE, 1, count}, mft.data());
    auto put = [&](uint32_t index, uint64_t offset, uint32_t size, uint32_t crc) {
      ArchiveEntryWrite({offset, size, 0, ArchiveEntry::FLAGS_FIXED, 0, 0, crc}, mft.data() + 24 * index);
    };
    put(1, 0, 32, 0);
    put(2, dirOffset, dirSize ? dirSize : (uint32_t)dir.size(), Crc32(0, dir.data(), dir.size()));
    for (uint32_t i = 0; i < streams.size(); ++i) {
      const Stream &st = streams[i];
      put(16 + i, st.offset, st.size, st.data.size() == st.size ? Crc32(0, st.data.data(), st.size) : 0);
    }
    put(3, 512, count * 24, ArchiveMftChecksum(mft.data(), count));
    Bytes header(32);
    ArchiveHeader h{ArchiveSignature(), 32, 512, 0, 512, count * 24, 0};
    ArchiveHeaderWrite(h, header.data());
    h.crc = Crc32(0, header.data(), 12);
    ArchiveHeaderWrite(h, header.data());

    Resize(folder, name, 0);
    WriteAt(folder, name, 0, header);
    WriteAt(folder, name, 512, mft);
    WriteAt(folder, name, dirOffset, dir);
    for (const Stream &st : streams)
      WriteAt(folder, name, st.offset, st.data);
    Resize(folder, name, fileSize);
  }
};

// The format allows stored streams up to 4 GiB; the program reads content
// whole into one buffer. A stream larger than that fails its open with its
// own error; the archive and the stream itself stay as they are.
TEST(ArchiveFile, StoredStreamsTooLargeToHoldAreRefused) {
  const uint32_t sizes[] = {FILE_CONTENT_MAX_BYTES + 1, 0x80000000u, 0xFFFFFFFFu};
  HandMade image;
  image.streams.push_back({6, 1536, 6, ToBytes("intact")});
  uint64_t offset = 2048;
  for (uint32_t i = 0; i < 3; ++i) {
    image.streams.push_back({10 + i, offset, sizes[i], ToBytes("head")});
    offset += ((uint64_t)sizes[i] + 511) & ~511ull;
  }
  ScratchFolder folder;
  image.Write(folder, "data.arc", offset);
  std::u16string path = folder.Path("data.arc");
  for (uint32_t flags : {(uint32_t)FILE_OPEN_READ, FILE_OPEN_READ | FILE_OPEN_WRITE}) {
    SCOPED_TRACE(flags);
    CArchiveFile *archive = Open(path, flags);
    ASSERT_TRUE(archive);
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(sizes[i]);
      LogCapture log;
      uint32_t opened = 0, error = 0;
      EXPECT_FALSE(ExeArchiveStreamOpen(archive, 10 + i, 0, FILE_OPEN_READ, &opened, &error));
      EXPECT_EQ(error, FILE_ERROR_TOO_LARGE);
      EXPECT_EQ(opened, 0u);
      char16_t line[80];
      StrPrintf(line, 80, u"File 0x%x stream 0x0 is too large to read (%u bytes)", 10 + i, sizes[i]);
      EXPECT_TRUE(log.Saw(line));
      EXPECT_TRUE(ExeArchiveExists(archive, 10 + i, 0));
    }
    EXPECT_EQ(Read(archive, 6), ToBytes("intact"));
    // Missing streams keep their own error.
    uint32_t opened = 0, error = 0;
    EXPECT_FALSE(ExeArchiveStreamOpen(archive, 99, 0, FILE_OPEN_READ, &opened, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    Close(archive, path);
    // Nothing was marked, cut or moved.
    EXPECT_EQ(HeaderFlags(ReadAt(folder, "data.arc", 0, 32)), 0u);
    EXPECT_EQ(FileSize(folder, "data.arc"), offset);
  }
}

// Bytes 16 to 31 of the header are not covered by its checksum. In an
// archive of gigabytes a torn write of them may name an MFT of gigabytes,
// and the MFT search may meet a block that starts like one: neither is an
// MFT this program can hold, and the search finds the real one as in any
// small archive.
TEST(ArchiveFile, LargeArchiveWithATornHeaderIsRepaired) {
  const uint64_t planted = 0x10000;
  const uint32_t hugeCount = 0x5555556, hugeSize = hugeCount * 24;  // just above 2 GiB
  const uint64_t fileSize = planted + hugeSize;
  struct Case {
    const char *name;
    bool atRealMft;    // the header names the real MFT's place with the huge size
    uint64_t offset;   // else this place
    uint32_t size;
  } cases[] = {
      {"header names a huge MFT where the real one lies", true, 0, hugeSize},
      // The search that follows meets the look-alike too.
      {"header names the huge look-alike", false, planted, hugeSize},
  };
  ScratchFolder folder(ScratchFolder::HOLES);
  std::u16string path = folder.Path("data.arc");
  const std::map<uint32_t, Bytes> files = {
      {1, ToBytes("one")}, {2, Compressible(2, 5000)}, {3, MakeData(3, 3000)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Resize(folder, "data.arc", 0);
    CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    for (const auto &f : files)
      Write(archive, f.first, 0, f.second);
    Close(archive, path);
    Bytes small = folder.Read("data.arc");
    ArchiveHeader header;
    ArchiveHeaderRead(small.data(), &header);
    ASSERT_LT(header.mftOffset + header.mftSize, planted);

    // A block that starts as a newer MFT of just over 2 GiB would.
    Bytes head(384);
    ArchiveDescriptorWrite({ArchiveEntry::SIGNATURE, 1000, hugeCount}, head.data());
    ArchiveEntryWrite({0, 32, 0, ArchiveEntry::FLAGS_FIXED, 0, 0, 0}, head.data() + 24);
    ArchiveEntryWrite({0, 0, 0, ArchiveEntry::FLAGS_FIXED, 0, 0, 0}, head.data() + 48);
    ArchiveEntryWrite({planted, hugeSize, 0, ArchiveEntry::FLAGS_FIXED, 0, 0, 0}, head.data() + 72);
    Resize(folder, "data.arc", fileSize);
    WriteAt(folder, "data.arc", planted, head);
    header.mftOffset = c.atRealMft ? header.mftOffset : c.offset;
    header.mftSize = c.size;
    Bytes torn(32);
    ArchiveHeaderWrite(header, torn.data());
    WriteAt(folder, "data.arc", 16, Bytes(torn.begin() + 16, torn.end()));

    LogCapture log;
    archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(log.Saw(u"Repairing corrupt archive"));
    for (const auto &f : files)
      EXPECT_EQ(Read(archive, f.first), f.second) << f.first;
    Close(archive, path);
    // The repair wrote a new MFT: the next open needs none.
    archive = Open(path, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    EXPECT_FALSE(log.Saw(u"Repairing corrupt archive"));
    for (const auto &f : files)
      EXPECT_EQ(Read(archive, f.first), f.second) << f.first;
    Close(archive, path);
  }
}

// A directory of gigabytes passes the MFT's checks (its run lies in the
// file) but cannot be held: the archive cannot be opened, and its file is
// left as it is.
TEST(ArchiveFile, DirectoryTooLargeToHoldFailsTheOpenCleanly) {
  HandMade image;
  image.streams.push_back({6, 1536, 6, ToBytes("intact")});
  image.dirOffset = 4096;
  image.dirSize = 0x80000000;
  ScratchFolder folder(ScratchFolder::HOLES);
  const uint64_t fileSize = 4096 + 0x80000000ull;
  image.Write(folder, "data.arc", fileSize);
  std::u16string path = folder.Path("data.arc");
  const Bytes head = ReadAt(folder, "data.arc", 0, 2048);
  LogCapture log;
  uint32_t error = 0;
  EXPECT_FALSE(Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
  EXPECT_EQ(error, FILE_ERROR_NOT_ARCHIVE);
  EXPECT_TRUE(log.Saw(u"Archive directory of 2147483648 bytes is too large"));
  ASSERT_TRUE(WaitClosed(path, FILE_KIND_ARCHIVE));
  EXPECT_EQ(FileSize(folder, "data.arc"), fileSize);
  EXPECT_EQ(ReadAt(folder, "data.arc", 0, 2048), head);
}

// What a copied archive holds: id -> (lowest, highest, stream -> content).
struct FileView {
  uint32_t lowest, highest;
  std::map<uint32_t, Bytes> streams;
  bool operator==(const FileView &o) const {
    return lowest == o.lowest && highest == o.highest && streams == o.streams;
  }
};
std::map<uint32_t, FileView> View(CArchiveFile *archive) {
  std::map<uint32_t, FileView> view;
  TArray<ArchiveStreamInfo> streams;
  ExeArchiveEnumerate(archive, &streams);
  for (uint32_t i = 0; i < streams.Count(); ++i) {
    FileView &f = view[streams[i].lowestId];
    f.lowest = streams[i].lowestId;
    f.highest = streams[i].highestId;
    f.streams[streams[i].stream] = Read(archive, streams[i].lowestId, streams[i].stream);
  }
  return view;
}

struct CopyRun {
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  uint32_t stopAt = 0;  // the call that returns false; 0 never
  static bool Progress(void *param, uint64_t done, uint64_t total) {
    CopyRun *run = (CopyRun *)param;
    run->progress.push_back({done, total});
    return run->progress.size() != run->stopAt;
  }
  bool Copy(CArchiveFile *source, CArchiveFile *dest) {
    TArray<ArchiveStreamInfo> streams;
    ExeArchiveEnumerate(source, &streams);
    bool canceled = true;
    ExeArchiveCopy(source, dest, &streams, Progress, this, &canceled);
    return canceled;
  }
};

class ArchiveCopy : public testing::Test {
protected:
  void SetUp() override {
    source = Open(folder.Path("source"), FILE_OPEN_READ | FILE_OPEN_WRITE);
    dest = Open(folder.Path("dest"), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(source && dest);
  }
  void TearDown() override {
    Close(source, folder.Path("source"));
    Close(dest, folder.Path("dest"));
  }
  ScratchFolder folder;
  CArchiveFile *source = nullptr, *dest = nullptr;
};

TEST_F(ArchiveCopy, IntoAnEmptyArchive) {
  Write(source, 100, 0, Compressible(1, 30000));
  Write(source, 100, 1, MakeData(2, 5000));
  ASSERT_TRUE(ExeArchiveLink(source, 105, 100));
  Write(source, 200, 0, MakeData(3, 70000));
  Write(source, 300, 0, {});  // an empty file is a file too
  Write(source, 400, 0, ToBytes("small"));
  Write(source, 400, 2, Compressible(4, 9000));
  CopyRun run;
  EXPECT_FALSE(run.Copy(source, dest));
  std::map<uint32_t, FileView> want = View(source), got = View(dest);
  EXPECT_TRUE(want == got);
  EXPECT_EQ(got.size(), 4u);
  uint32_t lowest, highest;
  ASSERT_TRUE(ExeArchiveGetIdRange(dest, 105, &lowest, &highest));
  EXPECT_EQ(lowest, 100u);
  EXPECT_EQ(highest, 105u);
  ASSERT_EQ(run.progress.size(), 6u);
  for (size_t i = 1; i < run.progress.size(); ++i)
    EXPECT_GE(run.progress[i].first, run.progress[i - 1].first);
  EXPECT_EQ(run.progress.back().first, run.progress.back().second);
  // The stored form is copied as it is.
  std::map<std::pair<uint32_t, uint32_t>, ArchiveStreamInfo> a = Enumerate(source), b = Enumerate(dest);
  for (const auto &entry : a)
    EXPECT_EQ(b[entry.first].size, entry.second.size);

  // A second copy finds nothing missing.
  CopyRun again;
  EXPECT_FALSE(again.Copy(source, dest));
  EXPECT_TRUE(again.progress.empty());
  EXPECT_TRUE(View(dest) == got);
}

TEST_F(ArchiveCopy, MissingStreamsJoinTheFileTheDestinationHolds) {
  Bytes mine0 = ToBytes("destination's stream 0"), mine2 = Compressible(9, 4000);
  Write(dest, 10, 0, mine0);
  Write(dest, 10, 2, mine2);
  ASSERT_TRUE(ExeArchiveLink(dest, 12, 10));
  Write(dest, 50, 0, ToBytes("untouched"));
  Bytes theirs1 = Compressible(10, 6000);
  Write(source, 10, 0, ToBytes("source's stream 0"));
  Write(source, 10, 1, theirs1);
  Write(source, 10, 2, ToBytes("source's stream 2"));
  Write(source, 10, 3, {});
  ASSERT_TRUE(ExeArchiveLink(source, 12, 10));
  CopyRun run;
  EXPECT_FALSE(run.Copy(source, dest));
  std::map<uint32_t, FileView> got = View(dest);
  ASSERT_EQ(got.size(), 2u);
  FileView want = {10, 12, {{0, mine0}, {1, theirs1}, {2, mine2}, {3, {}}}};
  EXPECT_TRUE(got[10] == want);
  EXPECT_EQ(got[50].streams[0], ToBytes("untouched"));
  EXPECT_FALSE(ExeArchiveExists(dest, 12 | 0x80000000, 1));
}

TEST_F(ArchiveCopy, CancelLeavesTheFileUnderItsTemporaryId) {
  Write(source, 1, 0, ToBytes("first"));
  Write(source, 2, 0, ToBytes("second"));
  CopyRun run;
  run.stopAt = 1;
  EXPECT_TRUE(run.Copy(source, dest));
  std::map<uint32_t, FileView> got = View(dest);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.begin()->first, 0x80000000u | got.begin()->second.highest);
  EXPECT_FALSE(ExeArchiveExists(dest, 1, 0));
  EXPECT_FALSE(ExeArchiveExists(dest, 2, 0));

  // Copying again finishes the work and leaves no temporary id behind.
  CopyRun again;
  EXPECT_FALSE(again.Copy(source, dest));
  got = View(dest);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].streams[0], ToBytes("first"));
  EXPECT_EQ(got[2].streams[0], ToBytes("second"));
}

// Readers of many streams on several threads while a writer adds files.
TEST(ArchiveFile, ThreadsShareOneArchive) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(archive);
  for (uint32_t id = 1; id <= 16; ++id)
    Write(archive, id, 0, Compressible(id, 2000 * id));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (uint32_t t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      for (uint32_t i = 0; !stop; ++i) {
        uint32_t id = 1 + (i * 7 + t) % 16;
        if (Read(archive, id) != Compressible(id, 2000 * id))
          ++wrong;
      }
    });
  }
  for (uint32_t id = 100; id < 160; ++id)
    Write(archive, id, 0, Compressible(id, 3000));
  stop = true;
  for (std::thread &t : readers)
    t.join();
  EXPECT_EQ(wrong, 0);
  Close(archive, path);
  archive = Open(path, FILE_OPEN_READ);
  ASSERT_TRUE(archive);
  for (uint32_t id = 100; id < 160; ++id)
    EXPECT_EQ(Read(archive, id), Compressible(id, 3000));
  Close(archive, path);
}

TEST(ArchiveFileDeathTest, ReadingAStreamDeletedWhileOpenIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder;
  std::u16string path = folder.Path("data.arc");
  EXPECT_DEATH(
      {
        LogQueueOpen(0);  // the report repeats the log, as in the client
        CArchiveFile *archive = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
        Write(archive, 3, 0, ToBytes("abc"));
        uint32_t opened = 0;
        ExeArchiveStreamOpen(archive, 3, 0, FILE_OPEN_READ, &opened);
        ExeArchiveDelete(archive, 3);
        ExeArchiveStreamIsReadComplete(archive, 3, 0);
      },
      "File 0x3 stream 0x0 deleted while open for reading");
}

}  // namespace
