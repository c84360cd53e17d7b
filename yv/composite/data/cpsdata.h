// The composite data file: every piece a composite model is built from
// (skeletons, faces, hair, body parts, emblems, items) has a composite id
// naming a record of its type, profession and files, and every appearance
// group, profession and type has a list of ids to choose from. The file is
// read once at start-up; main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"  // FILE_ID_PATH_CHARS

// ---------------------------------------------------------------------------
// Records

enum : uint32_t {
  COMPOSITE_DATA_FILE_ID = 13290,  // archive file of the data
  COMPOSITE_PROFESSIONS = 11,
  COMPOSITE_TYPES = 20,
  COMPOSITE_FILES = 11,  // file slots of a record

  // Data word bits.
  COMPOSITE_DATA_FILE_MASK = 0x7ff,  // bit i: file slot i holds a file id
  COMPOSITE_DATA_MASK_TEX2 = 0x800,  // texture 2 painted through its mask without a mask file
  COMPOSITE_DATA_OVERLAY = 0x4000,   // geometry added to the body part's, not replacing it
  COMPOSITE_DATA_DEV = 0x20000,      // never used by a released client
  COMPOSITE_DATA_PROFESSION_SHIFT = 18,
  COMPOSITE_DATA_PROFESSION_MASK = 0xf,
  COMPOSITE_DATA_TYPE_SHIFT = 22,
  COMPOSITE_TYPE_FIRST_ITEM = 14,  // types from here on are items

  // File slots: 0 geometry and 1..4 textures 0..3 for sex 0, 5 and 6..9
  // the same for sex 1, 10 the display geometry.
  COMPOSITE_FILE_SEX_OFFSET = 5,
  COMPOSITE_FILE_DISPLAY = 10,

  FILE_ID_RESERVED_BIT = 0x80000000u,
  FILE_ID_MAX_PATH = FILE_ID_PATH_CHARS,
};

struct CompositeItem {
  uint32_t data;                   // data word
  uint32_t file[COMPOSITE_FILES];  // archive file ids; 0 = absent
};

inline uint32_t CompositeItemType(const CompositeItem &item) {
  return item.data >> COMPOSITE_DATA_TYPE_SHIFT;
}
inline uint32_t CompositeItemProfession(const CompositeItem &item) {
  return (item.data >> COMPOSITE_DATA_PROFESSION_SHIFT) & COMPOSITE_DATA_PROFESSION_MASK;
}

// ---------------------------------------------------------------------------
// Loading

// Frees the tables and reads them again from the default archive. A missing
// file leaves them empty; a corrupt one is also deleted from the archive so
// that it downloads again. Both are logged and return false, and the
// composites then fall back to their default models.
bool CompositeLoadData();
// Replaces the tables with those of the bytes; on failure (false) the
// tables are left empty. The entry for outside bytes.
bool CompositeParseData(const void *data, uint32_t bytes);
// Empties the tables.
void CompositeFreeData();

// ---------------------------------------------------------------------------
// Queries

// The ids to choose from for a type, group and profession; null with
// *count 0 when there are none. An empty list falls back to the group of
// the profession's chapter (chapter - 1, or group 0).
const uint16_t *CompositeGetDataFile(uint32_t type, uint32_t group, uint32_t profession,
                                     uint32_t *count);
// id is 1 .. count - 1 (record 0 is a placeholder).
const CompositeItem &CompositeGetItem(uint32_t id);
// Every record, the placeholder included.
const CompositeItem *CompositeGetItems(uint32_t *count);
// Whether a file slot holds a texture.
bool CompositeFileIsTexture(uint32_t file);
// The archive pseudo-path of a file id; pathLength >= FILE_ID_MAX_PATH.
void CompositeFileToPath(uint32_t fileId, char16_t *path, uint32_t pathLength);
// Released clients have no reserved files: always false.
bool CompositeFileIsReserved(uint32_t fileId);
