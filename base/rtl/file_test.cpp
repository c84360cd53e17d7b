/*
 * Exercises the file interface against real files in scratch folders: id paths first, then loose
 * files, then archives, then calls that must abort. Reads, writes and closes finish on worker
 * threads, so a result on disk is polled for with WaitUntil, ReadWhenEqual or WaitUnlocked before
 * it is compared or the file is opened again. Content read through a handle goes through Locked,
 * which waits for the read itself. The default archive is state shared by the whole process: it
 * lasts until its object is destroyed, so a test that sets one also closes every handle that keeps
 * it alive.
 */
#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/os/ospath.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "testing/files.h"
#include "testing/wait.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The file's bytes once they equal `want` (writes finish in the
// background), or as they are after five seconds.
Bytes ReadWhenEqual(const ScratchFolder &folder, const char *name, const Bytes &want) {
  Bytes bytes;
  // The result of the wait is dropped on purpose: on a timeout the caller's comparison fails and
  // shows the bytes that were there.
  WaitUntil([&] {
    bytes = folder.Read(name);
    return bytes == want;
  });
  return bytes;
}

// Copies the content out before unlocking, since the locked pointer must be given back. The handle
// must be open for reading, or FileLock asserts.
Bytes Locked(HFile file) {
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
  Bytes content(data, data + bytes);
  FileUnlock(file, data);
  return content;
}

// The terminator is left out, so "new" gives three bytes.
Bytes Text(const char *text) {
  return Bytes(text, text + strlen(text));
}

// Text-like data that compresses well.
Bytes Compressible(uint32_t bytes) {
  Bytes data;
  while (data.size() < bytes) {
    for (const char *word : {"stream ", "archive ", "file ", "lock "})
      data.insert(data.end(), word, word + strlen(word));
  }
  // A round of the four words adds 25 bytes, so the loop can overshoot: a request for 30 bytes
  // builds 50 and is cut back here.
  data.resize(bytes);
  return data;
}

std::u16string IdPath(uint32_t id, uint32_t stream = 0) {
  // Filled with ones rather than zeros, so that the string ends in the right place only if the
  // call writes the terminator itself, also for the empty path of an id that is too high.
  char16_t path[FILE_ID_PATH_CHARS] = {1, 1, 1, 1};
  FileIdToPathStream(id, stream, path);
  return path;
}

TEST(FileId, IdsAndTheirPaths) {
  const uint32_t top = FILE_ID_PATH_MAX;
  // The characters are the digits of id - 1 in base 65280, low digit first, each raised by 256. Id
  // 65281 gives 65280 = 0 + 1 * 65280, hence {256, 257}; id 65280 still fits the low digit, 65279
  // + 256 = 65535. A stream other than 0 adds 256 + stream, so stream 3 gives 259.
  struct Case {
    uint32_t id, stream;
    std::u16string path;
  } cases[] = {
      {1, 0, {256, 256}},
      {65280, 0, {65535, 256}},
      {65281, 0, {256, 257}},
      {1, 3, {256, 256, 259}},
      {1, 255, {256, 256, 511}},
      {1, 0x103, {256, 256, 259}},  // only the low 8 bits
      {1, 0x100, {256, 256}},
      {top, 1, {65535, 65535, 257}},
      // Beyond two characters: a path that opens nothing, not another file.
      {top + 1, 0, {}},
      {0xFFFFFFFF, 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IdPath(c.id, c.stream), c.path);
    // FileIdToPath takes no stream, so it can be compared only with the rows for stream 0.
    if (c.stream == 0) {
      char16_t plain[FILE_ID_PATH_CHARS];
      FileIdToPath(c.id, plain);
      EXPECT_EQ(std::u16string(plain), c.path);
    }
    // A value no row uses, so a two-character path has to store stream 0 explicitly instead of
    // leaving the variable alone.
    uint32_t stream = 99;
    uint32_t id = ExtractArchiveFileId(c.path.c_str(), &stream);
    if (c.path.empty()) {
      EXPECT_EQ(id, 0u);
      continue;
    }
    EXPECT_EQ(id, c.id);
    // Stream 0x103 comes back as 3, and 0x100 as 0, because the path carries the low 8 bits only.
    EXPECT_EQ(stream, c.stream & 0xFF);
    EXPECT_EQ(ExtractArchiveFileId(c.path.c_str(), nullptr), c.id);
  }
  // Every id a path can carry comes back.
  for (uint64_t id = 1; id <= top; id += 9973 * 65280 / 7 + 1) {
    // The step is 93005349, so the loop tries 46 ids spread over the range, with both characters
    // changing from one to the next.
    uint32_t stream;
    ASSERT_EQ(ExtractArchiveFileId(IdPath((uint32_t)id, 7).c_str(), &stream), id);
    ASSERT_EQ(stream, 7u);
  }
}

