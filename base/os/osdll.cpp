#include "base/os/osdll.h"

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"

OsDll *OsDllLoad(const char16_t *path, uint32_t *error) {
  ASSERT(path);
  ASSERT(error);
  char native[4096];
  if (!PathToNative(native, path, sizeof(native))) {
    *error = ENAMETOOLONG;
    return nullptr;
  }
  // dlopen reports no error number of its own; a missing file is the case
  // callers tell apart, so look for it first.
  if (access(native, F_OK) != 0) {
    *error = (uint32_t)errno;
    return nullptr;
  }
  // RTLD_LOCAL keeps the library's symbols from resolving anyone else's.
  void *handle = dlopen(native, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *text = dlerror();
    LogMsgA(2, "dlopen(%s): %s", native, text ? text : "?");
    *error = ENOEXEC;
    return nullptr;
  }
  *error = 0;
  return (OsDll *)handle;
}

void *OsDllGetProc(OsDll *dll, const char *name) {
  ASSERT(dll);
  ASSERT(name);
  return dlsym(dll, name);
}

bool OsDllFree(OsDll *dll, uint32_t *error) {
  ASSERT(dll);
  ASSERT(error);
  if (dlclose(dll) != 0) {
    const char *text = dlerror();
    LogMsgA(2, "dlclose: %s", text ? text : "?");
    *error = EINVAL;
    return false;
  }
  *error = 0;
  return true;
}
