/*
 * Runs GetClusterInfo on small generated models and checks how textures are shared, which files
 * are refused and what is left in the caller's arrays. Run() fills the outputs with marker values
 * beforehand, so that an entry the call did not write can be told from one it cleared, and
 * Release() closes what was handed out. The tests are skipped where Python is not available.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/gr/grgeo.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/model.h"

namespace {

using mdltest::AllLog;
using mdltest::Lines;

// One geoset, one material whose one layer has operation 7, texture t.dds.
const char *SIMPLE = R"({"geometry": {"stages": [[0, 0, 0, 4, 0]]}, "textures": ["t.dds"]})";

class ClusterInfo : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
  struct Result {
    std::vector<HGrGeoset> geosets;
    uint32_t textureCount = 99;
    std::vector<uint32_t> indices;
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> flags;
  };
  Result Run(const std::vector<std::u16string> &names) {
    std::vector<const char16_t *> list;
    for (const std::u16string &n : names)
      list.push_back(n.c_str());
    size_t n = names.size();
    Result r;
    r.geosets.assign(n, (HGrGeoset)0x1);
    r.indices.assign(n, 77);
    r.textures.assign(n, (HGrTexture)0x1);
    r.flags.assign(n, 0xEE);
    GetClusterInfo((uint32_t)n, list.data(), r.geosets.data(), &r.textureCount, r.indices.data(),
                   r.textures.data(), r.flags.data());
    return r;
  }
  void Release(Result *r) {
    // An entry still holding the marker 0x1 was not written by the call and is no handle, so it
    // must not be closed.
    for (HGrGeoset &g : r->geosets)
      if (g != (HGrGeoset)0x1)
        HandleCloseSafe(g);
    for (uint32_t t = 0; t < r->textureCount; ++t)
      HandleCloseSafe(r->textures[t]);
  }
  // Writes the model under a path the test picks, which decides the folder its relative texture
  // name belongs to.
  std::u16string Loose(const char *name, const std::string &json) {
    m_folder.Write(name, mdltest::Bloated(json));
    return m_folder.Path(name);
  }
};

TEST_F(ClusterInfo, SameTextureInOneFolderIsShared) {
  std::vector<std::u16string> names = {Put(0x801, SIMPLE), Put(0x802, SIMPLE), Put(0x803, SIMPLE)};
  Result r = Run(names);
  EXPECT_EQ(r.textureCount, 1u);
  EXPECT_EQ(r.indices, (std::vector<uint32_t>{0, 0, 0}));
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(r.geosets[i], (HGrGeoset)0x1);
    ASSERT_TRUE(r.geosets[i]);
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(r.geosets[i])), 3u);
    EXPECT_EQ(r.flags[i] & ~0x3u, 0u);
  }
  // The one shared texture fills slot 0; the call has to null the other slots, which held the
  // marker.
  EXPECT_EQ(r.textures[1], nullptr);
  EXPECT_EQ(r.textures[2], nullptr);
  Release(&r);
}

TEST_F(ClusterInfo, FoldersSeparateTexturesAndUnsuitableFilesAreLogged) {
  ASSERT_EQ(mkdir(m_folder.Native("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(m_folder.Native("b").c_str(), 0755), 0);
  std::vector<std::u16string> names = {
      Loose("a/one.mdl", SIMPLE),
      Loose("b/two.mdl", SIMPLE),
      Loose("a/three.mdl", SIMPLE),
      Put(0x811, R"({"geometry": {"geosets": [{}, {}], "stages": [[0, 0, 0, 4, 0]]},
                     "textures": ["t.dds"]})"),
      IdPath(0x812),  // missing
  };
  AllLog log;
  Result r = Run(names);
  EXPECT_EQ(r.textureCount, 2u);
  // Models one and three share folder a and so entry 0, and two gets entry 1; the last two zeros
  // are the default for refused and missing files.
  EXPECT_EQ(r.indices, (std::vector<uint32_t>{0, 1, 0, 0, 0}));
  // The unsuitable file keeps what the caller put there; a missing one is null.
  EXPECT_EQ(r.geosets[3], (HGrGeoset)0x1);
  EXPECT_EQ(r.flags[3], 0xEEu);
  EXPECT_EQ(r.geosets[4], nullptr);
  EXPECT_EQ(r.textures[2], nullptr);
  Lines lines = log.Read();
  size_t failed = 0;
  // A line starts with its level, here 2. Other lines may stand beside this one, but it must come
  // just once.
  for (const std::string &line : lines)
    if (line == "2:Model: GetClusterInfo failed on '0x000811' (undefined)")
      ++failed;
  EXPECT_EQ(failed, 1u);
  Release(&r);
}

}  // namespace
