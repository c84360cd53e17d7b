/*
 * Runs MdlCombine on small models built in memory and checks the merged geometry, the rewritten
 * skeleton and the log. A Skeleton supplies bones and toggles, one or more Parts act as source
 * files, and Combined runs the merge in its constructor so that a test can read the result
 * straight away. The descriptors point into the buffers of these helper objects, so the objects
 * have to stay in place until the merge has run. The merge changes the skeleton it is given, so a
 * second merge in a test starts from a new Skeleton.
 */
#include "engine/model/mdlmerge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdltest_test.h"

namespace {

using mdltest::LogCapture;
typedef std::vector<std::string> Lines;

// Skeleton and Part both carry this pair. A source whose pair differs from the skeleton's is left
// out of the merge, which one test below brings about by changing a single word.
constexpr uint32_t SIGNATURE = 0x51, VIS_SIGNATURE = 0x52;
// A vertex of this format has 36 bytes: position at 0, group index at 12, normal at 16 and texture
// coordinates at 28. The raw vertices in Part and the offset in GroupOf rely on this layout.
const uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// A skeleton whose bones name their parents (1-based, 0 a root).
struct Skeleton {
  // Builds one 16-byte head per bone, the pivot followed by a flags word. The pivot's x is the
  // bone's own number, so a bone can still be recognised after the merge has dropped others and
  // renumbered the rest.
  explicit Skeleton(const std::vector<uint32_t> &parents, uint32_t toggles = 0)
      : s(u"skeleton") {
    // Sized once before the loop, because tracks keeps pointers into this buffer and growing it
    // later would leave them dangling.
    heads.resize(16 * parents.size());
    for (uint32_t i = 0; i < parents.size(); ++i) {
      float pivot[3] = {(float)i, 0, 0};
      memcpy(&heads[16 * i], pivot, 12);
      // The low byte names the parent on input. After the merge it holds the number of levels to
      // close instead, while the high bit set here is expected to survive.
      BytePutLe32(&heads[16 * i + 12], parents[i] | 0x40000000);
      tracks.push_back({&heads[16 * i], keys});
    }
    s.desc.modelSignature = SIGNATURE;
    s.desc.visSignature = VIS_SIGNATURE;
    s.desc.animCount = (uint32_t)parents.size();
    s.desc.boneTracks = tracks.data();
    s.desc.toggleCount = toggles;
  }
  uint32_t Flags(uint32_t bone) const { return ByteGetLe32(s.desc.boneTracks[bone].head + 12); }
  float Pivot(uint32_t bone) const {
    float f;
    memcpy(&f, s.desc.boneTracks[bone].head, 4);
    return f;
  }

