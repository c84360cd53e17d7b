/*
 * Tests cube textures from the file name or pixel block to what the back end receives by id. A
 * fake file layer supplies DDS cubes built in memory, counts opens and can hold reads back, while
 * a log queue captures the messages of failed loads. Each texel encodes its face and position, so
 * a swapped face or row shows up in the value. The fixture closes the handles it has collected and
 * then checks that no cube is left alive.
 */
#include "engine/gr/grtexcube.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/python.h"

namespace {

// Opaque, with the face in red, y in green and x in blue: face 3, x 2, y 1 gives 0xFF030102.
uint32_t Texel(uint32_t face, uint32_t x, uint32_t y) {
  return 0xFF000000 | face << 16 | y << 8 | x;
}

// A DDS cube map of ARGB 8888 faces with one level, written field by field.
std::vector<uint8_t> CubeFile(Coord2u dims) {
  // 4 bytes of magic and a 124-byte header, then six faces of 4 bytes a texel: 128 + 1536 = 1664
  // bytes for 8 x 8. Fields not written below stay zero, the mip count among them.
  std::vector<uint8_t> file(128 + 6 * 4 * dims.x * dims.y, 0);
  uint8_t *p = file.data();
  memcpy(p, "DDS ", 4);
  BytePutLe32(p + 4, 124);
  BytePutLe32(p + 8, 0x100F);  // caps, height, width, pitch, pixel format
  BytePutLe32(p + 12, dims.y);
  BytePutLe32(p + 16, dims.x);
  BytePutLe32(p + 20, 4 * dims.x);
  BytePutLe32(p + 76, 32);
  BytePutLe32(p + 80, 0x41);  // RGB with alpha
  BytePutLe32(p + 88, 32);
  // These masks describe the same layout that Texel builds, so the words can be written as they
  // are.
  BytePutLe32(p + 92, 0x00FF0000);
  BytePutLe32(p + 96, 0x0000FF00);
  BytePutLe32(p + 100, 0x000000FF);
  BytePutLe32(p + 104, 0xFF000000);
  BytePutLe32(p + 108, 0x1008);
  BytePutLe32(p + 112, 0xFE00);  // cube map, every face
  uint8_t *texel = p + 128;
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < dims.y; ++y)
      for (uint32_t x = 0; x < dims.x; ++x, texel += 4)
        BytePutLe32(texel, Texel(face, x, y));
  return file;
}

class GrTextureCube : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    count = GrTextureCubeGetCount();
  }
  void TearDown() override {
    // Handles are closed while the fake is still installed, since destroying a cube may close a
    // file that was opened through it.
    for (HGrTextureCube t : made)
      HandleClose(t);
    EXPECT_EQ(GrTextureCubeGetCount(), count) << "cubes left behind";
    LogQueueClose(log);
    fake.Restore();
  }
  HGrTextureCube Load(const char16_t *name, uint32_t flags = 0) {
    // Two loads of one name add two handles, and each is closed once in TearDown.
    made.push_back(GrTextureCubeLoad(name, flags));
    return made.back();
  }
  uint32_t Id(HGrTextureCube t) { return (uint32_t)GrTextureGetId(GrTextureFromHandle(t)); }
  std::vector<uint32_t> Describe(HGrTextureCube t) {
    uint32_t dims[2], levels, flags, format, bits;
    // Describing comes first because it completes an outstanding read; the format asked for before
    // that would be the placeholder's DXT1.
    DdiTextureDescribe(Id(t), dims, &levels, &flags);
    DdiTextureGetFormat(Id(t), 0, &format, &bits);
    return {dims[0], dims[1], levels, format};
  }
  std::vector<std::u16string> Logged() {
    std::vector<std::u16string> lines;
    unsigned severity;
    // Empties the queue, so each call returns only the lines logged since the last one.
    while (const char16_t *text = LogQueueRead(log, &severity))
      lines.push_back(text);
    return lines;
  }

  FakeFiles fake;
  LogQueue *log;
  uint32_t count;
  std::vector<HGrTextureCube> made;
};

