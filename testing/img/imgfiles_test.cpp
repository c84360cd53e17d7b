// The image file readers and writers against Pillow and ImageMagick: files
// the tools write read back with the pixels Pillow decodes, and files we
// write decode in both tools to the pixels we wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/mem.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgdcx.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

// The signature the writers share, which lets the table of cases hold them: levels, palette,
// format, size of the first level, number of levels, and the array that receives the file.
typedef bool (*WriteFunc)(void *const *, const void *, uint32_t, Coord2u, uint32_t,
                          TArray<uint8_t> *);

// One decoded level as Pillow gives it: RGBA bytes.
struct Decoded {
  // Both stay 0 in the lines made from ImageMagick's raw output, which does not tell the size.
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Reads a file with the first of our readers that takes it (in the order
// the image loader probes them) and turns each level into RGBA bytes.
bool DecodeOurs(const std::vector<uint8_t> &file, uint32_t *format, std::vector<Decoded> *levels) {
  const void *data = file.data();
  uint32_t bytes = (uint32_t)file.size();
  Coord2u dims;
  uint32_t count = 0, kind = 0;
  enum { DDS, BMP, DCX, PCX, PSD, TGA } which;
  // A probe runs only when those before it have refused the file, and the one that accepts fills
  // in format, size and level count. TGA has no signature at the start of its header and gets the
  // last turn.
  if (ImgDdsProbe(data, bytes, format, &dims, &count, &kind))
    which = DDS;
  else if (ImgBmpProbe(data, bytes, format, &dims, &count))
    which = BMP;
  else if (ImgDcxProbe(data, bytes, format, &dims, &count))
    which = DCX;
  else if (ImgPcxProbe(data, bytes, format, &dims, &count))
    which = PCX;
  else if (ImgPsdProbe(data, bytes, format, &dims, &count))
    which = PSD;
  else if (ImgTgaProbe(data, bytes, format, &dims, &count))
    which = TGA;
  else
    return false;
  void *palette = nullptr;
  // Only P8 pixels are indices, so a palette is asked for with that format alone; for the others
  // the pointer stays null and is passed on as such.
  void **chain = ImgMemAlloc(*format, dims, count, *format == GR_FORMAT_P8 ? &palette : nullptr);
  bool ok = false;
  switch (which) {
    case DDS: ok = ImgDdsRead(data, bytes, *format, dims, count, chain, nullptr); break;
    case BMP: ok = ImgBmpRead(data, bytes, *format, dims, count, chain, palette); break;
    case DCX: ok = ImgDcxRead(data, bytes, *format, dims, count, chain, palette); break;
    case PCX: ok = ImgPcxRead(data, bytes, *format, dims, count, chain, palette); break;
    case PSD: ok = ImgPsdRead(data, bytes, *format, dims, count, chain, palette); break;
    case TGA: ok = ImgTgaRead(data, bytes, *format, dims, count, chain, palette); break;
  }
  if (ok) {
    // All formats go through ARGB 8888, so one loop below can produce the RGBA bytes for every
    // reader.
    void **argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, count, nullptr);
    // XRGB 8888 has no converter of its own: its pixels are ARGB with the
    // alpha byte unused.
    bool xrgb = *format == GR_FORMAT_XRGB8888;
    ImgBlt(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, chain, palette,
           xrgb ? GR_FORMAT_ARGB8888 : *format, nullptr, dims, count, 0, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      Decoded level;
      // Each level halves the one before, but no side falls below 1: a 16 x 8 image has the levels
      // 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, where the last height is 8 >> 4 = 0 raised to 1.
      level.width = dims.x >> i ? dims.x >> i : 1;
      level.height = dims.y >> i ? dims.y >> i : 1;
      const uint8_t *p = (const uint8_t *)argb[i];
      // An ARGB 8888 pixel lies in memory as B, G, R, A, so bytes 2, 1, 0 and 3 are picked to give
      // RGBA. For XRGB the fourth byte means nothing and is replaced by 255, the value Pillow
      // gives an image without alpha.
      for (uint32_t j = 0; j < level.width * level.height; ++j, p += 4)
        level.rgba.insert(level.rgba.end(), {p[2], p[1], p[0], xrgb ? (uint8_t)255 : p[3]});
      levels->push_back(level);
    }
    MemFree(argb);
  }
  MemFree(chain);
  return ok;
}

// Largest difference of one channel byte.
int MaxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  int worst = 0;
  // Stops at the end of the shorter array, so two arrays of different length can still give 0. The
  // callers compare the sizes on their own.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
  return worst;
}

