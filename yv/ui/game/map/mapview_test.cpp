/*
 * Drives the world map's view through its setters, Tick and Draw, and reads the outcome from the
 * state that Data() exposes and from textures copied back off the device. Exploration alpha is
 * judged by outside references: a Python generator works out the expected coverage and ImageMagick
 * decodes the DXT3 blocks, so a mistake in the view's own sampling cannot confirm itself. The
 * fixture's fake world, services and files are shared state. A test that needs a different world,
 * missing pictures or broken chunk files changes them before it constructs the view, because the
 * constructor already builds the mosaics and reads the bounds.
 */
#include "yv/ui/game/map/mapview_test.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/gr/grtex2d.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "testing/python.h"

namespace {

// Runs the generator in Python and parses its output, one text line per pixel row, so a result is
// read as rows[y][x]. The area is in mosaic pixels. The text in changes is spliced into the Python
// argument list as it stands, so it must be empty or start with a comma and hold quoted items,
// such as ", '+30,20'".
std::vector<std::vector<uint32_t>> AlphaOracle(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
                                               const std::string &changes) {
  std::vector<std::vector<uint32_t>> rows;
  const std::string script = "import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                             "')\nimport worldmapgen\nworldmapgen.main(['gen', '--alpha', '" +
                             std::to_string(x0) + "', '" + std::to_string(y0) + "', '" +
                             std::to_string(w) + "', '" + std::to_string(h) + "'" + changes + "])\n";
  for (const std::string &line : PythonRun(script)) {
    std::istringstream in(line);
    std::vector<uint32_t> row;
    // Extraction stops at the first thing that is not a number, so a line of other output gives a
    // short or empty row.
    for (uint32_t v; in >> v;)
      row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// A tile's pixels as a DDS of DXT3, its alpha decoded by ImageMagick.
std::vector<uint8_t> TileAlphaByImageMagick(HGrTexture tile, uint32_t side, const std::string &dds) {
  // DXT3 stores a 4 x 4 block in 16 bytes, which makes one byte per pixel. For side 128 that is
  // 16384 bytes, with 128 / 4 * 16 = 512 bytes for each row of blocks.
  std::vector<uint8_t> blocks((size_t)side * side);
  DdiTextureBlt(GrTextureGetId(GrTextureFromHandle(tile)), blocks.data(), GR_FORMAT_DXT3,
                side / 4 * 16, 0);
  // The 32 words are the file's magic followed by its 124-byte header; words not set here stay
  // zero.
  uint32_t header[32] = {0x20534444, 124, 0x81007, side, side, side * side, 0, 1};
  header[19] = 32;
  header[20] = 4;
  header[21] = 0x33545844;  // "DXT3"
  header[27] = 0x1000;
  FILE *f = std::fopen(dds.c_str(), "wb");
  std::fwrite(header, 4, 32, f);
  std::fwrite(blocks.data(), 1, blocks.size(), f);
  // The file has to be closed, and so flushed, before the converter opens it by name.
  std::fclose(f);
  std::vector<uint8_t> gray;
  // The alpha comes back as raw bytes without a header, so pixel (x, y) is at y * side + x. A
  // failed conversion gives too few bytes, which is why callers assert the size before they index.
  FILE *p = popen(("convert '" + dds + "' -alpha extract gray:-").c_str(), "r");
  // The int keeps a byte of 255, full alpha, distinct from EOF.
  for (int c; (c = std::fgetc(p)) != EOF;)
    gray.push_back((uint8_t)c);
  pclose(p);
  return gray;
}

uint32_t ColorOf(HGrModel model) {
  return GrModelGetSubmodel(IGrModelFromHandle(model), 0)->color;
}

// Counts chunks that have a model. Chunks still being read, or whose picture could not be had, are
// in the table too but do not count.
uint32_t LoadedChunks(MapViewData *v) {
  uint32_t n = 0;
  for (MapViewChunk *c = v->cache.table.Head(); c; c = v->cache.table.Next(c))
    n += c->model != nullptr;
  return n;
}

// The whole test world in map units: 4 x 2 chunks of 512, hence the 8 chunks expected below.
const float WHOLE[4] = {0, 0, 2048, 1024};

TEST_F(MapViewTest, SatelliteAlphaIsTheExplorationCoverage) {
  CMapView view(WM_WORLD, false);
  MapViewData *v = view.Data();
  // At 8 map units per pixel a tile of 128 pixels spans 1024 units, so two tiles side by side
  // cover the world.
  ASSERT_EQ(v->tileSize, 128u);
  // Before and after a change of the bits: the refreshed tiles match the
  // oracle everywhere, not only in the refreshed rectangle.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      // A cell is 4 pixels wide, so the tiles meet at cell 32. Cells 30 to 33 lie on both sides of
      // that seam, and the refresh has to reach both textures.
      for (uint32_t x = 30; x < 34; ++x)
        SetExplored(x, 20, true);
      SetExplored(20, 14, false);
      // Cells are turned into map units by 32, and the far edges are one past the last changed
      // cell: column 33 and row 20 end at 34 * 32 and 21 * 32.
      const float changed[4] = {20 * 32, 14 * 32, 34 * 32, 21 * 32};
      view.RefreshExploration(changed);
    }
    for (uint32_t tile = 0; tile < 2; ++tile) {
      const std::vector<uint8_t> gray = TileAlphaByImageMagick(
          v->satelliteTextures[tile], 128, m_scratch.Native(("t" + std::to_string(tile) + ".dds").c_str()));
      ASSERT_EQ(gray.size(), 128u * 128u);
      // The generator runs in its own process and cannot see the fake world, so this list must
      // mirror the SetExplored calls above, with + for set and - for cleared.
      const auto oracle =
          AlphaOracle(tile * 128, 0, 128, 128,
                      round ? ", '+30,20', '+31,20', '+32,20', '+33,20', '-20,14'" : "");
      uint32_t wrong = 0;
      for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x)
          wrong += gray[y * 128 + x] != oracle[y][x];
      EXPECT_EQ(wrong, 0u) << "tile " << tile;
    }
  }
}

