// Decoding of coded strings whose strings are cached: the encoding, the
// decode queue, formatting with parameters and the English fixups, as a
// frame full of texts runs them. There is no peer to compare with.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "bench/ratio.h"
#include "engine/text/text.h"

namespace {

const uint32_t STRINGS = 1024;
const uint32_t DECODES = 10000;

const char16_t *const TEMPLATES[] = {
    u"You have %num1% gold and %num2% silver",
    u"[an] %str1% lies on the ground",
    u"%str1% deals %num1% damage to %str2%",
    u"%num1% sword[s] for sale",
};

uint32_t s_chars;
void Collect(uint32_t, const char16_t *text) {
  while (*text++)
    ++s_chars;
}
void NoDownload(uint32_t) {}

// A string file of STRINGS records in the temporary folder.
std::u16string WriteStringFile() {
  const char *folder = getenv("TMPDIR");
  std::string path = std::string(folder && *folder ? folder : "/tmp") + "/yv_text_bench." +
                     std::to_string(getpid());
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < STRINGS; ++i) {
    std::u16string text = TEMPLATES[i % std::size(TEMPLATES)];
    size_t at = file.size();
    file.resize(at + 6 + 2 * text.size());
    BytePutLe16(&file[at], (uint16_t)(6 + 2 * text.size()));
    BytePutLe16(&file[at + 2], 0);
    file[at + 4] = 16;
    file[at + 5] = 0;
    for (size_t c = 0; c < text.size(); ++c)
      BytePutLe16(&file[at + 6 + 2 * c], text[c]);
  }
  FILE *out = fopen(path.c_str(), "wb");
  if (!out || fwrite(file.data(), 1, file.size(), out) != file.size())
    abort();
  fclose(out);
  return std::u16string(path.begin(), path.end());
}

void BM_DecodeCached(benchmark::State &state) {
  PropContext *context = PropContextCreate(0);
  PropContextSet(context);
  std::u16string path = WriteStringFile();
  TextSetDownloadFunc(NoDownload, STRINGS);
  const char16_t *paths[] = {path.c_str()};
  TextSetLanguageFiles(0, 1, paths);

  // Load the file once; afterwards every string is in memory.
  for (int round = 0; round < 100000 && !s_chars; ++round) {
    if (!round)
      TextDecode(TextEncodeId(0), Collect, 0);
    TextUpdate(0);
    usleep(100);
  }
  if (!s_chars)
    state.SkipWithError("string file not loaded");

  for (auto _ : state) {
    for (uint32_t i = 0; i < DECODES; ++i) {
      uint32_t id = (i * 7) % STRINGS;
      const char16_t *item = TextEncodeId((id + 1) % STRINGS);
      const char16_t *coded = TextEncodeIdArgs(id, 1, i * 977u, 2, i, 10, item, 8, u"wolf", 0);
      TextDecode(coded, Collect, i);
    }
    TextUpdate(0);
    TextResetScratch();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * DECODES);
  benchmark::DoNotOptimize(s_chars);

  PropContextSet(nullptr);
  PropContextDestroy(context);
  std::string narrow(path.begin(), path.end());
  unlink(narrow.c_str());
}

BENCHMARK(BM_DecodeCached)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
