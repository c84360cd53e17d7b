/*
 * Exercises the model layer from loading through opacity, effects, axes, collision, links, sounds
 * and geometry replacement to shutdown. A typical case writes a small model from a JSON string
 * with Put, opens it with Create, calls the handle functions and then reads the CModel behind the
 * handle to see what changed. Material sets come from the fakes, which record the keys and reads
 * asked of them; the shader colour case puts the earlier procedures back. The last two cases use
 * no fixture, since they watch a child process die or exit.
 */
#include "engine/model/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmat.h"
#include "engine/model/qmet/qmet.h"
#include "testing/paths.h"

namespace {

using mdltest::AllLog;
using mdltest::FakeSets;
using mdltest::Lines;

// Must stay equal to the 36543 spelled out in the JSON "points" lists, because the raw strings
// cannot refer to this constant.
constexpr uint32_t POINT = 36543;

// Adds two lookups to the shared fixture, so that a case can compare the material a model has
// bound with the one a given set holds.
class Model : public mdltest::ModelFixture {
protected:
  // GTEST_SKIP returns from this function, so the base set-up does not run without Python, and
  // GoogleTest then skips the test body as well.
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
  // The cast holds only while the fake material procedures are installed, so a case that puts the
  // earlier ones back must not call this. In these tests set 0 is the opaque set and set 1 the
  // alpha set.
  CGrMaterial *Material(HModel model, uint32_t set, uint32_t slot) {
    auto *s = (FakeSets::Set *)ModelFromHandle(model)->materialSets[set];
    return IGrMaterialFromHandle(s->materials[slot]);
  }
  // Reads the first submodel of the graphics model, which is what would be drawn, and not the set
  // the model has merely been asked to use.
  CGrMaterial *Bound(HModel model) {
    return GrModelGetSubmodel(IGrModelFromHandle(ModelFromHandle(model)->m_grModel), 0)->material;
  }
};

// A model whose file is missing still gets a usable handle and a graphics model. The case checks
// the placeholder's shape, then which operations it accepts, then that it is refused as a
// self-ending child.
TEST_F(Model, MissingFileGivesTheRingPlaceholder) {
  HModel model = Create(IdPath(0x401));
  ASSERT_TRUE(model);
  EXPECT_EQ(ModelIsLoaded(model), 0u);
  CModel *m = ModelFromHandle(model);
  CGrModel *gr = IGrModelFromHandle(m->m_grModel);
  ASSERT_EQ(GrModelGetSubmodelCount(gr), 1u);
  CGrGeoset *ring = GrModelGetSubmodel(gr, 0)->geoset;
  // A capped cylinder of 4 segments: 4n + 6 vertices, 12n indices.
  EXPECT_EQ(IGrGeosetGetVertexCount(ring), 22u);
  // With n = 4 the formulas give 4 * 4 + 6 = 22 vertices and 12 * 4 = 48 indices.
  EXPECT_EQ(IGrGeosetGetIndexCount(ring), 48u);
  uint32_t count, fvf;
  const void *vertices;
  DdiGeosetGetVertices(IGrGeosetGetId(ring), &count, &vertices, &fvf);
  // The start values lie outside the expected range, so the first vertex replaces them.
  float zMin = 1e9f, zMax = -1e9f, rMax = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    // Vertices are stepped by the size their format reports, and the position is read as the three
    // floats at the start of each one.
    const float *p = (const float *)((const uint8_t *)vertices + (size_t)i * GrFvfGetVertexSize(fvf));
    zMin = std::min(zMin, p[2]);
    zMax = std::max(zMax, p[2]);
    rMax = std::max(rMax, std::sqrt(p[0] * p[0] + p[1] * p[1]));
  }
  EXPECT_EQ(zMin, -72.0f);
  EXPECT_EQ(zMax, 0.0f);
  // The radius passes through squares and a root, so it gets a tolerance; the z limits are
  // compared exactly.
  EXPECT_NEAR(rMax, 36.0f, 1e-4f);

  // Operations for loaded models do nothing; the others still work.
  ModelSetOpacity(model, 100);
  // Neither call may leave a trace: the opacity stays 255 and the effect key 0, while the scale
  // set afterwards is stored.
  ModelAddEffect(model, 9);
  EXPECT_EQ(m->opacity, 255u);
  EXPECT_EQ(ModelEffectKey(m), 0u);
  ModelSetScale(model, 2.5f);
  EXPECT_EQ(ModelGetScale(model), 2.5f);