  ModelSkeleton s;
  std::vector<uint8_t> heads;
  std::vector<ModelTrack> tracks;
  // Three 16-bit key counts of zero, so no bone here has a position, rotation or scale track.
  uint8_t keys[6] = {};
};

// A geometry file of one geoset: one material of one stage over `texture`,
// a strip of vertices in one group of `bones`, seams given as
// {vertex, key A, key B}, shown under `toggle`.
struct Part {
  // Toggles count from 1, and 0 leaves the part without any toggle list. The geoset's pointers are
  // set after the vectors they point into have been filled.
  Part(const char16_t *texture, std::vector<uint32_t> bones, uint32_t toggle = 0,
       std::vector<std::vector<uint32_t>> seams = {}, uint32_t vertexCount = 3)
      : g(u"\x0100\x0130"), texName(texture), bones(std::move(bones)) {
    ModelGeometryDesc &d = g.desc;
    d.word12 = SIGNATURE;
    d.word16 = VIS_SIGNATURE;
    d.classFlags = 0x100;
    names[0] = texName.c_str();
    d.textureNames = {1, names};
    mtl = {0, 0, 1, 0, 0, 0, 0};
    stage[MODEL_STAGE_ADDRESS] = 6;
    d.m_layeredMtls.mtlCount = 1;
    d.m_layeredMtls.stageCount = 1;
    d.m_layeredMtls.mtls = &mtl;
    d.m_layeredMtls.stages.count = 1;
    // With a single stage, each stage array is one word long, so array a is simply the address of
    // stage[a].
    for (uint32_t a = 0; a < MODEL_STAGE_ARRAYS; ++a)
      d.m_layeredMtls.stages.arrays[a] = &stage[a];
    for (uint32_t v = 0; v < vertexCount; ++v) {
      // The position's x is the vertex number, which keeps the vertices of one part distinct. The
      // texture coordinates are the same on all of them, so they do not stand in the way of a
      // weld.
      float f[9] = {(float)v, 1, 2, 0, 0, 0, 1, 0.5f, 0.25f};
      uint8_t raw[36];
      memcpy(raw, f, 36);
      // This word is an integer group index, not a float. It is 0 because the part has a single
      // group.
      BytePutLe32(raw + 12, 0);
      verts.insert(verts.end(), raw, raw + 36);
    }
    // Three vertices give the one triangle 0, 1, 2, and a fourth would add 1, 2, 3. Writing the
    // test as v + 2 keeps counts below three from wrapping around.
    for (uint32_t v = 0; v + 2 < vertexCount; ++v)
      indices.insert(indices.end(), {(uint16_t)v, (uint16_t)(v + 1), (uint16_t)(v + 2)});
    for (const auto &s : seams)
      for (uint32_t w : s)
        mdltest::Put32(&anchors, w);
    // The parameter of the same name has been moved from by now, so the size must come from the
    // member.
    groupCounts[0] = (uint32_t)this->bones.size();
    geo = {};
    geo.head = head;
    geo.materialIndex = 0;
    for (uint32_t k = 0; k < 3; ++k) {
      geo.indexCount[k] = (uint32_t)indices.size();
      geo.indices[k] = indices.data();
    }
    geo.vertexCount = vertexCount;
    geo.grFvf = FVF;
    geo.vertices = verts.data();
    geo.groupCount = 1;
    geo.groups = groupCounts;
    geo.yCount = (uint32_t)this->bones.size();
    geo.groupTransforms = this->bones.data();
    // Counts seams, not words: the single seam {1, 7, 8} puts three words into anchors but counts
    // as one.
    geo.anchorCount = (uint32_t)seams.size();
    geo.anchors = anchors.data();
    d.geosetCount = 1;
    d.geosets = &geo;
    if (toggle) {
      // Sized up front, then each list is filled before its address is taken. For toggle 2 the
      // lists are {0} and {1, 0, 0}: nothing under toggle 1, and one action of type 0 on geoset 0
      // under toggle 2.
      toggleList.resize(toggle);
      for (uint32_t t = 0; t < toggle; ++t) {
        mdltest::Put32(&toggleList[t], t + 1 == toggle ? 1 : 0);
        if (t + 1 == toggle) {
          mdltest::Put32(&toggleList[t], 0);
          mdltest::Put32(&toggleList[t], 0);
        }
        togglePtrs.push_back(toggleList[t].data());
      }
      d.toggleActionCount = toggle;
      d.toggleActions = togglePtrs.data();
    }
  }

