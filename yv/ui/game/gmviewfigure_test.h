// A character standing in the world for the game view's pictures: an agent
// with a character view whose body is a monster composite of a model of our
// own (two crossed, two-sided triangles 130 high, one solid colour), placed
// on the map's ground through the agent view, and the controlled agent. The
// agent layer does not run here: the figure answers its position, facing and
// existence in its place.
// Needs a loaded map in the property context's map slot and the agent view
// loaded for it (AvLoadMap) before Create.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/model_internal.h"
#include "testing/files.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avcomposite.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"
#include "yv/composite/view/cpsview.h"

namespace gmtest {

class Figure {
public:
  static constexpr uint32_t AGENT = 7;
  static constexpr uint32_t CLASS = 0x20000007;
  static constexpr uint32_t MODEL_FILE = 0x7100;
  static constexpr uint32_t COLOR = 0xFFD02818;  // a red that no ground of the map has

  // Where the figure stands; its ground is the map's.
  static inline float x = 0, y = 0;

  // The archive, the model file and the services; false when the archive
  // cannot be made.
  bool Install(float atX, float atY) {
    x = atX;
    y = atY;
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    if (!m_archive)
      return false;
    // The default archive belongs to the process's default context.
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(m_archive);
    PropContextSet(current);
    std::vector<uint8_t> bytes = mdltest::Bloated(
        R"({"skeleton": {"flags": 1, "cylinders": [[0, 40, 130, 0]]}, "geometry": {"geosets": [)"
        R"({"fvf": 23, "two_sided": true, "positions": [[-35, 0, 0], [35, 0, 0], [0, 0, -130]]},)"
        R"({"fvf": 23, "two_sided": true, "positions": [[0, -35, 0], [0, 35, 0], [0, 0, -130]]}]}})");
    if (bytes.empty())
      return false;
    HFile file = FileOpenArchiveId(nullptr, MODEL_FILE, 2, FILE_OPEN_WRITE, nullptr);
    if (!file)
      return false;
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);

    ModelMaterialProcs procs = {};
    procs.setAcquire = Acquire;
    procs.setRelease = Release;
    procs.setMaterials = Materials;
    m_previousProcs = ModelSetMaterialProcs(procs);

    m_composites.Install();
    cpstest::FakeServices::classes[CLASS] = {0, MODEL_FILE, 0};

    static const AvServices AGENTS = [] {
      AvServices s = AvDefaultServices();
      s.agentGetPosition = [](AgentPoint *point, uint32_t) { *point = AgentPoint{x, y, 0, 0}; };
      s.agentGetFacing = [](float facing[2], uint32_t) {
        facing[0] = 0;
        facing[1] = -1;
      };
      s.agentGetMoveDirection = [](float direction[2], uint32_t) {
        direction[0] = direction[1] = 0;
      };
      return s;
    }();
    m_previousAgents = AvSetServices(&AGENTS);
    m_layer = AvApiServ();
    m_layer.agentExists = [](uint32_t agent) { return agent == AGENT; };
    m_previousLayer = AvApiSetServices(&m_layer);
    CompositeViewInstall(true);
    // The preferences are not loaded here.
    m_api = AvComposite();
    m_api.fullStylePreferred = [] { return false; };
    AvSetCompositeApi(&m_api);
    m_installed = true;
    return true;
  }

  void Create() {
    AvCreateChar(AGENT, CLASS);
    AvSetControlledAgent(AGENT);
  }

  void Destroy() {
    if (!m_installed)
      return;
    AvSetControlledAgent(0);
    AvDestroyChar(AGENT);
  }

  ~Figure() {
    if (!m_installed)
      return;
    CompositeReleaseAll();
    CompositeViewInstall(false);
    AvApiSetServices(m_previousLayer);
    AvSetServices(m_previousAgents);
    m_composites.Restore();
    ModelSetKeepIdleFiles(0);
    ModelShutdown();
    ModelSetMaterialProcs(m_previousProcs);
    // Closed, as it was made the default, in the default context.
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    HandleClose(m_archive);
    PropContextSet(current);
  }

private:
  struct Set {
    std::vector<HGrMaterial> materials;
  };
  static void Acquire(ModelGeometry *geometry, uint32_t, const HGrTexture *, uint32_t,
                      ModelMaterialSet **set, uint32_t *) {
    if (*set)
      Release(geometry, *set);
    auto *made = new Set;
    uint32_t count =
        geometry->desc.m_layeredMtls.mtlCount + geometry->desc.m_binaryMtls.mtlCount;
    for (uint32_t i = 0; i < count; ++i)
      made->materials.push_back(GrBuildSolidMaterialDefault(COLOR));
    *set = (ModelMaterialSet *)made;
  }
  static void Release(ModelGeometry *, ModelMaterialSet *set) {
    auto *s = (Set *)set;
    for (HGrMaterial m : s->materials)
      HandleClose(m);
    delete s;
  }
  static const HGrMaterial *Materials(ModelMaterialSet *set, uint32_t *count) {
    auto *s = (Set *)set;
    *count = (uint32_t)s->materials.size();
    return s->materials.data();
  }

  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  cpstest::FakeServices m_composites;
  ModelMaterialProcs m_previousProcs = {};
  const AvServices *m_previousAgents = nullptr;
  AvApiServices m_layer = {};
  const AvApiServices *m_previousLayer = nullptr;
  AvCompositeApi m_api = {};
  bool m_installed = false;
};

}  // namespace gmtest