  // Linked as a self-ending child it is refused.
  HModel parent = Create(Put(0x402, R"({"skeleton": {"points": [36543]}})"));
  // The parent has to be a loaded model with the right point, so that the refusal can come only
  // from the child.
  ASSERT_TRUE(ModelIsLoaded(parent));
  // The expected list is the whole log, so recording starts just before the call under test.
  AllLog log;
  ModelLink(parent, POINT, model, MODEL_LINK_SELF_ENDING);
  EXPECT_EQ(log.Read(), Lines{"2:Model 0x000401: invalid model file cannot be linked"});
  EXPECT_FALSE(m->flags & MODEL_FLAG_LINKED);
  EXPECT_EQ(ModelFromHandle(parent)->linkedCount, 0u);
}

// A file that exists but has an empty sequence list ends the same way as a missing one: not
// loaded, and showing the 22-vertex ring.
TEST_F(Model, SkeletonWithoutSequencesBuildsThePlaceholder) {
  HModel model = Create(Put(0x403, R"({"skeleton": {"sequences": []}})"));
  EXPECT_EQ(ModelIsLoaded(model), 0u);
  EXPECT_EQ(IGrGeosetGetVertexCount(
                GrModelGetSubmodel(IGrModelFromHandle(ModelFromHandle(model)->m_grModel), 0)->geoset),
            22u);
}

// The geometry keeps three level entries per geoset even when they are the same object. With 6
// indices alone, all three entries resolve to one geoset; with 9, 6 and 3 the levels differ and
// each gets its own.
TEST_F(Model, GeosetLevelsShareOneGeosetWhenTheirCountsAgree) {
  HModel same = Create(Put(0x404, R"({"geometry": {"geosets": [{"indices": 6}]}})"));
  HModel split = Create(Put(0x405, R"({"geometry": {"geosets": [{"indices": 9, "l1": 6, "l2": 3}]}})"));
  for (HModel model : {same, split}) {
    ASSERT_TRUE(ModelIsLoaded(model));
    const std::vector<HGrGeoset> &g = ModelFromHandle(model)->m_geom->grGeosets;
    ASSERT_EQ(g.size(), 3u);
    bool shared = model == same;
    EXPECT_EQ(IGrGeosetFromHandle(g[0]) == IGrGeosetFromHandle(g[1]), shared);
    EXPECT_EQ(IGrGeosetFromHandle(g[1]) == IGrGeosetFromHandle(g[2]), shared);
    // The last level holds the full 6 indices when shared, and its own "l2" count of 3 when split.
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(g[2])), shared ? 6u : 3u);
  }
}

// ModelSetOpacity records the value and a flag, and the next ModelRender picks the material set. A
// set is read again only when the opacity crosses between 255 and less.
TEST_F(Model, OpacityRequestsTakeEffectAtTheNextRender) {
  HModel model = Create(Put(0x410, "{}"));
  CModel *m = ModelFromHandle(model);
  ModelSetOpacity(model, 300);
  // Only the low byte of the request is kept: 300 - 256 = 44.
  EXPECT_EQ(m->opacity, 44u);
  EXPECT_TRUE(m->flags & MODEL_FLAG_OPACITY_CHANGED);

  // Back to full opacity before the first render, so the starting point is the opaque set 0.
  ModelSetOpacity(model, 255);
  ModelRenderList list;
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(Bound(model), Material(model, 0, 0));
  ModelSetOpacity(model, 254);
  EXPECT_EQ(Bound(model), Material(model, 0, 0)) << "not before the render";
  // The counter is shared by the fakes, so the case compares it with this snapshot and not with a
  // fixed number.
  uint32_t reads = FakeSets::reads;
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(Bound(model), Material(model, 1, 0));
  EXPECT_EQ(FakeSets::reads, reads + 1);
  ModelSetOpacity(model, 253);
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(FakeSets::reads, reads + 1) << "253 after 254 rebinds nothing";
  // The new value is applied although nothing was rebound, since 254 and 253 both use the alpha
  // set.
  EXPECT_EQ(m->appliedOpacity, 253u);
  // The list was not cleared between the three renders, and each added one entry.
  EXPECT_EQ(list.Count(), 3u);

  // Opacity 0 keeps the model out of the render list.
  ModelSetOpacity(model, 0);
  // Without this the three older entries would hide whether the invisible model was queued.
  list.Clear();
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(list.Count(), 0u);
  // Coming back from 0 straight to 255 must bind the opaque set again, not keep the alpha one.
  ModelSetOpacity(model, 255);
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(Bound(model), Material(model, 0, 0));
}