// Near misses of the id form: one character below 256, or a length other than two or three, is
// enough to make a path ordinary. *stream must then keep what the caller had in it, here 77.
TEST(FileId, OrdinaryPathsNameNoId) {
  const std::u16string paths[] = {
      u"",
      u"a",
      u"\\home\\data.dat",
      {255, 256},
      {256, 255},
      {256},
      {256, 256, 5},          // a third character below 256
      {256, 256, 259, 1},     // four characters
      {256, 256, 259, 300},
  };
  for (const std::u16string &path : paths) {
    uint32_t stream = 77;
    EXPECT_EQ(ExtractArchiveFileId(path.c_str(), &stream), 0u) << path.size();
    EXPECT_EQ(stream, 77u);
  }
}

TEST(File, LooseFilesReadAndWriteTheirWholeContent) {
  ScratchFolder folder;
  std::u16string path = folder.Path("notes.txt");
  // The first content is much longer than the second, so a write that failed to shorten the file
  // would leave a visible tail.
  Bytes first(70000), second = {'s', 'h', 'o', 'r', 't'};
  for (size_t i = 0; i < first.size(); ++i)
    first[i] = (uint8_t)(i * 7);

  uint32_t error = 0;
  HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
  ASSERT_TRUE(file) << error;
  FileWrite(file, first.data(), (uint32_t)first.size());
  // Started without waiting for the first write: the two must take effect in the order of the
  // calls, and closing the handle right after must not drop them.
  FileWrite(file, second.data(), (uint32_t)second.size());
  EXPECT_TRUE(FileGetImpl(file));
  HandleClose(file);
  // The last content is the whole file: nothing of the longer one is left.
  EXPECT_EQ(ReadWhenEqual(folder, "notes.txt", second), second);

  folder.Write("notes.txt", first);
  file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(Locked(file), first);
  // Holds without polling only because Locked has already waited for the read to finish.
  EXPECT_TRUE(FileIsReadComplete(file));
  EXPECT_EQ(FileGetSize(file), first.size());
  // The same path opened again shares the object below.
  HFile again = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(FileGetImpl(again), FileGetImpl(file));
  // Two handles on one object each lock and unlock without disturbing the other.
  EXPECT_EQ(Locked(again), first);
  HandleClose(again);

  // An open file cannot be deleted; a closed one can, once.
  EXPECT_FALSE(FileDelete(path.c_str(), &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  // This is the last handle on the path, as the second one was closed above; until it is gone,
  // deleting reports a sharing error.
  HandleClose(file);
  // The close ends in the background.
  EXPECT_TRUE(WaitUntil([&] { return FileDelete(path.c_str(), &error); }));
  EXPECT_EQ(FileOpen(path.c_str(), FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
}

TEST(File, OpenAndDeleteErrors) {
  ScratchFolder folder;
  std::u16string missingFolder = folder.Path("none") + u"\\file";
  // Content is read whole: a file of gigabytes (a hole here) cannot be.
  int fd = open(folder.Native("huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  // 3ll << 30 is 3221225472 bytes. That still fits an unsigned 32-bit count, so the refusal has to
  // come from a lower limit than the width of the size. The ll suffix matters, since the shift
  // would overflow an int.
  ASSERT_EQ(ftruncate(fd, 3ll << 30), 0);
  close(fd);
  struct Case {
    const char *name;
    std::u16string path;
    uint32_t error;
  } cases[] = {
      {"empty path", u"", FILE_ERROR_BAD_PATH},
      {"drive", u"C:\\file", FILE_ERROR_BAD_PATH},
      {"missing file", folder.Path("missing"), FILE_ERROR_NOT_FOUND},
      {"missing folder", missingFolder, FILE_ERROR_BAD_PATH},
      {"too large to read", folder.Path("huge"), FILE_ERROR_TOO_LARGE},
  };
  for (const Case &c : cases) {
    uint32_t error = 0;
    EXPECT_EQ(FileOpen(c.path.c_str(), FILE_OPEN_READ, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // The error pointer is optional, so each failure is repeated without one.
    EXPECT_EQ(FileOpen(c.path.c_str(), FILE_OPEN_READ, nullptr), nullptr) << c.name;
  }
  // Deleting makes the path absolute as opening does, so the same two paths fail with the same
  // code.
  for (const char16_t *path : {u"", u"C:\\file"}) {
    uint32_t error = 0;
    EXPECT_FALSE(FileDelete(path, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_PATH);
  }
}

TEST(File, TextInEveryEncodingComesBackWithTheMark) {
  ScratchFolder folder;
  // The hex escape takes as many hex digits as follow it; it ends after FEFF only because h is not
  // one. A text starting with a to f would need the literal split.
  const std::u16string hi = u"\xFEFFhi!";
  // In the odd-length row the ninth byte has no partner and is dropped, so the text is still the
  // mark and three characters.
  struct Case {
    const char *name;
    Bytes bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-16", {0xFF, 0xFE, 'h', 0, 'i', 0, '!', 0}, hi},
      {"byte-swapped UTF-16", {0xFE, 0xFF, 0, 'h', 0, 'i', 0, '!'}, hi},
      {"byte-swapped, odd length", {0xFE, 0xFF, 0, 'h', 0, 'i', 0, '!', 0}, hi},
      {"narrow", {'h', 'i', '!'}, hi},
      {"empty", {}, u"\xFEFF"},
  };
  for (const Case &c : cases) {
    // A file apiece: the last close of the one before may still be on its
    // way through a worker thread.
    folder.Write(c.name, c.bytes);
    HFile file = FileOpen(folder.Path(c.name).c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file) << c.name;
    uint32_t chars = 0;
    const char16_t *text = FileLockText(file, &chars);
    // The count includes the mark: 4 for the rows with text and 1 for the empty file. The
    // terminator checked next lies just past it.
    EXPECT_EQ(std::u16string(text, chars), c.text) << c.name;
    EXPECT_EQ(text[chars], 0) << c.name;
    // FileUnlock takes the pointer that FileLockText returned, and it must come before the close,
    // which asserts that no lock is held.
    FileUnlock(file, text);
    HandleClose(file);
  }
}

// An id path's content through the default archive; "<missing>" (with the
// error) when it does not open.
Bytes ReadPath(const std::u16string &path) {
  uint32_t error = 0;
  HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
  if (!file)
    return Text(("<missing " + std::to_string(error) + ">").c_str());
  Bytes content = Locked(file);
  HandleClose(file);
  return content;
}

// Returns void because ASSERT_TRUE needs that; a failure leaves only this helper and the calling
// test runs on. The close does not wait for the data to reach the disk.
void WriteId(HArchive archive, uint32_t id, uint32_t stream, const Bytes &data) {
  HFile file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  FileWrite(file, data.data(), (uint32_t)data.size());
  HandleClose(file);
}

TEST(FileArchive, IdPathsReachTheDefaultArchive) {
  ScratchFolder folder;
  std::u16string path = folder.Path("data.dat");
  Bytes text = Compressible(30000), extra = Text("stream three");
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // Must come before the calls below that pass a null archive or an id path. It adds no reference,
  // so the handle has to stay open while they run.
  FileSetDefaultArchive(archive);
  // Id 70000 lies above 65280, so its path needs the second digit: 69999 = 4719 + 1 * 65280 gives
  // {4975, 257}.
  HFile file = FileOpenId(70000, FILE_OPEN_WRITE, &error);
  ASSERT_TRUE(file) << error;
  FileWrite(file, text.data(), (uint32_t)text.size());
  HandleClose(file);
  WriteId(nullptr, 70000, 3, extra);

  EXPECT_EQ(ReadPath(IdPath(70000)), text);
  EXPECT_EQ(ReadPath(IdPath(70000, 3)), extra);
  EXPECT_EQ(ReadPath(IdPath(70001)), Text("<missing 2>"));
  // A missing stream of an existing file gives the same error as a missing file.
  EXPECT_EQ(ReadPath(IdPath(70000, 4)), Text("<missing 2>"));
  EXPECT_TRUE(FileArchiveExists(nullptr, 70000, 3));
  EXPECT_FALSE(FileArchiveExists(archive, 70000, 4));
  EXPECT_TRUE(FileArchiveExistsPath(archive, IdPath(70000, 3).c_str()));
  // An ordinary path is no id, so the answer is false even for the path of the archive itself.
  EXPECT_FALSE(FileArchiveExistsPath(nullptr, path.c_str()));
  // Reading a stream through its own archive handle, as the data stays
  // compressed on disk.
  file = FileOpenArchiveId(archive, 70000, 0, FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(file);
  EXPECT_EQ(Locked(file), text);
  EXPECT_TRUE(FileIsReadComplete(file));
  EXPECT_EQ(FileGetImpl(file), FileGetImpl(archive));
  // For a stream handle the size is that of the archive's data, not the 30000 bytes of the stream.
  // Use the count from FileLock for a stream's length.
  EXPECT_EQ(FileGetSize(file), FileGetSize(archive));
  HandleClose(file);

  // A link and its target read the same bytes; deleting one leaves the other.
  ASSERT_TRUE(ExeArchiveLink((CArchiveFile *)FileGetImpl(archive), 5, 70000));
  // Starts at 1 so that the calls must store both values; the failing call further down must
  // likewise reset 5 and 70000 to 0.
  uint32_t lowest = 1, highest = 1;
  EXPECT_TRUE(FileArchiveGetIdRange(nullptr, 70000, &lowest, &highest));
  EXPECT_EQ(lowest, 5u);
  EXPECT_EQ(highest, 70000u);
  // Only the file was linked, yet stream 3 is found under the new id: a link covers the file's
  // streams, not just stream 0.
  EXPECT_EQ(ReadPath(IdPath(5, 3)), extra);
  EXPECT_TRUE(FileDelete(IdPath(70000).c_str(), &error));
  EXPECT_FALSE(FileDelete(IdPath(70000).c_str(), &error));
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
  EXPECT_FALSE(FileArchiveGetIdRange(archive, 70000, &lowest, &highest));
  EXPECT_EQ(lowest + highest, 0u);
  EXPECT_EQ(ReadPath(IdPath(5)), text);
  ASSERT_TRUE(ExeArchiveLink((CArchiveFile *)FileGetImpl(archive), 6, 5));
  // Id 5 was itself a link when 6 was linked to it. The content must outlast both earlier names
  // and stay readable through 6.
  EXPECT_TRUE(FileArchiveDelete(nullptr, 5));
  EXPECT_EQ(ReadPath(IdPath(6)), text);

  // A stream handle keeps its archive: closing the archive handle first
  // leaves it usable, and the default archive goes with the last of them.
  file = FileOpenArchiveId(archive, 6, 9, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  HandleClose(archive);
  // Here the wait is expected to run out: the stream handle still holds the archive, so its file
  // stays locked.
  EXPECT_FALSE(folder.WaitUnlocked("data.dat", 300));
  FileWrite(file, extra.data(), (uint32_t)extra.size());
  HandleClose(file);
  ASSERT_TRUE(folder.WaitUnlocked("data.dat"));

  archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // The earlier default went away with its object, so the reopened archive has to be set again.
  // Reading through it shows that the links, the deletions and the late write all reached the
  // disk.
  FileSetDefaultArchive(archive);
  EXPECT_EQ(ReadPath(IdPath(6)), text);
  EXPECT_EQ(ReadPath(IdPath(6, 9)), extra);
  EXPECT_EQ(ReadPath(IdPath(5)), Text("<missing 2>"));
  HandleClose(archive);
}

// A writable open makes a new archive only where there is nothing to lose.
TEST(FileArchive, DamagedFilesAreMovedAsideNeverOverwritten) {
  Bytes garbage = Compressible(5000), older = Text("an older damaged file");
  // What a process killed while it made a new archive leaves: a header
  // naming no table of files yet.
  Bytes headerOnly(512);
  ArchiveHeader header = {ArchiveSignature(), ARCHIVE_HEADER_SIZE, ARCHIVE_NEW_BLOCK_SIZE, 0, 0, 0,
                          ARCHIVE_FLAG_MODIFYING};
  // Written twice because the checksum is taken over the header's written bytes: the first pass
  // lays them out, the second stores the sum with them.
  ArchiveHeaderWrite(header, headerOnly.data());
  header.crc = Crc32(0, headerOnly.data(), 12);
  ArchiveHeaderWrite(header, headerOnly.data());
  // Only a writable open may move a file. A read-only open of the same garbage fails and leaves it
  // in place, and when "data.dat.bad" is taken the next name is "data.dat.bad2".
  struct Case {
    const char *name;
    bool exists;
    Bytes content;
    bool keepOlder;  // a "data.dat.bad" is there already
    uint32_t flags;
    uint32_t error;        // 0: opens
    const char *movedTo;   // null: nothing moved
  } cases[] = {
      {"absent", false, {}, false, FILE_OPEN_READ | FILE_OPEN_WRITE, 0, nullptr},
      {"empty", true, {}, false, FILE_OPEN_READ | FILE_OPEN_WRITE, 0, nullptr},
      {"other data", true, garbage, false, FILE_OPEN_READ | FILE_OPEN_WRITE, 0, "data.dat.bad"},
      {"a header only", true, headerOnly, false, FILE_OPEN_WRITE, 0, "data.dat.bad"},
      {"five bytes", true, {1, 2, 3, 4, 5}, false, FILE_OPEN_READ | FILE_OPEN_WRITE, 0, "data.dat.bad"},
      {"other data, older one kept", true, garbage, true, FILE_OPEN_READ | FILE_OPEN_WRITE, 0, "data.dat.bad2"},
      {"other data, read-only", true, garbage, false, FILE_OPEN_READ, FILE_ERROR_NOT_ARCHIVE, nullptr},
      {"absent, read-only", false, {}, false, FILE_OPEN_READ, FILE_ERROR_NOT_FOUND, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, since a "data.dat.bad" left by one row would change the name the
    // next one gets.
    ScratchFolder folder;
    if (c.exists)
      folder.Write("data.dat", c.content);
    if (c.keepOlder)
      folder.Write("data.dat.bad", older);
    // Opened before the archive so that the message about the move can be collected; the loop
    // below drains the queue until it returns null.
    LogQueue *log = LogQueueOpen(0);
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(folder.Path("data.dat").c_str(), c.flags, &error, nullptr);
    bool logged = false;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(log, &severity))
      logged |= std::u16string(line).find(u"moved to") != std::u16string::npos;
    LogQueueClose(log);
    EXPECT_EQ(logged, c.movedTo != nullptr);
    if (c.keepOlder) {
      EXPECT_EQ(folder.Read("data.dat.bad"), older);
    }
    if (c.movedTo) {
      EXPECT_EQ(folder.Read(c.movedTo), c.content);
    } else {
      // Rows that move nothing never start with an older file there, so finding this name would
      // mean an unwanted move.
      EXPECT_FALSE(folder.Exists("data.dat.bad"));
    }
    if (c.error) {
      EXPECT_FALSE(archive);
      EXPECT_EQ(error, c.error);
      // A failed read-only open must neither create the missing file nor remove the one that
      // exists.
      EXPECT_EQ(folder.Exists("data.dat"), c.exists);
      if (c.exists) {
        EXPECT_EQ(folder.Read("data.dat"), c.content);
      }
      continue;
    }
    ASSERT_TRUE(archive) << error;
    // The new archive works.
    WriteId(archive, 1, 0, Text("new"));
    EXPECT_TRUE(FileArchiveExists(archive, 1, 0));
    // The row for a bare header opens for writing only, and reading through that handle would be
    // denied.
    if (c.flags & FILE_OPEN_READ) {
      HFile file = FileOpenArchiveId(archive, 1, 0, FILE_OPEN_READ, nullptr);
      ASSERT_TRUE(file);
      EXPECT_EQ(Locked(file), Text("new"));
      HandleClose(file);
    }
    HandleClose(archive);
    // The folder goes away at the end of the iteration, so the archive must have let go of its
    // file by then.
    EXPECT_TRUE(folder.WaitUnlocked("data.dat"));
  }
}

TEST(FileArchive, OpenErrors) {
  ScratchFolder folder;
  uint32_t error = 0;
  EXPECT_FALSE(ArchiveOpen(u"", FILE_OPEN_READ, &error, nullptr));
  EXPECT_EQ(error, FILE_ERROR_BAD_PATH);
  std::u16string missingFolder = folder.Path("none") + u"\\data.dat";
  // Even a writable open, which would create the file, does not create the folder it belongs in.
  EXPECT_FALSE(ArchiveOpen(missingFolder.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr));
  EXPECT_EQ(error, FILE_ERROR_BAD_PATH);
  // The same path as a loose file and as an archive at once.
  folder.Write("loose", Text("x"));
  HFile loose = FileOpen(folder.Path("loose").c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(loose);
  // Both opens only read, but a path cannot be served as a loose file and as an archive together,
  // so the second is refused.
  EXPECT_FALSE(ArchiveOpen(folder.Path("loose").c_str(), FILE_OPEN_READ, &error, nullptr));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  HandleClose(loose);
}

// The archive a client reads may be missing or read-only: its opens fail and
// say why.
TEST(FileArchive, OpensTheArchiveCannotServeFail) {
  ScratchFolder folder;
  std::u16string path = folder.Path("a.dat");
  HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  ASSERT_TRUE(archive);
  HandleClose(archive);
  // The close ends in the background; without this wait the read-only open could meet the archive
  // while it is still held.
  folder.WaitUnlocked("a.dat");
  HArchive readOnly = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
  ASSERT_TRUE(readOnly);
  // An open asking for both kinds of access is refused as a whole and not reduced to reading. The
  // first row relies on no default archive being alive at this point.
  struct Case {
    const char *name;
    HArchive archive;
    uint32_t flags;
    uint32_t error;
  } cases[] = {
      {"no default archive", nullptr, FILE_OPEN_READ, FILE_ERROR_NOT_FOUND},
      {"write to a read-only archive", readOnly, FILE_OPEN_WRITE, FILE_ERROR_ACCESS_DENIED},
      {"read and write", readOnly, FILE_OPEN_READ | FILE_OPEN_WRITE, FILE_ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t error = 0;
    EXPECT_FALSE(FileOpenArchiveId(c.archive, 1, 2, c.flags, &error));
    EXPECT_EQ(error, c.error);
  }
  uint32_t error = 0;
  EXPECT_FALSE(FileOpenId(1, FILE_OPEN_READ, &error));
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
  EXPECT_FALSE(FileOpen(IdPath(1).c_str(), FILE_OPEN_READ, &error));
  EXPECT_FALSE(FileArchiveExists(readOnly, 1, 2));
  HandleClose(readOnly);
}

// A handle on a file whose folder is gone already, so that a death test's
// child leaves nothing behind; the open file lives on.
HFile Scratch(uint32_t flags) {
  ScratchFolder folder;
  folder.Write("f", Bytes{1, 2, 3});
  // The handle is made before the folder's destructor runs, and on POSIX systems an open file
  // stays usable after its name is removed.
  return FileOpen(folder.Path("f").c_str(), flags, nullptr);
}

// An archive holding file 1, opened with `flags`, whose folder is gone.
HArchive ScratchArchive(uint32_t flags) {
  ScratchFolder folder;
  std::u16string path = folder.Path("a.dat");
  HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
  WriteId(archive, 1, 0, {1, 2, 3});
  HandleClose(archive);
  // Needed before the second open, which may ask for less access than the one that created the
  // archive.
  folder.WaitUnlocked("a.dat");
  return ArchiveOpen(path.c_str(), flags, nullptr, nullptr);
}

TEST(FileDeathTest, Misuse) {
  // In this style the test program is started afresh for each death test instead of only being
  // forked, which matters because the file code runs worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t bytes;
  char16_t out[FILE_ID_PATH_CHARS];
  // Each pattern is matched against the child's error output and names the asserted condition, so
  // renaming a parameter or member in an assertion breaks the match. Ids start at 1, which makes 0
  // misuse.
  EXPECT_DEATH(FileIdToPath(0, out), "fileId");
  EXPECT_DEATH(ExtractArchiveFileId(nullptr, nullptr), "data");
  EXPECT_DEATH(FileOpen(nullptr, FILE_OPEN_READ, nullptr), "path");
  EXPECT_DEATH(FileLock(nullptr, &bytes), "filePtr");
  EXPECT_DEATH(FileLock(Scratch(FILE_OPEN_READ), nullptr), "bytes");
  EXPECT_DEATH(FileLock(Scratch(FILE_OPEN_WRITE), &bytes), "m_flags & FILE_OPEN_READ");
  EXPECT_DEATH(FileIsReadComplete(Scratch(FILE_OPEN_WRITE)), "m_flags & FILE_OPEN_READ");
  EXPECT_DEATH(FileWrite(Scratch(FILE_OPEN_READ), "x", 1), "m_flags & FILE_OPEN_WRITE");
  EXPECT_DEATH(FileWrite(Scratch(FILE_OPEN_WRITE), nullptr, 1), "buffer");
  EXPECT_DEATH(FileUnlock(Scratch(FILE_OPEN_READ), nullptr), "m_lockCount");
  EXPECT_DEATH(
      {
        HFile file = Scratch(FILE_OPEN_READ);
        FileLock(file, &bytes);
        HandleClose(file);
      },
      "!m_lockCount");

  // Archives.
  EXPECT_DEATH(FileArchiveExists(nullptr, 1, 0), "archivePtr");
  // The pattern is a regular expression, so the parentheses of the asserted condition need
  // escaping.
  EXPECT_DEATH(ArchiveOpen(IdPath(1).c_str(), FILE_OPEN_READ, nullptr, nullptr),
               "!ExtractArchiveFileId\\(path, 0\\)");
  // A valid handle of the wrong kind: a loose file has no archive behind it.
  EXPECT_DEATH(FileSetDefaultArchive(Scratch(FILE_OPEN_READ)), "m_archive");
  EXPECT_DEATH(FileOpenArchiveId(ScratchArchive(FILE_OPEN_READ), 0, 0, FILE_OPEN_READ, nullptr), "fileId");
  EXPECT_DEATH(
      {
        HArchive archive = ScratchArchive(FILE_OPEN_READ);
        uint32_t lowest;
        FileArchiveGetIdRange(archive, 1, &lowest, nullptr);
      },
      "highestFileId");
  // The default archive may be set only before any other context exists, so the context is created
  // first to trip the check.
  EXPECT_DEATH(
      {
        HArchive archive = ScratchArchive(FILE_OPEN_READ);
        PropContextSet(PropContextCreate(PROP_CONTEXT_BARE));
        FileSetDefaultArchive(archive);
      },
      "PropIsDefault");
}

}  // namespace