TEST_F(MapViewTest, SatelliteUpdatesArePowerOfTwoBlocksInsideTheMosaic) {
  CMapView view(WM_WORLD, false);
  struct Case {
    uint32_t rect[4];
    uint32_t tile;
    // In mosaic pixels, like rect. The limit for moving back is the 256 x 128 mosaic, not the
    // tile: in the fifth case 100 + 32 = 132 passes the tile's edge at 128 and stays. In the last,
    // 56 x 28 grows to 64 x 32, and since 200 + 64 and 100 + 32 pass 256 and 128, the origin
    // becomes (192, 96).
    uint32_t expected[4];  // origin x, y, width, height
  } cases[] = {
      {{40, 8, 50, 12}, 0, {40, 8, 16, 4}},      // 10 wide: a 16-pixel block
      {{42, 9, 50, 12}, 0, {40, 8, 16, 4}},      // corner rounded down to a block
      {{0, 0, 256, 128}, 1, {128, 0, 128, 128}},  // whole tile
      {{250, 120, 256, 128}, 1, {248, 120, 8, 8}},
      {{100, 0, 160, 128}, 0, {100, 0, 32, 128}},  // cut at the tile's edge, 28 -> 32
      {{200, 100, 256, 128}, 1, {192, 96, 64, 32}},  // passes the edge: moved back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rect[0]);
    uint32_t out[4];
    MapSatelliteUpdateRect(view.Data(), c.rect, c.tile, 0, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(c.expected, c.expected + 4));
  }
}

TEST_F(MapViewTest, EmptyExplorationLeavesEverythingUnexplored) {
  m_world.bits.SetCount(0);
  CMapView view(WM_WORLD, false);
  const std::vector<uint8_t> gray =
      TileAlphaByImageMagick(view.Data()->satelliteTextures[0], 128, m_scratch.Native("e.dds"));
  ASSERT_EQ(gray.size(), 128u * 128u);
  EXPECT_EQ(std::count(gray.begin(), gray.end(), 0), 128 * 128);
  // The grid is 64 x 32 cells, so the samples include corners whose neighbourhoods reach outside
  // it; those cells count as unexplored as well.
  for (uint32_t y : {0u, 5u, 31u})
    for (uint32_t x : {0u, 20u, 63u})
      EXPECT_EQ(MapExploreGetNeighbourhood((int32_t)x, (int32_t)y), 0u);
}

