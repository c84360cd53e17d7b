// The composite tests' fixture: a scratch archive as the default archive,
// the texture loader's fake file layer, a log reader, composite data files
// from the Python writer, and ARGB textures read back by pixel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/model/model.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/composite/cpscache.h"
#include "yv/composite/data/cpsdata.h"

namespace cpstest {

// The path is copied out of the stack array, so it outlives the call and can key the fake file map
// in Store.
inline std::u16string IdPath(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return path;
}

// The bytes of a composite data file from a Python expression over the
// writer's module (imported as c).
inline std::vector<uint8_t> Written(const std::string &expression) {
  // The bytes come back as hex because the runner returns text lines. The expression is put in
  // parentheses so that .hex() applies to all of it, also to a sum of parts.
  std::vector<std::string> lines =
      PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                "')\nimport compositedata as c\nprint((" + expression + ").hex())\n");
  // EXPECT and not ASSERT, which would need a void function; hence the separate path for no
  // output.
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? std::vector<uint8_t>() : FromHex(lines[0]);
}

// ARGB pixels from a function of (x, y).
template <typename F>
std::vector<uint32_t> Pixels(Coord2u dims, F f) {
  // Row by row: with dims 4 x 2, pixel (1, 1) is element 5.
  std::vector<uint32_t> out(dims.x * dims.y);
  for (uint32_t y = 0; y < dims.y; ++y)
    for (uint32_t x = 0; x < dims.x; ++x)
      out[y * dims.x + x] = f(x, y);
  return out;
}

inline HGrTexture Texture(Coord2u dims, const std::vector<uint32_t> &argb) {
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // The loop runs over argb, so argb must not hold more than dims.x * dims.y pixels. Little-endian
  // storage puts 0xFF203040 in memory as 40 30 20 FF, whatever the host's byte order.
  for (size_t i = 0; i < argb.size(); ++i)
    BytePutLe32((uint8_t *)bits[0] + 4 * i, argb[i]);
  HGrTexture t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
  GrImageFree(bits);
  return t;
}

// A DDS file of one colour, in ARGB or (as the game's textures are) a
// compressed format.
inline std::vector<uint8_t> Dds(Coord2u dims, uint32_t argb, uint32_t format = GR_FORMAT_ARGB8888) {
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t i = 0; i < dims.x * dims.y; ++i)
    BytePutLe32((uint8_t *)bits[0] + 4 * i, argb);
  if (format != GR_FORMAT_ARGB8888) {
    void **packed = GrImageAlloc(format, dims, 1, nullptr);
    // Both sizes are the same, so this only converts the format. Afterwards bits names the
    // converted image, which leaves one image to encode and free below.
    GrImageScale(packed, nullptr, format, dims, bits, nullptr, GR_FORMAT_ARGB8888, dims, 0.0f);
    GrImageFree(bits);
    bits = packed;
  }
  TArray<uint8_t> file;
  EXPECT_TRUE(GrImageEncode(&file, u"dds", bits, nullptr, format, dims, 1));
  GrImageFree(bits);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// The top level of a texture as ARGB, with its size.
inline std::vector<uint32_t> ReadBack(HGrTexture t, Coord2u *dims) {
  uint32_t id = (uint32_t)GrTextureGetId(GrTextureFromHandle(t));
  uint32_t d[2], levels, flags;
  DdiTextureDescribe(id, d, &levels, &flags);
  std::vector<uint32_t> texels(d[0] * d[1]);
  // The pitch is in bytes: a texture 64 wide has rows of 256.
  DdiTextureBlt(id, texels.data(), GR_FORMAT_ARGB8888, 4 * d[0], 0);
  *dims = Coord2u(d[0], d[1]);
  return texels;
}

class Fixture : public testing::Test {
protected:
  ScratchFolder m_folder;
  // Null also means that SetUp was skipped or failed early; TearDown and the derived fixtures test
  // it before touching anything else.
  HArchive m_archive = nullptr;
  LogQueue *m_log = nullptr;
  FakeFiles m_textures;
  std::vector<HHandle> m_made;

