#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/os/ospath.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A fresh folder under the temporary folder, removed with its files.
class Folder {
public:
  Folder() {
    std::string pattern = testing::TempDir() + "yvfileapiXXXXXX";
    EXPECT_TRUE(mkdtemp(pattern.data()));
    m_native = pattern;
  }
  ~Folder() {
    std::string command = "rm -rf '" + m_native + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  std::string Native(const char *name) const { return m_native + "/" + name; }
  std::u16string Path(const char *name) const {
    char16_t path[MAX_PATH];
    EXPECT_TRUE(PathFromNative(path, Native(name).c_str(), MAX_PATH));
    return path;
  }
  void Write(const char *name, const Bytes &bytes) const {
    FILE *f = fopen(Native(name).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // The file's bytes once they equal `want` (writes finish in the
  // background), or as they are after five seconds.
  Bytes ReadWhenEqual(const char *name, const Bytes &want) const {
    Bytes bytes;
    for (int i = 0; i < 500; ++i) {
      bytes.clear();
      if (FILE *f = fopen(Native(name).c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
          bytes.push_back((uint8_t)c);
        fclose(f);
      }
      if (bytes == want)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return bytes;
  }

private:
  std::string m_native;
};

Bytes Locked(HFile file) {
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
  Bytes content(data, data + bytes);
  FileUnlock(file, data);
  return content;
}

std::u16string IdPath(uint32_t id, uint32_t stream) {
  char16_t path[FILE_ID_PATH_CHARS] = {1, 1, 1, 1};
  FileIdToPathStream(id, stream, path);
  return path;
}

TEST(FileId, IdsAndTheirPaths) {
  const uint32_t top = FILE_ID_PATH_MAX;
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
    if (c.stream == 0) {
      char16_t plain[FILE_ID_PATH_CHARS];
      FileIdToPath(c.id, plain);
      EXPECT_EQ(std::u16string(plain), c.path);
    }
    uint32_t stream = 99;
    uint32_t id = ExtractArchiveFileId(c.path.c_str(), &stream);
    if (c.path.empty()) {
      EXPECT_EQ(id, 0u);
      continue;
    }
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(stream, c.stream & 0xFF);
    EXPECT_EQ(ExtractArchiveFileId(c.path.c_str(), nullptr), c.id);
  }
  // Every id a path can carry comes back.
  for (uint64_t id = 1; id <= top; id += 9973 * 65280 / 7 + 1) {
    uint32_t stream;
    ASSERT_EQ(ExtractArchiveFileId(IdPath((uint32_t)id, 7).c_str(), &stream), id);
    ASSERT_EQ(stream, 7u);
  }
}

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
  Folder folder;
  std::u16string path = folder.Path("notes.txt");
  Bytes first(70000), second = {'s', 'h', 'o', 'r', 't'};
  for (size_t i = 0; i < first.size(); ++i)
    first[i] = (uint8_t)(i * 7);

  uint32_t error = 0;
  HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
  ASSERT_TRUE(file) << error;
  FileWrite(file, first.data(), (uint32_t)first.size());
  FileWrite(file, second.data(), (uint32_t)second.size());
  EXPECT_TRUE(FileGetImpl(file));
  HandleClose(file);
  // The last content is the whole file: nothing of the longer one is left.
  EXPECT_EQ(folder.ReadWhenEqual("notes.txt", second), second);

  folder.Write("notes.txt", first);
  file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(Locked(file), first);
  EXPECT_TRUE(FileIsReadComplete(file));
  EXPECT_EQ(FileGetSize(file), first.size());
  // The same path opened again shares the object below.
  HFile again = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(FileGetImpl(again), FileGetImpl(file));
  EXPECT_EQ(Locked(again), first);
  HandleClose(again);

  // An open file cannot be deleted; a closed one can, once.
  EXPECT_FALSE(FileDelete(path.c_str(), &error));
  EXPECT_EQ(error, FILE_ERROR_SHARING);
  HandleClose(file);
  bool deleted = false;
  for (int i = 0; i < 500 && !deleted; ++i) {
    deleted = FileDelete(path.c_str(), &error);
    if (!deleted)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the close ends in the background
  }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(FileOpen(path.c_str(), FILE_OPEN_READ, &error), nullptr);
  EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
}

TEST(File, OpenAndDeleteErrors) {
  Folder folder;
  std::u16string missingFolder = folder.Path("none") + u"\\file";
  struct Case {
    const char *name;
    std::u16string path;
    uint32_t error;
  } cases[] = {
      {"empty path", u"", FILE_ERROR_BAD_PATH},
      {"drive", u"C:\\file", FILE_ERROR_BAD_PATH},
      {"missing file", folder.Path("missing"), FILE_ERROR_NOT_FOUND},
      {"missing folder", missingFolder, FILE_ERROR_BAD_PATH},
  };
  for (const Case &c : cases) {
    uint32_t error = 0;
    EXPECT_EQ(FileOpen(c.path.c_str(), FILE_OPEN_READ, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(FileOpen(c.path.c_str(), FILE_OPEN_READ, nullptr), nullptr) << c.name;
  }
  for (const char16_t *path : {u"", u"C:\\file"}) {
    uint32_t error = 0;
    EXPECT_FALSE(FileDelete(path, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_PATH);
  }
}

TEST(File, TextInEveryEncodingComesBackWithTheMark) {
  Folder folder;
  const std::u16string hi = u"\xFEFFhi!";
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
    folder.Write("text", c.bytes);
    HFile file = FileOpen(folder.Path("text").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file) << c.name;
    uint32_t chars = 0;
    const char16_t *text = FileLockText(file, &chars);
    EXPECT_EQ(std::u16string(text, chars), c.text) << c.name;
    EXPECT_EQ(text[chars], 0) << c.name;
    FileUnlock(file, text);
    HandleClose(file);
  }
}

// A handle on a file whose folder is gone already, so that a death test's
// child leaves nothing behind; the open file lives on.
HFile Scratch(uint32_t flags) {
  Folder folder;
  folder.Write("f", {1, 2, 3});
  return FileOpen(folder.Path("f").c_str(), flags, nullptr);
}

TEST(FileDeathTest, Misuse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t bytes;
  char16_t out[FILE_ID_PATH_CHARS];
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
}

}  // namespace
