/*
 * Tells a downloaded file's kind from its leading bytes and passes it to the expander installed
 * for that kind. DnBloat sorts out the files that need no expander or must be refused, then judges
 * the expander's result. The table of expanders is the one shared state; its entries are atomic,
 * so they can be swapped while files are being expanded.
 */
#include "net/filecli/dnbloat.h"

#include <atomic>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"

namespace {

// DN_FILE_INVALID equals the array's size, so it must be turned away before it is used as an
// index.
std::atomic<DnExpandProc> s_expanders[DN_FILE_TYPES];

bool HasExpander(uint32_t fileType) {
  return fileType == DN_FILE_TEXTURE || fileType == DN_FILE_MAP || fileType == DN_FILE_MODEL ||
         fileType == DN_FILE_MODEL_ALT || fileType == DN_FILE_TERRAIN_TEXTURE;
}

// Reads the text in the same byte order as the file's signature, so the two numbers compare equal.
uint32_t FourCC(const char (&text)[5]) { return ByteGetLe32((const uint8_t *)text); }

}  // namespace

uint32_t DnGetFileType(uint32_t bytes, const void *data) {
  // The signature takes four bytes.
  if (bytes <= 3)
    return DN_FILE_PLAIN;
  switch (RiffGetType(bytes, data)) {
    case RIFF_TYPE_INVALID: {
      uint32_t signature = ByteGetLe32((const uint8_t *)data);
      if (signature == FourCC("QTEX"))
        return DN_FILE_TEXTURE;
      if (signature == FourCC("QTTX"))
        return DN_FILE_TERRAIN_TEXTURE;
      return DN_FILE_PLAIN;
    }
    case 1:
      return DN_FILE_SERVER_MAP;
    case 2:
      return DN_FILE_MODEL;
    case 3:
      return DN_FILE_MAP;
    case 5:
      return DN_FILE_MODEL_ALT;
    case 8:
      return DN_FILE_STORED;
    default:
      return DN_FILE_INVALID;
  }
}

uint32_t DnGetBloatFlags(uint32_t bytes, const void *data) {
  return DnGetFileType(bytes, data) == DN_FILE_MAP
             ? DN_BLOAT_CLIENT_CONTEXT | DN_BLOAT_NOT_THROTTLED
             : 0;
}

DnExpandProc DnSetExpander(uint32_t fileType, DnExpandProc proc) {
  ASSERT(fileType < DN_FILE_TYPES && HasExpander(fileType));
  return s_expanders[fileType].exchange(proc);
}

void DnBloat(uint32_t fileId, uint32_t bytes, const void *data, bool *failed,
             TArray<uint8_t> *output, void **incrementalState) {
  ASSERT(failed && output);
  *failed = false;
  uint32_t type = DnGetFileType(bytes, data);
  if (type == DN_FILE_PLAIN || type == DN_FILE_STORED)
    return;
  // Both come from the server: a file the client must never hold, or one
  // it cannot read, is discarded rather than stored.
  if (type == DN_FILE_SERVER_MAP || type == DN_FILE_INVALID) {
    LogMsg(2, type == DN_FILE_SERVER_MAP ? u"Server map %#x" : u"Invalid riff type %#x", fileId);
    *failed = true;
    return;
  }
  DnExpandProc expand = s_expanders[type].load();
  // Empty output without failure tells the caller to store the file as it came.
  if (!expand)
    return;
  bool result = expand(fileId, bytes, data, output, incrementalState);
  // A terrain texture that cannot be expanded is kept unexpanded and not refused.
  if (type == DN_FILE_TERRAIN_TEXTURE)
    result = true;
  if (incrementalState && *incrementalState)
    return;  // more slices to come
  if (!result) {
    *failed = true;
    return;
  }
  // Expanded content should begin with the file's own bytes; a mismatch is only logged. The count
  // is tested first so that memcmp never reads past the output.
  if (output->Count() &&
      (output->Count() < bytes || memcmp(output->Ptr(), data, bytes) != 0))
    LogMsg(2, u"Bloating mismatch %#x type %u", fileId, type);
}
