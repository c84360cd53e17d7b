// The model debug displays: part-count colours, mip-level colouring of
// block-compressed textures (read back and checked with Python's struct),
// and the effect models built from the skeleton and geometry.
#include "engine/model/mdldebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmat.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

// A geometry of `parts` geosets over one file material of one stage that
// reads texture path 0, "t0.dds" beside the model file.
struct Geometry {
  // The descriptor is wired to point into this object's own members, so a Geometry must not be
  // copied or moved once built. The default member initialisers have already run when the body
  // starts, so names and words are ready to be pointed at.
  explicit Geometry(const std::u16string &name, uint32_t geosets = 1) : g(name.c_str()) {
    g.desc.textureNames = {1, names};
    mtls[0] = {0, 0, 1, 0, 0, 0, 0};
    // Each stage array gets the address of a single word, which fits the stage count of 1 set
    // below; raising that count would need longer arrays behind these pointers.
    for (uint32_t a = 0; a < MODEL_STAGE_ARRAYS; ++a)
      g.desc.m_layeredMtls.stages.arrays[a] = &words[a];
    words[MODEL_STAGE_ADDRESS] = 6;
    g.desc.m_layeredMtls.mtlCount = 1;
    g.desc.m_layeredMtls.mtls = mtls;
    g.desc.m_layeredMtls.stages.count = 1;
    // Sized before its data pointer is taken. Growing the vector later could move the entries and
    // leave desc.geosets dangling; tests that need a filled entry write it in place.
    infos.resize(geosets);
    g.desc.geosetCount = geosets;
    g.desc.geosets = infos.data();
  }
  // The tests declare a Geometry before its Models, so the Models are destroyed first and give
  // back their material sets before the geometry's materials are reset here.
  ~Geometry() { ModelMaterialsGeometryReset(&g); }

  ModelGeometry g;
  const char16_t *names[1] = {u"t0.dds"};
  ModelFileMaterial mtls[1];
  uint32_t words[MODEL_STAGE_ARRAYS] = {};
  std::vector<ModelGeosetInfo> infos;
};

// A loaded model over the geometry with one submodel per geoset.
struct Model {
  // One triangle geoset stands behind every submodel, so n geosets cost one mesh. The materials
  // all start as the built-in error material, which lets a test tell whether a display changed or
  // kept them.
  explicit Model(Geometry *geo) {
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t idx[3] = {0, 1, 2};
    geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
    uint32_t n = geo->g.desc.geosetCount;
    std::vector<HHandle> geosets(n, geoset);
    std::vector<HGrMaterial> materials(n, ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR));
    m.m_geom = &geo->g;
    m.flags = MODEL_FLAG_LOADED;
    m.m_grModel = GrModelCreate(n, geosets.data(), materials.data(), nullptr, nullptr);
  }
  ~Model() {
    // The sets are released while m_geom is still set, because the release call takes the geometry
    // as well as the set.
    for (ModelMaterialSet *&s : m.materialSets) {
      if (s)
        ModelMaterialSetRelease(m.m_geom, s);
      s = nullptr;
    }
    // The pointers are cleared because m itself is destroyed after this body, when the handles
    // below are already closed.
    m.m_geom = nullptr;
    HandleCloseSafe(m.m_grModel);
    HandleCloseSafe(m.m_grEffectModel);
    m.m_grModel = m.m_grEffectModel = nullptr;
    HandleClose(geoset);
  }
  GrSubmodel *Submodel(uint32_t i) { return GrModelGetSubmodel(IGrModelFromHandle(m.m_grModel), i); }

  CModel m;
  HGrGeoset geoset;
};

// Empties the queue and returns each entry as "severity:text", for example "2:MdlTex: can't load
// texture 'bad.dds'". Reading consumes the entries, so a call whose result is ignored throws away
// what was logged before.
std::vector<std::string> Logged(LogQueue *log) {
  std::vector<std::string> lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    // Three bytes per UTF-16 unit is enough for UTF-8: a unit of the basic plane takes at most
    // three, and a surrogate pair takes four for its two units.
    char utf8[LOG_MAX_CHARS * 3];
    UtfToUtf8(utf8, text, sizeof utf8);
    lines.push_back(std::to_string(severity) + ":" + utf8);
  }
  return lines;
}

