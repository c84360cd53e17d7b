/*
 * Tests how animated colours and material constants reach the submodels of a graphics model.
 * Tracks are built by hand as bytes and hung on the skeleton's named tables, then the animate
 * functions are run and the submodel is read back. The colour test borrows a loaded model and
 * edits its material in place, so it needs Python and must undo its edits. The constant tests work
 * on descriptors and a model filled in by hand on the stack.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdltest_test.h"

namespace {

using mdltest::Bytes;

// A named track {hash, key count, times, values of the given bytes}.
Bytes Track(std::vector<uint32_t> times, const Bytes &values) {
  // The times come before all the values, and the value size is not stored: the reader takes it
  // from the track's kind, so the caller must pass one value of the right size for each time.
  Bytes t;
  mdltest::Put32(&t, 0x1234);
  mdltest::Put32(&t, (uint32_t)times.size());
  for (uint32_t time : times)
    mdltest::Put32(&t, time);
  t.insert(t.end(), values.begin(), values.end());
  return t;
}

Bytes Floats(std::vector<float> values) {
  Bytes b;
  for (float v : values)
    mdltest::PutF(&b, v);
  return b;
}

class ModelColorTest : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    // Skips before the base fixture is set up, so nothing in the test depends on a model that
    // could not be made.
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
  // Submodel 0 belongs to the first geoset, as components are numbered with the geosets first.
  uint32_t Color(CModel *m) {
    return GrModelGetSubmodel(IGrModelFromHandle(m->m_grModel), 0)->color;
  }
};

// The geoset's colour follows its material's colour track, else takes the
// base colour when a refresh is asked for, else keeps what it has.
TEST_F(ModelColorTest, GeosetColourFromTrackOrBase) {
  HModel model = Create(Put(0x801, "{}"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  Bytes colors = {0, 0, 0, 0xFF, 0xC8, 0, 0, 0xFF};  // B, G, R, A per key
  // Time 200 lies halfway between the keys at 100 and 300, so blue is half of 0xC8, which is 0x64,
  // and the colour is 0xFF000064.
  Bytes track = Track({100, 300}, colors);
  const uint8_t *tracks[] = {track.data()};
  ModelSkeletonDesc &s = m->m_skel->desc;
  ModelFileMaterial &mtl = m->m_geom->desc.m_layeredMtls.mtls[0];
  // The material and the track table belong to the loaded model, so the old material is kept to be
  // put back at the end.
  ModelFileMaterial savedMtl = mtl;
  s.named[MODEL_TRACK_COLOR] = {1, tracks};
  m->current.time = 200;

  // A geoset whose material has a pixel shader gets no track. It then takes the base colour on a
  // refresh and is left alone otherwise.
  static const struct {
    const char *name;
    uint32_t shader, flags;
    uint32_t color;
  } CASES[] = {
      {"track on the sequence time", 0, MODEL_FLAG_COLOR_ANIMATION, 0xFF000064u},
      {"track and a refresh", 0, MODEL_FLAG_OPACITY_CHANGED, 0xFF000064u},
      {"shader material, refresh: base colour", 1, MODEL_FLAG_OPACITY_CHANGED, 0xFF66667Fu},
      {"shader material, no refresh: kept", 1, MODEL_FLAG_COLOR_ANIMATION, 0x12345678u},
      {"material mode 2: kept", 0, MODEL_FLAG_OPACITY_CHANGED | MODEL_FLAG_MATERIAL_MODE_2,
       0x12345678u},
      {"neither flag: kept", 0, 0, 0x12345678u},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    mtl.colorTrack = 1;
    mtl.stateBits = 0x4;
    mtl.pixelShaderId = c.shader;
    // A colour that no case computes, so finding it afterwards proves the submodel was not
    // touched.
    static const uint32_t MARK = 0x12345678u;
    GrModelSetSubmodelColor(m->m_grModel, 0, &MARK);
    // Only the three flags under test are replaced. The loaded flag must stay, or the function
    // would return at once and each case would keep the mark.
    m->flags = (m->flags & ~(MODEL_FLAG_COLOR_ANIMATION | MODEL_FLAG_OPACITY_CHANGED |
                             MODEL_FLAG_MATERIAL_MODE_2)) |
               c.flags;
    ModelAnimateColors(m);
    EXPECT_EQ(Color(m), c.color);
    // Holds in material mode 2 as well, because the flag is cleared before that mode returns.
    EXPECT_FALSE(m->flags & MODEL_FLAG_OPACITY_CHANGED) << "the refresh is taken";
  }
  mtl = savedMtl;
  // The table points at the local array of tracks, so it must not keep that pointer once the test
  // returns.
  s.named[MODEL_TRACK_COLOR] = {};
}

// Each track kind gives four floats, on the sequence time or the clock.
TEST(ModelConstant, ValueOfEachTrackKind) {
  Bytes bytes = Track({0, 100}, {0, 255});
  Bytes floats = Track({0, 100}, Floats({1.0f, 3.0f}));
  Bytes colors = Track({0, 100}, {0, 0, 0, 0, 200, 100, 50, 255});  // B, G, R, A
  Bytes vectors = Track({0, 100}, Floats({0, 0, 0, 0, 4, 8, 12, 16}));
  Bytes lone = Track({40}, Floats({7.0f}));
  const uint8_t *byteTracks[] = {bytes.data()}, *floatTracks[] = {floats.data(), lone.data()};
  const uint8_t *colorTracks[] = {colors.data()}, *vectorTracks[] = {vectors.data()};
  ModelSkeletonDesc s;
  s.named[MODEL_TRACK_BYTE] = {1, byteTracks};
  s.named[MODEL_TRACK_FLOAT] = {2, floatTracks};
  s.named[MODEL_TRACK_COLOR] = {1, colorTracks};
  s.named[MODEL_TRACK_VECTOR] = {1, vectorTracks};
  // Flag 0x2 alone means float, 0x4 alone colour, both together byte and neither vector; 0x1 takes
  // the sequence time in place of the clock. The byte at time 50 is 127.5, cut to 127. Clock 275
  // wraps over the span of 100 to 75, so the float is 1 + 0.75 x 2 = 2.5. Track numbers start at
  // 1, and 0 or one past the table gives zeros.
  static const struct {
    const char *name;
    uint32_t flags, track;
    int32_t time;
    uint64_t clock;
    float value[4];
  } CASES[] = {
      {"byte, truncated", 0x7, 1, 50, 0, {127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 127 / 255.0f}},
      {"float", 0x3, 1, 25, 0, {1.5f, 1.5f, 1.5f, 1.5f}},
      {"float on the clock", 0x2, 1, 0, 275, {2.5f, 2.5f, 2.5f, 2.5f}},
      {"one key", 0x3, 2, 90, 0, {7, 7, 7, 7}},
      {"colour as R, G, B, A", 0x5, 1, 50, 0, {25 / 255.0f, 50 / 255.0f, 100 / 255.0f, 127 / 255.0f}},
      {"vector", 0x1, 1, 25, 0, {1, 2, 3, 4}},
      {"no track", 0x1, 0, 25, 0, {0, 0, 0, 0}},
      {"track out of range", 0x1, 5, 25, 0, {0, 0, 0, 0}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    ModelAnimConst record = {c.flags, 0, c.track, 0, nullptr};
    float out[4];
    ModelConstantValue(s, record, c.time, c.clock, out);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(out[i], c.value[i]) << i;
  }
}

// The bindings of the set in use put each record's value on the submodels
// whose material lists it; the alpha set takes over below full opacity.
TEST(ModelConstant, BindingsOfTheSetInUse) {
  ModelMaterialProcs previous = ModelGetMaterialProcs();
  // The animate function returns early unless the material unit's own procedures are in place. The
  // former ones are restored at the end for the tests that follow.
  ModelMaterialsInstall();
  Bytes floats = Track({0, 100}, Floats({1.0f, 3.0f}));
  const uint8_t *floatTracks[] = {floats.data()};
  ModelSkeleton skeleton(u"c.mdl");
  skeleton.desc.named[MODEL_TRACK_FLOAT] = {1, floatTracks};
  ModelSequence sequence = {1, 0, 0, 100, 0.0f, 0, 0, nullptr};
  ModelGeometry geometry(u"c.mdl");
  ModelGeosetInfo geoset = {};
  geometry.desc.geosetCount = 1;
  geometry.desc.geosets = &geoset;
  // Record 0 reads float track 1 and sets constant 11. Record 1 has no track, so constant 22 gets
  // zeros.
  ModelAnimConst records[2] = {{0x3, 0, 1, 11, nullptr}, {0x3, 0, 0, 22, nullptr}};
  geometry.desc.m_binaryMtls.constCount = 2;
  geometry.desc.m_binaryMtls.consts = records;
  ModelMaterialSet sets[2];
  // Both sets list records 0 and 1, but the material's range is [0, 1) in set 0 and [1, 2) in set
  // 1. Each set thus binds one record, which shows which set was used.
  uint32_t first[2][1] = {{0}, {1}}, end[2][1] = {{1}, {2}};
  for (int i = 0; i < 2; ++i) {
    sets[i].mtlCount = 1;
    sets[i].constFirst = first[i];
    sets[i].constEnd = end[i];
    sets[i].constList.Add(0);
    sets[i].constList.Add(1);
  }
  CModel m;
  m.m_skel = &skeleton;
  m.m_geom = &geometry;
  // Time 50 is halfway between the keys 1 and 3, hence the 2 expected for constant 11.
  m.current = {0, 50, &sequence};
  m.flags = MODEL_FLAG_LOADED | MODEL_FLAG_MATERIAL_ANIMATION;
  m.materialSets[0] = &sets[0];
  m.materialSets[1] = &sets[1];
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFFFFFFFFu);
  static const float CENTRE[2] = {0, 0}, EXTENT[2] = {-1, 0};
  m.m_grModel = GrBuildRingModel(CENTRE, 1.0f, EXTENT, 4, material);
  HandleClose(material);
  // A reference and not a copy, so the checks after the second pass see the constants it added.
  const GrSubmodelConstants &got = GrModelGetSubmodel(IGrModelFromHandle(m.m_grModel), 0)->constants;

  ModelAnimateConstants(&m);
  ASSERT_EQ(got.count, 1u);
  EXPECT_EQ(got.data[0].key, 11u);
  EXPECT_FLOAT_EQ(got.data[0].value[0], 2.0f);
  // Below full opacity set 1 binds record 1, which has no track.
  m.appliedOpacity = 100;
  ModelAnimateConstants(&m);
  // The count is 2 because constant 11 stays on the submodel from the first pass. Changing sets
  // adds to what is there and removes nothing.
  ASSERT_EQ(got.count, 2u);
  EXPECT_EQ(got.data[1].key, 22u);
  EXPECT_FLOAT_EQ(got.data[1].value[0], 0.0f);

  HandleClose(m.m_grModel);
  m.m_grModel = nullptr;
  // The sets, skeleton and geometry are locals of this test, so the model drops its pointers to
  // them before it is destroyed.
  m.materialSets[0] = m.materialSets[1] = nullptr;
  m.m_skel = nullptr;
  m.m_geom = nullptr;
  ModelSetMaterialProcs(previous);
}

}  // namespace
