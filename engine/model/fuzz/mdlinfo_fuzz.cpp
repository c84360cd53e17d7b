// Fuzzing entry of the collision file readers: the input is a model's
// collision file, read for its class flags and entries and for its planes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/model/fuzz/mdlfuzz.h"
#include "engine/model/model.h"

namespace {

constexpr uint32_t FILE_ID = 0x7200;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mdlfuzz::BeginArchive("yvmdlinfo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mdlfuzz::WriteStream(FILE_ID, 11, data, size);
  HFile file = FileOpenArchiveId(nullptr, FILE_ID, 11, FILE_OPEN_READ, nullptr);
  mdlfuzz::Check(file != nullptr);
  uint32_t skel = 0, geom = 0;
  TArray<ModelFileEntry16> a, b;
  ModelReadFileInfo(file, &skel, &geom, &a, &b);
  TArray<uint8_t> kinds;
  TArray<uint32_t> counts;
  TArray<ModelPlane> planes;
  ModelReadFilePlanes(file, &kinds, &counts, &planes);
  // Every group's planes were appended with it.
  uint64_t total = 0;
  for (uint32_t i = 0; i < counts.Count(); ++i)
    total += counts[i];
  if (kinds.Count() != counts.Count() || total != planes.Count())
    abort();
  HandleClose(file);
  return 0;
}
