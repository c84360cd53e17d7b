// The effects file: what each combination of a model's effect ids adds to
// its materials. A model carries up to four effect ids (0 to 255); their
// bytes in descending order, read as one little-endian u32, are its effect
// key ({9, 4} is 0x0409). The file maps keys to extra texture stages for
// file materials and to replacement material files for binary materials.
//
// The file is kept whole in its table and used in place through its
// self-relative offsets; every offset, count and index is checked once when
// the file is read, so the lookups below never leave the table's bytes.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/grtex.h"

enum : uint32_t {
  MODEL_EFFECTS_FILE_ID = 206255,  // the archive's effects file
  MODEL_EFFECT_MAX_STAGES = 16,    // stages of a file material with its effect stages
  MODEL_EFFECT_ENTRY_BYTES = 32,
};

// Stage-record flags.
enum : uint32_t {
  MODEL_EFFECT_SHADER_COLOR = 0x1,  // submodel colours from shader parameter 0
  MODEL_EFFECT_PROJECTION = 0x2,    // the appended stages take the projection transform
};

// Model flags the stage-record flags give.
enum : uint32_t {
  MODEL_FLAG_EFFECT_PROJECTION = 0x800,
  MODEL_FLAG_EFFECT_SHADER_COLOR = 0x1000,
};

// Texture kinds of an effect stage and sources and kinds of a binary
// material entry.
enum : uint32_t {
  MODEL_EFFECT_TEX_COLOR = 0,
  MODEL_EFFECT_TEX_FILE = 1,
  MODEL_EFFECT_TEX_NONE = 2,
  MODEL_EFFECT_SOURCE_LIST = 1,      // the file's texture list
  MODEL_EFFECT_SOURCE_MATERIAL = 2,  // a texture record of the binary material
  MODEL_EFFECT_CONST_FIXED = 3,
  MODEL_EFFECT_CONST_ANIMATED = 4,
};

struct ModelEffectTable {
  TArray<uint8_t> data;           // the whole file
  const uint8_t *header = nullptr;  // start of the file inside data; null when empty
  TArray<HGrTexture> textures;    // one per texture entry
  TArray<HGrTexture> colorTexs;   // 4 x 4 solid textures, one per colour
};

// A binary-material entry of the file, read out of its 32 bytes.
struct ModelEffectEntry {
  uint32_t fileId;             // replacement file by archive id, or 0
  const char16_t *fileName;    // replacement file relative to the art root, or null
  uint32_t texCount;
  const uint8_t *texSource;    // texCount x u32
  const uint8_t *texIndex;     // texCount x u32
  uint32_t constCount;
  const uint8_t *constName;    // constCount x u32 index into the constant names
  const uint8_t *constKind;    // constCount x u32
  const uint8_t *constIndex;   // constCount x u32
};

//============================================================================
// Tables
//============================================================================

// The primary table, or the secondary one (models opened by path name).
ModelEffectTable *ModelEffectsGetTable(bool secondary);
// Clears both tables, then loads the primary one from the archive file id
// (0: none) and the secondary one from path (null: none).
void ModelEffectsSetFiles(uint32_t fileId, const char16_t *path);
// Reads, checks and converts the file and loads its textures. On failure
// logs "ModelEffectsInitialize() failed on file '%S'" and leaves the table
// empty.
bool ModelEffectsInitialize(ModelEffectTable *table, const char16_t *filename);
// Appends the file's content to the table's data and checks it; the header
// pointer on success, null and false otherwise.
bool ModelEffectsRead(const char16_t *filename, ModelEffectTable *table, const uint8_t **header);
// Closes the textures and empties the table.
void ModelEffectsClear(ModelEffectTable *table);

// The folder of effect textures and material names: $ArtRoot, else "art"
// in the data folder; always ends with a separator.
const char16_t *ModelEffectsGetArtRoot();

//============================================================================
// Lookups
//============================================================================

// Appends the stages of key to a file material's stages (arrays of
// MODEL_EFFECT_MAX_STAGES) while fewer than that many are held, ORs the
// record's model flags into *resultFlags and gives the record's flags.
// False when the table is empty or lacks the key.
bool ModelEffectsApplyStages(ModelEffectTable *table, uint32_t key, uint32_t *stageCount,
                             HGrTexture *textures, uint32_t *ops, uint32_t *flags,
                             int32_t *texArray, int32_t *texTransform, int32_t firstReservedSlot,
                             uint32_t *resultFlags, uint32_t *recordFlags);
// True with the stage-record flags when the table has the key.
bool ModelEffectsFindStages(const ModelEffectTable *table, uint32_t key, uint32_t *recordFlags);

enum ModelEffectFind {
  MODEL_EFFECT_FOUND,
  MODEL_EFFECT_NO_KEY,        // the effect key is not in the file
  MODEL_EFFECT_NO_MODEL_KEY,  // the material is not listed, or has no entry under the key
};
// The entry of a material file under key: by archive file id when the file
// keys by id, else by name (relative to the art root, lower case, its
// first two characters dropped). *entry points into the table's data.
ModelEffectFind ModelEffectsFindEntry(const ModelEffectTable *table, uint32_t key,
                                      uint32_t fileId, const char16_t *name,
                                      const uint8_t **entry);
// True when the file keys textures and materials by archive file id.
bool ModelEffectsUsesIds(const ModelEffectTable *table);
void ModelEffectsDecodeEntry(const ModelEffectTable *table, const uint8_t *entry,
                             ModelEffectEntry *out);
// Constant name and fixed value of an entry's constant i; the value only
// for a fixed constant.
const char *ModelEffectsConstName(const ModelEffectTable *table, const ModelEffectEntry &entry,
                                  uint32_t i);
void ModelEffectsConstValue(const ModelEffectTable *table, const ModelEffectEntry &entry,
                            uint32_t i, float value[4]);
inline uint32_t ModelEffectsWord(const uint8_t *array, uint32_t i) {
  return ByteGetLe32(array + 4 * (size_t)i);
}