class ModelDebugTest : public testing::Test {
protected:
  void SetUp() override {
    // The recording interface stands in for a real back end, so the tests can read vertices,
    // indices and texture levels back through the Ddi calls.
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    log = LogQueueOpen(0);
  }
  // Undone in the reverse order of use: the shared materials go while the device still exists. The
  // test's own Geometry and Model objects are locals of the test body and are gone by now.
  void TearDown() override {
    ModelMaterialsShutdown();
    LogQueueClose(log);
    HandleClose(device);
  }
  // A DXT1 image of the size with `levels` levels whose blocks have end
  // points (first, second), written as a DDS file.
  void WriteDds(const char *name, uint32_t w, uint32_t h, uint32_t levels, uint16_t first,
                uint16_t second) {
    void **bits = GrImageAlloc(GR_FORMAT_DXT1, Coord2u(w, h), levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
      // A DXT1 block covers 4 by 4 texels, so both sizes round up to whole blocks. A 256 by 256
      // image has 64 * 64 blocks at level 0 and still one block at level 8, where (1 + 3) / 4 = 1.
      uint32_t blocks = ((w >> level) + 3) / 4 * (((h >> level) + 3) / 4);
      auto *p = static_cast<uint8_t *>(bits[level]);
      for (uint32_t b = 0; b < blocks; ++b, p += 8) {
        BytePutLe16(p, first);
        BytePutLe16(p + 2, second);
        // The last four bytes hold two bits per texel. Each byte 0xE4 is 11 10 01 00 in binary, so
        // the four texels of a row use palette entries 0, 1, 2 and 3 in turn.
        BytePutLe32(p + 4, 0xE4E4E4E4);
      }
    }
    TArray<uint8_t> data;
    ASSERT_TRUE(GrImageEncode(&data, u"x.dds", bits, nullptr, GR_FORMAT_DXT1, Coord2u(w, h),
                              levels));
    GrImageFree(bits);
    FILE *f = fopen(scratch.Native(name).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(data.Ptr(), 1, data.Count(), f);
    fclose(f);
  }
  // Level `level` of a DXT1 texture as the back end would upload it.
  static std::vector<uint8_t> Level(GrTextureObject *texture, uint32_t level, uint32_t w,
                                    uint32_t h) {
    // Bytes in one row of blocks, at 8 bytes a block: 512 for level 0 of a 256 wide texture and 8
    // for its level 8.
    uint32_t pitch = ((w >> level) + 3) / 4 * 8;
    std::vector<uint8_t> out((size_t)pitch * (((h >> level) + 3) / 4));
    DdiTextureBlt((uint32_t)GrTextureGetId(texture), out.data(), GR_FORMAT_DXT1, pitch, level);
    return out;
  }

  // The collision file of the loose model file "m.mdl", from the
  // generator's description.
  void WriteCollision(const std::string &json) {
    // The generator answers with the whole file as one line of hex digits. The bytes land at the
    // path that tests pass to Geometry as "m.mdl", so this must run before an effect model needs
    // the collision data.
    mdltest::Lines lines = mdltest::Tool("mdlgen.py", {"collision", json});
    ASSERT_EQ(lines.size(), 1u);
    std::vector<uint8_t> bytes = FromHex(lines[0]);
    FILE *f = fopen(scratch.Native("m.mdl").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  // Declared first and therefore destroyed last, after the device handle and the log queue have
  // been closed in TearDown.
  GrRecorder rec;
  HGrDevice device = nullptr;
  LogQueue *log = nullptr;
  ScratchFolder scratch;
};

// A submodel's geoset as the back end reads it.
struct Mesh {
  uint32_t fvf = 0;
  std::vector<float> floats;  // the vertices' words as floats
  uint32_t stride = 0;        // in floats
  std::vector<uint16_t> indices;

  // Copies the vertices and indices out of the back end, so a Mesh stays usable after the effect
  // model it came from is replaced.
  explicit Mesh(const GrSubmodel *submodel) {
    uint32_t count = 0, indexCount = 0, used = 0;
    const void *data = nullptr;
    const uint16_t *idx = nullptr;
    DdiGeosetGetVertices((uint32_t)submodel->geosetId, &count, &data, &fvf);
    DdiGeosetGetIndices((uint32_t)submodel->geosetId, &indexCount, &idx, &used);
    stride = GrFvfGetVertexSize(fvf) / 4;
    const float *f = static_cast<const float *>(data);
    // Every vertex word is taken as a float whatever it holds; words that are really integers,
    // such as colours, keep their bits but mean nothing as numbers here.
    floats.assign(f, f + (size_t)count * stride);
    indices.assign(idx, idx + indexCount);
  }
  uint32_t Count() const { return (uint32_t)(floats.size() / stride); }
  // Relies on the position being the first three words of a vertex, which holds for the formats
  // these tests read.
  std::vector<float> Position(uint32_t v) const {
    return {floats[v * stride], floats[v * stride + 1], floats[v * stride + 2]};
  }
};

// Needs an effect model to be present; the tests check the part count or the handle first.
GrSubmodel *EffectPart(CModel *model, uint32_t i) {
  return GrModelGetSubmodel(IGrModelFromHandle(model->m_grEffectModel), i);
}
// A display with nothing to show leaves no effect model at all, and that case counts as 0 parts
// here.
uint32_t EffectParts(CModel *model) {
  return model->m_grEffectModel ? GrModelGetSubmodelCount(IGrModelFromHandle(model->m_grEffectModel))
                                : 0;
}

// The cases fix the priority of the bits. Bit 0 wins over the rest (1, 3 and 13 are green), then
// bit 1 (2 and 14 are blue). Bits 4 and 8 together have a colour of their own, and alone give
// yellow and cyan. A word with just 0x10 is black but translucent, while 0 is opaque black.
TEST(ModelDebug, ShapeColoursFollowTheFlagWord) {
  struct Case {
    uint32_t flags, argb;
  } cases[] = {
      {0, 0xFF000000}, {1, 0x6000FF00}, {13, 0x6000FF00}, {2, 0x600000FF}, {14, 0x600000FF},
      {12, 0x60CF6060}, {4, 0x60FFFF00}, {8, 0x6000FFFF}, {0x10, 0x60000000}, {0x3, 0x6000FF00},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MdlDebugShapeColor(c.flags), c.argb) << c.flags;
}

// Each plane of a shape becomes the face its neighbours cut out of it; a
// second computation finds each face's corners as the points where three
// planes meet inside all the others. A shape whose normal is off unit
// length shows nothing and stops nothing.
TEST_F(ModelDebugTest, CollisionShapesAreTheHullsOfTheirPlanes) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // A plane is normal x, y, z and distance d, and a point p is inside where n . p + d <= 0. So
  // [1,0,0,-50] keeps x <= 50, and the six together make a cube from -50 to 50 on each axis.
  const std::string cube = "[[1,0,0,-50],[-1,0,0,-50],[0,1,0,-50],[0,-1,0,-50],[0,0,1,-50],"
                           "[0,0,-1,-50]]";
  // Floor at z = 0, wall at x = 40, sides at y = +-30, roof rising from
  // x = -40 to 60 high at the wall.
  const std::string wedge = "[[0,0,-1,0],[1,0,0,-40],[0,1,0,-30],[0,-1,0,-30],[-0.6,0,0.8,-24]]";
  // Beyond 256 planes a shape is no real one: it is left out.
  std::string many = "[[1,0,0,-50]";
  // With the plane above this makes 257 planes, one more than the limit.
  for (int k = 0; k < 256; ++k)
    many += ",[0,0,1," + std::to_string(-60 - k) + "]";
  many += "]";
  // Each shape is a kind and its planes. The third has a normal of length 2 and the fourth has too
  // many planes, so the first two are the ones expected on screen.
  const std::string planes =
      "[[0, " + cube + "], [1, " + wedge + "], [4, [[0,0,2,10]]], [2, " + many + "]]";
  WriteCollision("{\"planes\": " + planes + "}");
  // For each plane of a usable shape, every pair of the other planes is solved with it by Cramer's
  // rule. Parallel sets are passed over, points outside some plane are dropped, and repeated
  // points count once. Each output line is the shape, the plane, the number of corners and then
  // their coordinates.
  std::vector<std::string> faces = PythonRun(
      "import itertools\n"
      "shapes = " + planes + "\n"
      "def solve(a, b, c):\n"
      "    m = [a[:3], b[:3], c[:3]]\n"
      "    r = [-a[3], -b[3], -c[3]]\n"
      "    det = lambda m: (m[0][0]*(m[1][1]*m[2][2]-m[1][2]*m[2][1]) - m[0][1]*(m[1][0]*m[2][2]-m[1][2]*m[2][0])"
      " + m[0][2]*(m[1][0]*m[2][1]-m[1][1]*m[2][0]))\n"
      "    d = det(m)\n"
      "    if abs(d) < 1e-9: return None\n"
      "    out = []\n"
      "    for k in range(3):\n"
      "        mk = [row[:] for row in m]\n"
      "        for i in range(3): mk[i][k] = r[i]\n"
      "        out.append(det(mk) / d)\n"
      "    return out\n"
      "for s, (kind, ps) in enumerate(shapes):\n"
      "    if len(ps) > 256 or any(abs(sum(x * x for x in p[:3]) - 1) > 1e-6 for p in ps): continue\n"
      "    for i, p in enumerate(ps):\n"
      "        corners = []\n"
      "        for j, k in itertools.combinations([x for x in range(len(ps)) if x != i], 2):\n"
      "            x = solve(p, ps[j], ps[k])\n"
      "            if x is None: continue\n"
      "            if any(q[0]*x[0] + q[1]*x[1] + q[2]*x[2] + q[3] > 1e-6 for q in ps): continue\n"
      "            if all(max(abs(a - b) for a, b in zip(x, c)) > 1e-6 for c in corners): corners.append(x)\n"
      "        print(s, i, len(corners), ' '.join('%.6f %.6f %.6f' % tuple(c) for c in corners))\n");
  // Six faces of the cube and five of the wedge.
  ASSERT_EQ(faces.size(), 11u);

  Geometry geo(scratch.Path("m.mdl"));
  Model model(&geo);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_COLLISION_SHAPES);
  ASSERT_EQ(EffectParts(&model.m), 2u);
  EXPECT_TRUE(model.m.flags & MODEL_FLAG_CHANGED);
  // The normals in the order of the planes above, so the plane number printed by the script picks
  // the matching face. They are written as floats because they are compared exactly with the mesh.
  const float shapePlanes[2][6][3] = {
      {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {-0.6f, 0, 0.8f}}};
  // Kind 0 shows in the colour of flag word 12 and kind 1 in the colour of flag word 1.
  const uint32_t colors[2] = {0x60CF6060, 0x6000FF00};
  CGrMaterial *overlay = IGrMaterialFromHandle(ModelBuiltinMaterial(8));
  std::vector<Mesh> meshes;
  for (uint32_t s = 0; s < 2; ++s) {
    GrSubmodel *part = EffectPart(&model.m, s);
    EXPECT_EQ(part->color, colors[s]);
    EXPECT_EQ(part->material, overlay);
    meshes.emplace_back(part);
    EXPECT_EQ(meshes.back().fvf, 261u);
  }
  for (const std::string &line : faces) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    uint32_t s, i, n;
    in >> s >> i >> n;
    std::vector<std::vector<float>> want(n, std::vector<float>(3));
    for (auto &c : want)
      in >> c[0] >> c[1] >> c[2];
    // The face's own vertices carry its normal; clipping at a corner may
    // leave points a hair apart, which count as one.
    const Mesh &mesh = meshes[s];
    std::vector<std::vector<float>> got;
    for (uint32_t v = 0; v < mesh.Count(); ++v) {
      // No two planes of one shape share a normal, so an exact match selects the vertices of face
      // i and nothing else.
      const float *normal = &mesh.floats[v * mesh.stride + 3];
      if (normal[0] != shapePlanes[s][i][0] || normal[1] != shapePlanes[s][i][1] ||
          normal[2] != shapePlanes[s][i][2])
        continue;
      std::vector<float> p = mesh.Position(v);
      bool seen = false;
      // The tolerance of 0.05 is far below the distance between true corners, which are tens of
      // units apart, so merging cannot join two of them.
      for (const auto &g : got)
        seen |= fabsf(g[0] - p[0]) < 0.05f && fabsf(g[1] - p[1]) < 0.05f && fabsf(g[2] - p[2]) < 0.05f;
      if (!seen)
        got.push_back(p);
    }
    // The counts must agree before the search below: the points in got are distinct, so equal
    // counts and every wanted corner found mean that the two sets match.
    ASSERT_EQ(got.size(), want.size());
    for (const auto &w : want) {
      bool found = false;
      for (const auto &g : got)
        found |= fabsf(g[0] - w[0]) < 0.05f && fabsf(g[1] - w[1]) < 0.05f && fabsf(g[2] - w[2]) < 0.05f;
      EXPECT_TRUE(found) << w[0] << " " << w[1] << " " << w[2];
    }
  }
  // Each face is fanned from its first vertex over its own vertices.
  for (const Mesh &mesh : meshes) {
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    auto normal = [&](uint32_t v) {
      return std::vector<float>(&mesh.floats[v * mesh.stride + 3], &mesh.floats[v * mesh.stride + 6]);
    };
    // A triangle must be (a, b, b + 1). Vertex a has to start a face, so it is either vertex 0 or
    // follows a vertex with another normal, and c having the same normal shows that the fan does
    // not run into the next face.
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
      uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
      EXPECT_LT(a, b);
      EXPECT_EQ(c, b + 1);
      EXPECT_TRUE(a == 0 || normal(a - 1) != normal(a)) << a;
      EXPECT_EQ(normal(a), normal(c));
    }
  }
  // Made once per geometry: a second model of it shares the geosets.
  Model other(&geo);
  ModelEffectModelSet(&other.m, MODEL_EFFECT_MODEL_COLLISION_SHAPES);
  ASSERT_EQ(EffectParts(&other.m), 2u);
  // Compares the geoset objects themselves, not their contents, so an equal copy would fail.
  EXPECT_EQ(EffectPart(&other.m, 1)->geoset, EffectPart(&model.m, 1)->geoset);
  MdlDebugGeometryReset(&geo.g);
}

