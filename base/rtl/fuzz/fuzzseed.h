// What the fuzz targets share to write their starting inputs. A target run
// with YV_FUZZ_WRITE_SEEDS=<folder> writes small valid inputs made by the
// program's own writers into that folder (named gen-*, replacing those of
// an earlier run) and exits instead of fuzzing. cmake/fuzzseeds.sh runs
// every target that way into its checked-in seed folder.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzseed {

// The folder to write seeds into, or null for a fuzzing run.
inline const char *Folder() {
  const char *folder = getenv("YV_FUZZ_WRITE_SEEDS");
  return folder && folder[0] ? folder : nullptr;
}

// Removes the generated seeds of an earlier run; hand-made edge cases and
// kept failures stay.
inline void Clear(const char *folder) {
  DIR *dir = opendir(folder);
  if (!dir)
    return;
  while (dirent *entry = readdir(dir)) {
    if (!strncmp(entry->d_name, "gen-", 4))
      unlink((std::string(folder) + "/" + entry->d_name).c_str());
  }
  closedir(dir);
}

inline void Write(const char *folder, const std::string &name, const void *data, size_t bytes) {
  std::string path = std::string(folder) + "/gen-" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data, 1, bytes, f) != bytes || fclose(f)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
}

inline void Write(const char *folder, const std::string &name, const std::vector<uint8_t> &data) {
  Write(folder, name, data.data(), data.size());
}

// Prefixed with the target's control bytes.
inline void Write(const char *folder, const std::string &name,
                  std::initializer_list<uint8_t> prefix, const void *data, size_t bytes) {
  std::vector<uint8_t> all(prefix);
  all.insert(all.end(), (const uint8_t *)data, (const uint8_t *)data + bytes);
  Write(folder, name, all);
}

}  // namespace fuzzseed
