/*
 * Checks the conversion of terrain textures on bytes in memory, and their loading on files in a
 * scratch folder. Source images and the expected average colours come from TrnGenerate as lines of
 * text, and Pillow reads one result back, so the converter is not measured only against its own
 * decoder. The load tests share a fixture that opens a log queue for each test, because the logged
 * lines show which path a load took. They wait for a file's contents or its unlocking before
 * relying on it after a load.
 */
#include "engine/map/terrain/trntexfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/dxt.h"
#include "engine/map/terrain/trnfixture_test.h"
#include "testing/files.h"
#include "testing/wait.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// 132, 130, 132 in eight bits a channel, a colour the block encoder keeps
// exactly through the mip levels.
constexpr uint16_t COLOUR = 0x8410;

// Asks the generator for one image, which comes back as a single line of hex. Three colours in
// more, after the first, give each quadrant its own. Without output the result is empty, after a
// recorded failure.
Bytes Dds(uint32_t size, uint16_t colour, std::vector<uint16_t> more = {}) {
  std::vector<std::string> args = {"dds", std::to_string(size), std::to_string(colour)};
  for (uint16_t c : more)
    args.push_back(std::to_string(c));
  std::vector<std::string> lines = TrnGenerate(args);
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? Bytes() : FromHex(lines[0]);
}

// Copies the result into a vector so that whole files can be compared with ==. A failed conversion
// is recorded but does not stop the test, and gives empty bytes.
Bytes Bloated(const Bytes &source) {
  TArray<uint8_t> out;
  EXPECT_TRUE(TrnTexFileBloat((uint32_t)source.size(), source.data(), &out));
  return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A chunk of the container a bloated file carries.
Bytes ContainerChunk(const Bytes &file, uint32_t id) {
  // The first trailer word is the container's offset, and the container ends where the 12-byte
  // trailer begins. The file must therefore hold at least a trailer.
  uint32_t at = ByteGetLe32(file.data() + file.size() - 12);
  HRiff riff = RiffOpen(0, (uint32_t)(file.size() - 12 - at), file.data() + at);
  EXPECT_TRUE(riff);
  if (!riff)
    return {};
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)RiffChunkReadLock(riff, id, &bytes);
  // The chunk is copied before the unlock and the close, since the pointer belongs to the
  // container.
  Bytes chunk(data, data + bytes);
  if (data)
    RiffChunkReadUnlock(riff, id);
  HandleClose(riff);
  return chunk;
}

// Compares block by block and stops at the first difference, so it suits only images made of one
// repeated block.
bool AllBlocks(void **bits, uint32_t side, uint32_t levels, const uint8_t block[16]) {
  for (uint32_t level = 0; level < levels; ++level) {
    // Sides are rounded up to whole blocks: at level 7 of a 256 chain the side is 2 texels, which
    // still takes (2 + 3) / 4 = 1 block.
    uint32_t s = side >> level, blocks = ((s + 3) / 4) * ((s + 3) / 4);
    for (uint32_t i = 0; i < blocks; ++i)
      if (memcmp((uint8_t *)bits[level] + 16 * i, block, 16))
        return false;
  }
  return true;
}

// The block FillWhite writes: opaque alpha, first colour white, second black, and indices that all
// pick the first.
const uint8_t WHITE[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0, 0, 0, 0, 0, 0};

TEST(TrnTexFileBloat, OneColourTextureGivesEveryPart) {
  Bytes file = Bloated(Dds(256, COLOUR));
  // The trailer is read at fixed distances from the end, so a shorter file must stop the test
  // here.
  ASSERT_GT(file.size(), 12u);
  // The texture part, then the container, then the trailer {T, 0, "XTTQ"}.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QTTX");
  EXPECT_EQ(std::string(file.end() - 4, file.end()), "XTTQ");
  EXPECT_EQ(ByteGetLe32(file.data() + file.size() - 8), 0u);
  uint32_t textureBytes = ByteGetLe32(file.data() + file.size() - 12);
  ASSERT_LT(textureBytes, file.size());
  EXPECT_EQ(RiffGetType((uint32_t)(file.size() - textureBytes), file.data() + textureBytes), 7);

  void **bits = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u dims;
  // Decodes the whole file, container and trailer included, to show that the bytes after the
  // texture do not disturb the decoder. The load relies on this.
  ASSERT_TRUE(GrImageDecode((uint32_t)file.size(), file.data(), &bits, nullptr, &format, &dims,
                            &levels));
  EXPECT_EQ(format, (uint32_t)GR_FORMAT_DXT3);
  EXPECT_EQ(dims, Coord2u(256, 256));
  EXPECT_EQ(levels, 9u);
  GrImageFree(bits);
  // The texture part alone is the whole texture file.
  ASSERT_TRUE(GrImageDecode(textureBytes, file.data(), nullptr, nullptr, &format, &dims, &levels));
  EXPECT_EQ(levels, 9u);

  Bytes low = ContainerChunk(file, 1);
  ASSERT_TRUE(GrImageDecode((uint32_t)low.size(), low.data(), &bits, nullptr, &format, &dims,
                            &levels));
  EXPECT_EQ(format, (uint32_t)GR_FORMAT_DXT3);
  EXPECT_EQ(dims, Coord2u(128, 128));
  EXPECT_EQ(levels, 4u);
  GrImageFree(bits);
  // Pillow reads the low-resolution part as the one colour.
  std::vector<std::string> colours = PythonRun(
      "import io, sys\n"
      "from PIL import Image\n"
      "im = Image.open(io.BytesIO(bytes.fromhex(sys.stdin.read().strip()))).convert('RGBA')\n"
      "print(im.size, sorted(set(im.getdata())))\n",
      HexBytes(low.data(), low.size()));
  EXPECT_EQ(colours, std::vector<std::string>{"(128, 128) [(132, 130, 132, 255)]"});

  // COLOUR in little-endian order. The average passes through eight bits a channel and back
  // without loss: 16, 32 and 16 become 132, 130 and 132, then 16, 32 and 16 again.
  EXPECT_EQ(ContainerChunk(file, 2), (Bytes{0x10, 0x84}));
}