// Chains of path points: walls (kind 0 from 100 below to 100 above,
// others 25 below) and flat strips (20 or 10 wide) per segment, squares
// for standalone points. An end point closes its chain, a lone end point
// draws nothing, and the last chain stops at the last point even when
// its end is missing.
TEST_F(ModelDebugTest, WalkPathsFollowTheChains) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The first number says how a point acts: 0 continues a chain, 1 stands alone, 2 ends the chain.
  // The second is the kind, then come x, y and z. This gives a chain of two segments of kind 0, a
  // single point at (500, 500, -10), a lone end point, and a chain of kind 3 without an end.
  WriteCollision(R"({"points": [[0, 0, 0, 0, 0], [0, 0, 100, 0, 0], [2, 0, 100, 100, 0],
                                [1, 0, 500, 500, -10], [2, 1, 7, 7, 7],
                                [0, 3, 0, 0, -50], [0, 3, 0, 80, -50]]})");
  Geometry geo(scratch.Path("m.mdl"));
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t idx[3] = {0, 1, 2};
  HGrGeoset collision = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
  geo.g.desc.m_collisionCount = 1;
  geo.g.desc.collision = &collision;
  Model model(&geo);
  typedef std::vector<float> Floats;
  auto positions = [](const Mesh &mesh) {
    Floats out;
    for (uint32_t v = 0; v < mesh.Count(); ++v)
      for (float x : mesh.Position(v))
        out.push_back(x);
    return out;
  };
  struct Part {
    uint32_t material;
    Floats positions;
    std::vector<uint16_t> indices;
  };
  // Two segments in one mesh with four vertices each: start low, start high, end high, end low.
  // They share no vertices at the bend at (100, 0), so the second quad's indices are the first's
  // plus 4.
  const Part walls0 = {5,
                       {0, 0, -100, 0, 0, 100, 100, 0, 100, 100, 0, -100,
                        100, 0, -100, 100, 0, 100, 100, 100, 100, 100, 100, -100},
                       {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}};
  // The chain of kind 3 lies at z = -50, so its wall runs from -75 up to the path itself.
  const Part walls1 = {6, {0, 0, -75, 0, 0, -50, 0, 80, -50, 0, 80, -75}, {0, 1, 2, 0, 2, 3}};
  const Part strips0 = {0,
                        {0, -10, 0, 0, 10, 0, 100, -10, 0, 100, 10, 0,
                         110, 0, 0, 90, 0, 0, 110, 100, 0, 90, 100, 0},
                        {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}};
  // The 10 wide strip reaches 5 to each side, across the direction of travel: the segment runs
  // along y, so x goes from 5 to -5. Its corners come as two at the start and two at the end,
  // hence the indices 0 1 2 and 1 2 3.
  const Part strips1 = {1, {5, 0, -50, -5, 0, -50, 5, 80, -50, -5, 80, -50}, {0, 1, 2, 1, 2, 3}};
  // A square of side 40 about the point, flat at its height.
  const Part points = {2,
                       {480, 480, -10, 520, 480, -10, 520, 520, -10, 480, 520, -10},
                       {0, 1, 2, 0, 2, 3}};
  struct Case {
    uint32_t type;
    std::vector<const Part *> parts;  // null: the collision geoset
  } cases[] = {
      {MODEL_EFFECT_MODEL_COLLISION_GEOSETS, {nullptr, &walls0, &walls1}},
      {MODEL_EFFECT_MODEL_WALK_PATHS, {&strips0, &strips1, &points}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // The same model goes from one display to the next, so this also covers replacing an effect
    // model that is already there.
    ModelEffectModelSet(&model.m, c.type);
    ASSERT_EQ(EffectParts(&model.m), c.parts.size());
    for (uint32_t i = 0; i < c.parts.size(); ++i) {
      SCOPED_TRACE(i);
      GrSubmodel *part = EffectPart(&model.m, i);
      if (!c.parts[i]) {
        // The geometry's own collision geoset is shown directly rather than as a rebuilt mesh.
        EXPECT_EQ(part->geoset, IGrGeosetFromHandle(collision));
        EXPECT_EQ(part->material, IGrMaterialFromHandle(ModelBuiltinMaterial(7)));
        continue;
      }
      EXPECT_EQ(part->material, IGrMaterialFromHandle(ModelBuiltinMaterial(c.parts[i]->material)));
      Mesh mesh(part);
      EXPECT_EQ(mesh.fvf, 1u);
      // Exact comparison is fine, as these whole numbers are represented exactly in a float.
      EXPECT_EQ(positions(mesh), c.parts[i]->positions);
      EXPECT_EQ(mesh.indices, c.parts[i]->indices);
    }
  }
  // Both together, the shapes last: this file has none.
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_COLLISION_ALL);
  // The collision geoset and the two wall meshes.
  EXPECT_EQ(EffectParts(&model.m), 3u);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_COLLISION_SHAPES);
  EXPECT_EQ(model.m.m_grEffectModel, nullptr);
  // Takes the display off before the geometry's display data and the collision geoset are let go.
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NONE);
  MdlDebugGeometryReset(&geo.g);
  HandleClose(collision);
}

