// Puts files into a data archive by file id, as the client reads them.
//
//     yv_arcput ARCHIVE [--stream N] FOLDER [[--stream N] FOLDER]...
//
// Every file of each folder whose name begins with a decimal file id
// ("134710.dds", "5001") becomes a stream of that id: stream 0, or the one
// the last --stream before the folder names (2 for model files made ready
// to load); other files are left out. The archive is created when missing. Exit code 0 when every file was
// written, 1 on a usage or write error.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"

namespace {

bool ReadAll(const std::string &path, std::vector<uint8_t> *out) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file)
    return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    out->insert(out->end(), buffer, buffer + n);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// The id a name begins with, or 0.
uint32_t IdOf(const char *name) {
  uint64_t id = 0;
  const char *p = name;
  for (; *p >= '0' && *p <= '9'; ++p) {
    id = id * 10 + (uint64_t)(*p - '0');
    if (id > FILE_ID_PATH_MAX)
      return 0;
  }
  if (p == name || (*p && *p != '.'))
    return 0;
  return (uint32_t)id;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: yv_arcput ARCHIVE [--stream N] FOLDER...\n");
    return 1;
  }
  char16_t path[MAX_PATH];
  if (!PathFromNative(path, argv[1], MAX_PATH)) {
    fprintf(stderr, "yv_arcput: %s: path too long\n", argv[1]);
    return 1;
  }
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  if (!archive) {
    fprintf(stderr, "yv_arcput: %s: cannot open (error %u)\n", argv[1], error);
    return 1;
  }
  int code = 0;
  struct Written {
    uint32_t id, stream;
  };
  std::vector<Written> written;
  uint32_t stream = 0;
  for (int a = 2; a < argc; ++a) {
    if (!strcmp(argv[a], "--stream") && a + 1 < argc) {
      stream = (uint32_t)strtoul(argv[++a], nullptr, 10);
      continue;
    }
    DIR *dir = opendir(argv[a]);
    if (!dir) {
      fprintf(stderr, "yv_arcput: %s: no such folder\n", argv[a]);
      code = 1;
      continue;
    }
    while (dirent *entry = readdir(dir)) {
      uint32_t id = IdOf(entry->d_name);
      if (!id)
        continue;
      std::string name = std::string(argv[a]) + "/" + entry->d_name;
      std::vector<uint8_t> bytes;
      HFile file = nullptr;
      if (!ReadAll(name, &bytes) ||
          !(file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_WRITE, &error))) {
        fprintf(stderr, "yv_arcput: %s: not written\n", name.c_str());
        code = 1;
        continue;
      }
      FileWrite(file, bytes.data(), (uint32_t)bytes.size());
      HandleClose(file);
      written.push_back({id, stream});
    }
    closedir(dir);
  }
  HandleClose(archive);
  // Read back from a fresh open: the writes are done and the archive holds
  // them once that open sees every id.
  archive = ArchiveOpen(path, FILE_OPEN_READ, &error, nullptr);
  if (!archive) {
    fprintf(stderr, "yv_arcput: %s: cannot reopen (error %u)\n", argv[1], error);
    return 1;
  }
  for (const Written &w : written) {
    if (!FileArchiveExists(archive, w.id, w.stream)) {
      fprintf(stderr, "yv_arcput: file %u stream %u is missing after the write\n", w.id,
              w.stream);
      code = 1;
    }
  }
  HandleClose(archive);
  printf("%zu files written\n", written.size());
  return code;
}
