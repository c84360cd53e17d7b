/*
 * Forwards each library load to the loader installed last; until one is installed, every load
 * yields null.
 */
#include "platform/sound/dsound.h"

#include <atomic>

namespace {
std::atomic<DsLoadLibraryProc> s_loader;
}  // namespace

void DsSetLoader(DsLoadLibraryProc loader) {
  s_loader = loader;
}

const DsLibrary *DsLoadLibrary(const char *name) {
  DsLoadLibraryProc loader = s_loader;
  return loader ? loader(name) : nullptr;
}

void DsFreeLibrary(const DsLibrary *) {}
