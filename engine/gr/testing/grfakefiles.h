// The file layer as the texture loaders see it (GrTextureSetFileProcs):
// files by name, reads that complete when the test says so, and a count of
// opens per name. Install one with FakeFiles::Install and restore the
// previous procedures with Restore.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/grtex2d_internal.h"

struct FakeFiles {
  std::map<std::u16string, std::vector<uint8_t>> files;
  std::map<std::u16string, int> opens;
  bool readsComplete = true;
  std::vector<std::u16string> open;  // index + 1 is the handle
  GrTextureFileProcs prev = {};

  inline static FakeFiles *s_current;

  void Install() {
    s_current = this;
    prev = GrTextureSetFileProcs({Open, IsReadComplete, Lock, Unlock, Close});
  }
  void Restore() { GrTextureSetFileProcs(prev); }

  static HFile Open(const char16_t *path, uint32_t, uint32_t *) {
    FakeFiles &f = *s_current;
    ++f.opens[path];
    if (!f.files.count(path))
      return nullptr;
    f.open.push_back(path);
    return (HFile)(uintptr_t)f.open.size();
  }
  static bool IsReadComplete(HFile) { return s_current->readsComplete; }
  static const void *Lock(HFile file, uint32_t *bytes) {
    const std::vector<uint8_t> &data = s_current->files[s_current->open[(uintptr_t)file - 1]];
    *bytes = (uint32_t)data.size();
    return data.data();
  }
  static void Unlock(HFile, const void *) {}
  static void Close(HFile) {}
};
