// The icons of the local realm's items (tools/gmitemicongen.py): each loads
// through an item's UI texture as a picture of its own, and every item the
// local game server hands out names an icon of its own rather than the
// stand-in sack. The clothes the server dresses a character in take theirs
// from their model files (tools/localdata.py), tinted by their dye.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"
#include "yv/composite/cpsservices.h"
#include "yv/const/tool/constitemcolor.h"

namespace {

std::vector<std::string> Generator(const std::string &body) {
  return PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                   "')\nsys.path.insert(0, '" + SourcePath("testing/peers") +
                   "')\nimport gmitemicongen as g\n" + body);
}

class ItemIconTest : public cpstest::Fixture {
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
};

TEST_F(ItemIconTest, EachIconLoadsAsAPictureOfItsOwn) {
  const std::string folder = m_folder.Native("icons");
  Generator("sys.exit(g.main(['gen', '" + folder + "']))\n");
  std::vector<std::string> listed = Generator("g.main(['gen', '--list'])\n");
  ASSERT_GT(listed.size(), 1u);
  std::set<std::vector<uint32_t>> pictures;
  uint32_t itemId = 1;
  for (const std::string &line : listed) {
    SCOPED_TRACE(line);
    const uint32_t fileId = (uint32_t)std::stoul(line);
    std::ifstream in(folder + "/" + std::to_string(fileId) + ".dds", std::ios::binary);
    Store(fileId, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    // As the local game server sends them: material 1, no dye.
    cpstest::FakeServices::items[itemId] = {fileId, 30, 1, 0, 0, 0};
    Coord2u dims;
    HGrTexture icon = Keep(CompositeLoadUiTextureItem(itemId));
    std::vector<uint32_t> texels = cpstest::ReadBack(icon, &dims);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 64u);
    EXPECT_TRUE(pictures.insert(texels).second) << "an icon like another one";
    ++itemId;
  }
  // No icon fell back to the plain default.
  EXPECT_FALSE(LoggedHas("missing ui texture"));
}

TEST_F(ItemIconTest, EachPieceOfClothesHasAPictureOfItsOwnInItsDye) {
  // The composite data and the clothes' model files of the local data, and
  // the clothes as the local game server sends them: item id, item type,
  // dye, composite id.
  std::vector<std::string> lines = Generator(
      "import localdata as d, localgame as s\n"
      "print(d.composite_data()[0].hex())\n"
      "files = d.armour_files()\n"
      "print(len(files))\n"
      "for f, b in sorted(files.items()):\n"
      "    print(f, b.hex())\n"
      "for (item, type_, slot, dye, name), c in zip(s.CLOTHES, d.armour_ids(1)):\n"
      "    print(item, type_, dye, c)\n");
  ASSERT_GT(lines.size(), 2u);
  std::vector<uint8_t> data = FromHex(lines[0]);
  ASSERT_TRUE(CompositeParseData(data.data(), (uint32_t)data.size()));
  const size_t fileCount = std::stoul(lines[1]);
  ASSERT_EQ(fileCount, 4u);
  ASSERT_GE(lines.size(), 2 + fileCount + 4);
  for (size_t i = 0; i < fileCount; ++i) {
    const std::string &line = lines[2 + i];
    const size_t space = line.find(' ');
    Store((uint32_t)std::stoul(line.substr(0, space)), FromHex(line.substr(space + 1)));
  }
  // The images are unpacked from the model files into streams of the
  // archive, which the texture loader reads through the real file layer.
  m_textures.Restore();
  std::set<std::vector<uint32_t>> pictures;
  uint32_t undyedId = 1000;
  for (size_t i = 2 + fileCount; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    uint32_t item = 0, type = 0, dye = 0, composite = 0;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%u %u %u %u", &item, &type, &dye, &composite), 4);
    cpstest::FakeServices::items[item] = {composite, (uint8_t)type, 1, (uint16_t)dye, 0,
                                          (uint32_t)ITEM_FLAG_COMPOSITE | ITEM_FLAG_DYED};
    cpstest::FakeServices::items[undyedId] = {composite, (uint8_t)type, 1, 0, 0, ITEM_FLAG_COMPOSITE};
    Coord2u dims, undyedDims;
    std::vector<uint32_t> dyed = cpstest::ReadBack(Keep(CompositeLoadUiTextureItem(item)), &dims);
    std::vector<uint32_t> undyed =
        cpstest::ReadBack(Keep(CompositeLoadUiTextureItem(undyedId++)), &undyedDims);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(dims.y, 64u);
    EXPECT_EQ(undyedDims.x, 64u);
    EXPECT_TRUE(pictures.insert(undyed).second) << "a piece like another one";
    // The dye turns the cloth under the mask.
    EXPECT_NE(dyed, undyed);
  }
  m_textures.Install();
  EXPECT_EQ(pictures.size(), 4u);
  // Neither a piece without geometry nor one without a picture.
  EXPECT_EQ(Logged(), std::vector<std::string>());
}

TEST(ItemIconNames, EveryItemOfTheLocalGameServerHasAnIconOfItsOwn) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // Every name of the server's item tables; the journal's pages are
  // numbered. Printed: the count, then each name that falls back.
  std::vector<std::string> lines = Generator(
      "import localgame as s\n"
      "names = [r[-1] for r in s.STOCK + s.TRADER_STOCK + s.CARRIED + s.TRADE_GOODS + s.STORED"
      " + s.MATERIALS] + [r[2] for r in s.CRAFTS]\n"
      "names += [s.BOOK_NAME, 'Backpack'] + ['Journal page %d' % (p + 1)"
      " for p in range(s.BOOK_PAGES)]\n"
      "print(len(names))\n"
      "for n in names:\n"
      "    if g.file_id(n) == g.FIRST_FILE:\n"
      "        print(n)\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(std::stoul(lines[0]), 20u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), std::vector<std::string>());
}

}  // namespace