// Lines "name width height rgba-hex" into a table.
std::map<std::string, Decoded> ParseDumps(const std::vector<std::string> &lines) {
  std::map<std::string, Decoded> table;
  for (const std::string &line : lines) {
    // Fields are split at white space, so file names must not contain any. A line with a name seen
    // before replaces the earlier entry, which is why the scripts add the frame number to the
    // name.
    std::istringstream in(line);
    std::string name, hex;
    Decoded d;
    in >> name >> d.width >> d.height >> hex;
    d.rgba = FromHex(hex);
    table[name] = d;
  }
  return table;
}

// Takes the folder from the first line of its input, saves the source pictures as PNG, and has
// Pillow and ImageMagick write them in the formats under test. Then it prints each result as
// Pillow decodes it, one line per frame with the key "name#frame". Files starting with "src" or
// "page" are sources and are left out, so a new output must not use those prefixes. The printing
// comes last: a tool that fails raises an error through check=True before any line is out.
const char *const TOOL_FILES_SCRIPT = R"PY(
import os, subprocess, sys
from PIL import Image
os.chdir(sys.stdin.readline().strip())
IM = "/usr/bin/convert"

def image(w, h, alpha, seed):
    im = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            v = (x * 37 + y * 91 + seed * 13) & 255
            a = (x * 255 // max(1, w - 1)) if alpha else 255
            if (x // 3 + y) % 4 == 0:
                v = 200  # flat stretches for the RLE coders
            im.putpixel((x, y), (v, (v * 7 + y * 20) & 255, (255 - v + x * 5) & 255, a))
    return im

rgb = image(14, 6, False, 1).convert("RGB")
rgba = image(14, 6, True, 2)
rgb.save("src.png"); rgba.save("srca.png")
rgb.convert("L").save("srcl.png")
rgb.quantize(40).save("srcp.png")
image(16, 8, True, 3).save("srcdxt.png")
for i, (w, h) in enumerate([(16, 8), (8, 4), (4, 2), (2, 1), (1, 1)]):
    image(w, h, False, 4 + i).convert("RGB").save("page%d.png" % i)

def im(args):
    subprocess.run([IM] + args, check=True)

# Pillow
rgb.save("pil_rgb.bmp"); rgb.quantize(30).save("pil_p.bmp"); rgb.convert("L").save("pil_l.bmp")
rgba.save("pil_rgba.bmp")
rgb.save("pil_rgb.pcx"); rgb.quantize(30).save("pil_p.pcx"); rgb.convert("L").save("pil_l.pcx")
for rle in (False, True):
    tag = "_rle" if rle else ""
    rgb.save("pil_rgb%s.tga" % tag, rle=rle); rgba.save("pil_rgba%s.tga" % tag, rle=rle)
    rgb.convert("L").save("pil_l%s.tga" % tag, rle=rle)
    rgb.quantize(30).save("pil_p%s.tga" % tag, rle=rle)
rgb.save("pil_rgb.dds"); rgba.save("pil_rgba.dds")
# ImageMagick
im(["src.png", "BMP3:im_rgb.bmp"])
im(["srcp.png", "-type", "Palette", "-compress", "RLE", "BMP3:im_rle.bmp"])
im(["srcp.png", "-type", "Palette", "BMP3:im_p.bmp"])
im(["srca.png", "BMP4:im_rgba.bmp"])
im(["src.png", "-define", "bmp:subtype=RGB565", "im_565.bmp"])
im(["src.png", "-type", "TrueColor", "im_rgb.pcx"])
im(["srcp.png", "-type", "Palette", "im_p.pcx"])
im(["-type", "TrueColor"] + ["page%d.png" % i for i in range(5)] + ["im_pages.dcx"])
for comp in ("None", "RLE"):
    im(["src.png", "-depth", "8", "-compress", comp, "im_rgb_%s.psd" % comp])
    im(["srca.png", "-depth", "8", "-compress", comp, "im_rgba_%s.psd" % comp])
    im(["srcl.png", "-depth", "8", "-compress", comp, "-colorspace", "Gray", "im_l_%s.psd" % comp])
    im(["src.png", "-compress", comp, "im_rgb_%s.tga" % comp])
    im(["srca.png", "-compress", comp, "im_rgba_%s.tga" % comp])
im(["srcdxt.png", "-define", "dds:compression=none", "-define", "dds:mipmaps=0", "im_none.dds"])
im(["srcdxt.png", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=3", "im_dxt1.dds"])
im(["srcdxt.png", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0", "im_dxt5.dds"])

for name in sorted(os.listdir(".")):
    if name.startswith("src") or name.startswith("page"):
        continue
    with Image.open(name) as f:
        frame = 0
        while True:
            d = f.convert("RGBA")
            print("%s#%d %d %d %s" % (name, frame, d.width, d.height, d.tobytes().hex()))
            frame += 1
            try:
                f.seek(frame)
            except EOFError:
                break
)PY";

// Largest channel error allowed against Pillow: 5- and 6-bit channels and
// DXT's interpolated colours are widened with other roundings.
int Tolerance(uint32_t format) {
  // Widening by a plain shift turns the 5-bit value 31 into 248, while repeating the top bits
  // gives 255. That gap of 7 is within the 8 allowed.
  if (format == GR_FORMAT_RGB555 || format == GR_FORMAT_RGB565 || format == GR_FORMAT_ARGB1555)
    return 8;
  // Relies on the DXT formats standing together in the enumeration, from GR_FORMAT_DXT1 to
  // GR_FORMAT_DXTN.
  if (format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN)
    return 8;
  // The remaining formats must match Pillow byte for byte.
  return 0;
}

// Lets the tools write the files and decode them with Pillow first, then reads every file with
// DecodeOurs and compares it with Pillow's frame. A failed ASSERT ends the whole test, so files
// later in the table are then not looked at.
TEST(ImgFiles, ToolFilesReadAsPillowDecodesThem) {
  ScratchFolder folder;
  std::map<std::string, Decoded> pillow =
      ParseDumps(PythonRun(TOOL_FILES_SCRIPT, folder.Native() + "\n"));
  // The script writes 38 files, and the DCX adds a line for each further page, so 30 entries or
  // fewer mean that it broke off or lost files.
  ASSERT_GT(pillow.size(), 30u);
  for (const auto &[key, expected] : pillow) {
    SCOPED_TRACE(key);
    std::string name = key.substr(0, key.find('#'));
    // The key "im_pages.dcx#3" gives the name "im_pages.dcx" and, one character past the name's
    // end, frame 3. The file is decoded again for each of its frames.
    uint32_t frame = (uint32_t)atoi(key.c_str() + name.size() + 1);
    // Pillow shows a document's layers as further frames; only DCX pages
    // are levels.
    if (frame && name.find(".dcx") == std::string::npos)
      continue;
    uint32_t format = GR_FORMATS;
    std::vector<Decoded> levels;
    ASSERT_TRUE(DecodeOurs(folder.Read(name.c_str()), &format, &levels));
    ASSERT_LT(frame, levels.size());
    EXPECT_EQ(levels[frame].width, expected.width);
    EXPECT_EQ(levels[frame].height, expected.height);
    // Has to hold before the comparison, because MaxDifference looks only at the length both have
    // in common.
    ASSERT_EQ(levels[frame].rgba.size(), expected.rgba.size());
    EXPECT_LE(MaxDifference(levels[frame].rgba, expected.rgba), Tolerance(format))
        << "format " << format;
    // Three mipmaps below the first level make four. Only the first is compared with Pillow's
    // pixels, so this count is what the test checks of the smaller ones.
    if (name == "im_dxt1.dds") {
      EXPECT_EQ(levels.size(), 4u);
    } else if (name == "im_pages.dcx") {
      // One level for each of the five pages, from 16 x 8 down to 1 x 1.
      EXPECT_EQ(levels.size(), 5u);
    }
  }
}

// Pixels of every kind the writers take: noise, flat runs, alpha ramps.
std::vector<uint8_t> TestPixels(uint32_t format, Coord2u dims, uint32_t seed) {
  // Whole bytes per pixel, so the format needs at least 8 bits. Both callers pass GR_FORMAT_A8
  // with the byte count as the width, which makes every byte a pixel of its own whatever format
  // the bytes are meant for.
  uint32_t bpp = ImgFmtGetBitCount(format) / 8;
  std::vector<uint8_t> pixels((size_t)dims.x * dims.y * bpp);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1103515245u + 12345u;
    size_t pixel = i / bpp;
    // Of every seven pixels the first three form a flat run and the other four are noise, so
    // run-length coders meet both cases. Pixels 14 to 16 get 14 / 7 * 5 = 10, and 17 to 20 come
    // from the generator. The generator also advances during the runs, so the noise depends only
    // on the position and the seed.
    pixels[i] = (pixel % 7 < 3) ? (uint8_t)(pixel / 7 * 5) : (uint8_t)(state >> 16);
  }
  return pixels;
}

// Decodes every file in the folder with both tools and prints the results under "pil:name#frame"
// and "im:name#frame". The folder must hold nothing but the written images, since each entry is
// opened as one. ImageMagick is asked for every page of a DCX, for one frame of the other files,
// and for none of p8.psd. Its lines carry 0 0 in place of the size, because the raw output does
// not contain it.
const char *const DECODE_SCRIPT = R"PY(
import os, subprocess, sys
from PIL import Image
os.chdir(sys.stdin.readline().strip())
for name in sorted(os.listdir(".")):
    with Image.open(name) as f:
        frame = 0
        while True:
            d = f.convert("RGBA")
            print("pil:%s#%d %d %d %s" % (name, frame, d.width, d.height, d.tobytes().hex()))
            frame += 1
            try:
                f.seek(frame)
            except EOFError:
                break
    # ImageMagick refuses indexed documents of one channel.
    frames = frame if name.endswith(".dcx") else 0 if name == "p8.psd" else 1
    for frame in range(frames):
        out = subprocess.run(["/usr/bin/convert", "%s[%d]" % (name, frame), "-auto-orient", "-depth", "8",
                              "rgba:-"], check=True, capture_output=True).stdout
        print("im:%s#%d 0 0 %s" % (name, frame, out.hex()))
)PY";

// One file to write. The name is also the key under which our pixels and those of the tools are
// brought together, and DECODE_SCRIPT goes by the ".dcx" ending and by the name "p8.psd", so
// renaming a case can change how it is decoded.
struct WriteCase {
  const char *name;
  WriteFunc write;
  uint32_t format;
  Coord2u dims;
  uint32_t levels;
};

// Runs in two passes. The first fills an image for each case, writes it, reads it back with our
// own reader and keeps those pixels. The second has the tools decode the whole folder in one run
// and compares their pixels with the kept ones, not with the buffers that were written.
TEST(ImgFiles, WrittenFilesDecodeInPillowAndImageMagick) {
  // A width of 13 leaves BMP rows uneven: 13 * 3 = 39 bytes are filled up to 40. The sizes of 16 x
  // 8 suit DXT blocks and can be halved four times, down to 1 x 1, for the five DCX pages.
  const WriteCase cases[] = {
      {"rgb888.bmp", ImgBmpWrite, GR_FORMAT_RGB888, {13, 7}, 1},
      {"xrgb.bmp", ImgBmpWrite, GR_FORMAT_XRGB8888, {13, 7}, 1},
      {"rgb565.bmp", ImgBmpWrite, GR_FORMAT_RGB565, {13, 7}, 1},
      {"rgb555.bmp", ImgBmpWrite, GR_FORMAT_RGB555, {13, 7}, 1},
      {"p8.bmp", ImgBmpWrite, GR_FORMAT_P8, {13, 7}, 1},
      {"p8rle.bmp", ImgBmpRleWrite, GR_FORMAT_P8, {13, 7}, 1},
      {"rgb.pcx", ImgPcxWrite, GR_FORMAT_RGB888, {14, 6}, 1},
      {"p8.pcx", ImgPcxWrite, GR_FORMAT_P8, {14, 6}, 1},
      {"l8.pcx", ImgPcxWrite, GR_FORMAT_L8, {14, 6}, 1},
      {"pages.dcx", ImgDcxWrite, GR_FORMAT_RGB888, {16, 8}, 5},
      {"argb.psd", ImgPsdWrite, GR_FORMAT_ARGB8888, {13, 7}, 1},
      {"rgb.psd", ImgPsdWrite, GR_FORMAT_RGB888, {13, 7}, 1},
      {"l8.psd", ImgPsdWrite, GR_FORMAT_L8, {13, 7}, 1},
      {"p8.psd", ImgPsdWrite, GR_FORMAT_P8, {13, 7}, 1},
      {"argb.tga", ImgTgaWrite, GR_FORMAT_ARGB8888, {13, 7}, 1},
      {"rgb.tga", ImgTgaWrite, GR_FORMAT_RGB888, {13, 7}, 1},
      {"argb1555.tga", ImgTgaWrite, GR_FORMAT_ARGB1555, {13, 7}, 1},
      {"l8.tga", ImgTgaWrite, GR_FORMAT_L8, {13, 7}, 1},
      {"p8.tga", ImgTgaWrite, GR_FORMAT_P8, {13, 7}, 1},
      {"argb.dds", ImgDdsWrite, GR_FORMAT_ARGB8888, {16, 8}, 1},
      {"rgb888.dds", ImgDdsWrite, GR_FORMAT_RGB888, {16, 8}, 3},
      {"dxt1.dds", ImgDdsWrite, GR_FORMAT_DXT1, {16, 8}, 4},
      {"dxt5.dds", ImgDdsWrite, GR_FORMAT_DXT5, {16, 8}, 1},
  };
  ScratchFolder folder;
  std::map<std::string, std::vector<Decoded>> ours;
  for (uint32_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
    const WriteCase &c = cases[n];
    SCOPED_TRACE(c.name);
    void *palette = nullptr;
    void **chain = ImgMemAlloc(c.format, c.dims, c.levels, c.format == GR_FORMAT_P8 ? &palette : nullptr);
    // A compressed format is filled as ARGB 8888 and converted by ImgBlt, while the others take
    // the test bytes directly in the loop further down, whose condition keeps it from overwriting
    // these blocks.
    if (ImgFmtClassify(c.format) & IMG_FMT_COMPRESSED) {
      // Blocks from the encoder: decoders agree only on well-formed ones.
      void **argb = ImgMemAlloc(GR_FORMAT_ARGB8888, c.dims, c.levels, nullptr);
      for (uint32_t i = 0; i < c.levels; ++i) {
        uint32_t size = ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, c.dims, i);
        // The seed n * 16 + i differs for each case and level, as no case has more than 16 levels.
        // Two levels mixed up by a writer therefore show up as wrong pixels.
        std::vector<uint8_t> bytes = TestPixels(GR_FORMAT_A8, Coord2u(size, 1), n * 16 + i);
        memcpy(argb[i], bytes.data(), size);
        // Decoders differ in the colour they give DXT1's transparent texels.
        for (uint32_t j = 3; c.format == GR_FORMAT_DXT1 && j < size; j += 4)
          ((uint8_t *)argb[i])[j] = 0xFF;
      }
      ImgBlt(chain, nullptr, c.format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr,
             c.dims, c.levels, 0, nullptr);
      MemFree(argb);
    }
    for (uint32_t i = 0; i < c.levels && !(ImgFmtClassify(c.format) & IMG_FMT_COMPRESSED); ++i) {
      uint32_t size = ImgCalcFormatLevelSize(c.format, c.dims, i);
      std::vector<uint8_t> bytes = TestPixels(GR_FORMAT_A8, Coord2u(size, 1), n * 16 + i);
      memcpy(chain[i], bytes.data(), size);
    }
    // Formats with unused bits keep them clear, as a converter leaves them.
    if (c.format == GR_FORMAT_XRGB8888)
      for (uint32_t i = 0; i < c.dims.x * c.dims.y; ++i)
        ((uint8_t *)chain[0])[4 * i + 3] = 0xFF;
    // The unused bit is the top one of the 16, held in the second byte of each pixel.
    if (c.format == GR_FORMAT_RGB555)
      for (uint32_t i = 0; i < c.dims.x * c.dims.y; ++i)
        ((uint8_t *)chain[0])[2 * i + 1] &= 0x7F;
    // Spreads the 256 entries over the colours and keeps them opaque: the shift leaves 24 bits, so
    // the alpha byte is untouched. Entry 0 is 0xFF000000 and entry 1 is 0xFF9E3779.
    if (palette)
      for (uint32_t i = 0; i < 256; ++i)
        ((uint32_t *)palette)[i] = 0xFF000000 | (i * 0x9E3779B9u >> 8);
    TArray<uint8_t> out;
    ASSERT_TRUE(c.write(chain, palette, c.format, c.dims, c.levels, &out));
    folder.Write(c.name, std::vector<uint8_t>(out.Ptr(), out.Term()));
    uint32_t format;
    // Our own reader has to recognise the file and find the same format and number of levels. Its
    // pixels stay in the table for the comparison with the tools.
    ASSERT_TRUE(DecodeOurs(folder.Read(c.name), &format, &ours[c.name]));
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(ours[c.name].size(), c.levels);
    MemFree(chain);
  }
  // Run after the last file is written, so that one interpreter handles the whole folder.
  std::map<std::string, Decoded> tools = ParseDumps(PythonRun(DECODE_SCRIPT, folder.Native() + "\n"));
  // Where the tools read a file otherwise than we do, by their own choice:
  // ImageMagick takes a fourth channel without layers for a spot channel;
  // neither tool takes the alpha bit
  // of 16-bit TGA pixels.
  const std::set<std::string> colorOnly = {"im:argb.psd", "im:argb1555.tga", "pil:argb1555.tga"};
  for (auto &[key, theirs] : tools) {
    SCOPED_TRACE(key);
    // From "pil:pages.dcx#2" come the tool key "pil:pages.dcx", which is the form colorOnly uses,
    // then the frame 2 and the name "pages.dcx". The frame has to be read before the name is cut
    // at the '#'.
    std::string tool = key.substr(0, key.find('#'));
    std::string name = key.substr(key.find(':') + 1);
    uint32_t frame = (uint32_t)atoi(name.c_str() + name.find('#') + 1);
    name = name.substr(0, name.find('#'));
    const std::vector<Decoded> &levels = ours[name];
    // A name that no case wrote gets an empty list from ours[name] and fails here.
    ASSERT_LT(frame, levels.size());
    // Only Pillow's lines carry a size; for ImageMagick the number of bytes is checked instead.
    if (tool.compare(0, 4, "pil:") == 0) {
      EXPECT_EQ(theirs.width, levels[frame].width);
      EXPECT_EQ(theirs.height, levels[frame].height);
    }
    int tolerance = 0;
    for (const WriteCase &c : cases)
      if (name == c.name)
        tolerance = Tolerance(c.format);
    // A copy, since the alpha may be overwritten below. Taking the tool's own alpha makes that
    // channel differ by 0, which leaves the colours to be compared.
    std::vector<uint8_t> mine = levels[frame].rgba;
    if (colorOnly.count(tool))
      for (size_t i = 3; i < mine.size() && i < theirs.rgba.size(); i += 4)
        mine[i] = theirs.rgba[i];
    EXPECT_LE(MaxDifference(theirs.rgba, mine), tolerance);
    EXPECT_EQ(theirs.rgba.size(), levels[frame].rgba.size());
  }
  // Two entries for each of the 23 cases, less the one of p8.psd that ImageMagick does not decode,
  // make at least 45. Without this bound a script that printed nothing would pass, as the loop
  // above would have nothing to check.
  EXPECT_GE(tools.size(), 2 * (sizeof(cases) / sizeof(cases[0])) - 1);
}

// Compares out.jpg, decoded by Pillow and by djpeg, with the pixels in source.bgrx, and prints
// lines made of a key and its values. The measure is the peak signal-to-noise ratio in decibels,
// with 99 standing for identical pixels, where the formula would divide by zero. The size of 64 x
// 48 is fixed in the script and has to match the one in the test.
const char *const JPEG_SCRIPT = R"PY(
import io, math, os, subprocess, sys
from PIL import Image
folder = sys.stdin.readline().strip()
os.chdir(folder)
w, h = 64, 48
source = open("source.bgrx", "rb").read()
ref = Image.frombytes("RGBA", (w, h), source, "raw", "BGRA").convert("RGB")
def psnr(im):
    err = sum((a - b) ** 2 for a, b in zip(im.tobytes(), ref.tobytes()))
    return 99.0 if not err else 10 * math.log10(255 * 255 * len(ref.tobytes()) / err)
ppm = subprocess.run(["djpeg", "-pnm", "out.jpg"], check=True, capture_output=True).stdout
djpeg = Image.open(io.BytesIO(ppm)).convert("RGB")
with Image.open("out.jpg") as pil:
    print("format", pil.format, pil.size[0], pil.size[1])
    print("pillow", round(psnr(pil.convert("RGB")), 2))
print("djpeg", round(psnr(djpeg), 2))
quality = subprocess.run(["/usr/bin/identify", "-format", "%Q", "out.jpg"], check=True,
                         capture_output=True, text=True).stdout
print("quality", quality.strip())
)PY";

TEST(ImgFiles, JpegDecodesNearTheSourceAtQuality95) {
  Coord2u dims(64, 48);
  void **chain = ImgMemAlloc(GR_FORMAT_XRGB8888, dims, 1, nullptr);
  uint8_t *p = (uint8_t *)chain[0];
  for (uint32_t y = 0; y < dims.y; ++y)
    for (uint32_t x = 0; x < dims.x; ++x, p += 4) {
      // Smooth content that JPEG keeps well: blue rises to 63 * 4 = 252, green to 47 * 5 = 235,
      // and red swings between 28 and 228, so no channel wraps or clips.
      p[0] = (uint8_t)(x * 4);
      p[1] = (uint8_t)(y * 5);
      p[2] = (uint8_t)(128 + 100 * std::sin((x + y) / 6.0));
      p[3] = 0;
    }
  TArray<uint8_t> out;
  ASSERT_TRUE(ImgJpegWrite(chain, nullptr, GR_FORMAT_XRGB8888, dims, 1, &out));
  TArray<uint8_t> again;
  // The same input has to give the same file, byte for byte.
  ASSERT_TRUE(ImgJpegWrite(chain, nullptr, GR_FORMAT_XRGB8888, dims, 1, &again));
  EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Term()),
            std::vector<uint8_t>(again.Ptr(), again.Term()));

  ScratchFolder folder;
  folder.Write("out.jpg", std::vector<uint8_t>(out.Ptr(), out.Term()));
  folder.Write("source.bgrx", std::vector<uint8_t>((uint8_t *)chain[0],
                                                   (uint8_t *)chain[0] + dims.x * dims.y * 4));
  std::map<std::string, std::string> result;
  // Split at the first space only: "format JPEG 64 48" is stored under "format" with the rest as
  // its value.
  for (const std::string &line : PythonRun(JPEG_SCRIPT, folder.Native() + "\n"))
    result[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  EXPECT_EQ(result["format"], "JPEG 64 48");
  // 35 decibels allow a mean squared error of about 20.6, or some 4.5 steps of 255 per channel. A
  // line that never came reads as an empty string, which atof turns into 0, so the check fails as
  // it should.
  EXPECT_GE(atof(result["pillow"].c_str()), 35.0);
  EXPECT_GE(atof(result["djpeg"].c_str()), 35.0);
  // JPEG files do not store a quality setting. ImageMagick estimates it from the quantization
  // tables, hence the margin of 1.
  EXPECT_NEAR(atof(result["quality"].c_str()), 95.0, 1.0);

  // Callers convert to XRGB 8888 first; nothing else is taken.
  struct Refused {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
  } const refused[] = {
      {GR_FORMAT_ARGB8888, dims, 1},
      {GR_FORMAT_RGB888, dims, 1},
      {GR_FORMAT_XRGB8888, dims, 2},
      {GR_FORMAT_XRGB8888, Coord2u(0, 0), 1},
  };
  // Each entry departs from the accepted call in one point: the format, the number of levels or
  // the size. The output array has to stay empty as well, so a refusal leaves no partial file
  // behind.
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.format);
    TArray<uint8_t> none;
    EXPECT_FALSE(ImgJpegWrite(chain, nullptr, r.format, r.dims, r.levels, &none));
    EXPECT_EQ(none.Count(), 0u);
  }
  MemFree(chain);
}

}  // namespace
