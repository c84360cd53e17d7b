// Loading maps through the archive: the Bloated copy in stream 1, made once
// from the shipped stream 0, and the default map when nothing loads.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapvis.h"
#include "testing/files.h"

namespace {

// Gives each test an empty archive in a scratch folder and makes it the default, so the null
// archive passed to the file calls means this one.
class MapFileTest : public testing::Test {
protected:
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  MapFakeModels m_models;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    // The map is unloaded while the archive is open and the fake switches are in place. TearDown
    // also runs after a skip, when m_archive is still null.
    MapUnload();
    if (m_archive)
      HandleClose(m_archive);
  }

  // A failed ASSERT leaves only this helper; the test goes on and fails later for want of the
  // stream.
  static void WriteStream(uint32_t fileId, uint32_t stream, const std::vector<uint8_t> &bytes) {
    uint32_t error = 0;
    HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << error;
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  static std::vector<uint8_t> ReadStream(uint32_t fileId, uint32_t stream) {
    uint32_t error = 0;
    HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_READ, &error);
    // A stream that does not exist reads as empty, so a test can compare the result without a
    // separate check.
    if (!file)
      return {};
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    // Copied while the lock is held, since the pointer is good only until FileUnlock.
    std::vector<uint8_t> out(static_cast<const uint8_t *>(data),
                             static_cast<const uint8_t *>(data) + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
  }
  // Returned by value: the c_str() of the temporary lasts until the end of the call it is passed
  // to, and no longer.
  static std::u16string IdPath(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
  }
  // The rectangle tells the maps apart: the flat fixture spans 0 to 3072, the default map -3072 to
  // 3072.
  static std::vector<float> Rect() {
    float rect[4];
    MapGetRect(rect);
    return std::vector<float>(rect, rect + 4);
  }
};

// Only stream 0 exists at first, so the first attempt finds no Bloated copy, logs one warning and
// builds it, and the second attempt loads it.
TEST_F(MapFileTest, ShippedFileIsBloatedOnceThenLoadedDirectly) {
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  WriteStream(5, 0, stripped);
  {
    MapLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(5).c_str(), 0, nullptr, nullptr));
    std::vector<MapLogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, 1u);
    EXPECT_EQ(lines[0].text, u"Map file '0x000005' failed to load.  Attempting to re-bloat.");
  }
  EXPECT_EQ(Rect(), (std::vector<float>{0, 0, 3072, 3072}));
  EXPECT_EQ(MapGetStartPointCount(0), 1u);

  // Stream 1 holds exactly what the conversion makes.
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  // Repeats the conversion by hand with the same name and type, to compare byte for byte with what
  // the load stored.
  TArray<uint8_t> expected;
  ASSERT_TRUE(MapDataConvert(IdPath(5).c_str(), (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &expected, nullptr,
                             nullptr));
  EXPECT_EQ(ReadStream(5, 1), std::vector<uint8_t>(expected.Ptr(), expected.Term()));

  // The second load reads stream 1 and converts nothing.
  MapLogCapture log;
  ASSERT_TRUE(MapLoad(IdPath(5).c_str(), 0, nullptr, nullptr));
  // A second bloat would log its warning again, so silence shows that stream 1 was opened at the
  // first attempt.
  EXPECT_TRUE(log.Texts().empty());
  EXPECT_EQ(Rect(), (std::vector<float>{0, 0, 3072, 3072}));
}

