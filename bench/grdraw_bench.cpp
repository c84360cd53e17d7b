// Model drawing over 10,000 submodels against a plain sort and batch
// writer: the peer sorts the same entries with std::sort by the same keys
// and writes the same batch words into a vector, but neither culls, binds
// lights nor goes through the device queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t MODELS = 1000;
constexpr uint32_t SUBMODELS = 10;  // per model
constexpr uint32_t TEXTURES = 16;
constexpr float FAR = 1000;
// Opaque front to back, translucent back to front, decals by state.
constexpr uint32_t SORT_ORDERS[] = {1, 4, 12};

// The scene: MODELS models of SUBMODELS triangles each, spread over the
// view, with materials over TEXTURES textures in three sort groups.
struct Scene {
  GrRecorder rec;
  HGrDevice dev = nullptr;
  std::vector<HHandle> handles;
  std::vector<HGrModel> models;

  Scene() {
    rec.keepRecords = false;
    dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    GrDeviceValidate(dev);
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    // The rectangle seen at the far distance: a right angle across.
    const float rect[4] = {-FAR, -FAR, FAR, FAR};
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, FAR);
    const float tri[9] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0, 0.1f, 0};
    const uint16_t idx[3] = {0, 1, 2};
    HGrGeoset geoset = Keep(GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0));
    std::vector<HGrMaterial> materials;
    for (uint32_t t = 0; t < TEXTURES; ++t) {
      Coord2u dims(4, 4);
      void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
      memset(bits[0], (int)t, 64);
      HGrTexture texture = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0));
      GrImageFree(bits);
      for (uint32_t sort : SORT_ORDERS) {
        // The back-to-front group takes only shaders that blend.
        const uint32_t op = sort == 4 ? 3 : GR_TEXOP_LOAD;
        materials.push_back(
            Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, sort)));
      }
    }
    std::vector<HHandle> geometry(SUBMODELS, geoset);
    std::vector<HGrMaterial> chosen(SUBMODELS);
    uint32_t seed = 1;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    for (uint32_t m = 0; m < MODELS; ++m) {
      for (HGrMaterial &mat : chosen)
        mat = materials[next() % materials.size()];
      HGrModel model = Keep(GrModelCreate(SUBMODELS, geometry.data(), chosen.data(), nullptr,
                                          nullptr));
      float z = 5.0f + (float)(next() % 900);
      const float at[3] = {(float)(next() % 100) / 100 * z - z / 2,
                           (float)(next() % 100) / 100 * z - z / 2, z};
      GrTransformPush(GR_TRANSFORM_WORLD);
      GrTransformTranslate(GR_TRANSFORM_WORLD, at);
      GrModelSetTransform(model, 0);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
      GrModelSetView(model);
      models.push_back(model);
    }
  }
  ~Scene() {
    GrDeviceFlush(dev);
    for (size_t i = handles.size(); i--;)
      HandleClose(handles[i]);
    HandleClose(dev);
  }
  HHandle Keep(HHandle h) {
    handles.push_back(h);
    return h;
  }
  void Draw() {
    GrDeviceDrawModels(dev, (uint32_t)models.size(), models.data(), 0);
  }
  // Submits the frame and lets the models change again.
  void Flush() { GrDeviceFlush(dev); }
  // Draws one frame with records kept; the count of draw records in it.
  uint32_t CountDraws() {
    rec.keepRecords = true;
    rec.Clear();
    Draw();
    Flush();
    uint32_t draws = 0;
    for (const GrRecorded *r : rec.Find(DDI_CMD_DRAW_BATCH)) {
      for (uint32_t at = DDI_BATCH_HEADER_BYTES; at < r->bytes.size(); at += r->Get<uint32_t>(at))
        draws += r->Get<uint32_t>(at + 4) == DDI_CMD_BATCH_DRAW_GEOSET;
    }
    rec.Clear();
    rec.keepRecords = false;
    return draws;
  }
};

void BM_DrawModels(benchmark::State &state) {
  Scene scene;
  // The first frame grows the groups, tables and queues; every submodel
  // is in view, so each call sorts and writes all of them.
  uint32_t draws = scene.CountDraws();
  if (draws != MODELS * SUBMODELS)
    state.SkipWithError(("submodels culled: " + std::to_string(draws)).c_str());
  state.counters["draws"] = draws;
  for (auto _ : state) {
    scene.Draw();
    state.PauseTiming();
    scene.Flush();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)MODELS * SUBMODELS);
}
BENCHMARK(BM_DrawModels)->Unit(benchmark::kMillisecond);

