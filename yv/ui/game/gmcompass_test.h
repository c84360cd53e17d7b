// The compass tests' rig: the UI rig with the compass art in its files and
// a map of the test's own (mission, world and chunk grid) behind the world
// helpers' services.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/exe/archive.h"
#include "base/rtl/file.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/uiicongen_test.h"

// tools/gmcompassgen.py: chunk (cx, cy) is file CHUNK_BASE + cy * 3 + cx.
constexpr uint32_t COMPASS_TEST_CHUNK_BASE = 712000;
constexpr uint32_t COMPASS_TEST_CHUNKS_X = 3;
constexpr uint32_t COMPASS_TEST_CHUNKS_Y = 2;
constexpr uint32_t COMPASS_TEST_MAP_IMAGE = 1833;
constexpr uint32_t COMPASS_TEST_MISSION = 5;
constexpr uint32_t COMPASS_TEST_FILL = 9153;

struct GmCompassFakeMap {
  ConstMissionClientData missions[MISSIONS] = {};
  ConstWorldData world = {};
  uint32_t mapKind = 1;
  uint32_t missionId = COMPASS_TEST_MISSION;
  bool observer = false;
  float mapRect[4] = {0, 0, 96000, 76800};  // 1000 x 800 map texels
  uint32_t dims[2] = {0, 0};
  CBitArray explored;
};

class GmCompassTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    m_art = m_scratch.Native("compass");
    UiArtGenLoad(&m_files, "gmcompassgen", m_art);
    // Images the compass decodes itself come through the archive.
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    UiIconTestStoreInArchive(m_files, COMPASS_TEST_MAP_IMAGE);
    UiIconTestStoreInArchive(m_files, COMPASS_TEST_FILL);
    for (uint32_t i = 0; i < COMPASS_TEST_CHUNKS_X * COMPASS_TEST_CHUNKS_Y; ++i)
      UiIconTestStoreInArchive(m_files, COMPASS_TEST_CHUNK_BASE + i);
    s_map = &m_map;
    // The map lies at world-map texels (200, 300) .. (1200, 1100) of a
    // world of 3 x 2 chunks.
    uint32_t *w = m_map.missions[COMPASS_TEST_MISSION].words;
    w[MISSION_COL_WORLD] = 1;
    const uint32_t b[4] = {200, 300, 1200, 1100};
    std::memcpy(w + MISSION_COL_RECT_B, b, sizeof(b));
    m_map.world.chunkCX = COMPASS_TEST_CHUNKS_X;
    m_map.world.chunkCY = COMPASS_TEST_CHUNKS_Y;
    m_services = *GmWorldHelpSetServices(nullptr);
    m_services.missionData = [](uint32_t m) -> const ConstMissionClientData * {
      return &s_map->missions[m];
    };
    m_services.mapKind = [] { return s_map->mapKind; };
    m_services.world = [] { return s_map->missions[s_map->missionId].words[MISSION_COL_WORLD]; };
    m_services.missionId = [] { return s_map->missionId; };
    m_services.isObserver = [] { return s_map->observer; };
    m_services.mapRect = [](float rect[4]) { std::memcpy(rect, s_map->mapRect, 16); };
    m_services.mapDims = []() -> const uint32_t * { return s_map->dims; };
    m_services.mapBits = []() -> const CBitArray * { return &s_map->explored; };
    m_services.worldData = [](uint32_t) -> const ConstWorldData * { return &s_map->world; };
    m_services.chunkFile = [](uint32_t, ConstWorldMapCell cell) -> const uint32_t * {
      static uint32_t id;
      if (cell.x >= COMPASS_TEST_CHUNKS_X || cell.y >= COMPASS_TEST_CHUNKS_Y)
        return nullptr;
      id = COMPASS_TEST_CHUNK_BASE + cell.y * COMPASS_TEST_CHUNKS_X + cell.x;
      return &id;
    };
    GmWorldHelpSetServices(&m_services);
  }
  void TearDown() override {
    GmWorldHelpSetServices(nullptr);
    s_map = nullptr;
    UiCtlTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  uint32_t *Mission() { return m_map.missions[COMPASS_TEST_MISSION].words; }
  // The bytes of a generated file.
  std::vector<uint8_t> ArtFile(uint32_t id) {
    std::ifstream in(m_art + "/" + std::to_string(id) + ".dds", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::string m_art;
  HArchive m_archive = nullptr;
  GmCompassFakeMap m_map;
  GmWorldHelpServices m_services;
  static inline GmCompassFakeMap *s_map = nullptr;
};
