// Renders characters of a TrueType font into font range data: one glyph
// stream per character, first character upward, each the coverage of the
// glyph's ink box cut to the line height.
//
// usage: fontgen FONT PIXELS LINE_HEIGHT CELL_WIDTH FIRST TERM OUT [--builtin]
// FIRST and TERM (exclusive) are character codes; --builtin writes a C++
// source that hands the data to the program as its built-in font, else OUT
// is a range file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t COVERAGE_BY_NIBBLE[16] = {0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
                                        0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF};

struct NibbleWriter {
  std::vector<uint8_t> *out;
  bool high = false;
  void Put(uint32_t n) {
    if (high)
      out->back() |= (uint8_t)(n << 4);
    else
      out->push_back((uint8_t)n);
    high = !high;
  }
  // 0 to 127: below 8 in one nibble, else the low three bits with the 8 set
  // and the rest in a second nibble.
  void Small(uint32_t v) {
    if (v < 8) {
      Put(v);
    } else {
      Put(8 | (v & 7));
      Put(v >> 3);
    }
  }
  // 1 to 15 in one nibble; longer runs are 15 and a sum of further nibbles
  // on top of 16 that goes on while they are 15.
  void Run(uint32_t length) {
    if (length <= 15) {
      Put(length - 1);
      return;
    }
    Put(15);
    uint32_t rest = length - 16;
    while (rest >= 15) {
      Put(15);
      rest -= 15;
    }
    Put(rest);
  }
};

uint32_t Nearest(uint8_t coverage) {
  uint32_t best = 0;
  for (uint32_t n = 1; n < 16; ++n)
    if (abs(COVERAGE_BY_NIBBLE[n] - coverage) < abs(COVERAGE_BY_NIBBLE[best] - coverage))
      best = n;
  return best;
}

// A coverage-nibble stream: transparent and opaque pixels in runs, the
// levels between one pixel each.
void Encode(const std::vector<uint8_t> &pixels, uint32_t top, uint32_t width, uint32_t height,
            std::vector<uint8_t> *out) {
  NibbleWriter w{out};
  w.Small(top);
  w.Small(width - 1);
  w.Small(height - 1);
  w.Put(1);
  for (size_t i = 0; i < pixels.size();) {
    uint32_t n = Nearest(pixels[i]);
    if (n != 0 && n != 15) {
      w.Put(n);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < pixels.size() && Nearest(pixels[j]) == n)
      ++j;
    w.Put(n);
    w.Run((uint32_t)(j - i));
    i = j;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 8) {
    fprintf(stderr,
            "usage: fontgen FONT PIXELS LINE_HEIGHT CELL_WIDTH FIRST TERM OUT [--builtin]\n");
    return 2;
  }
  uint32_t pixels = (uint32_t)atoi(argv[2]);
  uint32_t lineHeight = (uint32_t)atoi(argv[3]);
  uint32_t cellWidth = (uint32_t)atoi(argv[4]);
  uint32_t first = (uint32_t)strtoul(argv[5], nullptr, 0);
  uint32_t term = (uint32_t)strtoul(argv[6], nullptr, 0);
  bool builtin = argc > 8 && !strcmp(argv[8], "--builtin");

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, pixels)) {
    fprintf(stderr, "fontgen: cannot open %s at %u pixels\n", argv[1], pixels);
    return 1;
  }
  // The baseline sits where the line's ascent ends; the rest of the line
  // height is below it.
  int32_t baseline = (int32_t)((face->size->metrics.ascender + 63) >> 6);

  std::vector<uint8_t> data;
  for (uint32_t ch = first; ch < term; ++ch) {
    std::vector<uint8_t> box;
    uint32_t top = 0, width = 1, height = 1;
    if (!FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) &&
        face->glyph->bitmap.width && face->glyph->bitmap.rows) {
      const FT_Bitmap &bitmap = face->glyph->bitmap;
      int32_t y0 = baseline - face->glyph->bitmap_top;
      int32_t skip = y0 < 0 ? -y0 : 0;
      int32_t rows = (int32_t)bitmap.rows - skip;
      if (y0 + skip + rows > (int32_t)lineHeight)
        rows = (int32_t)lineHeight - (y0 + skip);
      width = bitmap.width > cellWidth ? cellWidth : bitmap.width;
      if (rows > 0) {
        top = (uint32_t)(y0 + skip);
        height = (uint32_t)rows;
        for (uint32_t y = 0; y < height; ++y)
          for (uint32_t x = 0; x < width; ++x)
            box.push_back(bitmap.buffer[(y + skip) * bitmap.pitch + x]);
      }
    }
    if (box.empty())
      box.assign(width * height, 0);
    Encode(box, top, width, height, &data);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  FILE *f = fopen(argv[7], builtin ? "w" : "wb");
  if (!f) {
    fprintf(stderr, "fontgen: cannot write %s\n", argv[7]);
    return 1;
  }
  if (!builtin) {
    fwrite(data.data(), 1, data.size(), f);
  } else {
    fprintf(f, "// Made by tools/fontgen from %s; do not edit.\n", argv[1]);
    fprintf(f, "#include \"engine/gr/fnt/grglyph.h\"\n\nnamespace {\nconst uint8_t DATA[] = {");
    for (size_t i = 0; i < data.size(); ++i)
      fprintf(f, "%s%u,", i % 24 ? "" : "\n    ", data[i]);
    fprintf(f, "\n};\n}  // namespace\n\n");
    fprintf(f,
            "void FontBuiltinData(FontBuiltin *builtin) {\n"
            "  builtin->firstChar = %u;\n  builtin->data = DATA;\n"
            "  builtin->bytes = %zu;\n  builtin->size = %u;\n  builtin->lineHeight = %u;\n}\n",
            first, data.size(), cellWidth, lineHeight);
  }
  return fclose(f) ? 1 : 0;
}
