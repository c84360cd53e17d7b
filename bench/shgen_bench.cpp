// Generating vertex shaders as tokens against assembling the same shaders
// from their text: the assembler is the road the generator avoids.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxshgen.h"
#include "platform/d3d9/d3d9tok.h"

namespace {

// Sweep makes one list of jobs for both benchmarks. BM_Generate times IDxShaderGenerate over the
// list; BM_Assemble first turns the jobs into tokens and then into text outside its timed loop,
// and times D3dTokAssemble alone on those texts. main then pairs the two names, so the printed
// ratio is generating over assembling.
struct Job {
  uint32_t key, fvf;
  std::vector<uint32_t> words;
};

// Lights, haze modes, vertex options and texture-coordinate words over a
// lit format, a skinned one and a tangent frame.
std::vector<Job> Sweep() {
  const uint32_t fvfs[] = {0x2 | 0x10 | 0x200, 0x6 | 0x10 | 0x100,
                           0x2 | D3DFVF_TANGENT_FRAME | 0x100};
  const std::vector<uint32_t> wordLists[] = {
      {}, {0, 1}, {0x2C, 0x2B, 0x2028}, {0x19, 0x1A, 0x3A | 0x10000 | 0x100}};
  std::vector<Job> jobs;
  // The nesting gives 3 formats x 4 word lists x 4 light counts x 3 haze modes x 3 option sets =
  // 432 jobs. The second key argument is lights / 2, so it runs 0, 0, 1, 1.
  for (uint32_t fvf : fvfs)
    for (const std::vector<uint32_t> &words : wordLists)
      for (uint32_t lights = 0; lights < 4; ++lights)
        for (uint32_t haze = 0; haze < 3; ++haze)
          for (uint32_t options : {0x1u, 0x3u, 0xDu})
            jobs.push_back({ShgenKey(lights, lights / 2, haze, options), fvf, words});
  return jobs;
}

void BM_Generate(benchmark::State &state) {
  std::vector<Job> jobs = Sweep();
  TArray<uint32_t> tokens(64), bindings(64);
  for (auto _ : state)
    for (const Job &job : jobs) {
      // Emptied before each job, so one shader's tokens do not pile up behind the last one's.
      tokens.Trunc(0);
      benchmark::DoNotOptimize(IDxShaderGenerate(&tokens, &bindings, job.key, job.fvf,
                                                 (uint32_t)job.words.size(), job.words.data(),
                                                 20));
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)jobs.size());
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);

void BM_Assemble(benchmark::State &state) {
  std::vector<std::string> texts;
  TArray<uint32_t> tokens(64), bindings(64);
  for (const Job &job : Sweep()) {
    tokens.Trunc(0);
    // A job that does not generate or decode adds no text, which is why the item count below comes
    // from texts.size() and not from the number of jobs.
    if (!IDxShaderGenerate(&tokens, &bindings, job.key, job.fvf, (uint32_t)job.words.size(),
                           job.words.data(), 20))
      continue;
    D3dTokShader shader;
    if (!D3dTokDecode(tokens.Ptr(), tokens.Count(), 0xFFFE0101, 0xFFFF0200, &shader))
      continue;
    texts.emplace_back();
    D3dTokDisassemble(shader, &texts.back());
  }
  std::vector<uint32_t> out;
  for (auto _ : state)
    for (const std::string &text : texts) {
      // clear() keeps the vector's capacity, so later rounds can reuse the storage.
      out.clear();
      benchmark::DoNotOptimize(D3dTokAssemble(text.data(), text.size(), &out));
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)texts.size());
}
BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_Generate", "BM_Assemble"}});
}