  // The descriptor points at the members below, so tests pass a Part by address. A copied
  // descriptor would still refer to the buffers of the Part it came from.
  ModelGeometry g;
  std::u16string texName;
  const char16_t *names[1];
  ModelFileMaterial mtl;
  uint32_t stage[MODEL_STAGE_ARRAYS] = {};
  std::vector<uint8_t> verts, anchors;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> bones;
  uint32_t groupCounts[1];
  uint8_t head[36] = {};
  ModelGeosetInfo geo;
  std::vector<std::vector<uint8_t>> toggleList;
  std::vector<const uint8_t *> togglePtrs;
};

// Performs one merge on construction and keeps its output. The skeleton is changed through the
// pointer, so the caller looks at its own Skeleton for the bone results.
struct Combined {
  Combined(Skeleton *skeleton, std::vector<Part *> parts) : dest(u"combined") {
    std::vector<ModelGeometry *> sources;
    for (Part *p : parts)
      sources.push_back(&p->g);
    // One word per source must exist before the call, because the merge writes through the bare
    // pointer.
    results.resize(parts.size());
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    MdlCombine(&dest, (uint32_t)sources.size(), sources.data(), &skeleton->s, blits,
               results.data());
  }
  const ModelGeometryDesc &d() const { return dest.desc; }
  // The bones (transform slots) of the group of geoset g's vertex v.
  std::vector<uint32_t> GroupOf(uint32_t g, uint32_t v) const {
    const ModelGeosetInfo &geo = d().geosets[g];
    uint32_t stride = GrFvfGetVertexSize(geo.grFvf);
    uint32_t group = ByteGetLe32(geo.vertices + (size_t)v * stride + 12);
    // The bone lists of the groups lie end to end, so a group starts at the sum of the sizes
    // before it. With sizes 2 and 3, group 1 starts at entry 2 and covers entries 2 to 4.
    uint32_t at = 0;
    for (uint32_t i = 0; i < group; ++i)
      at += geo.groups[i];
    return std::vector<uint32_t>(geo.groupTransforms + at,
                                 geo.groupTransforms + at + geo.groups[group]);
  }
  ModelGeometry dest;
  std::vector<uint32_t> results;
};

// A set is shared when material and toggle both match. Toggles 1 and 2 therefore give two sets
// over one texture name, and so do no toggle and toggle 1.
TEST(MdlMergeTest, EqualMaterialsShareASetPerToggle) {
  struct Case {
    uint32_t toggleA, toggleB;
    uint32_t sets;
  } cases[] = {{1, 1, 1}, {0, 0, 1}, {1, 2, 2}, {0, 1, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.toggleA << " " << c.toggleB);
    Skeleton skel({0, 1}, 2);
    Part a(u"skin.dds", {1}, c.toggleA), b(u"skin.dds", {1}, c.toggleB);
    Combined out(&skel, {&a, &b});
    EXPECT_EQ(out.results, (std::vector<uint32_t>{0x100, 0x100}));
    EXPECT_EQ(out.d().geosetCount, c.sets);
    EXPECT_EQ(out.d().m_layeredMtls.mtlCount, c.sets);
    EXPECT_EQ(out.d().textureNames.count, 1u);
    uint32_t vertices = 0;
    for (uint32_t g = 0; g < out.d().geosetCount; ++g)
      vertices += out.d().geosets[g].vertexCount;
    // Two parts of three vertices without seams: nothing may be welded or lost, however they are
    // split into sets.
    EXPECT_EQ(vertices, 6u);
    // Each toggle lists the geosets shown under it.
    ASSERT_EQ(out.d().toggleActionCount, 2u);
    for (uint32_t t = 0; t < 2; ++t) {
      uint32_t listed = ByteGetLe32(out.d().toggleActions[t]);
      // Two parts under the same toggle still count as one entry, because they ended up in one
      // geoset and it must not be listed twice.
      uint32_t expected = (c.toggleA == t + 1 || c.toggleB == t + 1) ? 1 : 0;
      EXPECT_EQ(listed, expected) << "toggle " << t + 1;
    }
  }
}

TEST(MdlMergeTest, NamesDifferingInCaseShareATexture) {
  Skeleton skel({0});
  Part a(u"Armor\\Skin.DDS", {0}), b(u"armor\\skin.dds", {0}), c(u"armor\\other.dds", {0});
  Combined out(&skel, {&a, &b, &c});
  ASSERT_EQ(out.d().textureNames.count, 2u);
  // The spelling met first is the one that is kept.
  EXPECT_EQ(std::u16string(out.d().textureNames.names[0]), u"Armor\\Skin.DDS");
  EXPECT_EQ(out.d().m_layeredMtls.mtlCount, 2u);
  // Just the low seven bits of the stage word are compared here. The second material must point at
  // the second name that is left, although its part was the third source.
  EXPECT_EQ(out.d().m_layeredMtls.stages.arrays[MODEL_STAGE_TEXTURE][1] & 0x7F, 1u);
  EXPECT_EQ(out.d().geosets[0].vertexCount, 6u);
}

TEST(MdlMergeTest, SeamVerticesTakeEveryMarkedBoneOfTheirParts) {
  // Vertex 1 of each part lies on one seam (keys 7, 8).
  Skeleton skel({0, 1, 2, 3, 4, 5, 6});
  Part a(u"a.dds", {1, 2}, 0, {{1, 7, 8}}), b(u"b.dds", {2, 5}, 0, {{1, 7, 8}});
  {
    LogCapture log;
    Combined out(&skel, {&a, &b});
    EXPECT_EQ(log.Lines(), Lines{});
    ASSERT_EQ(out.d().geosetCount, 2u);
    // Bones 1, 2 and 5 have slots 0, 1 and 2.
    for (uint32_t g = 0; g < 2; ++g) {
      SCOPED_TRACE(g);
      // Slots follow the bones that are used, in bone order: part a's bones 1 and 2 become 0 and
      // 1, part b's bones 2 and 5 become 1 and 2.
      EXPECT_EQ(out.GroupOf(g, 0), g ? (std::vector<uint32_t>{1, 2}) : (std::vector<uint32_t>{0, 1}));
      EXPECT_EQ(out.GroupOf(g, 1), out.GroupOf(g, 0));
      // Vertex order may change in the merge, so the seam vertex is found by the size of its
      // group, not by its old index.
      std::vector<uint32_t> seam;
      for (uint32_t v = 0; v < out.d().geosets[g].vertexCount; ++v)
        if (out.GroupOf(g, v).size() == 3)
          seam = out.GroupOf(g, v);
      EXPECT_EQ(seam, (std::vector<uint32_t>{0, 1, 2}));
    }
  }
  // The first merge has rewritten skel, so this one needs a skeleton of its own.
  Skeleton wide({0, 1, 2, 3, 4, 5, 6});
  Part c(u"a.dds", {1, 2}, 0, {{1, 7, 8}}), d(u"b.dds", {2, 5}, 0, {{1, 7, 8}}),
      e(u"c.dds", {3, 4}, 0, {{1, 7, 8}});
  LogCapture log;
  Combined out(&wide, {&c, &d, &e});
  // The three parts bring bones 1, 2, 3, 4 and 5 to one seam vertex, one more than the
  // MAX_TRANSFORM_IDS of 4 that a group may hold.
  EXPECT_EQ(log.Lines(), Lines{"too many seam groups for combine"});
}

TEST(MdlMergeTest, WeldedSeamVerticesBecomeOneVertexInOneSet) {
  // Two parts of one material meet at a seam vertex with equal texture
  // coordinates: the set keeps one vertex for both.
  Skeleton skel({0, 1});
  // The welded vertices lie at x = 2 in part a and x = 0 in part b, so it is the equal seam keys
  // that join them, not equal positions.
  Part a(u"a.dds", {1}, 0, {{2, 9, 9}}), b(u"a.dds", {1}, 0, {{0, 9, 9}});
  Combined out(&skel, {&a, &b});
  ASSERT_EQ(out.d().geosetCount, 1u);
  // Three and three vertices, less the one that is shared.
  EXPECT_EQ(out.d().geosets[0].vertexCount, 5u);
  const uint16_t *tris = out.d().geosets[0].indices[0];
  // Part b's first triangle starts at the welded vertex: a's last one.
  EXPECT_EQ(tris[3], tris[2]);
}

TEST(MdlMergeTest, UnusedBonesGoAndAncestorsKeepTheirPlaceWithoutASlot) {
  // 0 root; 1 under 0; 2 under 1; 3 under 0; 4 under 3. Only bone 2 is used.
  Skeleton skel({0, 1, 2, 1, 4});
  Part a(u"a.dds", {2});
  Combined out(&skel, {&a});
  const ModelSkeletonDesc &s = skel.s.desc;
  ASSERT_EQ(s.animCount, 3u);
  // The bit 0x10000000 marks a bone that keeps its place in the hierarchy but takes no transform
  // slot. A low byte of 0 means the bone goes one level deeper than the bone before it.
  EXPECT_EQ(skel.Flags(0), 0x40000000u | 0x10000000u);
  EXPECT_EQ(skel.Flags(1), 0x40000000u | 0x10000000u);
  EXPECT_EQ(skel.Flags(2), 0x40000000u);
  EXPECT_EQ(skel.Pivot(2), 2.0f);
  EXPECT_EQ(s.animHeadWord & 0xFF, 3u);
  // Bone 2 is the first bone with a slot, so its group names slot 0 even though two ancestors come
  // before it.
  EXPECT_EQ(out.GroupOf(0, 0), std::vector<uint32_t>{0});

  // With bone 4 used too, bone 3 comes back after two levels are closed.
  Skeleton again({0, 1, 2, 1, 4});
  Part b(u"a.dds", {2}), c(u"b.dds", {4});
  Combined out2(&again, {&b, &c});
  ASSERT_EQ(again.s.desc.animCount, 5u);
  // Bones 0, 1 and 2 each open a level. Bone 3 hangs under bone 0, so the levels of bones 2 and 1
  // must close first, which makes 2.
  EXPECT_EQ(again.Flags(3), 0x40000000u | 0x10000000u | 2);
  EXPECT_EQ(again.Flags(4), 0x40000000u);
  EXPECT_EQ(out2.GroupOf(1, 0), std::vector<uint32_t>{1});
}

TEST(MdlMergeTest, SourcesOfAnotherSkeletonAreLeftOut) {
  Skeleton skel({0});
  Part a(u"a.dds", {0}), b(u"b.dds", {0});
  // The other signature still matches, so this shows that one differing word is enough to leave a
  // source out.
  b.g.desc.word16 = 0x99;
  Combined out(&skel, {&a, &b});
  EXPECT_EQ(out.results, (std::vector<uint32_t>{0x100, 0}));
  EXPECT_EQ(out.d().geosetCount, 1u);
  EXPECT_EQ(out.d().textureNames.count, 1u);
}

TEST(MdlMergeTest, ActionPointsSortByBoneAndKeepTheirBones) {
  Skeleton skel({0, 1, 1});
  // {id, x, y, z, bone, toggle}
  std::vector<uint8_t> points;
  // A record is six words, 24 bytes, with the bone at byte 16. The bones 2, 0, 2 are out of order
  // on purpose, so that the merge has to sort them.
  for (auto p : std::vector<std::vector<uint32_t>>{{10, 0, 0, 0, 2, 0}, {11, 0, 0, 0, 0, 0},
                                                   {12, 0, 0, 0, 2, 0}})
    for (uint32_t w : p)
      mdltest::Put32(&points, w);
  skel.s.desc.actionPointCount = 3;
  skel.s.desc.actionPoints = points.data();
  Part a(u"a.dds", {1});
  Combined out(&skel, {&a});
  const ModelSkeletonDesc &s = skel.s.desc;
  ASSERT_EQ(s.actionPointCount, 3u);
  std::vector<uint32_t> ids, bones;
  for (uint32_t i = 0; i < 3; ++i) {
    ids.push_back(ByteGetLe32(s.actionPoints + 24 * i));
    bones.push_back(ByteGetLe32(s.actionPoints + 24 * i + 16));
  }
  EXPECT_EQ(bones, (std::vector<uint32_t>{0, 2, 2}));
  EXPECT_EQ(ids[0], 11u);
  // Bone 2 is kept for its points alone, without a slot, with two points.
  ASSERT_EQ(s.animCount, 3u);
  // The mask picks the no-slot bit and the five-bit point count that starts at bit 8. Two points
  // give 2 << 8, or 0x200.
  EXPECT_EQ(skel.Flags(2) & 0x10001F00u, 0x10000200u);
}

}  // namespace

