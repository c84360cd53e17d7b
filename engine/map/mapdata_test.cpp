/*
 * Runs generated maps through conversion, loading, creation and failure, and checks the modules,
 * log lines and model switches that result. Map bytes come from the Python generator; Convert
 * turns Stripped bytes into Bloated ones, and Load turns Bloated ones into a MapData that the test
 * must destroy. Conversion tests often feed their output back into Load, so both halves have to
 * agree. The tests share the fake model switches and a progress, while the name list test at the
 * end needs neither. Without Python, the tests that need generated bytes are skipped.
 */
#include "engine/map/mapdata.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/services/riff.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/props/props_internal.h"
#include "engine/map/zones/zones_internal.h"
#include "testing/paths.h"

namespace {

// The fake switches are a member, so they are installed before SetUp and removed only after the
// test has destroyed its maps.
class MapDataTest : public testing::Test {
protected:
  MapFakeModels m_models;
  MsProgress m_progress;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    // Reached only when the test body will run. One progress serves every load and conversion of a
    // test, and the null callback means nobody is told of its steps.
    MsProgressInit(&m_progress, nullptr, nullptr);
  }
  MapData *Load(const std::vector<uint8_t> &file, const char16_t *name = u"F.map") {
    // Returns null when the load fails; otherwise the caller owns the map and must pass it to
    // MapDataDestroy.
    return MapDataLoad(MAP_TYPE_CLIENT, name, 0, (uint32_t)file.size(), file.data(), &m_progress);
  }
  std::vector<uint8_t> Convert(const std::vector<uint8_t> &file, bool *ok) {
    TArray<uint8_t> out;
    *ok = MapDataConvert(u"F.map", (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT,
                         MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr);
    // Copied whether or not the conversion succeeded, so a caller can also check that a failure
    // left no bytes behind.
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
  }
};

// Follows one map from Stripped to Bloated to loaded, so a chunk that is converted but cannot be
// read shows up as a missing or wrong module.
TEST_F(MapDataTest, StrippedMapConvertsToTheBloatedStage) {
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  bool ok;
  std::vector<uint8_t> bloated = Convert(stripped, &ok);
  ASSERT_TRUE(ok);
  // Python's struct reads both files independently of the container code.
  std::vector<std::string> lines = PythonRun(R"(import struct, sys
def chunks(b):
    assert b[:4] == b"fflq", b[:4]
    at, out = 5, []
    while at < len(b):
        cid, n = struct.unpack_from("<II", b, at)
        out.append(cid)
        at += 8 + n
    assert at == len(b)
    return b[4], out
src, dst = sys.stdin.read().split()
st, sids = chunks(bytes.fromhex(src))
dt, dids = chunks(bytes.fromhex(dst))
print(st, dt)
print(all(i >> 28 == 1 for i in sids), all(i >> 28 == 2 for i in dids))
print(sorted(i & 0x0FFFFFFF for i in sids) == sorted(i & 0x0FFFFFFF for i in dids))
print("%#x" % [i for i in dids if i & 0x0F000000][0])
)", HexBytes(stripped.data(), stripped.size()) + " " + HexBytes(bloated.data(), bloated.size()));
  // The type byte goes from 1 to 3 and the top four bits of each chunk id from 1 to 2. The low 28
  // bits are compared sorted, so chunks may change order but not get lost. The last value is the
  // first output id with bits 24 to 27 set: 0x21000002 is stage 2, chunk type 1, base 2.
  EXPECT_EQ(lines, (std::vector<std::string>{"1 3", "True True", "True", "0x21000002"}));

  // The converted map loads with every small chunk read.
  MapData *map = Load(bloated);
  ASSERT_NE(map, nullptr);
  // The flat fixture's rectangle runs from 0 to 3072, unlike the default map's -3072 to 3072, so
  // this also shows that the file's own parameters were used.
  EXPECT_EQ(map->params.x1, 3072.0f);
  ASSERT_NE(map->locations, nullptr);
  ASSERT_EQ(map->locations->lists[0].Count(), 1u);
  EXPECT_FLOAT_EQ(map->locations->lists[0][0].value, 65534.0f);
  EXPECT_FLOAT_EQ(map->locations->lists[0][0].angle, (float)(M_PI / 2));
  ASSERT_NE(map->light, nullptr);
  ASSERT_EQ(map->light->records.Count(), 1u);
  EXPECT_EQ(map->light->records[0].intensity, 0.0f);
  EXPECT_EQ(MapMissionGetStartCount(&map->mission, 0), 1u);
  EXPECT_EQ(MapMissionGetStartCount(&map->mission, 2), 1u);
  ASSERT_NE(map->visData, nullptr);
  EXPECT_NE(map->terrain, nullptr);
  // Chunks the file lacks are created empty.
  EXPECT_NE(map->water, nullptr);
  EXPECT_NE(map->environment, nullptr);
  // The last switch a load throws turns the material variant on, and destroying the map must turn
  // it off again.
  EXPECT_EQ(MapFakeModels::Calls().back(), std::make_pair('v', 1u));
  MapDataDestroy(map);
  EXPECT_EQ(MapFakeModels::Calls().back(), std::make_pair('v', 0u));
}

TEST_F(MapDataTest, GeneratorWritesWhatTheContainerReads) {
  std::vector<uint8_t> file = MapGen("m.make('flat', m.STAGE_BLOAT)");
  // Prints one line for each chunk the generator writes, with its id and body length in decimal,
  // straight from the fixture's description and not from the packed file.
  std::vector<std::string> ids = PythonRun(
      "import sys\nsys.path.insert(0, '" + SourcePath("tools/mapfixture") + "')\nimport mapfixture as m\n"
      "for base, ctype, body in m.fixture_flat(m.STAGE_BLOAT):\n"
      "    print(m.chunk_id(base, m.STAGE_BLOAT, ctype), len(body))\n");
  // Checked before the loop, which would pass without testing anything if the script printed
  // nothing.
  ASSERT_EQ(ids.size(), 8u);
  ASSERT_EQ(RiffGetType((uint32_t)file.size(), file.data()), 3u);
  // The container is opened over the vector's own bytes, so the vector has to stay alive and
  // unchanged until the handle is closed.
  HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)file.size(), file.data());
  ASSERT_NE(riff, nullptr);
  for (const std::string &line : ids) {
    SCOPED_TRACE(line);
    // stoul stops at the space for the id and skips the leading space for the length: "553648130
    // 40" gives 0x21000002 and 40.
    uint32_t id = (uint32_t)std::stoul(line), expected = (uint32_t)std::stoul(line.substr(line.find(' ')));
    uint32_t bytes = 0;
    EXPECT_NE(RiffChunkReadLock(riff, id, &bytes), nullptr);
    EXPECT_EQ(bytes, expected);
    RiffChunkReadUnlock(riff, id);
  }
  HandleClose(riff);
}

