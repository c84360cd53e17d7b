// The generated small world of tools/worldmapgen.py installed behind the
// view's services: world record, image files in an archive, exploration
// bits, and the file layer's "read complete" and the device's material
// check under the test's control.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "base/rtl/bitarray.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapview_internal.h"
#include "yv/ui/uiicongen_test.h"

constexpr uint32_t WM_CHUNK_BASE = 7101000;
constexpr uint32_t WM_PARCHMENT_BASE = 7102000;
constexpr uint32_t WM_SATELLITE_BASE = 7103000;
constexpr uint32_t WM_WORLD = 2;

struct MapViewFakeWorld {
  ConstWorldData record{0, 4, 2, 2, 1, 256, 2, 1, 0, 0, 2048, 1024};
  uint32_t chunkIds[8];
  uint32_t parchmentIds[2] = {WM_PARCHMENT_BASE, WM_PARCHMENT_BASE + 1};
  uint32_t satelliteIds[2] = {WM_SATELLITE_BASE, WM_SATELLITE_BASE + 1};
  uint32_t dims[2] = {64, 32};
  CBitArray bits;
  bool readDone = true;
  bool accept = true;
  std::vector<uint32_t> missions;
  std::map<uint32_t, uint32_t> states;  // mission -> faction
};

class MapViewTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    m_art = m_scratch.Native("worldmap");
    UiArtGenLoad(&m_files, "worldmapgen", m_art);
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    for (uint32_t i = 0; i < 8; ++i) {
      m_world.chunkIds[i] = WM_CHUNK_BASE + i;
      UiIconTestStoreInArchive(m_files, WM_CHUNK_BASE + i);
    }
    std::vector<uint8_t> words = UiIconTestReadFile(m_art + "/explore.bin");
    m_world.bits.SetCount((uint32_t)words.size() / 4);
    std::memcpy(m_world.bits.Ptr(), words.data(), words.size());
    m_world.bits.Trim(m_world.bits.Count());
    s_world = &m_world;
    GmWorldHelpServices help = *GmWorldHelpSetServices(nullptr);
    help.worldData = [](uint32_t) -> const ConstWorldData * { return &s_world->record; };
    help.chunkFile = [](uint32_t, ConstWorldMapCell c) -> const uint32_t * {
      return &s_world->chunkIds[c.y * 4 + c.x];
    };
    help.mapDims = []() -> const uint32_t * { return s_world->dims; };
    help.mapBits = []() -> const CBitArray * { return &s_world->bits; };
    m_help = help;
    GmWorldHelpSetServices(&m_help);
    MapViewServices svc = *MapViewSetServices(nullptr);
    svc.parchmentFile = [](uint32_t, ConstWorldMapCell c) -> const uint32_t * {
      return &s_world->parchmentIds[c.x];
    };
    svc.satelliteFile = [](uint32_t, ConstWorldMapCell c) -> const uint32_t * {
      return &s_world->satelliteIds[c.x];
    };
    svc.readComplete = [](HFile) { return s_world->readDone; };
    svc.validateMaterial = [](HGrMaterial) { return s_world->accept; };
    svc.worldMissions = [](uint32_t, uint32_t *count) -> const uint32_t * {
      *count = (uint32_t)s_world->missions.size();
      return s_world->missions.data();
    };
    svc.locationState = [](uint32_t mission) { return s_world->states[mission]; };
    m_svc = svc;
    MapViewSetServices(&m_svc);
  }
  void TearDown() override {
    MapViewSetServices(nullptr);
    GmWorldHelpSetServices(nullptr);
    s_world = nullptr;
    UiCtlTest::TearDown();
    HandleCloseSafe(m_archive);
  }
  // Explores or forgets a cell.
  void SetExplored(uint32_t x, uint32_t y, bool on) {
    const uint32_t n = y * m_world.dims[0] + x;
    if (on)
      m_world.bits.BitSet(n);
    else
      m_world.bits.BitClear(n);
  }

  std::string m_art;
  HArchive m_archive = nullptr;
  MapViewFakeWorld m_world;
  GmWorldHelpServices m_help;
  MapViewServices m_svc;
  static inline MapViewFakeWorld *s_world = nullptr;
};
