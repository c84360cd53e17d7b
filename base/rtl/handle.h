// Handles: opaque pointers to records of a process-wide table that name a
// reference-counted object, the kind of handle and the access key every
// lookup must present, so that a handle of one kind passed where another is
// expected is caught.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/refcount.h"

class CRefObject {
public:
  CRefObject() = default;
  CRefObject(const CRefObject &) = delete;
  CRefObject &operator=(const CRefObject &) = delete;
  virtual ~CRefObject() { ASSERT_MSG(!m_refCount.Count(), "!m_refCount"); }

  CRefCount m_refCount;
};

struct HandleRecord;
typedef HandleRecord *HHandle;
typedef void (*HandleCloseProc)(HHandle handle);
typedef void (*HandleDuplicateProc)(HHandle oldHandle, HHandle newHandle);

struct HandleRecord {
  CRefObject *object;  // null while free
  const char *typeName;
  uint32_t accessKey;  // 0 accepts any key; all ones while free
  HandleCloseProc closeProc;
  HandleDuplicateProc duplicateProc;
  HandleRecord *nextFree;
};

// A four-character code as the access key: HandleKey("file") = 0x66696C65.
template <unsigned N>
constexpr uint32_t HandleKey(const char (&code)[N]) {
  static_assert(N >= 2 && N <= 5, "one to four characters");
  uint32_t key = 0;
  for (unsigned i = 0; i + 1 < N; ++i)
    key = key << 8 | (uint8_t)code[i];
  return key;
}

// Adds a reference to the object.
HHandle HandleCreate(CRefObject *object, const char *typeName, uint32_t accessKey,
                     HandleCloseProc closeProc, HandleDuplicateProc duplicateProc);
// No reference is added; null for a null handle.
CRefObject *HandleGetObject(HHandle handle, uint32_t accessKey);
// Releases the handle's reference (the last one deletes the object).
void HandleClose(HHandle handle);
void HandleCloseSafe(HHandle handle);  // ignores null
HHandle HandleDuplicate(HHandle handle);
