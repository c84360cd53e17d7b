// UI textures of items: the model file's UI image and mask (tinted only
// for a dyed item), and the image inside an image container, with the
// malformed containers that fall back to the default texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"
#include "yv/const/tool/constitemcolor.h"

namespace {

using cpstest::Dds;
using cpstest::ReadBack;

constexpr uint32_t RED = 0xffff0000;

// A container of type 5 with chunk 4003 {version, 0, 1, offset}, padding
// up to the offset, then the image.
std::vector<uint8_t> Container(uint32_t version, uint32_t offset, const std::vector<uint8_t> &image,
                               uint8_t type = 5) {
  // The vector starts zeroed, so the second header word is 0 without being written.
  std::vector<uint8_t> chunk(16);
  BytePutLe32(&chunk[0], version);
  BytePutLe32(&chunk[8], 1);
  BytePutLe32(&chunk[12], offset);
  // An offset below 16 leaves the header whole, so the image really begins at 16 while the header
  // names an earlier place. With offset 5000 and an empty image the chunk is exactly 5000 bytes,
  // so the offset names the position just after its last byte.
  chunk.resize(offset < 16 ? 16 : offset);
  chunk.insert(chunk.end(), image.begin(), image.end());
  // The 13 bytes in front are four letters, the type byte, and two 32-bit words for the chunk's id
  // and its size.
  std::vector<uint8_t> out(13 + chunk.size());
  const uint8_t head[5] = {'f', 'f', 'l', 'q', type};
  std::copy(head, head + 5, out.begin());
  BytePutLe32(&out[5], 4003);
  BytePutLe32(&out[9], (uint32_t)chunk.size());
  std::copy(chunk.begin(), chunk.end(), out.begin() + 13);
  return out;
}

class CompositeUiTextureTest : public cpstest::Fixture {
protected:
  cpstest::FakeServices m_services;
  void SetUp() override {
    Fixture::SetUp();
    if (m_archive)
      m_services.Install();
  }
  void TearDown() override {
    if (m_archive)
      m_services.Restore();
    Fixture::TearDown();
  }
  // Puts the same bytes in two places: the archive stream, and the m_textures map under the path
  // formed from the same id and stream. The ASSERT ends only this helper, so a test calling it
  // would run on after a failed open.
  void StoreStream(uint32_t fileId, uint32_t stream, const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPathStream(fileId, stream, path);
    m_textures.files[path] = bytes;
  }
  static Coord2u Dims(HGrTexture t) {
    Coord2u dims;
    ReadBack(t, &dims);
    return dims;
  }
};

TEST_F(CompositeUiTextureTest, MaskTintsOnlyDyedItems) {
  // Both items share file 4000, whose stream 1 is the image and stream 12 the mask. They differ in
  // the dye value 3 and the dyed flag, so a difference in the result comes from the dye alone.
  StoreStream(4000, 1, Dds({8, 8}, RED, GR_FORMAT_DXT5));
  StoreStream(4000, 12, Dds({8, 8}, 0xffffffff, GR_FORMAT_DXT5));
  cpstest::FakeServices::items[1] = {4000, 0, 0, 0, 0, 0};
  cpstest::FakeServices::items[2] = {4000, 0, 0, 3, 0, ITEM_FLAG_DYED};

  HGrTexture plain = Keep(CompositeLoadUiTextureItem(1));
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPathStream(4000, 1, path);
  HGrTexture file = Keep(GrTextureLoad(path, 0x70));
  // Equal data pointers show that the undyed item shares the texture loaded from stream 1's path,
  // although a mask is there too.
  EXPECT_EQ(GrTextureFromHandle(plain)->m_data, GrTextureFromHandle(file)->m_data);

  HGrTexture dyed = Keep(CompositeLoadUiTextureItem(2));
  EXPECT_NE(GrTextureFromHandle(dyed)->m_data, GrTextureFromHandle(file)->m_data);
  Coord2u dims = Dims(dyed);
  // The file is 8 by 8, so 64 by 64 shows that the dyed item got a newly made texture and not the
  // file's own.
  EXPECT_EQ(dims.x, 64u);
  EXPECT_EQ(dims.y, 64u);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(CompositeUiTextureTest, DyedItemsOfPlainFormatsTintToo) {
  // Files in a plain format need the tint made in a compressed copy.
  StoreStream(4200, 1, Dds({8, 8}, RED));
  // Dds is called without a format here, unlike the DXT5 files of the test above.
  StoreStream(4200, 12, Dds({8, 8}, 0xffffffff));
  cpstest::FakeServices::items[3] = {4200, 0, 0, 3, 0, ITEM_FLAG_DYED};
  HGrTexture dyed = Keep(CompositeLoadUiTextureItem(3));
  // A width of 64 tells the tinted texture from the untouched file, which is 8 wide, and from the
  // default texture, which is 4 wide.
  EXPECT_EQ(Dims(dyed).x, 64u);
}

TEST_F(CompositeUiTextureTest, MissingFilesAndCompositesGiveTheDefaultWithALine) {
  // File 4100 is never stored, and the log line names it in hex: 4100 is 0x1004.
  Keep(LoadUiTexture(4100, 0, 0, 0));
  EXPECT_EQ(Logged(), std::vector<std::string>({"LoadUiTexture(): Model (fileId = 0x1004) missing ui texture."}));
  // File id 0 is refused only together with the composite flag. The pattern is a regular
  // expression, so the bars and brackets of the asserted condition are escaped.
  EXPECT_DEATH(CompositeLoadUiTextureFlags(0, ITEM_FLAG_COMPOSITE),
               "fileId \\|\\| !\\(itemFlags & ITEM_FLAG_COMPOSITE\\)");
}

TEST_F(CompositeUiTextureTest, ContainersHoldTheirImageOrFallBack) {
  std::vector<uint8_t> image = Dds({8, 16}, RED);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    // Kept apart from the width because the two answers are independent: a version 2 file is
    // recognised as a container and still gives no texture.
    bool container;
    uint32_t width;  // 0: no texture
  } cases[] = {
      {"image at 16", Container(1, 16, image), true, 8},
      {"image further on", Container(1, 40, image), true, 8},
      {"type 2", Container(1, 16, image, 2), true, 8},
      {"version 2", Container(2, 16, image), true, 0},
      {"offset inside the header", Container(1, 8, image), true, 0},
      {"offset past the chunk", Container(1, 5000, {}), true, 0},
      {"not an image", Container(1, 16, {1, 2, 3, 4}), true, 0},
      {"type 3", Container(1, 16, image, 3), false, 0},
      {"too short", {'f', 'f', 'l'}, false, 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so the decoder has to write the flag in both
    // cases; leaving it untouched fails the check.
    bool container = !c.container;
    HGrTexture t = CompositeDecodeUiContainer(c.bytes.data(), (uint32_t)c.bytes.size(), 0, &container);
    EXPECT_EQ(container, c.container);
    EXPECT_EQ(t != nullptr, c.width != 0);
    if (t) {
      Keep(t);
      Coord2u dims = Dims(t);
      EXPECT_EQ(dims.x, c.width);
      // The image is 8 by 16, so swapped width and height would show.
      EXPECT_EQ(dims.y, 16u);
    }
  }
  // The fuzz seeds written by hand decode too.
  for (const char *seed : {"image", "image_offset_32"}) {
    SCOPED_TRACE(seed);
    std::string name = SourcePath(std::string("yv/composite/fuzz/seeds/yv_composite_uitex_fuzz/") + seed);
    FILE *f = fopen(name.c_str(), "rb");
    ASSERT_TRUE(f);
    // Room for at most 4096 bytes, then cut to what was read, so that the decoder gets the seed's
    // own length and no zero padding.
    std::vector<uint8_t> bytes(4096);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    bool container = false;
    HGrTexture t = CompositeDecodeUiContainer(bytes.data(), (uint32_t)bytes.size(), 0, &container);
    ASSERT_TRUE(t);
    Keep(t);
  }
  // As a loose file, a malformed container gives the default texture.
  std::vector<uint8_t> bad = Container(2, 16, image);
  m_folder.Write("bad.dat", bad);
  // Both start null, so the checks below see only what the loader stored.
  HGrTexture texture = nullptr, mask = nullptr;
  LoadUiTextureFromFile(m_folder.Path("bad.dat").c_str(), &texture, 0, &mask, 0);
  ASSERT_TRUE(texture);
  Keep(texture);
  EXPECT_FALSE(mask);
  // The image inside the container is 8 wide, so a width of 4 shows that the default texture was
  // given instead.
  EXPECT_EQ(Dims(texture).x, 4u);
}

}  // namespace
