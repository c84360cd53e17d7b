// Fuzzing entry of the cloth records. Any record must be refused or give a
// cloth that steps and fills without an assertion or a read or write
// outside its arrays.
//
// Input: nine control bytes (texture sets, vertex count, index count,
// locked count, flags, group count, constraint count, lower level vertex
// count, collider type and bone), then the arrays in the order the model
// file gives them, read as far as the input goes and zero past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gr/grcloth.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"

namespace {

GrMatrix s_groups[3];
GrMatrix s_bones[2];

uint32_t DebugId(HGrModel) {
  return 1;
}
const GrMatrix *Submodel(HGrModel, uint32_t, uint32_t *count) {
  *count = 3;
  return s_groups;
}
const GrMatrix *Bone(HGrModel, uint32_t index) {
  return index < 2 ? &s_bones[index] : nullptr;
}

// Hands out the input's bytes in order.
struct Reader {
  const uint8_t *data;
  size_t size;
  template <class T>
  std::vector<T> Take(size_t count) {
    std::vector<T> out(count ? count : 1);
    size_t bytes = count * sizeof(T);
    size_t have = bytes < size ? bytes : size;
    memcpy(out.data(), data, have);
    data += have;
    size -= have;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 9)
    return 0;
  static bool ready = false;
  if (!ready) {
    for (GrMatrix &m : s_groups)
      GrMatrixIdentity(&m);
    const float r0[4] = {2, 0, 0, 1}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0};
    GrMatrixFromRows(&s_groups[1], r0, r1, r2);  // non-uniform scale
    GrMatrixIdentity(&s_bones[0]);
    GrMatrixFromRows(&s_bones[1], r0, r1, r2);
    GrClothSetModelHooks({DebugId, Submodel, Bone});
    ready = true;
  }
  const uint32_t sets = data[0] % 6;
  const uint32_t vertexCount = data[1];
  const uint32_t indexCount = data[2];
  const uint32_t locked = data[3] % 16;
  const uint32_t flags = data[4] & 7;
  const uint32_t groupCount = data[5] % 4;
  const uint32_t constraintCount = data[6];
  const uint32_t lowerCount = data[7];
  const uint32_t colliderType = data[8] & 3, colliderBone = data[8] >> 2 & 3;
  Reader in{data + 9, size - 9};

  std::vector<float> vertices = in.Take<float>((size_t)vertexCount * (3 + 2 * (sets % 5)));
  std::vector<uint16_t> indices = in.Take<uint16_t>(indexCount);
  std::vector<uint32_t> groups = in.Take<uint32_t>(vertexCount);
  HGrCloth cloth = GrClothCreate(sets, vertexCount, vertices.data(), indexCount, indices.data(),
                                 locked, groupCount & 1 ? groups.data() : nullptr, groupCount,
                                 nullptr, 0, nullptr, flags);
  if (!cloth)
    return 0;
  std::vector<uint16_t> pairs = in.Take<uint16_t>(2 * (size_t)constraintCount);
  std::vector<float> rest = in.Take<float>(constraintCount);
  GrClothSetConstraints(cloth, 0, constraintCount, pairs.data(), rest.data());
  if (lowerCount) {
    std::vector<uint16_t> lowerIndices = in.Take<uint16_t>(indexCount);
    size_t extra = vertexCount > lowerCount ? vertexCount - lowerCount : 0;
    std::vector<float> weights = in.Take<float>(3 * extra);
    std::vector<uint16_t> from = in.Take<uint16_t>(3 * extra);
    GrClothAddLodLevel(cloth, lowerCount, indexCount, lowerIndices.data(), weights.data(),
                       from.data());
  }
  std::vector<float> collider = in.Take<float>(7);
  GrClothAddCollider(cloth, colliderType, colliderBone, &collider[0], &collider[3], collider[6]);
  std::vector<float> soft = in.Take<float>(vertexCount);
  if (flags & 4)
    GrClothSetSoftLock(cloth, vertexCount - locked, soft.data());

  const float gravity[3] = {0, 0, -980};
  CGrDynamic *geometry = IGrClothFromHandle(cloth);
  for (uint32_t step = 0; step < 4; ++step) {
    GrClothSetLod(cloth, step & 1);
    GrClothSimulate(cloth, step == 2 ? 3.0f : 0.02f, 1 + step, nullptr, 0, gravity, 0.0f);
    uint32_t verts = geometry->GetVertexCount(), count = geometry->GetIndexCount();
    std::vector<uint8_t> out((size_t)verts * GrFvfGetVertexSize(geometry->GetVertexFvf()) + 1);
    std::vector<uint16_t> outIndices(count + 1);
    uint32_t transformed;
    geometry->Fill(verts, out.data(), geometry->GetVertexFvf(), count, outIndices.data(),
                   s_groups, nullptr, &transformed, 0);
  }
  HandleClose(cloth);
  return 0;
}