TEST_F(MapDataTest, NamesConvertThroughTheConverter) {
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  TArray<uint8_t> out;
  // The lambda captures nothing, so that it can be passed as a plain function pointer; the call
  // counter travels through param instead.
  auto upper = [](const char16_t *name, uint32_t chars, char16_t *buffer, void *param) {
    ++*static_cast<int *>(param);
    uint32_t i = 0;
    // Stops one short of the buffer to leave room for the terminator: with chars at 4, at most
    // three characters are copied and a longer name is cut.
    for (; name[i] && i + 1 < chars; ++i)
      buffer[i] = name[i] >= u'a' && name[i] <= u'z' ? (char16_t)(name[i] - 32) : name[i];
    buffer[i] = 0;
    return (const char16_t *)buffer;
  };
  int calls = 0;
  ASSERT_TRUE(MapDataConvert(u"F.map", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, &m_progress, &out, upper, &calls));
  // The flat map has a single name to convert, and the converter must see it once.
  EXPECT_EQ(calls, 1);
  std::u16string text;
  // Reads the output as little-endian 16-bit units from offset 0, so the name is found only if it
  // starts at an even offset. Bytes 0x47 0x00 become 'G', and an odd last byte is ignored.
  for (uint32_t i = 0; i + 1 < out.Count(); i += 2)
    text += (char16_t)(out[i] | out[i + 1] << 8);
  EXPECT_NE(text.find(u"GRASS.QTTX"), std::u16string::npos);
}

