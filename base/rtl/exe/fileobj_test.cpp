/*
 * Exercises the file object calls on real files in a scratch folder and checks both the bytes left
 * on disk and the operations asked of the I/O layer. Most tests open a path, lock or write its
 * content, release the references they took, and then wait with WaitClosed before they look at the
 * file, because writes and the close finish in the background. The ExeFile calls are made without
 * the file lock, while the throttle, the outstanding byte count and bare buffers are touched
 * between FileLockEnter and FileLockLeave.
 */
#include "base/rtl/exe/fileobj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "base/rtl/exe/filetest_test.h"
#include "base/rtl/log.h"

namespace {

// Copies the content, so the result outlives the unlock. The two bytes past the end are read even
// for size 0, so an empty file must lock to a real pointer too.
Bytes LockedBytes(CStandaloneFile *file) {
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)ExeFileLock(file, &bytes);
  Bytes content(data, data + bytes);
  // Any content also reads as terminated text.
  EXPECT_EQ(data[bytes], 0);
  // A char16_t terminator is two bytes wide; a single zero would end narrow text only.
  EXPECT_EQ(data[bytes + 1], 0);
  ExeFileUnlock(data);
  return content;
}

// Reads on after a match until the queue is empty, so a second call sees just the lines logged
// since. The whole line has to match, not a part of it.
bool LogSaw(LogQueue *queue, const std::u16string &line) {
  bool seen = false;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(queue, &severity))
    seen |= line == text;
  return seen;
}

// Widens char by char, which is right for ASCII only; here it gets decimal digits.
std::u16string Ascii(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

// Without an error pointer the code goes to a local that is dropped, so ExeFileOpen gets a valid
// address either way.
CStandaloneFile *Open(const std::u16string &path, uint32_t flags, uint32_t *error = nullptr) {
  uint32_t ignored;
  return ExeFileOpen(path.c_str(), flags, error ? error : &ignored);
}

TEST(FileObject, ReadsWholeFiles) {
  ScratchFolder folder;
  // 70000 does not fit 16 bits: a size cut to them would show up as 70000 - 65536 = 4464.
  for (uint32_t size : {0u, 1u, 70000u}) {
    SCOPED_TRACE(size);
    Bytes content = MakeData(size, size);
    folder.Write("f", content);
    std::u16string path = folder.Path("f");
    CStandaloneFile *file = Open(path, FILE_OPEN_READ);
    ASSERT_TRUE(file);
    if (!size) {
      EXPECT_TRUE(ExeFileIsReadComplete(file));  // nothing to read: ready at once
    }
    EXPECT_EQ(LockedBytes(file), content);
    // The lock had to wait for the content, so the read is over by now. Before the lock it may
    // still be running, which is why just the empty file is checked there.
    EXPECT_TRUE(ExeFileIsReadComplete(file));
    EXPECT_EQ(ExeFileGetSize(file), size);
    ExeFileRelease(file);
    // The next round rewrites the same path, so the object of this round must be gone first.
    ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));
    EXPECT_EQ(folder.Read("f"), content);  // reading never changes the file
  }
}

