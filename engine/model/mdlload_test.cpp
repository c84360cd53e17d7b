/*
 * Loads small made-up model files and checks the geometry and skeleton records that come back, the
 * log lines and how long the records live. Many tests describe a file as JSON, hand it to Put
 * under an archive id and load the name it returns; others write a stream with Write or place a
 * loose file in the test folder. Stream 0 holds the stored form, stream 2 the bloated form that
 * the loader parses, and stream 11 the collision data. AllLog objects are made just before the
 * calls they watch, so their exact line comparisons cover those calls alone. Later tests leave the
 * parsers and follow record sharing, idle expiry, preloading and the collision readers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlload_internal.h"
#include "testing/paths.h"
#include "testing/time/fakeclock.h"

namespace {

using mdltest::AllLog;
using mdltest::Lines;

class MdlLoad : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the base set-up and the test body do not run when there is
    // no Python.
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
  // Loads both records of a name afresh.
  void Load(const std::u16string &name, ModelGeometry **g, ModelSkeleton **s) {
    // Both records are expected even when one of the file's chunks is refused: the failed one
    // comes back with zero counts, which MalformedChunksFailWithTheirCodes reads.
    ModelLoadFile(name.c_str(), g, s, nullptr);
    ASSERT_TRUE(*g && *s);
  }
  std::string Hex(uint32_t id) {
    char text[16];
    // The width of 8 includes the 0x, so 0x340 prints as 0x000340, the form in which the loader's
    // log lines name an archive file.
    snprintf(text, sizeof(text), "%#08x", id);
    return text;
  }
};

// What the loader made of a file, in the words of the reader's summary.
Lines Summary(const ModelSkeleton *s, const ModelGeometry *g) {
  // The text must match the Python reader's output character for character, so a change of wording
  // or order has to be made on both sides. The rest=0 is literal, which makes the comparison also
  // demand that the reader reports 0 there.
  char line[512];
  const ModelSkeletonDesc &k = s->desc;
  std::string points, cylinders, geosets;
  // Action points lie in the chunk as 24-byte records; the first little-endian word of each goes
  // into the list, separated by commas.
  for (uint32_t i = 0; i < k.actionPointCount; ++i)
    points += (i ? "," : "") + std::to_string(mdltest::Get32Le(k.actionPoints + 24 * i));
  for (int j = 0; j < 3; ++j) {
    char c[64];
    snprintf(c, sizeof(c), "%s%g,%g,%g", j ? ";" : "", k.cylinders[j].radius, k.cylinders[j].top,
             k.cylinders[j].bottom);
    cylinders += c;
  }
  snprintf(line, sizeof(line), "skeleton seq=%u tracks=%u points=%s times=%u rest=0 cyl=%s",
           k.m_seqCount, k.animCount, points.c_str(), k.timeCount, cylinders.c_str());
  Lines out = {line};
  const ModelGeometryDesc &d = g->desc;
  // A geoset shows its three index counts joined by slashes, so counts of 9, 6 and 3 read 9/6/3,
  // with commas between geosets.
  for (uint32_t i = 0; i < d.geosetCount; ++i) {
    const uint32_t *n = d.geosets[i].indexCount;
    geosets += (i ? "," : "") + std::to_string(n[0]) + "/" + std::to_string(n[1]) + "/" +
               std::to_string(n[2]);
  }
  snprintf(line, sizeof(line), "geometry geosets=%s collision=%u materials=%u stages=%u rest=0",
           geosets.c_str(), d.m_collisionCount, d.m_layeredMtls.mtlCount,
           d.m_layeredMtls.stageCount);
  out.push_back(line);
  return out;
}

// Compares the C++ loader with a separate Python reader over the same bloated bytes. File 0x3FE
// starts as a stored file in stream 0 and is bloated by the loader, while 0x3FF is described in
// JSON to fill many sections at once.
TEST_F(MdlLoad, LoaderAgreesWithTheIndependentReader) {
  Write(0x3FE, 0, mdltest::Generated("gen", "model"));
  ModelGeometry *g;
  ModelSkeleton *s;
  Load(IdPath(0x3FE), &g, &s);
  std::vector<std::pair<uint32_t, const char *>> files = {
      {0x3FE, nullptr},
      {0x3FF, R"({"skeleton": {"points": [5, 6], "cylinders": [[0, 1, 2, 3], [2, 4, 5, 6]],
                  "times": 3, "toggles": 2}, "textures": ["a", "b"],
                 "geometry": {"geosets": [{"indices": 9, "l1": 6, "l2": 3}, {}],
                              "collision": [1.0], "section400": 1, "materials": 2,
                              "stages": [[1, 0, 0, 1, 0], [5, 1, 7, 2, 1]]}})"}};
  for (auto [id, json] : files) {
    SCOPED_TRACE(id);
    if (json)
      Load(Put(id, json), &g, &s);
    else
      Load(IdPath(id), &g, &s);
    // Stream 2 of 0x3FE was not written by the test; it is there because the loads above bloated
    // the stored form. Opening it before a load would fail the assertion below.
    HFile file = FileOpenArchiveId(nullptr, id, 2, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    // The bytes are turned into text while the lock is held, since the pointer belongs to the lock
    // released on the next line.
    std::string hex = HexBytes(data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    // The reader script runs as if started from a command line: sys.argv is replaced first,
    // because the script is run as __main__ and finds its mode, bloated, there.
    std::string code = "import runpy, sys\nsys.argv = ['mdlread.py', 'bloated']\nrunpy.run_path('" +
                       SourcePath("tools/mdlgen/mdlread.py") + "', run_name='__main__')\n";
    EXPECT_EQ(PythonRunShared(code, hex + "\n"), Summary(s, g));
  }
}

// A cylinder record is level, radius, top, bottom. The file gives levels 0 and 2, so level 1 takes
// the values of the first record, 10 and 20, and level 2 keeps its own 30 and 3.
TEST_F(MdlLoad, CylinderLevelsFallBackToTheFirstRecord) {
  ModelGeometry *g;
  ModelSkeleton *s;
  Load(Put(0x301, R"({"skeleton": {"cylinders": [[0, 10, 20, 1], [2, 30, 40, 3]]}})"), &g, &s);
  const ModelCylinder *c = s->desc.cylinders;
  EXPECT_EQ(c[0].radius, 10.0f);
  EXPECT_EQ(c[1].radius, 10.0f);
  EXPECT_EQ(c[1].top, 20.0f);
  EXPECT_EQ(c[2].radius, 30.0f);
  EXPECT_EQ(c[2].bottom, 3.0f);
  // No records keep the defaults.
  Load(Put(0x302, "{}"), &g, &s);
  EXPECT_EQ(s->desc.cylinders[1].radius, 36.0f);
  EXPECT_EQ(s->desc.cylinders[2].top, 72.0f);
}

// A header value above 0 is taken as it stands; otherwise the distance follows from the larger of
// twice the radius and the top, and is held between 3000 and 16000. Radius 36 and top 72 give
// about 489, raised to 3000; 250 and 300 give about 3394; 1500 and 100 give about 20363, cut to
// 16000. A header of -1 counts as not given.
TEST_F(MdlLoad, DefaultImpostorDistanceIsClampedInSinglePrecision) {
  struct Case {
    float radius, top, header;
  } cases[] = {{36, 72, 0}, {250, 300, 0}, {1500, 100, 0}, {250, 300, 500}, {250, 300, -1}};
  uint32_t id = 0x310;
  for (const Case &c : cases) {
    char json[160], expr[400];
    snprintf(json, sizeof(json), R"({"skeleton": {"cylinders": [[0, %g, %g, 0]], "impostor": %g}})",
             c.radius, c.top, c.header);
    SCOPED_TRACE(json);
    // Python's struct rounds each step to single precision.
    snprintf(expr, sizeof(expr),
             "import struct\nf=lambda x: struct.unpack('<f', struct.pack('<f', x))[0]\n"
             "d=f(f(max(f(2*%g), %g))*f(5.208333492279053))\nd=f(d/f(0.7673270106315613))\n"
             "print(repr(%g if %g > 0 else min(max(d, 3000.0), 16000.0)))\n",
             c.radius, c.top, c.header, c.header);
    Lines oracle = PythonRunShared(expr);
    ASSERT_EQ(oracle.size(), 1u);
    ModelGeometry *g;
    ModelSkeleton *s;
    Load(Put(++id, json), &g, &s);
    // Exact equality is meant: the expression rounds to single precision after each step as the
    // loader does, and repr prints enough digits for stof to get the same float back.
    EXPECT_EQ(s->desc.impostorDistance, std::stof(oracle[0]));
  }
  ModelGeometry *g;
  ModelSkeleton *s;
  // Leaving the header value out gives the computed distance, just as 0 does: 500 * 5.208333 /
  // 0.767327 is about 3393.8.
  Load(Put(0x320, R"({"skeleton": {"cylinders": [[0, 250, 300, 0]]}})"), &g, &s);
  EXPECT_FLOAT_EQ(s->desc.impostorDistance, 3393.816f);
}

// With a single geoset the last index count decides: 299 loses the impostor flag and 300 keeps it.
// Two geosets keep it even with 3 indices each. A cylinder with a top of 1.5 loses it despite 900
// indices, and a file whose skeleton flags are 0 has none to keep.
TEST_F(MdlLoad, SmallModelsLoseTheirImpostor) {
  struct Case {
    const char *json;
    bool impostor;
  } cases[] = {
      {R"({"geometry": {"geosets": [{"indices": 300, "l2": 299}]}})", false},
      {R"({"geometry": {"geosets": [{"indices": 300, "l2": 300}]}})", true},
      {R"({"geometry": {"geosets": [{"indices": 3}, {"indices": 3}]}})", true},
      {R"({"skeleton": {"cylinders": [[0, 500, 1.5, 0]]}, "geometry": {"geosets": [{"indices": 900}]}})",
       false},
      {R"({"skeleton": {"flags": 0}, "geometry": {"geosets": [{"indices": 900}]}})", false},
  };
  uint32_t id = 0x330;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    ModelGeometry *g;
    ModelSkeleton *s;
    Load(Put(++id, c.json), &g, &s);
    EXPECT_EQ((s->desc.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.impostor);
  }
}

// Stream 2 carries skeleton version 37, which the loader refuses with code 6. It then bloats
// stream 0 again and takes the skeleton from the result, whose 4 sequences are those of the
// generated model.
TEST_F(MdlLoad, StaleSkeletonIsBloatedAgainOnce) {
  // The stored form bloats into a good skeleton; the bloated one is stale.
  Write(0x340, 0, mdltest::Generated("gen", "model"));
  std::u16string name = Put(0x340, R"({"skeleton": {"version": 37}})");
  AllLog log;
  ModelGeometry *g;
  ModelSkeleton *s;
  Load(name, &g, &s);
  std::string hex = Hex(0x340);
  Lines lines = log.Read();
  // The first two lines are fixed, the failure and then the rebloat; further lines may follow
  // them.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2:Model: load failed on '" + hex + "' (6)");
  EXPECT_EQ(lines[1], "1:Model: rebloating '" + hex + "'");
  // The skeleton comes from the new bloat, the geometry from the old file.
  EXPECT_EQ(s->desc.m_seqCount, 4u);
  EXPECT_EQ(g->desc.geosetCount, 1u);
}

TEST_F(MdlLoad, BloaterOutputLoadsWhole) {
  // No stream 2: the loader bloats the stored file itself.
  Write(0x350, 0, mdltest::Generated("gen", "model"));
  AllLog log;
  ModelGeometry *g;
  ModelSkeleton *s;
  Load(IdPath(0x350), &g, &s);
  // The bloat may log lines of its own, so the check bars the failure text and does not ask for an
  // empty log.
  for (const std::string &line : log.Read())
    EXPECT_EQ(line.find("load failed"), std::string::npos) << line;
  EXPECT_EQ(g->desc.geosetCount, 1u);
  EXPECT_EQ(g->desc.m_layeredMtls.mtlCount, 1u);
  EXPECT_EQ(g->desc.geosets[0].indexCount[0], 216u);
  EXPECT_EQ(s->desc.m_seqCount, 4u);
  EXPECT_EQ(s->desc.animCount, 2u);
  EXPECT_EQ(s->desc.actionPointCount, 1u);
  EXPECT_EQ(s->desc.timeCount, 4u);
  // The second sequence's events are time-table entries 2 and 3.
  EXPECT_EQ(s->desc.sequences[1].eventCount, 1u);
  // Events are not copied for each sequence: the pointer must land inside the shared time table,
  // at its third entry.
  EXPECT_EQ(s->desc.sequences[1].events, s->desc.times + 2);
  EXPECT_FLOAT_EQ(s->desc.times[1].time, 20 * 0.00001f);
}

// Each case breaks one section and expects its code as the first log line: 8 and 12 come from the
// skeleton, 11 from the materials and 14 from the geosets. With no materials the material section
// passes, and the geoset that names material 0 is what fails, hence 14. A stage lists flags,
// coordinate set, hash, op and texture, so [1, -1, 9, 1, 0] pairs generated coordinates with a
// hash of 9, which is refused.
TEST_F(MdlLoad, MalformedChunksFailWithTheirCodes) {
  struct Case {
    const char *json;
    uint32_t code;
  } cases[] = {
      {R"({"skeleton": {"tracks": 0}})", 12},
      {R"({"skeleton": {"sequences": []}})", 8},
      {R"({"geometry": {"materials": 0}})", 14},
      {R"({"geometry": {"stages": [[1, 0, 0, 1, 5]]}})", 11},
      {R"({"geometry": {"stages": [[1, -4, 0, 1, 0]]}})", 11},
      {R"({"geometry": {"stages": [[1, -1, 9, 1, 0]]}, "textures": ["a.dds"]})", 11},
      {R"({"geometry": {"pixel_shader": 8}})", 11},
      // Programs the builders do not know, and more stages than a material
      // may have.
      {R"({"geometry": {"pixel_shader": 3}})", 11},
      {R"({"geometry": {"stages": [
          [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0],
          [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0],
          [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0],
          [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0]]},
          "textures": ["a.dds"]})", 11},
      {R"({"geometry": {"geosets": [{"material": 1}]}})", 14},
      // Groups placed by more transforms than the graphics core combines,
      // or than the geoset names.
      {R"({"geometry": {"geosets": [{"groups": [5], "bones": [0, 1, 2, 3, 4]}]}})", 14},
      {R"({"geometry": {"geosets": [{"groups": [2], "bones": [0]}]}})", 14},
  };
  uint32_t id = 0x360;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    AllLog log;
    ModelGeometry *g;
    ModelSkeleton *s;
    Load(Put(++id, c.json), &g, &s);
    Lines lines = log.Read();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "2:Model: load failed on '" + Hex(id) + "' (" + std::to_string(c.code) + ")");
    // The other record still loads.
    bool skeleton = c.code == 8 || c.code == 12;
    // The refused record is left empty and the other one holds its single part or sequence, so a
    // bad skeleton does not cost the geometry, nor the reverse.
    EXPECT_EQ(g->PartCount(), skeleton ? 1u : 0u);
    EXPECT_EQ(s->desc.m_seqCount, skeleton ? 0u : 1u);
  }
}

// With one name in the list, texture 0 passes and texture 1 does not. Flags 17 hold bit 0x10, so
// texture 5 is accepted without a name list. A refused stage empties the whole geometry, hence the
// stage count of 0.
TEST_F(MdlLoad, TextureNamesBoundTheStages) {
  // Texture 0 exists once a name list holds it; flag 0x10 stages need none.
  struct Case {
    const char *json;
    bool ok;
  } cases[] = {
      {R"({"geometry": {"stages": [[1, 0, 0, 1, 0]]}, "textures": ["a.dds"]})", true},
      {R"({"geometry": {"stages": [[1, 0, 0, 1, 1]]}, "textures": ["a.dds"]})", false},
      {R"({"geometry": {"stages": [[17, 0, 0, 1, 5]]}})", true},
  };
  uint32_t id = 0x380;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    ModelGeometry *g;
    ModelSkeleton *s;
    Load(Put(++id, c.json), &g, &s);
    EXPECT_EQ(g->desc.m_layeredMtls.stageCount, c.ok ? 1u : 0u);
  }
}

TEST_F(MdlLoad, StepsOverTheUnreadGeometrySection) {
  ModelGeometry *g;
  ModelSkeleton *s;
  AllLog log;
  Load(Put(0x390, R"({"geometry": {"collision": [1.0], "section400": 2}})"), &g, &s);
  // An empty log shows that the section was stepped over by its exact size: bytes left at the end
  // of the chunk would fail the load with code 4.
  EXPECT_EQ(log.Read(), Lines{});
  EXPECT_EQ(g->desc.geosetCount, 1u);
  EXPECT_EQ(g->desc.m_collisionCount, 1u);
}

TEST_F(MdlLoad, NameListsKeepNamesInsideTheirFolder) {
  struct Case {
    const char16_t *name;
    bool kept;
  } cases[] = {{u"a.wav", true},     {u"sub/b.wav", true},   {u"sub\\c.wav", true},
               {u"../d.wav", false}, {u"x/../e.wav", false}, {u"/etc/f", false},
               {u"C:\\g.wav", false}, {u"\\h.wav", false},   {u"\u0101\u0100", true}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ModelNameIsSafe(cases[i].name), cases[i].kept) << i;
  ModelGeometry *g;
  ModelSkeleton *s;
  AllLog log;
  Load(Put(0x3A0, R"({"sound_names": ["ok.wav", "../up.wav"]})"), &g, &s);
  // The unsafe name is emptied, not removed: the count stays 2, so the positions of the other
  // names hold.
  ASSERT_EQ(s->desc.soundPaths.count, 2u);
  EXPECT_EQ(std::u16string(s->desc.soundPaths.names[0]), u"ok.wav");
  EXPECT_EQ(std::u16string(s->desc.soundPaths.names[1]), u"");
  EXPECT_EQ(log.Read(), Lines{"2:Model: file '" + Hex(0x3A0) + "' names '../up.wav' outside its folder"});
}

// Pins the value tables as input and output pairs. Some stage bits count only in company: 0x1 and
// 0x4 each give 0, but together they give 0x9. Values past a table's end fall back, kind 11 and op
// 13 to 0 and address mode 9 to 6. The second argument of the address conversion is the stage's
// texture byte, whose bit 0x80 turns mode 5 from 6 into 4.
TEST_F(MdlLoad, ConversionsOfMaterialValues) {
  struct Flags {
    uint32_t in, out;
  } stageFlags[] = {{0x5, 0x9},  {0x4, 0x0},     {0x3, 0x0},  {0x1, 0x0},
                    {0x6, 0xA},  {0x2 | 0x1000, 0x42}, {0x10, 0x200000}, {0x10000, 0x80000}};
  for (const Flags &f : stageFlags)
    EXPECT_EQ(ModelConvertLayerFlags(f.in), f.out) << std::hex << f.in;
  uint32_t state = 0;
  EXPECT_EQ(ModelConvertMaterialFlags(0x3F, &state), 0x80u | 0x20000 | 0x80000 | 0x40000 | 0x40);
  EXPECT_EQ(state, 0xEu);
  EXPECT_EQ(ModelConvertMaterialKind(0x86), 5u);
  EXPECT_EQ(ModelConvertMaterialKind(10), 15u);
  EXPECT_EQ(ModelConvertMaterialKind(11), 0u);
  EXPECT_EQ(ModelConvertStageOp(12), 6u);
  EXPECT_EQ(ModelConvertStageOp(13), 0u);
  EXPECT_EQ(ModelConvertAddressMode(0x21, 0), 0x20u);
  EXPECT_EQ(ModelConvertAddressMode(5, 0x80), 4u);
  EXPECT_EQ(ModelConvertAddressMode(5, 0), 6u);
  EXPECT_EQ(ModelConvertAddressMode(9, 0), 6u);
}

TEST_F(MdlLoad, OneReadServesEveryCaseOfAName) {
  std::vector<uint8_t> bytes = mdltest::Bloated("{}");
  m_folder.Write("Model.mdl", bytes);
  std::u16string path = m_folder.Path("Model.mdl");
  HModel first = Create(path);
  // With the file gone from disk, the later models can get their data only from the records that
  // the first one loaded.
  ASSERT_EQ(remove(m_folder.Native("Model.mdl").c_str()), 0);
  AllLog log;
  std::u16string upper = path;
  for (char16_t &c : upper)
    if (c >= u'a' && c <= u'z')
      c = (char16_t)(c - 32);
  HModel second = Create(path), third = Create(upper);
  EXPECT_EQ(log.Read(), Lines{});
  CModel *a = ModelFromHandle(first), *b = ModelFromHandle(second), *c = ModelFromHandle(third);
  EXPECT_EQ(a->m_geom, c->m_geom);
  EXPECT_EQ(a->m_skel, b->m_skel);
  // Three models share one geometry record, so the path in capitals found the same record as the
  // path as written.
  EXPECT_EQ(a->m_geom->m_instanceCount, 3u);
  EXPECT_TRUE(ModelIsLoaded(third));
  // A loose file's geometry says so.
  EXPECT_TRUE(a->m_geom->desc.m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE);
}

// Two records, geometry and skeleton, become unused when a model closes. They survive a purge at
// exactly 1000 ms and go at 1001 ms; a revival in between starts the wait afresh from the next
// close.
TEST_F(MdlLoad, IdleRecordsLiveOneSecondAfterTheirLastModel) {
  FakeClockScope clock;
  FakeClockScope::tickMs = 50000;
  ModelSetKeepIdleFiles(1);
  std::u16string name = Put(0x3B0, "{}");
  HModel model = Create(name);
  ModelGeometry *geometry = ModelFromHandle(model)->m_geom;
  EXPECT_EQ(geometry->m_instanceCount, 1u);
  Close(model);
  EXPECT_EQ(ModelFileUnusedCount(), 2u);
  FakeClockScope::Advance(1000);
  ModelFilePurgeExpired();
  EXPECT_TRUE(ModelFindLoaded(MODEL_FILE_GEOMETRY, name.c_str()));
  // Revived before its time, it is not read again.
  HModel again = Create(name);
  EXPECT_EQ(ModelFromHandle(again)->m_geom, geometry);
  EXPECT_EQ(ModelFileUnusedCount(), 0u);
  Close(again);
  FakeClockScope::Advance(1000);
  ModelFilePurgeExpired();
  EXPECT_TRUE(ModelFindLoaded(MODEL_FILE_SKELETON, name.c_str()));
  FakeClockScope::Advance(1);
  // Ten seconds at 0.00001 seconds a tick are 1,000,000 ticks, enough for this one call to reach
  // the purge.
  ModelTick(10.0f);  // a purge every 1,000,000 ticks
  EXPECT_FALSE(ModelFindLoaded(MODEL_FILE_GEOMETRY, name.c_str()));
  EXPECT_FALSE(ModelFindLoaded(MODEL_FILE_SKELETON, name.c_str()));

  // Without the keep-idle switch the last model takes them along.
  ModelSetKeepIdleFiles(0);
  Close(Create(name));
  EXPECT_FALSE(ModelFindLoaded(MODEL_FILE_GEOMETRY, name.c_str()));
  EXPECT_EQ(ModelFileUnusedCount(), 0u);
}

// ModelPreload returns 1 when there is nothing to wait for: a loose path, a file without stream 2,
// or one already loaded. The first two leave no entry behind, as the count of 0 shows.
TEST_F(MdlLoad, PreloadOnlyReadsArchiveFilesItLacks) {
  EXPECT_EQ(ModelPreload(u"/no/such/loose.mdl"), 1u);
  EXPECT_EQ(ModelPreload(IdPath(0x3C0).c_str()), 1u);  // no stream 2
  EXPECT_EQ(ModelPreloadCount(), 0u);
  std::u16string name = Put(0x3C1, "{}");
  uint32_t first = ModelPreload(name.c_str());
  EXPECT_EQ(ModelPreloadCount(), 1u);
  // The read finishes on another thread's time, so the test asks again for up to 2000 rounds of 1
  // ms. The first result is printed on failure but not checked, since it depends on that timing.
  for (int i = 0; i < 2000 && !ModelPreload(name.c_str()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ModelPreload(name.c_str()), 1u) << first;
  EXPECT_TRUE(ModelFindLoaded(MODEL_FILE_GEOMETRY, name.c_str()));
  // Its model keeps the records for the first real model.
  EXPECT_EQ(ModelPreload(name.c_str()), 1u);
  ModelPreloadRelease();
  EXPECT_EQ(ModelPreloadCount(), 0u);
}

TEST_F(MdlLoad, PreloadKeepsThirtyTwoMadeModels) {
  std::vector<uint8_t> bytes = mdltest::Bloated("{}");
  for (uint32_t i = 0; i < 34; ++i) {
    Write(0x3D0 + i, 2, bytes);
    ModelPreload(IdPath(0x3D0 + i).c_str());
  }
  EXPECT_EQ(ModelPreloadCount(), 34u);
  // Entries wait for their reads; made ones beyond 32 go, oldest first.
  for (int k = 0; k < 5000 && ModelPreloadCount() > 32; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A tick of zero length still does the preload housekeeping, so the list can shrink without
    // moving time on.
    ModelTick(0.0f);
  }
  EXPECT_EQ(ModelPreloadCount(), 32u);
  uint32_t held = 0;
  for (uint32_t i = 0; i < 34; ++i) {
    ModelFile *g = ModelFileFind(MODEL_FILE_GEOMETRY, IdPath(0x3D0 + i).c_str());
    // The condition adds 1 for a name whose geometry is in use, whatever its instance count; a
    // name no longer found adds 0.
    held += g && g->m_instanceCount;
  }
  EXPECT_LE(held, 32u);
}

TEST_F(MdlLoad, CollisionFileReaders) {
  Write(0x3F0, 11, mdltest::Generated("collision"));
  // Starting from 1 proves that a successful open writes 0. The same variable then holds 0 before
  // the failing open below, which must change it.
  uint32_t error = 1;
  HFile file = ModelOpenCollisionData(IdPath(0x3F0).c_str(), &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(error, 0u);
  uint32_t skel = 0, geom = 0;
  TArray<ModelFileEntry16> e4004, e4007;
  ModelReadFileInfo(file, &skel, &geom, &e4004, &e4007);
  EXPECT_EQ(skel, 0x55u);
  EXPECT_EQ(geom, 0x1234u);
  EXPECT_EQ(e4004.Count(), 1u);
  EXPECT_EQ(e4007.Count(), 2u);
  EXPECT_EQ(e4007[1].bytes[0], 16);
  TArray<uint8_t> kinds;
  TArray<uint32_t> counts;
  TArray<ModelPlane> planes;
  EXPECT_EQ(ModelReadFilePlanes(file, &kinds, &counts, &planes), 0u);
  ASSERT_EQ(kinds.Count(), 2u);
  EXPECT_EQ(kinds[0], 12);
  EXPECT_EQ(kinds[1], 8);
  EXPECT_EQ(counts[0], 2u);
  // The planes of both groups lie in one array: 3 in all, of which the first group owns 2.
  ASSERT_EQ(planes.Count(), 3u);
  EXPECT_EQ(planes[1].v[3], 7.0f);
  HandleClose(file);

  // No collision stream and no stored file to make one from.
  AllLog log;
  EXPECT_FALSE(ModelOpenCollisionData(IdPath(0x3F1).c_str(), &error));
  EXPECT_NE(error, 0u);
  EXPECT_EQ(log.Read(), Lines{"2:Model: collision data for model file '" + Hex(0x3F1) +
                               "' could not be opened (" + std::to_string(error) + ")"});
}

TEST_F(MdlLoad, PlaneKindsBeyondFourDropTheChunk) {
  // kind 5: nothing is appended, nothing asserts.
  std::vector<uint8_t> bytes = mdltest::Generated("collision");
  // The first plane group's kind word sits after the 4012, 4004 and 4007
  // chunks, the chunk head and the version and count words.
  size_t at = 5 + (8 + 12) + (8 + 24) + (8 + 40) + 8 + 8;
  ASSERT_EQ(bytes[at], 0);
  bytes[at] = 5;
  Write(0x3F2, 11, bytes);
  // The damaged kind lies inside a chunk, so the open still succeeds and the plane reader is the
  // one to refuse it.
  HFile file = ModelOpenCollisionData(IdPath(0x3F2).c_str(), nullptr);
  ASSERT_TRUE(file);
  TArray<uint8_t> kinds;
  TArray<uint32_t> counts;
  TArray<ModelPlane> planes;
  ModelReadFilePlanes(file, &kinds, &counts, &planes);
  EXPECT_EQ(kinds.Count() + counts.Count() + planes.Count(), 0u);
  HandleClose(file);
}

}  // namespace