TEST_F(ModelDebugTest, NoCollisionFileShowsNothing) {
  Geometry geo(scratch.Path("none.mdl"));
  Model model(&geo);
  // The file is never written and the geometry has no collision geosets either, so these four
  // types find no data and must leave the handle null.
  for (uint32_t type : {1u, 2u, 3u, 4u}) {
    ModelEffectModelSet(&model.m, type);
    EXPECT_EQ(model.m.m_grEffectModel, nullptr) << type;
  }
  MdlDebugGeometryReset(&geo.g);
}

// Markers stand at the skeleton's sound events: a box of 10 about the
// place and a cylinder of the event's range (1080 for none) 50 high.
TEST_F(ModelDebugTest, SkeletonMarkersAreBoxesAndCylinders) {
  Geometry geo(scratch.Path("m.mdl"));
  Model model(&geo);
  ModelSkeleton skeleton(u"s.mdl");
  // Four bytes per event come first and are left zero here, then one record of 18 bytes per event.
  // For two events the records start at 8 and the block ends at 8 + 2 * 18 = 44.
  std::vector<uint8_t> events(2 * 22);
  struct Event {
    float range;
    int16_t x, y, z;
  } const placed[2] = {{0.0f, 10, -20, 30}, {300.0f, -100, 0, 5}};
  for (uint32_t i = 0; i < 2; ++i) {
    uint8_t *r = events.data() + 8 + 18 * i;
    BytePutLe32(r, 1000 * i);
    BytePutLe32(r + 4, i);
    uint32_t bits;
    // The float's bits are moved into an integer so that they can be written in little-endian
    // order like the other fields.
    memcpy(&bits, &placed[i].range, 4);
    BytePutLe32(r + 8, bits);
    // The cast keeps the two's complement bits, so a negative place such as y = -20 survives the
    // unsigned write.
    BytePutLe16(r + 12, (uint16_t)placed[i].x);
    BytePutLe16(r + 14, (uint16_t)placed[i].y);
    BytePutLe16(r + 16, (uint16_t)placed[i].z);
  }
  skeleton.desc.soundEventCount = 2;
  skeleton.desc.soundEvents = events.data();
  model.m.m_skel = &skeleton;
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_SKELETON);
  ASSERT_EQ(EffectParts(&model.m), 4u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Event &e = placed[i];
    // Each event yields two parts in a row, so event i owns parts 2 * i (box) and 2 * i + 1
    // (cylinder).
    Mesh box(EffectPart(&model.m, 2 * i)), ring(EffectPart(&model.m, 2 * i + 1));
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (uint32_t v = 0; v < box.Count(); ++v)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], box.Position(v)[k]);
        hi[k] = std::max(hi[k], box.Position(v)[k]);
      }
    EXPECT_EQ(std::vector<float>(lo, lo + 3), (std::vector<float>{e.x - 5.0f, e.y - 5.0f, e.z - 5.0f}));
    EXPECT_EQ(std::vector<float>(hi, hi + 3), (std::vector<float>{e.x + 5.0f, e.y + 5.0f, e.z + 5.0f}));
    // The first event has range 0 and must show 1080; the second shows its own 300.
    float radius = e.range ? e.range : 1080.0f, far = 0, zlo = 1e9f, zhi = -1e9f;
    for (uint32_t v = 0; v < ring.Count(); ++v) {
      std::vector<float> p = ring.Position(v);
      far = std::max(far, std::hypot(p[0] - e.x, p[1] - e.y));
      zlo = std::min(zlo, p[2]);
      zhi = std::max(zhi, p[2]);
    }
    // The rim comes from computed points, so the tolerance scales with the radius: about 0.011 at
    // 1080.
    EXPECT_NEAR(far, radius, radius * 1e-5f);
    // The cylinder hangs below the event: for z = 30 it spans from -20 to 30.
    EXPECT_EQ(zlo, e.z - 50.0f);
    EXPECT_EQ(zhi, (float)e.z);
    EXPECT_EQ(ring.Count(), 4u * 30 + 6);
  }
  // One material for the boxes and one for the cylinders.
  EXPECT_EQ(EffectPart(&model.m, 0)->material, EffectPart(&model.m, 2)->material);
  EXPECT_EQ(EffectPart(&model.m, 1)->material, EffectPart(&model.m, 3)->material);
  EXPECT_NE(EffectPart(&model.m, 0)->material, EffectPart(&model.m, 1)->material);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NONE);
  // No events, no markers.
  skeleton.desc.soundEventCount = 0;
  skeleton.desc.soundEvents = nullptr;
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_SKELETON);
  EXPECT_EQ(model.m.m_grEffectModel, nullptr);
  // The skeleton is declared after the model and so is destroyed before it; the pointer must not
  // outlast it.
  model.m.m_skel = nullptr;
}

