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
  std::map<uint32_t, ConstMissionClientData> records;
  uint32_t walkedSize[2] = {0, 0};
  std::vector<uint16_t> walked;  // the walked-path grid, row by row
};

// The fakes the view's tests and its picture share.
class MapViewFakes {
public:
  // The generated world's art in files and, for the chunks the view opens
  // itself, in an archive in folder; the fakes installed.
  void Install(FakeFiles *files, ScratchFolder *folder) {
    m_art = folder->Native("worldmap");
    UiArtGenLoad(files, "worldmapgen", m_art);
    uint32_t error = 0;
    m_archive = ArchiveOpen(folder->Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    for (uint32_t i = 0; i < 8; ++i) {
      m_world.chunkIds[i] = WM_CHUNK_BASE + i;
      UiIconTestStoreInArchive(*files, WM_CHUNK_BASE + i);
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
    help.missionData = [](uint32_t m) -> const ConstMissionClientData * {
      return &s_world->records[m];
    };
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
    svc.walkedCells = [](uint32_t *width, uint32_t *height) -> const uint16_t * {
      *width = s_world->walkedSize[0];
      *height = s_world->walkedSize[1];
      return s_world->walked.empty() ? nullptr : s_world->walked.data();
    };
    m_svc = svc;
    MapViewSetServices(&m_svc);
  }
  void Restore() {
    MapViewSetServices(nullptr);
    GmWorldHelpSetServices(nullptr);
    s_world = nullptr;
    HandleCloseSafe(m_archive);
    m_archive = nullptr;
  }
  // A map of the world held by faction at world-map point (x, y).
  void AddMap(uint32_t map, uint32_t faction, uint32_t x, uint32_t y) {
    ConstMissionClientData &r = m_world.records[map];
    std::memset(&r, 0, sizeof(r));
    r.words[MISSION_COL_POINT_X] = x;
    r.words[MISSION_COL_POINT_Y] = y;
    m_world.missions.push_back(map);
    m_world.states[map] = faction;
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

class MapViewTest : public UiCtlTest, public MapViewFakes {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    Install(&m_files, &m_scratch);
  }
  void TearDown() override {
    Restore();
    UiCtlTest::TearDown();
  }
};
