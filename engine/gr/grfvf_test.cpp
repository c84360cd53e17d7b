/*
 * Checks vertex format sizes, packing, conversion, plane distances, texture coordinate transforms
 * and stream assembly against values worked out by hand or by a second path. The random helpers
 * feed the comparison of fast and generic conversion, whose table of keys is also what the
 * registry is held to. The remaining tests use small literal vertices, so a wrong offset, matrix
 * or sign shows as a definite number. Two checks expect the process to die on an assertion, and
 * one test reaches the same routines through the back end's callback table.
 */
#include "engine/gr/grfvf.h"
#include "engine/gr/grfvf_internal.h"
#include "engine/gr/grint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

struct Key {
  // The order matches the arguments of FvfConverterFind, so a row of the table reads as
  // destination, source, transform.
  uint32_t dest, source, transform;
};

// Every fast path the engine relies on.
const Key FAST_KEYS[] = {
    {0x0001, 0x0005, 0}, {0x0005, 0x0001, 0}, {0x0005, 0x0007, 1}, {0x0101, 0x0105, 0},
    {0x0105, 0x0101, 0}, {0x0105, 0x0105, 1}, {0x0101, 0x0103, 1}, {0x0105, 0x0107, 1},
    {0x0301, 0x0305, 0}, {0x0305, 0x0301, 0}, {0x0305, 0x0305, 1}, {0x0305, 0x0307, 1},
    {0x0701, 0x0705, 0}, {0x0705, 0x0701, 0}, {0x0705, 0x0705, 1}, {0x0705, 0x0707, 1},
    {0x0F01, 0x0F05, 0}, {0x0F05, 0x0F01, 0}, {0x0F05, 0x0F05, 1}, {0x0F05, 0x0F07, 1},
    {0x0005, 0x0105, 0}, {0x0005, 0x0305, 0}, {0x0005, 0x0705, 0}, {0x0005, 0x0F05, 0},
    {0x0005, 0x0107, 1}, {0x0005, 0x0307, 1}, {0x0005, 0x0707, 1}, {0x0005, 0x0F07, 1},
    {0x0705, 0x0105, 0}, {0x0705, 0x0305, 0}, {0x0105, 0x0305, 0}, {0x0705, 0x0105, 1},
    {0x0705, 0x0305, 1}, {0x0105, 0x0305, 1}, {0x0141, 0x0135, 0}, {0x0341, 0x0335, 0},
    {0x0341, 0x0337, 1}, {0x0343, 0x0337, 0}, {0x0741, 0x0735, 0}, {0x0741, 0x0737, 1},
    {0x0743, 0x0737, 0}, {0x0F41, 0x0F37, 1}, {0x0F43, 0x0F37, 0}, {0x0F41, 0x0F35, 0},
};

// Bounds the group indices in RandomVertices and sizes the array from RandomMatrices. The two must
// agree, because the converter uses the index to pick a matrix without a range check.
constexpr uint32_t MATRIX_COUNT = 4;

// Vertices of a format with every float in [-1, 1], colours random and
// group indices below MATRIX_COUNT in their first byte.
std::vector<uint8_t> RandomVertices(uint32_t fvf, uint32_t count, std::mt19937 &rng) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  uint32_t size = GrFvfGetVertexSize(fvf);
  std::vector<uint8_t> v(size * count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t *p = v.data() + i * size;
    // Fields are multiples of four bytes, so one pass of floats covers the whole vertex. The group
    // and colour words are then written over it, which is why they come afterwards.
    for (uint32_t off = 0; off < size; off += 4) {
      float f = unit(rng);
      std::memcpy(p + off, &f, 4);
    }
    if (fvf & GR_FVF_GROUP) {
      // The upper three bytes are noise on purpose: the converter picks the matrix from the first
      // byte alone, while a destination that keeps the group must receive all four bytes
      // unchanged.
      uint32_t group = (uint32_t)(rng() & 0xFFFFFF00) | (rng() % MATRIX_COUNT);
      std::memcpy(p + FvfOffset(fvf, GR_FVF_GROUP), &group, 4);
    }
    if (fvf & GR_FVF_DIFFUSE) {
      uint32_t colour = (uint32_t)rng();
      std::memcpy(p + FvfOffset(fvf, GR_FVF_DIFFUSE), &colour, 4);
    }
  }
  return v;
}

