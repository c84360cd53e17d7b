// Map files in the archive: stream 0 holds the file as shipped (Stripped),
// stream 1 the Bloated copy this machine made from it.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/map/mapdata.h"

namespace {

// Only the Bloated stream is written here. The shipped one is opened for reading alone, so a
// Bloated copy can be made again from it.
constexpr uint32_t STREAM_SHIPPED = 0;
constexpr uint32_t STREAM_BLOATED = 1;

// Loads the file's Bloated copy (an archive id) or the loose file.
MapData *LoadAttempt(const char16_t *fileName, uint32_t fileId, uint32_t type, uint32_t reserved,
                     TArray<uint8_t> *cache, MsProgress *progress) {
  uint32_t error = 0;
  // An archive file that was never bloated has no stream 1, so the open fails and null is returned
  // without a message; the caller takes that as the sign to bloat it.
  HFile file = fileId ? FileOpenArchiveId(nullptr, fileId, STREAM_BLOATED, FILE_OPEN_READ, &error)
                      : FileOpen(fileName, FILE_OPEN_READ, &error);
  if (!file)
    return nullptr;
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  MapData *map = nullptr;
  // The cache takes a copy because the locked bytes go away below. It is filled before the load,
  // so it holds the file's bytes whether or not they load.
  if (cache) {
    cache->SetCount(0);
    if (data)
      cache->Append(static_cast<const uint8_t *>(data), bytes);
  }
  // An empty file is a damaged one, not a caller's fault.
  if (data && bytes)
    map = MapDataLoad(type, fileName, reserved, bytes, data, progress);
  FileUnlock(file, data);
  HandleClose(file);
  return map;
}

// True only when stream 1 has been opened for writing and given a new copy. A missing or empty
// shipped stream gives false.
bool RebloatShipped(uint32_t fileId, uint32_t type) {
  uint32_t error = 0;
  HFile file = FileOpenArchiveId(nullptr, fileId, STREAM_SHIPPED, FILE_OPEN_READ, &error);
  if (!file)
    return false;
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  bool ok = false;
  if (data && bytes) {
    // A progress of its own, so the conversion does not move the one the caller is showing for the
    // load.
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out(256);
    ok = MapRebloatFile(fileId, type, bytes, data, &out, &progress);
  }
  FileUnlock(file, data);
  HandleClose(file);
  return ok;
}

}  // namespace

// The slot is tested first, so EventIsPlayback is not called when there is no event context.
bool MapIsPlayback() {
  return PropContextGetSlot(PROP_SLOT_EVENT) && EventIsPlayback();
}

// Takes the map from a filled cache, from the name "(null)" or from the file, in that order. On
// failure it returns null, and making a default map is left to the caller.
MapData *MapLoadFile(const char16_t *fileName, uint32_t type, uint32_t reserved,
                     TArray<uint8_t> *cache, MsProgress *progress) {
  ASSERT_MSG(fileName, "filename");
  // A filled cache is the only source tried: if its bytes do not load, the file is not opened.
  if (cache && cache->Count()) {
    if (MapData *map =
            MapDataLoad(type, fileName, reserved, cache->Count(), cache->Ptr(), progress))
      return map;
  } else if (!StrCmp(fileName, u"(null)")) {
    float dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
    MapData *map = MapDataCreate(type, dims, progress);
    ASSERT_MSG(map, "map");
    return map;
  } else {
    uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    char16_t shown[16];
    // For an archive file, attempt 1 reads stream 1, a failure rebuilds it from stream 0, and
    // attempt 2 reads the result. A loose file gets one attempt.
    for (uint32_t attempt = 1; attempt <= 2; ++attempt) {
      if (MapData *map = LoadAttempt(fileName, fileId, type, reserved, cache, progress))
        return map;
      if (!fileId || attempt != 1)
        break;
      LogMsg(1, u"Map file '%s' failed to load.  Attempting to re-bloat.",
             MapDisplayName(fileName, shown));
      if (!RebloatShipped(fileId, type))
        break;
    }
  }
  // The final error is kept quiet during playback, while the re-bloat notice above is logged
  // either way.
  if (!MapIsPlayback()) {
    char16_t shown[16];
    LogMsg(2, u"Map '%s' failed to load", MapDisplayName(fileName, shown));
  }
  return nullptr;
}

// The conversion finishes in memory before stream 1 is opened for writing, so a failed one leaves
// the existing copy alone. If the open fails, out still holds the converted bytes.
bool MapRebloatFile(uint32_t fileId, uint32_t type, uint32_t bytes, const void *data,
                    TArray<uint8_t> *out, MsProgress *progress) {
  ASSERT(out);
  // The converter wants a name for its messages, and this one is shown as the file's id.
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  out->SetCount(0);
  if (!MapDataConvert(path, bytes, data, type, MAP_STAGE_BLOAT, progress, out, nullptr, nullptr))
    return false;
  uint32_t error = 0;
  HFile file = FileOpenArchiveId(nullptr, fileId, STREAM_BLOATED, FILE_OPEN_WRITE, &error);
  if (!file) {
    if (!MapIsPlayback()) {
      char16_t shown[16];
      LogMsg(2, u"Map '%s' could not be opened for writing", MapDisplayName(path, shown));
    }
    return false;
  }
  FileWrite(file, out->Ptr(), out->Count());
  HandleClose(file);
  return true;
}

bool MapRebloatDownload(uint32_t fileId, uint32_t bytes, const void *data, TArray<uint8_t> *out,
                        MsProgressProc callback, void *user) {
  MsProgress progress;
  MsProgressInit(&progress, callback, user);
  TArray<uint8_t> local(256);
  // Without a buffer from the caller the bytes go through local and remain only in stream 1.
  return MapRebloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, out ? out : &local, &progress);
}