TEST_F(GrTextureCube, MissingFileGivesATransparentThreeLevelCube) {
  HGrTextureCube t = Load(u"sky\\gone.dds");
  EXPECT_EQ(Logged(), std::vector<std::u16string>{u"Cube texture 'sky\\gone.dds' file not found"});
  EXPECT_EQ(Describe(t), (std::vector<uint32_t>{4, 4, 3, GR_FORMAT_DXT1}));
  EXPECT_EQ(DdiTextureGetType(Id(t)), DDI_TEXTURE_CUBE);

  // Every level of every face as the back end gets it, decoded by Pillow.
  std::string blocks;
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < 3; ++level) {
      // A block of zeros decodes as opaque black, so a call that wrote nothing would fail the
      // alpha check below. Each level, even 1 x 1, fills one 8-byte block.
      uint8_t block[8] = {};
      DdiTextureCubeBlt(Id(t), face, block, GR_FORMAT_DXT1, 8, level);
      blocks += HexBytes(block, 8) + "\n";
    }
  }
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  std::vector<std::string> alphas = PythonRun(
      "import io, struct, sys\n"
      "from PIL import Image\n"
      "for line in sys.stdin.read().split():\n"
      "    hdr = struct.pack('<4s7I44x2I4s20x4I4x', b'DDS ', 124, 0x81007, 4, 4, 8, 0, 1,\n"
      "                      32, 4, b'DXT1', 0x1000, 0, 0, 0)\n"
      "    im = Image.open(io.BytesIO(hdr + bytes.fromhex(line))).convert('RGBA')\n"
      "    print(max(a for (r, g, b, a) in im.getdata()))\n",
      blocks);
  // Six faces of three levels make 18 blocks, and a highest alpha of 0 means that every texel in a
  // block is transparent.
  EXPECT_EQ(alphas, std::vector<std::string>(18, "0"));
}

TEST_F(GrTextureCube, OneNameAndLevelKeySharesOneTexture) {
  fake.files[u"c.dds"] = CubeFile(Coord2u(8, 8));
  HGrTextureCube a = Load(u"c.dds");
  HGrTextureCube b = Load(u"c.dds");
  HGrTextureCube single = Load(u"c.dds", GR_TEXTURE_SINGLE_LEVEL);
  EXPECT_EQ(GrTextureFromHandle(a), GrTextureFromHandle(b));
  EXPECT_NE(GrTextureFromHandle(a)->m_data, GrTextureFromHandle(single)->m_data);
  // The second load finds the first one's entry and opens nothing; the single-level load has a key
  // of its own and opens the file again.
  EXPECT_EQ(fake.opens[u"c.dds"], 2);
  // The file holds one level and levels 1 to 3 are built from it, while the single-level cube
  // keeps just the one.
  EXPECT_EQ(Describe(a), (std::vector<uint32_t>{8, 8, 4, GR_FORMAT_ARGB8888}));
  EXPECT_EQ(Describe(single), (std::vector<uint32_t>{8, 8, 1, GR_FORMAT_ARGB8888}));
}

TEST_F(GrTextureCube, FilesAreReadInTheBackgroundOrWhenDescribed) {
  fake.readsComplete = false;
  fake.files[u"a.dds"] = CubeFile(Coord2u(8, 8));
  fake.files[u"b.dds"] = CubeFile(Coord2u(4, 4));
  HGrTextureCube a = Load(u"a.dds");
  HGrTextureCube b = Load(u"b.dds");
  // Before its read a cube shows the back end the transparent block.
  uint8_t block[8] = {};
  DdiTextureCubeBlt(Id(a), 0, block, GR_FORMAT_DXT1, 8, 2);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 8), std::vector<uint8_t>(8, 0xFF));

  // The read counts as incomplete here, yet describing the cube forces it through. b is not
  // described and stays pending.
  EXPECT_EQ(Describe(a), (std::vector<uint32_t>{8, 8, 4, GR_FORMAT_ARGB8888})) << "read at once";
  fake.readsComplete = true;
  for (int frame = 0; frame < 9; ++frame)
    GrTextureCubeProcessLoads();
  // GrTextureIsLoaded is used because Describe would itself complete the read. After nine frames
  // b's stamp is 9 old, one short of the interval.
  EXPECT_FALSE(GrTextureIsLoaded(GrTextureFromHandle(b)));
  GrTextureCubeProcessLoads();
  EXPECT_TRUE(GrTextureIsLoaded(GrTextureFromHandle(b))) << "the tenth frame looks again";

  // Face 3's texels reach the back end as the file has them.
  uint32_t texels[16];
  // A pitch of 16 is four texels of 4 bytes, so texel i lies at x = i % 4, y = i / 4.
  DdiTextureCubeBlt(Id(b), 3, texels, GR_FORMAT_ARGB8888, 16, 0);
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(texels[i], Texel(3, i % 4, i / 4));
  EXPECT_TRUE(Logged().empty());
}

