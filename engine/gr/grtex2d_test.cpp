/*
 * Exercises 2D textures from creation or loading through to what the back end reads. A test
 * usually puts file bytes into the fake file layer or builds an image, makes a texture through the
 * public calls, runs frame updates where a load has to wait, and checks the log, the back end's
 * callbacks or the record's own fields. File procedures, load queue and record count are shared by
 * the whole process, so the fixture installs the fake layer first, closes the test's handles at
 * the end and restores the layer last.
 */
#include "engine/gr/grtex2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/testing/grfakefiles.h"

namespace {

// A DDS file of ARGB 8888 texels whose alpha is `alpha`.
std::vector<uint8_t> DdsFile(Coord2u dims, uint8_t alpha = 0x80) {
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // The texel's index goes into the low 24 bits, so texels differ and a misplaced one shows: texel
  // 5 with alpha 0x40 reads back as 0x40000005.
  for (uint32_t i = 0; i < dims.x * dims.y; ++i)
    BytePutLe32((uint8_t *)bits[0] + 4 * i, (uint32_t)alpha << 24 | i);
  TArray<uint8_t> file;
  EXPECT_TRUE(GrImageEncode(&file, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
  GrImageFree(bits);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

class GrTexture2d : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    count = GrTextureGetCount();
  }
  // Handles close before the count is compared, since they keep records alive. The fake layer is
  // restored last, so records that go here still find the procedures they were opened with.
  void TearDown() override {
    for (HGrTexture t : made)
      HandleClose(t);
    EXPECT_EQ(GrTextureGetCount(), count) << "records left behind";
    LogQueueClose(log);
    fake.Restore();
  }
  HGrTexture Keep(HGrTexture t) {
    made.push_back(t);
    return t;
  }
  HGrTexture Load(const char16_t *name, uint32_t flags = 0) {
    return Keep(GrTextureLoad(name, flags));
  }
  // The cast holds only for 2D textures, the one kind these tests make. The pointer is borrowed
  // and ends with the last owner of the record.
  CIGrTexture2dData *Data(HGrTexture t) {
    return static_cast<CIGrTexture2dData *>(GrTextureFromHandle(t)->m_data);
  }
  uint32_t Id(HGrTexture t) { return (uint32_t)GrTextureGetId(GrTextureFromHandle(t)); }
  // Reading drains the queue, so each call returns just the lines logged since the previous one.
  // Tests that check messages in a loop depend on this.
  std::vector<std::u16string> Logged() {
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity))
      lines.push_back(text);
    return lines;
  }
  // Level 0 as the back end reads it into memory of the texture's own
  // format.
  std::vector<uint8_t> Blt(HGrTexture t, uint32_t format, uint32_t bytes, uint32_t pitch) {
    // The caller gives sizes that fit the format: a 4 x 4 image takes 64 bytes at pitch 16 in ARGB
    // 8888, but a single 8-byte block in DXT1.
    std::vector<uint8_t> dest(bytes, 0);
    DdiTextureBlt(Id(t), dest.data(), format, pitch, 0);
    return dest;
  }

  FakeFiles fake;
  LogQueue *log;
  // Records alive before the test; comparing with this rather than with zero tolerates records
  // that others hold.
  uint32_t count;
  // Each handle in here is closed once by TearDown, so a test that closes them itself must also
  // empty the list.
  std::vector<HGrTexture> made;
};