// The four effect bytes stay sorted from large to small, with zeros for free places at the end,
// and together they form the key for the material set.
TEST_F(Model, EffectsKeepTheFourLargestIds) {
  HModel model = Create(Put(0x420, "{}"));
  for (uint32_t id : {10, 20, 30, 40, 5})
    ModelAddEffect(model, id);
  // This points into the model itself, so the later checks see the current bytes without fetching
  // them again.
  const uint8_t *ids = ModelFromHandle(model)->effects;
  // 10 to 40 fill the four places; 5 is smaller than all of them and is dropped.
  EXPECT_EQ(std::vector<uint8_t>(ids, ids + 4), (std::vector<uint8_t>{40, 30, 20, 10}));
  ModelAddEffect(model, 50);
  // 50 goes to the front and pushes out 10, the smallest.
  EXPECT_EQ(std::vector<uint8_t>(ids, ids + 4), (std::vector<uint8_t>{50, 40, 30, 20}));
  ModelAddEffect(model, 40);
  ModelRemoveEffect(model, 30);
  // 40 is already present and is not added twice. Removing 30 closes the gap, which leaves a zero
  // at the end.
  EXPECT_EQ(std::vector<uint8_t>(ids, ids + 4), (std::vector<uint8_t>{50, 40, 20, 0}));
  // Each change asks for the main set of the new key and the alpha set.
  ASSERT_GE(FakeSets::keys.size(), 2u);
  // The largest id sits in the lowest byte: 50 is 0x32, 40 is 0x28, 20 is 0x14 and the free place
  // is 0, giving 0x00142832.
  EXPECT_EQ(FakeSets::keys[FakeSets::keys.size() - 2], 0x00142832u);
  EXPECT_EQ(FakeSets::keys.back(), 1u);
  EXPECT_EQ(Bound(model), Material(model, 0, 0));
}

// With the program's own material sets: an added effect whose stage record
// asks for shader colours colours the geosets with shader parameter 0 when
// the sets are rebuilt, and later parameters recolour them at once.
TEST_F(Model, AnAddedEffectTakesTheShaderColour) {
  GrRecorder recorder;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(device, GR_MODE_WINDOWED);
  ASSERT_TRUE(GrDeviceValidate(device));
  // Undoes the fixture's replacement, so the sets built from here on come from the program's own
  // procedures.
  ModelSetMaterialProcs(m_previousProcs);
  // The generator prints its binary result as hex, which passes through text output as one line
  // and is turned back into bytes before it is written.
  Lines hex = PythonRun(std::string("import sys\nsys.path.insert(0, '") + SourcePath("tools/mdlgen") +
                        "')\nimport qmetgen\n"
                        "print(qmetgen.build({'effects': [{'key': 9, 'flags': 1}]}).hex())\n");
  ASSERT_EQ(hex.size(), 1u);
  m_folder.Write("effects.qmet", FromHex(hex[0]));
  ASSERT_TRUE(
      ModelEffectsInitialize(ModelEffectsGetTable(false), m_folder.Path("effects.qmet").c_str()));
  HModel model = Create(Put(0x421, R"({"geometry": {"stages": [[0, 0, 0, 0, 0]]},
                                      "textures": ["a.dds"]})"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  // Looks the submodel up afresh at each call, so a rebuild between two checks cannot leave a
  // stale pointer.
  auto color = [&] { return GrModelGetSubmodel(IGrModelFromHandle(m->m_grModel), 0)->color; };
  uint32_t base = color();
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f}, red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // Stored before the effect exists; the value must then be found when adding the effect rebuilds
  // the sets.
  ModelSetShaderParam(model, 0, green);
  EXPECT_EQ(color(), base);  // no effect asks for it yet
  ModelAddEffect(model, 9);
  EXPECT_EQ(m->flags & MODEL_FLAG_EFFECT_SHADER_COLOR, (uint32_t)MODEL_FLAG_EFFECT_SHADER_COLOR);
  // The float colour {0, 1, 0, 1} is packed with alpha in the top byte, then red, green and blue:
  // 0xFF00FF00.
  EXPECT_EQ(color(), 0xFF00FF00u);
  ModelSetShaderParam(model, 0, red);
  EXPECT_EQ(color(), 0xFFFF0000u);
  // Without the effect the parameter is only stored.
  ModelRemoveEffect(model, 9);
  EXPECT_EQ(m->flags & MODEL_FLAG_EFFECT_SHADER_COLOR, 0u);
  ModelSetShaderParam(model, 0, green);
  // Still the red from before: with the effect gone, the green parameter does not reach the
  // geosets.
  EXPECT_EQ(color(), 0xFFFF0000u);
  // Taken down in the reverse order of creation: the model, the model layer with its tables, and
  // last the device.
  Close(model);
  ModelShutdown();
  HandleClose(device);
}