// MapLoad succeeds even here, because it falls back on a created map. The log lines tell at which
// step each file was given up.
TEST_F(MapFileTest, FilesThatDoNotLoadGiveTheDefaultMap) {
  struct Case {
    const char *name;
    std::string damage;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"bad header version: bloats, then fails to load", "'header-version-2'",
       {u"Map file '0x000006' failed to load.  Attempting to re-bloat.",
        u"Map incorrect header version (found 2, expected 3)",
        u"Map '0x000006' corrupt chunk 'Header Bloated Data'", u"Map '0x000006' failed to load",
        u"Creating default map"}},
      {"bad container type: nothing to bloat", "'riff-type-2'",
       {u"Map file '0x000006' failed to load.  Attempting to re-bloat.",
        u"Map '0x000006' is not a valid riff type", u"Map '0x000006' failed to load",
        u"Creating default map"}},
      {"damaged locations: the conversion fails", "'locations-tag'",
       {u"Map file '0x000006' failed to load.  Attempting to re-bloat.",
        u"Map '0x000006' corrupt chunk 'Locations Stripped Data'",
        u"Map '0x000006' failed to load", u"Creating default map"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before left, so that a Bloated copy made then cannot be loaded in
    // place of this case's file.
    FileArchiveDelete(nullptr, 6);
    WriteStream(6, 0, MapGen("m.make('flat', m.STAGE_STRIP, " + c.damage + ")"));
    std::vector<float> reported;
    MapLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(6).c_str(), 0,
                        [](void *user, float value) {
                          static_cast<std::vector<float> *>(user)->push_back(value);
                        },
                        &reported));
    // Only the wrong header version gets through the conversion, so its messages name the Bloated
    // chunk and come from the second attempt. The other two stop in the conversion, and the load
    // is not tried again.
    EXPECT_EQ(log.Texts(), c.lines);
    EXPECT_TRUE(MapIsCreated());
    EXPECT_EQ(Rect(), (std::vector<float>{-3072, -3072, 3072, 3072}));
    ASSERT_FALSE(reported.empty());
    // The progress must still end at 1 after a failed load and a default map, or a loading bar
    // would stop short.
    EXPECT_NEAR(reported.back(), 1.0f, 1e-5f);
    MapUnload();
    EXPECT_FALSE(MapIsCreated());
  }
}