TEST_F(GrTexture2d, MissingLooseFileLeavesTheTransparentPlaceholder) {
  HGrTexture t = Load(u"art\\gone.dds");
  EXPECT_EQ(Logged(), std::vector<std::u16string>{u"Texture 'art\\gone.dds' file not found"});
  uint32_t dims[2], levels, flags, format, bits;
  DdiTextureDescribe(Id(t), dims, &levels, &flags);
  EXPECT_EQ(dims[0], 4u);
  EXPECT_EQ(dims[1], 4u);
  ASSERT_TRUE(DdiTextureGetFormat(Id(t), 0, &format, &bits));
  EXPECT_EQ(format, GR_FORMAT_DXT1);
  // All bits set gives two equal end colours, which selects DXT1's three-colour mode, and index 3
  // for each texel, which is transparent there.
  EXPECT_EQ(Blt(t, GR_FORMAT_DXT1, 8, 8), std::vector<uint8_t>(8, 0xFF));
  // Decoded, the block is transparent.
  std::vector<uint8_t> argb = Blt(t, GR_FORMAT_ARGB8888, 64, 16);
  // Texels are stored little-endian, so alpha is the fourth byte of each.
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(argb[4 * i + 3], 0) << i;

  // The name is not cached: the next load tries the file again.
  Load(u"art\\gone.dds");
  EXPECT_EQ(fake.opens[u"art\\gone.dds"], 2);
}

TEST_F(GrTexture2d, LooseNamesStayInsideTheProgramAndDataFolders) {
  char16_t programDir[MAX_PATH];
  PathGetProgramDir(programDir, MAX_PATH);
  // Names are appended straight to the directory, which therefore has to end in its separator.
  std::u16string inside = std::u16string(programDir) + u"art\\a.dds";
  struct Case {
    std::u16string name;
    // Whether the name may reach the file layer's open call. The log can't tell: refused and
    // missing names give the same message.
    bool tried;
  } cases[] = {
      {u"art\\a.dds", true},
      {u"a..b.dds", true},
      {inside, true},
      {u"..\\a.dds", false},
      {u"art/../../a.dds", false},
      {u"art\\..", false},
      {u"/etc/a.dds", false},
      {std::u16string(programDir) + u"..\\a.dds", false},
  };
  // Two dots count only as a whole path component: "a..b.dds" is opened, while "art\.." is refused
  // even though nothing follows the dots.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    fake.opens.clear();
    Load(c.name.c_str());
    EXPECT_EQ(fake.opens[c.name], c.tried ? 1 : 0);
    std::u16string expected = u"Texture '" + c.name + u"' file not found";
    EXPECT_EQ(Logged(), std::vector<std::u16string>{expected});
  }
}

TEST_F(GrTexture2d, MissingArchiveFilesRetryEveryTenFrames) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(0x1234, name);
  HGrTexture t = Load(name);
  EXPECT_EQ(fake.opens[name], 1);
  EXPECT_TRUE(Logged().empty()) << "no message while the file may still arrive";
  // Nine updates stay short of the retry interval; the tenth, after the check, makes the second
  // open.
  for (int frame = 1; frame < 10; ++frame)
    GrTextureFrameUpdate();
  EXPECT_EQ(fake.opens[name], 1);
  GrTextureFrameUpdate();
  EXPECT_EQ(fake.opens[name], 2);

  // It arrives: the next look decodes it.
  fake.files[name] = DdsFile(Coord2u(8, 8));
  for (int frame = 0; frame < 10; ++frame)
    GrTextureFrameUpdate();
  EXPECT_EQ(fake.opens[name], 3);
  EXPECT_TRUE(GrTextureIsLoaded(GrTextureFromHandle(t)));
  uint32_t dims[2], levels, flags;
  DdiTextureDescribe(Id(t), dims, &levels, &flags);
  EXPECT_EQ(dims[0], 8u);
  // A full chain for 8 x 8 has sides 8, 4, 2 and 1, hence four levels.
  EXPECT_EQ(levels, 4u);
}