TEST_F(MapViewTest, ChunksStreamOnePerTickAndFadeIn) {
  CMapView view(WM_WORLD, false);
  MapViewData *v = view.Data();
  view.SetTransparency(1);
  view.SetViewRect(WHOLE);
  m_world.readDone = false;
  view.SetChunkWindow(WHOLE);
  // One more than the 4 columns and 2 rows of the world, since the window's far edge falls exactly
  // on a chunk boundary. The extra column and row yield no chunks.
  EXPECT_EQ(v->windowCols, 5u);
  EXPECT_EQ(v->windowRows, 3u);
  // Every chunk of the world is asked for; none is read yet.
  view.Tick(0.1f);
  view.Tick(0.1f);
  EXPECT_EQ(LoadedChunks(v), 0u);
  m_world.readDone = true;
  for (uint32_t tick = 1; tick <= 8; ++tick) {
    view.Tick(0.1f);
    EXPECT_EQ(LoadedChunks(v), tick);
  }
  // The last chunk loaded 0.1 s ago: 1 - 4 x 0.15 of its alpha.
  MapViewChunk *last = nullptr;
  // A fade of 0.25 s outlasts two ticks of 0.1 s, so more than one chunk can be in this list. The
  // loop keeps the last in table order, and the check below needs that to be the chunk loaded in
  // the eighth tick.
  for (MapViewChunk *c = v->cache.table.Head(); c; c = v->cache.table.Next(c))
    if (c->list == &v->cache.fading)
      last = c;
  ASSERT_TRUE(last);
  EXPECT_NEAR(last->fade, 0.15f, 1e-5f);
  // The frame is not ended here: chunks purged below must already be out of
  // the device's queue.
  view.Draw();
  EXPECT_EQ(ColorOf(last->model) >> 24, (uint32_t)std::floor(255 * (1 - 4 * last->fade)));
  EXPECT_EQ(ColorOf(MapChunkCacheFind(&v->cache, 0, 0)->model) >> 24, 255u);
  EXPECT_EQ(v->cache.m_materialFlags, (uint32_t)MAP_MATERIAL_WORKS);
  // Out of the window for 10 s, chunks are dropped.
  const float far[4] = {-5000, -5000, -4000, -4500};
  view.SetChunkWindow(far);
  // 9.9 s stays under the 10 s limit and the next 0.2 s passes it. The table must then be empty,
  // so the entries themselves go and not just their models.
  view.Tick(9.9f);
  EXPECT_EQ(LoadedChunks(v), 8u);
  view.Tick(0.2f);
  EXPECT_EQ(v->cache.table.Head(), nullptr);
}