// A position call with a bad axis returns 0 and logs, yet it still stores the position and leaves
// a usable orientation.
TEST_F(Model, InvalidAxesTakeTheDefaults) {
  HModel model = Create(Put(0x430, "{}"));
  AllLog log;
  // The forward vector has length 2 and the up vector length 1. The log prints squared lengths as
  // "mag", hence 4.000000 and 1.000000.
  const float position[3] = {1, 2, 3}, forward[3] = {0, 2, 0}, up[3] = {0, 0, -1};
  EXPECT_EQ(ModelSetPosition(model, position, forward, up), 0u);
  EXPECT_EQ(log.Read(), Lines{"2:ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000) "
                               "mag 4.000000 or up(0.000000,0.000000,-1.000000) mag 1.000000"});
  CModel *m = ModelFromHandle(model);
  EXPECT_EQ(m->forward[1], 1.0f);
  EXPECT_EQ(m->up[2], -1.0f);
  EXPECT_EQ(m->position[2], 3.0f);
  EXPECT_TRUE(m->flags & MODEL_FLAG_ORIENTED);
  // Setting the position alone drops the orientation flag that the call above had set.
  ModelSetPositionOnly(model, position);
  EXPECT_FALSE(m->flags & MODEL_FLAG_ORIENTED);
}

// The file has two collision layers, at heights 10 and 20, and layers are numbered from 1. The
// case asks them for a height, a segment hit and a geoset.
TEST_F(Model, CollisionQueriesOnTheCollisionGeosets) {
  HModel model = Create(Put(0x440, R"({"geometry": {"collision": [10.0, 20.0]}})"));
  const float at[3] = {0, 0, 100};
  float height = -1;
  // Layer 3 does not exist: the call returns 0 and leaves the caller's height as it was.
  EXPECT_EQ(ModelGetCollisionHeight(model, at, 3, 0.0f, &height), 0u);
  EXPECT_EQ(height, -1.0f);
  ASSERT_EQ(ModelGetCollisionHeight(model, at, 1, 0.0f, &height), 1u);
  EXPECT_NEAR(height, 10.0f, 1e-3f);
  ASSERT_EQ(ModelGetCollisionHeight(model, at, 2, 0.0f, &height), 1u);
  EXPECT_NEAR(height, 20.0f, 1e-3f);

  const float from[3] = {0, 0, -100}, to[3] = {0, 0, 100};
  // Both start at values that are not the answer, so the hit has to write them.
  float dist = 1000;
  uint32_t layer = 9;
  EXPECT_EQ(ModelIntersectSegment(model, from, to, 0.0f, &dist, &layer), 1u);
  EXPECT_EQ(layer, 1u);
  // The segment starts at z = -100 and meets layer 1 at z = 10 first, after 110 units; layer 2
  // would come at 120.
  EXPECT_NEAR(dist, 110.0f, 1e-3f);

  HGrGeoset geoset = nullptr;
  // The geoset and checksum go in as the previous answer and come out as the new one, and
  // "changed" tells whether they differ.
  uint32_t checksum = 0, changed = 9;
  ModelGetCollisionGeoset(model, at, 1, 0.0f, &geoset, &checksum, &changed);
  EXPECT_EQ(changed, 1u);
  ASSERT_TRUE(geoset);
  EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(geoset)), 3u);
  HGrGeoset first = geoset;
  // The same place and layer with the previous answer handed back: nothing changed, and the handle
  // stays the same.
  ModelGetCollisionGeoset(model, at, 1, 0.0f, &geoset, &checksum, &changed);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(geoset, first);
  const float away[3] = {500, 500, 100};
  // Runs twice because an empty answer reports a change even when the previous answer was empty
  // too.
  for (int i = 0; i < 2; ++i) {
    ModelGetCollisionGeoset(model, away, 1, 0.0f, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_FALSE(geoset);
    EXPECT_EQ(checksum, 0u);
  }
  // A layer the file lacks, as a map's path data may name: an empty answer
  // and a log line, as at a place with no triangles.
  ModelGetCollisionGeoset(model, at, 1, 0.0f, &geoset, &checksum, &changed);
  // A geoset must be held here, or the check that the missing layer clears it would prove nothing.
  ASSERT_TRUE(geoset);
  AllLog log;
  changed = 9;
  ModelGetCollisionGeoset(model, at, 3, 0.0f, &geoset, &checksum, &changed);
  EXPECT_EQ(changed, 1u);
  EXPECT_FALSE(geoset);
  EXPECT_EQ(checksum, 0u);
  ASSERT_EQ(log.Read().size(), 1u);
}

