// A 100-character line turned into a text model, against a plain renderer
// doing the same job from glyphs decoded beforehand: coverage copied into a
// 16-bit texture at the pen and one quad per glyph written into a vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/fnt/grglyph.h"
#include "engine/gr/grfont.h"
#include "bench/ratio.h"

namespace {

const char16_t LINE[] =
    u"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN "
    u"LIQUOR JUGS! 0123456789 ok.";
static_assert(sizeof(LINE) / sizeof(LINE[0]) - 1 == 100);

const float ORIGIN[3] = {0, 0, 0};
const FontRect EVERYWHERE = {-1e6f, -1e6f, 1e6f, 1e6f};

void BM_FontBuildModel(benchmark::State &state) {
  HGrFont font = GrFontCreateBuiltin();
  GrFontDesc desc;
  GrFontGetMetrics(font, &desc);
  for (auto _ : state) {
    HGrModel model = GrFontBuildModel(font, LINE, 100, (float)desc.lineHeight, ORIGIN,
                                      &EVERYWHERE, 0xFFFFFFFF, 0);
    benchmark::DoNotOptimize(model);
    HandleClose(model);
  }
  state.SetItemsProcessed(state.iterations() * 100);
  HandleClose(font);
}
BENCHMARK(BM_FontBuildModel)->Unit(benchmark::kMicrosecond);

// The peer's glyphs: coverage bitmaps decoded once, as an atlas would hold
// them.
struct PlainGlyph {
  uint32_t top, width, height;
  std::vector<uint8_t> coverage;
};

std::vector<PlainGlyph> DecodeBuiltin(char16_t *first) {
  FontBuiltin builtin;
  FontBuiltinData(&builtin);
  *first = builtin.firstChar;
  std::vector<PlainGlyph> glyphs;
  uint32_t offset = 0;
  while (uint32_t size = GlyphStreamSize(builtin.data, builtin.bytes, offset)) {
    GlyphDecoder decoder;
    decoder.Open(builtin.data + offset);
    PlainGlyph g = {decoder.m_top, decoder.m_width, decoder.m_height, {}};
    g.coverage.resize((size_t)g.width * g.height);
    for (uint8_t &c : g.coverage)
      decoder.NextPixel(&c);
    glyphs.push_back(std::move(g));
    offset += size;
  }
  return glyphs;
}

void BM_PlainRender(benchmark::State &state) {
  char16_t first = 0;
  std::vector<PlainGlyph> glyphs = DecodeBuiltin(&first);
  constexpr uint32_t LINE_HEIGHT = 21, SPACE = 6, TEXTURE_WIDTH = 2048;
  std::vector<uint16_t> texture((size_t)TEXTURE_WIDTH * 32);
  std::vector<float> quads;
  for (auto _ : state) {
    std::fill(texture.begin(), texture.end(), 0);
    quads.clear();
    uint32_t pen = 0;
    for (uint32_t i = 0; i < 100; ++i) {
      uint32_t index = (uint32_t)(LINE[i] - first);
      if (LINE[i] < first || index >= glyphs.size()) {
        pen += SPACE;
        continue;
      }
      const PlainGlyph &g = glyphs[index];
      for (uint32_t y = 0; y < g.height; ++y) {
        uint16_t *row = texture.data() + (size_t)(g.top + y) * TEXTURE_WIDTH + pen;
        const uint8_t *src = g.coverage.data() + (size_t)y * g.width;
        for (uint32_t x = 0; x < g.width; ++x)
          row[x] = std::max<uint16_t>(row[x], (uint16_t)((src[x] >> 4) << 12 | 0x0FFF));
      }
      float x0 = (float)pen, x1 = (float)(pen + g.width);
      float u0 = x0 / TEXTURE_WIDTH, u1 = x1 / TEXTURE_WIDTH;
      const float quad[4][5] = {{x0, (float)LINE_HEIGHT, 0, u0, 0},
                                {x1, (float)LINE_HEIGHT, 0, u1, 0},
                                {x0, 0, 0, u0, LINE_HEIGHT / 32.0f},
                                {x1, 0, 0, u1, LINE_HEIGHT / 32.0f}};
      quads.insert(quads.end(), &quad[0][0], &quad[0][0] + 20);
      pen += g.width + 1;
    }
    benchmark::DoNotOptimize(texture.data());
    benchmark::DoNotOptimize(quads.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PlainRender)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_FontBuildModel", "BM_PlainRender"}});
}
