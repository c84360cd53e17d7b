// The model tests' fixture: an archive of their own as the default
// archive, the model file generator, a log reader that keeps severities,
// and material procs that record what the model asks of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/model/model_internal.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace mdltest {

typedef std::vector<std::string> Lines;

// Runs one of the generator's scripts; `once` when it only prints what its
// arguments make, so that fixtures asking for the same file in every case
// have it made once a process. The scripts share one interpreter.
inline Lines Tool(const char *script, const std::vector<std::string> &args, bool once = false) {
  std::string code = "import runpy, sys\nsys.argv = ['" + std::string(script) + "'";
  for (const std::string &a : args)
    code += ", r'''" + a + "'''";
  code += "]\nrunpy.run_path('" + SourcePath(std::string("tools/mdlgen/") + script) +
          "', run_name='__main__')\n";
  static std::map<std::string, Lines> made;
  if (once) {
    auto found = made.find(code);
    if (found != made.end())
      return found->second;
  }
  Lines lines = PythonRunShared(code);
  if (once && !lines.empty())
    made[code] = lines;
  return lines;
}

// A bloated model file of the generator's JSON description.
inline std::vector<uint8_t> Bloated(const std::string &json) {
  Lines lines = Tool("mdlgen.py", {"bloated", json}, true);
  return lines.empty() ? std::vector<uint8_t>() : FromHex(lines[0]);
}

inline uint32_t Get32Le(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline std::vector<uint8_t> Generated(const char *kind, const char *name = nullptr) {
  std::vector<std::string> args = {kind};
  if (name)
    args.push_back(name);
  Lines lines = Tool("mdlgen.py", args, true);
  return lines.empty() ? std::vector<uint8_t>() : FromHex(lines[0]);
}

// Messages of every severity, as "severity:text".
class AllLog {
public:
  AllLog() : m_log(LogQueueOpen(0)) {}
  ~AllLog() { LogQueueClose(m_log); }
  AllLog(const AllLog &) = delete;
  AllLog &operator=(const AllLog &) = delete;
  mdltest::Lines Read() {
    mdltest::Lines out;
    unsigned severity;
    while (const char16_t *message = LogQueueRead(m_log, &severity)) {
      std::string line = std::to_string(severity) + ":";
      for (const char16_t *c = message; *c; ++c)
        line += (char)*c;
      out.push_back(line);
    }
    return out;
  }

private:
  LogQueue *m_log;
};

// Material procs that record the keys asked for and how often a set's
// materials are read; sets are solid materials, translucent for key 1.
struct FakeSets {
  static inline std::vector<uint32_t> keys;
  static inline uint32_t reads = 0;
  static inline uint32_t live = 0;

  struct Set {
    uint32_t key;
    std::vector<HGrMaterial> materials;
  };

  static void Acquire(ModelGeometry *geometry, uint32_t key, const HGrTexture *, uint32_t,
                      ModelMaterialSet **set, uint32_t *) {
    keys.push_back(key);
    if (*set)
      Release(geometry, *set);
    auto *made = new Set{key, {}};
    uint32_t count =
        geometry->desc.m_layeredMtls.mtlCount + geometry->desc.m_binaryMtls.mtlCount;
    for (uint32_t i = 0; i < count; ++i)
      made->materials.push_back(GrBuildSolidMaterialDefault(key == 1 ? 0x80FFFFFFu : 0xFF00FF00u));
    ++live;
    *set = (ModelMaterialSet *)made;
  }
  static void Release(ModelGeometry *, ModelMaterialSet *set) {
    auto *s = (Set *)set;
    for (HGrMaterial m : s->materials)
      HandleClose(m);
    delete s;
    --live;
  }
  static const HGrMaterial *Materials(ModelMaterialSet *set, uint32_t *count) {
    ++reads;
    auto *s = (Set *)set;
    *count = (uint32_t)s->materials.size();
    return s->materials.data();
  }
};

class ModelFixture : public testing::Test {
protected:
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    FakeSets::keys.clear();
    FakeSets::reads = 0;
    ModelMaterialProcs procs = {};
    procs.setAcquire = FakeSets::Acquire;
    procs.setRelease = FakeSets::Release;
    procs.setMaterials = FakeSets::Materials;
    m_previousProcs = ModelSetMaterialProcs(procs);
  }
  void TearDown() override {
    for (size_t i = m_models.size(); i-- > 0;)
      HandleClose(m_models[i]);
    ModelSetKeepIdleFiles(0);
    ModelShutdown();
    ModelSetMaterialProcs(m_previousProcs);
    if (m_archive)
      HandleClose(m_archive);
  }

  // An archive id path as JSON text.
  static std::string JsonPath(uint32_t id) {
    std::u16string path = IdPath(id);
    char text[32];
    snprintf(text, sizeof(text), "\"\\u%04x\\u%04x\"", path[0], path[1]);
    return text;
  }
  static std::u16string IdPath(uint32_t id) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    return path;
  }
  void Write(uint32_t id, uint32_t stream, const std::vector<uint8_t> &data) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, data.data(), (uint32_t)data.size());
    HandleClose(file);
  }
  // A bloated file of the description as archive file id's stream 2.
  std::u16string Put(uint32_t id, const std::string &json) {
    std::vector<uint8_t> bytes = Bloated(json);
    EXPECT_FALSE(bytes.empty()) << json;
    Write(id, 2, bytes);
    return IdPath(id);
  }
  HModel Create(const std::u16string &name, uint32_t flags = 0) {
    static const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};
    HModel model = ModelCreate(name.c_str(), ORIGIN, flags, nullptr);
    m_models.push_back(model);
    return model;
  }
  void Close(HModel model) {
    for (size_t i = 0; i < m_models.size(); ++i)
      if (m_models[i] == model)
        m_models.erase(m_models.begin() + (long)i);
    HandleClose(model);
  }

  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  std::vector<HModel> m_models;
  ModelMaterialProcs m_previousProcs = {};
};

}  // namespace mdltest