// A link holds a reference on the child, hands it the parent's opacity and puts it in the parent's
// render. Unlinking, or closing the parent, gives the reference back.
TEST_F(Model, LinkingHoldsTheChild) {
  HModel parent = Create(Put(0x450, R"({"skeleton": {"points": [7, 36543]}})"));
  HModel child = Create(Put(0x451, "{}"));
  CModel *p = ModelFromHandle(parent), *c = ModelFromHandle(child);
  ModelSetOpacity(parent, 100);
  ModelLink(parent, 99, child, 0);  // no such point
  EXPECT_FALSE(c->flags & MODEL_FLAG_LINKED);
  ModelLink(parent, POINT, child, MODEL_LINK_ALWAYS);
  EXPECT_TRUE(c->flags & MODEL_FLAG_LINKED);
  EXPECT_TRUE(c->flags & MODEL_FLAG_FOLLOW_OPACITY);
  // Copied when the link is made: the parent was set to 100 beforehand, and no render has run yet.
  EXPECT_EQ(c->opacity, 100u);
  // One reference belongs to the test and one to the link.
  EXPECT_EQ(c->m_refCount.Count(), 2);
  AllLog log;
  // The second link is refused although the point exists, so the parent still counts one child.
  ModelLink(parent, 7, child, 0);
  EXPECT_EQ(log.Read(), Lines{"2:ModelLink(): Trying to link model that is already linked"});
  EXPECT_EQ(p->linkedCount, 1u);
  // The parent's render queues the child too.
  ModelRenderList list;
  ModelRender(parent, 0.0f, &list, 0);
  EXPECT_EQ(list.Count(), 2u);
  // The child hangs on POINT, so an unlink that names point 7 changes nothing.
  ModelUnlink(parent, 7, child);
  EXPECT_TRUE(c->flags & MODEL_FLAG_LINKED);
  ModelUnlink(parent, POINT, child);
  EXPECT_FALSE(c->flags & (MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_OPACITY));
  // Unlinking clears the linked and follow-opacity flags, but this one outlives the link.
  EXPECT_TRUE(c->flags & MODEL_FLAG_ALWAYS);
  EXPECT_EQ(p->linkedCount, 0u);
  EXPECT_EQ(c->m_refCount.Count(), 1);

  // A parent that goes lets its children go.
  ModelLink(parent, POINT, child, 0);
  Close(parent);
  EXPECT_FALSE(c->flags & MODEL_FLAG_LINKED);
  // The test's own reference keeps the child alive, so its fields can still be read after the
  // parent is gone.
  EXPECT_EQ(c->m_refCount.Count(), 1);
}

// Two models of one file share a geometry record that counts its users; the record is no longer
// found as loaded once both are closed.
TEST_F(Model, InstancesShareTheirFileRecords) {
  std::u16string name = Put(0x460, "{}");
  HModel a = Create(name), b = Create(name);
  ModelGeometry *g = ModelFromHandle(a)->m_geom;
  EXPECT_EQ(g, ModelFromHandle(b)->m_geom);
  EXPECT_EQ(g->m_instanceCount, 2u);
  // The graphics geosets are made once per geometry.
  EXPECT_EQ(GrModelGetSubmodel(IGrModelFromHandle(ModelFromHandle(a)->m_grModel), 0)->geoset,
            GrModelGetSubmodel(IGrModelFromHandle(ModelFromHandle(b)->m_grModel), 0)->geoset);
  Close(a);
  // Reading g is still allowed here because the second model holds it. After the next Close the
  // case asks by name instead.
  EXPECT_EQ(g->m_instanceCount, 1u);
  EXPECT_EQ(ModelLiveCount(), 1u);
  Close(b);
  EXPECT_EQ(ModelLiveCount(), 0u);
  EXPECT_FALSE(ModelFindLoaded(MODEL_FILE_GEOMETRY, name.c_str()));
}