TEST_F(MapFileTest, NullNameAndLooseFiles) {
  MapLogCapture log;
  ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
  EXPECT_EQ(Rect(), (std::vector<float>{-3072, -3072, 3072, 3072}));
  // The name "(null)" asks for the default map, so getting one is no failure and nothing is
  // logged.
  EXPECT_TRUE(log.Texts().empty());

  // A loose file is loaded as it is and never re-bloated.
  std::vector<uint8_t> bloated = MapGen("m.make('flat', m.STAGE_BLOAT)");
  m_folder.Write("flat.map", bloated);
  ASSERT_TRUE(MapLoad(m_folder.Path("flat.map").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(Rect(), (std::vector<float>{0, 0, 3072, 3072}));
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  m_folder.Write("shipped.map", stripped);
  ASSERT_TRUE(MapLoad(m_folder.Path("shipped.map").c_str(), 0, nullptr, nullptr));
  // Covers both loose files, as the log was last read before them. All three lines belong to the
  // Stripped one, so the Bloated one loaded in silence.
  std::vector<std::u16string> texts = log.Texts();
  ASSERT_EQ(texts.size(), 3u);
  // Searched for and not compared whole, because the message carries the scratch folder's path.
  EXPECT_NE(texts[0].find(u"missing chunk 'Header Bloated Data'"), std::u16string::npos);
  EXPECT_EQ(texts[2], u"Creating default map");

  // An empty file is a damaged one.
  m_folder.Write("empty.map", "");
  ASSERT_TRUE(MapLoad(m_folder.Path("empty.map").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(log.Texts().back(), u"Creating default map");
}

// The new map is loaded before the old one is destroyed, so the old one's teardown switches off
// the material variant that the new one needs.
TEST_F(MapFileTest, NextMapReplacesTheCurrentOneAndKeepsItsMaterials) {
  std::vector<uint8_t> bloated = MapGen("m.make('flat', m.STAGE_BLOAT)");
  m_folder.Write("flat.map", bloated);
  ASSERT_TRUE(MapLoad(m_folder.Path("flat.map").c_str(), 0, nullptr, nullptr));
  MapSetId(42);
  // Leaves only the second load's switches, whose last two entries are checked below.
  MapFakeModels::Calls().clear();
  ASSERT_TRUE(MapLoad(m_folder.Path("flat.map").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(MapGetId(), 0);  // a new map
  // Loaded (on), the old map destroyed (off), the new one's selected again.
  std::vector<std::pair<char, uint32_t>> calls = MapFakeModels::Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], std::make_pair('v', 0u));
  EXPECT_EQ(calls.back(), std::make_pair('v', 1u));
}

TEST_F(MapFileTest, CacheKeepsTheBytesForTheNextLoad) {
  std::vector<uint8_t> bloated = MapGen("m.make('flat', m.STAGE_BLOAT)");
  m_folder.Write("flat.map", bloated);
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> cache;
  // The cache is empty, so this load reads the file and fills it.
  MapData *map = MapLoadFile(m_folder.Path("flat.map").c_str(), MAP_TYPE_CLIENT, 0, &cache, &progress);
  ASSERT_NE(map, nullptr);
  MapDataDestroy(map);
  EXPECT_EQ(std::vector<uint8_t>(cache.Ptr(), cache.Term()), bloated);
  // The file is gone; the cache still loads.
  m_folder.Write("flat.map", std::vector<uint8_t>());
  MsProgressInit(&progress, nullptr, nullptr);
  map = MapLoadFile(m_folder.Path("flat.map").c_str(), MAP_TYPE_CLIENT, 0, &cache, &progress);
  ASSERT_NE(map, nullptr);
  // The flat map's own edge, which shows that the cached bytes gave the same map.
  EXPECT_EQ(map->params.x1, 3072.0f);
  MapDataDestroy(map);
}

TEST_F(MapFileTest, RebloatForTheDownloader) {
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  std::vector<float> reported;
  // The data comes from memory and file 7 has no shipped stream, so whatever stream 1 holds
  // afterwards was made from these bytes.
  ASSERT_TRUE(MapRebloatDownload(7, (uint32_t)stripped.size(), stripped.data(), nullptr,
                                 [](void *user, float value) {
                                   static_cast<std::vector<float> *>(user)->push_back(value);
                                 },
                                 &reported));
  EXPECT_FALSE(reported.empty());
  std::vector<uint8_t> stream = ReadStream(7, 1);
  ASSERT_GT(stream.size(), 5u);
  // Byte 4 is the container's type, and 3 marks a Bloated file.
  EXPECT_EQ(stream[4], 3u);
  // Five bytes with the right signature but type 2, which the conversion refuses. The null
  // callback must be accepted as well.
  EXPECT_FALSE(MapRebloatDownload(7, 5, "fflq\2", nullptr, nullptr, nullptr));
}

// The first view shows everything; from the second on, the rays cast over
// the loaded terrain decide, and cells past its one chunk stay unseen.
TEST_F(MapFileTest, ViewOverLoadedTerrainFillsVisibilityRows) {
  std::vector<uint8_t> bloated = MapGen("m.make('flat', m.STAGE_BLOAT)");
  m_folder.Write("flat.map", bloated);
  ASSERT_TRUE(MapLoad(m_folder.Path("flat.map").c_str(), 0, nullptr, nullptr));
  // Adds up the set bits from row 0 to the end of the layer, so the result is the number of
  // visible cells over all rows.
  auto count = [](uint32_t type) {
    const uint32_t *end = nullptr;
    const uint32_t *word = MapGetVisData(type, 0, &end);
    uint32_t bits = 0;
    for (; word < end; ++word)
      bits += (uint32_t)__builtin_popcount(*word);
    return bits;
  };
  // Up is -z, so the eye at z -600 is above the target at z -100, and both lie within the
  // terrain's 0 to 3072.
  const float eye[3] = {1536, 1000, -600}, target[3] = {1536, 1536, -100}, up[3] = {0, 0, -1};
  float dir[3];
  MapSetView(0.0f, eye, target, up, dir);
  // Every bit of every row: MAP_CY rows of MapVisRowWords(0) words, 32 cells to a word.
  EXPECT_EQ(count(MAP_VIS_GROUND), MAP_CY * MapVisRowWords(0) * 32);
  // The same view again, so a change in the count comes from the visibility pass and not from the
  // camera.
  MapSetView(0.0f, eye, target, up, dir);
  uint32_t ground = count(MAP_VIS_GROUND);
  EXPECT_GT(ground, 0u);
  // The one loaded chunk covers 16 by 16 cells, so more than 256 would mean that cells without
  // terrain were marked.
  EXPECT_LE(ground, 16u * 16u);
  // The water bit of the render parts follows the water layer.
  const MapData *map = static_cast<const MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  // Compares the two as truth values, so the test holds whether or not this view has water in it.
  EXPECT_EQ((map->renderParts & MAP_RENDER_WATER) != 0, count(MAP_VIS_WATER) > 0);
}

}  // namespace