namespace {

TEST(MdlMergeTest, ClothBonesTakeTheirSlots) {
  // A cloth of one group over bones 3 and 1, one vertex, one bound record
  // on bone 4.
  std::vector<uint8_t> cloth(46, 0);
  BytePutLe32(&cloth[0], 1);
  BytePutLe32(&cloth[4], 2);
  cloth[12] = 0x2;
  cloth[19] = 1;
  BytePutLe16(&cloth[20], 1);
  BytePutLe32(&cloth[30], 1);
  // Behind the 46-byte header come the group's size and its bones 3 and 1. The checks further down
  // read the merged cloth at these same offsets.
  for (uint32_t w : {2u, 3u, 1u})
    mdltest::Put32(&cloth, w);
  cloth.resize(cloth.size() + 20, 0);
  mdltest::Put32(&cloth, 4);
  cloth.resize(cloth.size() + 32, 0);
  // Taken after the last resize, since growing the vector may move its bytes.
  const uint8_t *cloths[1] = {cloth.data()};

  // All six bones are roots. The cloth uses 1, 3 and 4 and the geoset uses 2, so bones 1 to 4 get
  // slots 0 to 3, while bones 0 and 5 get none.
  Skeleton skel({0, 0, 0, 0, 0, 0}, 1);
  Part a(u"a.dds", {2});
  a.g.desc.clothCount = 1;
  a.g.desc.cloths = cloths;
  // The cloth is shown under toggle 1.
  std::vector<uint8_t> toggle;
  // One action, of type 4 (a cloth), on cloth 0.
  for (uint32_t w : {1u, 4u, 0u})
    mdltest::Put32(&toggle, w);
  const uint8_t *toggles[1] = {toggle.data()};
  a.g.desc.toggleActionCount = 1;
  a.g.desc.toggleActions = toggles;
  Combined out(&skel, {&a});
  ASSERT_EQ(out.d().clothCount, 1u);
  const uint8_t *merged = out.d().cloths[0];
  // Slots replace bone numbers in the merged cloth, so it has to be a copy: writing in place would
  // change the source file's data.
  EXPECT_NE(merged, cloth.data());
  EXPECT_EQ(ByteGetLe32(merged + 46 + 4), 2u);  // bone 3
  EXPECT_EQ(ByteGetLe32(merged + 46 + 8), 0u);  // bone 1
  EXPECT_EQ(ByteGetLe32(merged + 46 + 12 + 20), 3u);  // bone 4
  // The cloth's material set is its own, toggled apart from the geoset's;
  // cloths are gathered first.
  EXPECT_EQ(ByteGetLe32(merged + 8), 0u);
  ASSERT_EQ(out.d().geosetCount, 1u);
  EXPECT_EQ(out.d().geosets[0].materialIndex, 1u);
  EXPECT_EQ(out.GroupOf(0, 0), std::vector<uint32_t>{1});
  ASSERT_EQ(out.d().toggleActionCount, 1u);
  EXPECT_EQ(ByteGetLe32(out.d().toggleActions[0]), 1u);
  EXPECT_EQ(ByteGetLe32(out.d().toggleActions[0] + 4), 4u);
}

}  // namespace

