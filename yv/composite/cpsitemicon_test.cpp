// The icons of the local realm's items (tools/gmitemicongen.py): each loads
// through an item's UI texture as a picture of its own, and every item the
// local game server hands out names an icon of its own rather than the
// stand-in sack.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"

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