TEST(ModelDebug, PartCountColoursRunFromWhiteOverGreenAndYellowToRed) {
  // Three runs of five parts each. Red and blue fade out up to 5: at 3 parts 255 * 2 / 5 = 102,
  // which is 0x66. Red then rises up to 10: at 6 parts 255 / 5 = 51, which is 0x33. Green falls up
  // to 15: at 11 parts 255 * 4 / 5 = 204, which is 0xCC. Beyond 15 the colour stays red.
  struct Case {
    uint32_t parts, argb;
  } cases[] = {
      {0, 0xFFFFFFFF}, {3, 0xFF66FF66}, {5, 0xFF00FF00}, {6, 0xFF33FF00}, {10, 0xFFFFFF00},
      {11, 0xFFFFCC00}, {15, 0xFFFF0000}, {40, 0xFFFF0000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MdlDebugPartColor(c.parts), c.argb) << c.parts;
}

// Mode 2 puts the overlay material on every geoset and colours it by the
// geometry's part count; mode 0 brings the normal set back.
TEST_F(ModelDebugTest, PartCountModeColoursTheGeosets) {
  // Lightning and streaks count as parts along with the geosets: the sums are 5, 3 + 12 = 15 and 2
  // + 30 = 32, which give pure green, red where the scale ends, and red past the end.
  struct Case {
    uint32_t geosets, lightning, streaks, argb;
  } cases[] = {{5, 0, 0, 0xFF00FF00}, {3, 12, 0, 0xFFFF0000}, {2, 0, 30, 0xFFFF0000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.geosets + c.lightning + c.streaks);
    Geometry geo(scratch.Path("m.mdl"), c.geosets);
    geo.g.desc.lightningCount = c.lightning;
    geo.g.desc.streakCount = c.streaks;
    Model model(&geo);
    ASSERT_EQ(ModelMaterialModeApply(&model.m, MODEL_MATERIAL_MODE_PART_COUNT), 1u);
    EXPECT_EQ(model.m.materialMode, 2u);
    EXPECT_TRUE(model.m.flags & MODEL_FLAG_MATERIAL_MODE_2);
    CGrMaterial *overlay = IGrMaterialFromHandle(ModelBuiltinMaterial(8));
    for (uint32_t i = 0; i < c.geosets; ++i) {
      EXPECT_EQ(model.Submodel(i)->color, c.argb) << i;
      EXPECT_EQ(model.Submodel(i)->material, overlay) << i;
    }
    ASSERT_EQ(ModelMaterialModeApply(&model.m, MODEL_MATERIAL_MODE_NORMAL), 1u);
    EXPECT_NE(model.Submodel(0)->material, overlay);
    // 3 equals MODEL_MATERIAL_MODES, the first value past the valid modes, so it must be refused.
    EXPECT_EQ(ModelMaterialModeApply(&model.m, 3), 0u);
  }
}

// Mode 1: each level below the first shows its colour in every block's end
// points, in the order that keeps the block's mode; level 0 and levels of
// fewer than 16 texels are kept. A file without levels gets them made.
TEST_F(ModelDebugTest, MipModeRecoloursEachLevelOfABlockTexture) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // DXT1 reads a block as four-colour when its first end point is greater than its second,
  // otherwise as three-colour. So level 1 becomes 0xF800, 0xF000 in the first case and the same
  // pair swapped in the second. Level 8 is a single texel and keeps its pair.
  struct Case {
    const char *name;
    uint32_t fileLevels;
    uint16_t first, second;
    std::vector<uint32_t> want;  // end points of levels 0, 1, 2 and 8
  } cases[] = {
      {"four-colour blocks", 9, 0x1234, 0x0010,
       {0x1234, 0x0010, 0xF800, 0xF000, 0x07E0, 0x07D0, 0x1234, 0x0010}},
      {"three-colour blocks", 9, 0x0010, 0x1234,
       {0x0010, 0x1234, 0xF000, 0xF800, 0x07D0, 0x07E0, 0x0010, 0x1234}},
      // Made levels start as zeros, a three-colour block.
      {"one level in the file", 1, 0x1234, 0x0010,
       {0x1234, 0x0010, 0xF000, 0xF800, 0x07D0, 0x07E0, 0x0000, 0x0000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the geometry and model of the case exist, because they read it under the same
    // name each time.
    WriteDds("t0.dds", 256, 256, c.fileLevels, c.first, c.second);
    Geometry geo(scratch.Path("m.mdl"));
    Model model(&geo);
    ASSERT_EQ(ModelMaterialModeApply(&model.m, MODEL_MATERIAL_MODE_MIP_LEVELS), 1u);
    CGrMaterial *material = model.Submodel(0)->material;
    GrTextureObject *texture = material->m_collage->m_texture[0];
    Coord2u dims;
    uint32_t levels = 0, flags = 0;
    texture->m_data->GetDesc(&dims, &levels, &flags);
    // A full chain from 256 down to 1 is 9 levels, also when the file brings just one.
    EXPECT_EQ(levels, 9u);
    std::string file = scratch.Native("levels.bin");
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    for (uint32_t level : {0u, 1u, 2u, 8u}) {
      std::vector<uint8_t> bytes = Level(texture, level, 256, 256);
      // Each level is preceded by its size, so the script can walk the file without knowing the
      // dimensions.
      uint32_t size = (uint32_t)bytes.size();
      fwrite(&size, 4, 1, f);
      fwrite(bytes.data(), 1, bytes.size(), f);
    }
    fclose(f);
    // Every block of a level must carry the same pair; print the pairs.
    std::vector<std::string> lines = PythonRun(
        "import struct\n"
        "data = open('" + file + "', 'rb').read()\n"
        "at = 0\n"
        "out = []\n"
        "while at < len(data):\n"
        "    (size,) = struct.unpack_from('<I', data, at); at += 4\n"
        "    pairs = {struct.unpack_from('<HH', data, at + b) for b in range(0, size, 8)}\n"
        "    at += size\n"
        "    out += ['%d' % len(pairs)] + ['%d %d' % p for p in sorted(pairs)]\n"
        "print(' '.join(out))\n");
    ASSERT_EQ(lines.size(), 1u);
    char want[256];
    // Each level prints the number of distinct pairs and then the pairs. The first case must read
    // "1 4660 16 1 63488 61440 1 2016 2000 1 4660 16"; one block with a different pair would raise
    // its level's count and break the match.
    snprintf(want, sizeof want, "1 %u %u 1 %u %u 1 %u %u 1 %u %u", c.want[0], c.want[1],
             c.want[2], c.want[3], c.want[4], c.want[5], c.want[6], c.want[7]);
    EXPECT_EQ(lines[0], want);
  }
}

TEST_F(ModelDebugTest, TexturesThatCannotShowLevelsAreWhite) {
  // Here 12 is a whole number of blocks but not a power of two. The image loads, so it gets the
  // message about dimensions instead of the one about loading.
  WriteDds("odd.dds", 12, 8, 1, 1, 0);
  WriteDds("good.dds", 16, 16, 1, 1, 0);
  FILE *f = fopen(scratch.Native("bad.dds").c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("not an image", f);
  fclose(f);
  std::u16string model = scratch.Path("m.mdl");
  GrTextureObject *white = GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_WHITE));
  // Drops anything logged so far, so that the comparison below sees the lines of the four calls
  // alone.
  Logged(log);
  for (const char16_t *path : {u"missing.dds", u"bad.dds", u"..\\outside.dds", u"odd.dds"}) {
    HGrTexture t = MdlTex(model.c_str(), path);
    // The object behind the handle is compared, since each call returns a handle of its own that
    // the caller has to close.
    EXPECT_EQ(GrTextureFromHandle(t), white);
    HandleClose(t);
  }
  std::vector<std::string> lines = Logged(log);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2:MdlTex: can't load texture 'missing.dds'",
                       "2:MdlTex: can't load texture 'bad.dds'",
                       "2:MdlTex: can't load texture '..\\outside.dds'",
                       "2:MdlTex: Invalid texture dimensions for 'odd.dds'"}));
  HGrTexture t = MdlTex(model.c_str(), u"good.dds");
  EXPECT_NE(GrTextureFromHandle(t), white);
  HandleClose(t);
}