namespace {

TEST(MdlMergeTest, EmittersAreNumberedByTheirActionPoints) {
  // One cloud on bone 0 with two emitters, on bones 2 and 1, and a plane.
  std::vector<uint8_t> cloud(88, 0), emitters(160, 0), planes(24, 0);
  float one = 1.0f;
  memcpy(&cloud[16], &one, 4);
  BytePutLe32(&cloud[80], 2);
  BytePutLe32(&cloud[84], 1);
  BytePutLe32(&emitters[0], 2);
  BytePutLe32(&emitters[80], 1);
  BytePutLe32(&planes[16], 7);  // drag
  BytePutLe32(&planes[20], 3);  // type
  // For each emitter, its cloud and its number within that cloud.
  const uint8_t cloudOf[2] = {0, 0}, ordinalOf[2] = {0, 1};
  Skeleton skel({0, 0, 0});
  Part a(u"a.dds", {0});
  ModelGeometryDesc &d = a.g.desc;
  d.cloudCount = 1;
  d.m_emitterCount = 2;
  d.sourceCount = 1;
  d.m_sClouds = cloud.data();
  d.emitters = emitters.data();
  d.emitterCloud = cloudOf;
  d.emitterOrdinal = ordinalOf;
  d.sources = planes.data();
  Combined out(&skel, {&a});
  ASSERT_EQ(out.d().cloudCount, 1u);
  ASSERT_EQ(out.d().m_emitterCount, 2u);
  EXPECT_EQ(ByteGetLe32(out.d().m_sClouds + 4), 0u);
  // The emitter on bone 1 has the first action point and comes first.
  EXPECT_EQ(ByteGetLe32(out.d().emitters), 1u);
  EXPECT_EQ(ByteGetLe32(out.d().emitters + 16), 0u);
  EXPECT_EQ(ByteGetLe32(out.d().emitters + 80 + 16), 1u);
  // The ordinals are renewed after the emitters swap places, so the second one is again number 1.
  EXPECT_EQ(out.d().emitterOrdinal[1], 1u);
  EXPECT_EQ(ByteGetLe32(out.d().sources + 16), 7u);
  EXPECT_EQ(ByteGetLe32(out.d().sources + 20), 3u);
  const ModelSkeletonDesc &s = skel.s.desc;
  // The skeleton came without action points. The merge adds one per emitter, sorted by bone, which
  // is why bone 1 precedes bone 2 below.
  ASSERT_EQ(s.actionPointCount, 2u);
  EXPECT_EQ(ByteGetLe32(s.actionPoints + 16), 1u);
  EXPECT_EQ(ByteGetLe32(s.actionPoints + 24 + 16), 2u);
}

}  // namespace

