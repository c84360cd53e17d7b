// A 100-character line turned into a text model, against a plain renderer
// doing the same job from glyphs decoded beforehand: coverage copied into a
// 16-bit texture at the pen and one quad per glyph written into a vector.
// And a screen of text (3,636 characters, 18 units high, 1024 x 768) laid
// out with its models, against FreeType drawing the same text from a cache
// of rendered glyphs: lines broken at spaces by advance, each glyph's
// bitmap blitted into an 8-bit screen. Both take two screens in turn.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/frame.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"
#include "engine/gr/fnt/grglyph.h"
#include "engine/gr/grfont.h"
#include "bench/ratio.h"

namespace {

const char16_t LINE[] =
    u"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN "
    u"LIQUOR JUGS! 0123456789 ok.";
// The build call and both items-processed counts use a literal 100, so this check ties them to the
// string. It subtracts one for the terminating zero, which sizeof counts.
static_assert(sizeof(LINE) / sizeof(LINE[0]) - 1 == 100);

const float ORIGIN[3] = {0, 0, 0};
const FontRect EVERYWHERE = {-1e6f, -1e6f, 1e6f, 1e6f};

// The font is created and measured once, outside the timed loop, so each round pays for building
// one model from the finished font and closing it again.
void BM_FontBuildModel(benchmark::State &state) {
  HGrFont font = GrFontCreateBuiltin();
  GrFontDesc desc;
  GrFontGetMetrics(font, &desc);
  for (auto _ : state) {
    HGrModel model = GrFontBuildModel(font, LINE, 100, (float)desc.lineHeight, ORIGIN,
                                      &EVERYWHERE, 0xFFFFFFFF, 0);
    benchmark::DoNotOptimize(model);
    // Closing inside the loop keeps live models at one however many rounds run, and it makes the
    // release part of the measured time.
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

// Decodes the built-in streams in order, so glyph i belongs to the character first + i. The caller
// needs `first` to turn a character into an index.
std::vector<PlainGlyph> DecodeBuiltin(char16_t *first) {
  FontBuiltin builtin;
  FontBuiltinData(&builtin);
  *first = builtin.firstChar;
  std::vector<PlainGlyph> glyphs;
  uint32_t offset = 0;
  // Streams lie back to back and differ in length, so each one's size gives the offset of the
  // next. A size of zero ends the walk.
  while (uint32_t size = GlyphStreamSize(builtin.data, builtin.bytes, offset)) {
    GlyphDecoder decoder;
    decoder.Open(builtin.data + offset);
    PlainGlyph g = {decoder.m_top, decoder.m_width, decoder.m_height, {}};
    // The decoder yields one pixel per call, so the buffer must have its final size before the
    // loop. A glyph with no area gets an empty buffer and no calls.
    g.coverage.resize((size_t)g.width * g.height);
    for (uint8_t &c : g.coverage)
      decoder.NextPixel(&c);
    glyphs.push_back(std::move(g));
    offset += size;
  }
  return glyphs;
}

// Decoding happens before the loop, so a round costs clearing the texture, copying the coverage
// and writing the quads.
void BM_PlainRender(benchmark::State &state) {
  char16_t first = 0;
  std::vector<PlainGlyph> glyphs = DecodeBuiltin(&first);
  // The copy below has no bounds check: the advances of the whole line must fit in 2048 columns,
  // about 20 per character, and top plus height of a glyph must fit in the 32 rows allocated.
  constexpr uint32_t LINE_HEIGHT = 21, SPACE = 6, TEXTURE_WIDTH = 2048;
  std::vector<uint16_t> texture((size_t)TEXTURE_WIDTH * 32);
  std::vector<float> quads;
  for (auto _ : state) {
    std::fill(texture.begin(), texture.end(), 0);
    // Clearing keeps the vector's capacity, so rounds after the first append their quads without
    // allocating.
    quads.clear();
    uint32_t pen = 0;
    for (uint32_t i = 0; i < 100; ++i) {
      uint32_t index = (uint32_t)(LINE[i] - first);
      // A character below the first glyph or past the last one, such as a space the font does not
      // hold, moves the pen by SPACE and leaves neither pixels nor a quad.
      if (LINE[i] < first || index >= glyphs.size()) {
        pen += SPACE;
        continue;
      }
      const PlainGlyph &g = glyphs[index];
      for (uint32_t y = 0; y < g.height; ++y) {
        uint16_t *row = texture.data() + (size_t)(g.top + y) * TEXTURE_WIDTH + pen;
        const uint8_t *src = g.coverage.data() + (size_t)y * g.width;
        // The top four bits of the coverage become the top four bits of the texel and the low
        // twelve are set: 0xA7 gives 0xA, then 0xAFFF. Taking the maximum means a fainter pixel
        // cannot erase a stronger one already there.
        for (uint32_t x = 0; x < g.width; ++x)
          row[x] = std::max<uint16_t>(row[x], (uint16_t)((src[x] >> 4) << 12 | 0x0FFF));
      }
      float x0 = (float)pen, x1 = (float)(pen + g.width);
      float u0 = x0 / TEXTURE_WIDTH, u1 = x1 / TEXTURE_WIDTH;
      // Four corners of x, y, z, u, v make the 20 floats inserted below. The vertical axes run
      // opposite ways: y = 21 goes with v = 0, and y = 0 with v = 21/32, the part of the texture's
      // height that the line uses.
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

// A screen of prose: the line repeated from its character `start` on, cut
// at 3,636 characters. Two screens differ in every line.
constexpr uint32_t SCREEN_CHARS = 3636;
constexpr uint32_t SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768, SCREEN_TEXT_HEIGHT = 18;

std::u16string ScreenText(uint32_t start) {
  std::u16string text;
  // The text must reach start + 3,636 characters or substr would return a shorter screen. One
  // repeat is 101 characters with its space, so start 0 needs exactly 36 repeats and start 37
  // needs 37, which give 3,737.
  while (text.size() < SCREEN_CHARS + start)
    text += std::u16string(LINE) + u" ";
  return text.substr(start, SCREEN_CHARS);
}

// Each round lays out the other screen: the text changed, as it does
// whenever models are built.
const uint32_t SCREEN_STARTS[2] = {0, 37};

// Times laying out a full screen and closing the models it yields. Frame, font, style and both
// texts are prepared before the loop and torn down after it.
void BM_ScreenModels(benchmark::State &state) {
  Frame *root = FrameCreateRoot();
  FrameSystemViewSize((int32_t)SCREEN_WIDTH, (int32_t)SCREEN_HEIGHT);
  // The built-in font's glyphs drawn 18 units high; a definition stays.
  static const bool defined = [] {
    // The benchmark library may enter this function several times while it settles on an iteration
    // count. The static initializer runs once per process, so the font is not defined a second
    // time.
    const GrFontDesc extents = {SCREEN_TEXT_HEIGHT, SCREEN_TEXT_HEIGHT};
    FrameDefineFont(0, 0, 0, 0, extents, 0, nullptr, nullptr);
    return true;
  }();
  (void)defined;
  // Unlike the font, the style is defined on every entry, because the teardown at the end clears
  // the text styles.
  FrameDefineTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
  const std::u16string texts[2] = {ScreenText(SCREEN_STARTS[0]), ScreenText(SCREEN_STARTS[1])};
  const FrameRect screen = {0, 0, (float)SCREEN_WIDTH, (float)SCREEN_HEIGHT};
  TArray<HGrModel> models(64);
  uint32_t chars = 0, lines = 0, round = 0;
  for (auto _ : state) {
    const std::u16string &text = texts[round++ % 2];
    FrameTextLayoutParams params = {FRAME_TEXT_REPORT_CHARS, nullptr, &chars, nullptr, nullptr};
    FrameLayoutText(root->msg.m_frameId, text.c_str(), SCREEN_CHARS, &screen, 0, 0, 0, 0,
                    &params, &models);
    lines = models.Count();
    // The handles are closed while the array still holds them; after the clear the next round
    // starts from an empty array.
    for (uint32_t i = 0; i < models.Count(); ++i)
      HandleClose(models[i]);
    models.Clear();
  }
  // The layout reports its character count through params, and the variable keeps the value of the
  // last round. A screen cut short would be less work than the peer does, so the result is then
  // rejected.
  if (chars != SCREEN_CHARS)
    state.SkipWithError("the screen's text was not laid out whole");
  state.SetItemsProcessed(state.iterations() * (int64_t)SCREEN_CHARS);
  state.counters["lines"] = (double)lines;
  FrameClearTextStyles();
  FrameFontFlushCache();
  FrameDestroy(root->msg.m_frameId);
  IdMgrFlushReleased();
}
BENCHMARK(BM_ScreenModels)->Unit(benchmark::kMicrosecond);

// FreeType's glyphs, rendered once: what a glyph cache holds.
struct CachedGlyph {
  int32_t left, top, advance;
  uint32_t width, rows;
  std::vector<uint8_t> bitmap;
};

// Glyphs are rendered into the cache before timing starts, so a round measures line breaking and
// blitting, not FreeType's rasterizer.
void BM_ScreenFreeType(benchmark::State &state) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) ||
      FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
    state.SkipWithError("FreeType or DejaVu Sans is missing");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, SCREEN_TEXT_HEIGHT);
  // Indexed directly by character code. Entries below 32 stay zeroed, so they draw nothing and do
  // not advance.
  std::vector<CachedGlyph> cache(128);
  for (uint32_t ch = 32; ch < 128; ++ch) {
    FT_Load_Char(face, ch, FT_LOAD_RENDER);
    FT_GlyphSlot slot = face->glyph;
    CachedGlyph &g = cache[ch];
    // FreeType gives the advance in 64ths of a pixel, so the shift leaves whole pixels: 640
    // becomes 10.
    g = {slot->bitmap_left, slot->bitmap_top, (int32_t)(slot->advance.x >> 6),
         slot->bitmap.width, slot->bitmap.rows, {}};
    // The next load overwrites the slot's bitmap, so it has to be copied. Going row by row through
    // the pitch drops any padding, which lets the blit step through the copy by width alone.
    for (uint32_t y = 0; y < g.rows; ++y) {
      const uint8_t *row = slot->bitmap.buffer + (ptrdiff_t)y * slot->bitmap.pitch;
      g.bitmap.insert(g.bitmap.end(), row, row + g.width);
    }
  }
  const int32_t lineHeight = (int32_t)(face->size->metrics.height >> 6);
  const int32_t ascender = (int32_t)(face->size->metrics.ascender >> 6);
  const std::u16string texts[2] = {ScreenText(SCREEN_STARTS[0]), ScreenText(SCREEN_STARTS[1])};
  std::vector<uint8_t> screen((size_t)SCREEN_WIDTH * SCREEN_HEIGHT);
  auto advance = [&](char16_t ch) { return ch < 128 ? cache[ch].advance : 0; };
  uint32_t drawn = 0, lines = 0, round = 0;
  for (auto _ : state) {
    const std::u16string &text = texts[round++ % 2];
    std::fill(screen.begin(), screen.end(), 0);
    drawn = lines = 0;
    uint32_t pos = 0;
    int32_t baseline = ascender;
    // The baseline less the ascender is the top of the line, so the test asks whether the whole
    // line fits. At a line height of 21, for example, 36 lines end at 756 and a 37th would need
    // 777.
    while (pos < SCREEN_CHARS && baseline + lineHeight - ascender <= (int32_t)SCREEN_HEIGHT) {
      // Break after the last space that fits.
      uint32_t end = pos, lastBreak = 0;
      int32_t pen = 0;
      // Measures first and draws later, since the break is known only once the width runs out.
      // lastBreak is the index after a space, so a space at index 9 gives 10 and stays on the line
      // it ends.
      while (end < SCREEN_CHARS && pen + advance(text[end]) <= (int32_t)SCREEN_WIDTH) {
        pen += advance(text[end]);
        if (text[end++] == u' ')
          lastBreak = end;
      }
      // Goes back to the break only if the width stopped the scan; the last line keeps its tail.
      // When the line has no space, lastBreak is still 0 and the word is cut where the width ran
      // out.
      if (end < SCREEN_CHARS && lastBreak > pos)
        end = lastBreak;
      pen = 0;
      for (uint32_t i = pos; i < end; ++i) {
        const CachedGlyph &g = cache[text[i] < 128 ? text[i] : u'?'];
        // The glyph's part on the screen, clipped once.
        int32_t x0 = pen + g.left, y0 = baseline - g.top;
        // Clipping here spares the inner loop a test per pixel. A glyph at x0 = -2 starts at its
        // column 2; one 10 wide at x0 = 1020 stops before column 4. A glyph wholly outside gets an
        // empty range.
        int32_t c0 = std::max(-x0, 0), c1 = std::min((int32_t)SCREEN_WIDTH - x0, (int32_t)g.width);
        int32_t r0 = std::max(-y0, 0), r1 = std::min((int32_t)SCREEN_HEIGHT - y0, (int32_t)g.rows);
        for (int32_t y = r0; y < r1; ++y) {
          uint8_t *dst = screen.data() + (size_t)(y0 + y) * SCREEN_WIDTH + x0;
          const uint8_t *src = g.bitmap.data() + (size_t)y * g.width;
          for (int32_t x = c0; x < c1; ++x)
            dst[x] = std::max(dst[x], src[x]);
        }
        pen += g.advance;
      }
      drawn += end - pos;
      pos = end;
      baseline += lineHeight;
      ++lines;
    }
    benchmark::DoNotOptimize(screen.data());
  }
  // The count restarts each round, so this checks the last one. It falls short when the screen's
  // height ran out before the text did.
  if (drawn != SCREEN_CHARS)
    state.SkipWithError("the screen's text was not drawn whole");
  state.SetItemsProcessed(state.iterations() * (int64_t)SCREEN_CHARS);
  state.counters["lines"] = (double)lines;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_ScreenFreeType)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  // Each pair names our benchmark first and its peer second. The strings repeat the registered
  // function names, so a renamed benchmark must be renamed here too.
  return bench::RatioMain(argc, argv,
                          {{"BM_FontBuildModel", "BM_PlainRender"},
                           {"BM_ScreenModels", "BM_ScreenFreeType"}});
}