TEST(FileObject, OnePathOneObject) {
  ScratchFolder folder;
  folder.Write("a", ToBytes("lower"));
  folder.Write("A", ToBytes("UPPER"));
  CStandaloneFile *first = Open(folder.Path("a"), FILE_OPEN_READ);
  // Asks for writing as well and still joins the first object: sharing goes by path, not by equal
  // flags.
  CStandaloneFile *second = Open(folder.Path("a"), FILE_OPEN_READ | FILE_OPEN_WRITE);
  // Names that differ by case are different files here.
  CStandaloneFile *other = Open(folder.Path("A"), FILE_OPEN_READ);
  ASSERT_TRUE(first && other);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(LockedBytes(first), ToBytes("lower"));
  EXPECT_EQ(LockedBytes(other), ToBytes("UPPER"));

  // The object lives until its last opener lets go.
  uint32_t error = 0;
  // Two opens took two references, so this release leaves one: the delete is refused and the
  // content can still be locked. The same delete succeeds once the second reference is gone and
  // the close is done.
  ExeFileRelease(first);
  EXPECT_FALSE(ExeFileDelete(folder.Path("a").c_str(), &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  EXPECT_EQ(LockedBytes(second), ToBytes("lower"));
  ExeFileRelease(second);
  ExeFileRelease(other);
  ASSERT_TRUE(WaitClosed(folder.Path("a"), FILE_KIND_LOOSE));
  EXPECT_TRUE(ExeFileDelete(folder.Path("a").c_str(), &error));
  EXPECT_FALSE(folder.Exists("a"));
  EXPECT_TRUE(folder.Exists("A"));
}

TEST(FileObject, OpenErrors) {
  ScratchFolder folder;
  folder.Write("shared", ToBytes("x"));
  uint32_t error = 0;
  EXPECT_FALSE(Open(folder.Path("missing"), FILE_OPEN_READ, &error));
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
  // Opening for writing makes a missing file but not a missing folder, hence a bad path here
  // rather than not found.
  EXPECT_FALSE(Open(folder.Path("nofolder/f"), FILE_OPEN_WRITE, &error));
  EXPECT_EQ(error, FILE_ERROR_BAD_PATH);
  // Deleting a missing file reports access denied, not the not found that an open gives.
  EXPECT_FALSE(ExeFileDelete(folder.Path("missing").c_str(), &error));
  EXPECT_EQ(error, FILE_ERROR_ACCESS_DENIED);

  // Opened only for shared reading: readers share it, writers are refused
  // with the I/O layer's reason, and the file is left alone.
  CStandaloneFile *reader = Open(folder.Path("shared"), FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
  ASSERT_TRUE(reader);
  // Takes a second reference, dropped on the next line. The first one keeps the file open for
  // shared reading while the writer is refused.
  EXPECT_EQ(Open(folder.Path("shared"), FILE_OPEN_READ), reader);
  ExeFileRelease(reader);
  EXPECT_FALSE(Open(folder.Path("shared"), FILE_OPEN_WRITE, &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  ExeFileRelease(reader);
  ASSERT_TRUE(WaitClosed(folder.Path("shared"), FILE_KIND_LOOSE));
  EXPECT_EQ(folder.Read("shared"), ToBytes("x"));
}

// Content is read whole into one buffer: a file larger than that is refused
// for reading with its own error, and stays open for writing.
TEST(FileObject, FilesTooLargeToHoldAreRefusedForReading) {
  // Sizes that go wrong when narrowed: 0x80000000 is negative as a signed 32-bit number,
  // 0x100000000 cut to 32 bits is 0, and 0x140000000 cut the same way is 0x40000000, which would
  // pass for a plain gigabyte.
  const uint64_t sizes[] = {FILE_CONTENT_MAX_BYTES + 1ull, 0x80000000ull, 0xC0000000ull,
                            0xFFFFFFFFull, 0x100000000ull, 0x140000000ull};
  ScratchFolder folder;
  for (uint64_t size : sizes) {
    SCOPED_TRACE(size);
    Resize(folder, "huge", 0);
    Resize(folder, "huge", size);
    std::u16string path = folder.Path("huge");
    LogQueue *log = LogQueueOpen(0);
    uint32_t error = 0;
    EXPECT_FALSE(Open(path, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_TOO_LARGE);
    // Adding the write flag does not help: asking to read is enough to be refused.
    EXPECT_FALSE(Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
    EXPECT_EQ(error, FILE_ERROR_TOO_LARGE);
    EXPECT_TRUE(LogSaw(log, path + u" is too large to read (" + Ascii(std::to_string(size)) + u" bytes)"));
    LogQueueClose(log);

    CStandaloneFile *writer = Open(path, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(writer);
    EXPECT_EQ(ExeFileGetSize(writer), size);
    ExeFileRelease(writer);
    ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));
    // A writer that wrote nothing must not cut or empty the file when it closes.
    EXPECT_EQ(FileSize(folder, "huge"), size);
  }
}

// Every write replaces the whole content; what the file holds once closed,
// and the operations the writes asked for.
TEST(FileObject, WritesReplaceTheContent) {
  typedef std::vector<IoRecorder::Op> Ops;
  const uint64_t KEEP = IO_FILE_DONT_TRUNCATE;
  struct Case {
    const char *name;
    std::string before;
    std::string content;
    bool ordered;
    // Ordered growth from 3 to 10 bytes writes the 7 bytes past the old end first, then flushes,
    // and only then replaces the 3 old bytes at the front. An empty file has no old bytes to hold
    // back, so one write does. An ordered shrink passes the new size, 3, to a flush, while a plain
    // shrink issues no flush and gets its size at the close.
    std::vector<std::tuple<uint32_t, uint64_t, uint32_t>> ops;  // code, offset or size, bytes
  } cases[] = {
      {"grow", "abc", "0123456789", false, {{NOTIFY_FILE_WRITE, 0, 10}}},
      {"shrink, cut at close", "0123456789", "abc", false, {{NOTIFY_FILE_WRITE, 0, 3}}},
      {"same size, ordered", "abc", "xyz", true, {{NOTIFY_FILE_WRITE, 0, 3}}},
      {"ordered growth: tail, flush, head", "abc", "0123456789", true,
       {{NOTIFY_FILE_WRITE, 3, 7}, {NOTIFY_FILE_FLUSH, KEEP, 0}, {NOTIFY_FILE_WRITE, 0, 3}}},
      {"ordered growth of an empty file", "", "0123", true, {{NOTIFY_FILE_WRITE, 0, 4}}},
      {"ordered shrink sets the size", "0123456789", "abc", true,
       {{NOTIFY_FILE_WRITE, 0, 3}, {NOTIFY_FILE_FLUSH, 3, 0}}},
      {"ordered to empty", "0123", "", true, {{NOTIFY_FILE_FLUSH, 0, 0}}},
      {"empty, not ordered", "0123", "", false, {}},
  };
  ScratchFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("w", ToBytes(c.before));
    std::u16string path = folder.Path("w");
    Ops ops;
    {
      // Has to exist before the open, which is where the completion hook is passed on, and until
      // the close is done, so that late operations are recorded too.
      IoRecorder recorder;
      CStandaloneFile *file = Open(path, FILE_OPEN_WRITE);
      ASSERT_TRUE(file);
      ExeFileWrite(file, c.content.data(), (uint32_t)c.content.size(), c.ordered);
      ExeFileRelease(file);
      ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));
      ops = recorder.Ops();
    }
    EXPECT_EQ(folder.Read("w"), ToBytes(c.content));
    // Stops the test on a mismatch, since the loop below uses the same index for both lists and
    // would run past the shorter one.
    ASSERT_EQ(ops.size(), c.ops.size());
    for (size_t i = 0; i < ops.size(); ++i) {
      EXPECT_EQ(ops[i].code, std::get<0>(c.ops[i])) << i;
      EXPECT_EQ(ops[i].offset, std::get<1>(c.ops[i])) << i;
      EXPECT_EQ(ops[i].bytes, std::get<2>(c.ops[i])) << i;
    }
  }
}

TEST(FileObject, QuickWritesRunOneAfterTheOther) {
  ScratchFolder folder;
  std::u16string path = folder.Path("q");
  std::vector<IoRecorder::Op> ops;
  Bytes content = MakeData(7, 1 << 20);
  uint32_t sizes[8];
  {
    IoRecorder recorder;
    CStandaloneFile *file = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    for (uint32_t i = 0; i < 8; ++i) {
      // Sizes differ so that each recorded operation can be matched to its write. They also
      // shrink: the last is 1048576 - 7 * 4096 = 1019904 bytes, so the longer file left by the
      // earlier writes must be cut to that.
      sizes[i] = (1 << 20) - 4096 * i;
      ExeFileWrite(file, content.data(), sizes[i], false);
    }
    // The content is the last one at once.
    EXPECT_EQ(LockedBytes(file), Bytes(content.begin(), content.begin() + sizes[7]));
    ExeFileRelease(file);
    ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));
    ops = recorder.Ops();
  }
  EXPECT_EQ(folder.Read("q"), Bytes(content.begin(), content.begin() + sizes[7]));
  // A write that is still waiting is not dropped when a newer one replaces its content: all eight
  // reach the I/O layer.
  ASSERT_EQ(ops.size(), 8u);
  // Each starts only once the one before it has completed.
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(ops[i].code, NOTIFY_FILE_WRITE);
    EXPECT_EQ(ops[i].bytes, sizes[i]);
    EXPECT_EQ(ops[i].busy, 0u) << i;
  }
}