// Fills matrices with arbitrary coefficients in [-2, 2], so they are neither orthogonal nor free
// of translation.
std::vector<GrMatrix> RandomMatrices(std::mt19937 &rng) {
  std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
  std::vector<GrMatrix> m(MATRIX_COUNT);
  for (GrMatrix &x : m) {
    for (auto &row : x.m) {
      for (float &f : row)
        f = unit(rng);
    }
    // The flags must admit both forms, since flags of 0 would promise a pure translation and the
    // random upper part could then be ignored.
    x.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
  }
  return m;
}

// The offset is in bytes, not floats. The copy avoids reading a float through a byte pointer.
float FloatAt(const std::vector<uint8_t> &v, size_t offset) {
  float f;
  std::memcpy(&f, v.data() + offset, 4);
  return f;
}

TEST(GrFvf, VertexSizeIsTheSumOfItsFields) {
  // Field sizes in flag order, bits 0 to 15; bit 7 is unused.
  const uint32_t fieldBytes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};
  // Runs through all 65536 combinations of the low 16 bits. The second assertion sets bits above
  // them and expects the same size, so those bits must be ignored.
  for (uint32_t fvf = 0; fvf < 0x10000; ++fvf) {
    uint32_t sum = 0;
    for (uint32_t bit = 0; bit < 16; ++bit)
      sum += (fvf >> bit & 1) ? fieldBytes[bit] : 0;
    ASSERT_EQ(GrFvfGetVertexSize(fvf), sum) << std::hex << fvf;
    ASSERT_EQ(GrFvfGetVertexSize(fvf | 0xABCD0000), sum) << std::hex << fvf;
  }
  // By hand: 0x0105 is position 12, normal 12 and one set 8, giving 32. 0x0337 is 12 + 4 + 12 + 12
  // + 12 for position, group, normal, tangent and bitangent, plus two sets of 8, giving 68.
  EXPECT_EQ(GrFvfGetVertexSize(0x0105), 32u);
  EXPECT_EQ(GrFvfGetVertexSize(0x0337), 68u);
  EXPECT_EQ(GrFvfGetVertexSize(0x0F41), 56u);
  EXPECT_EQ(GrFvfGetVertexSize(0x0003), 16u);
}

// A group count of 0 or 1 yields no group field; only the case with 2 groups has bit 1 set. That
// case is 0x0307: 12 + 4 + 12 + 16 = 44 bytes.
TEST(GrFvf, BuildAndTexCoordCount) {
  struct Case {
    bool normals;
    uint32_t sets, groups, fvf, size;
  } cases[] = {
      {false, 0, 1, 0x0001, 12},
      {true, 1, 1, 0x0105, 32},
      {true, 2, 2, 0x0307, 44},
      {false, 4, 0, 0x0F01, 44},
  };
  for (const Case &c : cases) {
    uint32_t fvf, size;
    GrFvfBuild(c.normals, c.sets, c.groups, &fvf, &size);
    EXPECT_EQ(fvf, c.fvf);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(fvf), c.sets);
  }
  EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(GR_FVF_TEXCOORDS(8)), 8u);
}

// The x component lands in bits 16 to 23, y in 8 to 15 and z in 0 to 7. The expected bytes fit (c
// + 1) * 127.5 rounded to nearest: 0.5 gives 191.25, hence 0xBF, and 0 gives 127.5, hence 0x80.
TEST(GrFvf, PackVector) {
  struct Case {
    float v[3];
    uint32_t packed;
  } cases[] = {
      {{1, 0, -1}, 0x00FF8000},
      {{0, 0, 0}, 0x00808080},
      {{-1, -1, -1}, 0},
      {{0.5f, -0.5f, 0}, 0x00BF4080},
      {{1, 1, 1}, 0x00FFFFFF},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GrFvfPackVector(c.v), c.packed) << c.v[0] << " " << c.v[1] << " " << c.v[2];
}

