// What the text fuzz targets share: a thread with a text context, string
// files written to the temporary folder, and a pump that runs the cache
// until a decode has finished.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"

inline void FuzzCheck(bool ok) {
  if (!ok)
    abort();
}

// A fresh property context, made current, for the whole run.
inline void FuzzUseContext() {
  static PropContext *context = [] {
    PropContext *created = PropContextCreate(0);
    PropContextSet(created);
    return created;
  }();
  (void)context;
}

// A loose file in the temporary folder, named for this process.
inline std::u16string FuzzFilePath(const char *name) {
  const char *folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/" + name + "." +
                     std::to_string(getpid());
  return std::u16string(path.begin(), path.end());
}

inline void FuzzWriteFile(const std::u16string &path, const uint8_t *data, size_t size) {
  std::string narrow(path.begin(), path.end());
  FILE *file = fopen(narrow.c_str(), "wb");
  FuzzCheck(file != nullptr);
  if (size)
    FuzzCheck(fwrite(data, 1, size, file) == size);
  fclose(file);
}

inline std::vector<uint8_t> FuzzUtf16Record(const std::u16string &text) {
  std::vector<uint8_t> record(6 + 2 * text.size());
  BytePutLe16(record.data(), (uint16_t)record.size());
  BytePutLe16(record.data() + 2, 0);
  record[4] = 16;
  for (size_t i = 0; i < text.size(); ++i)
    BytePutLe16(record.data() + 6 + 2 * i, text[i]);
  return record;
}

// Runs the cache until the needed list is empty and fn() holds, or a
// generous time has passed; false then.
template <class Fn>
bool FuzzPump(Fn done) {
  for (int round = 0; round < 20000; ++round) {
    TextUpdate(0);
    if (done() && !TextContextGet()->cache.m_needed.Head())
      return true;
    usleep(100);
  }
  return false;
}

inline void FuzzNoDownload(uint32_t) {}