namespace {

// Part a's geoset drawn with one binary material instead: material file
// `file`, one texture record, one animated constant and one binding whose
// texture animation is `animHash`.
struct BinaryPart : Part {
  BinaryPart(const char16_t *file, uint32_t animHash) : Part(u"t.dds", {0}), fileName(file) {
    ModelGeometryDesc &d = g.desc;
    // The base constructor has set up a layered material. Its counts go back to zero so that the
    // binary material is the only one the geoset can refer to.
    d.m_layeredMtls.mtlCount = 0;
    d.m_layeredMtls.stageCount = 0;
    d.m_layeredMtls.stages.count = 0;
    files[0] = fileName.c_str();
    d.materialNames = {1, files};
    mtl = {0x10, 0, 0, 1, 0, 0, 0, 1, 1};
    tex = {0x22, 0, 6};
    // The name pointer leads into this object, so it dies with the part unless the merge copies
    // the text.
    constant = {1, 0xABC, 0, 7, name};
    binding = {0, 0, animHash};
    d.m_binaryMtls.mtlCount = 1;
    d.m_binaryMtls.texCount = 1;
    d.m_binaryMtls.constCount = 1;
    d.m_binaryMtls.bindingCount = 1;
    d.m_binaryMtls.mtls = &mtl;
    d.m_binaryMtls.texs = &tex;
    d.m_binaryMtls.consts = &constant;
    d.m_binaryMtls.bindings = &binding;
  }
  std::u16string fileName;
  const char16_t *files[1];
  char name[8] = "fxTint";
  // Hides the member of the same name in Part, to which the layered descriptor still points.
  ModelBinaryMaterial mtl;
  ModelBinaryTexture tex;
  ModelAnimConst constant;
  ModelTexBinding binding;
};

TEST(MdlMergeTest, BinaryMaterialsMergeByTheirFileAndKeepWhatTheyAnimate) {
  Skeleton skel({0});
  // Texture animations: the one the bindings name stays.
  std::vector<uint8_t> anims(40, 0);
  // Two records of 20 bytes with their hash at byte 16. No binding names 0x77, so that animation
  // has to go.
  BytePutLe32(&anims[16], 0x77);
  BytePutLe32(&anims[20 + 16], 0x99);
  uint8_t keys[4] = {};
  ModelTrack tracks[2] = {{&anims[0], keys}, {&anims[20], keys}};
  skel.s.desc.texAnimCount = 2;
  skel.s.desc.texAnims = tracks;
  // Held on the heap so that the sources can be destroyed before the result is read.
  auto a = std::make_unique<BinaryPart>(u"mat\\A.qmat", 0x99);
  auto b = std::make_unique<BinaryPart>(u"MAT\\a.qmat", 0x99);
  auto c = std::make_unique<BinaryPart>(u"mat\\b.qmat", 0x99);
  Combined out(&skel, {a.get(), b.get(), c.get()});
  // From here on the merged geometry must stand on its own memory. A pointer left into a part
  // would make the checks below read freed data.
  a.reset();
  b.reset();
  c.reset();
  const ModelGeometryDesc &d = out.d();
  ASSERT_EQ(d.materialNames.count, 2u);
  ASSERT_EQ(d.m_binaryMtls.mtlCount, 2u);
  EXPECT_EQ(d.geosetCount, 2u);
  EXPECT_EQ(d.m_binaryMtls.mtls[1].byte1, 1u);
  // Each material owns a range of constants whose end is exclusive: the first has [0, 1), so the
  // second, from the third source, has [1, 2).
  EXPECT_EQ(d.m_binaryMtls.mtls[1].constFirst, 1u);
  EXPECT_EQ(d.m_binaryMtls.mtls[1].constEnd, 2u);
  // The constant's name lives on in the merged geometry.
  EXPECT_STREQ(d.m_binaryMtls.consts[1].name, "fxTint");
  EXPECT_EQ(d.m_binaryMtls.consts[1].second, 0xABCu);
  EXPECT_EQ(d.m_binaryMtls.texs[1].stageFlags, 0x22u);
  EXPECT_EQ(d.m_binaryMtls.bindings[1].second, 0x99u);
  ASSERT_EQ(skel.s.desc.texAnimCount, 1u);
  EXPECT_EQ(ByteGetLe32(skel.s.desc.texAnims[0].head + 16), 0x99u);
}

}  // namespace