TEST(GrFvf, RegistryHoldsExactlyTheFastPaths) {
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> expected;
  for (const Key &k : FAST_KEYS) {
    EXPECT_TRUE(FvfConverterFind(k.dest, k.source, k.transform))
        << std::hex << k.dest << " " << k.source << " " << k.transform;
    expected.insert({k.dest, k.source, k.transform});
  }
  // A set size of 44 shows that the table has no duplicate row, and the equal registry count then
  // leaves no room for a converter outside the table. The walk below names the stray key if there
  // is one.
  EXPECT_EQ(expected.size(), 44u);
  EXPECT_EQ(FvfConverterCount(), 44u);
  for (const FvfConverter *c = FvfConverterFirst(); c; c = FvfConverterNext(c))
    EXPECT_TRUE(expected.count({c->m_destFvf, c->m_sourceFvf, c->m_transform}));
  // Neither key may have a fast path: the first is the pair that the conversion test uses to reach
  // the generic path, the second is a plain copy of one format.
  EXPECT_FALSE(FvfConverterFind(0x0015, 0x0105, 0));
  EXPECT_FALSE(FvfConverterFind(0x0105, 0x0105, 0));

  // One to four coordinate sets, each with and without negation, make eight.
  EXPECT_EQ(FvfStreamAssemblerCount(), 8u);
  for (uint32_t n = 1; n <= 4; ++n) {
    EXPECT_TRUE(FvfStreamAssemblerFind(n, 0));
    EXPECT_TRUE(FvfStreamAssemblerFind(n, 1));
  }
}

TEST(GrFvf, FastPathsEqualTheGenericPathByteForByte) {
  // The fixed seed repeats the same sequence on each run, so a failing key can be reproduced.
  std::mt19937 rng(14);
  const uint32_t count = 37;
  for (const Key &k : FAST_KEYS) {
    SCOPED_TRACE(testing::Message() << std::hex << k.dest << " from " << k.source << " t "
                                    << k.transform);
    std::vector<uint8_t> source = RandomVertices(k.source, count, rng);
    std::vector<GrMatrix> matrices = RandomMatrices(rng);
    uint32_t size = GrFvfGetVertexSize(k.dest);
    // Filled differently, so that a byte one path leaves alone shows.
    std::vector<uint8_t> fast(size * count, 0xAA), generic(size * count, 0x55);
    ConvertFvf(fast.data(), 0, k.dest, source.data(), k.source, count, matrices.data(),
               k.transform);
    // FvfConvertGeneric wants the effective transform, so the rule is applied here: a grouped
    // source whose destination drops the group is transformed even when the key says 0. For 0x0343
    // from 0x0337 the group is kept and t stays false.
    bool t = k.transform || ((k.source & GR_FVF_GROUP) && !(k.dest & GR_FVF_GROUP));
    FvfConvertGeneric(generic.data(), k.dest, source.data(), k.source, count, matrices.data(), t);
    EXPECT_EQ(fast, generic);
  }
}