TEST_F(GrTextureCube, UnusableFilesGiveTheFallback) {
  std::vector<uint8_t> truncated = CubeFile(Coord2u(8, 8));
  // Shorter than the 128 bytes before the texels, so even the header is incomplete.
  truncated.resize(100);
  std::vector<uint8_t> plain = CubeFile(Coord2u(8, 8));
  BytePutLe32(plain.data() + 112, 0);  // not a cube
  std::vector<uint8_t> partial = CubeFile(Coord2u(8, 8));
  BytePutLe32(partial.data() + 112, 0x0600);  // a cube of one face
  struct Case {
    const char16_t *name;
    std::vector<uint8_t> data;
    const char16_t *message;
  };
  const Case cases[] = {
      {u"small.dds", CubeFile(Coord2u(2, 2)), u"Cube texture 'small.dds' dimensions too small"},
      {u"odd.dds", CubeFile(Coord2u(8, 6)), u"Cube texture 'odd.dds' dimensions not a power of two"},
      {u"cut.dds", truncated, u"Cube texture 'cut.dds' format unrecognized"},
      {u"plain.dds", plain, u"Cube texture 'plain.dds' format unrecognized"},
      {u"partial.dds", partial, u"Cube texture 'partial.dds' format unrecognized"},
      {u"..\\up.dds", CubeFile(Coord2u(8, 8)), u"Cube texture '..\\up.dds' file not found"},
  };
  // Each case needs its own name: an unusable file stays in the cache while its handle is open,
  // and a second load of that name would log nothing.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    fake.files[c.name] = c.data;
    HGrTextureCube t = Load(c.name);
    EXPECT_EQ(Logged(), std::vector<std::u16string>{c.message});
    EXPECT_EQ(Describe(t), (std::vector<uint32_t>{4, 4, 3, GR_FORMAT_DXT1}));
  }
  // The bytes under this name are a good cube, so the name alone makes the load fail.
  EXPECT_EQ(fake.opens[u"..\\up.dds"], 0) << "a name climbing out is never opened";
}

TEST_F(GrTextureCube, CreationCopiesABlockItCannotAdopt) {
  // Six faces of 8 x 8 with one level, handed over though the texture keeps
  // four: the block is copied, the levels built, and the block freed.
  void ***faces = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u(8, 8), 1);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t i = 0; i < 64; ++i)
      BytePutLe32((uint8_t *)faces[face][0] + 4 * i, Texel(face, i % 8, i / 8));
  made.push_back(GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, Coord2u(8, 8), 1,
                                     GR_TEXTURE_TRANSFER_OWNERSHIP));
  EXPECT_EQ(Describe(made.back()), (std::vector<uint32_t>{8, 8, 4, GR_FORMAT_ARGB8888}));
  uint32_t texel = 0;
  DdiTextureCubeBlt(Id(made.back()), 5, &texel, GR_FORMAT_ARGB8888, 4, 3);
  // Alpha and red are the same all over a face, so they survive the averaging down to 1 x 1. Green
  // and blue vary with position and are left out by the shift.
  EXPECT_EQ(texel >> 16, 0xFF05u) << "the 1 x 1 level of face 5";
  // Transfer is an instruction to the creating call and must not remain among the texture's flags.
  EXPECT_FALSE(GrTextureFromHandle(made.back())->m_data->GetFlags() &
               GR_TEXTURE_TRANSFER_OWNERSHIP);
}

}  // namespace