// A model created from a skeleton gets its own copy of the skeleton and of its lineage, each with
// a parent link to the shared file record. Geometry set later goes through the combine procedure,
// and the links on the model must survive that rebuild.
TEST_F(Model, PrivateSkeletonsAndGeometryReplacement) {
  Put(0x470, R"({"geometry": null, "skeleton": {"sequences": [[5, 0, 10]]}})");
  Put(0x471, R"({"geometry": null, "skeleton": {"sequences": [[6, 0, 10]]}})");
  std::string lineage = "[" + JsonPath(0x470) + ", " + JsonPath(0x471) + "]";
  std::u16string name =
      Put(0x472, R"({"skeleton": {"points": [36543, 8], "flags": 7}, "lineage": )" + lineage + "}");
  std::u16string part = Put(0x473, R"({"skeleton": null})");
  static const float ORIGIN[3] = {0, 0, 0};
  HModel model = ModelCreateFromSkeleton(name.c_str(), ORIGIN, 0, nullptr);
  // Added to the fixture's list by hand, since this model was not made through Create.
  m_models.push_back(model);
  CModel *m = ModelFromHandle(model);
  ModelSkeleton *s = m->m_skel;
  ASSERT_TRUE(s->m_parent);
  EXPECT_EQ(s->m_parent, (ModelSkeleton *)ModelFileFind(MODEL_FILE_SKELETON, name.c_str()));
  ASSERT_EQ(s->m_lineageCount, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    // The private lineage matches the parent's entry by entry, but the skeletons in it are
    // separate objects.
    ASSERT_TRUE(s->m_lineage[i]->m_parent);
    EXPECT_EQ(s->m_lineage[i]->m_parent, s->m_parent->m_lineage[i]);
    EXPECT_NE(s->m_lineage[i], s->m_parent->m_lineage[i]);
  }
  EXPECT_EQ(s->desc.sequences, s->m_parent->desc.sequences) << "shared until replaced";
  EXPECT_EQ(ModelIsLoaded(model), 0u) << "no geometry yet";
  EXPECT_TRUE(std::isinf(m->impostorDistance));

  // A child on a point of both skeletons stays linked across the rebuild.
  HModel child = Create(Put(0x474, "{}"));
  ModelLink(model, POINT, child, 0);
  // The combiner is handed the private skeleton and the loaded part; this
  // one merges nothing, so the ring shows.
  static std::vector<std::pair<ModelSkeleton *, uint32_t>> calls;
  // Static because the fake is stored as a plain function pointer, so its lambda can capture
  // nothing; cleared in case the test runs more than once.
  calls.clear();
  ModelUnitProcs fake = {};
  fake.combine = [](ModelSkeleton *skeleton, ModelGeometry *out, uint32_t count,
                    ModelGeometry *const *parts, const HGrTexture *) {
    calls.push_back({skeleton, count});
    EXPECT_EQ(out->PartCount(), 0u);
    EXPECT_EQ(parts[0]->desc.geosetCount, 1u);
  };
  // The fake is in place only around the one call, so other code gets the former procedures back.
  ModelUnitProcs previous = ModelSetUnitProcs(fake);
  const char16_t *names[1] = {part.c_str()};
  ModelSetGeometryFiles(model, 1, names, nullptr);
  ModelSetUnitProcs(previous);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, s);
  EXPECT_EQ(calls[0].second, 1u);
  EXPECT_TRUE(ModelFromHandle(child)->flags & MODEL_FLAG_LINKED);
  // POINT is the first point in the file's list, so the child hangs on entry 0.
  EXPECT_EQ(m->m_actionPoints[0].children->Count(), 1u);
  EXPECT_EQ(m->linkedCount, 1u);
  // The fake merged nothing, so the model still counts as not loaded, although it has a graphics
  // model to show.
  EXPECT_EQ(ModelIsLoaded(model), 0u);
  EXPECT_TRUE(m->m_grModel);
  // The part went back to the idle list.
  EXPECT_EQ(ModelFileFind(MODEL_FILE_GEOMETRY, part.c_str())->m_instanceCount, 0u);
}