TEST(GrFvf, ConversionMovesTransformsAndZeroesFields) {
  // Two vertices of position, group, normal and one set.
  std::vector<uint8_t> source(36 * 2);
  const float data[2][8] = {{1, 2, 3, 0, 0, 1, 0.25f, 0.75f}, {4, 5, 6, 0, 1, 0, 0.5f, 0.5f}};
  // The groups run against the vertex order, so using the vertex number, or one matrix for both
  // vertices, gives wrong positions.
  const uint32_t groups[2] = {1, 0};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(&source[36 * i], data[i], 12);
    std::memcpy(&source[36 * i + 12], &groups[i], 4);
    // Twenty bytes follow the group: the normal's 12 and the coordinate set's 8, which lie next to
    // each other in data as well.
    std::memcpy(&source[36 * i + 16], data[i] + 3, 20);
  }
  GrMatrix m[2];
  GrMatrixIdentity(&m[0]);
  GrMatrixIdentity(&m[1]);
  m[0].m[0][3] = 10;             // group 0 moves x by 10
  m[1].m[1][1] = -1;             // group 1 mirrors y
  m[1].m[2][3] = 100;            // and moves z by 100

  // A grouped source transforms by each vertex's group matrix even without
  // an explicit transform, since the destination drops the group.
  std::vector<uint8_t> out(32 * 3, 0xEE);
  ConvertFvf(out.data(), 1, 0x0105, source.data(), 0x0107, 2, m, 0);
  EXPECT_EQ(out[0], 0xEE);  // vertices before destStart are left alone
  // Vertex 0 has group 1: (1, 2, 3) becomes (1, -2, 3 + 100). Vertex 1 has group 0: (4, 5, 6)
  // becomes (14, 5, 6). The normals stay as they were, which shows that translation does not reach
  // vectors.
  const float want[2][8] = {{1, -2, 103, 0, 0, 1, 0.25f, 0.75f}, {14, 5, 6, 0, 1, 0, 0.5f, 0.5f}};
  for (int i = 0; i < 2; ++i) {
    for (int f = 0; f < 8; ++f)
      EXPECT_EQ(FloatAt(out, 32 * (i + 1) + 4 * f), want[i][f]) << i << " " << f;
  }

  // Without a fast path: the tangent the source lacks is zero, the set the
  // destination lacks is dropped.
  std::vector<uint8_t> plain(32), withTangent(36, 0xEE);
  std::memcpy(plain.data(), want[0], 32);
  ConvertFvf(withTangent.data(), 0, 0x0015, plain.data(), 0x0105, 1, nullptr, 0);
  for (int f = 0; f < 6; ++f)
    EXPECT_EQ(FloatAt(withTangent, 4 * f), want[0][f]);
  for (int f = 6; f < 9; ++f)
    EXPECT_EQ(FloatAt(withTangent, 4 * f), 0.0f);

  // The same format without a transform is a copy; nothing at all for no vertices.
  std::vector<uint8_t> copy(32, 0);
  ConvertFvf(copy.data(), 0, 0x0105, plain.data(), 0x0105, 1, nullptr, 0);
  EXPECT_EQ(copy, plain);
  // The destination holds 32 bytes while a vertex of 0x0015 needs 36, so a count of 0 must return
  // before anything is written.
  ConvertFvf(copy.data(), 0, 0x0015, plain.data(), 0x0105, 0, nullptr, 0);
  EXPECT_EQ(copy, plain);
}

// An explicit transform together with a destination that keeps its group would leave moved
// positions still carrying the index of a matrix. The assertion text must name that condition.
TEST(GrFvfDeathTest, GroupedDestinationCannotBeTransformed) {
  std::vector<uint8_t> buffer(64);
  GrMatrix m;
  GrMatrixIdentity(&m);
  EXPECT_DEATH(ConvertFvf(buffer.data(), 0, 0x0003, buffer.data(), 0x0003, 1, &m, 1),
               "destFvf & GR_FVF_GROUP");
}

TEST(GrFvf, PlaneDistancesUseTheGroupPlane) {
  const float planes[2][4] = {{1, 0, 0, -1}, {0, 0, 2, 1}};
  struct Vertex {
    float p[3];
    uint32_t group;
  } v[2] = {{{3, 4, 5}, 1}, {{3, 4, 5}, 0}};
  float out[2];
  DdiFvfPlaneDistances(out, v, GR_FVF_POSITION | GR_FVF_GROUP, 2, planes);
  // Vertex 0 uses plane 1: 2 * 5 + 1 = 11. Vertex 1 uses plane 0: 3 - 1 = 2.
  EXPECT_EQ(out[0], 11.0f);
  EXPECT_EQ(out[1], 2.0f);
  // Here the fourth word counts as a colour, so there is no group and plane 0 serves both
  // vertices.
  DdiFvfPlaneDistances(out, v, GR_FVF_POSITION | GR_FVF_DIFFUSE, 2, planes);  // same stride
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 2.0f);
}