// Each case spoils one thing in an otherwise good Bloated map. The load must return null and log
// exactly the listed lines in order, so where a reader reports a detail of its own, that comes
// before the map's chunk message.
TEST_F(MapDataTest, DamagedFilesFailWithOneChunkMessage) {
  struct Case {
    const char *damage;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"riff-type-2", {u"Map 'F.map' is not a valid riff type"}},
      {"header-version-2",
       {u"Map incorrect header version (found 2, expected 3)",
        u"Map 'F.map' corrupt chunk 'Header Bloated Data'"}},
      {"no-header", {u"Map 'F.map' missing chunk 'Header Bloated Data'"}},
      {"params-40-bytes", {u"Map 'F.map' corrupt chunk 'Map Parameters Bloated Data'"}},
      {"list-long-name",
       {u"MapPath: Invalid filename '" + std::u16string(260, u'n') + u"'",
        u"Map 'F.map' corrupt chunk 'Terrain Bloated Dependencies'"}},
      {"list-signature",
       {u"MapPath: Invalid signature (expected 29939830, found 12345678)",
        u"Map 'F.map' corrupt chunk 'Terrain Bloated Dependencies'"}},
      {"light-count", {u"Map 'F.map' corrupt chunk 'Light Bloated Data'"}},
      {"mission-version", {u"Map 'F.map' corrupt chunk 'Mission Bloated Data'"}},
      {"locations-tag", {u"Map 'F.map' corrupt chunk 'Locations Bloated Data'"}},
      // A list without data is loaded (with no bytes), not created empty.
      {"locations-list-only", {u"Map 'F.map' corrupt chunk 'Locations Bloated Data'"}},
      {"visdata-offset", {u"Map 'F.map' corrupt chunk 'VisData Bloated Data'"}},
      {"visdata-long-run", {u"Map 'F.map' corrupt chunk 'VisData Bloated Data'"}},
      {"visdata-short-runs", {u"Map 'F.map' corrupt chunk 'VisData Bloated Data'"}},
      {"visdata-word", {u"Map 'F.map' corrupt chunk 'VisData Bloated Data'"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.damage);
    std::vector<uint8_t> file =
        MapGen(std::string("m.make('flat', m.STAGE_BLOAT, '") + c.damage + "')");
    // Opened after the map is generated, so it holds only what the load logs.
    MapLogCapture log;
    EXPECT_EQ(Load(file), nullptr);
    std::vector<MapLogLine> lines = log.Lines();
    // Must be fatal, since the loop below indexes the expected lines by the position of the logged
    // ones.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i]);
      EXPECT_EQ(lines[i].severity, 2u);
    }
  }
  // An archive file's name shows as its id.
  std::vector<uint8_t> file = MapGen("m.make('empty', m.STAGE_BLOAT, 'riff-type-2')");
  MapLogCapture log;
  EXPECT_EQ(Load(file, u"\x0104\x0100"), nullptr);
  EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"Map '0x000005' is not a valid riff type"}));
}

TEST_F(MapDataTest, FailedLoadUndoesTheLoadedChunksLastFirst) {
  // Static because the trace procedure takes no user pointer and a lambda with captures would not
  // convert to it. It is cleared first since it outlives a single run of the test.
  static std::vector<uint32_t> destroyed;
  destroyed.clear();
  MapDataSetDestroyTrace([](uint32_t id) { destroyed.push_back(id); });
  std::vector<uint8_t> file = MapGen("m.make('flat', m.STAGE_BLOAT, 'visdata-long-run')");
  // Drops switches thrown earlier, so the empty check at the end speaks for the failed load alone.
  MapFakeModels::Calls().clear();
  EXPECT_EQ(Load(file), nullptr);
  // The trace is global, so it is taken off before the next test can add to the list.
  MapDataSetDestroyTrace(nullptr);
  // Everything before VisData, backwards; the Header, Map Parameters and
  // Mission have no destroy handler.
  EXPECT_EQ(destroyed, (std::vector<uint32_t>{18, 17, 16, 15, 10, 9, 8, 6, 2, 19, 14, 3, 4}));
  // The material variant is left alone.
  EXPECT_TRUE(MapFakeModels::Calls().empty());
}

