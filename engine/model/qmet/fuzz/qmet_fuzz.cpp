// Fuzzing entry of the effects file. Any file must be taken or refused
// without an assertion or a read outside its bytes, and every lookup of a
// taken file (each key's stages, each key and material's entry, its
// constants) must stay inside it too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/rtl/byteorder.h"
#include "base/rtl/path.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/model/fuzz/mdlfuzz.h"
#include "engine/model/qmet/qmet.h"

namespace {

std::string s_folder, s_native;
uint32_t s_sink;  // keeps the reads of every entry
char16_t s_path[MAX_PATH];

// Textures the file names are never found: the loader keeps its
// placeholders and no archive is needed.
HFile NoFile(const char16_t *, uint32_t, uint32_t *) { return nullptr; }
bool NoRead(HFile) { return true; }
const void *NoLock(HFile, uint32_t *bytes) {
  *bytes = 0;
  return nullptr;
}
void NoUnlock(HFile, const void *) {}
void NoClose(HFile) {}

const uint8_t *Follow(const uint8_t *p) { return p + (int32_t)ByteGetLe32(p); }

void Exercise(ModelEffectTable *table) {
  const uint8_t *h = table->header;
  uint32_t effects = ByteGetLe32(h + 16), modelKeys = ByteGetLe32(h + 32);
  bool ids = ModelEffectsUsesIds(table);
  const uint8_t *keys = Follow(h + 20), *modelKeyList = Follow(h + 36);
  for (uint32_t k = 0; k < effects && k < 64; ++k) {
    uint32_t key = ByteGetLe32(keys + 4 * k);
    HGrTexture tex[MODEL_EFFECT_MAX_STAGES];
    uint32_t ops[MODEL_EFFECT_MAX_STAGES], flags[MODEL_EFFECT_MAX_STAGES];
    int32_t coords[MODEL_EFFECT_MAX_STAGES], slots[MODEL_EFFECT_MAX_STAGES];
    uint32_t count = k % 17, result = 0;
    ModelEffectsApplyStages(table, key, &count, tex, ops, flags, coords, slots, 1, &result,
                            nullptr);
    for (uint32_t m = 0; m < modelKeys && m < 64; ++m) {
      const uint8_t *entry;
      uint32_t fileId = ids ? ByteGetLe32(modelKeyList + 4 * m) : 0;
      const char16_t *name = ids ? nullptr : (const char16_t *)Follow(modelKeyList + 4 * m);
      if (ModelEffectsFindEntry(table, key, fileId, name, &entry) != MODEL_EFFECT_FOUND)
        continue;
      ModelEffectEntry e;
      ModelEffectsDecodeEntry(table, entry, &e);
      uint32_t sum = 0;
      for (uint32_t t = 0; t < e.texCount; ++t)
        sum += ModelEffectsWord(e.texSource, t) + ModelEffectsWord(e.texIndex, t);
      for (uint32_t c = 0; c < e.constCount; ++c) {
        sum += (uint32_t)strlen(ModelEffectsConstName(table, e, c));
        if (ModelEffectsWord(e.constKind, c) == MODEL_EFFECT_CONST_FIXED) {
          float value[4];
          ModelEffectsConstValue(table, e, c, value);
          sum += value[0] == value[1];
        }
      }
      s_sink += sum;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  s_native = mdlfuzz::Begin("yvqmetfuzz", "effects.qmet");
  s_folder = s_native.substr(0, s_native.rfind('/'));
  GrTextureSetFileProcs({NoFile, NoRead, NoLock, NoUnlock, NoClose});
  setenv("ArtRoot", (s_folder + "/").c_str(), 1);
  char16_t path[MAX_PATH];
  mdlfuzz::Check(PathFromNative(path, s_native.c_str(), MAX_PATH));
  mdlfuzz::Check(PathFromString(s_path, path, MAX_PATH));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = fopen(s_native.c_str(), "wb");
  mdlfuzz::Check(f != nullptr);
  mdlfuzz::Check(fwrite(data, 1, size, f) == size || size == 0);
  fclose(f);
  ModelEffectTable table;
  if (ModelEffectsInitialize(&table, s_path))
    Exercise(&table);
  ModelEffectsClear(&table);
  return 0;
}
