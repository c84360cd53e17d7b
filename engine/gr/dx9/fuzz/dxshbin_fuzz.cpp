// Fuzzing entry of the material binary checks: any file must be looked up
// chunk by chunk and its "DX9S" chunk checked without reading outside the
// bytes or an assertion.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gr/dx9/dxshbin.h"
#include "engine/gr/grmat_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact copy, so that a read past the end is caught.
  std::vector<uint8_t> file(data, data + size);
  uint32_t chunkSize;
  const uint8_t *chunk = GrMaterialFindChunk(file, 0x53395844, &chunkSize);
  if (chunk)
    IDxShaderBinaryCheck(chunk);
  return 0;
}