// Whether a skeleton takes other geometry is its file's word, so a file
// that says no is logged and the model keeps what it has.
TEST_F(Model, GeometryOnASkeletonNotCompositedIsRefused) {
  std::u16string name = Put(0x478, R"({"skeleton": {"sequences": [[5, 0, 10]], "flags": 2}})");
  std::u16string part = Put(0x479, R"({"skeleton": null})");
  static const float ORIGIN[3] = {0, 0, 0};
  HModel model = ModelCreateFromSkeleton(name.c_str(), ORIGIN, 0, nullptr);
  m_models.push_back(model);
  CModel *m = ModelFromHandle(model);
  ModelGeometry *before = m->m_geom;
  AllLog log;
  const char16_t *names[1] = {part.c_str()};
  ModelSetGeometryFiles(model, 1, names, nullptr);
  // The pointer itself must be the same, so the model was not given a rebuilt geometry.
  EXPECT_EQ(m->m_geom, before);
  bool logged = false;
  // Searches for one phrase, so other messages logged by the same call do not matter.
  for (const std::string &line : log.Read())
    logged = logged || line.find("is not composited; its geometry stays") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(ModelFindLoaded(MODEL_FILE_GEOMETRY, part.c_str()));
}

// Particle clouds become submodels behind the geosets. When the graphics core refuses one of them,
// the whole model falls back to the placeholder ring.
TEST_F(Model, CloudsFollowTheGeosetsAndRefusalsLeaveTheMarker) {
  HModel model = Create(Put(0x4B0, R"({"geometry": {"clouds": [{"emitters": [{}, {"type": 3}]},
      {"slot": 2, "emitters": [{"type": 2, "order": 1}]}]}})"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  const ModelGeometryDesc &d = m->m_geom->desc;
  EXPECT_EQ(d.cloudCount, 2u);
  // Two emitters in the first cloud and one in the second.
  EXPECT_EQ(d.m_emitterCount, 3u);
  // Emitters sorted by their point byte keep their cloud and ordinal.
  EXPECT_EQ(d.emitterCloud[2], 1);
  EXPECT_EQ(d.emitterOrdinal[2], 0);
  EXPECT_TRUE(d.m_geometryFlags & MODEL_GEOMETRY_FLAG_WORLD_SLOT);
  EXPECT_TRUE(d.m_geometryFlags & MODEL_GEOMETRY_FLAG_ANIMATED);
  EXPECT_EQ(d.boneCount, 3u);
  EXPECT_TRUE(m->flags & MODEL_FLAG_ANIMATED);
  // Component order: geosets, then clouds.
  CGrModel *gr = IGrModelFromHandle(m->m_grModel);
  // One geoset and two clouds make three submodels, and a cloud is marked by geoset id -1.
  ASSERT_EQ(GrModelGetSubmodelCount(gr), 3u);
  EXPECT_EQ(GrModelGetSubmodel(gr, 1)->geosetId, -1);
  EXPECT_EQ(m->clouds[1].enabled, 1u);

  // A cloud the graphics core refuses (no lifetime) leaves the marker.
  AllLog log;
  HModel refused = Create(Put(0x4B1, R"({"geometry": {"clouds": [{"life": [0, 0]}]}})"));
  EXPECT_EQ(ModelIsLoaded(refused), 0u);
  Lines lines = log.Read();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "2:Model 0x0004b1: geometry refused by the graphics core"),
            lines.end());
  EXPECT_EQ(IGrGeosetGetVertexCount(
                GrModelGetSubmodel(IGrModelFromHandle(ModelFromHandle(refused)->m_grModel), 0)->geoset),
            22u);
}