TEST(TrnTexFileBloat, CellsTakeTheirQuadrantsInCellOrder) {
  // One colour a quadrant; each cell's middle shows the quadrant drawn last.
  const uint16_t quadrant[4] = {0xF800, 0x07E0, 0x001F, 0x8410};
  // For each cell this is the second layer of its recipe, or the first where there is no second,
  // without the rotation, which a quadrant of one colour cannot show. Cell 11, {ROTATED + 0, 3},
  // gives 3.
  const uint32_t top[LTILE_CELLS] = {0, 3, 1, 0, 1, 2, 1, 1, 3, 3, 2, 3, 0, 3, 1, 2};
  Bytes file = Bloated(Dds(256, quadrant[0], {quadrant[1], quadrant[2], quadrant[3]}));
  Bytes low = ContainerChunk(file, 1);
  void **bits = nullptr;
  uint32_t format, levels;
  Coord2u dims;
  ASSERT_TRUE(GrImageDecode((uint32_t)low.size(), low.data(), &bits, nullptr, &format, &dims,
                            &levels));
  // The smaller levels mix in the neighbours' colours at the cells' edges.
  for (uint32_t level = 0; level < 2; ++level) {
    // A cell is 8 blocks wide at level 0 and 4 at level 1. The middle block, 4 or 2, keeps away
    // from the edges where neighbours could mix in.
    uint32_t cellBlocks = 8 >> level, middle = cellBlocks / 2;
    for (uint32_t c = 0; c < LTILE_CELLS; ++c) {
      SCOPED_TRACE(testing::Message() << "level " << level << " cell " << c);
      // Blocks are stored cell after cell, so a cell starts at c * cellBlocks * cellBlocks. For
      // cell 5 at level 0 the middle block is 5 * 64 + 4 * 8 + 4 = 356.
      const uint8_t *block = (const uint8_t *)bits[level] +
                             16 * (c * cellBlocks * cellBlocks + middle * cellBlocks + middle);
      uint32_t pixels[16];
      ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
      uint32_t want = ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, quadrant[top[c]]);
      EXPECT_EQ(pixels[5], want);
    }
  }
  GrImageFree(bits);
}

TEST(TrnTexFileBloat, RefusesAnythingButDxt3Of256) {
  // A 128 x 128 source, an uncompressed image and no image at all.
  void **argb = GrImageAlloc(GR_FORMAT_ARGB8888, {256, 256}, 1, nullptr);
  memset(argb[0], 0x40, 256 * 256 * 4);
  TArray<uint8_t> tga;
  ASSERT_TRUE(GrImageEncode(&tga, u"tga", argb, nullptr, GR_FORMAT_ARGB8888, {256, 256}, 1));
  GrImageFree(argb);
  std::vector<Bytes> sources = {Dds(128, COLOUR), Bytes(tga.Ptr(), tga.Ptr() + tga.Count()),
                                Bytes(100, 7)};
  for (const Bytes &source : sources) {
    SCOPED_TRACE(source.size());
    TArray<uint8_t> out;
    // Put in beforehand so that the count of 0 below proves that a refusal also clears old
    // contents.
    out.Add(1);
    EXPECT_FALSE(TrnTexFileBloat((uint32_t)source.size(), source.data(), &out));
    EXPECT_EQ(out.Count(), 0u);
  }
}