// Conversion has to refuse this damage itself, with false and no output, before anything is
// loaded.
TEST_F(MapDataTest, DamagedStrippedFilesFailToConvert) {
  const char *damages[] = {"riff-type-2", "locations-tag", "locations-unended", "list-long-name",
                           "no-header"};
  for (const char *damage : damages) {
    SCOPED_TRACE(damage);
    std::vector<uint8_t> file =
        MapGen(std::string("m.make('flat', m.STAGE_STRIP, '") + damage + "')");
    bool ok;
    EXPECT_TRUE(Convert(file, &ok).empty());
    EXPECT_FALSE(ok);
  }
  // Chunks that convert unread still load or fail there.
  std::vector<uint8_t> file = MapGen("m.make('flat', m.STAGE_STRIP, 'header-version-2')");
  bool ok;
  std::vector<uint8_t> bloated = Convert(file, &ok);
  ASSERT_TRUE(ok);
  // The conversion passes the wrong header version through without complaint, and it is the load
  // that rejects it.
  EXPECT_EQ(Load(bloated), nullptr);
}

TEST_F(MapDataTest, GridsTakeTheFileRectangleOnlyWhereTheirCellsHoldIt) {
  // The props', zones' and environment's grids lay cells of 1,536 units, at
  // most 255 a side after rounding: a wider or taller rectangle from the
  // file leaves them the default one, on a load and on a conversion.
  struct Case {
    // Goes into the Python expression as text, while grid holds the same extent as a number, or
    // the default when the grids must refuse it.
    const char *extent;
    float grid;  // the grids' width or height
    // Compared for exact equality, which works because whole numbers of this size are held exactly
    // in a float.
    uint32_t cells;
  } cases[] = {
      {"392447.0", 392447.0f, 255},
      {"392448.0", MAP_DEFAULT_DIMS, 4},
      {"393216.0", MAP_DEFAULT_DIMS, 4},
      {"393217.0", MAP_DEFAULT_DIMS, 4},
  };
  // The limits are 392447 / 1536 = 255.499, which rounds to 255 and fits, and 392448 / 1536 =
  // 255.5, which rounds to 256 and does not. The default of 6144 gives 6144 / 1536 = 4 cells.
  for (const Case &c : cases)
    for (int axis = 0; axis < 2; ++axis) {
      // Axis 0 stretches x1 and axis 1 stretches y1, so a check made for the width alone would be
      // caught.
      std::string rect = axis ? std::string("(0.0, 0.0, 3072.0, ") + c.extent + ")"
                              : std::string("(0.0, 0.0, ") + c.extent + ", 3072.0)";
      SCOPED_TRACE(rect);
      auto file = [&](const char *stage) {
        return MapGen(std::string("m.build([[m.HEADER, m.TYPE_DATA, m.header_body()], [m.PARAMS, "
                                  "m.TYPE_DATA, m.params_body(") +
                      rect + ")]], " + stage + ")");
      };
      std::vector<uint8_t> bloated = file("m.STAGE_BLOAT");
      // 5 bytes of container header, two chunk headers of 8 bytes and 49 bytes of bodies. A
      // different total means the generated map is not the bare header and parameters pair this
      // test wants.
      EXPECT_EQ(bloated.size(), 70u);
      bool ok;
      std::vector<uint8_t> converted = Convert(file("m.STAGE_STRIP"), &ok);
      ASSERT_TRUE(ok);
      for (const std::vector<uint8_t> *data : {&bloated, &converted}) {
        MapData *map = Load(*data);
        ASSERT_TRUE(map);
        // The map's module pointers are cast to their concrete types to reach the partitions,
        // which the internal headers make visible.
        const IPartition *grids[] = {&static_cast<Props *>(map->props)->partition,
                                     &static_cast<Zones *>(map->zones)->m_store.m_partition,
                                     &static_cast<Env *>(map->environment)->partition};
        for (const IPartition *grid : grids) {
          // m_world holds the low x and y followed by the high x and y, so index 2 + axis less
          // index axis is the extent on that axis.
          EXPECT_EQ(grid->m_world[2 + axis] - grid->m_world[axis], c.grid);
          EXPECT_EQ(grid->m_dims[axis], c.cells);
          EXPECT_EQ(grid->m_dims[1 - axis], 2u);
        }
        // Comes after the checks because the grid pointers lead into modules the map owns.
        MapDataDestroy(map);
      }
    }
}

