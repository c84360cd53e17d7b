/*
 * Runs the image functions of grimage.h on small chains built in memory. Helpers make chains with
 * known texels, encode them and, where a damaged or unusual file is needed, patch header bytes or
 * cut the tail before the result goes to the decoder. Results are judged by format, dims, level
 * count and marker bytes, not against stored sample files. A chain that a test allocates or
 * decodes is its own to release, through GrImageFree, or MemFree for a whole cube. Only the save
 * test touches the disk.
 */
#include "engine/gr/grimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgqtex.h"
#include "testing/files.h"

namespace {

// Copies the contents out, so that gtest can compare and print them and so that they outlive the
// array; QtexFile returns its local array this way.
std::vector<uint8_t> Bytes(const TArray<uint8_t> &array) {
  return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

// A P 8 image of dims whose palette entry i is grey i with the given alpha
// for entry 7 (255 elsewhere).
struct PalettedImage {
  void **bits;
  void *palette = nullptr;
  Coord2u dims;

  // The object is the one owner of the chain, so pass it by reference: a copy would share bits and
  // free it twice. The palette comes with the chain and is not released separately.
  PalettedImage(Coord2u d, uint8_t alpha7) : dims(d) {
    bits = GrImageAlloc(GR_FORMAT_P8, dims, 1, &palette);
    // With alpha7 128, entry 7 becomes 0x80070707 while entry 8 is 0xFF080808.
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
      BytePutLe32((uint8_t *)palette + 4 * i,
                  (i == 7 ? (uint32_t)alpha7 << 24 : 0xFF000000) | i * 0x010101);
    // Every texel is index 7, so the one entry whose alpha the caller chooses decides what each
    // decoded pixel looks like. P 8 takes one byte a texel, hence x * y bytes.
    memset(bits[0], 7, (size_t)dims.x * dims.y);
  }
  ~PalettedImage() { GrImageFree(bits); }
};

// A one-level chain of ARGB 8888 texels (x * 3 + y * 5, alpha y * 16).
struct ArgbImage {
  void **bits;
  Coord2u dims;

  // Only level 0 is filled, whatever levels is. A caller that asks for more, or for all with 0,
  // has to run GrImageBuildMips before it reads them.
  explicit ArgbImage(Coord2u d, uint32_t levels = 1) : dims(d) {
    bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    uint32_t *p = (uint32_t *)bits[0];
    // The alpha repeats every 16 rows: row 17 gives 272 & 0xFF = 16. Texels are plain greys only
    // while x * 3 + y * 5 stays below 256; in larger images the product carries into the other
    // channels, which then merely serves as varied input.
    for (uint32_t y = 0; y < dims.y; ++y)
      for (uint32_t x = 0; x < dims.x; ++x)
        p[y * dims.x + x] = (y * 16 & 0xFF) << 24 | (x * 3 + y * 5) * 0x010101;
  }
  ~ArgbImage() { GrImageFree(bits); }
};

TEST(GrImageEncode, ChoosesTheWriterByExtension) {
  PalettedImage image(Coord2u(16, 16), 255);
  // The names cover upper case, an extension given as bare text, and a dot in a folder name that
  // must not be taken for the extension. "shot" has no dot, so the whole word counts as the
  // extension and is refused. TGA has no leading magic, hence its null.
  struct Case {
    const char16_t *name;
    bool ok;
    const char *magic;  // of the file written
  } cases[] = {
      {u"shot.TGA", true, nullptr},     {u"bmp", true, "BM"}, {u".bmp", true, "BM"},
      {u"dir.x\\shot.BMP", true, "BM"}, {u"rle", true, "BM"}, {u"shot.gif", false, nullptr},
      {u"shot", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    TArray<uint8_t> out;
    out.Add(0x55);  // a refused extension leaves the array as it was
    bool ok = GrImageEncode(&out, c.name, image.bits, image.palette, GR_FORMAT_P8, image.dims, 1);
    EXPECT_EQ(ok, c.ok);
    std::vector<uint8_t> file = Bytes(out);
    if (!c.ok) {
      EXPECT_EQ(file, std::vector<uint8_t>{0x55});
      continue;
    }
    if (c.magic) {
      // 34 bytes reach the end of the four-byte compression field at offset 30 of a BMP.
      ASSERT_GE(file.size(), 34u);
      EXPECT_EQ(std::string(file.begin(), file.begin() + 2), c.magic);
    }
  }

  // TGA ends in its footer; "rle" writes a BMP with compression 1 (RLE8),
  // "bmp" one with compression 0.
  TArray<uint8_t> tga, rle, bmp;
  ASSERT_TRUE(
      GrImageEncode(&tga, u"x.TGA", image.bits, image.palette, GR_FORMAT_P8, image.dims, 1));
  std::vector<uint8_t> t = Bytes(tga);
  // The last 18 bytes are the 17 characters of the signature and a closing zero, which the range
  // leaves out.
  EXPECT_EQ(std::string(t.end() - 18, t.end() - 1), "TRUEVISION-XFILE.");
  ASSERT_TRUE(GrImageEncode(&rle, u"rle", image.bits, image.palette, GR_FORMAT_P8, image.dims, 1));
  ASSERT_TRUE(GrImageEncode(&bmp, u"bmp", image.bits, image.palette, GR_FORMAT_P8, image.dims, 1));
  EXPECT_EQ(ByteGetLe32(rle.Ptr() + 30), 1u);
  EXPECT_EQ(ByteGetLe32(bmp.Ptr() + 30), 0u);
}

TEST(GrImageDecode, PalettedFilesExpandUnlessThePaletteIsAsked) {
  // 255 is the only alpha that lets the palette expand without an alpha channel; 128 in the single
  // entry 7 is enough to call for ARGB 8888.
  struct Case {
    uint8_t alpha7;
    uint32_t expanded;
  } cases[] = {{255, GR_FORMAT_RGB888}, {128, GR_FORMAT_ARGB8888}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alpha7);
    PalettedImage image(Coord2u(8, 8), c.alpha7);
    TArray<uint8_t> file;
    // TGA keeps the palette's alpha; BMP has none.
    ASSERT_TRUE(
        GrImageEncode(&file, u"tga", image.bits, image.palette, GR_FORMAT_P8, image.dims, 1));

    void **bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims;
    ASSERT_TRUE(GrImageDecode(file.Count(), file.Ptr(), &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, c.expanded);
    EXPECT_EQ(dims, Coord2u(8, 8));
    EXPECT_EQ(levels, 1u);
    // Each texel is index 7: with alpha 128 the whole pixel reads 0x80070707, and in RGB 888 its
    // first byte is the grey value 7.
    if (format == GR_FORMAT_ARGB8888)
      EXPECT_EQ(ByteGetLe32((uint8_t *)bits[0]), 0x80070707u);
    else
      EXPECT_EQ(((uint8_t *)bits[0])[0], 7);
    GrImageFree(bits);

    // Only the format asked: the palette still decides it.
    format = 0;
    ASSERT_TRUE(
        GrImageDecode(file.Count(), file.Ptr(), nullptr, nullptr, &format, nullptr, nullptr));
    EXPECT_EQ(format, c.expanded);

    void *palette = nullptr;
    ASSERT_TRUE(GrImageDecode(file.Count(), file.Ptr(), &bits, &palette, &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_P8);
    ASSERT_TRUE(palette);
    EXPECT_EQ(ByteGetLe32((uint8_t *)palette + 4 * 7) >> 24, c.alpha7);
    GrImageFree(bits);
  }
}

// Builds the levels in ARGB 8888 first and converts the finished chain to the wanted format, then
// encodes it. With levels 1 there is nothing to resample. Pass a real count: the same number goes
// to every step.
std::vector<uint8_t> QtexFile(uint32_t format, Coord2u dims, uint32_t levels, uint32_t magic) {
  ArgbImage argb(dims, levels);
  GrImageBuildMips(argb.bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 1.0f);
  void **chain = GrImageAlloc(format, dims, levels, nullptr);
  GrImageBlt(chain, nullptr, format, argb.bits, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
  TArray<uint8_t> file;
  // The writer is chosen by extension, so the magic only selects the name; anything but QTEX_MAGIC
  // gives a qttx file.
  EXPECT_TRUE(GrImageEncode(&file, magic == QTEX_MAGIC ? u"qtex" : u"qttx", chain, nullptr, format,
                            dims, levels));
  GrImageFree(chain);
  return Bytes(file);
}

TEST(GrImageDecode, RefusesEmptyAndOversizedImagesWithClearedOutputs) {
  // The file layer's probe takes these dims; the decoder must not.
  uint32_t probedFormat, probedLevels;
  Coord2u probedDims;
  // A file whose header claims more than its payload: the probe reads
  // short payloads as zeros, so the header's dims alone size the chain.
  std::vector<uint8_t> large = QtexFile(GR_FORMAT_DXT1, Coord2u(16, 4), 1, QTEX_MAGIC);
  // The header holds the width at offset 8 and the height at offset 10, 16 bits each,
  // little-endian. The width becomes 8192, twice the limit, while the payload stays that of a 16 x
  // 4 image.
  BytePutLe16(large.data() + 8, (uint16_t)(GR_IMAGE_MAX_SIDE * 2));
  std::vector<uint8_t> huge = large;
  BytePutLe16(huge.data() + 8, 32768);
  BytePutLe16(huge.data() + 10, 32768);
  std::vector<uint8_t> empty = large;
  BytePutLe16(empty.data() + 10, 0);
  ASSERT_TRUE(ImgQtexProbe(large.data(), (uint32_t)large.size(), &probedFormat, &probedDims,
                           &probedLevels));

  // The DCX entry is a valid magic followed by a page offset of 0x10000000 and a zero that ends
  // the page table, so the page lies far beyond the 12 bytes given. The largest side is listed as
  // accepted to pin the limit as inclusive.
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    bool ok;
  } cases[] = {
      {"no data", {}, false},
      {"garbage", std::vector<uint8_t>(64, 0x42), false},
      {"DCX page past the end", {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0x10, 0, 0, 0, 0}, false},
      {"largest side", QtexFile(GR_FORMAT_DXT1, Coord2u(GR_IMAGE_MAX_SIDE, 4), 1, QTEX_MAGIC),
       true},
      {"side too large", large, false},
      {"both too large", huge, false},
      {"zero height", empty, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Outputs start with values no refusal may leave behind, so an output that is not cleared
    // shows up. The pointers of 1 are never followed.
    void **bits = (void **)1;
    void *palette = (void *)1;
    uint32_t format = 0, levels = 9;
    Coord2u dims(1, 1);
    bool ok = GrImageDecode((uint32_t)c.file.size(), c.file.empty() ? nullptr : c.file.data(),
                            &bits, &palette, &format, &dims, &levels);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(levels, 1u);
      GrImageFree(bits);
      continue;
    }
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(palette, nullptr);
    // A cleared format is GR_FORMATS, not 0.
    EXPECT_EQ(format, GR_FORMATS);
    EXPECT_EQ(dims, Coord2u());
    EXPECT_EQ(levels, 0u);
  }
}

// DDS files of RGB 888 texels, 8 x 4 with three levels stored, every level
// of every face or slice filled with its own mark.
constexpr uint32_t DDS_LEVELS = 3;
// The full chain of 8 x 4 would have four levels (8 x 4, 4 x 2, 2 x 1, 1 x 1); the files store
// three, so a reader must take the count from the header and not from the dims.
const Coord2u DDS_DIMS(8, 4);

// Face 0 level 2 gives 0x12 and face 5 level 1 gives 0x61. Marks stay distinct while level is
// below 16 and faceOrSlice below 15.
uint8_t Mark(uint32_t faceOrSlice, uint32_t level) {
  return (uint8_t)(0x10 * (faceOrSlice + 1) + level);
}

uint32_t DdsLevelSize(uint32_t level) {
  return ImgCalcFormatLevelSize(GR_FORMAT_RGB888, DDS_DIMS, level);
}

// A plain file's header with caps2 (and for a volume the depth flag and
// depth), then each face's whole chain of a cube map, or each level's
// slices of a volume; the last `cut` bytes left off.
std::vector<uint8_t> DdsFile(uint32_t caps2, uint32_t depth, uint32_t cut) {
  // The chain's texels are never set, because only the header of the encoded file is kept.
  void **chain = GrImageAlloc(GR_FORMAT_RGB888, DDS_DIMS, DDS_LEVELS, nullptr);
  TArray<uint8_t> plain;
  EXPECT_TRUE(GrImageEncode(&plain, u"dds", chain, nullptr, GR_FORMAT_RGB888, DDS_DIMS,
                            DDS_LEVELS));
  GrImageFree(chain);
  // 128 bytes are the four of the magic and the 124 of the DDS header; the payload is then
  // appended level by level.
  std::vector<uint8_t> file(plain.Ptr(), plain.Ptr() + 128);
  BytePutLe32(&file[112], caps2);
  auto add = [&](uint32_t faceOrSlice, uint32_t level) {
    file.insert(file.end(), DdsLevelSize(level), Mark(faceOrSlice, level));
  };
  if (depth) {
    BytePutLe32(&file[8], ByteGetLe32(&file[8]) | 0x800000);
    BytePutLe32(&file[24], depth);
    for (uint32_t level = 0; level < DDS_LEVELS; ++level)
      for (uint32_t slice = 0; slice < std::max(1u, depth >> level); ++slice)
        add(slice, level);
  } else {
    // The two layouts nest the opposite way: a cube map stores a face's whole chain before the
    // next face, a volume stores all slices of a level before the next level.
    for (uint32_t face = 0; face < ((caps2 & 0x200) ? 6u : 1u); ++face)
      for (uint32_t level = 0; level < DDS_LEVELS; ++level)
        add(face, level);
  }
  // cut must not exceed the file's size, or the subtraction wraps.
  file.resize(file.size() - cut);
  return file;
}

bool Marked(const void *level, uint32_t size, uint8_t mark) {
  const uint8_t *p = (const uint8_t *)level;
  for (uint32_t i = 0; i < size; ++i)
    if (p[i] != mark)
      return false;
  return true;
}

constexpr uint32_t DDS_CUBE = 0x200 | 0xFC00;
constexpr uint32_t DDS_VOLUME = 0x200000;

TEST(GrImageDecodeCube, ReadsEachFaceWhereItLies) {
  struct Case {
    const char *what;
    uint32_t cut;
    uint32_t levels;  // 0: refused
  } const cases[] = {
      {"whole", 0, 3},
      // The last face's smallest level is short: every face keeps two levels,
      // still laid out as three-level chains.
      {"cut by one byte", 1, 2},
      {"last face's first level short", DdsLevelSize(1) + DdsLevelSize(2) + 1, 0},
      {"one face", 5 * (DdsLevelSize(0) + DdsLevelSize(1) + DdsLevelSize(2)), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The cuts come off the end, so the last face suffers first. Losing its two smaller levels and
    // one more byte leaves its level 0 incomplete, and without a level 0 on every face there is no
    // cube.
    std::vector<uint8_t> file = DdsFile(DDS_CUBE, 0, c.cut);
    void ***cube = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims;
    bool ok = GrImageDecodeCube((uint32_t)file.size(), file.data(), &cube, &format, &dims, &levels);
    EXPECT_EQ(ok, c.levels != 0);
    if (!ok)
      continue;
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    EXPECT_EQ(dims, DDS_DIMS);
    ASSERT_EQ(levels, c.levels);
    // The marks also prove the distance between faces. For the file cut by one byte, stepping by
    // two levels instead of the stored three would start face 1 on bytes of 0x12, face 0's level
    // 2, where 0x20 is expected.
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t level = 0; level < levels; ++level)
        EXPECT_TRUE(Marked(cube[face][level], DdsLevelSize(level), Mark(face, level)))
            << "face " << face << " level " << level;
    // One call releases all six chains together with their tables.
    MemFree(cube);
  }
}

TEST(GrImageDecode, CubeMapsAndVolumesReadAsTheirFirstFaceOrSlice) {
  std::vector<uint8_t> deep = DdsFile(DDS_VOLUME, 4, 0);
  // Level 1 would follow 2^30 slices of 96 bytes. That product is a multiple of 2^32, so an offset
  // kept in 32 bits would wrap to 0 and find level 1 inside the file.
  BytePutLe32(&deep[24], 0x40000000);
  // A cube map short by one byte yields fewer levels than one with five faces gone: the first
  // still reads as six faces of two levels, the second falls back to its single face, which has
  // all three.
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    uint32_t levels;
  } const cases[] = {
      {"cube map", DdsFile(DDS_CUBE, 0, 0), 3},
      {"cube map cut by one byte", DdsFile(DDS_CUBE, 0, 1), 2},
      // Short of six faces: the first face whole.
      {"cube map of one face", DdsFile(DDS_CUBE, 0, 5 * (DdsLevelSize(0) + DdsLevelSize(1) +
                                                         DdsLevelSize(2))), 3},
      {"cube map of five and a half faces", DdsFile(DDS_CUBE, 0, DdsLevelSize(0) / 2 +
                                                                 DdsLevelSize(1) +
                                                                 DdsLevelSize(2)), 3},
      // Level 0 holds four slices, level 1 two, level 2 one.
      {"volume", DdsFile(DDS_VOLUME, 4, 0), 3},
      {"volume cut by one byte", DdsFile(DDS_VOLUME, 4, 1), 2},
      // Level 1 would start far beyond the file's end.
      {"volume deeper than its file", deep, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    void **bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims;
    ASSERT_TRUE(GrImageDecode((uint32_t)c.file.size(), c.file.data(), &bits, nullptr, &format,
                              &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    EXPECT_EQ(dims, DDS_DIMS);
    ASSERT_EQ(levels, c.levels);
    for (uint32_t level = 0; level < levels; ++level)
      EXPECT_TRUE(Marked(bits[level], DdsLevelSize(level), Mark(0, level))) << "level " << level;
    GrImageFree(bits);
  }
}

TEST(GrImageBloat, CompletesOneLevelFilesStepByStep) {
  // A side of 4 has three levels, so two are resampled and two converted: 1 + 1 + 2 + 2 + 1 = 7
  // calls.
  struct Case {
    uint32_t format;
    uint32_t side;
    uint32_t calls;
  } cases[] = {
      {GR_FORMAT_DXT1, 256, 19},  // decode, working chain, 8 + 8 levels, encode
      {GR_FORMAT_DXT5, 256, 19},
      {GR_FORMAT_DXT1, 4, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.side);
    Coord2u dims(c.side, c.side);
    std::vector<uint8_t> file = QtexFile(c.format, dims, 1, QTEX_MAGIC);
    GrImageBloatState *state = nullptr;
    TArray<uint8_t> out;
    uint32_t calls = 0;
    bool result = true;
    // The state is null both before the first call and after the last, so the test has to follow
    // the call. The limit of 100 ends the loop should the state never be freed; result keeps only
    // the last call's answer.
    do {
      result = GrImageBloat((uint32_t)file.size(), file.data(), &out, &state);
      ++calls;
    } while (state && calls < 100);
    EXPECT_TRUE(result);
    EXPECT_EQ(calls, c.calls);

    // The same as all steps in one call, and a full chain whose levels are
    // the scaled ones.
    TArray<uint8_t> once;
    EXPECT_TRUE(GrImageBloat((uint32_t)file.size(), file.data(), &once, nullptr));
    EXPECT_EQ(Bytes(once), Bytes(out));
    uint32_t format, levels;
    Coord2u decodedDims;
    ASSERT_TRUE(
        GrImageDecode(out.Count(), out.Ptr(), nullptr, nullptr, &format, &decodedDims, &levels));
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(levels, ImgCalcLevelCount(dims));
  }
}

TEST(GrImageBloat, RefusesOtherFiles) {
  Coord2u dims(16, 16);
  // The two short files end inside the magic and one byte after it. Each file must be refused by
  // the very first call, with no state left to free.
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"terrain texture", QtexFile(GR_FORMAT_DXT1, dims, 1, QTTX_MAGIC)},
      {"several levels", QtexFile(GR_FORMAT_DXT1, dims, 3, QTEX_MAGIC)},
      {"short", {'Q', 'T'}},
      {"short header", {'Q', 'T', 'E', 'X', 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GrImageBloatState *state = nullptr;
    TArray<uint8_t> out;
    EXPECT_FALSE(GrImageBloat((uint32_t)c.file.size(), c.file.data(), &out, &state));
    EXPECT_EQ(state, nullptr);
  }
}

TEST(GrImageSaveFile, ReportsWhetherTheFileWasWritten) {
  ScratchFolder folder;
  ArgbImage image(Coord2u(8, 4));
  std::u16string good = folder.Path("shot.dds");
  EXPECT_TRUE(
      GrImageSaveFile(good.c_str(), image.bits, nullptr, GR_FORMAT_ARGB8888, image.dims, 1));
  ASSERT_TRUE(folder.WaitUnlocked("shot.dds"));
  std::vector<uint8_t> written = folder.Read("shot.dds");
  TArray<uint8_t> expected;
  ASSERT_TRUE(
      GrImageEncode(&expected, u"dds", image.bits, nullptr, GR_FORMAT_ARGB8888, image.dims, 1));
  EXPECT_EQ(written, Bytes(expected));

  // Encoded but not written: a device that takes nothing, a folder that
  // does not exist; and an extension without a writer.
  ASSERT_EQ(symlink("/dev/full", folder.Native("full.dds").c_str()), 0);
  std::u16string full = folder.Path("full.dds");
  EXPECT_FALSE(
      GrImageSaveFile(full.c_str(), image.bits, nullptr, GR_FORMAT_ARGB8888, image.dims, 1));
  std::u16string lost = folder.Path("none") + u"\\shot.dds";
  EXPECT_FALSE(
      GrImageSaveFile(lost.c_str(), image.bits, nullptr, GR_FORMAT_ARGB8888, image.dims, 1));
  std::u16string gif = folder.Path("shot.gif");
  EXPECT_FALSE(
      GrImageSaveFile(gif.c_str(), image.bits, nullptr, GR_FORMAT_ARGB8888, image.dims, 1));
  // A refused extension must not leave an empty file behind.
  EXPECT_FALSE(folder.Exists("shot.gif"));
}

TEST(GrImageBlt, LevelCountZeroConvertsTheWholeChain) {
  Coord2u dims(8, 8);
  // Zero levels gives room for all four levels of 8 x 8; only the first is filled until the mips
  // are built.
  ArgbImage argb(dims, 0);
  GrImageBuildMips(argb.bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0, 1.0f);
  void **rgb = GrImageAlloc(GR_FORMAT_XRGB8888, dims, 0, nullptr);
  // The filler makes a level that was skipped visible: the source greys of level 0 go no higher
  // than 7 * 3 + 7 * 5 = 56, far from 0xEE.
  for (uint32_t level = 0; level < 4; ++level)
    memset(rgb[level], 0xEE, ImgCalcFormatLevelSize(GR_FORMAT_XRGB8888, dims, level));
  GrImageBlt(rgb, nullptr, GR_FORMAT_XRGB8888, argb.bits, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
  for (uint32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    uint32_t rgbPixel = ByteGetLe32((uint8_t *)rgb[level]);
    uint32_t argbPixel = ByteGetLe32((uint8_t *)argb.bits[level]);
    // The top byte is masked off because XRGB 8888 carries no alpha to compare.
    EXPECT_EQ(rgbPixel & 0xFFFFFF, argbPixel & 0xFFFFFF);
  }
  GrImageFree(rgb);
}

}  // namespace