TEST(TrnTexFile, AverageColourRule) {
  // Blocks and their colours from the rule written out in Python.
  std::vector<std::string> lines = TrnGenerate({"average", "5", "64"});
  ASSERT_EQ(lines.size(), 64u);
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    // A line is 32 hex digits for the 16 bytes of the block, one separator, then the expected
    // colour as a decimal number from position 33.
    Bytes block = FromHex(line.substr(0, 32));
    EXPECT_EQ(TrnTexAverageColor(block.data()), std::stoul(line.substr(33)));
  }
}

TEST(TrnTexFile, RotatedBlockDecodesTurned) {
  // Distinct alphas and indices per texel: texel i must become texel 15 - i.
  uint8_t block[16];
  for (uint32_t i = 0; i < 16; ++i)
    block[i] = (uint8_t)(i * 37 + 11);
  uint8_t turned[16];
  memcpy(turned, block, 16);
  TrnTexRotateBlock(turned);
  // Texel t has its alpha in byte t / 2, the low nibble for even t, and its index in byte 12 + t /
  // 4. Texel 6 uses the low nibble of byte 3 and bits 4-5 of byte 13.
  auto alpha = [](const uint8_t *b, uint32_t t) { return (b[t / 2] >> (4 * (t & 1))) & 15; };
  auto index = [](const uint8_t *b, uint32_t t) { return (b[12 + t / 4] >> (2 * (t & 3))) & 3; };
  for (uint32_t t = 0; t < 16; ++t) {
    // For t = 0, byte 7 of the block is 0x0E, so texel 15 has alpha 0. Turned, that byte becomes
    // 0xE0 at the front, and texel 0 reads 0.
    EXPECT_EQ(alpha(turned, t), alpha(block, 15 - t)) << t;
    EXPECT_EQ(index(turned, t), index(block, 15 - t)) << t;
  }
  EXPECT_EQ(memcmp(turned + 8, block + 8, 4), 0);  // the colours stay
}

// Gives each load test its own folder and log queue. The queue is opened before the test body
// runs, so lines logged by a load wait there until Logged reads them.
class TrnTexLoad : public testing::Test {
protected:
  void SetUp() override { log = LogQueueOpen(0); }
  void TearDown() override { LogQueueClose(log); }
  // Reads the queue until it is empty. Each call therefore returns just the lines since the last
  // one, which lets a test check two loads separately.
  std::vector<std::pair<unsigned, std::u16string>> Logged() {
    std::vector<std::pair<unsigned, std::u16string>> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity))
      lines.push_back({severity, text});
    return lines;
  }
  // Opened for writing as well, because a load may rewrite the file through this handle.
  HFile Open(const char *name) {
    return FileOpen(folder.Path(name).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
  }

  ScratchFolder folder;
  LogQueue *log;
};

TEST_F(TrnTexLoad, FirstLoadBloatsTheFileInPlace) {
  folder.Write("grass.dds", Dds(256, COLOUR));
  std::u16string path = folder.Path("grass.dds");
  HFile file = Open("grass.dds");
  ASSERT_TRUE(file);
  TrnTexEntry *entry = TrnTexEntryCreate(path.c_str(), file);
  HandleClose(file);
  EXPECT_EQ(entry->name, path);
  EXPECT_EQ(entry->average, COLOUR);
  ASSERT_TRUE(entry->lowBits && entry->highBits);
  // Exactly one line of severity 1: the file was bloated, and no substitution was logged after it.
  EXPECT_EQ(Logged(), (std::vector<std::pair<unsigned, std::u16string>>{
                          {1, u"Bloating terrain texture: '" + path + u"'"}}));
  TrnTexEntryDestroy(entry);

  // The file now holds the bloated form: the next load only decodes.
  Bytes expect = Bloated(Dds(256, COLOUR));
  // The rewritten contents are waited for, not expected as soon as the handle is closed, and the
  // file must be unlocked before it is opened again.
  EXPECT_TRUE(WaitUntil([&] { return folder.Read("grass.dds") == expect; }));
  ASSERT_TRUE(folder.WaitUnlocked("grass.dds"));
  file = Open("grass.dds");
  ASSERT_TRUE(file);
  entry = TrnTexEntryCreate(path.c_str(), file);
  HandleClose(file);
  EXPECT_EQ(entry->average, COLOUR);
  // Bloating logs a line before it starts, so an empty log shows that the second load only
  // decoded.
  EXPECT_TRUE(Logged().empty());
  TrnTexEntryDestroy(entry);
}