// Repeats the distances, then converts without passing any transform flag. Vertex 0 is in group 1,
// so its x moves from 3 to 13; vertex 1 uses the identity.
TEST(GrFvf, BackEndReachesBothThroughTheCoreTable) {
  const DdiCoreCallbacks *table = GrCoreCallbacks();
  const float planes[2][4] = {{1, 0, 0, -1}, {0, 0, 2, 1}};
  struct Vertex {
    float p[3];
    uint32_t group;
  } v[2] = {{{3, 4, 5}, 1}, {{3, 4, 5}, 0}};
  float out[2];
  table->fvfPlaneDistances(out, v, GR_FVF_POSITION | GR_FVF_GROUP, 2, planes);
  EXPECT_EQ(out[0], 11.0f);
  EXPECT_EQ(out[1], 2.0f);

  // Dropping the group applies each vertex's matrix.
  GrMatrix m[2];
  GrMatrixIdentity(&m[0]);
  GrMatrixIdentity(&m[1]);
  m[1].m[0][3] = 10;
  float dest[6];
  table->fvfConvert(dest, GR_FVF_POSITION, v, GR_FVF_POSITION | GR_FVF_GROUP, 2, m);
  const float want[6] = {13, 4, 5, 3, 4, 5};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(dest[i], want[i]) << i;
}

TEST(GrFvf, TexCoordTransformTakesTheFormItsFlagsAllow) {
  struct Case {
    const char *name;
    float u[3], v[3];
    uint32_t flags;
    float want[2];
  } cases[] = {
      {"zero translation", {1, 0, 0}, {0, 1, 0}, 0, {0.5f, 0.25f}},
      // Flags 0 promise a translation only: the rest is not looked at.
      {"translation", {7, 7, 1}, {7, 7, 2}, 0, {1.5f, 2.25f}},
      {"scale", {2, 7, 1}, {7, 4, 0}, GR_MATRIX_SCALE, {2.0f, 1.0f}},
      {"full", {0, 1, 0}, {-1, 0, 1}, GR_MATRIX_ROTATION, {0.25f, 0.5f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Two vertices of 0x0305; set 1 of the second is transformed.
    float verts[2][10] = {{0, 0, 0, 0, 0, 0, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 9, 9, 0.5f, 0.25f}};
    GrMatrix m;
    GrMatrixFromTexRows(&m, c.u, c.v);
    // Set after the matrix is built, so that the case and not the builder decides which form is
    // taken.
    m.flags = c.flags;
    GrFvfTransformTexCoords(verts, 1, 0x0305, 1, 1, &m);
    // Set 1 of a 0x0305 vertex starts at float 8, after six floats of position and normal and two
    // of set 0. The two checks for 9 show that the neighbouring set and the earlier vertex are
    // untouched.
    EXPECT_EQ(verts[1][8], c.want[0]);
    EXPECT_EQ(verts[1][9], c.want[1]);
    EXPECT_EQ(verts[1][6], 9.0f);
    EXPECT_EQ(verts[0][8], 9.0f);
  }
  // Format 0x0101 has only set 0, so asking for set 1 must trip the assertion.
  float verts[5] = {};
  GrMatrix m;
  GrMatrixIdentity(&m);
  EXPECT_DEATH(GrFvfTransformTexCoords(verts, 0, 0x0101, 1, 1, &m),
               "texCoord < GR_FVF_TEXCOORD_COUNT");
}

TEST(GrFvf, StreamAssemblersInterleaveAndNegate) {
  const float positions[6] = {1, 2, 3, 4, 5, 6};
  const float normals[6] = {0, 1, -1, 0.5f, 0, 0};
  const float tex[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  for (int negate = 0; negate < 2; ++negate) {
    float out[2][10];
    GrFvfAssembleStreams(out, positions, normals, tex, 2, 2, negate);
    for (int i = 0; i < 2; ++i) {
      for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(out[i][f], positions[3 * i + f]);
        // Subtracting from zero keeps a zero component at +0, where a unary minus would give -0.
        // The comparison is by bytes because +0 and -0 compare equal as floats.
        float n = negate ? 0.0f - normals[3 * i + f] : normals[3 * i + f];
        EXPECT_EQ(std::memcmp(&out[i][3 + f], &n, 4), 0) << "bits of the normal";
      }
      for (int f = 0; f < 4; ++f)
        EXPECT_EQ(out[i][6 + f], tex[4 * i + f]);
    }
  }
}

}  // namespace