TEST(FileObject, WriteWhileTheReadRuns) {
  ScratchFolder folder;
  Bytes before = MakeData(1, 1 << 20), after = ToBytes("new");
  folder.Write("r", before);
  std::u16string path = folder.Path("r");
  CStandaloneFile *file = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(file);
  uint32_t bytes;
  const void *old = ExeFileLock(file, &bytes);  // holds the first content
  ExeFileWrite(file, after.data(), (uint32_t)after.size(), false);
  EXPECT_EQ(LockedBytes(file), after);
  // The write put new content beside the locked one instead of over it, so the old pointer still
  // shows the first megabyte until its unlock.
  EXPECT_EQ(Bytes((const uint8_t *)old, (const uint8_t *)old + bytes), before);
  ExeFileUnlock(old);
  ExeFileRelease(file);
  ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));
  EXPECT_EQ(folder.Read("r"), after);
}

TEST(FileObject, ThrottleHoldsOpensUntilWritesDrain) {
  ScratchFolder folder;
  Bytes data = MakeData(3, 1 << 20);
  CStandaloneFile *file = Open(folder.Path("t"), FILE_OPEN_WRITE);
  ASSERT_TRUE(file);
  FileLockEnter();
  // With a limit of one byte, a megabyte still being written is enough to hold the next open. Once
  // that open returns, the outstanding count must be back to 0.
  FileSetThrottle(1);
  FileLockLeave();
  for (int i = 0; i < 3; ++i) {
    ExeFileWrite(file, data.data(), (uint32_t)data.size(), false);
    CStandaloneFile *again = Open(folder.Path("t"), FILE_OPEN_WRITE);
    FileLockEnter();
    EXPECT_EQ(FileOutstandingBytes(), 0u);
    FileLockLeave();
    ExeFileRelease(again);
  }
  FileLockEnter();
  // The throttle belongs to no single file, so it is put back for the tests that run later in this
  // process.
  FileSetThrottle(0);
  FileLockLeave();
  ExeFileRelease(file);
  ASSERT_TRUE(WaitClosed(folder.Path("t"), FILE_KIND_LOOSE));
  EXPECT_EQ(folder.Read("t"), data);
}