TEST_F(ModelDebugTest, CylinderAndLightMarkersAreEffectModels) {
  Geometry geo(scratch.Path("m.mdl"));
  Model model(&geo);
  ModelSkeleton skeleton(u"s.mdl");
  // Just entry 1 is filled, the one that MODEL_EFFECT_MODEL_CYLINDER_1 displays.
  skeleton.desc.cylinders[1] = {50.0f, 120.0f, 10.0f};
  model.m.m_skel = &skeleton;
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_CYLINDER_1);
  ASSERT_NE(model.m.m_grEffectModel, nullptr);
  EXPECT_TRUE(model.m.flags & MODEL_FLAG_CHANGED);
  CGrModel *ring = IGrModelFromHandle(model.m.m_grEffectModel);
  EXPECT_EQ(GrModelGetDebugId(ring), 0xD0000000u);
  // A light marker only for a geometry with lights.
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_LIGHT);
  EXPECT_EQ(model.m.m_grEffectModel, nullptr);
  geo.g.desc.lightCount = 1;
  // The chosen type is remembered although nothing could be built for it, so once the geometry has
  // a light a rebuild is enough to bring the marker up.
  ModelEffectModelRebuild(&model.m);
  EXPECT_NE(model.m.m_grEffectModel, nullptr);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NONE);
  EXPECT_EQ(model.m.m_grEffectModel, nullptr);
  EXPECT_EQ(model.m.effectModelType, 0u);
  model.m.m_skel = nullptr;
  // The statement runs in a child process, so making both handles the same there does not reach
  // this process, where the destructor would otherwise close one handle twice.
  EXPECT_DEATH(
      {
        model.m.m_grEffectModel = model.m.m_grModel;
        ModelEffectModelBuild(&model.m, MODEL_EFFECT_MODEL_CYLINDER_0);
      },
      "!m_grEffectModel");
}