// Covers the ambient sounds started on creation, the file names looked up by key in the skeleton's
// trailer, and the sorted parameter list.
TEST_F(Model, SoundsOfTheSkeleton) {
  // Event 0 belongs to sequence 0; event 1 names no sequence: ambient.
  HModel model = Create(Put(0x490, R"({"skeleton": {"sounds": [[0, 0, 5.0], [1, 1, 9.0]],
      "trailer": [[0, 3], [1, 4], [0, 4], [1, 9]]}, "sound_names": ["a.wav", "b.wav"]})"));
  CModel *m = ModelFromHandle(model);
  EXPECT_TRUE(m->flags & MODEL_FLAG_SOUNDS);
  ASSERT_EQ(m->ambientSounds.Count(), 1u);
  // The event's offset (1, 2, 3) placed by the default axes.
  EXPECT_EQ(m->ambientSounds[0].position[2], 3.0f);
  TArray<const char16_t *> files;
  // Two trailer pairs carry key 4, [1, 4] and then [0, 4], so the names come in that order: b.wav,
  // then a.wav.
  ModelGetSoundFiles(model, 4, &files);
  ASSERT_EQ(files.Count(), 2u);
  EXPECT_EQ(std::u16string(files[0]), u"b.wav");
  EXPECT_EQ(std::u16string(files[1]), u"a.wav");
  // The call may append to the list, so it is emptied before the key that matches nothing.
  files.Clear();
  ModelGetSoundFiles(model, 5, &files);
  EXPECT_EQ(files.Count(), 0u);
  // Parameters stay sorted by key; an equal value changes nothing.
  for (auto [key, value] : {std::pair{9u, 1u}, {3u, 2u}, {9u, 5u}, {6u, 7u}, {3u, 2u}})
    ModelSetSoundParam(model, key, value);
  // Five calls leave three entries: 3 with 2, 6 with 7 and 9 with 5, the second value for 9 having
  // replaced the first.
  ASSERT_EQ(m->soundParams.Count(), 3u);
  EXPECT_EQ(m->soundParams[0].key, 3u);
  EXPECT_EQ(m->soundParams[1].key, 6u);
  EXPECT_EQ(m->soundParams[2].value, 5u);
  // A model made without sounds starts none.
  HModel quiet = Create(IdPath(0x490), MODEL_CREATE_NO_SOUNDS);
  EXPECT_EQ(ModelFromHandle(quiet)->ambientSounds.Count(), 0u);
}

// One ancestor without sequences fails the skeleton that names it, and no part of the lineage is
// kept.
TEST_F(Model, LineageWithoutSequencesFailsTheSkeleton) {
  Put(0x4A0, R"({"geometry": null, "skeleton": {"sequences": []}})");
  std::u16string name = Put(0x4A1, R"({"lineage": [)" + JsonPath(0x4A0) + "]}");
  AllLog log;
  HModel model = Create(name);
  Lines lines = log.Read();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2:Model: load failed on '0x0004a1' (2)"),
            lines.end());
  EXPECT_EQ(ModelIsLoaded(model), 0u);
  EXPECT_EQ(ModelFromHandle(model)->m_skel->m_lineageCount, 0u);
  // A lineage that comes back to its own file is refused, not followed.
  std::u16string self = Put(0x4A2, R"({"lineage": [)" + JsonPath(0x4A2) + "]}");
  // The file names itself as its ancestor, so the load has to end by itself for this line to be
  // reached.
  EXPECT_EQ(ModelIsLoaded(Create(self)), 0u);
}

// Broken preconditions stop the program with the failed condition as the message. Each
// EXPECT_DEATH statement runs in a child process, so nothing it does changes the state seen here.
TEST(ModelDeathTest, CallerFaultsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const float ORIGIN[3] = {0, 0, 0};
  HModel model = ModelCreateDefault(u"/no/such/model.mdl", ORIGIN);
  EXPECT_DEATH(ModelSetScale(model, 0.0f), "scale>0");
  // One above the limit, since an effect id has to fit in a byte.
  EXPECT_DEATH(ModelAddEffect(model, 256), "id<=255");
  EXPECT_DEATH(ModelViewPop(), "s_modelView.Count");
  EXPECT_DEATH(
      {
        for (int i = 0; i < 10; ++i)
          ModelViewPush();
      },
      "MODEL_VIEW_ABUSE");
  // Eight pushes are allowed, while the ten above are not; the pops leave the stack empty for the
  // shutdown.
  for (int i = 0; i < 8; ++i)
    ModelViewPush();
  for (int i = 0; i < 8; ++i)
    ModelViewPop();
  HandleClose(model);
  ModelShutdown();
}

// A program may shut the model layer down from an exit handler that it
// registered before its first graphics object was made: the built-in
// textures and materials released then still find the graphics core's id
// tables (the address checker sees the fault when they do not).
TEST(ModelExit, ShutdownFromAnExitHandlerReleasesTheBuiltIns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(
      {
        atexit(ModelShutdown);
        ModelMaterialsMakeBuiltins();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