TEST_F(TrnTexLoad, UnusableFilesGiveTheWhiteSubstitute) {
  Bytes good = Bloated(Dds(256, COLOUR));
  // Chunk 2 of three bytes: the container rewritten with a longer chunk.
  uint32_t at = ByteGetLe32(good.data() + good.size() - 12);
  // Keeps the texture part alone, the bytes before the container.
  Bytes longAverage(good.begin(), good.begin() + at);
  {
    HRiff riff = RiffCreate(7);
    Bytes low = ContainerChunk(good, 1);
    RiffChunkWriteLock(riff, 1)->Append(low.data(), (uint32_t)low.size());
    RiffChunkWriteUnlock(riff, 1);
    // The right average followed by one byte more. The decoder takes only a chunk of exactly two
    // bytes, so the extra one spoils the file.
    RiffChunkWriteLock(riff, 2)->Append((const uint8_t *)"\x10\x84\x00", 3);
    RiffChunkWriteUnlock(riff, 2);
    TArray<uint8_t> container;
    RiffWrite(riff, &container);
    HandleClose(riff);
    longAverage.insert(longAverage.end(), container.Ptr(), container.Ptr() + container.Count());
    // The old trailer still fits: the texture part has not changed length, so its first word
    // points at the new container.
    longAverage.insert(longAverage.end(), good.end() - 12, good.end());
  }
  // A trailer whose offset points past the data.
  Bytes badOffset = good;
  // The offset becomes the full file size, 12 more than the largest one the decoder accepts.
  BytePutLe32(badOffset.data() + badOffset.size() - 12, (uint32_t)good.size());
  struct Case {
    const char *name;
    Bytes content;
    bool rewritten;
  } cases[] = {
      {"small.dds", Dds(128, COLOUR), false},
      {"long.dds", longAverage, false},
      {"offset.dds", badOffset, false},
      {"empty.dds", {}, false},
  };
  const std::u16string message = u"' failed to load.Solid texture substituted.";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write(c.name, c.content);
    std::u16string path = folder.Path(c.name);
    HFile file = Open(c.name);
    ASSERT_TRUE(file);
    TrnTexEntry *entry = TrnTexEntryCreate(path.c_str(), file);
    HandleClose(file);
    EXPECT_EQ(entry->average, 0xFFFF);
    EXPECT_TRUE(AllBlocks(entry->lowBits, 128, 4, WHITE));
    EXPECT_TRUE(AllBlocks(entry->highBits, 256, 9, WHITE));
    auto lines = Logged();
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared. The small and empty files have no trailer and log a bloating
    // line first, while the other two fail in the decoder without one.
    EXPECT_EQ(lines.back(), std::make_pair(2u, u"Terrain texture '" + path + message));
    TrnTexEntryDestroy(entry);
    ASSERT_TRUE(folder.WaitUnlocked(c.name));
    EXPECT_EQ(folder.Read(c.name), c.content);  // a failed bloat writes nothing
  }

  // No file at all; archive names show as their id.
  char16_t idPath[FILE_ID_PATH_CHARS];
  FileIdToPath(0x1234, idPath);
  // With a null file there is nothing to bloat, so the substitution is the only line logged.
  TrnTexEntry *entry = TrnTexEntryCreate(idPath, nullptr);
  EXPECT_EQ(entry->average, 0xFFFF);
  EXPECT_EQ(Logged(), (std::vector<std::pair<unsigned, std::u16string>>{
                          {2, u"Terrain texture '0x001234" + message}}));
  TrnTexEntryDestroy(entry);

  // Here white is what was asked for and not a fallback, so nothing may be logged.
  entry = TrnTexEntryCreateSolid();
  EXPECT_EQ(entry->name, u"SolidWhite");
  EXPECT_TRUE(AllBlocks(entry->lowBits, 128, 4, WHITE));
  EXPECT_TRUE(Logged().empty());
  TrnTexEntryDestroy(entry);
}

TEST_F(TrnTexLoad, TrailerWithoutItsZeroWordIsBloatedAgain) {
  // The tag alone does not make a bloated file: the image part is bloated
  // anew and the file rewritten.
  Bytes source = Dds(256, COLOUR);
  Bytes tagged = source;
  // The word before the tag is 1 where a bloated file has 0, so the trailer test fails although
  // the last four bytes match.
  for (uint8_t b : Bytes{1, 0, 0, 0, 'X', 'T', 'T', 'Q'})
    tagged.push_back(b);
  folder.Write("tagged.dds", tagged);
  HFile file = Open("tagged.dds");
  ASSERT_TRUE(file);
  std::u16string path = folder.Path("tagged.dds");
  TrnTexEntry *entry = TrnTexEntryCreate(path.c_str(), file);
  HandleClose(file);
  EXPECT_EQ(entry->average, COLOUR);
  // The one line is the bloating message; a failed load would have added a second.
  EXPECT_EQ(Logged().size(), 1u);
  TrnTexEntryDestroy(entry);
  // Built from the source without the eight extra bytes: the bloat keeps only the decoded image,
  // so they leave no trace in the new file.
  Bytes expect = Bloated(source);
  EXPECT_TRUE(WaitUntil([&] { return folder.Read("tagged.dds") == expect; }));
}

}  // namespace