TEST_F(MapViewTest, DetailAmountSharesAlphaBetweenChunksAndSatellite) {
  CMapView view(WM_WORLD, true);
  MapViewData *v = view.Data();
  view.SetViewRect(WHOLE);
  view.SetChunkWindow(WHOLE);
  // Eight ticks load the eight chunks, and a step of 0.3 s exceeds the 0.25 s fade, so no fade is
  // left to disturb the alphas compared below.
  for (int i = 0; i < 10; ++i)
    view.Tick(0.3f);
  const float primary[2] = {500, 300}, secondary[2] = {900, 400};
  view.SetMarkers(3, primary, secondary);
  auto floor255 = [](float v) { return (uint32_t)std::floor(255 * v); };
  struct Case {
    float detail, transparency;
    // Chunks get detail^0.25 * transparency and the satellite (1 - detail) * transparency, each
    // times 255 and rounded down: 0.5 * 0.6 * 255 = 76.5 gives 76.
    uint32_t chunkAlpha, satelliteAlpha, marker, cloudAlpha, grain;
  } cases[] = {
      {0.5f, 1, floor255(std::pow(0.5f, 0.25f) * 1), 127, 1, 255, floor255(0.5f)},
      {0.5f, 0.6f, floor255(std::pow(0.5f, 0.25f) * 0.6f), 76, 1, floor255(0.6f),
       floor255(0.5f * 0.6f)},
      // The drifting clouds thin out from detail 0.75 and are gone at 0.95.
      {0.85f, 1, floor255(std::pow(0.85f, 0.25f)), floor255(0.15f), 1, floor255(0.5f),
       floor255(0.85f)},
      {1, 1, 255, 0, 0, 0, 255},
      {0, 1, 0, 255, 1, 255, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.detail);
    view.SetDetailAmount(c.detail);
    view.SetTransparency(c.transparency);
    HGrModel chunk = MapChunkCacheFind(&v->cache, 1, 1)->model;
    // Clearing both colours first keeps a value from the previous case from passing the check, and
    // a layer that Draw leaves out then reads as alpha 0.
    uint32_t none = 0;
    GrModelSetColor(chunk, &none);
    GrModelSetColor(v->satellite, &none);
    view.Draw();
    GrDeviceEndFrame(nullptr);
    EXPECT_EQ(ColorOf(chunk) >> 24, c.chunkAlpha);
    EXPECT_EQ(ColorOf(v->satellite) >> 24, c.satelliteAlpha);
    EXPECT_EQ(v->markerToDraw, c.marker);
    EXPECT_EQ(ColorOf(v->overlay[0]) >> 24, c.cloudAlpha);
    // The grain is scaled in all four channels alike; the multiplication copies the byte into each
    // of them.
    EXPECT_EQ(ColorOf(v->overlay[2]), c.grain * 0x01010101u);
  }
}

TEST_F(MapViewTest, TrailFollowsTheWalkedGridAndRebuildsOnANewCell) {
  CMapView view(WM_WORLD, false);
  MapViewData *v = view.Data();
  const uint32_t area[4] = {100, 200, 580, 680};
  view.SetAreaRect(area);
  view.EnableTrail(true);
  view.SetTransparency(1);
  m_world.walkedSize[0] = 4;
  m_world.walkedSize[1] = 4;
  m_world.walked.assign(16, 0);
  // The low six bits place the footprint across the cell and the next six up it, with 63 as the
  // far edge; 21 / 63 of 1152 game units is 384. A cell of 0 has no footprint.
  m_world.walked[1 * 4 + 2] = 63;       // column 2, row 1, at the cell's right edge
  m_world.walked[3 * 4 + 0] = 21 << 6;  // column 0, row 3, a third down
  // A walked cell is 1152 / 96 = 12 map units, and rows count upwards from the area's bottom edge
  // at 680. The player is 10 units from the left and 10 from the bottom, hence cell (0, 0).
  const float player[2] = {110, 670};   // cell (0, 0)
  view.SetPlayerPosition(player);
  view.Draw();
  GrDeviceEndFrame(nullptr);
  ASSERT_EQ(v->trailPoints.Count(), 4u);
  EXPECT_FLOAT_EQ(v->trailPoints[0], 100 + (2 * 1152 + 1152) / 96.0f);
  EXPECT_FLOAT_EQ(v->trailPoints[1], 680 - 1152 / 96.0f);
  EXPECT_FLOAT_EQ(v->trailPoints[2], 100);
  EXPECT_FLOAT_EQ(v->trailPoints[3], 680 - (3 * 1152 + 384) / 96.0f);
  // A new footprint in the same cell waits for the next cell; far off the
  // grid the player is in its last cell.
  m_world.walked[0] = 1;
  view.Draw();
  GrDeviceEndFrame(nullptr);
  EXPECT_EQ(v->trailPoints.Count(), 4u);
  const float away[2] = {9000, -9000};
  view.SetPlayerPosition(away);
  view.Draw();
  GrDeviceEndFrame(nullptr);
  EXPECT_EQ(v->trailPoints.Count(), 6u);
  EXPECT_EQ(v->trailCell[0], 3u);
  EXPECT_EQ(v->trailCell[1], 3u);
}

