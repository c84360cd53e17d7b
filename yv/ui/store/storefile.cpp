// The store's file prefetch: each picture a page will show is asked of the
// downloader once while the store is open, opened as it arrives and
// announced with STORE_MSG_FILE_READY once readable.
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "yv/download/download.h"
#include "yv/ui/store/store.h"
#include "yv/ui/store/storecart_internal.h"

namespace {

const StoreFileServices DEFAULT_SERVICES = {
    DnRequestFiles,
    [](uint32_t fileId) { return FileOpenId(fileId, FILE_OPEN_READ, nullptr); },
    FileIsReadComplete,
    HandleClose,
};
const StoreFileServices *s_services = &DEFAULT_SERVICES;

const StoreFileServices &Svc() {
  return *s_services;
}

enum : uint32_t {
  FILE_SLOTS = 8,
  FILE_MOST_SLOTS = 1024,
};

struct StoreFileRec : THashKeyVal {
  HFile file = nullptr;
  uint32_t ready = 0;
  THashLink link;
};

// Lives for the process; its records only while the store is open.
struct StoreFileTable : THashTable<StoreFileRec, THashKeyVal> {
  StoreFileTable() {
    const StoreFileRec probe;
    SetLinkOffset((uint32_t)((const char *)&probe.link - (const char *)&probe), FILE_SLOTS);
    m_maxSlots = FILE_MOST_SLOTS;
  }
} s_storeFiles;

StoreFileRec *FindOrRequest(uint32_t fileId) {
  StoreFileRec *rec = s_storeFiles.Find(THashKeyVal(fileId));
  if (rec)
    return rec;
  Svc().requestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
  rec = new StoreFileRec;
  rec->m_value = fileId;
  s_storeFiles.HashAdd(rec, HashDword(fileId));
  return rec;
}

// Opens the file when it has no handle yet; true once its read is complete,
// announced the first time.
bool BecomeReady(StoreFileRec *rec) {
  if (!rec->file && !(rec->file = Svc().openFile(rec->m_value)))
    return false;
  if (!Svc().readComplete(rec->file))
    return false;
  rec->ready = 1;
  StoreCartSvc().broadcast(STORE_MSG_FILE_READY, (void *)(uintptr_t)rec->m_value, nullptr);
  return true;
}

}  // namespace

const StoreFileServices *StoreFileSetServices(const StoreFileServices *services) {
  const StoreFileServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const StoreFileServices *StoreFileDefaultServices() {
  return &DEFAULT_SERVICES;
}

uint32_t StoreFileRequest(uint32_t fileId, uint32_t release) {
  if (!fileId)
    return 0;
  StoreFileRec *rec = FindOrRequest(fileId);
  if (rec->ready)
    return 1;
  if (!BecomeReady(rec))
    return 0;
  if (release) {
    Svc().closeFile(rec->file);
    rec->file = nullptr;
  }
  return 1;
}

uint32_t StoreFileRequestAndTest(uint32_t fileId) {
  return StoreFileRequest(fileId, 1);
}

void StoreFilePrefetchCategory(ConstStoreRange range) {
  const uint32_t region = StoreRegionPriceClass();
  for (const ConstStore *const *row = range.first; row < range.last; ++row) {
    const uint32_t priceClass = StoreRecordPriceClass(*row);
    if (priceClass != region && priceClass != 0)
      continue;
    for (uint32_t which = 0; which < STORE_RECORD_FILES; ++which) {
      const uint32_t fileId = StoreRecordFile(*row, which);
      if (!fileId)
        continue;
      StoreFileRec *rec = FindOrRequest(fileId);
      if (!rec->ready)
        BecomeReady(rec);  // the handle stays open until the store closes
    }
  }
}

void StoreFileReset() {
  while (StoreFileRec *rec = s_storeFiles.Head()) {
    s_storeFiles.Unlink(rec);
    if (rec->file)
      Svc().closeFile(rec->file);
    delete rec;
  }
}
