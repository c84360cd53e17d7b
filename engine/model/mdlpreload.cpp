// Preloading: model files named ahead of their use are read by the archive
// in the background; each tick makes the models whose reads completed, and
// at most 32 entries with a made model stay, the oldest dropped first.
#include <list>
#include <unordered_map>

#include "engine/model/mdlload_internal.h"

namespace {

enum : uint32_t {
  STREAM_MODEL = 2,
  MAX_DONE = 32,
};

struct PreloadEntry {
  uint32_t fileId;
  HFile file;
  HModel model;
  bool pending;
};

// The age list holds the entries, oldest first; the table finds them.
std::list<PreloadEntry> &Age() {
  static std::list<PreloadEntry> s_age;
  return s_age;
}
std::unordered_map<uint32_t, std::list<PreloadEntry>::iterator> &Table() {
  static std::unordered_map<uint32_t, std::list<PreloadEntry>::iterator> s_table;
  return s_table;
}

void TryMake(PreloadEntry *entry) {
  if (!entry->pending || !FileIsReadComplete(entry->file))
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(entry->fileId, path);
  static const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};
  entry->model = ModelCreateDefault(path, ORIGIN);
  entry->pending = false;
  HandleClose(entry->file);
  entry->file = nullptr;
}

void Remove(std::list<PreloadEntry>::iterator it) {
  HandleCloseSafe(it->file);
  HandleCloseSafe(it->model);
  Table().erase(it->fileId);
  Age().erase(it);
}

}  // namespace

uint32_t ModelPreload(const char16_t *fileName) {
  uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
  if (!fileId)
    return 1;
  auto found = Table().find(fileId);
  if (found != Table().end()) {
    auto it = found->second;
    TryMake(&*it);
    Age().splice(Age().end(), Age(), it);
    return it->model ? 1 : 0;
  }
  if (ModelFindLoaded(MODEL_FILE_GEOMETRY, fileName) ||
      !FileArchiveExists(nullptr, fileId, STREAM_MODEL))
    return 1;
  // A stream that cannot be opened makes no entry: it would never finish.
  HFile file = FileOpenArchiveId(nullptr, fileId, STREAM_MODEL, FILE_OPEN_READ, nullptr);
  if (!file)
    return 1;
  Age().push_back({fileId, file, nullptr, true});
  auto it = std::prev(Age().end());
  Table()[fileId] = it;
  TryMake(&*it);
  return it->model ? 1 : 0;
}

void ModelPreloadTick() {
  for (PreloadEntry &entry : Age())
    TryMake(&entry);
  for (auto it = Age().begin(); it != Age().end() && Age().size() > MAX_DONE;) {
    auto next = std::next(it);
    if (!it->pending)
      Remove(it);
    it = next;
  }
}

void ModelPreloadRelease() {
  while (!Age().empty())
    Remove(Age().begin());
}

uint32_t ModelPreloadCount() {
  return (uint32_t)Age().size();
}