TEST_F(MapViewTest, TransparencyAndDetailOutsideTheirRangeAreRefused) {
  CMapView view(WM_WORLD, false);
  // The pattern is matched against the assertion's own text, so renaming the variable in that
  // check breaks this test.
  EXPECT_DEATH(view.SetDetailAmount(1.5f), "amount >= 0.0f && amount <= 1.0f");
  EXPECT_DEATH(view.SetTransparency(-0.1f), "m_transparency >= 0.0f && m_transparency <= 1.0f");
}

TEST_F(MapViewTest, RefusedMaterialStopsStreamingButNotTheView) {
  m_world.accept = false;
  CMapView view(WM_WORLD, false);
  MapViewData *v = view.Data();
  const float left[4] = {0, 0, 100, 100};
  view.SetChunkWindow(left);
  for (int i = 0; i < 10; ++i)
    view.Tick(0.1f);
  EXPECT_EQ(v->cache.m_materialFlags, (uint32_t)MAP_MATERIAL_REFUSED);
  // The first chunk tried settles the material flag for the whole cache; the parchment and
  // satellite do not depend on it.
  EXPECT_EQ(LoadedChunks(v), 0u);
  // No chunk is made any more, and the old ones go after 10 s.
  const float right[4] = {1100, 0, 1200, 100};
  view.SetChunkWindow(right);
  view.Tick(0.1f);
  EXPECT_FALSE(MapChunkCacheFind(&v->cache, 2, 0));
  view.Tick(11);
  EXPECT_EQ(v->cache.table.Head(), nullptr);
  EXPECT_TRUE(v->parchment);
  EXPECT_TRUE(v->satellite);
  view.SetTransparency(1);
  view.Draw();
  GrDeviceEndFrame(nullptr);
}

TEST_F(MapViewTest, ChunkFileThatDoesNotDecodeStaysEmpty) {
  // Chunk (1, 0): bytes that are no image; chunk (2, 0): a truncated one;
  // chunk (3, 0): a picture of 60 x 36, which no texture takes.
  std::vector<uint8_t> bad = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // A copy of the good picture, cut short so that it begins like a valid image and then ends
  // early.
  std::vector<uint8_t> cut = m_files.files[UiIconTestArtName(WM_CHUNK_BASE + 2)];
  cut.resize(200);
  const std::vector<uint8_t> odd =
      UiIconTestReadFile(SourcePath("yv/ui/game/map/fuzz/seeds/yv_ui_game_map_chunk_fuzz/wrong-size"));
  ASSERT_FALSE(odd.empty());
  for (auto &[id, bytes] : {std::pair{WM_CHUNK_BASE + 1, bad}, std::pair{WM_CHUNK_BASE + 2, cut},
                            std::pair{WM_CHUNK_BASE + 3, odd}}) {
    HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  CMapView view(WM_WORLD, false);
  MapViewData *v = view.Data();
  view.SetChunkWindow(WHOLE);
  for (int i = 0; i < 10; ++i)
    view.Tick(0.1f);
  EXPECT_EQ(LoadedChunks(v), 5u);
  // The failed chunks keep their entries with the file released and are no longer pending, so
  // later ticks do not read them again.
  for (uint32_t x : {1u, 2u, 3u}) {
    MapViewChunk *c = MapChunkCacheFind(&v->cache, x, 0);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->model);
    EXPECT_FALSE(c->file);
  }
  EXPECT_EQ(v->cache.pending.Head(), nullptr);
}

