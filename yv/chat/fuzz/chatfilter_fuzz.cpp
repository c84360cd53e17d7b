// Fuzzing entry of the chat filter: any bytes are a word-list file (the
// player's "ChatFilter.ini" and the server's archive file 10 alike) and a
// chat text. The first byte is the filter level, the next two the file's
// length; the rest after the file is the text, in UTF-16. Nothing may
// assert or read outside the text, and a filtered text keeps its length
// unless it was suppressed.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "yv/chat/chatfilter.h"

namespace {

std::string s_folder, s_archivePath, s_filePath;
char16_t s_folderPath[MAX_PATH];
HArchive s_archive;
uint64_t s_stamp;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz check failed\n");
    abort();
  }
}

const ChatFilterServices SERVICES = {
    [] { return 0u; },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_folderPath, chars); },
    // A new stamp at each input: the file is read every time.
    [](const char16_t *, uint64_t *stamp) {
      *stamp = s_stamp;
      return true;
    },
    [] { return true; },
    [](char16_t *, uint32_t) {},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvchatfuzzXXXXXX";
  Check(mkdtemp(pattern.data()));
  s_folder = pattern;
  s_archivePath = pattern + "/data.dat";
  s_filePath = pattern + "/ChatFilter.ini";
  atexit([] {
    if (s_archive)
      HandleClose(s_archive);
    unlink(s_archivePath.c_str());
    unlink(s_filePath.c_str());
    rmdir(s_folder.c_str());
  });
  char16_t path[MAX_PATH], full[MAX_PATH];
  Check(PathFromNative(path, s_folder.c_str(), MAX_PATH));
  Check(PathFromString(s_folderPath, path, MAX_PATH));
  Check(PathFromNative(path, s_archivePath.c_str(), MAX_PATH));
  Check(PathFromString(full, path, MAX_PATH));
  uint32_t error = 0;
  s_archive = ArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(s_archive != nullptr);
  FileSetDefaultArchive(s_archive);
  ChatFilterSetServices(&SERVICES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  const uint32_t level = data[0] % 4;
  const size_t fileBytes = std::min<size_t>(ByteGetLe16(data + 1), size - 3);
  const uint8_t *file = data + 3;

  FILE *f = fopen(s_filePath.c_str(), "wb");
  Check(f != nullptr);
  fwrite(file, 1, fileBytes, f);
  fclose(f);
  HFile server = FileOpenId(CHAT_FILTER_SERVER_FILE_ID, FILE_OPEN_WRITE, nullptr);
  Check(server != nullptr);
  FileWrite(server, file, (uint32_t)fileBytes);
  HandleClose(server);

  std::vector<char16_t> text;
  for (size_t k = 3 + fileBytes; k + 1 < size; k += 2)
    text.push_back((char16_t)ByteGetLe16(data + k));
  text.push_back(0);
  const uint32_t length = StrLen(text.data());

  ChatFilterForget();
  ++s_stamp;
  ChatFilterText(text.data(), level);
  const uint32_t after = StrLen(text.data());
  Check(after == length || after == 0);
  return 0;
}