TEST_F(GrTexture2d, UnusableFilesAreReportedAndStayCached) {
  char16_t id[FILE_ID_PATH_CHARS];
  FileIdToPath(0xABCD, id);
  struct Case {
    std::u16string name;
    std::vector<uint8_t> data;
    std::u16string message;
  } cases[] = {
      {u"junk.dds", std::vector<uint8_t>(40, 7), u"Texture 'junk.dds' format unrecognized"},
      {u"tiny.dds", DdsFile(Coord2u(2, 8)), u"Texture 'tiny.dds' dimensions too small"},
      {u"odd.dds", DdsFile(Coord2u(12, 8)), u"Texture 'odd.dds' dimensions not a power of two"},
      {id, std::vector<uint8_t>(40, 7), u"Texture '0x00abcd' format unrecognized"},
  };
  // Each file fails a different check: 2 is a power of two but below 4, while 12 is large enough
  // but no power of two. The archive file is reported by its id instead of its path.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    fake.files[c.name] = c.data;
    HGrTexture t = Load(c.name.c_str());
    EXPECT_EQ(Logged(), std::vector<std::u16string>{c.message});
    EXPECT_EQ(Blt(t, GR_FORMAT_DXT1, 8, 8), std::vector<uint8_t>(8, 0xFF));
    HGrTexture again = Load(c.name.c_str());
    // The failed record stays in the cache, so the second load shares it and neither opens the
    // file nor logs again.
    EXPECT_EQ(Data(again), Data(t));
    EXPECT_EQ(fake.opens[c.name], 1);
  }
}

TEST_F(GrTexture2d, OneNameAndLevelKeySharesOneRecord) {
  fake.files[u"a.dds"] = DdsFile(Coord2u(8, 8));
  HGrTexture a = Load(u"a.dds");
  HGrTexture b = Load(u"A.DDS");  // names compare without case, hashes do not
  HGrTexture single = Load(u"a.dds", GR_TEXTURE_SINGLE_LEVEL);
  HGrTexture again = Load(u"a.dds");
  HGrTexture modifiable = Load(u"a.dds", GR_TEXTURE_ENABLE_MODIFICATION);

  EXPECT_EQ(GrTextureFromHandle(again), GrTextureFromHandle(a)) << "one read-only object";
  EXPECT_NE(Data(b), Data(a));
  EXPECT_NE(Data(single), Data(a));
  EXPECT_EQ(Data(modifiable), Data(a));
  EXPECT_NE(GrTextureFromHandle(modifiable), GrTextureFromHandle(a));
  // One open for the full chain and one for the single level; the repeated and the modifiable load
  // reuse the first record. The upper-case name is counted under its own spelling.
  EXPECT_EQ(fake.opens[u"a.dds"], 2);

  uint32_t dims[2], levels, flags;
  DdiTextureDescribe(Id(single), dims, &levels, &flags);
  EXPECT_EQ(levels, 1u);
  DdiTextureDescribe(Id(a), dims, &levels, &flags);
  EXPECT_EQ(levels, 4u);

  // Once every handle is gone the record goes, and the name is read again.
  for (HGrTexture t : made)
    HandleClose(t);
  // Without this TearDown would close the same handles a second time.
  made.clear();
  Load(u"a.dds");
  EXPECT_EQ(fake.opens[u"a.dds"], 3);
}

TEST_F(GrTexture2d, LoadServiceStopsAtItsByteBudget) {
  // Five files of 16,512 bytes: four reach 65,536 bytes in one frame.
  fake.readsComplete = false;
  std::vector<HGrTexture> loads;
  for (int i = 0; i < 5; ++i) {
    std::u16string name = u"f" + std::u16string(1, (char16_t)(u'0' + i)) + u".dds";
    fake.files[name] = DdsFile(Coord2u(64, 64));
    loads.push_back(Load(name.c_str()));
  }
  ASSERT_EQ(fake.files[u"f0.dds"].size(), 16512u);
  // Reads finish only after all five loads are queued; had they been complete at load time, the
  // files could have been decoded at once, past the queue.
  fake.readsComplete = true;
  auto loaded = [&] {
    int n = 0;
    for (HGrTexture t : loads)
      n += Data(t)->m_ready;
    return n;
  };
  for (int frame = 1; frame < 10; ++frame)
    GrTextureFrameUpdate();
  EXPECT_EQ(loaded(), 0) << "queued loads wait ten frames";
  GrTextureFrameUpdate();
  // Three files make 49,536 bytes, still under the budget, so a fourth is taken and brings the sum
  // to 66,048; the fifth waits for a later pass.
  EXPECT_EQ(loaded(), 4);
  for (int frame = 0; frame < 10; ++frame)
    GrTextureFrameUpdate();
  EXPECT_EQ(loaded(), 5);
}