// The peer's entry: what the sort and the batch need of a submodel.
struct Entry {
  uint32_t group;
  float depth;
  int32_t shader, collage, snapshot;
  uint32_t shaderFlags, model, index, geoset, materialFlags, color;
};

void BM_PlainSortAndWrite(benchmark::State &state) {
  std::vector<Entry> entries;
  {
    Scene scene;
    scene.Draw();  // writes the depths
    for (HGrModel h : scene.models) {
      CGrModel *model = IGrModelFromHandle(h);
      for (uint32_t i = 0; i < GrModelGetSubmodelCount(model); ++i) {
        const GrSubmodel *s = GrModelGetSubmodel(model, i);
        entries.push_back({s->sortOrder, s->depth, s->shaderId, s->collageId, s->snapshotId,
                           s->shaderFlags, s->modelId, s->index, (uint32_t)s->geosetId,
                           s->materialFlags, s->color});
      }
    }
  }
  std::vector<float> shaderDepth, collageDepth;
  std::vector<const Entry *> order;
  std::vector<uint32_t> words;
  for (auto _ : state) {
    shaderDepth.assign(shaderDepth.size(), 1e30f);
    collageDepth.assign(collageDepth.size(), 1e30f);
    for (const Entry &e : entries) {
      if ((size_t)e.shader >= shaderDepth.size())
        shaderDepth.resize(e.shader + 1, 1e30f);
      if ((size_t)e.collage >= collageDepth.size())
        collageDepth.resize(e.collage + 1, 1e30f);
      shaderDepth[e.shader] = std::min(shaderDepth[e.shader], e.depth);
      collageDepth[e.collage] = std::min(collageDepth[e.collage], e.depth);
    }
    order.clear();
    for (const Entry &e : entries)
      order.push_back(&e);
    std::sort(order.begin(), order.end(), [&](const Entry *a, const Entry *b) {
      if (a->group != b->group)
        return a->group < b->group;
      if (a->group == 4 && a->depth != b->depth)
        return a->depth > b->depth;
      if (a->group == 1) {
        if (a->shader != b->shader && shaderDepth[a->shader] != shaderDepth[b->shader])
          return shaderDepth[a->shader] < shaderDepth[b->shader];
        if (a->shader != b->shader)
          return a->shader < b->shader;
        if (a->collage != b->collage && collageDepth[a->collage] != collageDepth[b->collage])
          return collageDepth[a->collage] < collageDepth[b->collage];
      }
      if (a->shader != b->shader)
        return a->shader < b->shader;
      if (a->collage != b->collage)
        return a->collage < b->collage;
      return a->snapshot < b->snapshot;
    });
    words.clear();
    words.insert(words.end(), {16, DDI_CMD_DRAW_BATCH, 0, 0});
    int32_t shader = -1, collage = -1;
    uint32_t key = 0, group = order.empty() ? 0 : order[0]->group;
    for (const Entry *e : order) {
      if (e->group != group || e->group == 4)
        ++key;
      group = e->group;
      if (e->shader != shader)
        words.insert(words.end(), {16, DDI_CMD_BATCH_SHADER, (uint32_t)e->shader, e->shaderFlags});
      if (e->collage != collage) {
        uint32_t depth;
        memcpy(&depth, &collageDepth[e->collage], 4);
        words.insert(words.end(), {16, DDI_CMD_BATCH_COLLAGE, (uint32_t)e->collage, depth});
      }
      shader = e->shader;
      collage = e->collage;
      words.insert(words.end(), {DDI_DRAW_BYTES, DDI_CMD_BATCH_DRAW_GEOSET, e->model, e->index,
                                 e->geoset, (uint32_t)e->snapshot, e->materialFlags, e->color, key,
                                 0, 0, 0, 0});
    }
    words[3] = (uint32_t)(words.size() * 4);
    benchmark::DoNotOptimize(words.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)entries.size());
}
BENCHMARK(BM_PlainSortAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_DrawModels", "BM_PlainSortAndWrite"}});
}
