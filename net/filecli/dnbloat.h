// Expanding downloaded files: a downloaded file's type from its first bytes,
// which files must be expanded on the client context, and the expander of
// each type. The expanders belong to the modules that own the content
// (textures, maps, models); they install themselves here at start-up.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// DnGetFileType.
enum : uint32_t {
  DN_FILE_PLAIN = 0,            // stored as it is
  DN_FILE_TEXTURE = 1,          // "QTEX"
  DN_FILE_SERVER_MAP = 2,       // chunk container of type 1
  DN_FILE_MAP = 3,              // chunk container of type 3
  DN_FILE_MODEL = 4,            // chunk container of type 2
  DN_FILE_MODEL_ALT = 5,        // chunk container of type 5
  DN_FILE_TERRAIN_TEXTURE = 6,  // "QTTX"
  DN_FILE_STORED = 7,           // chunk container of type 8
  DN_FILE_TYPES = 8,
  // A chunk container of a type no download may have (4, 6 or 7).
  DN_FILE_INVALID = 8,
};

// DnGetBloatFlags.
enum : uint32_t {
  DN_BLOAT_CLIENT_CONTEXT = 1,  // expand on the client context only
  DN_BLOAT_NOT_THROTTLED = 2,   // do not expand while throttled
};

uint32_t DnGetFileType(uint32_t bytes, const void *data);
uint32_t DnGetBloatFlags(uint32_t bytes, const void *data);

// An expander. It fills output when it produces the file's content (the
// texture kinds) or writes into the archive itself (maps, models). With a
// state pointer it may work in slices: it creates *incrementalState on the
// first call and sets it back to null once done. False: the expansion
// failed.
typedef bool (*DnExpandProc)(uint32_t fileId, uint32_t bytes, const void *data,
                             TArray<uint8_t> *output, void **incrementalState);
// Installs the expander of a type that has one (texture, map, the two
// model kinds, terrain texture); null removes it. A type without an
// expander is stored as it came. Returns the previous one.
DnExpandProc DnSetExpander(uint32_t fileType, DnExpandProc proc);

// Expands one file. *failed is set when the expansion failed or the file
// is of a kind no download may be (it must then be discarded). With
// incrementalState the expansion may stop before it is done: *incrementalState
// is then non-null and the call is repeated.
void DnBloat(uint32_t fileId, uint32_t bytes, const void *data, bool *failed,
             TArray<uint8_t> *output, void **incrementalState);