TEST_F(GrTexture2d, BackEndForcesAPendingRead) {
  fake.readsComplete = false;
  fake.files[u"a.dds"] = DdsFile(Coord2u(4, 4), 0x40);
  HGrTexture t = Load(u"a.dds");
  EXPECT_FALSE(GrTextureIsLoaded(GrTextureFromHandle(t)));
  uint32_t dims[2], levels, flags;
  // The read is still marked incomplete and no frame update runs, so it is the back end's request
  // that makes the load finish here.
  DdiTextureDescribe(Id(t), dims, &levels, &flags);
  EXPECT_EQ(levels, 3u);
  std::vector<uint8_t> argb = Blt(t, GR_FORMAT_ARGB8888, 64, 16);
  EXPECT_EQ(ByteGetLe32(argb.data() + 4 * 5), 0x40000005u);
}

TEST_F(GrTexture2d, CreationKeepsTheLevelsItIsAskedFor) {
  Coord2u dims(8, 8);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
  for (uint32_t level = 0; level < 4; ++level)
    memset(bits[level], 0x11 * (level + 1),
           ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, level));
  struct Case {
    uint32_t levelsGiven;
    uint32_t flags;
    uint32_t levels;
  } cases[] = {
      {4, 0, 4},
      {4, GR_TEXTURE_SINGLE_LEVEL, 1},
      {1, 0, 4},  // built from level 0
      {2, GR_TEXTURE_FORCE_MIP_LEVELS, 2},
  };
  // Level n is filled with bytes of 0x11 * (n + 1), so the last level's first texel tells its
  // source. Two levels given and kept read 0x22222222 at level 1; four built from level 0 alone
  // read 0x11111111 at level 3, as averaging equal texels changes nothing.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    HGrTexture t = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, c.levelsGiven, c.flags));
    uint32_t d[2], levels, flags;
    DdiTextureDescribe(Id(t), d, &levels, &flags);
    EXPECT_EQ(levels, c.levels);
    uint32_t level[64] = {};
    DdiTextureBlt(Id(t), level, GR_FORMAT_ARGB8888, 4 * (dims.x >> (c.levels - 1)), c.levels - 1);
    uint32_t expected = c.levels <= c.levelsGiven ? 0x11111111u * c.levels : 0x11111111u;
    EXPECT_EQ(level[0], expected);
  }
  GrImageFree(bits);

  // A transferred full chain is adopted as it is.
  void **owned = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
  HGrTexture t =
      Keep(GrTextureCreate(owned, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
  // The same pointer proves that nothing was copied. The texture now owns the chain, so the test
  // must not free it, unlike the one above.
  EXPECT_EQ(Data(t)->m_bits, owned);
  EXPECT_FALSE(Data(t)->m_flags & GR_TEXTURE_TRANSFER_OWNERSHIP);
}

TEST_F(GrTexture2d, SampleAlphaReadsEveryFormat) {
  Coord2u dims(8, 8);
  void **argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
  for (uint32_t level = 0; level < 4; ++level) {
    Coord2u d(dims.x >> level, dims.y >> level);
    for (uint32_t i = 0; i < d.x * d.y; ++i) {
      uint32_t x = i % d.x, y = i / d.x;
      // Levels 0 to 2 are transparent on the left and opaque on the right, with an opaque top row;
      // the 1 x 1 last level has 0x33, a value found nowhere else.
      uint32_t alpha = level == 3 ? 0x33 : (x < d.x / 2 ? 0 : 255);
      if (y == 0 && level < 3)
        alpha = 255;
      BytePutLe32((uint8_t *)argb[level] + 4 * i, alpha << 24 | 0x808080);
    }
  }
  for (uint32_t format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, GR_FORMAT_DXT3}) {
    SCOPED_TRACE(format);
    void **bits = GrImageAlloc(format, dims, 0, nullptr);
    GrImageBlt(bits, nullptr, format, argb, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0);
    HGrTexture t = Keep(GrTextureCreate(bits, format, dims, 4, 0));
    // Coordinates of exactly 1 must read the last texel. Wrapping v to the top row would turn the
    // left sample into 255, and wrapping u to column 0 would turn the right one into 0.
    const float left[2] = {0.0f, 1.0f}, right[2] = {1.0f, 1.0f}, any[2] = {0.5f, 0.5f};
    EXPECT_EQ(GrTextureSampleAlpha(t, left, 0), 0u);
    EXPECT_EQ(GrTextureSampleAlpha(t, right, 0), 255u);
    // Past the last level reads the last.
    EXPECT_EQ(GrTextureSampleAlpha(t, any, 9), GrTextureSampleAlpha(t, any, 3));
    // Only the high four bits are compared, which leaves room for rounding in the compressed and
    // 4-bit formats.
    EXPECT_EQ(GrTextureSampleAlpha(t, any, 9) >> 4, 0x3u);
    GrImageFree(bits);
  }
  GrImageFree(argb);
}