TEST_F(MapViewTest, WorldWithoutPicturesShowsBlackParchmentAndNoChunks) {
  m_help.chunkFile = [](uint32_t, ConstWorldMapCell) -> const uint32_t * { return nullptr; };
  m_svc.parchmentFile = [](uint32_t, ConstWorldMapCell) -> const uint32_t * { return nullptr; };
  m_svc.satelliteFile = [](uint32_t, ConstWorldMapCell) -> const uint32_t * { return nullptr; };
  CMapView view(WM_WORLD, false);
  MapViewData *v = view.Data();
  ASSERT_TRUE(v->parchment);
  ASSERT_TRUE(v->satellite);
  view.SetChunkWindow(WHOLE);
  view.Tick(0.1f);
  view.Tick(0.1f);
  uint32_t chunks = 0;
  for (MapViewChunk *c = v->cache.table.Head(); c; c = v->cache.table.Next(c), ++chunks) {
    EXPECT_FALSE(c->file);
    EXPECT_FALSE(c->model);
  }
  // A chunk without a file still gets its table entry, but it does not join the pending list.
  EXPECT_EQ(chunks, 8u);
  EXPECT_EQ(v->cache.pending.Head(), nullptr);
  view.SetTransparency(1);
  view.Draw();
  GrDeviceEndFrame(nullptr);
  // The satellite's alpha is still the exploration.
  const std::vector<uint8_t> gray =
      TileAlphaByImageMagick(v->satelliteTextures[0], 128, m_scratch.Native("n.dds"));
  ASSERT_EQ(gray.size(), 128u * 128u);
  // Two pixels into explored cell (20, 14), at pixel (82, 58); the next check does the same in
  // unexplored cell (0, 0).
  EXPECT_EQ(gray[(14 * 4 + 2) * 128 + 20 * 4 + 2], 255);
  EXPECT_EQ(gray[2 * 128 + 2], 0);
}

// The world's rectangle is x0, y0, x1, y1; the border darkens outside it.
TEST_F(MapViewTest, BoundsAreTheWorldsRectangle) {
  m_world.record.originX = 286;
  m_world.record.originY = 190;
  // The record's width and height hold the right and bottom edges, not sizes: the expected right
  // is 1536, not 286 + 1536. The y values are negated for display, which puts the bottom, -900,
  // before the top, -190.
  m_world.record.width = 1536;
  m_world.record.height = 900;
  CMapView view(WM_WORLD, false);
  const float expected[4] = {286, -900, 1536, -190};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(view.Data()->worldBounds[i], expected[i]) << i;
    EXPECT_EQ(view.Data()->bounds[i], expected[i]) << i;
  }
}

TEST_F(MapViewTest, BorderRampDarkensRowByRow) {
  CMapView view(WM_WORLD, false);
  std::vector<uint8_t> texels(32 * 32);
  DdiTextureBlt(GrTextureGetId(GrTextureFromHandle(view.Data()->borderTexture)), texels.data(),
                GR_FORMAT_L8, 32, 0);
  // Row 0 is 255 and row 31 is 0; row 1 is 255 - 8 = 247. Comparing the first and last columns
  // shows that the ramp does not vary across.
  for (uint32_t i = 0; i < 32; ++i)
    for (uint32_t x : {0u, 31u})
      EXPECT_EQ(texels[i * 32 + x], 255 - (int)std::lround(255.0 * i / 31)) << i;
}

TEST_F(MapViewTest, PrimaryMarkerPointsAwayFromTheAreaCentre) {
  CMapView view(WM_WORLD, false);
  const uint32_t area[4] = {0, 0, 1000, 1000};
  view.SetAreaRect(area);
  struct Case {
    float player[2], marker[2], angle;
  } cases[] = {
      {{400, 500}, {900, 500}, 0},                // east of the centre
      {{500, 500}, {500, 100}, 3.14159265f / 2},  // north: display y up
      // The centre lies beyond the marker seen from the player: the
      // player's direction wins.
      {{100, 500}, {300, 500}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.marker[0]);
    // The player goes first because the angle depends on the position as well as on the marker,
    // and it is read with no Tick or Draw in between. In the last case the centre (500, 500) alone
    // would give a half turn, while player to marker gives 0.
    view.SetPlayerPosition(c.player);
    const float none[2] = {INFINITY, INFINITY};
    view.SetMarkers(1, c.marker, none);
    EXPECT_NEAR(view.Data()->marker[0].angle, c.angle, 1e-5f);
  }
}

}  // namespace