// Readers and a writer on one path from several threads: every lock sees
// one whole content, never a mix.
TEST(FileObject, ThreadsShareOnePath) {
  ScratchFolder folder;
  // Equal lengths and one letter each: a mix of the two cannot equal either, and the size alone
  // gives nothing away.
  Bytes a(50000, 'a'), b(50000, 'b');
  folder.Write("s", a);
  std::u16string path = folder.Path("s");
  // Stays open for the whole test, so the readers join this object and see its current content.
  CStandaloneFile *writer = Open(path, FILE_OPEN_READ | FILE_OPEN_WRITE);
  ASSERT_TRUE(writer);
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        CStandaloneFile *file = Open(path, FILE_OPEN_READ);
        Bytes content = LockedBytes(file);
        if (content != a && content != b)
          ++mixed;
        ExeFileRelease(file);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    // Even rounds write b and odd ones a, so the last, round 199, leaves a in the file. Every
    // third write is ordered, which mixes both kinds in one run.
    const Bytes &next = i % 2 ? a : b;
    ExeFileWrite(writer, next.data(), (uint32_t)next.size(), i % 3 == 0);
  }
  stop = true;
  for (std::thread &t : readers)
    t.join();
  // Read after the joins, when no reader can still add to it.
  EXPECT_EQ(mixed, 0);
  ExeFileRelease(writer);
  ASSERT_TRUE(WaitClosed(path, FILE_KIND_LOOSE));
  EXPECT_EQ(folder.Read("s"), a);
}

// Locked data of a given content, as ExeFileLock hands it out.
const void *LockedData(const Bytes &bytes, CFileBuffer **keep) {
  FileLockEnter();
  CFileBuffer *buffer = FileBufferCreate((uint32_t)bytes.size());
  // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
  // bytes.
  if (!bytes.empty())
    memcpy(buffer->Data(), bytes.data(), bytes.size());
  FileBufferLock(buffer);
  *keep = buffer;  // the creation reference, so the test sees the unlock
  FileLockLeave();
  return buffer->Data();
}