// A created map gets its modules without a file to read, and its rectangle is centred on the
// origin: a side of 6144 gives -3072 to 3072.
TEST_F(MapDataTest, CreatedMapHasEveryModuleAndAWholeChunkRectangle) {
  const float dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
  MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &m_progress);
  EXPECT_EQ(map->params.x0, -3072.0f);
  EXPECT_EQ(map->params.y1, 3072.0f);
  EXPECT_EQ(map->renderParts, 0xFFFFFFFFu);
  EXPECT_NE(map->terrain, nullptr);
  EXPECT_NE(map->locations, nullptr);
  EXPECT_NE(map->light, nullptr);
  // Visibility data comes only from a file, so code that uses visData must accept null on a
  // created map.
  EXPECT_EQ(map->visData, nullptr);
  EXPECT_EQ(MapMissionGetStartCount(&map->mission, 1), 1u);
  // Compared with a tolerance, since the progress is a float added up from steps.
  EXPECT_NEAR(m_progress.value, 1.0f, 1e-6f);
  MapDataDestroy(map);
}

// Runs outside the fixture, so the write and read round trip is tested even where Python is
// missing.
TEST(MapPath, ListsReadWriteAndRefuseBadNames) {
  TArray<char16_t> names;
  // The count of 5 includes the terminator. This entry shows that reading appends to the list and
  // does not replace it.
  names.Append(u"kept", 5);
  TArray<uint8_t> list;
  // The names lie end to end, and an empty name ends the list; the literal's own terminator
  // supplies it.
  MapPathWrite(u"a.qttx\0b\0", &list);
  // A header of 5 bytes, then "a.qttx" and "b" with their terminators, 7 + 2 characters of two
  // bytes each: 23 bytes.
  EXPECT_EQ(list.Count(), 5u + 2 * (7 + 2));
  ASSERT_TRUE(MapPathRead(list.Count(), list.Ptr(), &names));
  EXPECT_EQ(std::u16string(names.Ptr(), names.Count()), std::u16string(u"kept\0a.qttx\0b\0", 14));

  struct Case {
    const char *name;
    std::string expr;
    bool ok;
  };
  // With its terminator a name may fill 260 characters, so 259 is the longest accepted. Several
  // bad lists put a good name first, so the reader has already taken one when it fails.
  const Case cases[] = {
      {"old signature", "m.name_list(['x'], signature=0x76981124)", true},
      {"259 characters", "m.name_list(['n' * 259])", true},
      {"half a name at the end is ignored", "m.name_list(['x']) + b'y\\0'", true},
      {"260 characters", "m.name_list(['ok', 'n' * 260])", false},
      {"empty name", "m.name_list(['ok', ''])", false},
      {"version", "m.name_list(['x'], version=2)", false},
      {"signature", "m.name_list(['x'], signature=1)", false},
      {"four bytes", "m.name_list(['x'])[:4]", false},
  };
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the fixture generator";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = MapGen(c.expr);
    // Starts each case from one known entry, so that a failed read can be seen to remove just the
    // names it added.
    names.SetCount(0);
    names.Append(u"kept", 5);
    EXPECT_EQ(MapPathRead((uint32_t)data.size(), data.data(), &names), c.ok);
    if (!c.ok) {
      EXPECT_EQ(names.Count(), 5u);  // as it was on entry
    }
  }
}

}  // namespace
