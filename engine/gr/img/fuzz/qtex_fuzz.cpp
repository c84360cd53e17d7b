// Fuzzing entry of the texture file reader. Any input must be refused by the
// probe or the reader, or read into a chain of exactly the probed size
// without touching anything outside it; a file the reader takes must then
// encode and read again.
//
// Input: a control byte; with bit 7 set the rest is the whole file, else
// bits 0-2 pick the format, bit 3 the terrain magic, the next two bytes
// are width - 1 and height - 1 and the rest are the level records, so
// that the search starts past the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgqtex.h"
#include "engine/gr/img/fuzz/imgseeds.h"
#include "base/rtl/fuzz/fuzzseed.h"

namespace {

// Chains above this are valid but only cost the fuzzer time and memory.
constexpr uint64_t FUZZ_MAX_CHAIN_BYTES = 1 << 20;

int ReadFile(const uint8_t *data, size_t size) {
  uint32_t format, levels;
  Coord2u dims;
  if (!ImgQtexProbe(data, (uint32_t)size, &format, &dims, &levels))
    return 0;
  if (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN || !dims.x || !dims.y || !levels)
    abort();
  uint64_t total = 0;
  for (uint32_t level = 0; level < levels; ++level)
    total += ImgCalcFormatLevelSize(format, dims, level);
  if (total > FUZZ_MAX_CHAIN_BYTES)
    return 0;

  // One exactly sized buffer per level, so that the sanitizer sees any
  // write past a level.
  std::vector<std::vector<uint8_t>> chain;
  std::vector<void *> bits;
  for (uint32_t level = 0; level < levels; ++level)
    chain.emplace_back(ImgCalcFormatLevelSize(format, dims, level));
  for (auto &level : chain)
    bits.push_back(level.data());
  if (!ImgQtexRead(data, (uint32_t)size, format, dims, levels, bits.data(), nullptr))
    abort();  // the probe accepted it

  TArray<uint8_t> file;
  if (!ImgQtexEncode(bits.data(), format, dims, levels, QTEX_MAGIC, &file))
    abort();
  uint32_t again, againLevels;
  Coord2u againDims;
  if (!ImgQtexProbe(file.Ptr(), file.Count(), &again, &againDims, &againLevels) ||
      again != format || !(againDims == dims) || againLevels != levels)
    abort();
  if (!ImgQtexRead(file.Ptr(), file.Count(), format, dims, levels, bits.data(), nullptr))
    abort();
  return 0;
}

}  // namespace

// Seeds: texture files of the writers, whole, and their level records
// behind the short header.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *folder = fuzzseed::Folder();
  if (!folder)
    return 0;
  fuzzseed::Clear(folder);
  for (const imgseeds::File &file : imgseeds::AllFiles()) {
    if (file.name.find(".qt") == std::string::npos)
      continue;
    fuzzseed::Write(folder, file.name, {0x80}, file.bytes.data(), file.bytes.size());
    // The short form: format index (DXT1..DXT5 are 0..4), the magic bit,
    // the sides less one, then the records after the 12-byte header.
    uint8_t format = (uint8_t)(file.bytes[7] - '1');
    uint8_t control = (uint8_t)(format | (ByteGetLe32(&file.bytes[0]) == QTTX_MAGIC ? 8 : 0));
    fuzzseed::Write(folder, "short-" + file.name,
                    {control, (uint8_t)(ByteGetLe16(&file.bytes[8]) - 1),
                     (uint8_t)(ByteGetLe16(&file.bytes[10]) - 1)},
                    file.bytes.data() + 12, file.bytes.size() - 12);
  }
  exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  if (data[0] & 0x80)
    return ReadFile(data + 1, size - 1);
  std::vector<uint8_t> file(12);
  BytePutLe32(&file[0], data[0] & 8 ? QTTX_MAGIC : QTEX_MAGIC);
  memcpy(&file[4], "DXT", 3);
  file[7] = (uint8_t)"12345ALN"[data[0] & 7];
  BytePutLe16(&file[8], (uint16_t)(data[1] + 1));
  BytePutLe16(&file[10], (uint16_t)(data[2] + 1));
  file.insert(file.end(), data + 3, data + size);
  return ReadFile(file.data(), file.size());
}
