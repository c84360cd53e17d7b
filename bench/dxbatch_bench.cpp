// A 10,000-item draw batch walked on the recording device against a plain
// loop making the same device calls: the difference is what the walk itself
// costs (item chain, shader passes, state and constant caches).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "engine/gr/dx9/dxbatch.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxfakecore_test.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grstage.h"
#include "platform/d3d9/d3d9rec.h"

namespace {

// Times one batch record drawn through IDxDrawBatch against direct device calls that use the same
// geoset cycle and colours. Both benchmarks build a Device, which installs stub callbacks and the
// Generate hook before it creates the graphics device, and both draw the MakeBatch record once
// before timing starts. Each timed pass on either side begins by clearing the recorder's call
// list, so the list can't grow from pass to pass. The callbacks and the hook are shared state that
// outlives a benchmark, so Device puts them back in its destructor.
constexpr uint32_t ITEMS = 10000;
// Distinct geosets the items cycle through; each has 12 triangles.
constexpr uint32_t GEOSETS = 100;
constexpr uint32_t GEOSET_VERTICES = 36;

// Hands out the index list 0 to 35 for whatever geoset is asked for, so no vertex is shared and 36
// / 3 gives 12 triangles. The array is static because the caller receives a pointer to it.
void GetIndices(uint32_t, uint32_t *indexCount, const uint16_t **indices, uint32_t *vertexCount) {
  static uint16_t s_indices[GEOSET_VERTICES];
  for (uint32_t i = 0; i < GEOSET_VERTICES; ++i)
    s_indices[i] = (uint16_t)i;
  *indexCount = GEOSET_VERTICES;
  *indices = s_indices;
  *vertexCount = GEOSET_VERTICES;
}
void GetVertices(uint32_t, uint32_t *vertexCount, const void **vertices, uint32_t *fvf) {
  // Static storage starts as zeros, so each vertex lies at the origin. Three floats make the
  // 12-byte vertex that BM_PlainCalls uses as its stride.
  static float s_positions[3 * GEOSET_VERTICES];
  *vertexCount = GEOSET_VERTICES;
  *vertices = s_positions;
  *fvf = GR_FVF_POSITION;
}
// One stage pass without textures.
uint32_t GetPass(uint32_t, uint32_t pass, uint32_t *stageCounts, uint32_t *stages,
                 uint32_t *flags, uint32_t *last) {
  static const uint32_t STAGES[] = {0x1 | 0x2,  13,         0,          0,          0xFFFFFFFF,
                                    0,          0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0,
                                    0,          GR_TEXOPS,  0,          0xFFFFFFFF, 0xFFFFFFFF,
                                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  *flags = 0;
  // Only pass 0 exists. The pass test comes first, so stageCounts is not read for later passes,
  // and an incoming count below 2 gives no pass at all.
  if (pass > 0 || stageCounts[pass] < 2)
    return 0;
  stageCounts[pass] = 2;
  // Copies all 18 words, so the caller's array must hold at least 72 bytes.
  memcpy(stages, STAGES, sizeof STAGES);
  *last = 1;
  return 1;
}
// The shader reads the world-view-projection matrix at c0 and the model
// colour at c4, both written for every item.
void Generate(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t, uint32_t, uint32_t,
              const uint32_t *, uint32_t) {
  tokens->SetCount(0);
  bindings->SetCount(0);
  tokens->Add(0xFFFE0101);
  tokens->Add(0x0000FFFF);
  bindings->Add(5);
  bindings->Add(0 | 4u << 16);
  bindings->Add(48);
  bindings->Add(4);
}

struct Device {
  DdiCoreCallbacks saved;
  HGrDevice dev = nullptr;
  IDxContext *context = nullptr;

  Device() {
    D3dRecReset();
    // The copy must be taken before the edits below, since the destructor restores from it.
    saved = *GrCoreCallbacks();
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->geosetGetIndices = GetIndices;
    edit->geosetGetVertices = GetVertices;
    edit->transformGetDepthRows = DxFakeDepthRows;
    edit->transformGetModelMatrices = DxFakeModelMatrices;
    edit->shaderGetPass = GetPass;
    edit->transformGetCamera = DxFakeCamera;
    edit->transformGetModel4x4 = DxFakeModel4x4;
    edit->shaderIsBinary = DxFakeIsBinary;
    IDxShaderCacheSetGenerate(Generate);
    dev = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    // If validation fails, context stays null, and both benchmarks test for that before drawing.
    if (GrDeviceValidate(dev))
      context = IDxContextGet(GrDeviceGetId(GrDeviceFromHandle(dev)));
  }
  ~Device() {
    // The device is closed while the stubs are still installed, so it never runs with a different
    // set of callbacks from the one it was created with.
    if (dev)
      HandleClose(dev);
    IDxShaderCacheSetGenerate(nullptr);
    *GrCoreCallbacksEdit() = saved;
    D3dRecReset();
  }
};

// Items alternate between two colours so that the model colour constant
// changes every draw, as it does between models.
std::vector<uint8_t> MakeBatch() {
  std::vector<uint8_t> bytes(DDI_BATCH_HEADER_BYTES);
  // Appends a 4-byte length that counts itself, then the words. The shader command below has three
  // words, so its length is 4 + 12 = 16.
  auto add = [&](const std::vector<uint32_t> &words) {
    size_t at = bytes.size();
    bytes.resize(at + 4 + 4 * words.size());
    DdiPut<uint32_t>(bytes.data(), at, (uint32_t)(4 + 4 * words.size()));
    memcpy(&bytes[at + 4], words.data(), 4 * words.size());
  };
  add({DDI_CMD_BATCH_SHADER, 1, 0});
  for (uint32_t i = 0; i < ITEMS; ++i) {
    std::vector<uint32_t> words((DDI_DRAW_BYTES - 4) / 4);
    words[0] = DDI_CMD_BATCH_DRAW_GEOSET;
    // The BATCH_DRAW offsets count from the length word, which add() writes itself, hence the - 4.
    // Ids run from 1 to 100, so items 0 and 100 both use id 1. As GEOSETS is even, a geoset keeps
    // the same colour each time it comes round.
    words[(BATCH_DRAW_BUFFER - 4) / 4] = 1 + i % GEOSETS;
    words[(BATCH_DRAW_COLOR - 4) / 4] = i & 1 ? 0xFF808080 : 0xFFFFFFFF;
    add(words);
  }
  DdiPut<uint32_t>(bytes.data(), 0, DDI_BATCH_HEADER_BYTES);
  DdiPut<uint32_t>(bytes.data(), 4, DDI_CMD_DRAW_BATCH);
  // The total size is known only now, so the header space reserved at the start is filled last.
  DdiPut<uint32_t>(bytes.data(), 12, (uint32_t)bytes.size());
  return bytes;
}

void BM_BatchWalk(benchmark::State &state) {
  Device device;
  if (!device.context) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint8_t> batch = MakeBatch();
  const DdiCommand *record = (const DdiCommand *)batch.data();
  IDxDrawBatch(device.context, record);  // uploads the geosets once
  for (auto _ : state) {
    D3dRecClearCalls();
    benchmark::DoNotOptimize(IDxDrawBatch(device.context, record));
  }
  state.counters["items"] = ITEMS;
}
BENCHMARK(BM_BatchWalk)->Unit(benchmark::kMillisecond);

// The calls the walk makes for each item, in a straight loop on the same
// device with the same buffers.
void BM_PlainCalls(benchmark::State &state) {
  Device device;
  if (!device.context) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint8_t> batch = MakeBatch();
  IDxDrawBatch(device.context, (const DdiCommand *)batch.data());
  IDirect3DDevice9 *d3d = device.context->device;
  IDirect3DVertexBuffer9 *vb = nullptr;
  IDirect3DIndexBuffer9 *ib = nullptr;
  d3d->CreateVertexBuffer(GEOSETS * GEOSET_VERTICES * 12, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                          &vb, nullptr);
  d3d->CreateIndexBuffer(GEOSETS * GEOSET_VERTICES * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                         D3DPOOL_DEFAULT, &ib, nullptr);
  float wvp[16];
  memcpy(wvp, DX_FAKE_IDENTITY, sizeof wvp);
  const float colors[2][4] = {{1, 1, 1, 1}, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}};
  for (auto _ : state) {
    D3dRecClearCalls();
    d3d->SetStreamSource(0, vb, 0, 12);
    d3d->SetIndices(ib);
    for (uint32_t i = 0; i < ITEMS; ++i) {
      d3d->SetVertexShaderConstantF(4, colors[i & 1], 1);
      uint32_t g = i % GEOSETS;
      // Item 205 uses geoset 5 and base vertex 180. The start index stays 0, so all draws read the
      // same first 36 indices.
      d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (int32_t)(g * GEOSET_VERTICES), 0,
                                GEOSET_VERTICES, 0, GEOSET_VERTICES / 3);
    }
    // Unbinding ends each pass, so the next one binds afresh and neither buffer is still bound
    // when it is released.
    d3d->SetStreamSource(0, nullptr, 0, 0);
    d3d->SetIndices(nullptr);
  }
  vb->Release();
  ib->Release();
  (void)wvp;
}
BENCHMARK(BM_PlainCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_BatchWalk", "BM_PlainCalls"}});
}