TEST_F(GrTexture2d, RenderTargetsDescribeThemselvesWithoutPixels) {
  HGrTexture t = Keep(GrTextureCreateRenderTargetEx(Coord2u(64, 32), GR_FORMAT_RGB565, true));
  uint32_t dims[2], levels, flags, format, bits;
  DdiTextureDescribe(Id(t), dims, &levels, &flags);
  EXPECT_EQ(dims[0], 64u);
  EXPECT_EQ(dims[1], 32u);
  // One level is described although mips were asked for.
  EXPECT_EQ(levels, 1u);
  EXPECT_EQ(flags, 0x10330u);
  ASSERT_TRUE(DdiTextureGetFormat(Id(t), 0, &format, &bits));
  EXPECT_EQ(format, GR_FORMAT_RGB565);

  GrTextureSetRenderTargetDesc(t, Coord2u(16, 16), GR_FORMAT_XRGB8888);
  DdiTextureDescribe(Id(t), dims, &levels, &flags);
  EXPECT_EQ(dims[0], 16u);
  ASSERT_TRUE(DdiTextureGetFormat(Id(t), 0, &format, &bits));
  EXPECT_EQ(format, GR_FORMAT_XRGB8888);
}

TEST_F(GrTexture2d, ChangedRegionsWidenUntilSubmitted) {
  HGrTexture t = Keep(GrTextureCreateModifiable(GR_FORMAT_ARGB8888, Coord2u(64, 64), 0, 0));
  CIGrTexture2dData *data = Data(t);
  data->MarkRegion({8, 8, 16, 16});
  // A new texture already counts as changed as a whole until the back end fetches its description,
  // so a region would add nothing.
  EXPECT_FALSE(data->m_inRegionList) << "a whole change supersedes regions";
  uint32_t dims[2], levels, flags;
  DdiTextureDescribe(Id(t), dims, &levels, &flags);  // the back end fetched it
  data->MarkRegion({8, 8, 16, 16});
  data->MarkRegion({4, 12, 12, 40});
  ASSERT_TRUE(data->m_inRegionList);
  // The region is the smallest rectangle around both marks: the lower of each start and the higher
  // of each end, so (8, 8, 16, 16) and (4, 12, 12, 40) give (4, 8, 16, 40).
  EXPECT_EQ(data->m_region.x0, 4u);
  EXPECT_EQ(data->m_region.y0, 8u);
  EXPECT_EQ(data->m_region.x1, 16u);
  EXPECT_EQ(data->m_region.y1, 40u);
  GrTextureSubmitChanges();
  EXPECT_FALSE(data->m_inRegionList);
}

}  // namespace
