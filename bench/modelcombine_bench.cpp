// Combining 8 geometry files of 1,000 vertices each (four bones per part,
// one seam of 40 vertices to the next part, two materials between them) on
// a skeleton of 40 bones, as a composited character is put together. There
// is no outside implementation of the merge to set beside it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/byteorder.h"
#include "bench/ratio.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlmerge.h"

namespace {

// Part k names bones 4k to 4k+3, so eight parts reach bone 31 and BONES has to stay above that.
// VERTICES has to fit the 16-bit indices.
constexpr uint32_t PARTS = 8, VERTICES = 1000, SEAM = 40, BONES = 40;
const uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// The description in g points into this object's own members (names, mtl, stage, geo and the
// vectors), so a Part must stay at one address for as long as g is used.
struct Part {
  explicit Part(uint32_t k) : g(u"\x0100\x0140") {
    ModelGeometryDesc &d = g.desc;
    d.word12 = 1;
    d.word16 = 2;
    texName = k % 2 ? u"skin_a.dds" : u"skin_b.dds";
    names[0] = texName.c_str();
    d.textureNames = {1, names};
    mtl = {0, 0, 1, 0, 0, 0, 0};
    stage[MODEL_STAGE_ADDRESS] = 6;
    d.m_layeredMtls = {};
    d.m_layeredMtls.mtlCount = 1;
    d.m_layeredMtls.stageCount = 1;
    d.m_layeredMtls.mtls = &mtl;
    d.m_layeredMtls.stages.count = 1;
    for (uint32_t a = 0; a < MODEL_STAGE_ARRAYS; ++a)
      d.m_layeredMtls.stages.arrays[a] = &stage[a];
    // Two groups of two bones each; the last SEAM vertices meet the next
    // part's first ones.
    for (uint32_t v = 0; v < VERTICES; ++v) {
      // 36 bytes per vertex: position, group, normal, one texture coordinate pair. The fourth
      // float only holds the place of the group number.
      float f[9] = {(float)v, (float)k, 0, 0, 0, 0, 1, v * 0.001f, 0.5f};
      uint8_t raw[36];
      memcpy(raw, f, 36);
      // The group is stored as an integer over bytes 12 to 15: vertices 0 to 499 get group 0, 500
      // to 999 group 1.
      BytePutLe32(raw + 12, v < VERTICES / 2 ? 0 : 1);
      verts.insert(verts.end(), raw, raw + 36);
    }
    for (uint32_t v = 0; v + 2 < VERTICES; ++v)
      indices.insert(indices.end(), {(uint16_t)v, (uint16_t)(v + 1), (uint16_t)(v + 2)});
    // Each record is vertex, seam number, place along the seam. Part 0 ends with {960, 1, 0} and
    // part 1 begins with {0, 1, 0}: the last two words agree where the parts meet.
    for (uint32_t s = 0; s < SEAM; ++s) {
      uint32_t rec[3] = {s, k, s};
      anchors.insert(anchors.end(), rec, rec + 3);
    }
    for (uint32_t s = 0; s < SEAM; ++s) {
      uint32_t rec[3] = {VERTICES - SEAM + s, k + 1, s};
      anchors.insert(anchors.end(), rec, rec + 3);
    }
    // groupCounts splits these in order: the first group takes 4k and 4k+1, the second 4k+2 and
    // 4k+3.
    uint32_t b = 4 * k;
    transforms = {b, b + 1, b + 2, b + 3};
    geo = {};
    geo.head = head;
    // All three slots share one index list. Pointers are taken only now that the vectors are full,
    // since growth could move their storage.
    for (uint32_t l = 0; l < 3; ++l) {
      geo.indexCount[l] = (uint32_t)indices.size();
      geo.indices[l] = indices.data();
    }
    geo.vertexCount = VERTICES;
    geo.grFvf = FVF;
    geo.vertices = verts.data();
    geo.groupCount = 2;
    geo.groups = groupCounts;
    geo.yCount = 4;
    geo.groupTransforms = transforms.data();
    geo.anchorCount = 2 * SEAM;
    geo.anchors = (const uint8_t *)anchors.data();
    d.geosetCount = 1;
    d.geosets = &geo;
  }
  ModelGeometry g;
  std::u16string texName;
  const char16_t *names[1];
  ModelFileMaterial mtl;
  uint32_t stage[MODEL_STAGE_ARRAYS] = {};
  std::vector<uint8_t> verts;
  std::vector<uint32_t> anchors, transforms;
  std::vector<uint16_t> indices;
  uint32_t groupCounts[2] = {2, 2};
  uint8_t head[36] = {};
  ModelGeosetInfo geo;
};

void BM_CombineEightFiles(benchmark::State &state) {
  std::vector<std::unique_ptr<Part>> parts;
  std::vector<ModelGeometry *> sources;
  for (uint32_t k = 0; k < PARTS; ++k) {
    parts.push_back(std::make_unique<Part>(k));
    sources.push_back(&parts.back()->g);
  }
  // Sized once up front, because the tracks keep pointers into it; each bone has 16 bytes, with
  // its number at byte 12.
  std::vector<uint8_t> heads(16 * BONES);
  std::vector<ModelTrack> tracks;
  uint8_t keys[6] = {};
  for (uint32_t i = 0; i < BONES; ++i) {
    BytePutLe32(&heads[16 * i + 12], i ? i : 0);
    tracks.push_back({&heads[16 * i], keys});
  }
  HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
  uint32_t results[PARTS];
  for (auto _ : state) {
    // The skeleton is rewritten by every merge: each round starts afresh.
    ModelSkeleton skeleton(u"skeleton");
    skeleton.desc.modelSignature = 1;
    skeleton.desc.visSignature = 2;
    skeleton.desc.animCount = BONES;
    skeleton.desc.boneTracks = tracks.data();
    ModelGeometry dest(u"combined");
    MdlCombine(&dest, PARTS, sources.data(), &skeleton, blits, results);
    benchmark::DoNotOptimize(dest.desc.geosetCount);
  }
  // Items are source parts, so one merge counts as eight.
  state.SetItemsProcessed(state.iterations() * PARTS);
}

}  // namespace

BENCHMARK(BM_CombineEightFiles)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
