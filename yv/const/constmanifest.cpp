/*
 * Gives manifests 0 to 2 their prefix and file id, and reports a fixed file count. Other numbers
 * reach DEFAULT_FATAL.
 */
#include "yv/const/const.h"

#include "base/os/exe/errdump/errassert.h"

void ConstManifestGetInfo(uint32_t manifest, const char16_t **prefix, uint32_t *fileId) {
  switch (manifest) {
    case 0: *prefix = u"m0"; *fileId = 4711; break;
    case 1: *prefix = u"m1"; *fileId = 3659; break;
    case 2: *prefix = u"m2"; *fileId = 109; break;
    DEFAULT_FATAL(manifest);
  }
}

uint32_t ConstManifestGetFileCount() {
  return 381256;
}