// Normals become lines of 4 units (one per direction the format has), each
// a degenerate triangle in the vertex's group; bone groups colour a copy
// by the group's first bone. Both keep the model's other parts.
TEST_F(ModelDebugTest, NormalAndGroupDisplaysReplaceTheGeosets) {
  Geometry geo(scratch.Path("m.mdl"));
  const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT;
  struct Vertex {
    float p[3];
    uint32_t group;
    float n[3], t[3];
  } vertices[3] = {{{0, 0, 0}, 0, {0, 0, -1}, {1, 0, 0}},
                   {{10, 0, 0}, 1, {0, 1, 0}, {0, 0, 1}},
                   {{0, 10, 0}, 1, {1, 0, 0}, {0, 1, 0}}};
  // Position 12, group 4, normal 12 and tangent 12 bytes: the struct has no padding, so its array
  // can be passed as raw vertices of this format.
  static_assert(sizeof(Vertex) == 40);
  const uint16_t indices[3] = {0, 1, 2};
  // Each group has one transform, so group 0 takes bone 5 and group 1 takes bone 2 from the shared
  // list.
  const uint32_t transforms[2] = {1, 1}, bones[2] = {5, 2};
  ModelGeosetInfo &g = geo.infos[0];
  g.grFvf = fvf;
  g.vertexCount = 3;
  // The descriptor borrows these local arrays, so they have to stay alive as long as displays are
  // built from the geometry.
  g.vertices = (const uint8_t *)vertices;
  g.indexCount[0] = 3;
  g.indices[0] = indices;
  g.groupCount = 2;
  g.groups = transforms;
  g.yCount = 2;
  g.groupTransforms = bones;
  Model model(&geo);

  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NORMALS);
  ASSERT_NE(model.m.m_grEffectModel, nullptr);
  EXPECT_TRUE(model.m.flags & MODEL_FLAG_EFFECT_MODEL);
  GrSubmodel *lines = GrModelGetSubmodel(IGrModelFromHandle(model.m.m_grEffectModel), 0);
  EXPECT_EQ(lines->material, IGrMaterialFromHandle(ModelBuiltinMaterial(3)));
  uint32_t count = 0, outFvf = 0, indexCount = 0, used = 0;
  const void *data = nullptr;
  const uint16_t *outIndices = nullptr;
  DdiGeosetGetVertices((uint32_t)lines->geosetId, &count, &data, &outFvf);
  DdiGeosetGetIndices((uint32_t)lines->geosetId, &indexCount, &outIndices, &used);
  // Three vertices with two directions each (normal and tangent) make six lines: 12 end points
  // and, at three indices a line, 18 indices.
  ASSERT_EQ(count, 12u);
  ASSERT_EQ(indexCount, 18u);
  EXPECT_EQ(outFvf, (uint32_t)(GR_FVF_POSITION | GR_FVF_GROUP));
  // An output vertex is four words, the position and the group. Each source vertex yields four of
  // them, so vertex 1 starts at word 16: its normal line begins there and ends at word 20.
  const float *f = static_cast<const float *>(data);
  // Vertex 1's normal line: from (10, 0, 0) to (10, 4, 0) in group 1.
  EXPECT_EQ(std::vector<float>(f + 16, f + 19), (std::vector<float>{10, 0, 0}));
  EXPECT_EQ(std::vector<float>(f + 20, f + 23), (std::vector<float>{10, 4, 0}));
  // The group is an integer stored among floats, so it is read through its bytes.
  EXPECT_EQ(ByteGetLe32((const uint8_t *)(f + 23)), 1u);
  EXPECT_EQ(std::vector<uint16_t>(outIndices, outIndices + 6),
            (std::vector<uint16_t>{0, 1, 1, 2, 3, 3}));

  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_BONE_GROUPS);
  ASSERT_NE(model.m.m_grEffectModel, nullptr);
  GrSubmodel *groups = GrModelGetSubmodel(IGrModelFromHandle(model.m.m_grEffectModel), 0);
  // The same material that the Model constructor gave the submodel.
  EXPECT_EQ(groups->material, IGrMaterialFromHandle(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR)));
  DdiGeosetGetVertices((uint32_t)groups->geosetId, &count, &data, &outFvf);
  ASSERT_EQ(count, 3u);
  ASSERT_EQ(outFvf, 11u);
  // A vertex is now 20 bytes: position, group at 12 and the added colour at 16.
  const uint8_t *b = static_cast<const uint8_t *>(data);
  // Bone 5 of group 0: white; bone 2 of group 1: red.
  EXPECT_EQ(ByteGetLe32(b + 16), 0xFFFFFFFFu);
  EXPECT_EQ(ByteGetLe32(b + 20 + 16), 0xFFFF0000u);
  EXPECT_EQ(ByteGetLe32(b + 40 + 16), 0xFFFF0000u);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NONE);
  EXPECT_FALSE(model.m.flags & MODEL_FLAG_EFFECT_MODEL);
}

}  // namespace
