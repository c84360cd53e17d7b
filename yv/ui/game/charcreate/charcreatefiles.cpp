// The table of archive files known to be whole, and the preview doll's
// services: what the doll asks of the downloader and the archive.
#include <unordered_map>

#include "base/rtl/handle.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/model.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsbase.h"
#include "yv/download/download.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/game/charcreate/charcreatedoll.h"
#include "yv/ui/game/charcreate/charcreatedoll_internal.h"

namespace {

// ---- Services ------------------------------------------------------------------

const CrDollServices DEFAULT_SERVICES = {
    ItemCliValidate,
    ItemCliGetData,
    [](uint32_t id, TArray<uint32_t> *files) { CompositeGetFiles(1, &id, files); },
    DnRequestFiles,
    [](uint32_t fileId) { return FileOpenId(fileId, FILE_OPEN_READ, nullptr); },
    FileIsReadComplete,
    [](HFile file) { HandleClose(file); },
    CompositeUpdatePending,
    ModelTick,
    GrTextureSetModifyBudget,
};
// Not null at any time: CrDollSetServices puts the default table in place of a null one, so
// callers of Svc need no test.
const CrDollServices *s_services = &DEFAULT_SERVICES;

const CrDollServices &Svc() {
  return *s_services;
}

// ---- File readiness ---------------------------------------------------------------

struct FileEntry {
  // Open while the file is being waited for. Null before the first successful open and again once
  // closed.
  HFile file = nullptr;
  bool ready = false;
};

// Class-wide: a file once found whole stays whole for the run.
std::unordered_map<uint32_t, FileEntry> &Files() {
  // Allocated once and not deleted, so no destructor runs at exit while other code might still ask
  // for a file.
  static auto *files = new std::unordered_map<uint32_t, FileEntry>(8);
  return *files;
}

}  // namespace

const CrDollServices &CrDollGetServices() {
  return *s_services;
}

// ---- File readiness -----------------------------------------------------------

bool CrDollFileReady(uint32_t fileId, bool closeWhenReady) {
  // Meant to be polled: a call moves the file as far as it can through request, open and read
  // check, and returns false until the last one succeeds. The entry remembers the progress between
  // calls.
  auto &files = Files();
  auto it = files.find(fileId);
  if (it == files.end()) {
    // Requested only when the entry is new, so polling does not repeat the request.
    Svc().requestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
    it = files.emplace(fileId, FileEntry()).first;
  }
  FileEntry &e = it->second;
  if (e.ready)
    return true;
  // A failed open leaves the handle null, and the next call tries again. A handle already open is
  // reused.
  if (!e.file && !(e.file = Svc().openFile(fileId)))
    return false;
  if (!Svc().readComplete(e.file))
    return false;
  e.ready = true;
  // When the handle is kept, it stays in the entry until CrDollForgetFiles, since later calls
  // return at the ready test above.
  if (closeWhenReady) {
    Svc().closeFile(e.file);
    e.file = nullptr;
  }
  return true;
}

// A composite item stands for a list of files, another item for one. The item is ready when the
// whole list is.
bool CrDollItemFilesReady(uint32_t itemId) {
  const ItemCliData *data = Svc().itemKnown(itemId) ? Svc().itemData(itemId) : nullptr;
  if (!data)
    return true;  // nothing to wait for; SetEquip logs the unknown id
  TArray<uint32_t> files;
  if (data->flags & ITEM_FLAG_COMPOSITE)
    Svc().compositeFiles(data->fileId, &files);
  else
    files.Add(data->fileId);
  // Stops at the first file that is not whole. With files A, B and C and B still missing, C is not
  // asked for until a later call finds B ready.
  for (uint32_t i = 0; i < files.Count(); ++i)
    if (!CrDollFileReady(files[i], true))
      return false;
  return true;
}

// Closes through the services set now. Call it before changing services, or a handle opened by one
// table is closed by another.
void CrDollForgetFiles() {
  auto &files = Files();
  for (auto &entry : files)
    if (entry.second.file)
      Svc().closeFile(entry.second.file);
  files.clear();
}

// Keeps the pointer and not a copy, so the table must outlive its use. Null selects the default
// table; the returned pointer lets a caller restore the earlier one.
const CrDollServices *CrDollSetServices(const CrDollServices *services) {
  const CrDollServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const CrDollServices *CrDollDefaultServices() {
  return &DEFAULT_SERVICES;
}