  void SetUp() override {
    // The skip leaves only this function. A derived SetUp carries on after calling it and must
    // check m_archive itself.
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    m_textures.Install();
    m_log = LogQueueOpen(0);
  }
  void TearDown() override {
    if (!m_archive)
      return;
    // Newest first. The test comes before the decrement, so the unsigned index ends cleanly at 0
    // and an empty list does nothing.
    for (size_t i = m_made.size(); i-- > 0;)
      HandleClose(m_made[i]);
    CompositeTextureCacheClear();
    CompositeFreeData();
    ModelSetKeepIdleFiles(0);
    ModelShutdown();
    LogQueueClose(m_log);
    m_textures.Restore();
    // The archive goes last, after the caches, models and file layer that may still refer to it.
    HandleClose(m_archive);
  }
  template <typename H>
  H Keep(H handle) {
    // The fixture takes over the reference, so a test must not close a kept handle itself.
    m_made.push_back(handle);
    return handle;
  }
  // A file in the archive, which the texture loader also finds.
  void Store(uint32_t fileId, const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
    // A failure here returns from Store only; the calling test goes on.
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
    m_textures.files[IdPath(fileId)] = bytes;
  }
  void Data(const std::string &expression) {
    std::vector<uint8_t> bytes = Written(expression);
    ASSERT_TRUE(CompositeParseData(bytes.data(), (uint32_t)bytes.size()));
  }
  // Severity-2 lines since the last call.
  std::vector<std::string> Logged() {
    // Reading drains the queue: lines of other severities are dropped for good, and the next call
    // sees only newer lines.
    std::vector<std::string> out;
    unsigned severity;
    while (const char16_t *message = LogQueueRead(m_log, &severity)) {
      std::string line;
      for (const char16_t *c = message; *c; ++c)
        line += (char)*c;
      if (severity == 2)
        out.push_back(line);
    }
    return out;
  }
  // This consumes the log too, so two checks in a row do not look at the same lines.
  bool LoggedHas(const std::string &text) {
    for (const std::string &line : Logged())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
};

}  // namespace cpstest

#include <map>

#include "yv/composite/cpsservices.h"

namespace cpstest {

// The item client and mission configuration as the tests set them.
struct FakeServices {
  // The services below are lambdas without captures, so what they read has to be static. It is
  // shared by all tests, and Install resets it.
  static inline std::map<uint32_t, CompositeItemData> items;
  static inline uint32_t costumeRefreshFix = 1;
  static inline std::map<uint32_t, CompositeMonsterClass> classes;
  static inline std::map<uint32_t, uint32_t> agentFlags;
  static inline std::vector<uint32_t> characterIds;
  CompositeServices previous = {};

  void Install() {
    items.clear();
    classes.clear();
    agentFlags.clear();
    characterIds.clear();
    costumeRefreshFix = 1;
    CompositeServices s = {};
    s.itemGetData = [](uint32_t id, CompositeItemData *data) {
      // An unknown id returns false and leaves the caller's record untouched.
      auto found = items.find(id);
      if (found == items.end())
        return false;
      *data = found->second;
      return true;
    };
    s.missionConfig = [](const char *name, uint32_t defaultValue) {
      return std::string(name) == "CostumeRefreshFix" ? costumeRefreshFix : defaultValue;
    };
    s.monsterClass = [](uint32_t value, CompositeMonsterClass *record) {
      auto found = classes.find(value);
      if (found == classes.end())
        return false;
      *record = found->second;
      return true;
    };
    s.charAgentFlags = [](uint32_t agent) {
      auto found = agentFlags.find(agent);
      // An agent without an entry has flags 0, which CompositeMonsterModel takes as no tint and no
      // scaling.
      return found == agentFlags.end() ? 0u : found->second;
    };
    // Writes at most max ids but returns the full number: with 10 ids and a max of 8 it fills 8
    // and returns 10, which exercises the truncation in CompositeCharacterGeometry.
    s.charEnumCompositeData = [](uint32_t, uint32_t *ids, uint32_t max) {
      for (uint32_t i = 0; i < max && i < characterIds.size(); ++i)
        ids[i] = characterIds[i];
      return (uint32_t)characterIds.size();
    };
    // The services in force before are kept so that Restore can put them back.
    previous = CompositeSetServices(s);
  }
  void Restore() { CompositeSetServices(previous); }
};

}  // namespace cpstest