TEST(FileObject, ToText) {
  struct Case {
    const char *name;
    Bytes data;
    uint32_t bytes;  // of data, handed to ExeFileToText
    std::u16string text;
    // Whether the given pointer itself comes back. That happens for bytes that begin with FF FE,
    // which are UTF-16 in the wanted order already; the other cases get a new buffer with the mark
    // in front.
    bool same;
  } cases[] = {
      {"already text", {0xFF, 0xFE, 'h', 0, 'i', 0}, 6, u"\uFEFFhi", true},
      {"swapped", {0xFE, 0xFF, 0, 'h', 0, 'i'}, 6, u"\uFEFFhi", false},
      {"swapped, odd length", {0xFE, 0xFF, 0, 'h', 0}, 5, u"\uFEFFh", false},
      {"narrow", ToBytes("h\xC3\xA9llo"), 6, u"\uFEFFh\u00E9llo", false},
      {"one byte", ToBytes("A"), 1, u"\uFEFFA", false},
      {"empty", {}, 0, u"\uFEFF", false},
      {"only the first bytes", ToBytes("abcXYZ"), 3, u"\uFEFFabc", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CFileBuffer *given;
    const void *data = LockedData(c.data, &given);
    uint32_t chars = 0;
    const char16_t *text = ExeFileToText(data, c.bytes, &chars);
    // The count includes the mark: the 6 narrow bytes of the fourth case hold 5 characters and
    // give 6. In the odd-length case the fifth byte is half a character and is dropped.
    EXPECT_EQ(std::u16string(text, chars), c.text);
    EXPECT_EQ(text[chars], 0);
    EXPECT_EQ(text == data, c.same);
    // The conversion takes over the caller's lock. Returned as is, the data keeps it for the
    // unlock below; converted, the given buffer is already unlocked and the new one carries the
    // lock.
    EXPECT_EQ(given->m_lockCount, c.same ? 1u : 0u);
    ExeFileUnlock(text);
    FileLockEnter();
    FileBufferRelease(given);
    FileLockLeave();
  }
}

// UTF-16 takes twice the bytes of narrow text: content that fits one
// buffer may still be too large to convert.
TEST(FileObject, TextTooLargeToConvertIsTheMarkAlone) {
  // As UTF-16 this many narrow characters would need 0x80000000 bytes, even before the mark is
  // added.
  const uint32_t size = 0x40000000;
  // A gigabyte of content, of which only the first bytes are touched: the
  // rest of the block costs nothing until written.
  FileLockEnter();
  CFileBuffer *buffer = FileBufferCreate(size);
  memcpy(buffer->Data(), "narrow", 6);
  FileBufferLock(buffer);
  // From here the lock alone keeps the buffer alive, so it must not be touched after the
  // conversion has given that lock up.
  FileBufferRelease(buffer);
  FileLockLeave();
  LogQueue *log = LogQueueOpen(0);
  uint32_t chars = 0;
  const char16_t *text = ExeFileToText(buffer->Data(), size, &chars);
  // A refused conversion still gives terminated text that has to be unlocked like any other.
  EXPECT_EQ(chars, 1u);
  EXPECT_EQ(text[0], 0xFEFF);
  EXPECT_EQ(text[1], 0);
  EXPECT_TRUE(LogSaw(log, u"Text of 1073741824 bytes is too large to convert"));
  LogQueueClose(log);
  ExeFileUnlock(text);
}

TEST(FileObjectDeathTest, UnlockingTwiceIsFatal) {
  // This style starts the program anew for the child instead of just forking, which matters in a
  // process with worker threads. The child runs the test from its top and so makes its own folder
  // and file.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder;
  folder.Write("d", ToBytes("data"));
  EXPECT_DEATH(
      {
        CStandaloneFile *file = Open(folder.Path("d"), FILE_OPEN_READ);
        uint32_t bytes;
        const void *data = ExeFileLock(file, &bytes);
        ExeFileUnlock(data);
        ExeFileUnlock(data);
      },
      "m_lockCount > 0");
}

}  // namespace
